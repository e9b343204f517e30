// AVX2 with FMA (this file is built with -mavx2 -mfma): eight floats per
// vector. Fused multiply-adds appear only where the code asks for them.
#include "dsp/kernels/KernelTables.h"

#if VK_X86_KERNELS
#include <immintrin.h>

#include "dsp/kernels/HalfBandLoops.h"

namespace vk::kernels
{
namespace
{
struct Avx2Lanes
{
    using V = __m256;
    static constexpr int width = 8;

    static V load (const float* p) noexcept          { return _mm256_loadu_ps (p); }
    static void store (float* p, V v) noexcept       { _mm256_storeu_ps (p, v); }
    static V broadcast (float x) noexcept            { return _mm256_set1_ps (x); }
    static V zero() noexcept                         { return _mm256_setzero_ps(); }
    static V add (V a, V b) noexcept                 { return _mm256_add_ps (a, b); }
    static V mul (V a, V b) noexcept                 { return _mm256_mul_ps (a, b); }

    static void storeInterleaved (float* out, V even, V odd) noexcept
    {
        const auto low = _mm256_unpacklo_ps (even, odd), high = _mm256_unpackhi_ps (even, odd);
        _mm256_storeu_ps (out, _mm256_permute2f128_ps (low, high, 0x20));
        _mm256_storeu_ps (out + 8, _mm256_permute2f128_ps (low, high, 0x31));
    }

    static void loadDeinterleaved (const float* in, V& even, V& odd) noexcept
    {
        const auto a = _mm256_loadu_ps (in), b = _mm256_loadu_ps (in + 8);
        const auto inOrder = [] (V v) { return _mm256_castpd_ps (_mm256_permute4x64_pd (_mm256_castps_pd (v), 0xd8)); };
        even = inOrder (_mm256_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0)));
        odd = inOrder (_mm256_shuffle_ps (a, b, _MM_SHUFFLE (3, 1, 3, 1)));
    }
};
} // namespace

const Kernels& avx2Kernels() noexcept
{
    static const Kernels table {
        halfBandUp<Avx2Lanes, 4>,
        halfBandDown<Avx2Lanes, 4>,
    };
    return table;
}
} // namespace vk::kernels
#endif
