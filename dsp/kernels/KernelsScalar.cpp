// The portable level: plain C++ that every processor runs (and the only
// level of a build for a processor other than x86-64).
#include "dsp/kernels/KernelTables.h"
#include "dsp/kernels/HalfBandLoops.h"

namespace vk::kernels
{
const Kernels& scalarKernels() noexcept
{
    static const Kernels table {
        halfBandUp<ScalarLanes, 4>,
        halfBandDown<ScalarLanes, 4>,
    };
    return table;
}
} // namespace vk::kernels
