// AVX2 with FMA (this file is built with -mavx2 -mfma): eight floats per
// vector. Fused multiply-adds appear only where the code asks for them.
#include "dsp/kernels/KernelTables.h"

#if VK_X86_KERNELS
#include <immintrin.h>

#include "dsp/kernels/HalfBandLoops.h"
#include "dsp/kernels/ToneLoops.h"

namespace vk::kernels
{
namespace
{
// Supplies the AVX2 building blocks for the shared half-band and tone loops, plus two loops
// written directly with intrinsics. Avx2Lanes serves the half-band stages with eight floats per
// vector, and Avx2ToneLanes serves the cascade and the saturation with four doubles. avx2Kernels
// gathers the resulting functions in one table, which callers reach through kernelsFor.
struct Avx2Lanes
{
    using V = __m256;
    static constexpr int width = 8;

    static V load (const float* p) noexcept          { return _mm256_loadu_ps (p); }
    static void store (float* p, V v) noexcept       { _mm256_storeu_ps (p, v); }
    static V broadcast (float x) noexcept            { return _mm256_set1_ps (x); }
    static V zero() noexcept                         { return _mm256_setzero_ps(); }
    // Add and multiply stay separate operations with a rounding each, as in ScalarLanes; fusing
    // them would change the last bits and break the match between levels.
    static V add (V a, V b) noexcept                 { return _mm256_add_ps (a, b); }
    static V mul (V a, V b) noexcept                 { return _mm256_mul_ps (a, b); }

    static void storeInterleaved (float* out, V even, V odd) noexcept
    {
        // Unpacking works inside each 128-bit half, so low holds e0 o0 e1 o1 and e4 o4 e5 o5, and
        // high holds the pairs 2, 3 and 6, 7. The permutes then join the two lower halves (0x20)
        // and the two upper halves (0x31) to restore the order.
        const auto low = _mm256_unpacklo_ps (even, odd), high = _mm256_unpackhi_ps (even, odd);
        _mm256_storeu_ps (out, _mm256_permute2f128_ps (low, high, 0x20));
        _mm256_storeu_ps (out + 8, _mm256_permute2f128_ps (low, high, 0x31));
    }

    static void loadDeinterleaved (const float* in, V& even, V& odd) noexcept
    {
        const auto a = _mm256_loadu_ps (in), b = _mm256_loadu_ps (in + 8);
        // The shuffles below also work per half and give a0 a2 b0 b2, a4 a6 b4 b6. Swapping the
        // two middle 64-bit pairs gives a0 a2 a4 a6 b0 b2 b4 b6.
        const auto inOrder = [] (V v) { return _mm256_castpd_ps (_mm256_permute4x64_pd (_mm256_castps_pd (v), 0xd8)); };
        even = inOrder (_mm256_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0)));
        odd = inOrder (_mm256_shuffle_ps (a, b, _MM_SHUFFLE (3, 1, 3, 1)));
    }
};

// Four doubles per vector, four floats on the float side.
struct Avx2ToneLanes
{
    using D = __m256d;
    using F = __m128;
    using M = __m256d;
    static constexpr int width = 4;

