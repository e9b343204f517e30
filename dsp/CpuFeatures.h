#pragma once

#include <cstdlib>
#include <cstring>

// Instruction sets a loop may use when the processor has them. Only exact
// operations get faster versions this way (a fused multiply-add is exact
// whether a library or the processor computes it), so the output is the same
// on every machine.
#if (defined (__GNUC__) || defined (__clang__)) && defined (__x86_64__)
 #define VK_CPU_DISPATCH 1
 #define VK_TARGET_FMA __attribute__ ((target ("fma")))
 #define VK_TARGET_AVX __attribute__ ((target ("avx")))
#else
 #define VK_CPU_DISPATCH 0
 #define VK_TARGET_FMA
 #define VK_TARGET_AVX
#endif

namespace vk::cpu
{
#if VK_CPU_DISPATCH
// FERROTONE_CPU=baseline in the environment keeps to the baseline loops, so
// that they can be checked on a machine that has the faster ones.
inline bool baselineOnly() noexcept
{
    static const bool forced = [] { const auto* v = std::getenv ("FERROTONE_CPU"); return v != nullptr && std::strcmp (v, "baseline") == 0; }();
    return forced;
}

inline bool hasFma() noexcept
{
    static const bool supported = [] { __builtin_cpu_init(); return __builtin_cpu_supports ("fma") != 0 && ! baselineOnly(); }();
    return supported;
}

inline bool hasAvx() noexcept
{
    static const bool supported = [] { __builtin_cpu_init(); return __builtin_cpu_supports ("avx") != 0 && ! baselineOnly(); }();
    return supported;
}
#else
inline bool hasFma() noexcept { return false; }
inline bool hasAvx() noexcept { return false; }
#endif
} // namespace vk::cpu
