/*
 * Builds the framework's oversampler as a cascade of half-band stages, one per doubling of the
 * rate, and converts between choice texts and numbers of doublings.
 */
#include "plugin/Oversampling.h"

namespace vk::os
{
StageDesign stageDesign (int stageIndex) noexcept
{
    // Stage 0 gets half the width, 0.05 up and 0.06 down; each later stage asks for 10 dB less.
    const auto firstStageScale = stageIndex == 0 ? 0.5f : 1.0f;
    return { 0.10f * firstStageScale, -90.0f + 10.0f * (float) stageIndex,
             0.12f * firstStageScale, -75.0f + 10.0f * (float) stageIndex };
}

std::unique_ptr<juce::dsp::Oversampling<float>> makeOversampler (int numChannels, int factorExponent)
{
    using Oversampling = juce::dsp::Oversampling<float>;

    auto oversampler = std::make_unique<Oversampling> ((size_t) numChannels);
    oversampler->clearOversamplingStages();
    oversampler->setUsingIntegerLatency (true);

    for (int n = 0; n < factorExponent; ++n)
    {
        const auto design = stageDesign (n);
        oversampler->addOversamplingStage (Oversampling::filterHalfBandFIREquiripple,
                                           design.transitionUp, design.stopbandUp,
                                           design.transitionDown, design.stopbandDown);
    }

    return oversampler;
}

int tokenToIndex (const juce::String& token)
{
    const auto digits = token.retainCharacters ("0123456789");
    auto value = digits.isEmpty() ? 0LL : digits.getLargeIntValue();

    int index = 0;
    // Halving counts the doublings: "16x" goes 16, 8, 4, 2, 1 and gives 4; text without digits
    // gives 0.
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

    // Text after the last x is dropped too, so "8x" becomes "8×"; without an x the sign is
    // appended.
    const auto lastX = choiceText.lastIndexOfIgnoreCase ("x");
    const auto number = lastX < 0 ? choiceText : choiceText.substring (0, lastX);
    return number + juce::String::charToString ((juce::juce_wchar) 0x00d7);
}
} // namespace vk::os
