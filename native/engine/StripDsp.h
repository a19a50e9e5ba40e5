#pragma once
// Small per-sample helpers shared by the channel stages and the master chain.

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>

#include "effects/DspBlocks.h"
#include "effects/FastMath.h"

namespace vx
{

// tanh for the per-sample curves: within 2e-7 of std::tanh, and a loop of it vectorises.
inline float tanhFast (float x) noexcept { return tanhApprox (x); }

// tanh as one rational function, an odd polynomial over an even one on |x| <= 7.9 (+-1
// beyond): within 4e-7 of std::tanh, odd-symmetric bit for bit, and a single division where
// tanhFast needs an exponential, a series and a division.
inline float tanhRational (float x) noexcept
{
    const float c = std::clamp (x, -7.90531110763549805f, 7.90531110763549805f);
    const float c2 = c * c;
    float p = -2.76076847742355e-16f;
    p = p * c2 + 2.00018790482477e-13f;
    p = p * c2 - 8.60467152213735e-11f;
    p = p * c2 + 5.12229709037114e-08f;
    p = p * c2 + 1.48572235717979e-05f;
    p = p * c2 + 6.37261928875436e-04f;
    p = p * c2 + 4.89352455891786e-03f;
    float q = 1.19825839466702e-06f;
    q = q * c2 + 1.18534705686654e-04f;
    q = q * c2 + 2.26843463243900e-03f;
    q = q * c2 + 4.89352518554385e-03f;
    return c * p / q;
}

// Largest magnitude in a block, over eight partial maxima (exact, and a vector loop in the
// caller's clone). A NaN sample is passed over, as no peak meter can show one.
inline float blockPeak (const float* x, int n) noexcept
{
    float part[8] = {};
    int i = 0;
    for (; i + 8 <= n; i += 8)
        for (int k = 0; k < 8; ++k)
            part[k] = std::max (part[k], std::abs (x[i + k]));
    float peak = std::max (std::max (std::max (part[0], part[1]), std::max (part[2], part[3])),
                           std::max (std::max (part[4], part[5]), std::max (part[6], part[7])));
    for (; i < n; ++i)
        peak = std::max (peak, std::abs (x[i]));
    return peak;
}

// Root mean square of a block. Summed in double over eight partial sums, so that the loop is
// eight short chains of additions instead of one long one (and vectorises).
inline float blockRms (const float* x, int n) noexcept
{
    double part[8] = {};
    int i = 0;
    for (; i + 8 <= n; i += 8)
        for (int k = 0; k < 8; ++k)
            part[k] += (double) x[i + k] * x[i + k];
    double sum = ((part[0] + part[1]) + (part[2] + part[3])) + ((part[4] + part[5]) + (part[6] + part[7]));
    for (; i < n; ++i)
        sum += (double) x[i] * x[i];
    return (float) std::sqrt (sum / std::max (n, 1));
}

// Runs body (l, r, levels, m) over a stereo block in chunks of up to 64 samples, with the
// louder channel's level in dB of each sample of the chunk in `levels` (the body may reuse
// it): the dynamics that follow an envelope block-wise, vector loops around the envelope's
// chain, the only part with a sample-to-sample dependency. Always inlined, so that it runs in
// the caller's clone (AVX2 or baseline).
template <typename Body>
[[gnu::always_inline]] inline void forEachLevelChunk (float* l, float* r, int n, Body&& body) noexcept
{
    constexpr int kChunk = 64;
    float levels[kChunk];
    for (int start = 0; start < n; start += kChunk)
    {
        const int m = std::min (kChunk, n - start);
        for (int i = 0; i < m; ++i)
            levels[i] = toDbFast (std::max (std::abs (l[start + i]), std::abs (r[start + i])));
        body (l + start, r + start, levels, m);
    }
}

// Wet share of the analogue drive curve for a drive amount d (0..1 nominal).
inline float driveWet (float d) noexcept { return d < 0.0f ? 0.0f : (d > 1.0f ? 0.65f : 0.65f * d); }

// The analogue drive curve mixed in by `wet`: unity gain for small signals, gently asymmetric.
inline float drive (float x, float wet) noexcept
{
    // tanh (0.18) and 1 / ((1 - tb^2) 2.2) as float, written out: a function-local static
    // would be checked on every call and keep the loops from vectorising.
    constexpr float tb = 0x1.6cb5aap-3f;
    constexpr float invNorm = 0x1.e0b2e8p-2f;
    const float c = std::clamp (x, -1.0f, 1.0f);
    return x * (1.0f - wet) + wet * invNorm * (tanhRational (2.2f * c + 0.18f) - tb);
}

// True when any of the n samples is NaN or infinite. Tests the exponent bits in chunks of a
// fixed length, which the compiler vectorises at -O2 (a loop of unknown length it leaves
// scalar there), so that it costs little enough to run over every block.
inline bool anyNonFinite (const float* x, int n) noexcept
{
    auto bad = [] (float v) { return (std::uint32_t) ((std::bit_cast<std::uint32_t> (v) & 0x7f800000u) == 0x7f800000u); };
    constexpr int kChunk = 16;
    std::uint32_t any = 0;
    int i = 0;
    for (; i + kChunk <= n; i += kChunk)
    {
        std::uint32_t chunk = 0;
        for (int k = 0; k < kChunk; ++k)
            chunk |= bad (x[i + k]);
        any |= chunk;
    }
    for (; i < n; ++i)
        any |= bad (x[i]);
    return any != 0;
}

// Stores a readout that leaves the audio thread once per block. Relaxed: its readers want the
// latest value, not an order with other memory, and a sequentially consistent store is a full
// barrier on x86 that waits until the block's buffer writes have drained. What a stage on
// another thread must see is handed over by the pool's release and acquire.
template <typename T, typename V>
inline void publish (std::atomic<T>& readout, V value) noexcept
{
    readout.store ((T) value, std::memory_order_relaxed);
}

// Raises an atomic peak to `value` without losing a reader's reset.
template <typename Atomic>
inline void raisePeak (Atomic& peak, float value) noexcept
{
    float current = peak.load();
    while (value > current && ! peak.compare_exchange_weak (current, value)) {}
}

} // namespace vx
