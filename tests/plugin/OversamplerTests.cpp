#include <gtest/gtest.h>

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
