#pragma once

#include <cstddef>

namespace test
{
// Counts the blocking and trying lock calls (pthread mutexes, read-write locks
// and spin locks, and so std::mutex and juce::CriticalSection) made on the
// calling thread while a scope is open. The test program interposes the
// pthread lock functions to feed it; ThreadSanitizer owns those functions
// itself, so there counting is unavailable.
class LockCounter
{
public:
    LockCounter() noexcept;
    ~LockCounter();

    std::size_t count() const noexcept;

    static bool isAvailable() noexcept;

    LockCounter (const LockCounter&) = delete;
    LockCounter& operator= (const LockCounter&) = delete;

private:
    std::size_t start;
};
} // namespace test
