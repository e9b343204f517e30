/*
 * Checks the tape wear model through its delays, its level wander and the audio it puts out. A
 * shared helper prepares a model, sets wear and tape speed and snaps both ramps to their targets,
 * so a test starts from a settled state. Long runs feed silence one chunk at a time and read the
 * delays after every chunk, while the audio tests compare samples with seeded noise. Expected
 * figures follow from the sample rate and from a speed scale of sqrt (15 / ips).
 */
#include "dsp/TapeWear.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
// The same seed gives the same samples, so a failure repeats. Values run from -1 to just below 1.
juce::AudioBuffer<float> noise (int channels, int samples, int seed)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    juce::Random random (seed);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);

    return buffer;
}

// Without the final snap the depth would ramp for 50 ms and the speed scale for 120 ms, and the
// first chunks would not have the values under test.
void prepareAt (vk::TapeWear& wear, double rate, int channels, float amount, float ips)
{
    wear.prepare (rate, channels);
    wear.set (amount, ips);
    wear.snapToTargets();
}

// Runs the wear model in blocks of one chunk and reports every chunk's delays.
template <typename Visit>
void runChunks (vk::TapeWear& wear, int numChunks, int channels, Visit&& visit)
{
    juce::AudioBuffer<float> buffer (channels, vk::TapeWear::kChunkLength);
    buffer.clear();

    for (int chunk = 0; chunk < numChunks; ++chunk)
    {
        wear.process (buffer);
        visit (chunk);
    }
}

TEST (TapeWear, WearZeroIsAnExactDelayOfTheBaseDelay)
{
    // The base delay is 1 ms in whole samples: 44100 Hz gives 44.1, held as 44.
    const struct { double rate; int expectedDelay; } cases[] { { 48000.0, 48 }, { 44100.0, 44 }, { 96000.0, 96 } };

    for (const auto& c : cases)
    {
        vk::TapeWear wear;
        prepareAt (wear, c.rate, 2, 0.0f, 3.75f);
        ASSERT_EQ (wear.getBaseDelay(), c.expectedDelay) << "rate " << c.rate;

        const auto input = noise (2, 1000, 3);
        auto output = input;

        // Blocks of 100 cross the 32-sample chunk boundaries at varying places.
        for (int start = 0; start < output.getNumSamples(); start += 100)
        {
            // This buffer refers to output's own samples, so process works in place on the long
            // signal. 1000 divides by 100, so the last piece ends exactly at the end.
            juce::AudioBuffer<float> piece (output.getArrayOfWritePointers(), 2, start, 100);
            wear.process (piece);
        }

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < input.getNumSamples(); ++i)
            {
                // Until the delay has passed, the line still holds its initial silence. The
                // comparison is exact: at zero wear not even rounding may differ.
                const auto expected = i >= c.expectedDelay ? input.getSample (channel, i - c.expectedDelay) : 0.0f;
                ASSERT_EQ (output.getSample (channel, i), expected)
                    << "rate " << c.rate << ", channel " << channel << ", sample " << i;
            }

        EXPECT_EQ (wear.getWanderDb(), 0.0f) << "rate " << c.rate;
    }
}

TEST (TapeWear, FullWearAtSlowestSpeedSwingsWithinItsBounds)
{
    constexpr double rate = 48000.0;
    vk::TapeWear wear;
    prepareAt (wear, rate, 2, 100.0f, 3.75f);

    // Sum of the five modulator amplitudes, times the speed scale 2.
    const auto swingLimit = 1.6363e-4 * 2.0 * rate;
    // At 48 kHz the limit above is 15.7 samples and this lag is 1.92 samples, by which the second
    // channel trails the first at full wear.
    const auto lag = 2.0e-5 * 2.0 * rate;
    double widestSwing = 0.0, widestWander = 0.0;

    // Twenty seconds are 30000 chunks, long enough for the swing to pass three quarters of its
    // limit.
    runChunks (wear, (int) (20.0 * rate) / 32, 2, [&] (int chunk)
    {
        const auto swing = wear.getDelay (0) - wear.getBaseDelay();
        ASSERT_LE (std::abs (swing), swingLimit) << "chunk " << chunk;
        ASSERT_NEAR (wear.getDelay (1) - wear.getDelay (0), lag, 1.0e-9) << "chunk " << chunk;
        ASSERT_LE (std::abs (wear.getWanderDb()), 1.1f) << "chunk " << chunk;
        widestSwing = std::max (widestSwing, std::abs (swing));
        widestWander = std::max (widestWander, (double) std::abs (wear.getWanderDb()));
    });

    // The bounds above would also hold for a model that never moves; these two lines rule that
    // out.
    EXPECT_GT (widestSwing, 0.75 * swingLimit);
    EXPECT_GT (widestWander, 0.75);
}

