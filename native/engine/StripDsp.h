#pragma once
// Small per-sample helpers shared by the channel stages and the master chain.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "effects/DspBlocks.h"
#include "effects/FastMath.h"

namespace vx
{

// tanh for the per-sample curves: within 2e-7 of std::tanh, and a loop of it vectorises.
inline float tanhFast (float x) noexcept { return tanhApprox (x); }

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
    return x * (1.0f - wet) + wet * invNorm * (tanhFast (2.2f * c + 0.18f) - tb);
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

// Raises an atomic peak to `value` without losing a reader's reset.
template <typename Atomic>
inline void raisePeak (Atomic& peak, float value) noexcept
{
    float current = peak.load();
    while (value > current && ! peak.compare_exchange_weak (current, value)) {}
}

} // namespace vx
