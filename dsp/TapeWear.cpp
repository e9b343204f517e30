/*
 * Sends each channel through its own circular line with a delay that sways around one millisecond,
 * which bends the pitch, and derives a slow decibel drift for the caller to read. prepare has to
 * run first, because it sizes the lines and process returns at once while size is zero. set only
 * moves smoother targets. process then works in short chunks: it evaluates the sines once per
 * chunk, chunkTargets turns them into one delay per side, and readChunk ramps to those delays
 * while writing and reading the lines.
 */
#include "dsp/TapeWear.h"

#include <algorithm>
#include <cmath>

namespace vk
{
namespace
{
constexpr double kTwoPi = juce::MathConstants<double>::twoPi;

// Each delay amplitude is a peak speed deviation divided by 2 pi f.
struct Modulator { double frequency, amplitudeSeconds, initialPhase; };
constexpr Modulator kModulators[TapeWear::kNumModulators] {
    { 0.47, 9.142943539321648e-05, 0.31 },
    { 0.83, 5.177329474073704e-05, 0.62 },
    { 3.17, 1.2049585596862738e-05, 0.31 * 3.0 },
    { 5.41, 7.060478066923268e-06, 1.24 },
    { 21.7, 1.3201792514535098e-06, 1.55 },
};

struct Drift { double frequency, initialPhase; };
constexpr Drift kDrifts[TapeWear::kNumDrifts] { { 0.083, 0.0 }, { 0.137, 1.7 } };

constexpr double kDriftWeight = 0.5;
constexpr double kWanderDbPerDrift = 0.55;
constexpr double kRightLagSeconds = 2.0e-5;
// Has to be the last row's index: process advances this row by itself and loops over the rows
// below it, so a row added after it would never move.
constexpr int kFastModulator = 4;
} // namespace

int TapeWear::baseDelayFor (double rate) noexcept
{
    // One millisecond in whole samples: 48 at 48 kHz, 44 at 44.1 kHz.
    return std::max (4, (int) std::round (0.001 * rate));
}

void TapeWear::prepare (double newSampleRate, int channels)
{
    jassert (newSampleRate > 0.0);

    sampleRate = newSampleRate;
    numChannels = channels > 1 ? 2 : 1;
    baseDelay = baseDelayFor (sampleRate);

    size = 16;
    // A power of two lets the mask wrap indices. At 96 kHz the base delay is 96, so 448 are needed
    // and 512 allocated.
    while (size < 4 * baseDelay + 64)
        size *= 2;
    mask = size - 1;

    for (auto& l : line)
        l.assign ((size_t) size, 0.0f);

    writePos = 0;

    depth.reset ((int) std::floor (0.05 * sampleRate));
    depth.setCurrentAndTargetValue (0.0f);
    speedScale.reset ((int) std::floor (0.12 * sampleRate));
    speedScale.setCurrentAndTargetValue (1.0f);

    for (int k = 0; k < kNumModulators; ++k)
        modPhase[k] = kModulators[k].initialPhase;

    for (int k = 0; k < kNumDrifts; ++k)
        driftPhase[k] = kDrifts[k].initialPhase;

    delayPos[0] = delayPos[1] = (double) baseDelay;
    wanderDb = 0.0f;
    started = false;
}

void TapeWear::set (float wear, float ips) noexcept
{
    // A NaN wear counts as none.
    const auto amount = wear * 0.01f;
    depth.setTargetValue (amount > 0.0f ? std::min (amount, 1.0f) : 0.0f);

    // The scale is 1 at 15 ips and about 1.41 at 7.5. The floor of 0.5 also catches zero, negative
    // and NaN speeds.
    const auto speed = ips > 0.5f ? ips : 0.5f;
    speedScale.setTargetValue ((float) std::sqrt (15.0 / (double) speed));
}

void TapeWear::snapToTargets() noexcept
{
    depth.setCurrentAndTargetValue (depth.getTargetValue());
    speedScale.setCurrentAndTargetValue (speedScale.getTargetValue());
}

void TapeWear::advancePhase (double& phase, double frequency, int numSamples) const noexcept
{
    phase += kTwoPi * frequency * numSamples / sampleRate;

    // One subtraction is enough while a step stays below a full turn: 32 samples of 21.7 Hz at 48
    // kHz are about 0.09 radians.
    if (phase > kTwoPi)
        phase -= kTwoPi;
}

TapeWear::DelayTargets TapeWear::chunkTargets (double flutterSeconds, float gain) const noexcept
{
    // hermite reads two samples past its index, so a delay of at least 2 stops it at the sample
    // just written; the upper bound keeps its oldest point within the line's history.
    const auto lowest = 2.0, highest = (double) (size - 8);
    const auto left = (double) baseDelay + flutterSeconds * gain * sampleRate;
    const auto right = left + kRightLagSeconds * gain * sampleRate;
    return { std::clamp (left, lowest, highest), std::clamp (right, lowest, highest) };
}

float TapeWear::hermite (const float* samples, int lineMask, int lineSize, int i, double t) noexcept
{
    // The index may be negative, such as 0 - 48 just after prepare; the added line lengths lift it
    // above zero before masking.
    const auto at = [&] (int k) { return (double) samples[(i + k + 4 * lineSize) & lineMask]; };
    const auto ym1 = at (-1), y0 = at (0), y1 = at (1), y2 = at (2);

    const auto c1 = 0.5 * (y1 - ym1);
    const auto c2 = ym1 - 2.5 * y0 + 2.0 * y1 - 0.5 * y2;
    const auto c3 = 0.5 * (y2 - ym1) + 1.5 * (y0 - y1);
    return (float) (((c3 * t + c2) * t + c1) * t + y0);
}

void TapeWear::readChunk (float* const* channels, int numChannelsToRun, int start, int n,
                          const DelayTargets& targets) noexcept
{
    const auto stepLeft = (targets.left - delayPos[0]) / n;
    const auto stepRight = (targets.right - delayPos[1]) / n;

    for (int j = start; j < start + n; ++j)
    {
        // The write comes first because at the shortest delay the read below already uses this
        // sample.
        for (int c = 0; c < numChannelsToRun; ++c)
            line[c][(size_t) writePos] = channels[c][j];

        for (int c = 0; c < numChannelsToRun; ++c)
        {
            const auto p = (double) writePos - delayPos[c];
            // floor, not truncation, keeps the fraction in 0 to 1 for negative positions: -38.25
            // gives index -39 and fraction 0.75.
            const auto i = std::floor (p);
            channels[c][j] = hermite (line[c].data(), mask, size, (int) i, p - i);
        }

        delayPos[0] += stepLeft;
        delayPos[1] += stepRight;
        writePos = (writePos + 1) & mask;
    }
}

void TapeWear::process (juce::AudioBuffer<float>& buffer) noexcept
{
    const auto channels = std::min (buffer.getNumChannels(), numChannels);
    const auto numSamples = buffer.getNumSamples();

    if (channels < 1 || numSamples < 1 || size == 0)
        return;

    if (! started)
    {
        delayPos[0] = delayPos[1] = (double) baseDelay;
        started = true;
    }

    auto* const* data = buffer.getArrayOfWritePointers();

    for (int start = 0; start < numSamples; start += kChunkLength)
    {
        const auto n = std::min (kChunkLength, numSamples - start);
        // skip returns the value n samples on, so the gain belongs to the chunk's end, where the
        // delay ramp also arrives.
        const auto gain = depth.skip (n) * speedScale.skip (n);

        const auto drift = kDriftWeight * std::sin (driftPhase[0]) + kDriftWeight * std::sin (driftPhase[1]);

        double flutter = 0.0;
        for (int k = 0; k < kNumModulators; ++k)
            flutter += kModulators[k].amplitudeSeconds * std::sin (modPhase[k]);

        advancePhase (modPhase[kFastModulator], kModulators[kFastModulator].frequency, n);
        for (int k = 0; k < kNumDrifts; ++k)
            advancePhase (driftPhase[k], kDrifts[k].frequency, n);

        wanderDb = (float) (drift * gain * kWanderDbPerDrift);

        const auto targets = chunkTargets (flutter, gain);
        readChunk (data, channels, start, n, targets);

        for (int k = 0; k < kFastModulator; ++k)
            advancePhase (modPhase[k], kModulators[k].frequency, n);

        // Setting the exact targets drops the rounding error that the n small steps added up.
        delayPos[0] = targets.left;
        delayPos[1] = targets.right;
    }
}
} // namespace vk
