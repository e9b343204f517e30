// The x86-64 baseline: four floats per vector.
#include "dsp/kernels/KernelTables.h"

#if VK_X86_KERNELS
#include <immintrin.h>

#include "dsp/kernels/HalfBandLoops.h"
#include "dsp/kernels/ToneLoops.h"

namespace vk::kernels
{
namespace
{
struct Sse2Lanes
{
    using V = __m128;
    static constexpr int width = 4;

    static V load (const float* p) noexcept          { return _mm_loadu_ps (p); }
    static void store (float* p, V v) noexcept       { _mm_storeu_ps (p, v); }
    static V broadcast (float x) noexcept            { return _mm_set1_ps (x); }
    static V zero() noexcept                         { return _mm_setzero_ps(); }
    static V add (V a, V b) noexcept                 { return _mm_add_ps (a, b); }
    static V mul (V a, V b) noexcept                 { return _mm_mul_ps (a, b); }

    // Takes evens e0..e3 and odds o0..o3 and writes eight floats: e0 o0 e1 o1 from the low halves,
    // then e2 o2 e3 o3 from the high ones.
    static void storeInterleaved (float* out, V even, V odd) noexcept
    {
        _mm_storeu_ps (out, _mm_unpacklo_ps (even, odd));
        _mm_storeu_ps (out + 4, _mm_unpackhi_ps (even, odd));
    }

    static void loadDeinterleaved (const float* in, V& even, V& odd) noexcept
    {
        const auto a = _mm_loadu_ps (in), b = _mm_loadu_ps (in + 4);
        // The shuffle takes two lanes from a, then two from b: lanes 0 and 2 give inputs 0, 2, 4,
        // 6, and lanes 1 and 3 below give 1, 3, 5, 7.
        even = _mm_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0));
        odd = _mm_shuffle_ps (a, b, _MM_SHUFFLE (3, 1, 3, 1));
    }
};

// Two doubles per vector; the float side uses the low two lanes.
struct Sse2ToneLanes
{
    using D = __m128d;
    using F = __m128;
    using M = __m128d;
    static constexpr int width = 2;

    static D load (const double* p) noexcept          { return _mm_loadu_pd (p); }
    static void store (double* p, D v) noexcept       { _mm_storeu_pd (p, v); }
    static D broadcast (double x) noexcept            { return _mm_set1_pd (x); }
    static D zero() noexcept                          { return _mm_setzero_pd(); }
    static D add (D a, D b) noexcept                  { return _mm_add_pd (a, b); }
    static D sub (D a, D b) noexcept                  { return _mm_sub_pd (a, b); }
    static D mul (D a, D b) noexcept                  { return _mm_mul_pd (a, b); }
    static D div (D a, D b) noexcept                  { return _mm_div_pd (a, b); }
    static D sqrt (D a) noexcept                      { return _mm_sqrt_pd (a); }
    // A NaN compares false in both tests here, so select takes its second value; that is how the
    // saturation curve gives NaN the positive slope.
    static M lessThan (D a, D b) noexcept             { return _mm_cmplt_pd (a, b); }
    static M notLessThan (D a, D b) noexcept          { return _mm_cmpge_pd (a, b); }
    static M bothOf (M a, M b) noexcept               { return _mm_and_pd (a, b); }
    // Each mask lane is all ones or all zeros, so the bitwise mix picks whole values. SSE2 has no
    // blend instruction to do this in one step.
    static D select (M m, D a, D b) noexcept          { return _mm_or_pd (_mm_and_pd (m, a), _mm_andnot_pd (m, b)); }
    static D toDouble (F x) noexcept                  { return _mm_cvtps_pd (x); }
    static F toFloat (D x) noexcept                   { return _mm_cvtpd_ps (x); }
    // Moves exactly eight bytes, two floats, as one bit pattern with no conversion. A full
    // four-float load would reach past the block at the end of a run.
    static F loadFloats (const float* p) noexcept     { return _mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (p))); }
    // Writes the low two floats only, so the samples after them, not yet processed, stay intact.
    static void storeFloats (float* p, F v) noexcept  { _mm_store_sd (reinterpret_cast<double*> (p), _mm_castps_pd (v)); }
    static F zeroFloats() noexcept                    { return _mm_setzero_ps(); }

    template <int C>
    static F freshInput (float* const* channels, int i) noexcept
    {
        // Two channels become left, right, 0, 0; one channel becomes its sample followed by zeros.
        if constexpr (C == 2)
            return _mm_unpacklo_ps (_mm_load_ss (channels[0] + i), _mm_load_ss (channels[1] + i));
        else
            return _mm_load_ss (channels[0] + i);
    }

    template <int C>
    static F shiftRows (F previous, F fresh) noexcept
    {
        // With two channels a vector is a single row, so nothing moves up. With one channel, row 0
        // of the last vector moves to row 1 of the first: with ten sections in five vectors,
        // section 4's output becomes section 5's input while the fresh sample enters section 0.
        if constexpr (C == 2)
            return fresh;
        else
            return _mm_unpacklo_ps (fresh, previous);
    }
};
} // namespace

// The x86-64 baseline has no fused multiply-add instruction: those loops are
// the portable level's.
const Kernels& sse2Kernels() noexcept
{
    // Calling scalarKernels() here builds that table first if it does not exist yet, so the two
    // tables have no start-up order to keep. The entries must follow the member order of Kernels.
    static const Kernels table {
        halfBandUp<Sse2Lanes, 4>,
        halfBandDown<Sse2Lanes, 4>,
        cascadeOneOrTwo<Sse2ToneLanes>,
        saturate<Sse2ToneLanes>,
        scalarKernels().crossfeed,
        scalarKernels().integrateMeter,
    };
    return table;
}
} // namespace vk::kernels
#endif
