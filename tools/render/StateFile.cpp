/*
 * Loads a saved state and lets it through only after a chain of checks, each assuming the ones
 * before it passed: the file reads, its binary header is plausible, its text is readable, it
 * parses as XML, the root tag matches the processor's state type, and a known parameter is named.
 * The first failure ends the chain with its own reason. The processor is only asked for its type
 * and is not changed.
 */
#include "StateFile.h"

#include "plugin/Parameters.h"
#include "plugin/RestoredState.h"

#include <cstring>
#include <limits>

namespace render
{
namespace
{
// The framework's binary XML envelope: "VC2!", the text's length, the text.
juce::String envelopeProblem (const juce::MemoryBlock& data)
{
    if (data.isEmpty())
        return "the file is empty";

    // The size test comes first so that the four bytes compared here and the four read below
    // exist. Exactly 8 bytes is a header with no text, so it is refused too.
    if (data.getSize() <= 8 || std::memcmp (data.getData(), "VC2!", 4) != 0)
        return "it does not begin with a saved state's header";

    // Read as signed, so a length of 0xFFFFFFFF becomes -1 and is refused along with 0.
    if ((int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data.getData(), 4)) <= 0)
        return "its header says it holds no text";

    return {};
}

bool namesAParameter (const juce::XmlElement& element)
{
    // Only direct children are looked at, and one known id is enough; unknown ids beside it do not
    // matter.
    for (auto* child : element.getChildIterator())
        if (vk::param::find (child->getStringAttribute ("id")) != nullptr)
            return true;

    return false;
}
} // namespace

StateFile readStateFile (const juce::File& file, const FerrotoneProcessor& processor)
{
    StateFile state;
    // Builds a new result with empty data, so refused bytes already loaded into `state` never
    // reach the caller.
    const auto fail = [&] (const juce::String& why)
    {
        return StateFile { {}, "state " + file.getFullPathName() + " is not a state of this plug-in: " + why };
    };

    if (! file.existsAsFile())
        return { {}, "cannot read state " + file.getFullPathName() + ": no such file" };

    if (! file.loadFileAsData (state.data))
        return { {}, "cannot read state " + file.getFullPathName() };

    if (const auto problem = envelopeProblem (state.data); problem.isNotEmpty())
        return fail (problem);

    // Clamped before the cast, since a size above the int range could turn negative.
    const auto size = (int) std::min (state.data.getSize(), (size_t) std::numeric_limits<int>::max());

    if (! vk::state::textIsReadable (state.data.getData(), size))
        return fail ("its text is not one the plug-in writes");

    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.data.getData(), size);

    if (xml == nullptr)
        return fail ("its text is not XML");

    if (const auto type = processor.parameters.state.getType().toString(); ! xml->getTagName().equalsIgnoreCase (type))
        return fail ("it holds <" + xml->getTagName() + ">, not the plug-in's " + type);

    if (! namesAParameter (*xml))
        return fail ("it names none of the plug-in's parameters");

    return state;
}
} // namespace render