TEST (TapeWear, DelayTargetsAreHeldAtTheLowerLimit)
{
    // At 4 kHz the base delay is 4 samples; full wear at 0.5 in/s (speed scale
    // sqrt 30) swings the delay by up to 3.6 samples, below the limit of 2.
    vk::TapeWear wear;
    prepareAt (wear, 4000.0, 2, 100.0f, 0.5f);
    ASSERT_EQ (wear.getBaseDelay(), 4);

    double shortest = 1.0e9;
    // 4000 chunks of 32 samples are 32 seconds at this rate.
    runChunks (wear, 4000, 2, [&] (int chunk)
    {
        ASSERT_GE (wear.getDelay (0), 2.0) << "chunk " << chunk;
        ASSERT_LE (wear.getDelay (1), wear.getSize() - 8.0) << "chunk " << chunk;
        shortest = std::min (shortest, wear.getDelay (0));
    });

    // Exact, because a target below the limit becomes the limit itself: 4 - 3.6 = 0.4 is raised to
    // 2.
    EXPECT_EQ (shortest, 2.0);
}

TEST (TapeWear, OneChannelBufferUsesOnlyTheFirstLineButMovesBothDelays)
{
    vk::TapeWear wear;
    prepareAt (wear, 48000.0, 2, 100.0f, 15.0f);

    auto mono = noise (1, 256, 5);
    wear.process (mono);
    EXPECT_NE (wear.getDelay (1), (double) wear.getBaseDelay());
    EXPECT_GT (wear.getDelay (1), wear.getDelay (0));

    // What the mono block wrote into the first line now comes out on the left
    // only; the second line was never written.
    juce::AudioBuffer<float> silence (2, 128);
    silence.clear();
    // The base delay is 48 samples here, so roughly the first 48 samples out are the tail of the
    // noise.
    wear.process (silence);

    EXPECT_GT (silence.getMagnitude (0, 0, 128), 0.01f);
    EXPECT_EQ (silence.getMagnitude (1, 0, 128), 0.0f);
}

TEST (TapeWear, OneChannelModelLeavesTheSecondBufferChannelAlone)
{
    vk::TapeWear wear;
    prepareAt (wear, 48000.0, 1, 50.0f, 7.5f);
    ASSERT_EQ (wear.getNumChannels(), 1);

    const auto input = noise (2, 300, 9);
    auto output = input;
    // The buffer has one channel more than the model was prepared for.
    wear.process (output);

    for (int i = 0; i < 300; ++i)
        ASSERT_EQ (output.getSample (1, i), input.getSample (1, i)) << "sample " << i;
}

TEST (TapeWear, SetClampsItsTargets)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    // Depth is wear / 100 held to 0..1. The speed scale is sqrt (15 / ips) with ips held to at
    // least 0.5, so 0.1 ips gives sqrt 30. Not a number ends at the lower limit of both inputs.
    const struct { float wear, ips, depth, speedScale; } cases[] {
        { 0.0f, 3.75f, 0.0f, 2.0f },
        { 50.0f, 7.5f, 0.5f, (float) std::sqrt (2.0) },
        { 100.0f, 15.0f, 1.0f, 1.0f },
        { 150.0f, 30.0f, 1.0f, (float) std::sqrt (0.5) },
        { -20.0f, 0.1f, 0.0f, (float) std::sqrt (30.0) },
        { nan, nan, 0.0f, (float) std::sqrt (30.0) },
    };

    for (const auto& c : cases)
    {
        vk::TapeWear wear;
        prepareAt (wear, 48000.0, 2, c.wear, c.ips);
        EXPECT_EQ (wear.getDepth().getTargetValue(), c.depth) << "wear " << c.wear << ", ips " << c.ips;
        EXPECT_EQ (wear.getSpeedScale().getTargetValue(), c.speedScale) << "wear " << c.wear << ", ips " << c.ips;
    }
}

TEST (TapeWear, RampsAdvanceOncePerChunk)
{
    // 50 ms of depth is 2400 samples, 75 chunks; 120 ms of speed scale is
    // 5760 samples, 180 chunks.
    const struct { int chunks; float depth, speedScale; } checkpoints[] {
        { 1, 32.0f / 2400.0f, 1.0f + 32.0f / 5760.0f },
        { 74, 74.0f * 32.0f / 2400.0f, 1.0f + 74.0f * 32.0f / 5760.0f },
        { 75, 1.0f, 1.0f + 75.0f * 32.0f / 5760.0f },
        { 180, 1.0f, 2.0f },
    };

    vk::TapeWear wear;
    prepareAt (wear, 48000.0, 2, 0.0f, 15.0f);
    // No snap here: the ramps run from depth 0 to 1 and from speed scale 1 to 2.
    wear.set (100.0f, 3.75f);

    int done = 0;
    for (const auto& point : checkpoints)
    {
        // Checkpoints count from the start, so a step runs the difference: 74 - 1 = 73 chunks for
        // the second.
        runChunks (wear, point.chunks - done, 2, [] (int) {});
        done = point.chunks;
        EXPECT_NEAR (wear.getDepth().getCurrentValue(), point.depth, 1.0e-5f) << "after " << done << " chunks";
        EXPECT_NEAR (wear.getSpeedScale().getCurrentValue(), point.speedScale, 1.0e-5f) << "after " << done << " chunks";
    }

    EXPECT_FALSE (wear.getDepth().isSmoothing());
    EXPECT_FALSE (wear.getSpeedScale().isSmoothing());
}
} // namespace
