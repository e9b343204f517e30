#pragma once

#include <cstddef>

namespace test
{
// Counts heap allocations (malloc and friends, and so every operator new)
// made on the calling thread while a scope is open. The test program
// interposes the C allocation functions to feed it; under a sanitizer, which
// owns those functions itself, counting is unavailable.
class AllocationCounter
{
public:
    AllocationCounter() noexcept;
    ~AllocationCounter();

    std::size_t count() const noexcept;

    static bool isAvailable() noexcept;

    AllocationCounter (const AllocationCounter&) = delete;
    AllocationCounter& operator= (const AllocationCounter&) = delete;

private:
    std::size_t start;
};
} // namespace test
