#include "dsp/Ferrotone.h"

#include "dsp/CpuFeatures.h"
#include "dsp/TapeTables.h"

#include <algorithm>
#include <cmath>

#if defined (__SSE2__) || defined (_M_X64)
 #include <immintrin.h>
 #define VK_SATURATE_PAIRS 1
#else
 #define VK_SATURATE_PAIRS 0
#endif

namespace vk
{
namespace
{
// The positive half-wave reaches the knee a little earlier than the negative
// one; this is the curve's asymmetry.
constexpr double kPositiveHeadroom = 0.88;
constexpr double kNegativeHeadroom = 1.12;

constexpr float kKneeTolerance = 1.0e-6f;

float crosstalkGainFor (float amount) noexcept
{
    // min (amount, 100) keeps a NaN amount NaN, so the level test below turns
    // it into silence.
    const auto levelDb = amount < 0.0f ? -80.0f : -80.0f + 0.4f * std::min (amount, 100.0f);
    return levelDb > -100.0f ? std::pow (10.0f, levelDb * 0.05f) : 0.0f;
}
template <typename Sample>
inline void crossfeedLoop (Sample* left, Sample* right, int numSamples, Sample gain) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const auto l = left[i], r = right[i];
        left[i] = std::fma (gain, r, l);
        right[i] = std::fma (gain, l, r);
    }
}

#if VK_CPU_DISPATCH
VK_TARGET_FMA void crossfeedWithFmaInstructions (float* left, float* right, int numSamples, float gain) noexcept
{
    crossfeedLoop (left, right, numSamples, gain);
}
#endif

// A settled crosstalk gain: the same operations as the ramp, with the gain
// fixed for the block.
void crossfeedConstant (float* left, float* right, int numSamples, float gain) noexcept
{
#if VK_CPU_DISPATCH
    if (cpu::hasFma())
    {
        crossfeedWithFmaInstructions (left, right, numSamples, gain);
        return;
    }
#endif

    crossfeedLoop (left, right, numSamples, gain);
}
} // namespace

//==============================================================================
void Ferrotone::prepare (double newSampleRate, int newNumChannels)
{
    jassert (newSampleRate > 0.0 && newNumChannels >= 1 && newNumChannels <= 2);

    sampleRate = newSampleRate;
    numChannels = newNumChannels;

    knee.reset ((int) std::floor (0.02 * sampleRate));
    knee.setCurrentAndTargetValue (kneeTargetDb);
    updateSlopes (kneeTargetDb);

    response.prepare (sampleRate, numChannels);

    crosstalkGain.reset ((int) std::floor (0.03 * sampleRate));
    crosstalkGain.setCurrentAndTargetValue ((float) std::pow (10.0, -52.0 / 20.0));
}

void Ferrotone::setTarget (const Settings& settings) noexcept
{
    const auto speed = std::clamp (settings.speedIdx, 0, tape::kNumSpeeds - 1);
    const auto flux = std::clamp (settings.fluxIdx, 0, tape::kNumFluxes - 1);

    kneeTargetDb = tape::kKneeDbFS[flux];
    knee.setTargetValue (kneeTargetDb);

    response.setTargets (std::log2 (std::max (tape::kBumpHz[speed], 5.0f)),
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
    const auto xd = (double) x;
    const auto u = slope * xd;
    const auto r = std::sqrt (std::sqrt (std::sqrt (1.0 + u * u)));
    return (float) (xd * (1.0 / (r * r * r)));
}

void Ferrotone::saturateChunk (float* samples, int numSamples) const noexcept
{
#if VK_SATURATE_PAIRS && VK_CPU_DISPATCH
    if (cpu::hasAvx())
    {
        const auto whole = numSamples & ~3;
        saturateChunkAvx (samples, whole);
        samples += whole;
        numSamples -= whole;
    }
#endif

    const auto positive = slopePos, negative = slopeNeg;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto x = samples[i];
        // NaN is not negative, so it takes the positive slope.
        samples[i] = saturate (x, x < 0.0f ? negative : positive);
    }
}

