/*
 * Runs DSP kernels twice on identical data, once through the portable table and once through a
 * faster one, and demands the same bits in the outputs and carried state. A shared helper walks
 * the levels this processor supports and hands each kernel table to the test's lambda. Inputs and
 * state are duplicated before the calls, because kernels update them in place and the second run
 * would otherwise start from different data.
 */
#include <gtest/gtest.h>

#include "dsp/kernels/Kernels.h"

#include <cstring>
#include <random>
#include <vector>

// Every instruction-set level against the portable one, kernel by kernel, on
// lengths that leave every kind of tail (the golden checksums run once per
// level as well, through the whole signal path).
namespace
{
using vk::cpu::Level;

// The fixed seed makes a failure reproducible. Each call moves the generator on, so the data a
// case receives depends on what was drawn before it.
struct Noise
{
    std::mt19937 random { 3 };
    std::uniform_real_distribution<float> uniform { -1.0f, 1.0f };

    std::vector<float> floats (int n, float scale = 1.0f)
    {
        std::vector<float> v ((size_t) n);
        for (auto& x : v)
            x = scale * uniform (random);
        return v;
    }
};

// Compares bits rather than values, so +0 and -0 differ and a NaN matches only the same NaN
// pattern. The sizes go first so that memcmp cannot run past the shorter vector.
bool sameFloats (const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
}

template <typename Check>
void forEveryFasterLevel (Check&& check)
{
    for (auto level : vk::cpu::kAllLevels)
    {
        // Levels above the supported one are left out, as calling them could execute instructions
        // the processor lacks. Where only the portable level is supported, the check never runs
        // and the tests pass without comparing anything.
        if (level == Level::scalar || vk::cpu::supportedLevel() < level)
            continue;

        SCOPED_TRACE (vk::cpu::levelName (level));
        check (vk::cpu::kernelsFor (level));
    }
}

const auto& scalar = vk::cpu::kernelsFor (Level::scalar);
// Values sit just below, at and just above 16 and 64; 200 is three 64s plus 8.
constexpr int kLengths[] { 1, 3, 15, 16, 17, 63, 64, 65, 200 };
} // namespace

TEST (KernelLevels, HalfBandStagesEqualTheScalarLevelToTheBit)
{
    Noise noise;

    forEveryFasterLevel ([&] (const vk::Kernels& kernels)
    {
        for (int numPairs : { 2, 5, 13, 30 })
            for (int n : kLengths)
            {
                SCOPED_TRACE (testing::Message() << numPairs << " pairs, " << n << " samples");
                const auto pairs = noise.floats (numPairs), input = noise.floats (2 * n);
                const vk::HalfBandTaps taps { pairs.data(), numPairs, 0.5f };
                // The line needs room for this history plus n samples: with 2 pairs and n = 3 that
                // is 3 + 3 = 6 floats, while the odd line takes 2 + 3 = 5.
                const auto history = 2 * numPairs - 1;

                auto line = noise.floats (history + n), odd = noise.floats (numPairs + n);
                auto lineB = line, oddB = odd;
                std::vector<float> upA ((size_t) (2 * n)), upB = upA, downA ((size_t) n), downB = downA;

                scalar.halfBandUp (line.data(), input.data(), n, taps, upA.data());
                kernels.halfBandUp (lineB.data(), input.data(), n, taps, upB.data());
                EXPECT_TRUE (sameFloats (upA, upB)) << "up";
                EXPECT_TRUE (sameFloats (line, lineB)) << "history after up";

                scalar.halfBandDown (line.data(), odd.data(), input.data(), n, taps, downA.data());
                kernels.halfBandDown (lineB.data(), oddB.data(), input.data(), n, taps, downB.data());
                EXPECT_TRUE (sameFloats (downA, downB)) << "down";
                EXPECT_TRUE (sameFloats (odd, oddB)) << "odd history after down";
            }
    });
}

TEST (KernelLevels, CascadeEqualsTheScalarLevelToTheBit)
{
    Noise noise;

    // Stable sections (poles well inside the unit circle) with states
    // already running.
    vk::BiquadSection sections[2][vk::kCascadeSections];
    for (auto& channel : sections)
        for (auto& s : channel)
        {
            // r falls in [0.2, 0.8), and the coefficients -r and r * r / 4 put a double pole at r
            // / 2. For r = 0.5 they are -0.5 and 0.0625, with both poles at 0.25.
            const auto r = 0.2 + 0.3 * (noise.uniform (noise.random) + 1.0);
            s = { 1.0 + 0.1 * noise.uniform (noise.random), 0.5 * noise.uniform (noise.random), 0.2 * noise.uniform (noise.random),
                  -r, 0.25 * r * r, 0.01 * noise.uniform (noise.random), 0.01 * noise.uniform (noise.random) };
        }

    forEveryFasterLevel ([&] (const vk::Kernels& kernels)
    {
        for (int numChannels : { 1, 2 })
            for (int n : kLengths)
            {
                SCOPED_TRACE (testing::Message() << numChannels << " channel(s), " << n << " samples");
                auto leftA = noise.floats (n), rightA = noise.floats (n);
                auto leftB = leftA, rightB = rightA;
                vk::BiquadSection a[2][vk::kCascadeSections], b[2][vk::kCascadeSections];
                // Running a kernel advances the section states, so each case starts again from the
                // same bytes. Copying raw memory also keeps the memcmp below valid if the struct
                // has padding.
                std::memcpy (a, sections, sizeof (a));
                std::memcpy (b, sections, sizeof (b));

                float* channelsA[2] { leftA.data(), rightA.data() };
                float* channelsB[2] { leftB.data(), rightB.data() };
                scalar.cascade (a, numChannels, channelsA, n);
                kernels.cascade (b, numChannels, channelsB, n);

                // Both channels are compared even when one is processed, so a faster kernel that
                // strays into the second is caught.
                EXPECT_TRUE (sameFloats (leftA, leftB) && sameFloats (rightA, rightB));
                EXPECT_EQ (std::memcmp (a, b, sizeof (a)), 0) << "section states";
            }
    });
}

TEST (KernelLevels, SaturationCrosstalkAndMetersEqualTheScalarLevelToTheBit)
{
    Noise noise;

    forEveryFasterLevel ([&] (const vk::Kernels& kernels)
    {
        for (int n : kLengths)
        {
            SCOPED_TRACE (testing::Message() << n << " samples");
            const auto left = noise.floats (n, 4.0f), right = noise.floats (n, 4.0f);

            auto a = left, b = left;
            scalar.saturate (a.data(), n, 2.85, 2.24);
            kernels.saturate (b.data(), n, 2.85, 2.24);
            EXPECT_TRUE (sameFloats (a, b)) << "saturation";

            auto leftA = left, rightA = right, leftB = left, rightB = right;
            scalar.crossfeed (leftA.data(), rightA.data(), n, 0.0025f);
            kernels.crossfeed (leftB.data(), rightB.data(), n, 0.0025f);
            EXPECT_TRUE (sameFloats (leftA, leftB) && sameFloats (rightA, rightB)) << "crosstalk";

            // Unequal, non-zero starting values expose a kernel that swaps the sides or ignores
            // the running state.
            double meanSquaresA[2] { 0.1, 0.2 }, meanSquaresB[2] { 0.1, 0.2 };
            scalar.integrateMeter (meanSquaresA, 0.0004, left.data(), right.data(), n);
            kernels.integrateMeter (meanSquaresB, 0.0004, left.data(), right.data(), n);
            EXPECT_EQ (std::memcmp (meanSquaresA, meanSquaresB, sizeof (meanSquaresA)), 0) << "meters";
        }
    });
}
