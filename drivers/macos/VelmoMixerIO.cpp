// The running half of the driver: starting and stopping I/O, the zero time stamps of the one
// clock both devices share, the loopback ring every writer fills and every reader drains, the
// configuration changes the driver asks for, and the law of the volume controls.
#include "VelmoMixer.h"
#include "linux/Platform.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace vm {

namespace {

// Guards the time-stamp state. The critical section is a handful of arithmetic operations, so
// the I/O threads spin instead of sleeping on a lock.
class SpinMutex
{
public:
    // The inner loop waits on relaxed reads, so spinning threads do not keep claiming the cache
    // line for writing. The acquire here pairs with the release in unlock, and the lower-case
    // names let std::lock_guard take this type.
    void lock() noexcept
    {
        while (flag.test_and_set (std::memory_order_acquire))
            while (flag.test (std::memory_order_relaxed))
                __builtin_ia32_pause();
    }
    void unlock() noexcept { flag.clear (std::memory_order_release); }

private:
    std::atomic_flag flag = ATOMIC_FLAG_INIT;
};

SpinMutex gDevice_IOMutex;

// computeTicksPerFrame stores both rates under the state mutex, but the time-stamp call reads them
// without it, hence the atomics.
std::atomic<double> gDevice_HostTicksPerFrame { 0.0 };
std::atomic<double> gDevice_AdjustedTicksPerFrame { 0.0 };
uint64_t gDevice_NumberTimeStamps = 0;
uint64_t gDevice_AnchorHostTime = 0;
// Ticks from the anchor to the latest zero time stamp, kept as a double so that fractions of a
// tick add up over the periods instead of being cut off at each one.
double gDevice_PreviousTicks = 0.0;

std::atomic<float*> gRingBuffer { nullptr };
// Sample time just past the latest written block; a read is fresh when it ends at or before it.
std::atomic<double> lastOutputSampleTime { 0.0 };
// Set by each write and taken down by the first starved or muted read, so a long silence asks for
// one wipe, not one per cycle.
std::atomic<bool> isBufferClear { false };

// A reader that finds nothing fresh asks for the ring to be wiped; the next write does it, on
// the writer's own thread, so that the wipe can never erase frames a writer on another thread
// has just put there. It keeps what was written after the reader looked (from gWipeKeepFrom).
std::atomic<bool> gWipeRequested { false };
std::atomic<double> gWipeKeepFrom { 0.0 };

static_assert (std::atomic<double>::is_always_lock_free && std::atomic<float>::is_always_lock_free);

// Ring frame of a sample time: a floor modulo, so negative times of the first cycles land at
// the end of the ring.
inline uint32_t ringIndex (double sampleTime)
{
    // The floor makes -0.5 frame -1, and the mask turns -1 into 65535. The mask is a modulo only
    // while kRingFrames is a power of two.
    const auto frame = static_cast<int64_t> (std::floor (sampleTime));
    return static_cast<uint32_t> (frame & int64_t (kRingFrames - 1));
}

// Expects start below kRingFrames and at most kRingFrames frames, so one wrap is enough: start
// 65000 with 1000 frames clears 536 at the end and 464 at the front.
void zeroRing (float* ring, uint32_t start, uint32_t frames)
{
    const uint32_t first = std::min (frames, kRingFrames - start);
    std::memset (ring + size_t (start) * kChannels, 0, size_t (first) * kChannels * sizeof (float));
    if (frames > first)
        std::memset (ring, 0, size_t (frames - first) * kChannels * sizeof (float));
}

// Clears forward from the write position, around the ring, up to the kept frames that end there.
// With the last write ending at 1512 and keepFrom 1000, 512 frames stay and the 65024 from index
// 1512 round to index 1000 become zero. The clamp clears the whole ring if keepFrom lies past the
// last write.
void wipeStaleFrames (float* ring)
{
    if (! gWipeRequested.exchange (false, std::memory_order_acq_rel))
        return;
    const double keepFrom = gWipeKeepFrom.load (std::memory_order_acquire);
    const double last = lastOutputSampleTime.load (std::memory_order_acquire);
    const double kept = std::clamp (std::floor (last) - std::floor (keepFrom), 0.0, double (kRingFrames));
    zeroRing (ring, ringIndex (last), kRingFrames - uint32_t (kept));
}

void writeMix (float* ring, double position, uint32_t frames, const float* source)
{
    // Must come before the copy: the wipe starts where the previous block ended, which is where
    // the next one normally lands.
    wipeStaleFrames (ring);
    const uint32_t index = ringIndex (position);
    const uint32_t first = std::min (frames, kRingFrames - index);
    std::memcpy (ring + size_t (index) * kChannels, source, size_t (first) * kChannels * sizeof (float));
    if (frames > first)
        std::memcpy (ring, source + size_t (first) * kChannels,
                     size_t (frames - first) * kChannels * sizeof (float));
    // Published after the samples, so a reader that acquires the new end also sees the frames
    // before it.
    lastOutputSampleTime.store (position + frames, std::memory_order_release);
    isBufferClear.store (true, std::memory_order_release);
}

void readInput (const float* ring, double position, uint32_t frames, float* dest)
{
    const size_t samples = size_t (frames) * kChannels;
    const double last = lastOutputSampleTime.load (std::memory_order_acquire);
    // The whole block must already be written: with last at 2048 and 512 frames, position 1536 is
    // read and 1537 gives silence. Mute takes the silent path as well, wipe request included.
    if (! gMute_Master_Value.load (std::memory_order_relaxed) && position <= last - frames)
    {
        const uint32_t index = ringIndex (position);
        const uint32_t first = std::min (frames, kRingFrames - index);
        std::memcpy (dest, ring + size_t (index) * kChannels, size_t (first) * kChannels * sizeof (float));
        if (frames > first)
            std::memcpy (dest + size_t (first) * kChannels, ring, size_t (frames - first) * kChannels * sizeof (float));
        // The ring holds unscaled samples; the gain is applied on reading and loaded once, so it
        // is constant within a block.
        const float gain = gVolume_Master_Value.load (std::memory_order_relaxed);
        for (size_t i = 0; i < samples; ++i)
            dest[i] *= gain;
        return;
    }
    std::memset (dest, 0, samples * sizeof (float));
    if (isBufferClear.exchange (false, std::memory_order_acq_rel))
    {
        // The position goes in before the flag, so the writer that takes the flag finds the
        // matching position.
        gWipeKeepFrom.store (last, std::memory_order_release);
        gWipeRequested.store (true, std::memory_order_release);
    }
}

} // namespace

