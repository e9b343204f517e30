#pragma once

#include "dsp/kernels/Kernels.h"

// The kernel table of each level; a level's function exists only in a build
// for a processor that can have it.
namespace vk::kernels
{
const Kernels& scalarKernels() noexcept;

#if defined (__x86_64__) || defined (_M_X64)
 #define VK_X86_KERNELS 1
const Kernels& sse2Kernels() noexcept;
const Kernels& avx2Kernels() noexcept;
const Kernels& avx512Kernels() noexcept;
#else
 #define VK_X86_KERNELS 0
#endif
} // namespace vk::kernels
