#include "dsp/TapeResponse.h"

#include "dsp/CpuFeatures.h"

#include <algorithm>
#include <cmath>

#if defined (__SSE2__) || defined (_M_X64)
 #include <emmintrin.h>
 #define VK_CASCADE_PAIRS 1
#else
 #define VK_CASCADE_PAIRS 0
#endif

#if VK_CASCADE_PAIRS && VK_CPU_DISPATCH
 #include <immintrin.h>
 #define VK_CASCADE_WAVEFRONT 1
#else
 #define VK_CASCADE_WAVEFRONT 0
#endif

namespace vk
{
namespace
{
constexpr double kPi = juce::MathConstants<double>::pi;

constexpr double kLowCutHz = 19.9672, kLowCutC = 1.24602;
constexpr double kLiftHz = 36.1009, kLiftC = 2.42526, kLiftA = 1.0492995823464704;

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
constexpr int kFirstBump = 2, kFirstLowPass = 5, kShelf = 9;

constexpr float kRebuildTolerance = 1.0e-5f;
constexpr double kIdentityGainDb = 1.0e-4;

struct Angle { double sin, cos; };

Angle angleFor (double frequency, double rate) noexcept
{
    const auto omega = 2.0 * kPi * frequency / rate;
    return { std::sin (omega), std::cos (omega) };
}
} // namespace

//==============================================================================
void TapeResponse::Section::makeIdentity() noexcept
{
    b0 = 1.0;
    b1 = b2 = a1 = a2 = 0.0;
}

void TapeResponse::Section::copyCoefficientsFrom (const Section& other) noexcept
{
    b0 = other.b0;
    b1 = other.b1;
    b2 = other.b2;
    a1 = other.a1;
    a2 = other.a2;
}

//==============================================================================
void TapeResponse::prepare (double newSampleRate, int newNumChannels)
{
    jassert (newSampleRate > 0.0 && newNumChannels >= 1 && newNumChannels <= 2);

    sampleRate = newSampleRate;
    numChannels = newNumChannels;

    const auto glideSteps = (int) std::floor (0.12 * sampleRate);
    bumpLog2Hz.reset (glideSteps);
    bumpDb.reset (glideSteps);
    cornerLog2Hz.reset (glideSteps);
    wanderShelfDb.reset ((int) std::floor (0.03 * sampleRate));

    // The default speed's values; the model's targets replace them at once.
    bumpLog2Hz.setCurrentAndTargetValue (std::log2 (55.0f));
    bumpDb.setCurrentAndTargetValue (1.4f);
    cornerLog2Hz.setCurrentAndTargetValue (std::log2 (18200.0f));
    wanderShelfDb.setCurrentAndTargetValue (0.0f);

    for (auto& channel : sections)
        for (auto& section : channel)
        {
            section.makeIdentity();
            section.s1 = section.s2 = 0.0;
        }

    setBothChannels (0, designHighPass (fixedFrequency (kLowCutHz), kLowCutC));
    setBothChannels (1, designPeaking (fixedFrequency (kLiftHz), kLiftC, kLiftA));

    dirty = true;
    rebuild();
}

void TapeResponse::setTargets (float bumpLog2HzTarget, float bumpDbTarget,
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

    dirty = true;
    rebuild();
}

bool TapeResponse::needsRebuild() const noexcept
{
    if (dirty)
        return true;

    const float current[4] { bumpLog2Hz.getCurrentValue(), bumpDb.getCurrentValue(),
                             cornerLog2Hz.getCurrentValue(), wanderShelfDb.getCurrentValue() };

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

    const auto bumpHz = std::exp2 ((double) current[0]);
    const auto bumpHeightDb = (double) current[1];

    for (int k = 0; k < 3; ++k)
    {
        const auto& peak = kBumpPeaks[k];
        const auto gainDb = bumpHeightDb * peak.gainFactor;
        Section design;

        if (! (std::abs (gainDb) < kIdentityGainDb))
            design = designPeaking (clampedFrequency (peak.frequencyFactor * bumpHz), peak.c,
                                    std::pow (10.0, gainDb / 40.0));

        setBothChannels (kFirstBump + k, design);
    }

    // Each low-pass is the bilinear design of an analogue section at a multiple
    // of the corner, warped to match at the reference frequency fp, so that
    // the response at fp is the same at every model rate.
    const auto cornerHz = std::exp2 ((double) current[2]);
    const auto referenceHz = std::min ({ 2.7 * cornerHz, 20000.0, 0.45 * sampleRate });
    const auto warp = cornerHz * std::tan (kPi * referenceHz / sampleRate) / referenceHz;

    for (int k = 0; k < 4; ++k)
    {
        const auto& pole = kLowPassPoles[k];
        const auto wanted = (sampleRate / kPi) * std::atan (warp * pole.frequencyFactor);
        setBothChannels (kFirstLowPass + k, designLowPass (clampedFrequency (wanted), pole.c));
    }

    const auto wanderDb = (double) current[3];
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

        if (channels == 2)
            processChunkPair (block.getChannelPointer (0) + from, block.getChannelPointer (1) + from, to - from);
        else
            processChunkMono (block.getChannelPointer (0) + from, to - from);
    };

