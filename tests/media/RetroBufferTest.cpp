#include "engine/RetroBuffer.h"
#include "support/AllocCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace
{
// Appends `frames` frames of `value` (left) and -`value` (right) in engine-sized blocks.
void feed (vx::RetroBuffer& ring, juce::int64 frames, float value = 0.25f)
{
    std::vector<float> l (8192, value), r (8192, -value);
    while (frames > 0)
    {
        const int n = (int) std::min<juce::int64> (frames, 8192);
        ring.write (l.data(), r.data(), n);
        frames -= n;
    }
}

float stored (int q) { return (float) q / 32767.0f; }
} // namespace

TEST (RetroBuffer, StoresSixteenBitValuesLimitedAndTruncated)
{
    struct Case { float in; float out; };
    const Case cases[] = {
        { 1.0f, 1.0f },                   // full scale is 32767
        { -1.2f, -1.0f },                 // limited to -32767
        { 2.0f, 1.0f },
        { 0.5f, stored (16383) },         // 16383.5 truncates toward zero
        { -0.5f, stored (-16383) },
        { 1.0e-5f, 0.0f },
        { std::numeric_limits<float>::quiet_NaN(), 0.0f },
    };
    const int n = (int) std::size (cases);

    vx::RetroBuffer ring;
    ASSERT_TRUE (ring.arm (1000.0));
    feed (ring, 500, 0.0f); // the half second a snapshot leaves out
    std::vector<float> l, r;
    for (auto& c : cases)
    {
        l.push_back (c.in);
        r.push_back (-c.in);
    }
    ring.write (l.data(), r.data(), n);

    const auto snap = ring.snapshot ((n + 0.5) / 1000.0);
    ASSERT_EQ (snap.getNumChannels(), 2);
    ASSERT_EQ (snap.getNumSamples(), n);
    for (int i = 0; i < n; ++i)
    {
        EXPECT_EQ (snap.getSample (0, i), cases[i].out) << "input " << cases[i].in;
        EXPECT_EQ (snap.getSample (1, i), -cases[i].out) << "input " << -cases[i].in;
    }
}

TEST (RetroBuffer, CapacityAndSnapshotLengthsAt48k)
{
    vx::RetroBuffer ring;
    ASSERT_TRUE (ring.arm (48000.0));
    EXPECT_EQ (ring.getCapacity(), 14400000);

    feed (ring, 23999); // less than half a second: one silent sample
    auto snap = ring.snapshot (120.0);
    ASSERT_EQ (snap.getNumSamples(), 1);
    EXPECT_EQ (snap.getSample (0, 0), 0.0f);
    EXPECT_EQ (snap.getSample (1, 0), 0.0f);

    feed (ring, 3 * 48000 - 23999); // 3 s filled: 2.5 s come back
    EXPECT_EQ (ring.snapshot (120.0).getNumSamples(), 120000);

    feed (ring, 10 * 60 * 48000 - 3 * 48000); // 10 minutes written into a 5-minute ring
    EXPECT_EQ (ring.getFilled(), 14400000);
    snap = ring.snapshot (120.0);
    EXPECT_EQ (snap.getNumSamples(), 5760000);
    EXPECT_EQ (snap.getSample (0, 5759999), stored (8191));
    EXPECT_EQ (snap.getSample (1, 0), stored (-8191));

    EXPECT_EQ (ring.snapshot (1.0e12).getNumSamples(), 14400000 - 24000);
    EXPECT_EQ (ring.snapshot (-3.0).getNumSamples(), 1);
    EXPECT_EQ (ring.snapshot (std::numeric_limits<double>::quiet_NaN()).getNumSamples(), 1);
}

TEST (RetroBuffer, SnapshotEndsWithTheNewestFrameAcrossTheWrap)
{
    vx::RetroBuffer ring;
    ASSERT_TRUE (ring.arm (100.0)); // 30000 frames, 50 left out
    ASSERT_EQ (ring.getCapacity(), 30000);

    // Frame i carries i % 20000, so order and position can be read back exactly.
    std::vector<float> ramp (45000);
    for (int i = 0; i < 45000; ++i)
        ramp[(size_t) i] = ((float) (i % 20000) + 0.5f) / 32767.0f;
    for (int start = 0; start < 45000; start += 128)
        ring.write (ramp.data() + start, nullptr, std::min (128, 45000 - start)); // mono: right = left
    EXPECT_EQ (ring.getWritePosition(), 15000);

    struct Case { double seconds; int frames; };
    for (auto c : { Case { 200.0, 20000 }, Case { 1000.0, 29950 } })
    {
        const auto snap = ring.snapshot (c.seconds);
        ASSERT_EQ (snap.getNumSamples(), c.frames);
        int bad = 0;
        for (int k = 0; k < c.frames; ++k)
        {
            const int frame = 45000 - c.frames + k;
            const int got = (int) std::lround (snap.getSample (0, k) * 32767.0f);
            bad += (got != frame % 20000) || snap.getSample (1, k) != snap.getSample (0, k);
        }
        EXPECT_EQ (bad, 0) << c.seconds << " s";
    }
}

