/*
 * Drives the VU meter with repeated blocks of known level and checks its dB readings, then checks
 * which samples trip the output guard and what a trip does to a block. The meter keeps its state
 * between measure calls, so the order of signals within a test matters. The guard scans when its
 * Scope ends, so a helper closes the scope before the tests look at the buffer.
 */
#include "dsp/OutputGuard.h"
#include "dsp/VuMeter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr double kPi = 3.14159265358979323846;

// The length comes from the left vector, so the right one must be at least as long.
void measureFor (vk::VuMeter& meter, const std::vector<float>& left, const std::vector<float>& right, int repeats)
{
    for (int r = 0; r < repeats; ++r)
        meter.measure (left.data(), right.data(), (int) left.size());
}

TEST (VuMeter, SettlesAtTheRmsLevelOfEachSide)
{
    vk::VuMeter meter;
    meter.prepare (kRate);

    const std::vector<float> ones (4800, 1.0f), silence (4800, 0.0f);
    measureFor (meter, ones, silence, 20); // 2 s, forty time constants
    EXPECT_NEAR (meter.getLevelDb (0), 0.0f, 1.0e-4f);
    EXPECT_EQ (meter.getLevelDb (1), -120.0f);

    std::vector<float> sine (4800);
    // The block holds exactly 100 cycles, so repeating it causes no phase jump. A unit sine has a
    // mean square of 0.5, and 10 * log10 (0.5) is -3.0103 dB.
    for (size_t i = 0; i < sine.size(); ++i)
        sine[i] = (float) std::sin (2.0 * kPi * 1000.0 * (double) i / kRate);

    // The meter is not reset, so the left side settles downward from 0 dB and the right side
    // upward from silence.
    measureFor (meter, sine, sine, 20);
    EXPECT_NEAR (meter.getLevelDb (0), -3.0103f, 0.01f);
    EXPECT_NEAR (meter.getLevelDb (1), -3.0103f, 0.01f);
}

TEST (VuMeter, FallsAboutEightySevenDbPerSecondThenShowsSilence)
{
    vk::VuMeter meter;
    meter.prepare (kRate);

    const std::vector<float> ones (4800, 1.0f), silence (4800, 0.0f);
    measureFor (meter, ones, ones, 20);

    measureFor (meter, silence, silence, 5);
    const auto afterHalfSecond = meter.getLevelDb (0);
    measureFor (meter, silence, silence, 5);
    const auto afterOneSecond = meter.getLevelDb (0);

    // The mean square decays as exp (-t / 0.05), which is 10 * log10 (e) / 0.05 = 86.86 dB per
    // second. Subtracting two readings cancels the starting level.
    EXPECT_NEAR ((afterHalfSecond - afterOneSecond) / 0.5, 86.86, 0.05);

    // From -87 dB it takes another 1.3 s to reach 1e-10 (-200 dB).
    measureFor (meter, silence, silence, 15);
    EXPECT_EQ (meter.getLevelDb (0), -120.0f);
    EXPECT_EQ (meter.getLevelDb (1), -120.0f);
}

TEST (VuMeter, OneChannelShowsOnBothSides)
{
    vk::VuMeter meter;
    meter.prepare (44100.0);

    std::vector<float> mono (4410);
    for (size_t i = 0; i < mono.size(); ++i)
        mono[i] = 0.25f * (float) std::sin (2.0 * kPi * 441.0 * (double) i / 44100.0);

    measureFor (meter, mono, mono, 10);
    EXPECT_EQ (meter.getLevelDb (0), meter.getLevelDb (1));
    // The 50 ms integrator leaves a ripple of about 0.02 dB at twice 441 Hz.
    EXPECT_NEAR (meter.getLevelDb (0), 20.0 * std::log10 (0.25 / std::sqrt (2.0)), 0.03);
}

