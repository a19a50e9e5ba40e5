/*
 * Checks the rings, meters and timing records that the audio thread fills for slower readers. The
 * ring's rules come first because the spectrum, onset and incident feeds rest on them: one place
 * fewer than the capacity can be used, and a block goes in whole or is refused. A full ring drops
 * the new data and keeps the old, while meters and counters live outside it and go on being
 * updated. The last test runs the writers together under an allocation probe.
 */
#include "engine/Feeds.h"
#include "support/AllocCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <random>
#include <thread>
#include <vector>

using namespace vx;

namespace
{
// Fills a ring, tries one entry too many and drains it again. For C = 5, four entries fit and the
// fifth is refused without disturbing them.
template <int C>
void checkRingHoldsCapacityLessOne()
{
    SCOPED_TRACE (C);
    SpscRing<int, C> ring;
    for (int i = 0; i < C - 1; ++i)
        ASSERT_TRUE (ring.push (i));
    EXPECT_FALSE (ring.push (99));
    EXPECT_EQ (ring.numReady(), C - 1);
    EXPECT_EQ (ring.freeSpace(), 0);

    std::vector<int> out ((size_t) C, -1);
    // Asking for more than is queued is allowed; the return value tells how many entries were
    // copied.
    EXPECT_EQ (ring.pop (out.data(), C), C - 1);
    for (int i = 0; i < C - 1; ++i)
        EXPECT_EQ (out[(size_t) i], i);
    EXPECT_EQ (ring.numReady(), 0);
    EXPECT_EQ (ring.freeSpace(), C - 1);
}
} // namespace

TEST (Ring, HoldsCapacityLessOneEntries)
{
    // Capacity 2 holds a single entry, and 5 shows that the capacity need not be a power of two.
    checkRingHoldsCapacityLessOne<2>();
    checkRingHoldsCapacityLessOne<5>();
    checkRingHoldsCapacityLessOne<256>();
}

TEST (Ring, BlockWritesAreWholeOrNothingAcrossTheWrap)
{
    SpscRing<int, 8> ring;
    const int first[5] = { 1, 2, 3, 4, 5 };
    ASSERT_TRUE (ring.push (first, 5));
    int got[8] {};
    ASSERT_EQ (ring.pop (got, 4), 4); // read index 4, one entry left, six free

    const int big[7] = { 10, 11, 12, 13, 14, 15, 16 };
    EXPECT_FALSE (ring.push (big, 7)); // one more than the free space: nothing written
    EXPECT_EQ (ring.numReady(), 1);

    // Five entries were written before, so these six land at indices 5, 6, 7, 0, 1 and 2.
    ASSERT_TRUE (ring.push (big, 6)); // wraps past the end of the storage
    EXPECT_FALSE (ring.push (big, 1));

    std::vector<int> seen;
    int calls = 0;
    // The seven entries come as two runs, indices 4 to 7 and then 0 to 2, because the callback
    // gets pointers into contiguous storage.
    EXPECT_EQ (ring.read (100, [&] (const int* p, int n) {
        ++calls;
        seen.insert (seen.end(), p, p + n);
    }),
               7);
    EXPECT_EQ (calls, 2);
    EXPECT_EQ (seen, (std::vector<int> { 5, 10, 11, 12, 13, 14, 15 }));
    // Reading through the callback also frees the space, so the full ring takes entries again.
    EXPECT_TRUE (ring.push (0));
}

TEST (Ring, ConcurrentProducerAndConsumerLoseOnlyWhatWasDropped)
{
    SpscRing<int, 64> ring;
    constexpr int total = 200000;
    // Only the producer writes here, and the main thread reads it after the join, so it needs no
    // lock.
    std::vector<char> dropped ((size_t) total, 0);
    std::atomic<bool> finished { false };

    std::thread producer ([&] {
        std::minstd_rand rng (7);
        int next = 0;
        int block[9];
        while (next < total)
        {
            // The last block is cut to what remains, so next ends exactly at total.
            const int n = std::min (1 + (int) (rng() % 9), total - next);
            std::iota (block, block + n, next);
            // A refused block loses exactly its own n numbers, which is what lets the test predict
            // the received sequence.
            if (! ring.push (block, n))
                std::fill (dropped.begin() + next, dropped.begin() + next + n, 1);
            next += n;
        }
        finished = true;
    });

    std::vector<int> received;
    received.reserve (total);
    int buffer[16];
    for (;;)
    {
        // The flag must be read before draining. Read afterwards, it could turn true for a block
        // pushed just after the ring was found empty, and that tail would be lost.
        const bool last = finished.load();
        int n;
        while ((n = ring.pop (buffer, 16)) > 0)
            received.insert (received.end(), buffer, buffer + n);
        if (last)
            break;
        std::this_thread::yield();
    }
    producer.join();

    std::vector<int> expected;
    for (int i = 0; i < total; ++i)
        if (! dropped[(size_t) i])
            expected.push_back (i);
    // One comparison covers loss, duplicates and order.
    EXPECT_EQ (received, expected);
}

