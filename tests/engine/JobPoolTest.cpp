#include "engine/JobPool.h"
#include "support/AllocCounter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <linux/capability.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#if defined(__SSE__)
 #include <xmmintrin.h>
#endif
#include <random>
#include <thread>

using namespace vx;

namespace
{
// Watches every job of every block: how often each ran, whether one ever ran twice at once,
// whether two jobs ever shared a thread context at once, and whether a job ran outside the
// block that handed it out.
struct Probe
{
    static constexpr int kMaxJobs = 64;

    std::atomic<int> block { 0 };
    std::atomic<int> runs[kMaxJobs] {};
    std::atomic<int> inFlight[kMaxJobs] {};
    std::atomic<int> contextBusy[JobPool::kMaxWorkers + 1] {};
    std::atomic<int> overlaps { 0 }, sharedContexts { 0 }, strayJobs { 0 }, badContexts { 0 };
    std::atomic<int> maxThreadIndex { 0 };
    std::atomic<int> spin { 0 }; // work per job, varied by the test

    static void job (void* context, int jobIndex, int threadIndex)
    {
        auto& p = *static_cast<Probe*> (context);
        if (threadIndex < 0 || threadIndex > JobPool::kMaxWorkers)
        {
            ++p.badContexts;
            return;
        }
        const int blockAtStart = p.block.load();
        if (p.inFlight[jobIndex].fetch_add (1) != 0)
            ++p.overlaps;
        if (p.contextBusy[threadIndex].fetch_add (1) != 0)
            ++p.sharedContexts;
        int seen = p.maxThreadIndex.load();
        while (threadIndex > seen && ! p.maxThreadIndex.compare_exchange_weak (seen, threadIndex))
        {
        }

        volatile int sink = 0;
        for (int i = 0, n = p.spin.load(); i < n; ++i)
            sink = sink + i;

        p.runs[jobIndex].fetch_add (1);
        p.contextBusy[threadIndex].fetch_sub (1);
        p.inFlight[jobIndex].fetch_sub (1);
        if (p.block.load() != blockAtStart)
            ++p.strayJobs;
    }

    // After a dispatch of n jobs: each ran exactly once and none is still running.
    bool blockWasExact (int n)
    {
        bool ok = true;
        for (int i = 0; i < kMaxJobs; ++i)
        {
            ok = ok && runs[i].load() == (i < n ? 1 : 0) && inFlight[i].load() == 0;
            runs[i] = 0;
        }
        return ok;
    }
};

// Jobs in two rounds of one job per thread; a job waits until every job of its round has
// started, and records the thread that ran it.
struct Rounds
{
    static constexpr int kMaxJobs = 2 * (JobPool::kMaxWorkers + 1);
    int threads = 1;
    std::atomic<int> started[2] {};
    std::atomic<int> ranOn[kMaxJobs] {};
    std::atomic<bool> timedOut { false };

    static void job (void* context, int jobIndex, int threadIndex)
    {
        auto& r = *static_cast<Rounds*> (context);
        r.ranOn[jobIndex] = threadIndex;
        auto& round = r.started[jobIndex / r.threads];
        ++round;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);
        while (round.load() < r.threads)
            if (std::chrono::steady_clock::now() > deadline)
            {
                r.timedOut = true;
                return;
            }
    }
};

bool threadIsRunning (const JobPool::Crew& crew)
{
    for (int i = 0; i < crew.size(); ++i)
        if (! crew.worker (i).isThreadRunning())
            return false;
    return crew.size() > 0;
}
} // namespace

TEST (JobPool, WorkerCountFollowsTheCpus)
{
    const std::pair<int, int> cases[] = { { 0, 1 }, { 1, 1 }, { 2, 1 }, { 3, 2 }, { 4, 3 },
                                          { 8, 7 }, { 9, 8 }, { 16, 8 }, { 64, 8 } };
    for (auto [cpus, workers] : cases)
        EXPECT_EQ (JobPool::workersForCpus (cpus), workers) << cpus;
    EXPECT_EQ (JobPool::workersFor (false), 0);
    EXPECT_EQ (JobPool::workersFor (true), JobPool::workersForCpus (juce::SystemStats::getNumCpus()));
}

