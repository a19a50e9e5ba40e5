#pragma once
// Small per-sample helpers shared by the channel stages and the master chain.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace vx
{

// tanh for the per-sample curves: the same values as std::tanh to within a few 1e-8, at a
// fraction of its cost (glibc's tanhf goes through expm1f). Near zero, where the exp form
// loses precision, a short series takes over.
inline float tanhFast (float x) noexcept
{
    const float a = std::abs (x);
    if (a < 0.004f)
        return x - x * x * x * (1.0f / 3.0f);
    if (a > 9.0f)
        return std::copysign (1.0f, x);
    const float e = std::exp (-2.0f * a);
    return std::copysign ((1.0f - e) / (1.0f + e), x);
}

// toDb and dbToGain for per-sample loops: the same conversions through log and exp, which
// cost less than log10 and pow and agree with them to float rounding.
inline float toDbFast (float x) noexcept { return x > 1.0e-6f ? 8.6858896381f * std::log (x) : -120.0f; }
inline float dbToGainFast (float g) noexcept { return g <= -90.0f ? 0.0f : std::exp (g * 0.1151292546f); }

// Wet share of the analogue drive curve for a drive amount d (0..1 nominal).
inline float driveWet (float d) noexcept { return d < 0.0f ? 0.0f : (d > 1.0f ? 0.65f : 0.65f * d); }

// The analogue drive curve mixed in by `wet`: unity gain for small signals, gently asymmetric.
inline float drive (float x, float wet) noexcept
{
    static const float tb = std::tanh (0.18f);
    static const float invNorm = 1.0f / ((1.0f - tb * tb) * 2.2f);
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
