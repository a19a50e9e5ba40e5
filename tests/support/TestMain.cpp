// Test entry point. JUCE's message manager exists for the whole run, so code that needs it
// (timers, async callbacks, audio formats) behaves as in the application. The binary also
// interposes the C allocator so that AllocProbe can count what one thread allocates (JUCE's
// heap blocks use malloc directly, operator new ends in malloc too), and the blocking calls so
// that BlockingProbe can count what could put a thread to sleep. Under the thread sanitizer,
// which interposes the same functions itself, allocations are counted through its malloc hook
// instead and the blocking probe sees nothing; the address sanitizer's build does the same.
//
// The binary poses as a standalone application that has no application object: only then does
// JUCE install its X error handler, without which the first real window on a screen with no
// window manager (Xvfb) ends the process.
#include "support/AllocCounter.h"
#include "support/BlockingProbe.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/prctl.h>

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
#define VXTEST_INTERPOSE 0
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer)
#define VXTEST_INTERPOSE 0
#endif
#endif
#ifndef VXTEST_INTERPOSE
#define VXTEST_INTERPOSE 1
#endif

namespace
{
//------------------------------------------------------------------------------------------
// Allocations.
thread_local bool probeArmed = false;
thread_local long probeCount = 0;

std::atomic<int> workerWatchers { 0 };
std::atomic<long> workerAllocs { 0 };

// The pool's workers carry the thread name "VelmoMixer DSP n" (the kernel keeps 15 bytes).
bool isPoolWorker() noexcept
{
    char name[17] = {};
    if (prctl (PR_GET_NAME, name, 0, 0, 0) != 0)
        return false;
    return std::strncmp (name, "VelmoMixer DSP", 14) == 0;
}

inline void noteAlloc() noexcept
{
    if (probeArmed)
        ++probeCount;
    else if (workerWatchers.load (std::memory_order_relaxed) > 0 && isPoolWorker())
        workerAllocs.fetch_add (1, std::memory_order_relaxed);
}
} // namespace

namespace vxtest
{
AllocProbe::AllocProbe()
{
    probeCount = 0;
    probeArmed = true;
    workerWatchers.fetch_add (1);
    workerBaseline = workerAllocs.load();
}
AllocProbe::~AllocProbe()
{
    probeArmed = false;
    workerWatchers.fetch_sub (1);
}
long AllocProbe::count() const { return probeCount; }
long AllocProbe::workerCount() const { return workerAllocs.load() - workerBaseline; }
} // namespace vxtest

#if VXTEST_INTERPOSE
#include <dlfcn.h>
#include <linux/futex.h>
#include <malloc.h>
#include <pthread.h>
#include <semaphore.h>
#include <sys/syscall.h>

extern "C" void* __libc_malloc (size_t);
extern "C" void* __libc_calloc (size_t, size_t);
extern "C" void* __libc_realloc (void*, size_t);
extern "C" void* __libc_memalign (size_t, size_t);
extern "C" void __libc_free (void*);

namespace
{
std::atomic<int> poisonArmed { 0 };

//------------------------------------------------------------------------------------------
// Blocking calls.
struct ThreadBlocking
{
    bool armed = false;
    vxtest::BlockingCounts counts;
    const char* allowBegin[16] {};
    std::size_t allowSize[16] {};
    int numAllowed = 0;

    bool allowed (const void* p) const noexcept
    {
        auto* c = static_cast<const char*> (p);
        for (int i = 0; i < numAllowed; ++i)
            if (c >= allowBegin[i] && c < allowBegin[i] + allowSize[i])
                return true;
        return false;
    }
};
thread_local ThreadBlocking blocking;

template <typename Fn>
Fn realFunction (std::atomic<Fn>& slot, const char* name) noexcept
{
    auto f = slot.load (std::memory_order_acquire);
    if (f == nullptr)
    {
        f = reinterpret_cast<Fn> (dlsym (RTLD_NEXT, name));
        slot.store (f, std::memory_order_release);
    }
    return f;
}
#define VXTEST_REAL(type, name)                                                     \
    static std::atomic<type> realSlot { nullptr };                                  \
    const auto real = realFunction (realSlot, name)

inline void note (long vxtest::BlockingCounts::*field) noexcept
{
    if (blocking.armed)
        ++(blocking.counts.*field);
}
} // namespace