    int runStart = 0;

    for (int start = 0; start < numSamples; start += kChunkLength)
    {
        skipSmoothers (std::min (kChunkLength, numSamples - start));

        if (needsRebuild())
        {
            runCascade (runStart, start);
            runStart = start;
            rebuildSections();
        }
    }

    runCascade (runStart, numSamples);
}

#if VK_CASCADE_PAIRS
namespace
{
// A section in two lanes: the two channels, or two sections of one channel.
struct TwoLanes { __m128d b0, b1, b2, a1, a2, z1, z2; };

template <bool masked>
inline __m128 runTwoLaneSection (TwoLanes& s, __m128 value, __m128d idle) noexcept
{
    const auto x = _mm_cvtps_pd (value);
    const auto y = _mm_add_pd (_mm_mul_pd (s.b0, x), s.z1);
    const auto z1 = _mm_add_pd (_mm_sub_pd (_mm_mul_pd (s.b1, x), _mm_mul_pd (s.a1, y)), s.z2);
    const auto z2 = _mm_sub_pd (_mm_mul_pd (s.b2, x), _mm_mul_pd (s.a2, y));

    if constexpr (masked)
    {
        s.z1 = _mm_or_pd (_mm_and_pd (idle, s.z1), _mm_andnot_pd (idle, z1));
        s.z2 = _mm_or_pd (_mm_and_pd (idle, s.z2), _mm_andnot_pd (idle, z2));
    }
    else
    {
        s.z1 = z1;
        s.z2 = z2;
    }

    return _mm_cvtpd_ps (y);
}

inline __m128d idleTwoLanes (bool firstHalfActive, bool secondHalfActive) noexcept
{
    return _mm_castsi128_pd (_mm_set_epi64x (secondHalfActive ? 0 : -1, firstHalfActive ? 0 : -1));
}
} // namespace
#endif

// One channel in two lanes, section h in the first and section h + 5 in the
// second: the two-lane form of processChunkWavefront's systolic line.
void TapeResponse::processChunkMono (float* samples, int numSamples) noexcept
{
#if VK_CASCADE_PAIRS
    constexpr int half = kNumSections / 2;
    constexpr int last = kNumSections - 1;
    TwoLanes lanes[half];
    auto& cascade = sections[0];

    for (int h = 0; h < half; ++h)
    {
        const auto& a = cascade[h];
        const auto& b = cascade[h + half];
        lanes[h] = { _mm_set_pd (b.b0, a.b0), _mm_set_pd (b.b1, a.b1), _mm_set_pd (b.b2, a.b2),
                     _mm_set_pd (b.a1, a.a1), _mm_set_pd (b.a2, a.a2),
                     _mm_set_pd (b.s1, a.s1), _mm_set_pd (b.s2, a.s2) };
    }

    __m128 previous[half] {};

    for (int i = 0; i < numSamples + last; ++i)
    {
        const auto input = i < numSamples ? _mm_load_ss (samples + i) : _mm_setzero_ps();
        const auto first = _mm_unpacklo_ps (input, previous[half - 1]);

        if (i >= last && i < numSamples)
        {
            for (int h = half - 1; h > 0; --h)
                previous[h] = runTwoLaneSection<false> (lanes[h], previous[h - 1], _mm_setzero_pd());

            previous[0] = runTwoLaneSection<false> (lanes[0], first, _mm_setzero_pd());
        }
        else
        {
            for (int h = half - 1; h > 0; --h)
                previous[h] = runTwoLaneSection<true> (lanes[h], previous[h - 1],
                                                    idleTwoLanes (i >= h && i < numSamples + h,
                                                                   i >= h + half && i < numSamples + h + half));

            previous[0] = runTwoLaneSection<true> (lanes[0], first, idleTwoLanes (i < numSamples, i >= half && i < numSamples + half));
        }

        if (i >= last)
            _mm_store_ss (samples + i - last, _mm_shuffle_ps (previous[half - 1], previous[half - 1], 1));
    }

    for (int h = 0; h < half; ++h)
    {
        alignas (16) double z1[2], z2[2];
        _mm_store_pd (z1, lanes[h].z1);
        _mm_store_pd (z2, lanes[h].z2);
        cascade[h].s1 = z1[0];
        cascade[h + half].s1 = z1[1];
        cascade[h].s2 = z2[0];
        cascade[h + half].s2 = z2[1];
    }
#else
    processChunk (sections[0], samples, numSamples);
#endif
}

