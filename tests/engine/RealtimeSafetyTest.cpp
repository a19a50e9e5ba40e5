// What the audio thread may do in a block: no allocation (on it or on the pool's workers), no
// call that can sleep (the pool wakes its workers without a lock), and recorder blocks handed
// over without waiting, a full ring dropping the block as a counted incident. The kernel's own
// count of the thread's sleeps checks what the interposers cannot see.
#include "EngineFixtures.h"
#include "engine/Presets.h"
#include "engine/Recording.h"
#include "support/AllocCounter.h"
#include "support/BlockingProbe.h"

#include <condition_variable>
#include <mutex>
#include <random>
#include <thread>

#include <sys/resource.h>

using namespace vx;
using namespace vxtest;

namespace
{
struct TempDir
{
    juce::File dir = juce::File::createTempFile ("vx-rt");
    TempDir() { dir.createDirectory(); }
    ~TempDir() { dir.deleteRecursively(); }
};

juce::File writeTone (const juce::File& f, int frames, double rate)
{
    juce::WavAudioFormat wav;
    auto* stream = new juce::FileOutputStream (f);
    std::unique_ptr<juce::AudioFormatWriter> w (wav.createWriterFor (stream, rate, 2, 24, {}, 0));
    if (w == nullptr)
    {
        delete stream;
        return {};
    }
    juce::AudioBuffer<float> b (2, frames);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < frames; ++i)
            b.setSample (c, i, 0.2f * (float) std::sin (0.03 * i));
    w->writeFromAudioSampleBuffer (b, 0, frames);
    return f;
}

// Everything that runs beside the strips: master and multitrack recorders, the player (looping,
// from a file at another rate), a looping pad and the worker pool.
void runEverything (Console& con, const juce::File& folder)
{
    auto& e = con.e;
    for (int i = 4; i < 8; ++i)
    {
        neutralStrip (e, e.channel (i));
        e.channel (i).params.setClamped (ch::inputCh, (float) (i % 4));
    }
    e.channel (7).params.setClamped (ch::inputCh, -3.0f); // one channel takes the player
    for (int k = 0; k < 4; ++k)
        con.setInput (k, sine ((int) con.device.in[0].size(), 0.2f, 200.0f * (float) (k + 1)));

    e.recorder = createRecorderWriter (folder.getChildFile ("master.wav"), 48000.0, e.recorderThread);
    ASSERT_NE (e.recorder, nullptr);
    {
        const juce::ScopedLock sl (e.recorderLock);
        e.recorderWriter = e.recorder.get();
    }
    ASSERT_TRUE (e.startMultitrack (folder.getChildFile ("multi")));

    ASSERT_TRUE (e.loadPlayerFile (writeTone (folder.getChildFile ("bed.wav"), 30000, 44100.0)));
    e.masterRack.setClamped (ms::playerLoop, 1.0f);
    e.playerPlay (true);

    auto& pad = e.pads[0];
    pad.sample.setSize (1, 5000);
    for (int i = 0; i < 5000; ++i)
        pad.sample.setSample (0, i, 0.1f * (float) std::sin (0.05 * i));
    pad.length = 5000;
    pad.loop = true;
    pad.mode = 1;
    e.padPress (0, 1.0f);

    e.masterRack.setClamped (ms::multiCore, 1.0f);
    e.setMultiCore (true);
    ASSERT_GT (e.jobPool.numWorkers(), 0);
}

// Paced blocks until the player's read-ahead has filled and every path has run once.
void warmUp (Console& con)
{
    for (int b = 0; b < 100; ++b)
    {
        con.block();
        std::this_thread::sleep_for (std::chrono::microseconds (300));
    }
}

// Times the calling thread gave up its core because it had to wait (the kernel's count of
// voluntary context switches), whatever call made it wait.
long voluntarySwitches()
{
    rusage usage {};
    getrusage (RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
}
} // namespace