void computeTicksPerFrame()
{
    uint32_t numerator = 1, denominator = 1;
    platform::hostTimeBase (numerator, denominator);
    // A time base of 125/3 gives 24,000,000 ticks per second, or 500 per frame at 48 kHz. Pitch
    // 0.5 is neutral; 1.0 takes 1 % off (495, a faster clock) and 0.0 adds 1 % (505).
    const double ticksPerSecond = 1.0e9 * double (denominator) / double (numerator);
    const double t = ticksPerSecond / gDevice_SampleRate;
    gDevice_HostTicksPerFrame.store (t);
    gDevice_AdjustedTicksPerFrame.store (t - (t / 100.0) * 2.0 * (double (gPitch_Adjust) - 0.5));
}

// ---- volume law ----
float volumeDecibels (float gain)
{
    // The floor keeps log10 away from zero, where it would give minus infinity. A gain of 0.5
    // gives about -6 dB.
    return gain <= kVolumeFloor ? -64.0f : 20.0f * std::log10 (gain);
}

// Linear in decibels: a gain of 0.5 is about -6 dB and gives roughly 0.906. gainFromScalar goes
// the other way.
float volumeScalar (float gain)
{
    return gain <= kVolumeFloor ? 0.0f : (volumeDecibels (gain) + 64.0f) / 64.0f;
}

float gainFromDecibels (float db)
{
    // The bottom of the range is true silence, not the tiny gain of -64 dB.
    if (db <= -64.0f)
        return 0.0f;
    if (db > 0.0f)
        return 1.0f;
    return std::pow (10.0f, db / 20.0f);
}

