#include "dsp/OversamplerDesign.h"

namespace vk::os
{
StageDesign stageDesign (int stageIndex) noexcept
{
    if (stageIndex < kFrameworkStages)
    {
        const auto firstStageScale = stageIndex == 0 ? 0.5f : 1.0f;
        return { 0.10f * firstStageScale, -90.0f + 10.0f * (float) stageIndex,
                 0.12f * firstStageScale, -75.0f + 10.0f * (float) stageIndex };
    }

    // From the fifth stage on, the host band takes up at most the bottom
    // 1/32 of a stage's band, and the images that fold onto it the top 1/32.
    // The framework's rule (10 dB less with each stage) would leave the
    // seventh stage's down filter at 15 dB, which alone takes 0.6 dB off the
    // whole host band. At this width and attenuation the framework's design
    // gives its shortest half-band filter, order 6, nearly maximally flat: it
    // loses at most 0.0006 dB over the host band and keeps those images at
    // least 84 dB down, deeper than the fourth stage (65 dB up, 49 dB down).
    // Its weak middle (20 dB) passes only what lies between the host band
    // and its images; on the way down that reaches the host band only by
    // folding from some stage's image band, where that stage rejects it.
    return { 0.21f, -20.0f, 0.21f, -20.0f };
}

std::unique_ptr<juce::dsp::Oversampling<float>> makeReferenceOversampler (int numChannels, int factorExponent)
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
} // namespace vk::os