// The probe itself: each kind of call that can sleep is seen, try-locks are not, and locks of
// an allowed object count apart. A juce::WaitableEvent::signal, as a threaded writer's wake-up
// of its thread makes, is a mutex lock.
TEST (RealtimeSafety, BlockingProbeSeesEveryKindOfSleepingCall)
{
    if (! BlockingProbe::available())
        GTEST_SKIP() << "the probes need the test binary's interposers";
    std::mutex m;
    std::condition_variable cv;
    juce::WaitableEvent event;
    juce::CriticalSection cs;
    std::atomic<int> word { 1 };
    BlockingProbe probe;
    {
        std::unique_lock<std::mutex> l (m);
        cv.wait_for (l, std::chrono::microseconds (10));
    }
    event.signal();
    cs.tryEnter();
    cs.exit();
    word.wait (0); // returns at once: the value differs, so no futex wait
    auto c = probe.counts();
    EXPECT_EQ (c.mutexLocks, 2);
    EXPECT_EQ (c.condWaits, 1);
    EXPECT_EQ (c.futexWaits, 0);

    probe.allow (&event, sizeof (event));
    event.signal();
    c = probe.counts();
    EXPECT_EQ (c.mutexLocks, 2);
    EXPECT_EQ (c.allowedLocks, 1);

    std::thread waker ([&] {
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
        word = 0;
        word.notify_all();
    });
    word.wait (1); // sleeps in a futex wait made through syscall()
    waker.join();
    EXPECT_GE (probe.counts().futexWaits, 1);
}

TEST (RealtimeSafety, FullRecorderRingsDropBlocksAsCountedIncidents)
{
    TempDir temp;
    Console con (512, 2);
    auto& e = con.e;
    con.fill (0, 0.1f);
    con.fill (1, 0.1f);
    // A recorder thread that never runs: nothing drains the rings.
    juce::TimeSliceThread idle ("idle recorder");
    auto master = createRecorderWriter (temp.dir.getChildFile ("m.wav"), 48000.0, idle);
    e.channel (1).multitrackWriter = createRecorderWriter (temp.dir.getChildFile ("c.wav"), 48000.0, idle);
    e.recorderWriter = master.get();
    e.multitrackActive = true;

    const int fits = kRecorderBufferSamples / 512; // blocks each ring takes
    for (int b = 0; b < fits + 3; ++b)
        con.block();

    EXPECT_EQ (e.recordDropCount.load(), 6);
    int masterDrops = 0, channelDrops = 0;
    DiagEvent ev;
    while (e.popIncident (ev))
    {
        if (ev.kind != DiagKind::RecordDrop)
            continue;
        EXPECT_NEAR (ev.blockMs, 1000.0f * 512 / 48000, 1e-3);
        masterDrops += ev.worstUnit == -1 ? 1 : 0;
        channelDrops += ev.worstUnit == 1 ? 1 : 0;
    }
    EXPECT_EQ (masterDrops, 3);
    EXPECT_EQ (channelDrops, 3);
    EXPECT_EQ (master->droppedBlocks(), 3);

    e.multitrackActive = false;
    e.recorderWriter = nullptr;
    e.channel (1).multitrackWriter.reset();
}

TEST (RealtimeSafety, BlockWithRecordersPlayerPadsAndPoolTakesNoBlockingCall)
{
    if (! BlockingProbe::available())
        GTEST_SKIP() << "the probes need the test binary's interposers";
    TempDir temp;
    Console con (128, 4);
    runEverything (con, temp.dir);
    warmUp (con);
    auto& e = con.e;
    ASSERT_TRUE (e.player.isPlaying());
    const auto playedBefore = e.player.getNextReadPosition();
    const auto dispatchedBefore = e.jobPool.current()->blocksDispatched();
    const int workers = e.jobPool.numWorkers();

    BlockingCounts counts;
    long allocs = 0, workerAllocs = 0;
    {
        AllocProbe alloc;
        BlockingProbe probe;
        for (int b = 0; b < 200; ++b)
            con.block();
        counts = probe.counts();
        allocs = alloc.count();
        workerAllocs = alloc.workerCount();
    }
    const long dispatched = (long) (e.jobPool.current()->blocksDispatched() - dispatchedBefore);

    EXPECT_EQ (counts.mutexLocks, 0);
    EXPECT_EQ (counts.timedLocks, 0);
    EXPECT_EQ (counts.rwLocks, 0);
    EXPECT_EQ (counts.condWaits, 0);
    EXPECT_EQ (counts.semWaits, 0);
    EXPECT_EQ (counts.futexWaits, 0);
    // Every block hands its input stages to the workers; blocks with two or more effect returns
    // awake hand those out as a second batch.
    EXPECT_GE (dispatched, 200);
    EXPECT_LE (dispatched, 400);
    EXPECT_EQ (counts.allowedLocks, 0);
    EXPECT_GT (workers, 0);
    EXPECT_EQ (allocs, 0);
    EXPECT_EQ (workerAllocs, 0);

    // Everything did run: the player went on without a gap (looping past its end), pads sound,
    // nothing was dropped.
    EXPECT_EQ (e.player.getNextReadPosition(), (playedBefore + 200 * 128) % e.player.getTotalLength());
    EXPECT_TRUE (e.pads[0].playing.load());
    EXPECT_EQ (e.recordDropCount.load(), 0);
    EXPECT_EQ (e.skippedCount.load(), 0);
}

