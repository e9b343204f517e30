#pragma once

#include "support/ScopedCounter.h"

namespace test
{
// Counts heap allocations (malloc and friends, and so every operator new)
// made on the calling thread while a scope is open. The test program
// interposes the C allocation functions to feed it; under a sanitizer, which
// owns those functions itself, counting is unavailable.
class AllocationCounter : public ScopedCounter
{
public:
    AllocationCounter() noexcept;

    static bool isAvailable() noexcept;
};
} // namespace test
