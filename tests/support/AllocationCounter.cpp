#include "support/AllocationCounter.h"

#include <cstdlib>

#if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
 #define FERROTONE_COUNT_ALLOCATIONS 0
#elif defined (__has_feature)
 #if __has_feature (address_sanitizer) || __has_feature (thread_sanitizer)
  #define FERROTONE_COUNT_ALLOCATIONS 0
 #endif
#endif

#ifndef FERROTONE_COUNT_ALLOCATIONS
 #define FERROTONE_COUNT_ALLOCATIONS 1
#endif

namespace
{
thread_local std::size_t allocations = 0;
thread_local int openScopes = 0;

inline void noteAllocation() noexcept
{
    if (openScopes > 0)
        ++allocations;
}
} // namespace

namespace test
{
AllocationCounter::AllocationCounter() noexcept : start (allocations) { ++openScopes; }
AllocationCounter::~AllocationCounter() { --openScopes; }
std::size_t AllocationCounter::count() const noexcept { return allocations - start; }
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
    noteAllocation();
    return __libc_malloc (size);
}

void* calloc (std::size_t count, std::size_t size)
{
    noteAllocation();
    return __libc_calloc (count, size);
}

void* realloc (void* p, std::size_t size)
{
    noteAllocation();
    return __libc_realloc (p, size);
}

void* aligned_alloc (std::size_t alignment, std::size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

void* memalign (std::size_t alignment, std::size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** result, std::size_t alignment, std::size_t size)
{
    noteAllocation();
    *result = __libc_memalign (alignment, size);
    return *result != nullptr ? 0 : 12; // ENOMEM
}
}
#endif