// The acceptance run: every insert type loaded (and a hosted plug-in) while another thread
// changes values, presets, types and the channel count; the audio thread neither allocates
// (nor do the workers) nor takes a blocking call beyond the pool's wake-ups.
TEST (RealtimeSafety, ProbesPassWithEveryInsertTypeWhileAnotherThreadEdits)
{
    if (! BlockingProbe::available())
        GTEST_SKIP() << "the probes need the test binary's interposers";
    TempDir temp;
    Console con (128, 4);
    auto& e = con.e;
    while (e.numChannels.load() < 28)
        e.addChannel();
    for (int i = 0; i < 28; ++i)
    {
        auto& c = e.channel (i);
        c.params.setClamped (ch::fader, 0.0f);
        c.params.setClamped (ch::inputCh, (float) (i % 4));
        c.params.setClamped (ch::sendLevel (i % 4), 30.0f);
    }
    // Types 1 .. 54 spread over the slots, type 7 as a hosted plug-in.
    int type = 1;
    for (int i = 0; i < 28 && type < kNumFxTypes; ++i)
        for (int s = 0; s < 2 && type < kNumFxTypes; ++s, ++type)
        {
            if (type == 7)
            {
                auto plug = std::make_unique<TestPlugin> (2, 2);
                plug->setRateAndBufferSizeDetails (48000.0, MixerEngine::kMaxBlock);
                plug->prepareToPlay (48000.0, MixerEngine::kMaxBlock);
                e.channel (i).inserts[s].plugin = std::move (plug);
                e.channel (i).inserts[s].type = 7;
                continue;
            }
            e.setInsertType (e.channel (i).inserts[s], type, true);
        }
    e.setInsertType (e.masterInserts[0], 40, true);
    runEverything (con, temp.dir);
    for (int b = 0; b < 30; ++b)
        con.block();

    std::atomic<bool> stop { false };
    std::atomic<int> edits { 0 };
    std::thread editor ([&] {
        std::mt19937 rng (7);
        auto pick = [&] (int n) { return (int) (rng() % (unsigned) n); };
        auto any = [&] (float lo, float hi) { return lo + (hi - lo) * (float) (rng() % 10001) / 10000.0f; };
        while (! stop.load())
        {
            const int live = e.numChannels.load();
            auto& c = e.channel (pick (live));
            switch (pick (6))
            {
                case 0: // a channel value within its row
                {
                    const int row = pick (kNumChannelParams);
                    if (row != ch::inputCh && row != ch::numInserts)
                        c.params.setClamped (row, any (chDefs[row].min, chDefs[row].max));
                    break;
                }
                case 1: // an insert value within its row, or within another type's
                {
                    auto& slot = c.inserts[pick (2)];
                    const auto& row = fxRow (pick (3) == 0 ? pick (kNumFxTypes) : slot.type.load());
                    const int p = pick (kFxSlotParams);
                    if (p < (int) row.params.size())
                        slot.params[p].store (any (row.params[(size_t) p].min, row.params[(size_t) p].max));
                    break;
                }
                case 2: // another type, never over the hosted plug-in
                {
                    auto& slot = c.inserts[pick (2)];
                    const int next = 1 + pick (kNumFxTypes - 1);
                    if (slot.plugin == nullptr)
                        e.setInsertType (slot, next == 7 ? 8 : next, pick (2) == 0);
                    break;
                }
                case 3:
                    if (c.inserts[0].plugin == nullptr && c.inserts[1].plugin == nullptr)
                        applyFactoryChannelPreset (e, c, pick ((int) factoryChannelPresets().size()));
                    break;
                case 4:
                    applyMasterPreset (e, pick ((int) masterPresets().size()));
                    break;
                case 5: // channel count
                    if (pick (2) == 0 && live < 32)
                    {
                        const int added = e.addChannel();
                        if (added >= 0)
                            e.channel (added).params.setClamped (ch::inputCh, (float) (added % 4));
                    }
                    else if (live > 20)
                        e.removeChannel (pick (live));
                    break;
            }
            ++edits;
            std::this_thread::sleep_for (std::chrono::microseconds (50));
        }
    });

    BlockingCounts counts;
    long allocs = 0, workerAllocs = 0;
    long dispatched = 0;
    int workers = 0;
    {
        const auto* crew = e.jobPool.current();
        workers = crew->size();
        const auto before = crew->blocksDispatched();
        AllocProbe alloc;
        BlockingProbe probe;
        // Paced like device blocks, so the editor gets the structure lock between them; at
        // least 400 blocks and 200 edits.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);
        for (int b = 0; (b < 400 || edits.load() < 200) && std::chrono::steady_clock::now() < deadline; ++b)
        {
            con.block();
            std::this_thread::sleep_for (std::chrono::microseconds (100));
        }
        counts = probe.counts();
        allocs = alloc.count();
        workerAllocs = alloc.workerCount();
        dispatched = (long) (crew->blocksDispatched() - before);
        stop = true;
    }
    editor.join();

    EXPECT_GE (edits.load(), 200);
    EXPECT_EQ (counts.blocking(), 0) << "mutex " << counts.mutexLocks << ", timed " << counts.timedLocks << ", rw "
                                     << counts.rwLocks << ", cond " << counts.condWaits << ", sem " << counts.semWaits
                                     << ", futex " << counts.futexWaits;
    EXPECT_GT (dispatched, 0);
    EXPECT_GT (workers, 0);
    EXPECT_EQ (allocs, 0);
    EXPECT_EQ (workerAllocs, 0);
}