// Both channels at once, one sample of each per vector. Every operation is a
// correctly rounded double operation, so the result is the scalar curve's to
// the bit.
void Ferrotone::saturateChunkPair (float* left, float* right, int numSamples) const noexcept
{
#if VK_SATURATE_PAIRS
 #if VK_CPU_DISPATCH
    if (cpu::hasAvx())
    {
        const auto even = numSamples & ~1;
        saturateChunkPairAvx (left, right, even);
        left += even;
        right += even;
        numSamples -= even;
    }
 #endif

    const auto positive = _mm_set1_pd (slopePos), negative = _mm_set1_pd (slopeNeg);
    const auto one = _mm_set1_pd (1.0), zero = _mm_setzero_pd();

    for (int i = 0; i < numSamples; ++i)
    {
        const auto x = _mm_set_pd ((double) right[i], (double) left[i]);
        const auto isNegative = _mm_cmplt_pd (x, zero);
        const auto slope = _mm_or_pd (_mm_and_pd (isNegative, negative), _mm_andnot_pd (isNegative, positive));
        const auto u = _mm_mul_pd (slope, x);
        const auto r = _mm_sqrt_pd (_mm_sqrt_pd (_mm_sqrt_pd (_mm_add_pd (one, _mm_mul_pd (u, u)))));
        const auto y = _mm_mul_pd (x, _mm_div_pd (one, _mm_mul_pd (_mm_mul_pd (r, r), r)));

        alignas (16) double out[2];
        _mm_store_pd (out, y);
        left[i] = (float) out[0];
        right[i] = (float) out[1];
    }
#else
    saturateChunk (left, numSamples);
    saturateChunk (right, numSamples);
#endif
}

#if VK_SATURATE_PAIRS && VK_CPU_DISPATCH
namespace
{
// Four samples of the curve, each with the slope of its sign.
VK_TARGET_AVX inline __m128 saturateFour (__m128 samples, __m256d positive, __m256d negative) noexcept
{
    const auto one = _mm256_set1_pd (1.0);
    const auto x = _mm256_cvtps_pd (samples);
    const auto slope = _mm256_blendv_pd (positive, negative, _mm256_cmp_pd (x, _mm256_setzero_pd(), _CMP_LT_OQ));
    const auto u = _mm256_mul_pd (slope, x);
    const auto r = _mm256_sqrt_pd (_mm256_sqrt_pd (_mm256_sqrt_pd (_mm256_add_pd (one, _mm256_mul_pd (u, u)))));
    return _mm256_cvtpd_ps (_mm256_mul_pd (x, _mm256_div_pd (one, _mm256_mul_pd (_mm256_mul_pd (r, r), r))));
}
} // namespace

// Two samples of each channel per vector, lanes left, left, right, right.
VK_TARGET_AVX void Ferrotone::saturateChunkPairAvx (float* left, float* right, int numSamples) const noexcept
{
    const auto positive = _mm256_set1_pd (slopePos), negative = _mm256_set1_pd (slopeNeg);

    for (int i = 0; i < numSamples; i += 2)
    {
        const auto pairs = _mm_loadh_pi (_mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (left + i))),
                                         reinterpret_cast<const __m64*> (right + i));
        const auto y = saturateFour (pairs, positive, negative);
        _mm_storel_pi (reinterpret_cast<__m64*> (left + i), y);
        _mm_storeh_pi (reinterpret_cast<__m64*> (right + i), y);
    }
}

// Four samples of one channel per vector; the last numSamples % 4 are left.
VK_TARGET_AVX void Ferrotone::saturateChunkAvx (float* samples, int numSamples) const noexcept
{
    const auto positive = _mm256_set1_pd (slopePos), negative = _mm256_set1_pd (slopeNeg);

    for (int i = 0; i + 4 <= numSamples; i += 4)
        _mm_storeu_ps (samples + i, saturateFour (_mm_loadu_ps (samples + i), positive, negative));
}
#endif

void Ferrotone::processSaturation (const juce::dsp::AudioBlock<float>& block) noexcept
{
    const auto channels = std::min ((int) block.getNumChannels(), numChannels);
    const auto numSamples = (int) block.getNumSamples();

    if (channels < 1 || numSamples < 1)
        return;

    for (int start = 0; start < numSamples; start += kChunkLength)
    {
        const auto n = std::min (kChunkLength, numSamples - start);
        const auto kneeDb = knee.skip (n);

        if (std::abs (kneeDb - lastKneeDb) > kKneeTolerance)
            updateSlopes (kneeDb);

        if (channels == 2)
            saturateChunkPair (block.getChannelPointer (0) + start, block.getChannelPointer (1) + start, n);
        else
            saturateChunk (block.getChannelPointer (0) + start, n);
    }
}

void Ferrotone::processCrosstalk (const juce::dsp::AudioBlock<float>& block) noexcept
{
    const auto channels = std::min ((int) block.getNumChannels(), numChannels);
    const auto numSamples = (int) block.getNumSamples();

    if (channels < 2)
    {
        crosstalkGain.skip (numSamples);
        return;
    }

    auto* left = block.getChannelPointer (0);
    auto* right = block.getChannelPointer (1);

    if (crosstalkGain.isSmoothing())
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const auto gain = crosstalkGain.getNextValue();
            const auto l = left[i], r = right[i];
            left[i] = std::fma (gain, r, l);
            right[i] = std::fma (gain, l, r);
        }

        return;
    }

    crossfeedConstant (left, right, numSamples, crosstalkGain.getTargetValue());
}
} // namespace vk
