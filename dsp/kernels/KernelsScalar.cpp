// The portable level: plain C++ that every processor runs (and the only
// level of a build for a processor other than x86-64).
#include "dsp/kernels/KernelTables.h"
#include "dsp/kernels/HalfBandLoops.h"
#include "dsp/kernels/ToneLoops.h"

#include <cmath>

namespace vk::kernels
{
namespace
{
// Handles at most two channels; a count above two leaves the rest untouched. With one channel per
// vector the cascade looks only at row 0 of what it gets, so moving both pointers on by c selects
// that channel's sections and samples.
void cascadeEachChannel (BiquadSection (*sections)[kCascadeSections], int numChannels, float* const* channels, int numSamples) noexcept
{
    for (int c = 0; c < numChannels && c < 2; ++c)
        Cascade<ScalarToneLanes, 1>::run (sections + c, channels + c, numSamples);
}

void crossfeed (float* left, float* right, int numSamples, float gain) noexcept
{
    crossfeedEach (left, right, 0, numSamples, [gain] { return gain; });
}

void integrateMeter (double* meanSquares, double coefficient, const float* left, const float* right, int numSamples) noexcept
{
    auto ms0 = meanSquares[0], ms1 = meanSquares[1];

    for (int i = 0; i < numSamples; ++i)
    {
        const auto l = (double) left[i];
        const auto r = (double) right[i];
        // Moves the running mean square towards the new square by the coefficient's share: with
        // 0.25 and a steady input of 1, a mean of 0 becomes 0.25, then 0.4375.
        ms0 = std::fma (coefficient, l * l - ms0, ms0);
        ms1 = std::fma (coefficient, r * r - ms1, ms1);
    }

    meanSquares[0] = ms0;
    meanSquares[1] = ms1;
}
} // namespace

const Kernels& scalarKernels() noexcept
{
    static const Kernels table {
        halfBandUp<ScalarLanes, 4>,
        halfBandDown<ScalarLanes, 4>,
        cascadeEachChannel,
        saturate<ScalarToneLanes>,
        crossfeed,
        integrateMeter,
    };
    return table;
}
} // namespace vk::kernels
