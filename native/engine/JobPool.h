#pragma once
// Worker threads that share one block's jobs (the channels' input stages) with the audio thread.
//
// The workers and the per-block counters live together in a Crew. A new crew is built and its
// threads started outside the engine's lock, the crews are exchanged under the lock (a pointer
// swap), and the old crew is stopped and joined after the lock is released, so that the audio
// callback skips at most the blocks that meet the swap itself. A worker only ever claims jobs
// from its own crew, so the threads of an old crew can never run a job of a new block.

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace vx
{

class JobPool
{
public:
    // Runs job `jobIndex` of the current block on thread context `threadIndex` (0 audio thread,
    // 1 .. 8 the workers).
    using Job = void (*) (void* context, int jobIndex, int threadIndex);
    // Work the audio thread may do between its jobs and while it waits for the workers' last
    // ones (never blocking); returns whether it did any.
    using Between = bool (*) (void* context);

    static constexpr int kMaxWorkers = 8;

    class Crew;

    class Helper : public juce::Thread
    {
    public:
        Helper (Crew& crew, int index);
        ~Helper() override;
        void run() override;

        // How long a worker that has run out of jobs watches for the next batch before it
        // sleeps on the crew's batch word, in microseconds.
        static constexpr int kWatchMicros = 200;

        int threadIndex() const noexcept { return index; }
        bool startedRealtime() const noexcept { return realtime; }

    private:
        friend class Crew;
        friend class JobPool;

        bool awaitBatch (std::uint32_t seenGeneration) const noexcept; // true: a new batch is out

        Crew& crew;
        const int index;
        bool realtime = false;
    };

    class Crew
    {
    public:
        Crew (void* context, Job job);
        ~Crew(); // stops and joins every worker

        int size() const noexcept { return (int) workers.size(); }
        const Helper& worker (int i) const { return *workers[(size_t) i]; }

        // Blocks handed to the workers so far (a block of one job is not).
        std::uint32_t blocksDispatched() const noexcept { return generation.load(); }

    private:
        friend class JobPool;
        friend class Helper;

        void dispatch (int numJobs, Between between) noexcept;
        // Wakes every worker asleep on `generation`. A futex wake (an atomic notify elsewhere)
        // takes no lock, so the audio thread never waits here for a worker that is itself
        // just falling asleep or waking up.
        void wakeSleepers() noexcept;
        // Worker: sleeps while `generation` still reads `seen`, at most `timeoutMs`.
        void sleepWhile (std::uint32_t seen, int timeoutMs) noexcept;
        void runJobs (std::uint32_t gen, int threadIndex, Between between = nullptr) noexcept;

        // Takes a job of queue q for `gen`: the owner from the front, others from the back.
        // Returns the job index, or -1 when the queue is empty or holds another block's jobs.
        int takeJob (int q, std::uint32_t gen, bool front) noexcept;

        void* const context;
        const Job job;
        std::vector<std::unique_ptr<Helper>> workers;
        // Every thread context has its own queue of the block's jobs: job j belongs to thread
        // j mod (workers + 1), so that a channel meets the same core, and finds its state in
        // that core's cache, block after block. A thread whose queue is empty takes the last
        // jobs of the others. Word: generation of the block (high 32 bits), then the next
        // unclaimed and the end position in the queue (16 bits each).
        struct alignas (64) Queue
        {
            std::atomic<std::uint64_t> word { 0 };
        };
        Queue queues[kMaxWorkers + 1];
        // Wraps; only equality matters. Also the word the sleeping workers wait on.
        std::atomic<std::uint32_t> generation { 0 };
        // Workers on their way into or inside a sleep: the audio thread makes the wake-up
        // system call only when this is not zero.
        std::atomic<int> sleepers { 0 };
        std::atomic<int> done { 0 };
        std::atomic<bool> quit { false };
    };

    JobPool() = default;
    JobPool (void* context, Job job) noexcept : context (context), job (job) {}
    ~JobPool(); // stops and joins the workers

    // The job of every block; set before the first crew is made.
    void setJob (void* newContext, Job newJob) noexcept
    {
        context = newContext;
        job = newJob;
    }

    // Workers for a logical CPU count: 1 below 2 CPUs, one fewer than the CPUs up to 8, then 8.
    static int workersForCpus (int numCpus) noexcept;
    // 0 when off, else workersForCpus of this machine.
    static int workersFor (bool on);

    // Message thread, outside any lock: `count` started workers (real-time when the system
    // allows, else at the highest ordinary priority) waiting for blocks of this pool's job;
    // null for 0.
    std::unique_ptr<Crew> makeCrew (int count) const;

    // Under the engine's lock: puts `next` in place and returns the crew it replaces, which the
    // caller destroys after leaving the lock. Neither allocates nor blocks.
    std::unique_ptr<Crew> exchange (std::unique_ptr<Crew> next) noexcept;

    int numWorkers() const noexcept { return crew != nullptr ? crew->size() : 0; }
    const Crew* current() const noexcept { return crew.get(); }

    // Audio thread: runs jobs 0 .. numJobs-1 (fewer than 65536 per thread context) of one block
    // with the workers and returns when all have finished. Job j goes first to context
    // j mod (workers + 1); a context with nothing left takes the others' last jobs. One job,
    // or no workers, runs directly on the calling thread (context 0).
    // `between`, when given, is called on the audio thread after each of its jobs and while it
    // waits.
    void run (int numJobs, Between between = nullptr) noexcept;

private:
    void* context = nullptr;
    Job job = nullptr;
    std::unique_ptr<Crew> crew;

    JUCE_DECLARE_NON_COPYABLE (JobPool)
};

} // namespace vx
