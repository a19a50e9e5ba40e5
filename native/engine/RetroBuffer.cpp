#include "engine/RetroBuffer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace vx
{

namespace
{
inline int16_t toStored (float x) noexcept
{
    const float s = x * RetroBuffer::kScale;
    if (s >= RetroBuffer::kScale)
        return 32767;
    if (s <= -RetroBuffer::kScale)
        return -32767;
    if (s != s) // NaN: a broken block must not leave a full-scale click in the take
        return 0;
    return (int16_t) s; // truncates toward zero
}
} // namespace

bool RetroBuffer::arm (double rate)
{
    // The frame count, doubled for the two channels, must stay an int.
    if (isEnabled() || ! (rate >= 1.0 && rate * kSeconds * 2.0 < (double) std::numeric_limits<int>::max()))
        return false;

    const int frames = (int) (rate * kSeconds);
    std::vector<int16_t> fresh;
    try
    {
        fresh.assign ((size_t) frames * 2, 0);
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }

    {
        const juce::ScopedLock sl (storageLock);
        if (isEnabled())
            return false;

        // The audio thread ignores the ring until `enabled` is set, so no engine lock is needed.
        storage.swap (fresh);
        capacity = frames;
        sampleRate = rate;
        writePos.store (0, std::memory_order_relaxed);
        filled.store (0, std::memory_order_relaxed);
        enabled.store (true, std::memory_order_release);
    }
    return true; // `fresh` holds the empty vector left behind by a disarm
}

bool RetroBuffer::disarm (juce::SpinLock& engineLock)
{
    std::vector<int16_t> old;
    {
        // Waits for a snapshot that is copying, so the copy never reads freed storage.
        const juce::ScopedLock sl (storageLock);
        if (! isEnabled())
            return false;

        const juce::SpinLock::ScopedLockType el (engineLock);
        enabled.store (false, std::memory_order_release);
        storage.swap (old);
        capacity = 0;
        writePos.store (0, std::memory_order_relaxed);
        filled.store (0, std::memory_order_relaxed);
    }
    return true; // `old` is freed here, outside both locks
}

void RetroBuffer::setEnabled (bool on, double rate, juce::SpinLock& engineLock)
{
    if (on)
        arm (rate);
    else
        disarm (engineLock);
}

void RetroBuffer::prepare (double rate, juce::SpinLock& engineLock)
{
    const juce::ScopedLock sl (storageLock);
    if (isEnabled() && std::abs (rate - sampleRate) > 1.0)
    {
        disarm (engineLock);
        arm (rate);
    }
}

void RetroBuffer::write (const float* left, const float* right, int n) noexcept
{
    if (n <= 0 || left == nullptr || ! enabled.load (std::memory_order_acquire) || capacity <= 0)
        return;
    if (right == nullptr)
        right = left;

    int16_t* data = storage.data();
    int pos = writePos.load (std::memory_order_relaxed);
    for (int i = 0; i < n; ++i)
    {
        data[2 * (size_t) pos] = toStored (left[i]);
        data[2 * (size_t) pos + 1] = toStored (right[i]);
        if (++pos == capacity)
            pos = 0;
    }

    writePos.store (pos, std::memory_order_release);
    const auto total = std::min ((long long) filled.load (std::memory_order_relaxed) + n, (long long) capacity);
    filled.store ((int) total, std::memory_order_release);
}

juce::AudioBuffer<float> RetroBuffer::snapshot (double seconds) const
{
    const juce::ScopedLock sl (storageLock);

    int count = 0;
    if (isEnabled() && capacity > 0)
    {
        const int have = getFilled() - (int) (kGuardSeconds * sampleRate);
        // Clamped before the conversion: a huge or NaN request must not overflow the int.
        const double want = std::isfinite (seconds) ? std::clamp (seconds * sampleRate, 0.0, (double) capacity) : 0.0;
        count = std::max (0, std::min (have, (int) want));
    }

    juce::AudioBuffer<float> out (2, std::max (count, 1));
    out.clear();
    if (count == 0)
        return out;

    const int16_t* data = storage.data();
    float* l = out.getWritePointer (0);
    float* r = out.getWritePointer (1);
    int pos = (getWritePosition() + capacity - count) % capacity;
    for (int i = 0; i < count; ++i)
    {
        l[i] = (float) data[2 * (size_t) pos] / kScale;
        r[i] = (float) data[2 * (size_t) pos + 1] / kScale;
        if (++pos == capacity)
            pos = 0;
    }
    return out;
}

int RetroBuffer::getCapacity() const noexcept
{
    const juce::ScopedLock sl (storageLock);
    return capacity;
}

double RetroBuffer::getSampleRate() const noexcept
{
    const juce::ScopedLock sl (storageLock);
    return sampleRate;
}

} // namespace vx
