#pragma once

#include "support/ScopedCounter.h"

namespace test
{
// Counts the blocking and trying lock calls (pthread mutexes, read-write locks
// and spin locks, and so std::mutex and juce::CriticalSection) made on the
// calling thread while a scope is open. The test program interposes the
// pthread lock functions to feed it; ThreadSanitizer owns those functions
// itself, so there counting is unavailable.
class LockCounter : public ScopedCounter
{
public:
    LockCounter() noexcept;

    static bool isAvailable() noexcept;
};
} // namespace test
