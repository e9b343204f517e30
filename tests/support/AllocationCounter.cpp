#include "support/AllocationCounter.h"

#include "support/Sanitizers.h"

#include <cstdlib>

// AddressSanitizer and ThreadSanitizer own the allocation functions.
#define FERROTONE_COUNT_ALLOCATIONS (! FERROTONE_UNDER_ASAN && ! FERROTONE_UNDER_TSAN)

namespace
{
thread_local test::ScopedCounter::Tally allocations;
} // namespace

namespace test
{
AllocationCounter::AllocationCounter() noexcept : ScopedCounter (allocations) {}
bool AllocationCounter::isAvailable() noexcept { return FERROTONE_COUNT_ALLOCATIONS != 0; }
} // namespace test

#if FERROTONE_COUNT_ALLOCATIONS
// glibc's own entry points; the definitions below interpose the public names
// for the whole program, so libstdc++'s operator new is counted too.
extern "C"
{
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);

void* malloc (std::size_t size)
{
    allocations.note();
    return __libc_malloc (size);
}

void* calloc (std::size_t count, std::size_t size)
{
    allocations.note();
    return __libc_calloc (count, size);
}

void* realloc (void* p, std::size_t size)
{
    allocations.note();
    return __libc_realloc (p, size);
}

void* aligned_alloc (std::size_t alignment, std::size_t size)
{
    allocations.note();
    return __libc_memalign (alignment, size);
}

void* memalign (std::size_t alignment, std::size_t size)
{
    allocations.note();
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** result, std::size_t alignment, std::size_t size)
{
    allocations.note();
    *result = __libc_memalign (alignment, size);
    return *result != nullptr ? 0 : 12; // ENOMEM
}
}
#endif
