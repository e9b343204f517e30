#pragma once

#include <juce_core/juce_core.h>
#include <juce_dsp/juce_dsp.h>

#include <memory>

namespace vk::os
{
    inline constexpr int kNumSlots = 7;        // factors 2^1 to 2^7
    inline constexpr int kMaxLiveIndex = 4;
    inline constexpr int kMaxRenderIndex = 7;
    inline constexpr int kMaxLatency = 255;

    // The stages the framework's own maximum-quality constructor builds (it
    // stops at four, 16x).
    inline constexpr int kFrameworkStages = 4;

    // Transition widths and stop-band attenuations of one half-band stage
    // (index 0 is the first, at the host rate): the first four as the
    // framework's maximum-quality constructor picks them, the later ones the
    // bank's own short design.
    struct StageDesign
    {
        float transitionUp, stopbandUp, transitionDown, stopbandDown;
    };

    StageDesign stageDesign (int stageIndex) noexcept;

    // The framework's oversampler as the bank's design defines it, which
    // vk::Oversampler reproduces (tests and benchmarks hold the two side by
    // side): a cascade of factorExponent half-band equiripple FIR stages with
    // integer latency, added one by one with the widths and attenuations of
    // stageDesign, so that every factor up to 16x is the framework's own
    // maximum-quality oversampler and 32x to 128x add the short stages to it.
    std::unique_ptr<juce::dsp::Oversampling<float>> makeReferenceOversampler (int numChannels, int factorExponent);
} // namespace vk::os