// Each sample goes through all ten sections before the next one starts. The
// sections' recursions do not depend on each other, so the processor overlaps
// them instead of waiting on one section's feedback at a time. Every section
// does the same operations in the same order as a section run alone over
// the chunk would, including the rounding to float between sections, so the output is the same to the bit.
void TapeResponse::processChunk (Section (&cascade)[kNumSections], float* samples, int numSamples) noexcept
{
    double z1[kNumSections], z2[kNumSections];

    for (int k = 0; k < kNumSections; ++k)
    {
        z1[k] = cascade[k].s1;
        z2[k] = cascade[k].s2;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        auto value = samples[i];

        for (int k = 0; k < kNumSections; ++k)
        {
            const auto& s = cascade[k];
            const auto x = (double) value;
            const auto y = s.b0 * x + z1[k];
            z1[k] = s.b1 * x - s.a1 * y + z2[k];
            z2[k] = s.b2 * x - s.a2 * y;
            value = (float) y;
        }

        samples[i] = value;
    }

    for (int k = 0; k < kNumSections; ++k)
    {
        cascade[k].s1 = z1[k];
        cascade[k].s2 = z2[k];
    }
}

// Both channels at once, one per vector lane: setBothChannels gives them the
// same coefficients,
// and each lane does exactly what processChunk does for its channel.
void TapeResponse::processChunkPair (float* left, float* right, int numSamples) noexcept
{
#if VK_CASCADE_WAVEFRONT
    if (cpu::hasAvx())
    {
        processChunkWavefront (left, right, numSamples);
        return;
    }
#endif

#if VK_CASCADE_PAIRS
    TwoLanes lanes[kNumSections];

    for (int k = 0; k < kNumSections; ++k)
    {
        const auto& l = sections[0][k];
        const auto& r = sections[1][k];
        lanes[k] = { _mm_set1_pd (l.b0), _mm_set1_pd (l.b1), _mm_set1_pd (l.b2),
                     _mm_set1_pd (l.a1), _mm_set1_pd (l.a2),
                     _mm_set_pd (r.s1, l.s1), _mm_set_pd (r.s2, l.s2) };
    }

    for (int i = 0; i < numSamples; ++i)
    {
        auto value = _mm_unpacklo_ps (_mm_load_ss (left + i), _mm_load_ss (right + i));

        for (auto& s : lanes)
            value = runTwoLaneSection<false> (s, value, _mm_setzero_pd());

        _mm_store_ss (left + i, value);
        _mm_store_ss (right + i, _mm_shuffle_ps (value, value, 1));
    }

    for (int k = 0; k < kNumSections; ++k)
    {
        alignas (16) double z1[2], z2[2];
        _mm_store_pd (z1, lanes[k].z1);
        _mm_store_pd (z2, lanes[k].z2);
        sections[0][k].s1 = z1[0];
        sections[1][k].s1 = z1[1];
        sections[0][k].s2 = z2[0];
        sections[1][k].s2 = z2[1];
    }
#else
    processChunk (sections[0], left, numSamples);
    processChunk (sections[1], right, numSamples);
#endif
}

#if VK_CASCADE_WAVEFRONT
namespace
{
struct WavefrontLanes { __m256d b0, b1, b2, a1, a2, z1, z2; };

// One vector section on its input; with `masked`, lanes set in `idle` keep
// their state.
template <bool masked>
VK_TARGET_AVX inline __m128 runSection (WavefrontLanes& s, __m128 value, __m256d idle) noexcept
{
    const auto x = _mm256_cvtps_pd (value);
    const auto y = _mm256_add_pd (_mm256_mul_pd (s.b0, x), s.z1);
    const auto z1 = _mm256_add_pd (_mm256_sub_pd (_mm256_mul_pd (s.b1, x), _mm256_mul_pd (s.a1, y)), s.z2);
    const auto z2 = _mm256_sub_pd (_mm256_mul_pd (s.b2, x), _mm256_mul_pd (s.a2, y));

    if constexpr (masked)
    {
        s.z1 = _mm256_blendv_pd (z1, s.z1, idle);
        s.z2 = _mm256_blendv_pd (z2, s.z2, idle);
    }
    else
    {
        s.z1 = z1;
        s.z2 = z2;
    }

    return _mm256_cvtpd_ps (y);
}

VK_TARGET_AVX inline __m256d idleLanes (bool firstHalfActive, bool secondHalfActive) noexcept
{
    const auto first = firstHalfActive ? 0ll : -1ll, second = secondHalfActive ? 0ll : -1ll;
    return _mm256_castsi256_pd (_mm256_set_epi64x (second, second, first, first));
}
} // namespace

