#include "dsp/VuMeter.h"

#include "dsp/CpuFeatures.h"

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

namespace
{
inline void integrate (double (&meanSquare)[2], double coefficient, const float* left, const float* right, int numSamples) noexcept
{
    auto ms0 = meanSquare[0], ms1 = meanSquare[1];

    for (int i = 0; i < numSamples; ++i)
    {
        const auto l = (double) left[i];
        const auto r = (double) right[i];
        ms0 = std::fma (coefficient, l * l - ms0, ms0);
        ms1 = std::fma (coefficient, r * r - ms1, ms1);
    }

    meanSquare[0] = ms0;
    meanSquare[1] = ms1;
}

#if VK_CPU_DISPATCH
// The processor's fused multiply-add instead of the library's: exact either way.
VK_TARGET_FMA void integrateWithFmaInstructions (double (&meanSquare)[2], double coefficient,
                                                 const float* left, const float* right, int numSamples) noexcept
{
    integrate (meanSquare, coefficient, left, right, numSamples);
}
#endif
} // namespace

void VuMeter::measure (const float* left, const float* right, int numSamples) noexcept
{
#if VK_CPU_DISPATCH
    if (cpu::hasFma())
        integrateWithFmaInstructions (meanSquare, coefficient, left, right, numSamples);
    else
#endif
        integrate (meanSquare, coefficient, left, right, numSamples);

    for (int side = 0; side < 2; ++side)
    {
        const auto rms = std::sqrt (meanSquare[side]);
        const auto level = rms > 1e-10 ? (float) (20.0 * std::log10 (rms)) : -120.0f;
        levelDb[side].store (level, std::memory_order_release);
    }
}
} // namespace vk
