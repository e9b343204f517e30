#include <gtest/gtest.h>

#include "dsp/Kernels.h"
#include "plugin/Oversampler.h"
#include "plugin/Oversampling.h"

#include <cstring>
#include <random>
#include <vector>

namespace
{
using Framework = juce::dsp::Oversampling<float>;

// Noise and a tone, with zeros of both signs, a subnormal and values large
// enough that doubling and summing them overflows: every way a reordered sum
// or a dropped step would show.
juce::AudioBuffer<float> testSignal (int numChannels, int numSamples)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    std::mt19937 random (99);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    const float specials[] { 0.0f, -0.0f, 1.0e-40f, 3.0e38f, -3.0e38f, 1.0e30f };

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (c, i, 0.5f * noise (random) + 0.4f * (float) std::sin (0.01 * i + c));

    for (int k = 0; k < (int) std::size (specials); ++k)
        buffer.setSample (numChannels - 1, 100 + 37 * k, specials[k]);

    return buffer;
}

// What the tape model might do between the two halves of the round trip:
// anything that changes the samples, done alike to both work blocks.
void bend (const juce::dsp::AudioBlock<float>& block)
{
    for (size_t c = 0; c < block.getNumChannels(); ++c)
        for (size_t i = 0; i < block.getNumSamples(); ++i)
        {
            auto& x = block.getChannelPointer (c)[i];
            x = 0.75f * x - 0.125f * x * x;
        }
}

// The same bits, except that any NaN matches any NaN: which NaN comes out of
// an operation on two of them is the processor's business.
bool sameSample (float a, float b)
{
    return std::memcmp (&a, &b, sizeof (float)) == 0 || (std::isnan (a) && std::isnan (b));
}

::testing::AssertionResult sameBits (const juce::dsp::AudioBlock<float>& ours, const juce::dsp::AudioBlock<float>& theirs)
{
    if (ours.getNumChannels() != theirs.getNumChannels() || ours.getNumSamples() != theirs.getNumSamples())
        return ::testing::AssertionFailure() << "block shapes differ";

    for (size_t c = 0; c < ours.getNumChannels(); ++c)
        for (size_t i = 0; i < ours.getNumSamples(); ++i)
            if (! sameSample (ours.getChannelPointer (c)[i], theirs.getChannelPointer (c)[i]))
                return ::testing::AssertionFailure() << "channel " << c << " sample " << i << ": "
                                                     << ours.getChannelPointer (c)[i] << " vs " << theirs.getChannelPointer (c)[i];

    return ::testing::AssertionSuccess();
}

enum class Event { none, reset, reprepare };

struct Run
{
    const char* name;
    std::vector<int> blockSizes;   // cycled through
    Event event = Event::none;     // after the third block
};

// Both oversamplers through the same blocks; every work block and every
// output block compared.
void expectSameRoundTrips (int numChannels, int factorExponent, const Run& run)
{
    constexpr int maxBlock = 512, total = 1400;
    const auto input = testSignal (numChannels, total);

    vk::Oversampler ours (numChannels, factorExponent);
    auto theirs = vk::os::makeOversampler (numChannels, factorExponent);
    ours.initProcessing (maxBlock);
    theirs->initProcessing (maxBlock);
    theirs->reset();

    ASSERT_EQ (ours.getLatencyInSamples(), theirs->getLatencyInSamples());

    juce::AudioBuffer<float> a (input), b (input);
    int block = 0;

    for (int start = 0; start < total; ++block)
    {
        const auto n = std::min (run.blockSizes[(size_t) block % run.blockSizes.size()], total - start);
        juce::dsp::AudioBlock<float> hostA (a), hostB (b);
        auto pieceA = hostA.getSubBlock ((size_t) start, (size_t) n);
        auto pieceB = hostB.getSubBlock ((size_t) start, (size_t) n);

        const auto workA = ours.processSamplesUp (pieceA);
        const auto workB = theirs->processSamplesUp (pieceB);
        ASSERT_TRUE (sameBits (workA, workB)) << "up, block " << block << " at " << start;

        bend (workA);
        bend (workB);
        ours.processSamplesDown (pieceA);
        theirs->processSamplesDown (pieceB);
        ASSERT_TRUE (sameBits (pieceA, pieceB)) << "down, block " << block << " at " << start;

        start += n;

        if (block == 2 && run.event == Event::reset)
        {
            ours.reset();
            theirs->reset();
        }
        else if (block == 2 && run.event == Event::reprepare)
        {
            ours.initProcessing (maxBlock / 2);
            theirs->initProcessing (maxBlock / 2);
            theirs->reset();
        }
    }
}