TEST (PeakMeter, RaisedToTheMaximumAndTakenByTheReader)
{
    std::atomic<float> peak { 0.0f };
    raisePeak (peak, 0.5f);
    raisePeak (peak, 0.25f);
    // A NaN must leave the peak as it is, or the meter would stick on it.
    raisePeak (peak, std::nanf (""));
    EXPECT_EQ (peak.load(), 0.5f);
    // Taking the peak returns it and sets it to zero, so each reading covers the time since the
    // last one.
    EXPECT_EQ (takePeak (peak), 0.5f);
    EXPECT_EQ (peak.load(), 0.0f);

    // Many raisers at once: the largest value survives.
    std::vector<std::thread> raisers;
    for (int t = 0; t < 4; ++t)
        raisers.emplace_back ([&peak, t] {
            // The top value 49999 comes from thread 3 at i = 12499. After that the values start
            // again from 0, so later, smaller raises must not replace it.
            for (int i = 0; i < 20000; ++i)
                raisePeak (peak, (float) ((i * 4 + t) % 50000));
        });
    for (auto& t : raisers)
        t.join();
    EXPECT_EQ (peak.load(), 49999.0f);
}

TEST (PeakMeter, MasterMeterPeaksAndRms)
{
    std::vector<float> left (480), right (480, 0.0f);
    // A period is 48 samples, so 480 samples hold ten whole periods and the RMS is 0.5 / sqrt 2.
    for (size_t i = 0; i < left.size(); ++i)
        left[i] = 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * (double) i / 48.0);
    right[100] = -0.75f;

    // The order is left peak, left RMS, right peak, right RMS. Peaks are held until read, but each
    // block overwrites the RMS, so both 0.3 values must go.
    std::atomic<float> meter[4] = { 0.9f, 0.3f, 0.0f, 0.3f };
    meterPeakRms (meter, left.data(), right.data(), 480);
    EXPECT_EQ (meter[0].load(), 0.9f); // a higher unread peak stays
    EXPECT_NEAR (meter[1].load(), 0.5f / std::sqrt (2.0f), 1e-5f);
    EXPECT_EQ (meter[2].load(), 0.75f);
    EXPECT_NEAR (meter[3].load(), 0.75f / std::sqrt (480.0f), 1e-6f);

    // An empty block gives an RMS of zero rather than a division by zero, and its source may be
    // null.
    meterPeakRms (meter, nullptr, right.data(), 0);
    EXPECT_EQ (meter[1].load(), 0.0f);
    EXPECT_EQ (meter[3].load(), 0.0f);

    std::atomic<float> rec[2] = { 0.0f, 0.0f };
    meterPeaks (rec, left.data(), nullptr, 480);
    EXPECT_NEAR (rec[0].load(), 0.5f, 1e-6f);
    EXPECT_EQ (rec[1].load(), 0.0f);
}

TEST (Spectrum, PushesTheMonoSumWholeOrNotAtAll)
{
    SpectrumRing ring;
    std::vector<float> l (20000), r (20000);
    for (size_t i = 0; i < l.size(); ++i)
    {
        l[i] = (float) i;
        r[i] = 1.0f;
    }
    ASSERT_TRUE (pushSpectrum (ring, l.data(), r.data(), 20000));
    EXPECT_FALSE (pushSpectrum (ring, l.data(), r.data(), 12768)); // free space is 12767
    EXPECT_EQ (ring.numReady(), 20000);

    std::vector<float> out (20000);
    ASSERT_EQ (ring.pop (out.data(), 20000), 20000);
    // The left sample is i and the right is 1, so each entry is their mean.
    for (size_t i = 0; i < out.size(); i += 997)
        EXPECT_EQ (out[i], ((float) i + 1.0f) * 0.5f);

    // Across the wrap, and a mono source (no right channel).
    ASSERT_TRUE (pushSpectrum (ring, l.data(), nullptr, 20000));
    // The write started at index 20000 of 32768, so entry 12767 is the last before the wrap and
    // 12768 the first after it. A mono source keeps its full level.
    ASSERT_EQ (ring.pop (out.data(), 20000), 20000);
    EXPECT_EQ (out[12767], 12767.0f);
    EXPECT_EQ (out[12768], 12768.0f);
    EXPECT_EQ (out[19999], 19999.0f);
    EXPECT_FALSE (pushSpectrum (ring, nullptr, r.data(), 10));
}

