// The state blob reader: any bytes a host hands back as saved state.
#include "FuzzSupport.h"

#include "plugin/PluginProcessor.h"

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzz::initialiseFramework();
    return 0;
}

// Text that is not UTF-8 is a known finding (HostileState.TextThatIsNotUtf8-
// RestoresNothing); it is passed over until the reader checks for it, so that
// the run can look further.
bool isKnownFinding (const std::uint8_t* data, std::size_t size)
{
    if (size <= 8)
        return false;

    const auto length = (std::size_t) (data[4] | (data[5] << 8) | (data[6] << 16) | ((std::uint32_t) data[7] << 24));
    const auto* text = reinterpret_cast<const char*> (data + 8);
    return ! juce::CharPointer_UTF8::isValidString (text, (int) std::min (length, size - 8));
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
