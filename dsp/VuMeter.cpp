#include "dsp/VuMeter.h"

#include <cmath>

namespace vk
{
VuMeter::VuMeter() noexcept
{
    levelDb[0].store (-120.0f);
    levelDb[1].store (-120.0f);
    prepare (sampleRate);
}

void VuMeter::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    coefficient = 1.0 - std::exp (-1.0 / (0.05 * sampleRate));
    meanSquare[0] = meanSquare[1] = 0.0;
}

void VuMeter::measure (const float* left, const float* right, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const auto l = (double) left[i];
        const auto r = (double) right[i];
        meanSquare[0] = std::fma (coefficient, l * l - meanSquare[0], meanSquare[0]);
        meanSquare[1] = std::fma (coefficient, r * r - meanSquare[1], meanSquare[1]);
    }

    for (int side = 0; side < 2; ++side)
    {
        const auto rms = std::sqrt (meanSquare[side]);
        const auto level = rms > 1e-10 ? (float) (20.0 * std::log10 (rms)) : -120.0f;
        levelDb[side].store (level, std::memory_order_release);
    }
}
} // namespace vk