// The kernel's count: across 2,000 pooled blocks with recorders, player and pads running, the
// audio thread never sleeps inside a block. The blocks come back to back and after pauses
// about the workers' watch time, so that batches meet workers that watch, that are falling
// asleep, that sleep and that are waking up (a wake-up that locks would meet a worker holding
// its lock there now and then).
TEST (RealtimeSafety, PooledBlocksNeverPutTheAudioThreadToSleep)
{
    TempDir temp;
    Console con (128, 4);
    runEverything (con, temp.dir);
    warmUp (con);
    auto& e = con.e;
    const auto dispatchedBefore = e.jobPool.current()->blocksDispatched();
    std::mt19937 rng (37);
    long switches = 0;
    int worstBlock = -1;
    for (int b = 0; b < 2000; ++b)
    {
        const int pauseMicros = (int) (rng() % 4) == 0 ? 0 : 120 + (int) (rng() % 260);
        if (pauseMicros > 0)
            std::this_thread::sleep_for (std::chrono::microseconds (pauseMicros));
        const long before = voluntarySwitches();
        con.block();
        const long slept = voluntarySwitches() - before;
        if (slept > 0 && worstBlock < 0)
            worstBlock = b;
        switches += slept;
    }
    EXPECT_EQ (switches, 0) << "first in block " << worstBlock;
    EXPECT_GE ((long) (e.jobPool.current()->blocksDispatched() - dispatchedBefore), 2000);
    EXPECT_EQ (e.recordDropCount.load(), 0);
    EXPECT_TRUE (e.pads[0].playing.load());
    EXPECT_TRUE (e.player.isPlaying());
}
