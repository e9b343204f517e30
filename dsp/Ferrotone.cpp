/*
 * Shapes the audio in place with an asymmetric saturation curve, passes it through the tape
 * response and then leaks each channel into the other. prepare sets the rate and ramp lengths and
 * has to come before process. setTarget only moves the smoothers' targets; process then walks
 * towards them, while snapToTargets jumps there. The smoothed knee level becomes two slopes, one
 * per polarity, which the saturation loop shares across channels.
 */
#include "dsp/Ferrotone.h"

#include "dsp/kernels/ToneLoops.h"

#include <algorithm>
#include <cmath>

namespace vk
{
namespace
{
// The positive half-wave reaches the knee a little earlier than the negative
// one; this is the curve's asymmetry.
constexpr double kPositiveHeadroom = 0.88;
// Headroom divides the slope, so the positive side's slope is 1.12 / 0.88, about 1.27 times, the
// negative side's.
constexpr double kNegativeHeadroom = 1.12;

constexpr float kKneeTolerance = 1.0e-6f;

// Amounts from 0 to 100 map to -80 to -40 dB; the default 70 gives -52 dB, a gain of about 0.0025.
// A negative amount stays at -80 dB and does not mute.
float crosstalkGainFor (float amount) noexcept
{
    // min (amount, 100) keeps a NaN amount NaN, which the framework's floor
    // (-100 dB and below are silence) turns into silence.
    const auto levelDb = amount < 0.0f ? -80.0f : -80.0f + 0.4f * std::min (amount, 100.0f);
    return juce::Decibels::decibelsToGain (levelDb);
}
} // namespace

//==============================================================================
void Ferrotone::prepare (double newSampleRate, int newNumChannels)
{
    jassert (newSampleRate > 0.0 && newNumChannels >= 1 && newNumChannels <= 2);

    sampleRate = newSampleRate;
    numChannels = newNumChannels;
    kernels = &cpu::kernels();

    knee.reset ((int) std::floor (0.02 * sampleRate));
    // The last knee target survives a second prepare, whereas the crosstalk below returns to its
    // default until the next setTarget.
    knee.setCurrentAndTargetValue (kneeTargetDb);
    updateSlopes (kneeTargetDb);

    response.prepare (sampleRate, numChannels);

    crosstalkGain.reset ((int) std::floor (0.03 * sampleRate));
    crosstalkGain.setCurrentAndTargetValue (crosstalkGainFor (tape::kDefaultCrosstalk));
}

void Ferrotone::setTarget (const Settings& settings) noexcept
{
    // An index outside the tables takes the nearest row, so speed 7 reads row 3.
    const auto speed = std::clamp (settings.speedIdx, 0, tape::kNumSpeeds - 1);
    const auto flux = std::clamp (settings.fluxIdx, 0, tape::kNumFluxes - 1);

    kneeTargetDb = tape::kKneeDbFS[flux];
    knee.setTargetValue (kneeTargetDb);

    // Frequencies glide as log2 so that equal steps are equal ratios: halfway from 55 to 110 Hz is
    // about 77.8 Hz. The floors keep log2 away from zero and negative values.
    response.setTarget (std::log2 (std::max (tape::kBumpHz[speed], 5.0f)),
                        tape::kBumpDb[speed],
                        std::log2 (std::max (tape::kCornerHz[speed], 100.0f)),
                        settings.wanderDb);

    crosstalkGain.setTargetValue (crosstalkGainFor (settings.crosstalkAmount));
}

void Ferrotone::snapToTargets() noexcept
{
    knee.setCurrentAndTargetValue (knee.getTargetValue());
    updateSlopes (knee.getCurrentValue());

    response.snapToTargets();

    crosstalkGain.setCurrentAndTargetValue (crosstalkGain.getTargetValue());
}

void Ferrotone::process (const juce::dsp::AudioBlock<float>& block) noexcept
{
    processSaturation (block);
    response.process (block);
    processCrosstalk (block);
}

//==============================================================================
double Ferrotone::slopeForKnee (float kneeDb, double headroom) noexcept
{
    // A knee of -8 dB gives 2.512, hence slopes of about 2.85 and 2.24 for the two headrooms.
    // Where slope times input reaches 1, the curve's gain is 2^(-3/8), about 0.77.
    return std::pow (10.0, (double) kneeDb / -20.0) / headroom;
}

void Ferrotone::updateSlopes (float kneeDb) noexcept
{
    lastKneeDb = kneeDb;
    slopePos = slopeForKnee (kneeDb, kPositiveHeadroom);
    slopeNeg = slopeForKnee (kneeDb, kNegativeHeadroom);
}

// y = x / (1 + (s x)^2)^(3/8), with the 3/8 power built from three square
// roots and two multiplications instead of a power function.
float Ferrotone::saturate (float x, double slope) noexcept
{
    // Far above the knee the output grows as the fourth root of the input, so it keeps rising and
    // has no hard ceiling.
    const auto xd = (double) x;
    const auto u = slope * xd;
    const auto r = std::sqrt (std::sqrt (std::sqrt (1.0 + u * u)));
    return (float) (xd * (1.0 / (r * r * r)));
}

void Ferrotone::processSaturation (const juce::dsp::AudioBlock<float>& block) noexcept
{
    const auto channels = std::min ((int) block.getNumChannels(), numChannels);
    const auto numSamples = (int) block.getNumSamples();

    if (channels < 1 || numSamples < 1)
        return;

    for (int start = 0; start < numSamples; start += kChunkLength)
    {
        const auto n = std::min (kChunkLength, numSamples - start);
        // skip returns the knee at the chunk's end, and that one value serves the whole chunk.
        const auto kneeDb = knee.skip (n);

        if (std::abs (kneeDb - lastKneeDb) > kKneeTolerance)
            updateSlopes (kneeDb);

        for (int c = 0; c < channels; ++c)
            kernels->saturate (block.getChannelPointer ((size_t) c) + start, n, slopePos, slopeNeg);
    }
}

void Ferrotone::processCrosstalk (const juce::dsp::AudioBlock<float>& block) noexcept
{
    const auto channels = std::min ((int) block.getNumChannels(), numChannels);
    const auto numSamples = (int) block.getNumSamples();

    if (channels < 2)
    {
        // Mono has nothing to mix, but the ramp still advances so that it keeps time with the
        // audio.
        crosstalkGain.skip (numSamples);
        return;
    }

    auto* left = block.getChannelPointer (0);
    auto* right = block.getChannelPointer (1);

    if (crosstalkGain.isSmoothing())
    {
        // During a ramp the lambda hands out the next gain on each call; once the ramp has ended,
        // the kernel below gets one constant gain.
        vk::kernels::crossfeedEach (left, right, 0, numSamples, [this] { return crosstalkGain.getNextValue(); });
        return;
    }

    kernels->crossfeed (left, right, numSamples, crosstalkGain.getTargetValue());
}
} // namespace vk
