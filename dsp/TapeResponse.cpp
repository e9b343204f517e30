/*
 * Turns four smoothed values into filter coefficients and runs the audio in place through a
 * cascade of ten second-order sections. Sections 0 and 1 depend on the sample rate alone and are
 * designed in prepare, which must come first; the others follow the bump, corner and wander
 * values. process advances the smoothers chunk by chunk and redesigns when a value has moved away
 * from the one last built. A redesign replaces coefficients but keeps the filter states, so the
 * sound carries on across it.
 */
#include "dsp/TapeResponse.h"

#include "dsp/TapeTables.h"

#include <algorithm>
#include <cmath>

namespace vk
{
namespace
{
constexpr double kPi = juce::MathConstants<double>::pi;

// The designs divide the sine of the angle by c, which makes c twice the usual Q. kLiftA is the
// square root of the peak's gain, so the lift is about 0.84 dB.
constexpr double kLowCutHz = 19.9672, kLowCutC = 1.24602;
constexpr double kLiftHz = 36.1009, kLiftC = 2.42526, kLiftA = 1.0492995823464704;

// Both factors scale the requested bump, the gain in dB. For 55 Hz and 1.4 dB the middle peak sits
// at about 54.4 Hz with 0.98 dB.
struct BumpPeak { double gainFactor, frequencyFactor, c; };
constexpr BumpPeak kBumpPeaks[3] { { 0.443019, 0.741716, 4.636382 },
                                   { 0.701247, 0.988843, 4.67108 },
                                   { 0.487975, 1.321835, 4.546882 } };

struct LowPassPole { double frequencyFactor, c; };
constexpr LowPassPole kLowPassPoles[4] { { 1.423169, 1.034862 },
                                         { 1.750074, 1.294676 },
                                         { 2.29433, 1.766742 },
                                         { 2.998042, 2.582824 } };

constexpr double kShelfHz = 4000.0;
// Index of each group's first section: peaks fill 2 to 4, low-passes 5 to 8, and the shelf must be
// the last.
constexpr int kFirstBump = 2, kFirstLowPass = 5, kShelf = 9;
static_assert (kShelf == kCascadeSections - 1);

constexpr float kRebuildTolerance = 1.0e-5f;
constexpr double kIdentityGainDb = 1.0e-4;

struct Angle { double sin, cos; };

Angle angleFor (double frequency, double rate) noexcept
{
    const auto omega = 2.0 * kPi * frequency / rate;
    return { std::sin (omega), std::cos (omega) };
}


void makeIdentity (TapeResponse::Section& section) noexcept
{
    section.b0 = 1.0;
    section.b1 = section.b2 = section.a1 = section.a2 = 0.0;
}

// s1 and s2 are left alone on purpose: copying a whole section would wipe the running filter's
// state and could click.
void copyCoefficients (TapeResponse::Section& section, const TapeResponse::Section& design) noexcept
{
    section.b0 = design.b0;
    section.b1 = design.b1;
    section.b2 = design.b2;
    section.a1 = design.a1;
    section.a2 = design.a2;
}
} // namespace

//==============================================================================
void TapeResponse::prepare (double newSampleRate, int newNumChannels)
{
    jassert (newSampleRate > 0.0 && newNumChannels >= 1 && newNumChannels <= 2);

    sampleRate = newSampleRate;
    numChannels = newNumChannels;
    kernels = &cpu::kernels();

    // The bump and corner glide for 0.12 s, which is 5760 samples at 48 kHz; the wander shelf
    // takes a quarter of that.
    const auto glideSteps = (int) std::floor (0.12 * sampleRate);
    bumpLog2Hz.reset (glideSteps);
    bumpDb.reset (glideSteps);
    cornerLog2Hz.reset (glideSteps);
    wanderShelfDb.reset ((int) std::floor (0.03 * sampleRate));

    // The default speed's values; the model's targets replace them at once.
    bumpLog2Hz.setCurrentAndTargetValue (std::log2 (tape::kBumpHz[tape::kDefaultSpeed]));
    bumpDb.setCurrentAndTargetValue (tape::kBumpDb[tape::kDefaultSpeed]);
    cornerLog2Hz.setCurrentAndTargetValue (std::log2 (tape::kCornerHz[tape::kDefaultSpeed]));
    wanderShelfDb.setCurrentAndTargetValue (0.0f);

    for (auto& channel : sections)
        for (auto& section : channel)
        {
            makeIdentity (section);
            // The filter memory is cleared here and not in snapToTargets, which changes
            // coefficients only.
            section.s1 = section.s2 = 0.0;
        }

    setBothChannels (0, designHighPass (fixedFrequency (kLowCutHz), kLowCutC));
    setBothChannels (1, designPeaking (fixedFrequency (kLiftHz), kLiftC, kLiftA));

    // Needed because the smoothed values may equal those last built while the sample rate has
    // changed, and the comparison alone would keep the old designs.
    dirty = true;
    rebuild();
}

void TapeResponse::setTarget (float bumpLog2HzTarget, float bumpDbTarget,
                              float cornerLog2HzTarget, float wanderDbTarget) noexcept
{
    bumpLog2Hz.setTargetValue (bumpLog2HzTarget);
    bumpDb.setTargetValue (bumpDbTarget);
    cornerLog2Hz.setTargetValue (cornerLog2HzTarget);
    wanderShelfDb.setTargetValue (wanderDbTarget);
}

void TapeResponse::snapToTargets() noexcept
{
    for (auto* smoother : { &bumpLog2Hz, &bumpDb, &cornerLog2Hz, &wanderShelfDb })
        smoother->setCurrentAndTargetValue (smoother->getTargetValue());

    // Forces a build even when the jump is smaller than the tolerance.
    dirty = true;
    rebuild();
}

bool TapeResponse::needsRebuild() const noexcept
{
    if (dirty)
        return true;

    const float current[4] { bumpLog2Hz.getCurrentValue(), bumpDb.getCurrentValue(),
                             cornerLog2Hz.getCurrentValue(), wanderShelfDb.getCurrentValue() };

    // Values are compared with those last built, not with the previous chunk, so slow drift adds
    // up: steps of 4e-6 trigger on the third chunk. The negated test also makes a NaN count as a
    // change.
    for (int k = 0; k < 4; ++k)
        if (! (std::abs (current[k] - builtFor[k]) < kRebuildTolerance))
            return true;

    return false;
}

void TapeResponse::rebuild() noexcept
{
    if (needsRebuild())
        rebuildSections();
}

void TapeResponse::rebuildSections() noexcept
{
    const float current[4] { bumpLog2Hz.getCurrentValue(), bumpDb.getCurrentValue(),
                             cornerLog2Hz.getCurrentValue(), wanderShelfDb.getCurrentValue() };

    dirty = false;
    std::copy (std::begin (current), std::end (current), std::begin (builtFor));

    buildBump (std::exp2 ((double) current[0]), (double) current[1]);
    buildLowPasses (std::exp2 ((double) current[2]));
    buildWanderShelf ((double) current[3]);
}

void TapeResponse::buildBump (double bumpHz, double bumpHeightDb) noexcept
{
    for (int k = 0; k < 3; ++k)
    {
        const auto& peak = kBumpPeaks[k];
        const auto gainDb = bumpHeightDb * peak.gainFactor;
        Section design;

        // A peak below 0.0001 dB skips the design and keeps the default-constructed section.
        // Dividing by 40 instead of 20 gives the square root of the gain, which designPeaking
        // expects.
        if (! (std::abs (gainDb) < kIdentityGainDb))
            design = designPeaking (clampedFrequency (peak.frequencyFactor * bumpHz), peak.c,
                                    std::pow (10.0, gainDb / 40.0));

        setBothChannels (kFirstBump + k, design);
    }
}

// Each low-pass is the bilinear design of an analogue section at a multiple
// of the corner, warped to match at the reference frequency fp, so that the
// response at fp is the same at every model rate.
void TapeResponse::buildLowPasses (double cornerHz) noexcept
{
    // The 0.45 limit keeps the tangent below finite and positive, since it would blow up at half
    // the sample rate. At 48 kHz a corner of 18200 Hz gives 20000 Hz.
    const auto referenceHz = std::min ({ 2.7 * cornerHz, 20000.0, 0.45 * sampleRate });
    const auto warp = cornerHz * std::tan (kPi * referenceHz / sampleRate) / referenceHz;

    for (int k = 0; k < 4; ++k)
    {
        const auto& pole = kLowPassPoles[k];
        // The arctangent folds any analogue frequency below half the rate. With the 18200 Hz
        // corner at 48 kHz, warp is about 3.4 and the first pole's 25902 Hz lands near 20880 Hz.
        const auto wanted = (sampleRate / kPi) * std::atan (warp * pole.frequencyFactor);
        setBothChannels (kFirstLowPass + k, designLowPass (clampedFrequency (wanted), pole.c));
    }
}

void TapeResponse::buildWanderShelf (double wanderDb) noexcept
{
    Section shelf;

    if (! (std::abs (wanderDb) < kIdentityGainDb))
        shelf = designHighShelf (fixedFrequency (kShelfHz), wanderDb);

    setBothChannels (kShelf, shelf);
}

void TapeResponse::process (const juce::dsp::AudioBlock<float>& block) noexcept
{
    const auto channels = std::min ((int) block.getNumChannels(), numChannels);
    const auto numSamples = (int) block.getNumSamples();

    if (channels < 1 || numSamples < 1)
        return;

    // Chunks whose sections stay as they are run through the cascade in one
    // go; the sections carry their states from chunk to chunk either way.
    const auto runCascade = [&] (int from, int to)
    {
        if (to <= from)
            return;

        // With one channel both pointers address channel 0, and the channel count passed along
        // tells the kernel how many to process.
        float* run[2] { block.getChannelPointer (0) + from, block.getChannelPointer ((size_t) channels - 1) + from };
        kernels->cascade (sections, channels, run, to - from);
    };

    int runStart = 0;

    for (int start = 0; start < numSamples; start += kChunkLength)
    {
        // The smoothers move before the chunk is filtered, so its coefficients match the values
        // reached at its end.
        skipSmoothers (std::min (kChunkLength, numSamples - start));

        if (needsRebuild())
        {
            // Pending samples must be filtered before the coefficients are overwritten. If a
            // 512-sample block needs a rebuild only at 256, samples 0 to 255 use the old set and
            // the rest the new one. A rebuild at 0 has nothing pending.
            runCascade (runStart, start);
            runStart = start;
            rebuildSections();
        }
    }

    runCascade (runStart, numSamples);
}

//==============================================================================
void TapeResponse::skipSmoothers (int numSamples) noexcept
{
    bumpLog2Hz.skip (numSamples);
    bumpDb.skip (numSamples);
    cornerLog2Hz.skip (numSamples);
    wanderShelfDb.skip (numSamples);
}

// Both channels are written even in mono, so their coefficients stay equal.
void TapeResponse::setBothChannels (int index, const Section& design) noexcept
{
    copyCoefficients (sections[0][index], design);
    copyCoefficients (sections[1][index], design);
}

// Very low wanted frequencies are raised to 5 Hz before the Nyquist-side
// limit is applied.
double TapeResponse::clampedFrequency (double wanted) const noexcept
{
    if (wanted < 5.0)
        return 5.0;

    // Stays below half the rate, where the designs would break down; at 48 kHz the limit is 22560
    // Hz.
    return std::min (0.47 * sampleRate, wanted);
}

// Needs no lower limit because it is called with constants, the smallest being about 20 Hz.
double TapeResponse::fixedFrequency (double wanted) const noexcept
{
    return std::min (0.47 * sampleRate, wanted);
}

// The numerator sums to zero, so DC is blocked, while the gain at half the sample rate is exactly
// 1.
TapeResponse::Section TapeResponse::designHighPass (double frequency, double c) const noexcept
{
    const auto [sinW, cosW] = angleFor (frequency, sampleRate);
    const auto alpha = sinW / c;
    const auto norm = 1.0 + alpha;

    Section s;
    s.b0 = s.b2 = (1.0 + cosW) / 2.0 / norm;
    s.b1 = -(1.0 + cosW) / norm;
    s.a1 = -2.0 * cosW / norm;
    s.a2 = (1.0 - alpha) / norm;
    return s;
}

// The gain is 1 at DC and at half the rate, and gainA squared at the centre. A gainA of 1 makes
// numerator and denominator equal, hence a flat section.
TapeResponse::Section TapeResponse::designPeaking (double frequency, double c, double gainA) const noexcept
{
    const auto [sinW, cosW] = angleFor (frequency, sampleRate);
    const auto alpha = sinW / c;
    const auto norm = 1.0 + alpha / gainA;

    Section s;
    s.b0 = (1.0 + alpha * gainA) / norm;
    s.b1 = s.a1 = -2.0 * cosW / norm;
    s.b2 = (1.0 - alpha * gainA) / norm;
    s.a2 = (1.0 - alpha / gainA) / norm;
    return s;
}

// Mirror of the high-pass: the gain is 1 at DC and zero at half the sample rate.
TapeResponse::Section TapeResponse::designLowPass (double frequency, double c) const noexcept
{
    const auto [sinW, cosW] = angleFor (frequency, sampleRate);
    const auto alpha = sinW / c;
    const auto norm = 1.0 + alpha;

    Section s;
    s.b0 = s.b2 = (1.0 - cosW) / 2.0 / norm;
    s.b1 = (1.0 - cosW) / norm;
    s.a1 = -2.0 * cosW / norm;
    s.a2 = (1.0 - alpha) / norm;
    return s;
}

TapeResponse::Section TapeResponse::designHighShelf (double frequency, double gainDb) const noexcept
{
    const auto [sinW, cosW] = angleFor (frequency, sampleRate);
    // a is the square root of the shelf's gain: 6 dB gives about 1.41, and the top of the band
    // ends at a squared, about 2. DC keeps a gain of 1.
    const auto a = std::pow (10.0, gainDb / 40.0);
    // Shelf slope 0.6: (1 / S - 1) = 2 / 3.
    const auto alpha = (sinW / 2.0) * std::sqrt ((a + 1.0 / a) * 0.6666666666666667 + 2.0);
    const auto k = 2.0 * std::sqrt (a) * alpha;
    // Dividing every coefficient by a0 gives the recursive part the leading 1 that the section
    // format assumes.
    const auto a0 = (a + 1.0) - (a - 1.0) * cosW + k;

    Section s;
    s.b0 = a * ((a + 1.0) + (a - 1.0) * cosW + k) / a0;
    s.b1 = -2.0 * a * ((a - 1.0) + (a + 1.0) * cosW) / a0;
    s.b2 = a * ((a + 1.0) + (a - 1.0) * cosW - k) / a0;
    s.a1 = 2.0 * ((a - 1.0) - (a + 1.0) * cosW) / a0;
    s.a2 = ((a + 1.0) - (a - 1.0) * cosW - k) / a0;
    return s;
}
} // namespace vk
