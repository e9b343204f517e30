// The x86-64 baseline: four floats per vector.
#include "dsp/kernels/KernelTables.h"

#if VK_X86_KERNELS
#include <immintrin.h>

#include "dsp/kernels/HalfBandLoops.h"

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

    static void storeInterleaved (float* out, V even, V odd) noexcept
    {
        _mm_storeu_ps (out, _mm_unpacklo_ps (even, odd));
        _mm_storeu_ps (out + 4, _mm_unpackhi_ps (even, odd));
    }

    static void loadDeinterleaved (const float* in, V& even, V& odd) noexcept
    {
        const auto a = _mm_loadu_ps (in), b = _mm_loadu_ps (in + 4);
        even = _mm_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0));
        odd = _mm_shuffle_ps (a, b, _MM_SHUFFLE (3, 1, 3, 1));
    }
};
} // namespace

const Kernels& sse2Kernels() noexcept
{
    static const Kernels table {
        halfBandUp<Sse2Lanes, 4>,
        halfBandDown<Sse2Lanes, 4>,
    };
    return table;
}
} // namespace vk::kernels
#endif
