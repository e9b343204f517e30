/*
 * Turns the loosely typed values a page reports into choice indices, numbers and truth values, and
 * a choice's text back into a page token. Number-like readings go through numericReading, table
 * lookups through nearestIndex, and no function keeps state between calls. Input that cannot be
 * read ends in a default index, zero or an empty optional instead of an error.
 */
#include "editor/BridgeConversions.h"

#include "dsp/TapeTables.h"
#include "editor/PageScripts.h"

#include <cmath>
#include <span>

namespace
{
// The start index must be a valid entry. The strict comparison lets it win ties, and since
// comparisons with NaN are false, NaN returns it too.
int nearestIndex (std::span<const float> table, int startIndex, float x) noexcept
{
    auto best = startIndex;

    for (int i = 0; i < (int) table.size(); ++i)
        if (std::abs (x - table[(size_t) i]) < std::abs (x - table[(size_t) best]))
            best = i;

    return best;
}

// The integer at the start of the text (after blanks and a sign), saturated
// far beyond any choice count.
int leadingInteger (const juce::String& text) noexcept
{
    auto p = text.trimStart().getCharPointer();
    const auto negative = *p == '-';

    if (*p == '-' || *p == '+')
        ++p;

    long long value = 0;

    // The limit is tested before each digit, so the value stops at 9999999 at most and fits an
    // int: "12345678" gives 1234567. No digits give 0.
    for (; juce::CharacterFunctions::isDigit (*p) && value < 1000000; ++p)
        value = value * 10 + (*p - '0');

    return (int) (negative ? -value : value);
}
} // namespace

namespace vk::tape
{
int speedIndex (float ips) noexcept   { return nearestIndex (kSpeedIps, 2, ips); }
int formatIndex (float inches) noexcept { return nearestIndex (kFormatIn, 0, inches); }
int fluxIndex (float nanoweber) noexcept { return nearestIndex (kFluxNwb, 1, nanoweber); }

int driveIndex (const juce::String& text)
{
    switch (juce::CharacterFunctions::toUpperCase (text[0]))
    {
        case 'L': return 0;
        case 'M': return 1;
        case 'H': return 2;
        // Numbers outside the range go to its ends: "7" gives the last drive, "-3" the first.
        default:  return juce::jlimit (0, kNumDrives - 1, leadingInteger (text));
    }
}
} // namespace vk::tape

namespace vk::bridge
{
double numericReading (const juce::var& value)
{
    if (value.isBool())
        return (bool) value ? 1.0 : 0.0;

    if (value.isInt() || value.isInt64() || value.isDouble())
        return (double) value;

    if (value.isString())
        return value.toString().getDoubleValue();

    return 0.0;
}

bool toBool (const juce::var& value)
{
    if (value.isBool())
        return (bool) value;

    // Text is settled here and never read as a number, so "2" is false although the number 2 is
    // true.
    if (value.isString())
        return value.toString() == "true" || value.toString() == "1";

    return ! juce::exactlyEqual (numericReading (value), 0.0);
}

std::optional<int> vuRefIndex (const juce::var& value)
{
    const auto reading = numericReading (value);

    // Written as a negation so that NaN is rejected as well; the bound also keeps the cast to int
    // below within range.
    if (! (std::abs (reading) < 1000.0))
        return std::nullopt;

    for (int i = 0; i < (int) std::size (param::kVuRefChoices); ++i)
        if ((int) reading == page::vuRefLabel (i).getIntValue())
            return i;

    return std::nullopt;
}
} // namespace vk::bridge

namespace vk::os
{
int tokenToIndex (const juce::String& token)
{
    const auto digits = token.retainCharacters ("0123456789");
    auto value = digits.isEmpty() ? 0LL : digits.getLargeIntValue();

    int index = 0;
    // Counts halvings, the base-two logarithm rounded down: 16 goes 8, 4, 2, 1 and gives 4, while
    // 12 gives 3.
    while (value > 1)
    {
        value /= 2;
        ++index;
    }

    return index;
}

juce::String indexToToken (const juce::String& choiceText)
{
    if (choiceText == "Off")
        return choiceText;

    // The last x and what follows it give way to the multiplication sign; text without an x just
    // gains the sign.
    const auto lastX = choiceText.lastIndexOfIgnoreCase ("x");
    const auto number = lastX < 0 ? choiceText : choiceText.substring (0, lastX);
    return number + juce::String::charToString ((juce::juce_wchar) 0x00d7);
}
} // namespace vk::os
