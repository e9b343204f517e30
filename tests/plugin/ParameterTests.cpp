/*
 * Holds the processor's parameter set to literal values: ids, names, defaults, texts, choice
 * lists, ranges and snapping. The expectations are spelled out here rather than read from the
 * plugin's own constants, so an accidental change to those constants fails a test. Each test
 * builds its own FerrotoneProcessor, so none sees values another has set. Raw values are in the
 * parameter's own units: a plain number, a choice's index, or 0 and 1 for a toggle.
 */
#include <gtest/gtest.h>

#include "support/ProcessorHelpers.h"

namespace
{
struct ExpectedParameter
{
    const char* id;
    const char* name;
    // For a choice this is the index into its list: 2 for "speed" goes with the text "15 ips", the
    // third entry.
    float defaultRaw;
    const char* defaultText;
};

const ExpectedParameter expected[] {
    { "inputGain",  "Input Gain",  0.0f,  "0.0" },
    { "outputGain", "Output Gain", 0.0f,  "0.0" },
    { "speed",      "Speed",       2.0f,  "15 ips" },
    { "format",     "Format",      0.0f,  "2 in" },
    { "flux",       "Flux",        1.0f,  "355 nWb/m" },
    { "drive",      "Drive",       1.0f,  "Mid" },
    { "crosstalk",  "Crosstalk",   70.0f, "70.0" },
    { "noiseTrim",  "Noise",       0.0f,  "0.0" },
    { "hiss",       "Hiss",        1.0f,  "On" },
    { "wear",       "Wear",        0.0f,  "0.0" },
    { "vuRef",      "0 VU Ref",    0.0f,  "-18" },
    { "osLive",     "OS Live",     2.0f,  "4x" },
    { "osRender",   "OS Render",   4.0f,  "16x" },
    { "osGlobal",   "OS Global",   0.0f,  "Off" },
};

// The id must name an existing parameter, because the lookup's result is dereferenced unchecked.
juce::RangedAudioParameter& parameter (FerrotoneProcessor& processor, const char* id)
{
    return *processor.parameters.getParameter (id);
}
} // namespace

TEST (Parameters, AreTheFourteenInTableOrderWithTheirDefaults)
{
    FerrotoneProcessor processor;
    const auto& all = processor.getParameters();
    // Fatal on a mismatch, because the loop below indexes the table by the processor's count and
    // would run past its end if there were more parameters.
    ASSERT_EQ (all.size(), (int) std::size (expected));

    for (int i = 0; i < all.size(); ++i)
    {
        const auto& e = expected[i];
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (all[i]);
        ASSERT_NE (p, nullptr) << e.id;

        EXPECT_EQ (p->getParameterID(), e.id);
        EXPECT_EQ (p->getVersionHint(), 1) << e.id;
        // The limit of 64 characters is longer than any name in the table, so no name is cut short
        // before the comparison.
        EXPECT_EQ (p->getName (64), e.name);
        EXPECT_TRUE (p->getLabel().isEmpty()) << e.id;
        EXPECT_TRUE (p->isAutomatable()) << e.id;
        EXPECT_FALSE (p->isMetaParameter()) << e.id;
        EXPECT_EQ (test::getRaw (processor, e.id), e.defaultRaw) << e.id;
        EXPECT_EQ (p->getCurrentValueAsText(), e.defaultText) << e.id;
    }
}

TEST (Parameters, ChoiceListsAndRangesMatchTheTapeChoices)
{
    FerrotoneProcessor processor;

    const struct { const char* id; juce::StringArray choices; } choiceCases[] {
        { "speed",    { "3.75 ips", "7.5 ips", "15 ips", "30 ips" } },
        { "format",   { "2 in", "1 in", "1/2 in", "1/4 in" } },
        { "flux",     { "250 nWb/m", "355 nWb/m", "510 nWb/m" } },
        { "drive",    { "Low", "Mid", "High" } },
        { "vuRef",    { "-18", "-21", "-24", "-27", "-30" } },
        { "osLive",   { "Off", "2x", "4x", "8x", "16x" } },
        { "osRender", { "Off", "2x", "4x", "8x", "16x", "32x", "64x", "128x" } },
    };

    for (const auto& c : choiceCases)
    {
        auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&parameter (processor, c.id));
        ASSERT_NE (choice, nullptr) << c.id;
        // Order matters as much as content, since the raw value is an index: swapping two entries
        // would change what a stored number means.
        EXPECT_EQ (choice->choices, c.choices) << c.id;
    }

    const struct { const char* id; float minimum, maximum; } floatCases[] {
        { "inputGain", -24.0f, 24.0f }, { "outputGain", -24.0f, 24.0f }, { "crosstalk", 0.0f, 100.0f },
        { "noiseTrim", -12.0f, 12.0f }, { "wear", 0.0f, 100.0f },
    };

    for (const auto& c : floatCases)
    {
        const auto& range = parameter (processor, c.id).getNormalisableRange();
        EXPECT_EQ (range.start, c.minimum) << c.id;
        EXPECT_EQ (range.end, c.maximum) << c.id;
        EXPECT_FLOAT_EQ (range.interval, 0.1f) << c.id;
        // A skew of 1 keeps the mapping from 0..1 linear, which the snapping test's midpoint
        // relies on.
        EXPECT_EQ (range.skew, 1.0f) << c.id;
    }

    EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (&parameter (processor, "hiss")), nullptr);
    EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (&parameter (processor, "osGlobal")), nullptr);
}

TEST (Parameters, HostValuesSnapToTheStepAndShowOneDecimal)
{
    FerrotoneProcessor processor;
    auto& inputGain = parameter (processor, "inputGain");

    // Halfway along −24..24 is −24 + 0.5 × 48 = 0.
    inputGain.setValueNotifyingHost (0.5f);
    EXPECT_EQ (test::getRaw (processor, "inputGain"), 0.0f);

    // 3.04 lies between the steps 3.0 and 3.1 and must land on the nearer, 3.0. The tolerance
    // covers float rounding on the way through 0..1.
    inputGain.setValueNotifyingHost (inputGain.convertTo0to1 (3.04f));
    EXPECT_NEAR (test::getRaw (processor, "inputGain"), 3.0f, 1.0e-5f);

    test::setRaw (processor, "noiseTrim", -3.2f);
    EXPECT_EQ (parameter (processor, "noiseTrim").getCurrentValueAsText(), "-3.2");

    test::setRaw (processor, "speed", 2.0f);
    EXPECT_EQ (parameter (processor, "speed").getCurrentValueAsText(), "15 ips");
    test::setRaw (processor, "osRender", 7.0f);
    EXPECT_EQ (parameter (processor, "osRender").getCurrentValueAsText(), "128x");

    // Index 9 is past the last live choice, so it must stop at 4 (16x) rather than wrap round.
    test::setRaw (processor, "osLive", 9.0f);
    EXPECT_EQ (test::getRaw (processor, "osLive"), 4.0f);
}