    static D load (const double* p) noexcept          { return _mm256_loadu_pd (p); }
    static void store (double* p, D v) noexcept       { _mm256_storeu_pd (p, v); }
    static D broadcast (double x) noexcept            { return _mm256_set1_pd (x); }
    static D zero() noexcept                          { return _mm256_setzero_pd(); }
    static D add (D a, D b) noexcept                  { return _mm256_add_pd (a, b); }
    static D sub (D a, D b) noexcept                  { return _mm256_sub_pd (a, b); }
    static D mul (D a, D b) noexcept                  { return _mm256_mul_pd (a, b); }
    static D div (D a, D b) noexcept                  { return _mm256_div_pd (a, b); }
    static D sqrt (D a) noexcept                      { return _mm256_sqrt_pd (a); }
    // Both comparisons are ordered, so a NaN makes each of them false and notLessThan is not the
    // plain inverse of lessThan.
    static M lessThan (D a, D b) noexcept             { return _mm256_cmp_pd (a, b, _CMP_LT_OQ); }
    static M notLessThan (D a, D b) noexcept          { return _mm256_cmp_pd (a, b, _CMP_GE_OQ); }
    static M bothOf (M a, M b) noexcept               { return _mm256_and_pd (a, b); }
    // The blend takes its second operand where the mask is set, hence b before a.
    static D select (M m, D a, D b) noexcept          { return _mm256_blendv_pd (b, a, m); }
    static D toDouble (F x) noexcept                  { return _mm256_cvtps_pd (x); }
    static F toFloat (D x) noexcept                   { return _mm256_cvtpd_ps (x); }
    static F loadFloats (const float* p) noexcept     { return _mm_loadu_ps (p); }
    static void storeFloats (float* p, F v) noexcept  { _mm_storeu_ps (p, v); }
    static F zeroFloats() noexcept                    { return _mm_setzero_ps(); }

    // Puts one new sample per channel in the lowest lanes and zeros in the rest: left, right, 0, 0
    // for two channels.
    template <int C>
    static F freshInput (float* const* channels, int i) noexcept
    {
        if constexpr (C == 2)
            return _mm_unpacklo_ps (_mm_load_ss (channels[0] + i), _mm_load_ss (channels[1] + i));
        else
            return _mm_load_ss (channels[0] + i);
    }

    // Moves each row up by C lanes, puts the fresh row at the bottom and drops the top one. For
    // two channels p0 p1 p2 p3 becomes f0 f1 p0 p1; for one it becomes f0 p0 p1 p2.
    template <int C>
    static F shiftRows (F previous, F fresh) noexcept
    {
        if constexpr (C == 2)
            return _mm_movelh_ps (fresh, previous);
        else
            return _mm_move_ss (_mm_castsi128_ps (_mm_slli_si128 (_mm_castps_si128 (previous), 4)), fresh);
    }
};

void crossfeed (float* left, float* right, int numSamples, float gain) noexcept
{
    const auto g = _mm256_set1_ps (gain);
    int i = 0;

    for (; i + 8 <= numSamples; i += 8)
    {
        // Both sides are loaded before either is stored, so the right side mixes in the original
        // left and not the one already changed.
        const auto l = _mm256_loadu_ps (left + i), r = _mm256_loadu_ps (right + i);
        _mm256_storeu_ps (left + i, _mm256_fmadd_ps (g, r, l));
        _mm256_storeu_ps (right + i, _mm256_fmadd_ps (g, l, r));
    }

    // Takes over at i: of 20 samples, 16 are done above and 4 remain.
    crossfeedEach (left, right, i, numSamples, [gain] { return gain; });
}

// Left and right in the two lanes of one vector.
void integrateMeter (double* meanSquares, double coefficient, const float* left, const float* right, int numSamples) noexcept
{
    const auto k = _mm_set1_pd (coefficient);
    auto ms = _mm_loadu_pd (meanSquares);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto x = _mm_cvtps_pd (_mm_unpacklo_ps (_mm_load_ss (left + i), _mm_load_ss (right + i)));
        // Moves each mean by k times its distance to the new square. With k = 0.25 and a steady
        // input of 2, the mean goes from 0 to 1, then to 1.75.
        ms = _mm_fmadd_pd (k, _mm_sub_pd (_mm_mul_pd (x, x), ms), ms);
    }

    _mm_storeu_pd (meanSquares, ms);
}
} // namespace

const Kernels& avx2Kernels() noexcept
{
    // The entries are matched by position, so their order has to follow the members of Kernels.
    // Four vectors make a group of 32 outputs: 45 outputs run as one group, one vector of 8 and 5
    // single samples.
    static const Kernels table {
        halfBandUp<Avx2Lanes, 4>,
        halfBandDown<Avx2Lanes, 4>,
        cascadeOneOrTwo<Avx2ToneLanes>,
        saturate<Avx2ToneLanes>,
        crossfeed,
        integrateMeter,
    };
    return table;
}
} // namespace vk::kernels
#endif
