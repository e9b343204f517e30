#pragma once

#include <cstddef>

namespace test
{
// Counts the events of one kind made on the thread that opened the scope
// while it is open. Each kind's source file keeps one thread-local Tally,
// which the functions it interposes for the whole program feed through
// note(): those run inside malloc and the lock functions, so nothing here
// allocates or locks.
class ScopedCounter
{
public:
    struct Tally
    {
        std::size_t events = 0;
        int openScopes = 0;

        void note() noexcept
        {
            if (openScopes > 0)
                ++events;
        }
    };

    std::size_t count() const noexcept { return tally.events - start; }

    ScopedCounter (const ScopedCounter&) = delete;
    ScopedCounter& operator= (const ScopedCounter&) = delete;

protected:
    explicit ScopedCounter (Tally& threadTally) noexcept : tally (threadTally), start (threadTally.events)
    {
        ++tally.openScopes;
    }

    ~ScopedCounter() { --tally.openScopes; }

private:
    Tally& tally;
    std::size_t start;
};
} // namespace test