TEST (JobPool, CrewsAreNamedAndStartedOutsideThePool)
{
    Probe probe;
    JobPool pool (&probe, &Probe::job);
    EXPECT_EQ (pool.makeCrew (0), nullptr);
    EXPECT_EQ (pool.makeCrew (20)->size(), 8);

    auto crew = pool.makeCrew (3);
    ASSERT_NE (crew, nullptr);
    ASSERT_EQ (crew->size(), 3);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (crew->worker (i).getThreadName(), "VelmoMixer DSP " + juce::String (i + 1));
        EXPECT_EQ (crew->worker (i).threadIndex(), i + 1);
    }
    EXPECT_TRUE (threadIsRunning (*crew)); // running, but not yet serving the pool
    EXPECT_EQ (pool.numWorkers(), 0);

    auto* raw = crew.get();
    EXPECT_EQ (pool.exchange (std::move (crew)), nullptr);
    EXPECT_EQ (pool.numWorkers(), 3);
    EXPECT_EQ (pool.current(), raw);

    // Swapping a crew out leaves its threads running: the caller joins them after its lock.
    auto old = pool.exchange (nullptr);
    EXPECT_EQ (old.get(), raw);
    EXPECT_TRUE (threadIsRunning (*old));
    EXPECT_EQ (pool.numWorkers(), 0);
}

TEST (JobPool, OneJobOrNoWorkersRunOnTheCallingThread)
{
    Probe probe;
    JobPool pool (&probe, &Probe::job);

    pool.run (5); // no crew: serial, context 0
    EXPECT_TRUE (probe.blockWasExact (5));
    EXPECT_EQ (probe.maxThreadIndex.load(), 0);

    pool.exchange (pool.makeCrew (3));
    pool.run (1);
    EXPECT_TRUE (probe.blockWasExact (1));
    EXPECT_EQ (probe.maxThreadIndex.load(), 0);
    EXPECT_EQ (pool.current()->blocksDispatched(), 0u); // no worker was woken

    pool.run (0);
    EXPECT_TRUE (probe.blockWasExact (0));
}

TEST (JobPool, StressEveryJobRunsExactlyOncePerBlock)
{
    // The job count grows and shrinks between blocks, with and without work per job, so that
    // workers are often still in their claim loop of the previous block when the next begins.
    for (int workers : { 1, 3, 8 })
    {
        SCOPED_TRACE (workers);
        Probe probe;
        JobPool pool (&probe, &Probe::job);
        pool.exchange (pool.makeCrew (workers));
        ASSERT_EQ (pool.numWorkers(), workers);

        std::minstd_rand rng (11u + (unsigned) workers);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (1500);
        int blocks = 0, failures = 0;
        while (blocks < 200000 && std::chrono::steady_clock::now() < deadline)
        {
            const int n = (int) (rng() % 33);
            probe.spin = (rng() % 4 == 0) ? (int) (rng() % 2000) : 0;
            probe.block = ++blocks;
            pool.run (n);
            if (! probe.blockWasExact (n))
                ++failures;
        }
        EXPECT_GT (blocks, 1000);
        EXPECT_EQ (failures, 0);
        EXPECT_EQ (probe.overlaps.load(), 0);
        EXPECT_EQ (probe.sharedContexts.load(), 0);
        EXPECT_EQ (probe.strayJobs.load(), 0);
        EXPECT_EQ (probe.badContexts.load(), 0);
        EXPECT_LE (probe.maxThreadIndex.load(), workers);
    }
}

// Job j belongs to thread j mod (workers + 1), so that a channel meets the same core block
// after block. Every job waits until all jobs of its round have started: a thread then holds
// one job at a time and may only steal once its own queue is empty, so the mapping is exact.
TEST (JobPool, EachThreadRunsItsOwnJobsFirst)
{
    // Every thread must hold a job at once: no more threads than a small machine has cores.
    for (int workers : { 1, 3 })
    {
        SCOPED_TRACE (workers);
        Rounds rounds;
        rounds.threads = workers + 1;
        JobPool pool (&rounds, &Rounds::job);
        pool.exchange (pool.makeCrew (workers));
        ASSERT_EQ (pool.numWorkers(), workers);
        // A worker takes part from the first block handed out after it started waiting.
        while (! threadIsRunning (*pool.current()))
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
        for (int block = 0; block < 20; ++block)
        {
            rounds.started[0] = rounds.started[1] = 0;
            pool.run (2 * rounds.threads);
            ASSERT_FALSE (rounds.timedOut.load());
            for (int j = 0; j < 2 * rounds.threads; ++j)
                ASSERT_EQ (rounds.ranOn[j].load(), j % rounds.threads) << "job " << j << ", block " << block;
        }
    }
}