extern "C" void* malloc (size_t n)
{
    noteAlloc();
    return __libc_malloc (n);
}
extern "C" void* calloc (size_t a, size_t b)
{
    noteAlloc();
    return __libc_calloc (a, b);
}
extern "C" void* realloc (void* p, size_t n)
{
    noteAlloc();
    return __libc_realloc (p, n);
}
extern "C" void* memalign (size_t a, size_t n)
{
    noteAlloc();
    return __libc_memalign (a, n);
}
extern "C" int posix_memalign (void** out, size_t a, size_t n)
{
    noteAlloc();
    *out = __libc_memalign (a, n);
    return *out != nullptr ? 0 : 12;
}
extern "C" void* aligned_alloc (size_t a, size_t n)
{
    noteAlloc();
    return __libc_memalign (a, n);
}
extern "C" void free (void* p)
{
    if (p != nullptr && poisonArmed.load (std::memory_order_relaxed) > 0)
        std::memset (p, 0xA5, malloc_usable_size (p));
    __libc_free (p);
}

extern "C" int pthread_mutex_lock (pthread_mutex_t* m)
{
    if (blocking.armed)
        ++(blocking.allowed (m) ? blocking.counts.allowedLocks : blocking.counts.mutexLocks);
    VXTEST_REAL (int (*) (pthread_mutex_t*), "pthread_mutex_lock");
    return real (m);
}
extern "C" int pthread_mutex_timedlock (pthread_mutex_t* m, const struct timespec* t)
{
    note (&vxtest::BlockingCounts::timedLocks);
    VXTEST_REAL (int (*) (pthread_mutex_t*, const struct timespec*), "pthread_mutex_timedlock");
    return real (m, t);
}
extern "C" int pthread_mutex_clocklock (pthread_mutex_t* m, clockid_t c, const struct timespec* t)
{
    note (&vxtest::BlockingCounts::timedLocks);
    VXTEST_REAL (int (*) (pthread_mutex_t*, clockid_t, const struct timespec*), "pthread_mutex_clocklock");
    return real (m, c, t);
}
extern "C" int pthread_rwlock_rdlock (pthread_rwlock_t* l)
{
    note (&vxtest::BlockingCounts::rwLocks);
    VXTEST_REAL (int (*) (pthread_rwlock_t*), "pthread_rwlock_rdlock");
    return real (l);
}
extern "C" int pthread_rwlock_wrlock (pthread_rwlock_t* l)
{
    note (&vxtest::BlockingCounts::rwLocks);
    VXTEST_REAL (int (*) (pthread_rwlock_t*), "pthread_rwlock_wrlock");
    return real (l);
}
extern "C" int pthread_cond_wait (pthread_cond_t* c, pthread_mutex_t* m)
{
    note (&vxtest::BlockingCounts::condWaits);
    VXTEST_REAL (int (*) (pthread_cond_t*, pthread_mutex_t*), "pthread_cond_wait");
    return real (c, m);
}
extern "C" int pthread_cond_timedwait (pthread_cond_t* c, pthread_mutex_t* m, const struct timespec* t)
{
    note (&vxtest::BlockingCounts::condWaits);
    VXTEST_REAL (int (*) (pthread_cond_t*, pthread_mutex_t*, const struct timespec*), "pthread_cond_timedwait");
    return real (c, m, t);
}
extern "C" int pthread_cond_clockwait (pthread_cond_t* c, pthread_mutex_t* m, clockid_t k, const struct timespec* t)
{
    note (&vxtest::BlockingCounts::condWaits);
    VXTEST_REAL (int (*) (pthread_cond_t*, pthread_mutex_t*, clockid_t, const struct timespec*), "pthread_cond_clockwait");
    return real (c, m, k, t);
}
extern "C" int sem_wait (sem_t* s)
{
    note (&vxtest::BlockingCounts::semWaits);
    VXTEST_REAL (int (*) (sem_t*), "sem_wait");
    return real (s);
}
extern "C" int sem_timedwait (sem_t* s, const struct timespec* t)
{
    note (&vxtest::BlockingCounts::semWaits);
    VXTEST_REAL (int (*) (sem_t*, const struct timespec*), "sem_timedwait");
    return real (s, t);
}
extern "C" int sem_clockwait (sem_t* s, clockid_t c, const struct timespec* t)
{
    note (&vxtest::BlockingCounts::semWaits);
    VXTEST_REAL (int (*) (sem_t*, clockid_t, const struct timespec*), "sem_clockwait");
    return real (s, c, t);
}
extern "C" long syscall (long number, ...)
{
    va_list args;
    va_start (args, number);
    long a[6];
    for (auto& v : a)
        v = va_arg (args, long);
    va_end (args);
    if (number == SYS_futex && blocking.armed)
    {
        const int op = (int) a[1] & FUTEX_CMD_MASK;
        if (op == FUTEX_WAIT || op == FUTEX_WAIT_BITSET || op == FUTEX_LOCK_PI || op == FUTEX_WAIT_REQUEUE_PI
            || op == 13 /* FUTEX_LOCK_PI2 */)
            ++blocking.counts.futexWaits;
    }
    VXTEST_REAL (long (*) (long, ...), "syscall");
    return real (number, a[0], a[1], a[2], a[3], a[4], a[5]);
}

