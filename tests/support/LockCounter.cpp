#include "support/LockCounter.h"

#include "support/Sanitizers.h"

#include <atomic>

#include <dlfcn.h>
#include <pthread.h>
#include <time.h>

// ThreadSanitizer owns the lock functions.
#define FERROTONE_COUNT_LOCKS (! FERROTONE_UNDER_TSAN)

namespace
{
thread_local test::ScopedCounter::Tally locks;
} // namespace

namespace test
{
LockCounter::LockCounter() noexcept : ScopedCounter (locks) {}
bool LockCounter::isAvailable() noexcept { return FERROTONE_COUNT_LOCKS != 0; }
} // namespace test

#if FERROTONE_COUNT_LOCKS
namespace
{
// The next definition of a lock function (glibc's), looked up on first use.
// A plain atomic rather than a function-local static: the static's guard
// could itself take a lock and come back here.
template <typename Function>
Function nextDefinition (std::atomic<void*>& slot, const char* name) noexcept
{
    auto* found = slot.load (std::memory_order_acquire);

    if (found == nullptr)
    {
        found = dlsym (RTLD_NEXT, name);
        slot.store (found, std::memory_order_release);
    }

    return reinterpret_cast<Function> (found);
}

#define FERROTONE_FORWARD_LOCK(name, Object, ...)                                                   \
    static std::atomic<void*> slot { nullptr };                                                     \
    locks.note();                                                                                   \
    return nextDefinition<int (*) (Object* __VA_OPT__(, ) __VA_ARGS__)> (slot, #name)
} // namespace

// These definitions interpose the public names for the whole program; each
// counts the call and hands it on to glibc.
extern "C"
{
int pthread_mutex_lock (pthread_mutex_t* m)                { FERROTONE_FORWARD_LOCK (pthread_mutex_lock, pthread_mutex_t) (m); }
int pthread_mutex_trylock (pthread_mutex_t* m)             { FERROTONE_FORWARD_LOCK (pthread_mutex_trylock, pthread_mutex_t) (m); }
int pthread_mutex_timedlock (pthread_mutex_t* m, const timespec* t)
                                                           { FERROTONE_FORWARD_LOCK (pthread_mutex_timedlock, pthread_mutex_t, const timespec*) (m, t); }
int pthread_rwlock_rdlock (pthread_rwlock_t* l)            { FERROTONE_FORWARD_LOCK (pthread_rwlock_rdlock, pthread_rwlock_t) (l); }
int pthread_rwlock_wrlock (pthread_rwlock_t* l)            { FERROTONE_FORWARD_LOCK (pthread_rwlock_wrlock, pthread_rwlock_t) (l); }
int pthread_rwlock_tryrdlock (pthread_rwlock_t* l)         { FERROTONE_FORWARD_LOCK (pthread_rwlock_tryrdlock, pthread_rwlock_t) (l); }
int pthread_rwlock_trywrlock (pthread_rwlock_t* l)         { FERROTONE_FORWARD_LOCK (pthread_rwlock_trywrlock, pthread_rwlock_t) (l); }
int pthread_spin_lock (pthread_spinlock_t* l)              { FERROTONE_FORWARD_LOCK (pthread_spin_lock, pthread_spinlock_t) (l); }
}

 #undef FERROTONE_FORWARD_LOCK
#endif