TEST (Onsets, OneFluxValuePerFrameRisingOnlyWithEnergy)
{
    OnsetFeed feed;
    // Before prepare the rate is that of 48000 Hz: 48000 / 512 = 93.75 frames a second.
    EXPECT_DOUBLE_EQ (feed.frameRate.load(), 93.75);
    feed.prepare (44100.0);
    EXPECT_DOUBLE_EQ (feed.frameRate.load(), 44100.0 / 512.0);

    std::vector<float> quiet (1024, 0.0f), loud (1024, 0.5f);
    // Frames are 512 samples long whatever the block size; the rest of a block waits for the next
    // call.
    feed.process (quiet.data(), quiet.data(), 1000); // first frame done, 488 samples pending
    EXPECT_EQ (feed.ring.numReady(), 1);
    feed.process (quiet.data(), quiet.data(), 24);  // second frame done
    feed.process (loud.data(), loud.data(), 1024);  // two loud frames
    feed.process (quiet.data(), quiet.data(), 512); // back to silence

    float flux[8] {};
    ASSERT_EQ (feed.ring.pop (flux, 8), 5);
    EXPECT_EQ (flux[0], 0.0f); // log10 (1e-9) = -9 is below the starting 0
    EXPECT_EQ (flux[1], 0.0f);
    // The loud frame's mean energy is 0.5 squared, or 0.25. Its logarithm, about -0.6, lies about
    // 8.4 above the silent frame's -9.
    EXPECT_NEAR (flux[2], std::log10 (0.25f + 1e-9f) + 9.0f, 1e-4f);
    // The second loud frame has the same energy as the first, so nothing rises.
    EXPECT_EQ (flux[3], 0.0f);
    EXPECT_EQ (flux[4], 0.0f); // falling energy is no onset
}

TEST (Onsets, AFullRingDropsNewValues)
{
    OnsetFeed feed;
    std::vector<float> x (512 * 100, 0.0f);
    // This makes 4500 frames for a ring with room for 4095.
    for (int i = 0; i < 45; ++i)
        feed.process (x.data(), x.data(), (int) x.size());
    EXPECT_EQ (feed.ring.numReady(), 4095);
    // Dropped values still end their frame, so no samples are left pending.
    EXPECT_EQ (feed.count, 0);
}

TEST (Incidents, OverrunAndLateRules)
{
    struct Case
    {
        int n;
        double rate;
    };
    for (auto c : { Case { 128, 48000.0 }, Case { 441, 44100.0 }, Case { 64, 96000.0 }, Case { 1, 48000.0 } })
    {
        SCOPED_TRACE (c.n);
        const double blockMs = 1000.0 * c.n / c.rate;
        // For 128 samples at 48000 Hz a block lasts 2.67 ms and the limit is 6.67 ms. The
        // nextafter calls step to the next double, showing that a time exactly on either limit is
        // no incident.
        const double limit = 2.5 * blockMs;
        EXPECT_EQ (blockIncident (blockMs, blockMs, blockMs), -1);
        EXPECT_EQ (blockIncident (0.0, blockMs, limit), -1);
        EXPECT_EQ (blockIncident (0.0, blockMs, std::nextafter (limit, 1e9)), DiagKind::Late);
        EXPECT_EQ (blockIncident (std::nextafter (blockMs, 1e9), blockMs, blockMs), DiagKind::Overrun);
        // This block is both too slow and late; the overrun takes precedence.
        EXPECT_EQ (blockIncident (2.0 * blockMs, blockMs, 10.0 * blockMs), DiagKind::Overrun);
    }
}

