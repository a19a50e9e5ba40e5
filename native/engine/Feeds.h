#pragma once
// What the audio thread hands to slower readers without ever waiting for them: meters as
// atomics, single-producer single-consumer rings that drop when full, the spectrum and onset
// feeds and the timing incidents of each block.

#include <juce_core/juce_core.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

namespace vx
{

//==============================================================================
// One producer thread, one consumer thread. As with juce::AbstractFifo one slot always stays
// empty, so a ring of capacity C queues at most C - 1 entries. Each side copies first and then
// publishes its index, so the other side never sees a half-written entry.
template <typename T, int Capacity>
class SpscRing
{
    static_assert (Capacity >= 2, "a ring needs room for one entry and the empty slot");

public:
    SpscRing() : data ((size_t) Capacity) {}

    static constexpr int capacity() noexcept { return Capacity; }

    // Entries waiting for the consumer.
    int numReady() const noexcept
    {
        const int w = writePos.load (std::memory_order_acquire);
        const int r = readPos.load (std::memory_order_acquire);
        return w >= r ? w - r : w + Capacity - r;
    }

    // Entries the producer may still write.
    int freeSpace() const noexcept { return Capacity - 1 - numReady(); }

    // Producer: writes all n entries, or nothing when they do not fit. `fill (dest, offset, count)`
    // writes entries offset .. offset + count - 1 to dest; it is called at most twice because the
    // free region may wrap around the end of the storage.
    template <typename Fill>
    bool write (int n, Fill&& fill) noexcept
    {
        if (n <= 0)
            return n == 0;
        const int w = writePos.load (std::memory_order_relaxed);
        const int r = readPos.load (std::memory_order_acquire);
        const int used = w >= r ? w - r : w + Capacity - r;
        if (n > Capacity - 1 - used)
            return false;
        const int first = std::min (n, Capacity - w);
        fill (data.data() + w, 0, first);
        if (first < n)
            fill (data.data(), first, n - first);
        writePos.store ((w + n) % Capacity, std::memory_order_release);
        return true;
    }

    bool push (const T* src, int n) noexcept
    {
        return write (n, [src] (T* dest, int offset, int count) {
            std::copy (src + offset, src + offset + count, dest);
        });
    }

    bool push (const T& value) noexcept { return push (&value, 1); }

    // Consumer: hands up to maxCount waiting entries, oldest first, to `visit (const T*, count)`
    // (at most two calls), then frees them. Returns how many were read.
    template <typename Visit>
    int read (int maxCount, Visit&& visit) noexcept
    {
        const int r = readPos.load (std::memory_order_relaxed);
        const int w = writePos.load (std::memory_order_acquire);
        const int ready = w >= r ? w - r : w + Capacity - r;
        const int n = std::min (ready, std::max (maxCount, 0));
        if (n == 0)
            return 0;
        const int first = std::min (n, Capacity - r);
        visit (static_cast<const T*> (data.data() + r), first);
        if (first < n)
            visit (static_cast<const T*> (data.data()), n - first);
        readPos.store ((r + n) % Capacity, std::memory_order_release);
        return n;
    }

    int pop (T* dest, int maxCount) noexcept
    {
        return read (maxCount, [&dest] (const T* src, int count) { dest = std::copy (src, src + count, dest); });
    }

    bool pop (T& out) noexcept
    {
        return read (1, [&out] (const T* src, int) { out = *src; }) == 1;
    }

    // Empties the ring; only while neither side is running.
    void clear() noexcept
    {
        readPos.store (0);
        writePos.store (0);
    }

private:
    std::vector<T> data;
    std::atomic<int> readPos { 0 };  // owned by the consumer
    std::atomic<int> writePos { 0 }; // owned by the producer
};

//==============================================================================
// Peak meters: the audio thread raises, the reader takes the value and leaves 0 behind, so a
// peak between two reads is never lost. A NaN never raises a meter.
inline void raisePeak (std::atomic<float>& peak, float value) noexcept
{
    float current = peak.load (std::memory_order_relaxed);
    while (value > current && ! peak.compare_exchange_weak (current, value, std::memory_order_relaxed))
    {
    }
}

inline float takePeak (std::atomic<float>& peak) noexcept { return peak.exchange (0.0f); }

struct BlockLevel
{
    float peak = 0.0f;
    float rms = 0.0f;
};

// Peak of |x| and RMS (summed in double precision) over n samples; a null channel is silence.
BlockLevel measureLevel (const float* x, int n) noexcept;

// Peak left, RMS left, peak right, RMS right: peaks raised, RMS values overwritten.
void meterPeakRms (std::atomic<float> (&meter)[4], const float* left, const float* right, int n) noexcept;

// Peak left, peak right, raised.
void meterPeaks (std::atomic<float> (&meter)[2], const float* left, const float* right, int n) noexcept;

//==============================================================================
// Spectrum samples for the spectrum view: the mono sum of one source, written whole or not at all.
using SpectrumRing = SpscRing<float, 32768>;

// Writes (left[i] + right[i]) x 0.5 when all n fit; a null right channel counts as a copy of the
// left one, a null left channel writes nothing. Returns whether the block was written.
bool pushSpectrum (SpectrumRing& ring, const float* left, const float* right, int n) noexcept;

//==============================================================================
// Spectral-flux onsets of the master output, one value per 512 samples, for tempo detection.
using OnsetRing = SpscRing<float, 4096>;

struct OnsetFeed
{
    static constexpr int kFrame = 512;

