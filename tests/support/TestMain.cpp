// Test entry point. JUCE's message manager exists for the whole run, so code that needs it
// (timers, async callbacks, audio formats) behaves as in the application. The binary also
// interposes the C allocator so that AllocProbe can count what one thread allocates: JUCE's
// heap blocks use malloc directly, operator new ends in malloc too.
#include "support/AllocCounter.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <new>

extern "C" void* __libc_malloc (size_t);
extern "C" void* __libc_calloc (size_t, size_t);
extern "C" void* __libc_realloc (void*, size_t);
extern "C" void* __libc_memalign (size_t, size_t);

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

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juceInit;
    return RUN_ALL_TESTS();
}
