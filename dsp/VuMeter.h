#pragma once

#include "dsp/kernels/Kernels.h"

#include <atomic>

namespace vk
{
// RMS level of a left/right pair with a 50 ms integration time, published in
// dBFS for the message thread.
class VuMeter
{
public:
    VuMeter() noexcept;

    void prepare (double newSampleRate) noexcept;

    // The caller passes the same pointer twice for a one-channel buffer.
    void measure (const float* left, const float* right, int numSamples) noexcept;

    float getLevelDb (int side) const noexcept { return levelDb[side].load (std::memory_order_acquire); }

private:
    double sampleRate = 48000.0;
    double coefficient = 0.0;
    double meanSquare[2] {};
    std::atomic<float> levelDb[2];
    const Kernels* kernels = nullptr;
};
} // namespace vk