TEST (RetroBuffer, ArmingAndDisarming)
{
    juce::SpinLock engineLock;
    vx::RetroBuffer ring;
    EXPECT_EQ (ring.snapshot (10.0).getNumSamples(), 1); // never armed
    EXPECT_FALSE (ring.disarm (engineLock));

    ring.setEnabled (true, 1000.0, engineLock);
    feed (ring, 2000);
    ring.setEnabled (true, 1000.0, engineLock); // on twice: the second call keeps the content
    EXPECT_EQ (ring.getFilled(), 2000);

    ring.prepare (1000.5, engineLock); // within 1 Hz: kept
    EXPECT_EQ (ring.getFilled(), 2000);
    ring.prepare (2000.0, engineLock); // re-armed empty at the new rate
    EXPECT_TRUE (ring.isEnabled());
    EXPECT_EQ (ring.getFilled(), 0);
    EXPECT_EQ (ring.getCapacity(), 600000);
    EXPECT_EQ (ring.getSampleRate(), 2000.0);

    feed (ring, 5000);
    ring.setEnabled (false, 2000.0, engineLock);
    EXPECT_FALSE (ring.isEnabled());
    EXPECT_EQ (ring.getCapacity(), 0);
    EXPECT_EQ (ring.snapshot (10.0).getNumSamples(), 1);
    feed (ring, 5000); // ignored while off
    ring.setEnabled (true, 2000.0, engineLock);
    EXPECT_EQ (ring.getFilled(), 0); // off then on starts empty
    EXPECT_EQ (ring.getWritePosition(), 0);

    ring.prepare (48000.0, engineLock);
    EXPECT_EQ (ring.getCapacity(), 14400000);
    ring.setEnabled (false, 0.0, engineLock);
    ring.prepare (44100.0, engineLock); // a disarmed ring stays disarmed
    EXPECT_FALSE (ring.isEnabled());
    EXPECT_FALSE (ring.arm (0.0));
}

TEST (RetroBuffer, WriteAllocatesNothing)
{
    vx::RetroBuffer ring;
    ASSERT_TRUE (ring.arm (48000.0));
    std::vector<float> l (8192, 0.1f), r (8192, -0.1f);
    long allocations = 0;
    {
        vxtest::AllocProbe probe;
        for (int i = 0; i < 2000; ++i)
            ring.write (l.data(), r.data(), i % 2 ? 8192 : 128);
        allocations = probe.count();
    }
    EXPECT_EQ (allocations, 0);
}

// An audio thread writes under the engine lock, another thread takes snapshots and a third arms
// and disarms. At 48 kHz the storage is larger than what the C library keeps on its heap, so
// freed storage is unmapped: a snapshot reading it would crash, not just read stale data.
TEST (RetroBuffer, SnapshotsRacingDisarmReadOnlyLiveStorage)
{
    juce::SpinLock engineLock;
    vx::RetroBuffer ring;
    std::atomic<bool> stop { false };
    std::atomic<int> snapshots { 0 }, copied { 0 }, wrongValues { 0 };

    std::thread audio ([&] {
        std::vector<float> l (128, 0.25f), r (128, -0.25f);
        while (! stop)
        {
            const juce::SpinLock::ScopedTryLockType sl (engineLock);
            if (sl.isLocked())
                ring.write (l.data(), r.data(), 128);
        }
    });
    std::thread reader ([&] {
        while (! stop)
        {
            const auto snap = ring.snapshot (300.0);
            const int n = snap.getNumSamples();
            if (n > 1)
            {
                const auto left = juce::FloatVectorOperations::findMinAndMax (snap.getReadPointer (0), n);
                const auto right = juce::FloatVectorOperations::findMinAndMax (snap.getReadPointer (1), n);
                if (left.getStart() != stored (8191) || left.getEnd() != stored (8191)
                    || right.getStart() != stored (-8191) || right.getEnd() != stored (-8191))
                    ++wrongValues;
                ++copied;
            }
            ++snapshots;
        }
    });

    for (int i = 0; i < 30; ++i)
    {
        ring.setEnabled (true, 48000.0, engineLock);
        std::this_thread::sleep_for (std::chrono::milliseconds (15));
        ring.setEnabled (false, 48000.0, engineLock);
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    stop = true;
    audio.join();
    reader.join();

    EXPECT_EQ (wrongValues.load(), 0);
    EXPECT_GT (copied.load(), 0); // the race was really run with content to copy
    EXPECT_GT (snapshots.load(), copied.load());
}
