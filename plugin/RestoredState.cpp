#include "plugin/RestoredState.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>
#include <unordered_set>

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
// anything else was not written here and restores nothing. The reader also
// recurses once per level of nesting, so the depth is bounded before it runs.
class TagScanner
{
public:
    enum class Verdict { wellFormed, malformed, tooDeep, tooMany };

    TagScanner (const char* textToScan, int numBytes) noexcept : text (textToScan), size (numBytes) {}

    Verdict scan()
    {
        int depth = 0, elements = 0;

        for (pos = 0; pos + 1 < size; ++pos)
        {
            if (text[pos] != '<')
                continue;

            const auto next = text[pos + 1];

            if ((next == '?' && pos > 0) || (next == '!' && ! opensAComment()))
                return Verdict::malformed;

            if (next == '/')
                --depth;
            else if (next != '?' && next != '!')
            {
                bool closesItself = false;

                if (++elements > kMaxElements)
                    return Verdict::tooMany;

                if (! startTagIsWellFormed (closesItself))
                    return Verdict::malformed;

                if (! closesItself && ++depth > kMaxDepth)
                    return Verdict::tooDeep;
            }
        }

        return Verdict::wellFormed;
    }

private:
    // A document type may declare entities that expand without end; comments
    // are the only markup besides tags that a state may hold.
    bool opensAComment() const noexcept
    {
        return pos + 3 < size && text[pos + 2] == '-' && text[pos + 3] == '-';
    }

    static bool endsAName (char c) noexcept
    {
        return juce::CharacterFunctions::isWhitespace (c) || c == '/' || c == '>' || c == '=' || c == '"' || c == '\'';
    }

    // From the '<' to the tag's closing '>' (where it leaves the position).
    bool startTagIsWellFormed (bool& closesItself)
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
            {
                closesItself = true;
                ++pos;
            }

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

        if (attributeNames.size() >= kMaxAttributes
            || ! attributeNames.emplace (text + nameStart, (size_t) (pos - nameStart)).second)
            return false;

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
    std::unordered_set<std::string_view> attributeNames;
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

// Digits with an optional sign, point and exponent: what a saved value looks
// like. The framework's number reader would take "nan", "inf" or "abc" too.
bool isPlainNumber (std::string_view text) noexcept
{
    size_t i = 0;
    const auto skipDigits = [&]
    {
        const auto start = i;

        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            ++i;

        return i - start;
    };
    const auto skipSign = [&]
    {
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
    };

    skipSign();
    auto digits = skipDigits();

    if (i < text.size() && text[i] == '.')
    {
        ++i;
        digits += skipDigits();
    }

    if (digits == 0)
        return false;

    if (i < text.size() && (text[i] == 'e' || text[i] == 'E'))
    {
        ++i;
        skipSign();

        if (skipDigits() == 0)
            return false;
    }

    return i == text.size();
}

const juce::RangedAudioParameter* parameterWithId (const juce::Array<juce::AudioProcessorParameter*>& parameters,
                                                   const juce::String& id)
{
    for (const auto* p : parameters)
        if (const auto* ranged = static_cast<const juce::RangedAudioParameter*> (p); ranged->getParameterID() == id)
            return ranged;

    return nullptr;
}

float currentValue (const juce::RangedAudioParameter& parameter)
{
    return parameter.convertFrom0to1 (parameter.getValue());
}

// The raw value an entry gives its parameter: its number clamped to the
// range, the default for an entry without a value, and the current value
// where the value is not a finite number.
float restoredValue (const juce::XmlElement& entry, const juce::RangedAudioParameter& parameter)
{
    const auto current = currentValue (parameter);

    if (! entry.hasAttribute ("value"))
        return parameter.convertFrom0to1 (parameter.getDefaultValue());

    const auto text = entry.getStringAttribute ("value").trim();

    if (! isPlainNumber (text.toStdString()))
        return current;

    const auto value = text.getDoubleValue();

    if (! std::isfinite (value))
        return current;

    const auto& range = parameter.getNormalisableRange();
    return (float) std::clamp (value, (double) range.start, (double) range.end);
}

juce::String sizeProblem (size_t sizeInBytes)
{
    if (sizeInBytes > (size_t) kMaxBytes)
        return "it is larger than a saved state may be (" + juce::String ((juce::int64) sizeInBytes)
             + " bytes; at most " + juce::String (kMaxBytes) + ")";

    return {};
}

// Why the text of the framework's binary envelope ("VC2!", the text's
// length, the text) may not reach its XML reader, or nothing if it may.
juce::String envelopeProblem (const void* data, size_t sizeInBytes)
{
    if (sizeInBytes <= 8 || std::memcmp (data, "VC2!", 4) != 0)
        return "it does not begin with a saved state's header";

    if (const auto problem = sizeProblem (sizeInBytes); problem.isNotEmpty())
        return problem;

    const auto length = juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

    if (length == 0)
        return "its header says it holds no text";

    if (length > (juce::uint32) kMaxBytes)
        return "its header gives a text of " + juce::String (length) + " bytes, more than a saved state may take";

    // The text ends at its first zero byte, if one comes before the length says.
    const auto* text = static_cast<const char*> (data) + 8;
    const auto textBytes = (int) strnlen (text, std::min (sizeInBytes - 8, (size_t) length));

    if (textBytes == 0 || ! isStrictUtf8 (text, textBytes))
        return "its text is not one the plug-in writes";

    switch (TagScanner (text, textBytes).scan())
    {
        case TagScanner::Verdict::malformed: return "its text is not one the plug-in writes";
        case TagScanner::Verdict::tooDeep:   return "its elements are nested deeper than " + juce::String (kMaxDepth) + " levels";
        case TagScanner::Verdict::tooMany:   return "it holds more than " + juce::String (kMaxElements) + " elements";
        case TagScanner::Verdict::wellFormed: break;
    }

    return {};
}
} // namespace