TEST (VuMeter, PrepareKeepsThePublishedLevels)
{
    vk::VuMeter meter;
    EXPECT_EQ (meter.getLevelDb (0), -120.0f);

    const std::vector<float> half (4800, 0.5f);
    measureFor (meter, half, half, 20);
    const auto level = meter.getLevelDb (0);

    // Nothing is measured after this call, so a level that prepare reset or rescaled for the new
    // rate would show.
    meter.prepare (96000.0);
    EXPECT_EQ (meter.getLevelDb (0), level);
    EXPECT_EQ (meter.getLevelDb (1), level);
}

//==============================================================================
TEST (OutputGuard, TripsAboveOneThousandAndOnNonFiniteSamples)
{
    // The next float above 1000 is about 1000.00006. It pins the limit as inclusive: 1000 itself
    // passes and the smallest step beyond it trips.
    const auto above = std::nextafter (1000.0f, 2000.0f);
    const struct { float sample; bool trips; } cases[] {
        { 1000.0f, false }, { -1000.0f, false }, { above, true }, { -above, true }, { 0.0f, false },
        { std::numeric_limits<float>::denorm_min(), false }, { std::numeric_limits<float>::max(), true },
        { std::numeric_limits<float>::quiet_NaN(), true }, { -std::numeric_limits<float>::quiet_NaN(), true },
        { std::numeric_limits<float>::infinity(), true }, { -std::numeric_limits<float>::infinity(), true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (vk::OutputGuard::tripsOn (c.sample), c.trips) << "sample " << c.sample;
}

struct GuardRun
{
    bool recovered = false;
    juce::AudioBuffer<float> buffer;
};

GuardRun closeScopeOn (juce::AudioBuffer<float> buffer)
{
    vk::OutputGuard guard;
    GuardRun run { false, std::move (buffer) };
    {
        // The lambda writes to run by reference, so run must outlive the scope. The inner braces
        // end the scope, and with it the scan, before run is returned.
        vk::OutputGuard::Scope scope (guard, run.buffer, [&run] { run.recovered = true; });
    }
    return run;
}

TEST (OutputGuard, ScopeScansEveryChannelAndClearsTheBlockOnATrip)
{
    // The positions include the last sample of the last channel and the first sample of another,
    // so a scan that stops short or starts late fails.
    const struct { int channel, sample; float value; bool trips; } cases[] {
        { 3, 99, std::numeric_limits<float>::quiet_NaN(), true },
        { 2, 0, -std::numeric_limits<float>::infinity(), true },
        { 0, 50, 1000.0f, false },
        { 1, 10, 1000.5f, true },
    };

    for (const auto& c : cases)
    {
        juce::AudioBuffer<float> buffer (4, 100);
        // The ramp peaks at 0.01 * (99 + 3) = 1.02, far below the limit, so only the planted value
        // can trip the guard.
        for (int channel = 0; channel < 4; ++channel)
            for (int i = 0; i < 100; ++i)
                buffer.setSample (channel, i, 0.01f * (float) (i + channel));
        buffer.setSample (c.channel, c.sample, c.value);

        const auto original = buffer;
        const auto run = closeScopeOn (buffer);
        const auto name = "channel " + std::to_string (c.channel) + ", value " + std::to_string (c.value);

        EXPECT_EQ (run.recovered, c.trips) << name;

        for (int channel = 0; channel < 4; ++channel)
            for (int i = 0; i < 100; ++i)
            {
                const auto expected = c.trips ? 0.0f : original.getSample (channel, i);
                ASSERT_EQ (run.buffer.getSample (channel, i), expected) << name << ", at " << channel << "/" << i;
            }
    }
}

// A buffer can be empty for lack of samples or lack of channels, so both shapes are tried.
TEST (OutputGuard, EmptyBufferIsNotInspected)
{
    EXPECT_FALSE (closeScopeOn (juce::AudioBuffer<float> (2, 0)).recovered);
    EXPECT_FALSE (closeScopeOn (juce::AudioBuffer<float> (0, 16)).recovered);
}
} // namespace