std::vector<int> randomSplits (int maxBlock, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_int_distribution<int> size (1, maxBlock);
    std::vector<int> sizes (24);
    for (auto& s : sizes)
        s = size (random);
    return sizes;
}

const Run runs[] {
    { "one sample at a time", { 1 } },
    { "blocks of 7", { 7 } },
    { "blocks of 64", { 64 } },
    { "blocks of 511", { 511 } },
    { "full blocks", { 512 } },
    { "random splits", randomSplits (512, 5) },
    { "reset after the third block", { 64, 300, 17 }, Event::reset },
    { "prepared again after the third block", { 200, 33, 256 }, Event::reprepare },
};
} // namespace

// The bank's framework oversampler is the reference: the same design, and so
// the same bits, for every factor, channel count and way of splitting blocks.
TEST (Oversampler, RoundTripsEqualTheFrameworksToTheBit)
{
    for (int factorExponent = 1; factorExponent <= vk::os::kNumSlots; ++factorExponent)
        for (int numChannels : { 1, 2 })
            for (const auto& run : runs)
            {
                SCOPED_TRACE (testing::Message() << (1 << factorExponent) << "x, " << numChannels << " channel(s), " << run.name);
                expectSameRoundTrips (numChannels, factorExponent, run);
            }
}

// Every instruction-set level against the portable one, on lengths that
// leave every kind of tail and on every tap count the bank uses.
TEST (HalfBandKernels, EveryLevelEqualsTheScalarLevelToTheBit)
{
    std::mt19937 random (3);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    const auto& scalar = vk::cpu::kernelsFor (vk::cpu::Level::scalar);

    for (auto level : vk::cpu::kAllLevels)
    {
        if (vk::cpu::supportedLevel() < level)
            continue;

        const auto& kernels = vk::cpu::kernelsFor (level);

        for (int numPairs : { 2, 5, 13, 30 })
            for (int n : { 1, 3, 15, 16, 17, 63, 64, 65, 200 })
            {
                SCOPED_TRACE (testing::Message() << vk::cpu::levelName (level) << ", " << numPairs << " pairs, " << n << " samples");
                std::vector<float> pairs ((size_t) numPairs), input ((size_t) (2 * n));
                for (auto& x : pairs) x = noise (random);
                for (auto& x : input) x = noise (random);
                const vk::HalfBandTaps taps { pairs.data(), numPairs, 0.5f };
                const auto history = (size_t) (2 * numPairs - 1);

                std::vector<float> line (history + (size_t) n), odd ((size_t) (numPairs + n));
                for (size_t i = 0; i < history; ++i) line[i] = noise (random);
                for (int i = 0; i < numPairs; ++i) odd[(size_t) i] = noise (random);
                auto lineB = line, oddB = odd;

                std::vector<float> upA ((size_t) (2 * n)), upB ((size_t) (2 * n));
                scalar.halfBandUp (line.data(), input.data(), n, taps, upA.data());
                kernels.halfBandUp (lineB.data(), input.data(), n, taps, upB.data());
                EXPECT_EQ (std::memcmp (upA.data(), upB.data(), upA.size() * sizeof (float)), 0) << "up";

                std::vector<float> downA ((size_t) n), downB ((size_t) n);
                line.resize (history + (size_t) n);
                lineB = line;
                scalar.halfBandDown (line.data(), odd.data(), input.data(), n, taps, downA.data());
                kernels.halfBandDown (lineB.data(), oddB.data(), input.data(), n, taps, downB.data());
                EXPECT_EQ (std::memcmp (downA.data(), downB.data(), downA.size() * sizeof (float)), 0) << "down";
            }
    }
}