namespace vxtest
{
BlockingProbe::BlockingProbe()
{
    blocking = ThreadBlocking {};
    blocking.armed = true;
}
BlockingProbe::~BlockingProbe() { blocking.armed = false; }
void BlockingProbe::allow (const void* begin, std::size_t size)
{
    if (blocking.numAllowed < 16)
    {
        blocking.allowBegin[blocking.numAllowed] = static_cast<const char*> (begin);
        blocking.allowSize[blocking.numAllowed] = size;
        ++blocking.numAllowed;
    }
}
BlockingCounts BlockingProbe::counts() const { return blocking.counts; }
bool BlockingProbe::available() { return true; }

FreedMemoryPoison::FreedMemoryPoison() { poisonArmed.fetch_add (1); }
FreedMemoryPoison::~FreedMemoryPoison() { poisonArmed.fetch_sub (1); }
} // namespace vxtest

#else // a sanitizer's build: it owns malloc and the blocking calls

// The sanitizer's own interface (GCC installs the runtime, not its header).
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*) (const volatile void*, size_t),
                                                          void (*) (const volatile void*));
namespace
{
void mallocHook (const volatile void*, size_t) { noteAlloc(); }
void freeHook (const volatile void*) {}
} // namespace

namespace vxtest
{
BlockingProbe::BlockingProbe() {}
BlockingProbe::~BlockingProbe() {}
void BlockingProbe::allow (const void*, std::size_t) {}
BlockingCounts BlockingProbe::counts() const { return {}; }
bool BlockingProbe::available() { return false; }
FreedMemoryPoison::FreedMemoryPoison() {}
FreedMemoryPoison::~FreedMemoryPoison() {}
} // namespace vxtest

#endif

// An allocation probe that counts nothing would let every allocation test pass: the binary
// refuses to run its tests then.
bool allocProbeCounts()
{
    // Called through a volatile pointer: as a builtin, malloc would be assumed to leave the
    // probe's counters alone, and the check folded away.
    void* (*volatile allocate) (size_t) = malloc;
    vxtest::AllocProbe probe;
    void* block = allocate (64);
    const bool counted = probe.count() > 0;
    free (block);
    return counted;
}

int main (int argc, char** argv)
{
   #if ! VXTEST_INTERPOSE
    __sanitizer_install_malloc_and_free_hooks (mallocHook, freeHook);
   #endif
    if (! allocProbeCounts())
    {
        fprintf (stderr, "The allocation probe counts nothing in this build.\n");
        return 1;
    }
    ::testing::InitGoogleTest (&argc, argv);
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
    juce::ScopedJuceInitialiser_GUI juceInit;
    return RUN_ALL_TESTS();
}
