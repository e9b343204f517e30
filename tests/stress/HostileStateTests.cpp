// Hostile saved states: bytes a host hands back that are not a state the
// plug-in wrote.
#include "stress/StressSupport.h"

#include <algorithm>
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


namespace
{
std::string repeated (const std::string& piece, size_t times)
{
    std::string text;
    text.reserve (piece.size() * times);

    for (size_t i = 0; i < times; ++i)
        text += piece;

    return text;
}

std::string nested (size_t levels)
{
    return "<PARAMS><PARAM id=\"speed\" value=\"3\"/>" + repeated ("<a>", levels) + repeated ("</a>", levels) + "</PARAMS>";
}

std::string withWear (const std::string& value)
{
    return "<PARAMS><PARAM id=\"speed\" value=\"3\"/><PARAM id=\"wear\" value=\"" + value + "\"/></PARAMS>";
}

std::string utf16 (const std::string& ascii)
{
    std::string text ("\xff\xfe", 2);

    for (const auto c : ascii)
        text += std::string { c, '\0' };

    return text;
}

juce::MemoryBlock savedState (FerrotoneProcessor& processor)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return state;
}

// A saved state holds every parameter once, each with a finite value.
void expectCleanState (FerrotoneProcessor& processor, const char* name)
{
    const auto state = savedState (processor);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (xml, nullptr) << name;

    juce::StringArray ids;

    for (const auto* child : xml->getChildIterator())
    {
        ids.add (child->getStringAttribute ("id"));
        EXPECT_EQ (child->getNumAttributes(), 2) << name;
        EXPECT_EQ (child->getNumChildElements(), 0) << name;
        EXPECT_TRUE (std::isfinite (child->getDoubleAttribute ("value", std::nan (""))))
            << name << ": " << child->getStringAttribute ("value");
    }

    EXPECT_EQ (ids.size(), vk::param::kCount) << name;

    for (const auto& p : vk::param::kAll)
        EXPECT_EQ (std::count (ids.begin(), ids.end(), juce::String (p.id)), 1) << name << ": " << p.id;

    for (const auto& id : ids)
        EXPECT_NE (vk::param::find (id), nullptr) << name << ": " << id;
}
} // namespace

