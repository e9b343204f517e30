#include <gtest/gtest.h>

#include "dsp/kernels/Kernels.h"

#include <cstdio>
#include <cstdlib>

namespace
{
// The exit code CTest counts as skipped (SKIP_RETURN_CODE in tests/CMakeLists.txt).
constexpr int kSkipped = 77;

// A run asked to use an instruction-set level the processor does not have
// ends before the first test, as skipped, rather than quietly testing a
// lower level under that level's name.
class CpuLevelCheck final : public testing::Environment
{
    void SetUp() override
    {
        if (! (vk::cpu::supportedLevel() < vk::cpu::requestedLevel()))
            return;

        std::printf ("FERROTONE_CPU=%s: this processor does not have that level\n",
                     vk::cpu::levelName (vk::cpu::requestedLevel()));
        std::fflush (stdout);
        std::_Exit (kSkipped);
    }
};

[[maybe_unused]] const auto* const registered = testing::AddGlobalTestEnvironment (new CpuLevelCheck);
} // namespace
