// AVX-512 F/BW/DQ/VL (this file is built with those flags): sixteen floats
// per vector.
#include "dsp/kernels/KernelTables.h"

#if VK_X86_KERNELS
// GCC 12's AVX-512 header makes its "undefined" placeholder vectors from an
// uninitialised variable, which -Wuninitialized reports wherever a conversion
// that uses one is inlined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop

#include "dsp/kernels/HalfBandLoops.h"
#include "dsp/kernels/ToneLoops.h"

namespace vk::kernels
{
namespace
{
// Supplies the same building blocks at AVX-512 width, sixteen floats or eight doubles per vector,
// to the shared half-band and tone loops. Comparisons yield bit masks here instead of full
// vectors, and two-source permutes do the reordering. avx512Kernels puts the resulting functions
// in a table together with a direct crossfeed loop and the meter loop borrowed from the AVX2
// table.
struct Avx512Lanes
{
    using V = __m512;
    static constexpr int width = 16;

    static V load (const float* p) noexcept          { return _mm512_loadu_ps (p); }
    static void store (float* p, V v) noexcept       { _mm512_storeu_ps (p, v); }
    static V broadcast (float x) noexcept            { return _mm512_set1_ps (x); }
    static V zero() noexcept                         { return _mm512_setzero_ps(); }
    static V add (V a, V b) noexcept                 { return _mm512_add_ps (a, b); }
    static V mul (V a, V b) noexcept                 { return _mm512_mul_ps (a, b); }

    static void storeInterleaved (float* out, V even, V odd) noexcept
    {
        // _mm512_set_epi32 lists the highest lane first, so these read from right to left. Indices
        // 0 to 15 pick from even and 16 to 31 from odd: lane 0 gets even[0], lane 1 gets index 16,
        // which is odd[0], and lane 2 gets even[1].
        const auto first = _mm512_set_epi32 (23, 7, 22, 6, 21, 5, 20, 4, 19, 3, 18, 2, 17, 1, 16, 0);
        const auto second = _mm512_set_epi32 (31, 15, 30, 14, 29, 13, 28, 12, 27, 11, 26, 10, 25, 9, 24, 8);
        _mm512_storeu_ps (out, _mm512_permutex2var_ps (even, first, odd));
        _mm512_storeu_ps (out + 16, _mm512_permutex2var_ps (even, second, odd));
    }

    static void loadDeinterleaved (const float* in, V& even, V& odd) noexcept
    {
        const auto a = _mm512_loadu_ps (in), b = _mm512_loadu_ps (in + 16);
        // Here 0 to 15 pick from a and 16 to 31 from b, so index 16 is in[16] and the eight even
        // positions of a come before those of b. No second step is needed to restore the order.
        const auto evens = _mm512_set_epi32 (30, 28, 26, 24, 22, 20, 18, 16, 14, 12, 10, 8, 6, 4, 2, 0);
        const auto odds = _mm512_set_epi32 (31, 29, 27, 25, 23, 21, 19, 17, 15, 13, 11, 9, 7, 5, 3, 1);
        even = _mm512_permutex2var_ps (a, evens, b);
        odd = _mm512_permutex2var_ps (a, odds, b);
    }
};

// Eight doubles per vector, eight floats on the float side.
struct Avx512ToneLanes
{
    using D = __m512d;
    using F = __m256;
    using M = __mmask8;
    static constexpr int width = 8;