// Four lanes per vector: both channels of section h in the first two, both
// channels of section h + 5 in the last two. The sections form a systolic
// line: at pass i, section s works on sample i - s, taking the value that
// section s - 1 put out in the pass before, so the five vector sections of
// a pass do not wait on each other and only each section's own feedback
// links one pass to the next. At the two ends of the chunk some lanes have
// no sample; they keep their states. Each lane still does a section's
// operations in order, rounding to float between sections, so the bits are
// those of processChunk.
VK_TARGET_AVX void TapeResponse::processChunkWavefront (float* left, float* right, int numSamples) noexcept
{
    constexpr int half = kNumSections / 2;
    constexpr int last = kNumSections - 1;
    WavefrontLanes lanes[half];

    for (int h = 0; h < half; ++h)
    {
        const auto& la = sections[0][h];
        const auto& ra = sections[1][h];
        const auto& lb = sections[0][h + half];
        const auto& rb = sections[1][h + half];
        lanes[h] = { _mm256_set_pd (lb.b0, lb.b0, la.b0, la.b0), _mm256_set_pd (lb.b1, lb.b1, la.b1, la.b1),
                     _mm256_set_pd (lb.b2, lb.b2, la.b2, la.b2), _mm256_set_pd (lb.a1, lb.a1, la.a1, la.a1),
                     _mm256_set_pd (lb.a2, lb.a2, la.a2, la.a2),
                     _mm256_set_pd (rb.s1, lb.s1, ra.s1, la.s1),
                     _mm256_set_pd (rb.s2, lb.s2, ra.s2, la.s2) };
    }

    // What each vector section put out in the previous pass.
    __m128 previous[half] {};

    for (int i = 0; i < numSamples + last; ++i)
    {
        const auto input = i < numSamples ? _mm_unpacklo_ps (_mm_load_ss (left + i), _mm_load_ss (right + i))
                                          : _mm_setzero_ps();
        const auto first = _mm_movelh_ps (input, previous[half - 1]);

        if (i >= last && i < numSamples)
        {
            for (int h = half - 1; h > 0; --h)
                previous[h] = runSection<false> (lanes[h], previous[h - 1], _mm256_setzero_pd());

            previous[0] = runSection<false> (lanes[0], first, _mm256_setzero_pd());
        }
        else
        {
            for (int h = half - 1; h > 0; --h)
                previous[h] = runSection<true> (lanes[h], previous[h - 1],
                                                idleLanes (i >= h && i < numSamples + h,
                                                           i >= h + half && i < numSamples + h + half));

            previous[0] = runSection<true> (lanes[0], first, idleLanes (i < numSamples, i >= half && i < numSamples + half));
        }

        if (i >= last)
        {
            _mm_store_ss (left + i - last, _mm_movehl_ps (previous[half - 1], previous[half - 1]));
            _mm_store_ss (right + i - last, _mm_shuffle_ps (previous[half - 1], previous[half - 1], 3));
        }
    }

    for (int h = 0; h < half; ++h)
    {
        alignas (32) double z1[4], z2[4];
        _mm256_store_pd (z1, lanes[h].z1);
        _mm256_store_pd (z2, lanes[h].z2);
        sections[0][h].s1 = z1[0];
        sections[1][h].s1 = z1[1];
        sections[0][h + half].s1 = z1[2];
        sections[1][h + half].s1 = z1[3];
        sections[0][h].s2 = z2[0];
        sections[1][h].s2 = z2[1];
        sections[0][h + half].s2 = z2[2];
        sections[1][h + half].s2 = z2[3];
    }
}
#endif

//==============================================================================
void TapeResponse::skipSmoothers (int numSamples) noexcept
{
    bumpLog2Hz.skip (numSamples);
    bumpDb.skip (numSamples);
    cornerLog2Hz.skip (numSamples);
    wanderShelfDb.skip (numSamples);
}

void TapeResponse::setBothChannels (int index, const Section& design) noexcept
{
    sections[0][index].copyCoefficientsFrom (design);
    sections[1][index].copyCoefficientsFrom (design);
}

// Very low wanted frequencies are raised to 5 Hz before the Nyquist-side
// limit is applied.
double TapeResponse::clampedFrequency (double wanted) const noexcept
{
    if (wanted < 5.0)
        return 5.0;

    return std::min (0.47 * sampleRate, wanted);
}

double TapeResponse::fixedFrequency (double wanted) const noexcept
{
    return std::min (0.47 * sampleRate, wanted);
}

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
    const auto a = std::pow (10.0, gainDb / 40.0);
    // Shelf slope 0.6: (1 / S - 1) = 2 / 3.
    const auto alpha = (sinW / 2.0) * std::sqrt ((a + 1.0 / a) * 0.6666666666666667 + 2.0);
    const auto k = 2.0 * std::sqrt (a) * alpha;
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