TEST (JobPool, CrewsSwapUnderALockWhileBlocksRun)
{
    // An audio thread takes the spin lock with a single try per block, as the callback does;
    // the test swaps crews of different sizes under the same lock meanwhile.
    Probe probe;
    JobPool pool (&probe, &Probe::job);
    juce::SpinLock lock;
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 }, skipped { 0 }, failures { 0 };

    std::thread audio ([&] {
        std::minstd_rand rng (5);
        while (! stop.load())
        {
            const juce::SpinLock::ScopedTryLockType sl (lock);
            if (! sl.isLocked())
            {
                ++skipped;
                std::this_thread::yield();
                continue;
            }
            const int n = (int) (rng() % 33);
            probe.block = blocks.fetch_add (1) + 1;
            pool.run (n);
            if (! probe.blockWasExact (n))
                ++failures;
        }
    });

    const int sizes[] = { 3, 0, 8, 1, 2, 8, 0, 5 };
    juce::int64 longestHoldTicks = 0;
    for (int round = 0; round < 3; ++round)
        for (int size : sizes)
        {
            auto next = pool.makeCrew (size);
            const int before = blocks.load();
            while (blocks.load() < before + 50)
                std::this_thread::yield();
            std::unique_ptr<JobPool::Crew> old;
            {
                const juce::SpinLock::ScopedLockType sl (lock);
                const auto t0 = juce::Time::getHighResolutionTicks();
                old = pool.exchange (std::move (next));
                longestHoldTicks = std::max (longestHoldTicks, juce::Time::getHighResolutionTicks() - t0);
            }
            EXPECT_EQ (pool.numWorkers(), size);
            if (old != nullptr)
            {
                EXPECT_TRUE (threadIsRunning (*old)); // joined only now, after the lock
            }
            old.reset();
        }
    stop = true;
    audio.join();

    EXPECT_EQ (failures.load(), 0);
    EXPECT_EQ (probe.overlaps.load(), 0);
    EXPECT_EQ (probe.sharedContexts.load(), 0);
    EXPECT_EQ (probe.strayJobs.load(), 0);
    EXPECT_LT (juce::Time::highResolutionTicksToSeconds (longestHoldTicks), 0.01); // a pointer swap
}

TEST (JobPool, DispatchAllocatesNothing)
{
    Probe probe;
    JobPool pool (&probe, &Probe::job);
    pool.exchange (pool.makeCrew (3));
    pool.run (8); // first block outside the probe

    vxtest::AllocProbe alloc;
    for (int i = 0; i < 200; ++i)
        pool.run (1 + i % 32);
    EXPECT_EQ (alloc.count(), 0);
}

namespace
{
// What the jobs of one block saw of their thread: whether a worker ran one, and whether the
// processor flushed denormals there (MXCSR flush-to-zero and denormals-are-zero).
struct FpProbe
{
    std::atomic<int> workerJobs { 0 }, workerJobsWithoutFtz { 0 };

    static void job (void* context, int, int threadIndex)
    {
        auto& p = *static_cast<FpProbe*> (context);
        // Long enough for the workers to claim a share of the block.
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
        if (threadIndex == 0)
            return;
        ++p.workerJobs;
        if (! flushesDenormals())
            ++p.workerJobsWithoutFtz;
    }

    static bool flushesDenormals()
    {
       #if defined(__SSE__)
        return (_mm_getcsr() & 0x8040u) == 0x8040u;
       #else
        volatile float tiny = 1.0e-38f;
        return tiny * 1.0e-3f == 0.0f;
       #endif
    }
};
} // namespace

TEST (JobPool, WorkersFlushDenormalsLikeTheAudioThread)
{
    // The crew is made from a thread in the default mode, whose mode new threads inherit.
    ASSERT_FALSE (FpProbe::flushesDenormals());
    FpProbe probe;
    JobPool pool (&probe, &FpProbe::job);
    pool.exchange (pool.makeCrew (3));
    for (int b = 0; b < 4; ++b)
        pool.run (12);
    EXPECT_GT (probe.workerJobs.load(), 0);
    EXPECT_EQ (probe.workerJobsWithoutFtz.load(), 0);
    EXPECT_FALSE (FpProbe::flushesDenormals()); // the calling thread's mode is its own
}

TEST (JobPool, WorkersReportTheSchedulingTheyGot)
{
    // Real time where the system grants it, else an ordinary thread: either way the worker runs
    // and says which it got, and the flag matches the scheduler the thread really has.
    Probe probe;
    JobPool pool (&probe, &Probe::job);
    auto crew = pool.makeCrew (2);
    ASSERT_NE (crew, nullptr);
    ASSERT_EQ (crew->size(), 2);
    for (int i = 0; i < crew->size(); ++i)
    {
        const auto& w = crew->worker (i);
        int policy = -1;
        sched_param param {};
        ASSERT_EQ (pthread_getschedparam ((pthread_t) w.getThreadId(), &policy, &param), 0);
        EXPECT_EQ (w.startedRealtime(), policy == SCHED_RR) << "policy " << policy;
        if (w.startedRealtime())
        {
            EXPECT_GT (param.sched_priority, 0);
        }
    }
}

