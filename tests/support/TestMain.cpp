// Test entry point. JUCE's message manager exists for the whole run, so code that needs it
// (timers, async callbacks, audio formats) behaves as in the application. The binary also
// interposes the C allocator so that AllocProbe can count what one thread allocates: JUCE's
// heap blocks use malloc directly, operator new ends in malloc too.
#include "support/AllocCounter.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>
#include <new>

namespace
{
thread_local bool probeArmed = false;
thread_local long probeCount = 0;
inline void noteAlloc() noexcept
{
    if (probeArmed)
        ++probeCount;
}
} // namespace

#if defined(__SANITIZE_THREAD__)
// Under ThreadSanitizer the allocator is the sanitizer's own: it reports every allocation to
// a hook instead, so the probe keeps counting.
// The sanitizer's own interface (GCC installs the runtime, not its header).
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*) (const volatile void*, size_t),
                                                          void (*) (const volatile void*));

namespace
{
void mallocHook (const volatile void*, size_t) { noteAlloc(); }
void freeHook (const volatile void*) {}
} // namespace
#else
extern "C" void* __libc_malloc (size_t);
extern "C" void* __libc_calloc (size_t, size_t);
extern "C" void* __libc_realloc (void*, size_t);
extern "C" void* __libc_memalign (size_t, size_t);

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
#endif

namespace vxtest
{
AllocProbe::AllocProbe()
{
    probeCount = 0;
    probeArmed = true;
}
AllocProbe::~AllocProbe() { probeArmed = false; }
long AllocProbe::count() const { return probeCount; }
} // namespace vxtest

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
   #if defined(__SANITIZE_THREAD__)
    __sanitizer_install_malloc_and_free_hooks (mallocHook, freeHook);
   #endif
    if (! allocProbeCounts())
    {
        fprintf (stderr, "The allocation probe counts nothing in this build.\n");
        return 1;
    }
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juceInit;
    return RUN_ALL_TESTS();
}
