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

// Fails until the state reader checks the text before handing it to the
// framework, whose UTF-8 conversion and XML parser assert on text that is not
// UTF-8 or an element name that is not an XML name (and otherwise restore what
// they can make of it).
TEST (HostileState, TextThatIsNotWellFormedRestoresNothing)
{
    const struct { const char* name; std::string text; } cases[] {
        { "one byte 0xff", "\xff" },
        { "a state followed by 0xff", "<PARAMS><PARAM id=\"speed\" value=\"3\"/></PARAMS>\xff" },
        { "an element named 0", "<PARAMS><PARAM id=\"speed\" value=\"3\"/><0/></PARAMS>" },
    };

    for (const auto& c : cases)
    {
        FerrotoneProcessor processor;
        setParameter (processor, "speed", 0.0f);
        const auto blob = envelope (c.text);
        processor.setStateInformation (blob.getData(), (int) blob.getSize());
        EXPECT_EQ (processor.parameters.getRawParameterValue ("speed")->load(), c.speed) << c.name;
    }
}
