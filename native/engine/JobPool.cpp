#include "engine/JobPool.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <chrono>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
 #include <immintrin.h>
#endif

#if JUCE_LINUX
 #include <climits>
 #include <ctime>
 #include <linux/futex.h>
 #include <sys/prctl.h>
 #include <sys/syscall.h>
 #include <unistd.h>
#endif

namespace vx
{

namespace
{
constexpr std::uint64_t queueWord (std::uint32_t gen, std::uint32_t next, std::uint32_t end) noexcept
{
    return ((std::uint64_t) gen << 32) | ((std::uint64_t) (next & 0xffffu) << 16) | (end & 0xffffu);
}
constexpr std::uint32_t queueGeneration (std::uint64_t w) noexcept { return (std::uint32_t) (w >> 32); }
constexpr std::uint32_t queueNext (std::uint64_t w) noexcept { return (std::uint32_t) (w >> 16) & 0xffffu; }
constexpr std::uint32_t queueEnd (std::uint64_t w) noexcept { return (std::uint32_t) w & 0xffffu; }
} // namespace

//==============================================================================
JobPool::Helper::Helper (Crew& owner, int threadIndex)
    : juce::Thread ("VelmoMixer DSP " + juce::String (threadIndex)), crew (owner), index (threadIndex)
{
}

JobPool::Helper::~Helper()
{
    signalThreadShouldExit();
    crew.wakeSleepers();
    stopThread (1000);
}

void JobPool::Helper::run()
{
    // Jobs are the same strip code the audio thread runs with denormals flushed; a worker left
    // in the default mode would compute decaying tails as denormals, many times slower.
    const juce::ScopedNoDenormals noDenormals;
   #if JUCE_LINUX
    // The system keeps 15 characters of a thread name and refuses a longer one outright, so
    // JUCE's "VelmoMixer DSP n" never reaches it: tools (and the tests' allocation probe) are
    // given the 15-character form "VelmoMixer DSPn".
    prctl (PR_SET_NAME, ("VelmoMixer DSP" + juce::String (index)).toRawUTF8(), 0, 0, 0);
   #endif
    std::uint32_t seen = crew.generation.load (std::memory_order_acquire);
    while (! threadShouldExit())
    {
        // A wake-up costs the audio thread a system call and the worker tens of microseconds
        // before it runs: a worker that has just finished its jobs first watches for the next
        // batch (the returns of the same block, or the next block when blocks follow closely)
        // for a bounded time, and only then sleeps.
        bool fresh = awaitBatch (seen);
        while (! fresh)
        {
            // The timeout only bounds how long a stop request can go unnoticed.
            crew.sleepWhile (seen, 50);
            if (threadShouldExit() || crew.quit.load())
                return;
            fresh = crew.generation.load (std::memory_order_acquire) != seen;
        }
        if (threadShouldExit() || crew.quit.load())
            break;
        seen = crew.generation.load (std::memory_order_acquire);
        crew.runJobs (seen, index);
    }
}

bool JobPool::Helper::awaitBatch (std::uint32_t seen) const noexcept
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds (kWatchMicros);
    for (int k = 1;; ++k)
    {
        if (crew.generation.load (std::memory_order_acquire) != seen)
            return true;
        if (k % 32 == 0 && (std::chrono::steady_clock::now() >= until || threadShouldExit() || crew.quit.load()))
            return false;
       #if defined(__x86_64__) || defined(__i386__)
        _mm_pause();
       #endif
    }
}

//==============================================================================
JobPool::Crew::Crew (void* ctx, Job fn) : context (ctx), job (fn) {}

JobPool::Crew::~Crew()
{
    quit.store (true);
    for (auto& w : workers)
        w->signalThreadShouldExit();
    // A changed word ends every sleep at once (an atomic wait returns on nothing else); the
    // workers find no jobs under it and see the stop.
    generation.fetch_add (1);
    wakeSleepers();
    for (auto& w : workers)
        w->stopThread (1000);
    workers.clear();
}

void JobPool::Crew::sleepWhile (std::uint32_t seen, int timeoutMs) noexcept
{
    // Counted before the word is read again, and the audio thread publishes a batch before it
    // reads the count (both sequentially consistent): either it sees this sleeper and wakes
    // it, or the new batch is seen here. The futex itself only sleeps while the word still
    // holds `seen`, so a batch published in between is never slept through.
    sleepers.fetch_add (1);
    if (generation.load() == seen && ! quit.load())
    {
       #if JUCE_LINUX
        const timespec timeout { timeoutMs / 1000, (long) (timeoutMs % 1000) * 1000000L };
        static_assert (sizeof (generation) == sizeof (std::uint32_t) && std::atomic<std::uint32_t>::is_always_lock_free);
        syscall (SYS_futex, reinterpret_cast<std::uint32_t*> (&generation), FUTEX_WAIT_PRIVATE, seen, &timeout,
                 nullptr, 0);
       #else
        juce::ignoreUnused (timeoutMs); // a stop changes the word and wakes the sleepers
        generation.wait (seen);
       #endif
    }
    sleepers.fetch_sub (1);
}

