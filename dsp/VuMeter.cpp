/*
 * Keeps a running mean square per side through the active kernel and publishes it as a decibel
 * level in atomics. The constructor calls prepare, so the kernel table is set before measure uses
 * it.
 */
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
    kernels = &cpu::kernels();
    coefficient = 1.0 - std::exp (-1.0 / (0.05 * sampleRate));
    meanSquare[0] = meanSquare[1] = 0.0;
}

void VuMeter::measure (const float* left, const float* right, int numSamples) noexcept
{
    kernels->integrateMeter (meanSquare, coefficient, left, right, numSamples);

    for (int side = 0; side < 2; ++side)
    {
        const auto rms = std::sqrt (meanSquare[side]);
        // An rms of 0.5 gives about -6.02; silence skips the logarithm of zero.
        const auto level = rms > 1e-10 ? (float) (20.0 * std::log10 (rms)) : -120.0f;
        levelDb[side].store (level, std::memory_order_release);
    }
}
} // namespace vk
