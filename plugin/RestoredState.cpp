#include "plugin/RestoredState.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

namespace vk::state
{
namespace
{
// The framework's XML reader asserts on an element or attribute name that is
// not an XML name and then parses what it can, after a stray character it
// reads the rest of a tag as text, and inside an element a processing
// instruction followed by text makes it loop forever. Every start tag this
// plug-in writes is well formed (names, then quoted values without a '<', no
// attribute twice), its numbers have short exponents, and the only
// instruction is the declaration that opens the text, so a state with
// anything else was not written here and restores nothing.
class TagScanner
{
public:
    TagScanner (const char* textToScan, int numBytes) noexcept : text (textToScan), size (numBytes) {}

    bool tagsAreWellFormed()
    {
        for (pos = 0; pos + 1 < size; ++pos)
        {
            if (text[pos] != '<')
                continue;

            if (text[pos + 1] == '?' && pos > 0)
                return false;

            if (! isMarkupOrEndTag (text[pos + 1]) && ! startTagIsWellFormed())
                return false;
        }

        return true;
    }

private:
    static bool isMarkupOrEndTag (char c) noexcept { return c == '?' || c == '!' || c == '/'; }

    static bool endsAName (char c) noexcept
    {
        return juce::CharacterFunctions::isWhitespace (c) || c == '/' || c == '>' || c == '=' || c == '"' || c == '\'';
    }

    // From the '<' to the tag's closing '>' (where it leaves the position).
    bool startTagIsWellFormed()
    {
        ++pos;
        attributeNames.clear();

        if (! readXmlName())
            return false;

        for (;;)
        {
            const auto spaced = skipWhitespace();

            if (pos >= size)
                return false;

            if (text[pos] == '/' && pos + 1 < size && text[pos + 1] == '>')
                ++pos;

            if (text[pos] == '>')
                return true;

            if (! spaced || ! readAttribute())
                return false;
        }
    }

    bool readAttribute()
    {
        const auto nameStart = pos;

        if (! readXmlName())
            return false;

        const std::string_view name (text + nameStart, (size_t) (pos - nameStart));

        if (std::find (attributeNames.begin(), attributeNames.end(), name) != attributeNames.end())
            return false;

        attributeNames.push_back (name);

        skipWhitespace();

        if (pos >= size || text[pos] != '=')
            return false;

        ++pos;
        skipWhitespace();
        return readQuotedValue();
    }

    bool readXmlName()
    {
        const auto start = pos;

        while (pos < size && ! endsAName (text[pos]))
            ++pos;

        return juce::XmlElement::isValidXmlName (juce::String::fromUTF8 (text + start, pos - start));
    }

    bool readQuotedValue() noexcept
    {
        if (pos >= size || (text[pos] != '"' && text[pos] != '\''))
            return false;

        const auto quote = text[pos++];

        for (; pos < size; ++pos)
        {
            if (text[pos] == quote)
            {
                ++pos;
                return true;
            }

            if (text[pos] == '<' || ((text[pos] == 'e' || text[pos] == 'E') && exponentIsTooLong (pos + 1)))
                return false;
        }

        return false;
    }

    // The framework reads a number's exponent into an int, which more than
    // nine digits overflow; no value this plug-in writes has more than three.
    bool exponentIsTooLong (int from) const noexcept
    {
        if (from < size && (text[from] == '+' || text[from] == '-'))
            ++from;

        while (from < size && text[from] == '0')
            ++from;

        int digits = 0;

        for (; from < size && text[from] >= '0' && text[from] <= '9'; ++from)
            ++digits;

        return digits > 3;
    }

    bool skipWhitespace() noexcept
    {
        const auto start = pos;

        while (pos < size && juce::CharacterFunctions::isWhitespace (text[pos]))
            ++pos;

        return pos > start;
    }

    const char* text;
    int size;
    int pos = 0;
    std::vector<std::string_view> attributeNames;
};

// Strict UTF-8: every continuation byte is 10xxxxxx, no overlong forms, no
// surrogates, nothing above U+10FFFF. The framework's own check looks at the
// bytes' range only and its reader then takes a quote or a '>' as part of a
// character, which would let it read tags differently from the scanner above.
bool isStrictUtf8 (const char* text, int numBytes) noexcept
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (text);

    for (int i = 0; i < numBytes;)
    {
        const auto lead = bytes[i];
        const auto extra = lead < 0x80 ? 0 : lead < 0xc2 ? -1 : lead < 0xe0 ? 1 : lead < 0xf0 ? 2 : lead < 0xf5 ? 3 : -1;

        if (extra < 0 || extra >= numBytes - i)
            return false;

        constexpr juce::uint32 leadBits[] { 0x7f, 0x1f, 0x0f, 0x07 };
        constexpr juce::uint32 smallest[] { 0, 0x80, 0x800, 0x10000 };
        auto codePoint = lead & leadBits[extra];

        for (int k = 1; k <= extra; ++k)
        {
            if ((bytes[i + k] & 0xc0) != 0x80)
                return false;

            codePoint = (codePoint << 6) | (bytes[i + k] & 0x3fu);
        }

        if (codePoint < smallest[extra] || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return false;

        i += extra + 1;
    }

    return true;
}

// Value trees hold no XML text content.
void removeTextContent (juce::XmlElement& element)
{
    element.deleteAllTextElements();

    for (auto* child : element.getChildIterator())
        removeTextContent (*child);
}

void removeObsoleteEntries (juce::ValueTree& tree)
{
    for (int i = tree.getNumChildren(); --i >= 0;)
        if (tree.getChild (i).getProperty ("id").toString() == "skin")
            tree.removeChild (i, nullptr);
}

// The framework would give a parameter without an entry its default; a state
// that predates a parameter must leave it as it is instead.
void keepValuesMissingFrom (juce::ValueTree& tree, const juce::Array<juce::AudioProcessorParameter*>& parameters)
{
    for (auto* p : parameters)
    {
        const auto* ranged = static_cast<const juce::RangedAudioParameter*> (p);
        const auto& id = ranged->getParameterID();

        if (! tree.getChildWithProperty ("id", id).isValid())
        {
            juce::ValueTree child ("PARAM");
            child.setProperty ("id", id, nullptr);
            child.setProperty ("value", ranged->convertFrom0to1 (ranged->getValue()), nullptr);
            tree.appendChild (child, nullptr);
        }
    }
}
} // namespace

bool textIsReadable (const void* data, int sizeInBytes)
{
    if (sizeInBytes <= 8)
        return true;

    const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    const auto* text = static_cast<const char*> (data) + 8;

    // The text ends at its first zero byte, if one comes before the length says.
    const auto textBytes = length <= 0 ? 0 : (int) strnlen (text, (size_t) std::min (sizeInBytes - 8, length));

    return textBytes <= 0
        || (isStrictUtf8 (text, textBytes) && TagScanner (text, textBytes).tagsAreWellFormed());
}

juce::ValueTree parameterTreeFrom (juce::XmlElement& element, const juce::Array<juce::AudioProcessorParameter*>& parameters)
{
    removeTextContent (element);

    auto tree = juce::ValueTree::fromXml (element);
    removeObsoleteEntries (tree);
    keepValuesMissingFrom (tree, parameters);
    return tree;
}
} // namespace vk::state