float gainFromScalar (float scalar)
{
    // Scalar 0.5 is -32 dB, a gain of about 0.025.
    const float db = scalar * 64.0f - 64.0f;
    if (db <= -64.0f)
        return 0.0f;
    return std::clamp (std::pow (10.0f, db / 20.0f), 0.0f, 1.0f);
}

float scalarToDecibels (float scalar)
{
    // A square law: 0.5 gives 64 * 0.25 - 64 = -48 dB. decibelsToScalar inverts it.
    const float s = std::clamp (scalar, 0.0f, 1.0f);
    return 64.0f * s * s - 64.0f;
}

float decibelsToScalar (float db)
{
    // The clamp keeps the square root's argument between 0 and 1; -48 dB gives sqrt (16 / 64) =
    // 0.5.
    const float d = std::clamp (db, -64.0f, 0.0f);
    return std::sqrt ((d + 64.0f) / 64.0f);
}

// ---- I/O entries ----
OSStatus VelmoMixer_StartIO (DriverRef driver, ObjectID device, uint32_t)
{
    if (! isOurDriver (driver) || ! isDevice (device))
        return kBadObject;
    std::lock_guard<std::mutex> lock (gPlugIn_StateMutex);
    uint64_t& count = device == kObject_Device ? gDevice_IOIsRunning : gDevice2_IOIsRunning;
    if (count == std::numeric_limits<uint64_t>::max())
        return kIllegalOperation;
    ++count;
    // Whichever device starts first sets up the shared clock and ring; a later start on either one
    // joins them without moving the anchor.
    if (gRingBuffer.load() == nullptr)
    {
        {
            std::lock_guard<SpinMutex> io (gDevice_IOMutex);
            gDevice_NumberTimeStamps = 0;
            gDevice_AnchorHostTime = platform::hostTimeNow();
            gDevice_PreviousTicks = 0.0;
        }
        // Zeroed memory, so frames nobody has written yet read as silence.
        auto* ring = static_cast<float*> (std::calloc (size_t (kRingFrames) * kChannels, sizeof (float)));
        if (ring == nullptr)
        {
            // A failed start must not count, or the ring would outlive the matching stops.
            --count;
            return kUnspecified;
        }
        // Drops a request left over from an earlier run before the new ring becomes visible to the
        // I/O calls.
        gWipeRequested.store (false);
        gRingBuffer.store (ring, std::memory_order_release);
    }
    return kNoError;
}

OSStatus VelmoMixer_StopIO (DriverRef driver, ObjectID device, uint32_t)
{
    if (! isOurDriver (driver) || ! isDevice (device))
        return kBadObject;
    std::lock_guard<std::mutex> lock (gPlugIn_StateMutex);
    uint64_t& count = device == kObject_Device ? gDevice_IOIsRunning : gDevice2_IOIsRunning;
    if (count == 0)
        return kIllegalOperation;
    --count;
    // Both counts must be zero because the devices share the ring. Swapping in null first makes
    // later I/O calls find no ring.
    if (gDevice_IOIsRunning == 0 && gDevice2_IOIsRunning == 0)
        std::free (gRingBuffer.exchange (nullptr, std::memory_order_acq_rel));
    return kNoError;
}

OSStatus VelmoMixer_GetZeroTimeStamp (DriverRef driver, ObjectID device, uint32_t,
                                      double* outSampleTime, uint64_t* outHostTime, uint64_t* outSeed)
{
    if (! isOurDriver (driver) || ! isDevice (device))
        return kBadObject;
    if (outSampleTime == nullptr || outHostTime == nullptr || outSeed == nullptr)
        return kIllegalOperation;
    const uint64_t now = platform::hostTimeNow();
    const double ticksPerFrame = gClockSource_Value.load (std::memory_order_relaxed) == 1
                                   ? gDevice_AdjustedTicksPerFrame.load (std::memory_order_relaxed)
                                   : gDevice_HostTicksPerFrame.load (std::memory_order_relaxed);
    std::lock_guard<SpinMutex> io (gDevice_IOMutex);
    // Each call moves on by at most one period, 8,192,000 ticks at 500 per frame. Adding to the
    // previous total means a new rate or pitch affects later periods and leaves past stamps where
    // they were.
    const double next = gDevice_PreviousTicks + ticksPerFrame * kZeroTimeStampPeriod;
    if (gDevice_AnchorHostTime + uint64_t (next) <= now)
    {
        ++gDevice_NumberTimeStamps;
        gDevice_PreviousTicks = next;
    }
    *outSampleTime = double (gDevice_NumberTimeStamps * kZeroTimeStampPeriod);
    *outHostTime = gDevice_AnchorHostTime + uint64_t (gDevice_PreviousTicks);
    *outSeed = 1;
    return kNoError;
}

