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

struct StateCase
{
    const char* name;
    std::string text;
    float speedAfter; // "speed" is 0 before the restore
};

void expectSpeedAfterRestoring (const StateCase& c)
{
    FerrotoneProcessor processor;
    test::setRaw (processor, vk::param::kSpeed, 0.0f);
    const auto blob = envelope (c.text);
    processor.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_EQ (processor.parameters.getRawParameterValue (vk::param::kSpeed)->load(), c.speedAfter) << c.name;
}
} // namespace

// The framework's UTF-8 conversion asserts on anything else; such a state is
// malformed and restores nothing. Well-formed multi-byte characters restore.
TEST (HostileState, TextThatIsNotUtf8RestoresNothing)
{
    const StateCase cases[] {
        { "one byte 0xff", "\xff", 0.0f },
        { "a state followed by 0xff", "<PARAMS><PARAM id=\"speed\" value=\"3\"/></PARAMS>\xff", 0.0f },
        // A lead byte followed by ASCII: the framework's reader would take the
        // quote and "/>" as part of one character and read "0c" as a name.
        { "a lead byte before a quote", "<PARAMS><PARAM id=\"speed\" value=\"3\"/><A b=\"\xf4\"/>\" 0c=\"1\"/></PARAMS>", 0.0f },
        { "a lead byte in a name", "<\xf4PA'RAMS/>", 0.0f },
        { "an overlong slash", "<PARAMS><PARAM id=\"speed\" value=\"3\"\xc0\xaf></PARAMS>", 0.0f },
        { "a surrogate", "<PARAMS><PARAM id=\"speed\" value=\"3\xed\xa0\x80\"/></PARAMS>", 0.0f },
        { "two, three and four bytes", "<PARAMS note=\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb5\"><PARAM id=\"speed\" value=\"3\"/></PARAMS>", 3.0f },
    };

    for (const auto& c : cases)
        expectSpeedAfterRestoring (c);
}

// The framework's parser asserts on an element or attribute name that is not
// an XML name, and its value trees on XML text content. A state with a start
// tag that is not well formed restores nothing; text between the elements is
// ignored; the text ends at its first zero byte, so bytes after it are never
// read.
TEST (HostileState, MalformedTagsAndTextContentNeverReachTheFramework)
{
    const StateCase cases[] {
        { "an element named 0", "<PARAMS><PARAM id=\"speed\" value=\"3\"/><0/></PARAMS>", 0.0f },
        { "an attribute named 9x", "<PARAMS><PARAM id=\"speed\" value=\"3\" 9x=\"1\"/></PARAMS>", 0.0f },
        // The parser stops at the '*' and reads 1.0 as the next attribute's name.
        { "a value without quotes", "<PARAMS><PARAM id=\"speed\" value=*1.0\"/></PARAMS>", 0.0f },
        // After the stray quote the parser reads on as text and meets <0x/>.
        { "a stray quote", "<PARAMS><PARAM id=\"speed\" value=\"3\"'><PARAM id=\"x\"0x=\"1\"/></PARAMS>", 0.0f },
        // The parser keeps both; the restored table then held two "osRender"
        // entries and no "hiss", so it did not save as it had restored.
        { "an attribute given twice", "<PARAMS><PARAM id=\"speed\" value=\"3\"/><PARAM id=\"hiss\"  id=\"osRender\" value=\"4\"/></PARAMS>", 0.0f },
        { "a '<' inside a value", "<PARAMS><PARAM id=\"speed\" value=\"3<0x/>\"/></PARAMS>", 0.0f },
        // The framework's number reader would overflow an int on this exponent.
        { "an exponent of ten digits", "<PARAMS><PARAM id=\"speed\" value=\"3\"/><PARAM id=\"noiseTrim\" value=\"1.8E8888888888\"/></PARAMS>", 0.0f },
        { "exponents this plug-in may write", "<PARAMS><PARAM id=\"speed\" value=\"3.0e0\"/><PARAM id=\"noiseTrim\" value=\"-1.5E-005\"/></PARAMS>", 3.0f },
        { "names and values spread over lines", "<PARAMS>\n<PARAM\n id = 'speed'\tvalue=\"3\" />\n</PARAMS>", 3.0f },
        // The framework's parser skips the instruction, finds text, steps
        // back to read it as text and meets the instruction again, forever.
        { "an instruction followed by text", "<PARAMS><?x?>a<PARAM id=\"speed\" value=\"3\"/></PARAMS>", 0.0f },
        { "text between the elements", "<PARAMS>x<PARAM id=\"speed\" value=\"3\"/></PARAMS>", 3.0f },
        { "a zero byte, then a bad name", std::string ("<PARAMS><PARAM id=\"speed\" value=\"3\"/></PARAMS>\0<\xff", 49), 3.0f },
    };

    for (const auto& c : cases)
        expectSpeedAfterRestoring (c);
}

