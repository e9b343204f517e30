// Hostile saved states: bytes a host hands back that are not a state the
// plug-in wrote.
#include "stress/StressSupport.h"

#include <string>

using namespace stress;

namespace
{
juce::MemoryBlock envelope (const std::string& text)
{
    juce::MemoryBlock blob ("VC2!", 4);
    const auto length = (juce::uint32) text.size();
    blob.append (&length, 4); // little-endian on every platform the plug-in builds for
    blob.append (text.data(), text.size());
    blob.append ("", 1);
    return blob;
}
} // namespace

// Fails until the state reader checks that the text is UTF-8 before handing it
// to the framework, whose UTF-8 conversion asserts on anything else (and
// otherwise parses what it can make of it).
TEST (HostileState, DISABLED_TextThatIsNotUtf8RestoresNothing)
{
    const struct { const char* name; std::string text; } cases[] {
        { "one byte 0xff", "\xff" },
        { "a state followed by 0xff", "<PARAMS><PARAM id=\"speed\" value=\"3\"/></PARAMS>\xff" },
    };

    for (const auto& c : cases)
    {
        FerrotoneProcessor processor;
        setParameter (processor, "speed", 0.0f);
        const auto blob = envelope (c.text);
        processor.setStateInformation (blob.getData(), (int) blob.getSize());
        EXPECT_EQ (processor.parameters.getRawParameterValue ("speed")->load(), 0.0f) << c.name;
    }
}