OSStatus VelmoMixer_WillDoIOOperation (DriverRef driver, ObjectID device, uint32_t, uint32_t operation,
                                       bool* outWillDo, bool* outInPlace)
{
    if (! isOurDriver (driver) || ! isDevice (device))
        return kBadObject;
    // The same two operations that DoIOOperation carries out; it ignores others without an error.
    if (outWillDo != nullptr)
        *outWillDo = operation == kOpReadInput || operation == kOpWriteMix;
    if (outInPlace != nullptr)
        *outInPlace = true;
    return kNoError;
}

OSStatus VelmoMixer_BeginIOOperation (DriverRef driver, ObjectID device, uint32_t, uint32_t, uint32_t,
                                      const IOCycleInfo*)
{
    return isOurDriver (driver) && isDevice (device) ? kNoError : kBadObject;
}

OSStatus VelmoMixer_EndIOOperation (DriverRef driver, ObjectID device, uint32_t, uint32_t, uint32_t,
                                    const IOCycleInfo*)
{
    return isOurDriver (driver) && isDevice (device) ? kNoError : kBadObject;
}

OSStatus VelmoMixer_DoIOOperation (DriverRef driver, ObjectID device, ObjectID stream, uint32_t,
                                   uint32_t operation, uint32_t frames, const IOCycleInfo* cycle,
                                   void* mainBuffer, void*)
{
    if (! isOurDriver (driver) || ! isDevice (device)
        || (stream != kObject_Stream_Input && stream != kObject_Stream_Output))
        return kBadObject;
    if (operation != kOpReadInput && operation != kOpWriteMix)
        return kNoError;
    // A block longer than the ring would need more than the single wrap that the copies handle.
    if (cycle == nullptr || mainBuffer == nullptr || frames > kRingFrames)
        return kIllegalOperation;
    auto* buffer = static_cast<float*> (mainBuffer);
    float* ring = gRingBuffer.load (std::memory_order_acquire);
    if (operation == kOpWriteMix)
    {
        // Refuses a block whose time has wholly passed: output time 1000 with 512 frames is
        // refused once the current time exceeds 1512.
        if (cycle->currentTime.sampleTime > cycle->outputTime.sampleTime + frames)
            return kUnspecified;
        if (ring != nullptr)
            writeMix (ring, cycle->outputTime.sampleTime, frames, buffer);
        return kNoError;
    }
    // Without a ring the buffer is still filled, with silence.
    if (ring != nullptr)
        readInput (ring, cycle->inputTime.sampleTime, frames, buffer);
    else
        std::memset (buffer, 0, size_t (frames) * kChannels * sizeof (float));
    return kNoError;
}

OSStatus VelmoMixer_PerformDeviceConfigurationChange (DriverRef driver, ObjectID device, uint64_t action, void*)
{
    if (! isOurDriver (driver) || ! isDevice (device))
        return kBadObject;
    switch (action)
    {
        case 1:
        {
            std::lock_guard<std::mutex> lock (gPlugIn_StateMutex);
            // The requested rate is 0.0 until a setter stores one, so an action 1 without a
            // request is refused here.
            if (! isSupportedRate (gDevice_RequestedSampleRate))
                return kBadObject;
            gDevice_SampleRate = gDevice_RequestedSampleRate;
            computeTicksPerFrame();
            return kNoError;
        }
        // Actions 2 and 3 come from the clock source setter and show or hide the pitch control in
        // the device's control list.
        case 2: gPitch_Adjust_Enabled.store (true); return kNoError;
        case 3: gPitch_Adjust_Enabled.store (false); return kNoError;
        default: return kNoError;
    }
}

} // namespace vm
