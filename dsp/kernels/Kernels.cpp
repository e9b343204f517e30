/*
 * Picks the instruction-set level whose kernels run. The processor's best level and the one named
 * in the environment are each found once and cached, activeLevel takes the lower of the two, and
 * kernelsFor maps a level to its table.
 */
#include "dsp/kernels/Kernels.h"

#include "dsp/kernels/KernelTables.h"

#include <cstdlib>
#include <cstring>

namespace vk::cpu
{
namespace
{
Level detectLevel() noexcept
{
#if VK_X86_KERNELS && (defined (__GNUC__) || defined (__clang__))
    __builtin_cpu_init();

    if (__builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512bw")
        && __builtin_cpu_supports ("avx512dq") && __builtin_cpu_supports ("avx512vl"))
        return Level::avx512;

    // Both are needed, since the AVX2 table's loops also use fused multiply-adds.
    if (__builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma"))
        return Level::avx2;

    return Level::sse2;
#elif VK_X86_KERNELS
    // Without the GCC and Clang detection built-ins, the choice stays at SSE2, which every x86-64
    // processor has.
    return Level::sse2;
#else
    return Level::scalar;
#endif
}

Level parseLevel (const char* name, Level fallback) noexcept
{
    if (name == nullptr)
        return fallback;

    // "baseline": the loops any x86-64 processor runs.
    if (std::strcmp (name, "baseline") == 0)
        return Level::sse2;

    for (auto level : kAllLevels)
        if (std::strcmp (name, levelName (level)) == 0)
            return level;

    return fallback;
}
} // namespace

const char* levelName (Level level) noexcept
{
    switch (level)
    {
        case Level::scalar: return "scalar";
        case Level::sse2:   return "sse2";
        case Level::avx2:   return "avx2";
        case Level::avx512: return "avx512";
    }

    return "scalar";
}

Level supportedLevel() noexcept
{
    static const auto level = detectLevel();
    return level;
}

Level requestedLevel() noexcept
{
    // Read on the first call only; changing the variable later has no effect.
    static const auto level = parseLevel (std::getenv ("FERROTONE_CPU"), supportedLevel());
    return level;
}

Level activeLevel() noexcept
{
    // On a scalar-only build "baseline" requests sse2, and this brings it back to scalar.
    return requestedLevel() < supportedLevel() ? requestedLevel() : supportedLevel();
}

const Kernels& kernelsFor (Level level) noexcept
{
    // Capping first keeps a caller from getting loops that the processor can't execute.
    if (supportedLevel() < level)
        level = supportedLevel();

    switch (level)
    {
#if VK_X86_KERNELS
        case Level::avx512: return kernels::avx512Kernels();
        case Level::avx2:   return kernels::avx2Kernels();
        case Level::sse2:   return kernels::sse2Kernels();
#else
        case Level::avx512:
        case Level::avx2:
        case Level::sse2:
#endif
        case Level::scalar: break;
    }

    return kernels::scalarKernels();
}

const Kernels& kernels() noexcept
{
    return kernelsFor (activeLevel());
}
} // namespace vk::cpu