juce::String refusalOfSize (juce::int64 sizeInBytes)
{
    return sizeProblem ((size_t) std::max<juce::int64> (sizeInBytes, 0));
}

Restored read (const void* data, size_t sizeInBytes, const juce::Array<juce::AudioProcessorParameter*>& parameters,
               const juce::Identifier& type)
{
    Restored restored;

    if (restored.refusal = envelopeProblem (data, sizeInBytes); restored.refusal.isNotEmpty())
        return restored;

    const auto xml = juce::AudioProcessor::getXmlFromBinary (data, (int) sizeInBytes);

    if (xml == nullptr)
    {
        restored.refusal = "its text is not XML";
        return restored;
    }

    if (! xml->getTagName().equalsIgnoreCase (type.toString()))
    {
        restored.refusal = "it holds <" + xml->getTagName() + ">, not the plug-in's " + type.toString();
        return restored;
    }

    // Every parameter once, in the order the state lists them, then the ones
    // it lacks with their current values. Unknown, repeated and obsolete
    // ("skin") entries are dropped, and so is anything nested.
    auto& tree = restored.tree = juce::ValueTree (type);
    const auto add = [&tree] (const juce::String& id, float value)
    {
        tree.appendChild (juce::ValueTree ("PARAM", { { "id", id }, { "value", value } }), nullptr);
    };
    const auto holds = [&tree] (const juce::String& id) { return tree.getChildWithProperty ("id", id).isValid(); };

    for (const auto* entry : xml->getChildIterator())
    {
        const auto id = entry->getStringAttribute ("id");

        if (const auto* parameter = parameterWithId (parameters, id); parameter != nullptr && ! holds (id))
        {
            add (id, restoredValue (*entry, *parameter));
            ++restored.numFromState;
        }
    }

    for (const auto* p : parameters)
        if (const auto& parameter = *static_cast<const juce::RangedAudioParameter*> (p); ! holds (parameter.getParameterID()))
            add (parameter.getParameterID(), currentValue (parameter));

    restored.program = xml->getStringAttribute (kProgramAttribute);
    return restored;
}
} // namespace vk::state