TEST (JobPool, WorkersFallBackToOrdinaryThreadsWhenRealTimeIsRefused)
{
    // A thread without the right to real-time scheduling (no CAP_SYS_NICE, a real-time
    // priority limit of 0) makes the crew: the workers start as ordinary threads and serve.
    rlimit saved {};
    ASSERT_EQ (getrlimit (RLIMIT_RTPRIO, &saved), 0);
    rlimit none = saved;
    none.rlim_cur = 0;
    ASSERT_EQ (setrlimit (RLIMIT_RTPRIO, &none), 0);

    FpProbe probe;
    JobPool pool (&probe, &FpProbe::job);
    std::unique_ptr<JobPool::Crew> crew;
    std::thread maker ([&] {
        // Capabilities belong to each thread: only this one (and what it starts) loses it.
        __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
        __user_cap_data_struct data[2] {};
        if (syscall (SYS_capget, &header, data) == 0)
        {
            data[CAP_SYS_NICE / 32].effective &= ~(1u << (CAP_SYS_NICE % 32));
            syscall (SYS_capset, &header, data);
        }
        crew = pool.makeCrew (2);
    });
    maker.join();
    setrlimit (RLIMIT_RTPRIO, &saved);

    ASSERT_NE (crew, nullptr);
    ASSERT_EQ (crew->size(), 2);
    for (int i = 0; i < crew->size(); ++i)
    {
        const auto& w = crew->worker (i);
        EXPECT_FALSE (w.startedRealtime());
        EXPECT_TRUE (w.isThreadRunning());
        int policy = -1;
        sched_param param {};
        ASSERT_EQ (pthread_getschedparam ((pthread_t) w.getThreadId(), &policy, &param), 0);
        EXPECT_EQ (policy, SCHED_OTHER);
    }
    pool.exchange (std::move (crew));
    for (int b = 0; b < 4; ++b)
        pool.run (12);
    EXPECT_GT (probe.workerJobs.load(), 0);
}

TEST (JobPool, WorkersCarryTheirNameIntoTheSystem)
{
    // What tools and the allocation probe see of a worker: the system's 15-character name.
    Probe probe;
    JobPool pool (&probe, &Probe::job);
    auto crew = pool.makeCrew (2);
    ASSERT_NE (crew, nullptr);
    for (int i = 0; i < crew->size(); ++i)
    {
        const auto expected = "VelmoMixer DSP" + std::to_string (i + 1);
        char name[16] = {};
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds (2);
        while (std::chrono::steady_clock::now() < until)
        {
            pthread_getname_np ((pthread_t) crew->worker (i).getThreadId(), name, sizeof (name));
            if (expected == name)
                break;
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        EXPECT_EQ (std::string (name), expected);
    }
}

// The audio thread's work between its jobs runs on the calling thread only, during the block,
// and still sees every job once.
TEST (JobPool, BetweenRunsOnTheCallingThreadDuringTheBlock)
{
    struct Watch : Probe
    {
        std::thread::id caller;
        std::atomic<int> calls { 0 }, foreign { 0 };
        std::atomic<bool> inRun { false };
        std::atomic<int> outside { 0 };
        static bool between (void* context)
        {
            auto& w = *static_cast<Watch*> (context);
            ++w.calls;
            if (std::this_thread::get_id() != w.caller)
                ++w.foreign;
            if (! w.inRun.load())
                ++w.outside;
            return false;
        }
    } watch;
    watch.caller = std::this_thread::get_id();
    JobPool pool (&watch, &Probe::job);
    pool.exchange (pool.makeCrew (3));
    watch.spin = 500;
    int failures = 0;
    for (int b = 0; b < 300; ++b)
    {
        watch.block = b + 1;
        watch.inRun = true;
        pool.run (12, &Watch::between);
        watch.inRun = false;
        failures += watch.blockWasExact (12) ? 0 : 1;
    }
    EXPECT_EQ (failures, 0);
    // Not how often it ran: on a busy machine the real-time workers may take every job of a
    // block before the calling thread gets the processor back.
    EXPECT_EQ (watch.foreign.load(), 0);
    EXPECT_EQ (watch.outside.load(), 0);
}