void JobPool::Crew::wakeSleepers() noexcept
{
    if (sleepers.load() == 0)
        return;
   #if JUCE_LINUX
    syscall (SYS_futex, reinterpret_cast<std::uint32_t*> (&generation), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr,
             nullptr, 0);
   #else
    generation.notify_all();
   #endif
}

int JobPool::Crew::takeJob (int q, std::uint32_t gen, bool front) noexcept
{
    auto& word = queues[q].word;
    auto w = word.load (std::memory_order_acquire);
    for (;;)
    {
        const auto next = queueNext (w), end = queueEnd (w);
        if (queueGeneration (w) != gen || next >= end)
            return -1;
        const auto position = front ? next : end - 1;
        const auto taken = front ? queueWord (gen, next + 1, end) : queueWord (gen, next, end - 1);
        // A failed swap leaves the current word in w: try again with it.
        if (word.compare_exchange_weak (w, taken, std::memory_order_acq_rel, std::memory_order_acquire))
            return (int) position * (size() + 1) + q;
    }
}

void JobPool::Crew::runJobs (std::uint32_t gen, int threadIndex, Between between) noexcept
{
    const int queuesInUse = size() + 1;
    const int own = juce::jlimit (0, queuesInUse - 1, threadIndex);
    for (;;)
    {
        int j = takeJob (own, gen, true);
        for (int k = 1; j < 0 && k < queuesInUse; ++k)
            j = takeJob ((own + k) % queuesInUse, gen, false);
        if (j < 0)
            return;
        job (context, j, threadIndex);
        done.fetch_add (1, std::memory_order_release);
        if (between != nullptr)
            between (context);
    }
}

void JobPool::Crew::dispatch (int numJobs, Between between) noexcept
{
    const std::uint32_t gen = generation.load (std::memory_order_relaxed) + 1;

    // Every queue word carries the generation of its block: a worker still in its loop over the
    // previous block finds its generation gone from the words and its swaps fail, instead of
    // taking a job of this block on the previous block's terms.
    const int queuesInUse = size() + 1;
    done.store (0);
    for (int q = 0; q < queuesInUse; ++q)
        queues[q].word.store (queueWord (gen, 0, (std::uint32_t) ((numJobs - q + queuesInUse - 1) / queuesInUse)));
    generation.store (gen);
    wakeSleepers();

    runJobs (gen, 0, between);

    // Every job of the block must be finished before the audio thread goes on.
    int misses = 0;
    while (done.load (std::memory_order_acquire) < numJobs)
    {
        if (between != nullptr && between (context))
            misses = 0;
        else if (++misses >= 64)
        {
            misses = 0;
            std::this_thread::yield();
        }
    }
}

//==============================================================================
JobPool::~JobPool() { crew.reset(); }

int JobPool::workersForCpus (int numCpus) noexcept
{
    if (numCpus < 2)
        return 1;
    return std::min (numCpus - 1, kMaxWorkers);
}

int JobPool::workersFor (bool on)
{
    return on ? workersForCpus (juce::SystemStats::getNumCpus()) : 0;
}

std::unique_ptr<JobPool::Crew> JobPool::makeCrew (int count) const
{
    count = juce::jlimit (0, kMaxWorkers, count);
    if (count == 0 || job == nullptr)
        return nullptr;

    auto next = std::make_unique<Crew> (context, job);
    next->workers.reserve ((size_t) count);
    for (int i = 1; i <= count; ++i)
    {
        auto helper = std::make_unique<Helper> (*next, i);
        juce::Thread::RealtimeOptions options;
        options.priority = 9;
        helper->realtime = helper->startRealtimeThread (options);
        if (! helper->realtime && ! helper->startThread (juce::Thread::Priority::highest))
            continue;
        next->workers.push_back (std::move (helper));
    }
    return next;
}

std::unique_ptr<JobPool::Crew> JobPool::exchange (std::unique_ptr<Crew> next) noexcept
{
    crew.swap (next);
    return next;
}

void JobPool::run (int numJobs, Between between) noexcept
{
    if (numJobs <= 0)
        return;
    if (crew != nullptr && crew->size() > 0 && numJobs > 1)
    {
        crew->dispatch (numJobs, between);
        return;
    }
    if (job != nullptr)
        for (int i = 0; i < numJobs; ++i)
            job (context, i, 0);
}

} // namespace vx
