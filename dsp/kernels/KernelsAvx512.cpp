// AVX-512 F/BW/DQ/VL (this file is built with those flags): sixteen floats
// per vector.
#include "dsp/kernels/KernelTables.h"

#if VK_X86_KERNELS
#include <immintrin.h>

#include "dsp/kernels/HalfBandLoops.h"

namespace vk::kernels
{
namespace
{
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
        const auto first = _mm512_set_epi32 (23, 7, 22, 6, 21, 5, 20, 4, 19, 3, 18, 2, 17, 1, 16, 0);
        const auto second = _mm512_set_epi32 (31, 15, 30, 14, 29, 13, 28, 12, 27, 11, 26, 10, 25, 9, 24, 8);
        _mm512_storeu_ps (out, _mm512_permutex2var_ps (even, first, odd));
        _mm512_storeu_ps (out + 16, _mm512_permutex2var_ps (even, second, odd));
    }

    static void loadDeinterleaved (const float* in, V& even, V& odd) noexcept
    {
        const auto a = _mm512_loadu_ps (in), b = _mm512_loadu_ps (in + 16);
        const auto evens = _mm512_set_epi32 (30, 28, 26, 24, 22, 20, 18, 16, 14, 12, 10, 8, 6, 4, 2, 0);
        const auto odds = _mm512_set_epi32 (31, 29, 27, 25, 23, 21, 19, 17, 15, 13, 11, 9, 7, 5, 3, 1);
        even = _mm512_permutex2var_ps (a, evens, b);
        odd = _mm512_permutex2var_ps (a, odds, b);
    }
};
} // namespace

const Kernels& avx512Kernels() noexcept
{
    static const Kernels table {
        halfBandUp<Avx512Lanes, 4>,
        halfBandDown<Avx512Lanes, 4>,
    };
    return table;
}
} // namespace vk::kernels
#endif