TEST (Incidents, CountedAndQueuedWithTheSlowestUnit)
{
    DiagRing ring;
    std::atomic<int> overruns { 0 }, lates { 0 }, skipped { 0 };
    std::atomic<float> callbackMs { 0.0f }, peakLoad { 0.0f };
    const DiagTargets targets { ring, overruns, lates, callbackMs, peakLoad };

    float micros[106] {};
    micros[1] = 700.0f;
    micros[2] = 700.0f; // a tie: the first keeps it
    micros[5] = 9000.0f; // beyond the block's channel count: ignored
    auto microsOf = [&] (int unit) { return micros[unit]; };

    // The times are callback 1 ms, block 2 ms and interval 2 ms, so the load is 50 percent. The
    // meters are updated even without an incident.
    EXPECT_EQ (recordBlockTiming (targets, 10.0, 1.0, 2.0, 2.0, 3, microsOf), -1);
    EXPECT_EQ (callbackMs.load(), 1.0f);
    EXPECT_EQ (peakLoad.load(), 50.0f);
    EXPECT_EQ (ring.numReady(), 0);

    EXPECT_EQ (recordBlockTiming (targets, 20.0, 3.0, 2.0, 2.0, 3, microsOf), DiagKind::Overrun);
    // Unit 103 counts although only three channels run, and its 800 microseconds beat the tied
    // 700.
    micros[103] = 800.0f;
    // With 2 ms blocks the late limit is 5 ms: 5.5 is late, while exactly 5.0 in the next call is
    // not.
    EXPECT_EQ (recordBlockTiming (targets, 30.0, 1.5, 2.0, 5.5, 3, microsOf), DiagKind::Late);
    EXPECT_EQ (recordBlockTiming (targets, 40.0, 0.5, 2.0, 5.0, 3, microsOf), -1);
    EXPECT_EQ (overruns.load(), 1);
    EXPECT_EQ (lates.load(), 1);
    EXPECT_EQ (callbackMs.load(), 0.5f);
    EXPECT_EQ (peakLoad.load(), 150.0f); // the highest load stays

    DiagEvent e[2];
    ASSERT_EQ (ring.pop (e, 2), 2);
    EXPECT_EQ (e[0].time, 20.0);
    EXPECT_EQ (e[0].kind, DiagKind::Overrun);
    EXPECT_EQ (e[0].callbackMs, 3.0f);
    EXPECT_EQ (e[0].blockMs, 2.0f);
    EXPECT_EQ (e[0].intervalMs, 2.0f);
    EXPECT_FLOAT_EQ (e[0].worstMs, 0.7f);
    EXPECT_EQ (e[0].worstUnit, 1);
    EXPECT_EQ (e[1].kind, DiagKind::Late);
    EXPECT_FLOAT_EQ (e[1].worstMs, 0.8f);
    EXPECT_EQ (e[1].worstUnit, 103);

    // A full ring drops the incident; the counters still count it.
    for (int i = 0; i < 255; ++i)
        recordSkippedBlock (ring, skipped, 1.0, 2.0);
    EXPECT_EQ (recordBlockTiming (targets, 50.0, 3.0, 2.0, 2.0, 0, microsOf), DiagKind::Overrun);
    recordSkippedBlock (ring, skipped, 1.0, 2.0);
    EXPECT_EQ (overruns.load(), 2);
    EXPECT_EQ (skipped.load(), 256);
    EXPECT_EQ (ring.numReady(), 255);
    ASSERT_TRUE (ring.pop (e[0]));
    EXPECT_EQ (e[0].kind, DiagKind::Skipped);
    EXPECT_EQ (e[0].blockMs, 2.0f);
    EXPECT_EQ (e[0].callbackMs, 0.0f);
    EXPECT_EQ (e[0].worstUnit, -1);

    // No unit slower than zero: none.
    EXPECT_EQ (findWorstUnit (0, [] (int) { return 0.0f; }).unit, -1);
}

TEST (Feeds, AudioThreadCallsAllocateNothing)
{
    SpectrumRing spectrum;
    OnsetFeed onsets;
    DiagRing diag;
    std::atomic<int> a { 0 }, b { 0 }, c { 0 };
    std::atomic<float> cb { 0.0f }, load { 0.0f }, meter[4] {}, rec[2] {};
    std::vector<float> x (8192, 0.25f);
    float micros[106] {};

    vxtest::AllocProbe probe;
    // The spectrum ring has room for three of these blocks, so the later rounds cover the refused
    // push as well.
    for (int block = 0; block < 8; ++block)
    {
        pushSpectrum (spectrum, x.data(), x.data(), 8192);
        onsets.process (x.data(), x.data(), 8192);
        meterPeakRms (meter, x.data(), x.data(), 8192);
        meterPeaks (rec, x.data(), x.data(), 8192);
        recordBlockTiming ({ diag, a, b, cb, load }, 1.0, 5.0, 1.0, 1.0, 32, [&] (int u) { return micros[u]; });
        recordSkippedBlock (diag, c, 1.0, 1.0);
    }
    EXPECT_EQ (probe.count(), 0);
}
