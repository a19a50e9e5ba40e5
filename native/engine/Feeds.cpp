/*
 * Reduces audio blocks to meter levels, a mono spectrum stream and onset strengths, handed to
 * readers through atomics and rings that drop data when full. Both meter functions share one block
 * measurement. Only the onset feed keeps signal state between calls, so its blocks must arrive in
 * order.
 */
#include "engine/Feeds.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

namespace vx
{

BlockLevel measureLevel (const float* x, int n) noexcept
{
    if (x == nullptr || n <= 0)
        return {};
    const auto range = juce::FloatVectorOperations::findMinAndMax (x, n);
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += (double) x[i] * (double) x[i];
    // The larger of -min and max is the absolute peak: samples from -0.8 to 0.5 give 0.8.
    return { std::max (-range.getStart(), range.getEnd()), (float) std::sqrt (sum / (double) n) };
}

void meterPeakRms (std::atomic<float> (&meter)[4], const float* left, const float* right, int n) noexcept
{
    const auto l = measureLevel (left, n);
    const auto r = measureLevel (right, n);
    raisePeak (meter[0], l.peak);
    meter[1].store (l.rms);
    raisePeak (meter[2], r.peak);
    meter[3].store (r.rms);
}

void meterPeaks (std::atomic<float> (&meter)[2], const float* left, const float* right, int n) noexcept
{
    raisePeak (meter[0], measureLevel (left, n).peak);
    raisePeak (meter[1], measureLevel (right, n).peak);
}

bool pushSpectrum (SpectrumRing& ring, const float* left, const float* right, int n) noexcept
{
    if (left == nullptr)
        return false;
    if (right == nullptr)
        right = left;
    // A wrapped write calls this twice, so offset advances the sources while dest already points
    // at its own piece.
    return ring.write (n, [left, right] (float* dest, int offset, int count) {
        juce::FloatVectorOperations::add (dest, left + offset, right + offset, count);
        juce::FloatVectorOperations::multiply (dest, 0.5f, count);
    });
}

void OnsetFeed::process (const float* left, const float* right, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const float l = left != nullptr ? left[i] : 0.0f;
        const float r = right != nullptr ? right[i] : 0.0f;
        const float s = (l + r) * 0.5f;
        energy += s * s;
        if (++count == kFrame)
        {
            // The small floor keeps the logarithm of a silent frame finite, at about -9.
            const float e = std::log10 (energy / (float) kFrame + 1.0e-9f);
            // Only rises count: mean energy going from 0.01 to 0.1 gives 1, a fall gives 0.
            const float flux = std::max (e - previousLog, 0.0f);
            previousLog = e;
            energy = 0.0f;
            count = 0;
            ring.push (flux);
        }
    }
}

} // namespace vx