    OnsetRing ring;
    float energy = 0.0f;      // sum of squares of the current frame
    int count = 0;            // samples in the current frame
    float previousLog = 0.0f; // log energy of the previous frame
    std::atomic<double> frameRate { 48000.0 / kFrame };

    void prepare (double sampleRate) noexcept { frameRate.store (sampleRate / kFrame); }

    // Audio thread, the master output after the master chain.
    void process (const float* left, const float* right, int n) noexcept;
};

//==============================================================================
// Timing incidents of the audio callback, for the diagnostics panel.
struct DiagKind
{
    // RecordDrop: a recorder block found its writer's ring full and was lost from the file.
    enum : int { Overrun = 0, Late = 1, Skipped = 2, NanReset = 3, RecordDrop = 4 };
};

struct DiagEvent
{
    double time = 0.0;       // block start, ms on the high-resolution millisecond counter
    int kind = 0;            // DiagKind
    float callbackMs = 0.0f; // processing time of the block
    float blockMs = 0.0f;    // duration of the block's audio
    float intervalMs = 0.0f; // since the previous block's start
    float worstMs = 0.0f;    // slowest unit's input-stage time
    int worstUnit = -1;      // -1 none, 0..31 input channel, 100..105 bus; RecordDrop: -1 master, 0..31 multitrack
};

using DiagRing = SpscRing<DiagEvent, 256>;

// The engine's counters and readouts that a block's timing updates.
struct DiagTargets
{
    DiagRing& ring;
    std::atomic<int>& overrunCount;
    std::atomic<int>& lateCount;
    std::atomic<float>& callbackMs;
    std::atomic<float>& peakLoad;
};

// Milliseconds between two high-resolution tick counts.
inline double ticksToMs (juce::int64 ticks) noexcept
{
    return juce::Time::highResolutionTicksToSeconds (ticks) * 1000.0;
}

// Overrun when the processing took longer than the block lasts, failing that Late when the block
// started more than 2.5 block lengths after the previous one; -1 for neither. Equality is neither.
inline int blockIncident (double callbackMs, double blockMs, double intervalMs) noexcept
{
    if (callbackMs > blockMs)
        return DiagKind::Overrun;
    if (intervalMs > 2.5 * blockMs)
        return DiagKind::Late;
    return -1;
}

struct WorstUnit
{
    float ms = 0.0f;
    int unit = -1;
};

// The slowest input stage of a block: input channels 0 .. numInputs-1, then buses 100 .. 105.
// `microsOf (unit)` gives that unit's input-stage time in microseconds; the first of equal
// times wins.
template <typename MicrosOf>
WorstUnit findWorstUnit (int numInputs, MicrosOf&& microsOf) noexcept
{
    WorstUnit worst;
    auto consider = [&] (int unit) {
        const float ms = (float) microsOf (unit) * 0.001f;
        if (ms > worst.ms)
            worst = { ms, unit };
    };
    for (int i = 0; i < numInputs; ++i)
        consider (i);
    for (int b = 100; b <= 105; ++b)
        consider (b);
    return worst;
}

// End of a processed block: stores callbackMs, raises peakLoad and, for an Overrun or Late
// block, counts it and queues its incident when the ring has room. Returns the incident kind
// or -1. The unit times are only read when there is an incident.
template <typename MicrosOf>
int recordBlockTiming (DiagTargets targets, double startMs, double callbackMs, double blockMs,
                       double intervalMs, int numInputs, MicrosOf&& microsOf) noexcept
{
    targets.callbackMs.store ((float) callbackMs);
    raisePeak (targets.peakLoad, (float) (callbackMs / std::max (blockMs, 0.01) * 100.0));

    const int kind = blockIncident (callbackMs, blockMs, intervalMs);
    if (kind < 0)
        return kind;

    const auto worst = findWorstUnit (numInputs, microsOf);
    (kind == DiagKind::Overrun ? targets.overrunCount : targets.lateCount).fetch_add (1);
    targets.ring.push (DiagEvent { startMs, kind, (float) callbackMs, (float) blockMs, (float) intervalMs,
                                   worst.ms, worst.unit });
    return kind;
}

// A block skipped because the structure lock was held: counted, and queued when there is room.
inline void recordSkippedBlock (DiagRing& ring, std::atomic<int>& skippedCount, double nowMs, double blockMs) noexcept
{
    skippedCount.fetch_add (1);
    ring.push (DiagEvent { nowMs, DiagKind::Skipped, 0.0f, (float) blockMs, 0.0f, 0.0f, -1 });
}

} // namespace vx
