#include <gtest/gtest.h>

#include "dsp/Oversampler.h"
#include "dsp/OversamplerDesign.h"

#include <algorithm>
#include <complex>
#include <cstdint>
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
    auto theirs = vk::os::makeReferenceOversampler (numChannels, factorExponent);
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

// Sample i of a unit tone on bin `bin` of an n-sample window, and that bin's
// amplitude: the phase is taken from (bin × i) mod n, so that it stays exact
// over long windows.
double phaseOf (std::int64_t bin, std::int64_t i, std::int64_t n)
{
    return juce::MathConstants<double>::twoPi * (double) ((bin * i) % n) / (double) n;
}

float toneSample (std::int64_t bin, std::int64_t i, std::int64_t n)
{
    return (float) std::sin (phaseOf (bin, i, n));
}

double binAmplitude (const float* samples, std::int64_t n, std::int64_t bin)
{
    std::complex<double> sum;
    for (std::int64_t i = 0; i < n; ++i)
        sum += (double) samples[i] * std::polar (1.0, -phaseOf (bin, i, n));

    return 2.0 * std::abs (sum) / (double) n;
}

struct Rejection
{
    double upDb, downDb;
};

// How far the last stage of an oversampler with numStages stages keeps the
// images of a tone on bin `tone` of a 441-sample window (a 100 Hz grid at
// 44.1 kHz) below the tone, in dB. Up: the image it makes of the tone just
// below the work block's Nyquist frequency (the stage's input rate minus the
// tone). Down: what it folds onto the tone from a tone at that image's
// frequency in the work block, against the tone itself put there. Each is
// measured over the second of two windows.
Rejection lastStageRejection (int numStages, std::int64_t tone)
{
    constexpr std::int64_t window = 441;
    const auto workLength = window << numStages;
    const auto image = workLength / 2 - tone;

    vk::Oversampler oversampler (1, numStages);
    oversampler.initProcessing ((int) window);
    juce::AudioBuffer<float> host (1, (int) window);
    juce::dsp::AudioBlock<float> hostBlock (host);

    for (std::int64_t i = 0; i < window; ++i)
        host.setSample (0, (int) i, toneSample (tone, i, window));

    oversampler.processSamplesUp (hostBlock);
    const auto* upSampled = oversampler.processSamplesUp (hostBlock).getChannelPointer (0);
    const auto up = binAmplitude (upSampled, workLength, image) / binAmplitude (upSampled, workLength, tone);

    const auto downSampled = [&] (std::int64_t workBin)
    {
        oversampler.reset();

        for (int pass = 0; pass < 2; ++pass)
        {
            auto work = oversampler.processSamplesUp (hostBlock);
            for (std::int64_t i = 0; i < workLength; ++i)
                work.setSample (0, (int) i, toneSample (workBin, i, workLength));

            oversampler.processSamplesDown (hostBlock);
        }

        return binAmplitude (host.getReadPointer (0), window, tone);
    };

    const auto down = downSampled (image) / downSampled (tone);
    return { juce::Decibels::gainToDecibels (up, -400.0), juce::Decibels::gainToDecibels (down, -400.0) };
}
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

// The stages past the framework's four must keep the images of the audio band
// at least as far down as the fourth stage does, both ways, or they fold
// back into the band. The tones run up to the band's top at 44.1 kHz, 20 kHz,
// whose images lie closest to it (at higher host rates the band's top lies
// lower in the oversampler's band).
TEST (Oversampler, StagesPast16xRejectImagesAtLeastAsFarAsTheFourth)
{
    constexpr std::int64_t tones[] { 1, 10, 50, 100, 150, 200 };   // 100 Hz to 20 kHz

    const auto worstOver = [&] (int stage)
    {
        Rejection worst { -400.0, -400.0 };

        for (const auto tone : tones)
        {
            const auto rejection = lastStageRejection (stage, tone);
            worst = { std::max (worst.upDb, rejection.upDb), std::max (worst.downDb, rejection.downDb) };
        }

        RecordProperty ("stage " + std::to_string (stage) + " up/down dB",
                        (juce::String (worst.upDb, 1) + " / " + juce::String (worst.downDb, 1)).toStdString());
        return worst;
    };

    const auto fourth = worstOver (4);

    for (int stage = 5; stage <= vk::os::kNumSlots; ++stage)
    {
        const auto worst = worstOver (stage);
        EXPECT_LT (worst.upDb, fourth.upDb) << "stage " << stage << " up";
        EXPECT_LT (worst.downDb, fourth.downDb) << "stage " << stage << " down";
    }
}