// States a crafted or corrupt session may hold. Refused ones leave every
// value as it was; accepted ones take only finite numbers for known
// parameters (the rest keep their values) and save again clean. The deep and
// large ones are refused before the framework's recursive reader sees them.
TEST (HostileState, RefusesOrCleansEveryCraftedState)
{
    const auto billionLaughs = "<?xml version=\"1.0\"?><!DOCTYPE PARAMS [<!ENTITY a \"aaaaaaaaaa\">"
                               "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
                               "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\"><!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">"
                               "<!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\"><!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\">]>"
                               "<PARAMS><PARAM id=\"speed\" value=\"3\"/><PARAM id=\"g\" value=\"&g;\"/></PARAMS>";
    const auto valid = withWear ("40");

    const struct
    {
        const char* name;
        juce::MemoryBlock blob;
        float speedAfter, wearAfter; // 0 and 25 before: a refused state keeps speed at 0
    } cases[] {
        { "nested 9 levels",           envelope (nested (8)), 0.0f, 25.0f },
        { "nested 30,000 levels",      envelope (nested (30000)), 0.0f, 25.0f },
        { "nested 1,000,000 levels",   envelope (nested (1000000)), 0.0f, 25.0f },
        { "300 elements",              envelope ("<PARAMS><PARAM id=\"speed\" value=\"3\"/>" + repeated ("<PARAM id=\"x\" value=\"1\"/>", 299) + "</PARAMS>"), 0.0f, 25.0f },
        { "17 attributes",             envelope ("<PARAMS><PARAM id=\"speed\" value=\"3\" a=\"\" b=\"\" c=\"\" d=\"\" e=\"\" f=\"\" g=\"\" h=\"\" i=\"\" j=\"\" k=\"\" l=\"\" m=\"\" n=\"\" o=\"\"/></PARAMS>"), 0.0f, 25.0f },
        { "256 elements of 16 attributes", envelope ("<PARAMS><PARAM id=\"speed\" value=\"3\" a=\"\" b=\"\" c=\"\" d=\"\" e=\"\" f=\"\" g=\"\" h=\"\" i=\"\" j=\"\" k=\"\" l=\"\" m=\"\" n=\"\"/>" + repeated ("<PARAM id=\"x\" value=\"1\"/>", 254) + "</PARAMS>"), 3.0f, 25.0f },
        { "a 200 MB attribute",        envelope ("<PARAMS><PARAM id=\"speed\" value=\"3\" x=\"" + std::string (200u << 20, 'x') + "\"/></PARAMS>"), 0.0f, 25.0f },
        { "a billion laughs",          envelope (billionLaughs), 0.0f, 25.0f },
        { "truncated",                 envelope (valid.substr (0, valid.size() / 2)), 0.0f, 25.0f },
        { "wrong root",                envelope ("<STATE><PARAM id=\"speed\" value=\"3\"/></STATE>"), 0.0f, 25.0f },
        { "UTF-16",                    envelope (utf16 (valid)), 0.0f, 25.0f },
        { "empty text",                envelope (""), 0.0f, 25.0f },
        { "empty blob",                juce::MemoryBlock(), 0.0f, 25.0f },
        { "a length field of 0xfffffff0", [&] { auto b = envelope (valid); b.copyFrom ("\xf0\xff\xff\xff", 4, 4); return b; }(), 0.0f, 25.0f },
        { "nested 8 levels",           envelope (nested (7)), 3.0f, 25.0f },
        { "wear nan",                  envelope (withWear ("nan")), 3.0f, 25.0f },
        { "wear NaN",                  envelope (withWear ("NaN")), 3.0f, 25.0f },
        { "wear inf",                  envelope (withWear ("inf")), 3.0f, 25.0f },
        { "wear -infinity",            envelope (withWear ("-infinity")), 3.0f, 25.0f },
        { "wear 1e999",                envelope (withWear ("1e999")), 3.0f, 25.0f },
        { "wear abc",                  envelope (withWear ("abc")), 3.0f, 25.0f },
        { "wear 40abc",                envelope (withWear ("40abc")), 3.0f, 25.0f },
        { "wear empty",                envelope (withWear ("")), 3.0f, 25.0f },
        { "wear 500, clamped",         envelope (withWear ("500")), 3.0f, 100.0f },
        { "wear -1e300, clamped",      envelope (withWear ("-1e300")), 3.0f, 0.0f },
        { "wear +40.0 with spaces",    envelope (withWear (" +40.0 ")), 3.0f, 40.0f },
        { "an unknown parameter",      envelope ("<PARAMS><PARAM id=\"speed\" value=\"3\"/><PARAM id=\"tone\" value=\"1\"/></PARAMS>"), 3.0f, 25.0f },
        { "wear given twice",          envelope ("<PARAMS><PARAM id=\"wear\" value=\"40\"/><PARAM id=\"speed\" value=\"3\"/><PARAM id=\"wear\" value=\"60\"/></PARAMS>"), 3.0f, 40.0f },
        { "a parameter inside another", envelope ("<PARAMS><PARAM id=\"speed\" value=\"3\"><PARAM id=\"wear\" value=\"60\"/></PARAM></PARAMS>"), 3.0f, 25.0f },
    };

    for (const auto& c : cases)
    {
        FerrotoneProcessor processor;
        test::setRaw (processor, vk::param::kSpeed, 0.0f);
        test::setRaw (processor, vk::param::kWear, 25.0f);
        const auto before = savedState (processor);

        processor.setStateInformation (c.blob.getData(), (int) c.blob.getSize());

        EXPECT_EQ (test::getRaw (processor, vk::param::kSpeed), c.speedAfter) << c.name;
        EXPECT_EQ (test::getRaw (processor, vk::param::kWear), c.wearAfter) << c.name;

        if (c.speedAfter < 1.0f)
            EXPECT_EQ (savedState (processor), before) << c.name;
        else
            expectCleanState (processor, c.name);
    }
}
