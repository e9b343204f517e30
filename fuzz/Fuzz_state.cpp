// The state blob reader: any bytes a host hands back as saved state.
#include "FuzzSupport.h"

#include "plugin/PluginProcessor.h"

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzz::initialiseFramework();
    return 0;
}

// Text that is not UTF-8, or an element name that is not an XML name, is a
// known finding (HostileState.TextThatIsNotWellFormedRestoresNothing); such
// inputs are passed over until the reader checks for them, so that the run
// can look further.
bool isKnownFinding (const std::uint8_t* data, std::size_t size)
{
    if (size <= 8)
        return false;

    const auto length = (std::size_t) (data[4] | (data[5] << 8) | (data[6] << 16) | ((std::uint32_t) data[7] << 24));
    const auto* text = reinterpret_cast<const char*> (data + 8);
    const auto n = std::min (length, size - 8);

    if (! juce::CharPointer_UTF8::isValidString (text, (int) n))
        return true;

    for (std::size_t i = 0; i + 1 < n; ++i)
        if (text[i] == '<' && text[i + 1] != '?' && text[i + 1] != '!' && text[i + 1] != '/')
        {
            auto end = i + 1;
            while (end < n && ! juce::CharacterFunctions::isWhitespace (text[end]) && text[end] != '/' && text[end] != '>')
                ++end;

            if (! juce::XmlElement::isValidXmlName (juce::String::fromUTF8 (text + i + 1, (int) (end - i - 1))))
                return true;
        }

    return false;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (isKnownFinding (data, size))
        return 0;

    FerrotoneProcessor processor;
    processor.setStateInformation (data, (int) size);

    if (! fuzz::parametersAreInRange (processor))
        fuzz::fail ("a restored state left a parameter outside its range");

    for (const auto* id : { "inputGain", "speed", "osRender", "osGlobal" })
        if (! std::isfinite (processor.parameters.getRawParameterValue (id)->load()))
            fuzz::fail ("a restored state left a non-finite raw value");

    // Whatever was restored saves again as a state that restores to itself.
    juce::MemoryBlock saved, savedAgain;
    processor.getStateInformation (saved);
    FerrotoneProcessor copy;
    copy.setStateInformation (saved.getData(), (int) saved.getSize());
    copy.getStateInformation (savedAgain);

    if (saved != savedAgain)
        fuzz::fail ("a saved state does not restore to itself");

    return 0;
}
