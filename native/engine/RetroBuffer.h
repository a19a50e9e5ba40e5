#pragma once
// The retrospective ring: the last five minutes of the program (or of one channel) kept in
// memory as 16-bit stereo while armed, so that what just happened can be saved as a take.
//
// Threads and locks:
// - `write` runs on the audio thread while it holds the engine lock (the callback try-locks it
//   for the whole block), so storage taken out under that lock is never written afterwards.
// - `arm`, `disarm`, `prepare` and `snapshot` may be called from any non-audio thread. They are
//   serialised by the ring's own `storageLock`, so a snapshot always copies from storage that
//   stays alive until it is done; disarming swaps the storage out under the engine lock and frees
//   it after both locks are released. Never call them while holding the engine lock.

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>
#include <vector>

namespace vx
{

class RetroBuffer
{
public:
    static constexpr int kSeconds = 60 * 5;
    static constexpr float kScale = 32767.0f;
    // The oldest half second of what is filled is never returned: the audio thread may be
    // overwriting it while a snapshot copies.
    static constexpr double kGuardSeconds = 0.5;

    RetroBuffer() = default;

    // Allocates five minutes of silence at `rate` and arms the ring, empty. Does nothing and
    // returns false when it is armed already, or when the storage cannot be allocated.
    bool arm (double rate);

    // Disarms and discards the content. The storage leaves the ring under `engineLock` and is
    // freed once the lock is released. Returns false when it was not armed.
    bool disarm (juce::SpinLock& engineLock);

    // Arms or disarms; `rate` is the engine's audio rate, used when arming.
    void setEnabled (bool on, double rate, juce::SpinLock& engineLock);

    // Device start: an armed ring is armed again, empty, when the rate changed by more than 1 Hz.
    void prepare (double rate, juce::SpinLock& engineLock);

    // Audio thread, under the engine lock: appends n frames (right null = mono). Values are
    // scaled by 32767, limited to +-32767 and truncated toward zero; NaN is stored as 0.
    void write (const float* left, const float* right, int n) noexcept;

    // The most recent audio, at most `seconds` long, ending with the newest frame. With less
    // than half a second filled (or a disarmed ring) the result is one silent sample.
    juce::AudioBuffer<float> snapshot (double seconds) const;

    bool isEnabled() const noexcept { return enabled.load (std::memory_order_acquire); }
    int getCapacity() const noexcept;
    int getFilled() const noexcept { return filled.load (std::memory_order_acquire); }
    int getWritePosition() const noexcept { return writePos.load (std::memory_order_acquire); }
    double getSampleRate() const noexcept;

private:
    std::vector<int16_t> storage; // 2 x capacity values, left and right interleaved per frame
    int capacity = 0;             // frames
    std::atomic<int> writePos { 0 };
    std::atomic<int> filled { 0 };
    std::atomic<bool> enabled { false };
    double sampleRate = 48000.0;

    // Serialises arming, disarming and snapshots; the audio thread never takes it.
    mutable juce::CriticalSection storageLock;

    JUCE_DECLARE_NON_COPYABLE (RetroBuffer)
};

} // namespace vx
