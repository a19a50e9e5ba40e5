// The I/O entries run on the audio server's real-time threads: they must never allocate. The
// program interposes the C allocator (the driver's calls bind to it too) and counts what one
// thread allocates while the count is armed.
#include "driver/DriverFixture.h"

#include <cstdlib>

// The C library's own entry points. The replacements below forward to them, since calling malloc
// from malloc would never return. free is not replaced: the memory still comes from the library's
// heap.
extern "C" void* __libc_malloc (size_t);
extern "C" void* __libc_calloc (size_t, size_t);
extern "C" void* __libc_realloc (void*, size_t);
extern "C" void* __libc_memalign (size_t, size_t);

namespace {

// Per thread, so allocations on other threads do not disturb a count. Constant start values mean
// that no constructor has to run inside malloc.
thread_local bool tArmed = false;
thread_local long tCount = 0;

inline void note()
{
    if (tArmed)
        ++tCount;
}

// Counts from construction to the end of the scope. Probes must not nest on one thread: an inner
// one resets the count and disarms the outer.
struct AllocCount
{
    AllocCount() { tCount = 0, tArmed = true; }
    ~AllocCount() { tArmed = false; }
    long count() const { return tCount; }
};

} // namespace

extern "C" void* malloc (size_t n)
{
    note();
    return __libc_malloc (n);
}

extern "C" void* calloc (size_t n, size_t size)
{
    note();
    return __libc_calloc (n, size);
}

extern "C" void* realloc (void* p, size_t n)
{
    note();
    return __libc_realloc (p, n);
}

extern "C" int posix_memalign (void** out, size_t alignment, size_t n)
{
    note();
    *out = __libc_memalign (alignment, n);
    return *out != nullptr ? 0 : 12;
}

using namespace vxtest;

TEST_F (DriverTest, TheIOPathAllocatesNothing)
{
    {
        AllocCount probe;
        void* (*volatile allocate) (size_t) = malloc;   // through a pointer: not folded away
        std::free (allocate (16));
        ASSERT_EQ (probe.count(), 1) << "the count sees the allocator";
    }

    auto& t = host->api();
    auto d = host->driver();
    {
        // The first start allocates the ring, which proves that calls from inside the driver
        // library reach the replaced allocator. Without that, a count of zero below would mean
        // nothing.
        AllocCount probe;
        ASSERT_EQ (t.StartIO (d, kDevice, 0), kNoError);
        ASSERT_GE (probe.count(), 1) << "the count sees the driver's own allocations (the ring)";
    }
    ASSERT_EQ (t.StartIO (d, kMirror, 0), kNoError);
    std::vector<float> out (1024, 0.25f), in (1024);
    const uint32_t on = 1, off = 0;
    long allocations = 0;
    for (int k = 0; k < 200; ++k)
    {
        // Property calls stay outside the probe, so what they allocate is not counted. Unmuting at
        // 90 leaves enough cycles for audio to flow again before the final check of in[0].
        if (k == 60)
            host->setValue (kInputMute, sel ("bcvl"), on);   // silences readers and asks for a wipe
        if (k == 90)
            host->setValue (kInputMute, sel ("bcvl"), off);
        setSimulatedTime (simulatedTime() + 10'666'667);   // 512 frames at 48 kHz
        const double now = k * 512.0;
        const IOCycleInfo c = DriverHost::cycleAt (now, 512, uint64_t (k));
        AllocCount probe;
        double st = 0;
        uint64_t ht = 0, seed = 0;
        bool will = false, inPlace = false;
        t.GetZeroTimeStamp (d, kMirror, 0, &st, &ht, &seed);
        t.GetZeroTimeStamp (d, kDevice, 0, &st, &ht, &seed);
        t.WillDoIOOperation (d, kDevice, 0, kOpWriteMix, &will, &inPlace);
        // Cycle k reads at k * 512 - 512, which cycle k - 2 wrote: cycle 10 reads frame 4608, the
        // output time of cycle 8.
        host->io (kMirror, kInputStream, kOpReadInput, c, in.data(), 512);
        host->io (kDevice, kOutputStream, kOpWriteMix, c, out.data(), 512);
        IOCycleInfo late = c;
        // The output time is now + 512 and the block has 512 frames, so now + 2000 is past the
        // limit of now + 1024. This runs the path of a refused write too.
        late.currentTime.sampleTime = now + 2000;
        host->io (kDevice, kOutputStream, kOpWriteMix, late, out.data(), 512);
        allocations += probe.count();
    }
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (in[0], 0.25f) << "the cycles really moved audio";
}