    static D load (const double* p) noexcept          { return _mm512_loadu_pd (p); }
    static void store (double* p, D v) noexcept       { _mm512_storeu_pd (p, v); }
    static D broadcast (double x) noexcept            { return _mm512_set1_pd (x); }
    static D zero() noexcept                          { return _mm512_setzero_pd(); }
    static D add (D a, D b) noexcept                  { return _mm512_add_pd (a, b); }
    static D sub (D a, D b) noexcept                  { return _mm512_sub_pd (a, b); }
    static D mul (D a, D b) noexcept                  { return _mm512_mul_pd (a, b); }
    static D div (D a, D b) noexcept                  { return _mm512_div_pd (a, b); }
    static D sqrt (D a) noexcept                      { return _mm512_sqrt_pd (a); }
    // Ordered comparisons, as at the AVX2 level: a NaN clears the bit in both masks, so select
    // falls to its last argument in the same cases.
    static M lessThan (D a, D b) noexcept             { return _mm512_cmp_pd_mask (a, b, _CMP_LT_OQ); }
    static M notLessThan (D a, D b) noexcept          { return _mm512_cmp_pd_mask (a, b, _CMP_GE_OQ); }
    // The & promotes the masks to int, so the result is cast back.
    static M bothOf (M a, M b) noexcept               { return (M) (a & b); }
    // The blend takes its last operand where the bit is set, so a goes last.
    static D select (M m, D a, D b) noexcept          { return _mm512_mask_blend_pd (m, b, a); }
    static D toDouble (F x) noexcept                  { return _mm512_cvtps_pd (x); }
    static F toFloat (D x) noexcept                   { return _mm512_cvtpd_ps (x); }
    static F loadFloats (const float* p) noexcept     { return _mm256_loadu_ps (p); }
    static void storeFloats (float* p, F v) noexcept  { _mm256_storeu_ps (p, v); }
    static F zeroFloats() noexcept                    { return _mm256_setzero_ps(); }

    template <int C>
    static F freshInput (float* const* channels, int i) noexcept
    {
        const auto first = _mm_load_ss (channels[0] + i);
        // The zero-extending cast guarantees zeros in the upper four lanes; a plain widening cast
        // would leave them undefined.
        if constexpr (C == 2)
            return _mm256_zextps128_ps256 (_mm_unpacklo_ps (first, _mm_load_ss (channels[1] + i)));
        else
            return _mm256_zextps128_ps256 (first);
    }

    // Makes room for the fresh row at the bottom and drops the top row. For two channels p0 to p7
    // becomes f0 f1 p0 p1 p2 p3 p4 p5; for one channel only p7 falls off.
    template <int C>
    static F shiftRows (F previous, F fresh) noexcept
    {
        // Indices from 8 take the second operand.
        if constexpr (C == 2)
            return _mm256_permutex2var_ps (previous, _mm256_setr_epi32 (8, 9, 0, 1, 2, 3, 4, 5), fresh);
        else
            return _mm256_permutex2var_ps (previous, _mm256_setr_epi32 (8, 0, 1, 2, 3, 4, 5, 6), fresh);
    }
};

void crossfeed (float* left, float* right, int numSamples, float gain) noexcept
{
    const auto g = _mm512_set1_ps (gain);
    int i = 0;

    for (; i + 16 <= numSamples; i += 16)
    {
        // Loading both sides first lets each one mix in the other's unchanged samples. With gain
        // 0.5, left 1 and right 0 become 1 and 0.5.
        const auto l = _mm512_loadu_ps (left + i), r = _mm512_loadu_ps (right + i);
        _mm512_storeu_ps (left + i, _mm512_fmadd_ps (g, r, l));
        _mm512_storeu_ps (right + i, _mm512_fmadd_ps (g, l, r));
    }

    // Fewer than 16 samples are left here, or all of them when the buffer is shorter than one
    // vector.
    crossfeedEach (left, right, i, numSamples, [gain] { return gain; });
}
} // namespace

// The meters' recursion has no more than two lanes of work: AVX2's loop.
const Kernels& avx512Kernels() noexcept
{
    // Built once, on the first call, which also builds the AVX2 table because its meter pointer is
    // copied from there. The order has to follow the members of Kernels. A group is 64 outputs
    // here: 100 outputs run as one group, two single vectors and 4 single samples.
    static const Kernels table {
        halfBandUp<Avx512Lanes, 4>,
        halfBandDown<Avx512Lanes, 4>,
        cascadeOneOrTwo<Avx512ToneLanes>,
        saturate<Avx512ToneLanes>,
        crossfeed,
        avx2Kernels().integrateMeter,
    };
    return table;
}
} // namespace vk::kernels
#endif
