#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// Conversions from the values the page reports to parameter values.
namespace vk::tape
{
    // Index of the nearest table entry; a tie or a value that is not a number
    // keeps the parameter's default index.
    int speedIndex (float ips) noexcept;
    int formatIndex (float inches) noexcept;
    int fluxIndex (float nanoweber) noexcept;

    // "LOW"/"MID"/"HIGH" by their first letter in any case, else the text's
    // leading integer clamped to 0..2.
    int driveIndex (const juce::String& text);
} // namespace vk::tape

namespace vk::bridge
{
    // A number as it is, true and false as 1 and 0, text read as a decimal
    // number, anything else 0.
    double numericReading (const juce::var& value);

    // True for the boolean true, the texts "true" and "1" exactly, and any
    // other value whose numeric reading is not 0.
    bool toBool (const juce::var& value);

    // Index of the reference label ("-18" ... "-30") equal to the value
    // truncated toward zero, if there is one.
    std::optional<int> vuRefIndex (const juce::var& value);
} // namespace vk::bridge

// The oversampling menus' tokens on the page.
namespace vk::os
{
    // "16x", "16×" -> 4; "Off" -> 0.
    int tokenToIndex (const juce::String& token);

    // "2x" -> "2×"; "Off" stays "Off".
    juce::String indexToToken (const juce::String& choiceText);
} // namespace vk::os
