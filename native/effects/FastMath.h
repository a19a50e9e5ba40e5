#pragma once
// Branch-free exp2, log and tanh for per-sample curves. They use only arithmetic, comparisons
// and float/int conversions, so loops that call them vectorise (glibc's expf, logf and tanhf
// are calls the compiler cannot vectorise). Every value is computed unconditionally and then
// selected: the compiler may not evaluate floating-point work speculatively on its own, so a
// value computed only on one side of a condition would keep the loop scalar. Accuracy, checked in the tests against the double
// functions: exp2Approx and lnApprox within a few float roundings, tanhApprox within 2e-7
// absolute over the whole line.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

// Marks a hot kernel for an AVX2 clone beside the baseline one, chosen once at load time, so
// one binary runs on any x86-64 and uses the wider units where present. AVX2 alone brings no
// fused multiply-add, so both clones round every operation alike and give the same output.
// Not under a sanitizer: the clone's resolver runs while the program is being loaded, before
// the sanitizer's runtime exists, and its instrumented code crashes there.
#if defined(__GNUC__) && ! defined(__clang__) && defined(__x86_64__) && ! defined(__SANITIZE_THREAD__) \
    && ! defined(__SANITIZE_ADDRESS__)
 #define VX_KERNEL __attribute__ ((target_clones ("avx2", "default")))
#else
 #define VX_KERNEL
#endif

// Marks a kernel's buffers as not overlapping. A loop that gathers (reads a table or a delay
// line at computed indices) vectorises only when the compiler knows that its stores cannot
// change what it reads: it has no run-time overlap check for gathers.
#define VX_RESTRICT __restrict

namespace vx
{

// 2^x, relative error below 3e-7 for x in [-126, 126]; x is clamped to that range.
inline float exp2Approx (float x) noexcept
{
    x = std::min (std::max (x, -126.0f), 126.0f);
    // Nearest integer k and the remainder f in [-0.5, 0.5]: 2^x = 2^k * 2^f. Adding 1.5 * 2^23
    // rounds x to an integer in the low mantissa bits, without a comparison or a conversion.
    const float shifted = x + 12582912.0f;
    const float rounded = shifted - 12582912.0f;
    const int k = (int) (std::bit_cast<std::uint32_t> (shifted) & 0x007fffffu) - 0x00400000;
    const float f = (x - rounded) * 0.693147180559945f; // 2^f = e^(f ln 2), |f ln 2| <= 0.347
    // Taylor series to the 7th power: the remainder is below 6e-9 on this range.
    const float p = 1.0f + f * (1.0f + f * (0.5f + f * (1.0f / 6.0f + f * (1.0f / 24.0f
                        + f * (1.0f / 120.0f + f * (1.0f / 720.0f + f * (1.0f / 5040.0f)))))));
    return p * std::bit_cast<float> ((std::uint32_t) (k + 127) << 23);
}

// Natural logarithm of a positive normal x (callers keep x above the smallest normal).
inline float lnApprox (float x) noexcept
{
    const std::uint32_t bits = std::bit_cast<std::uint32_t> (x);
    int e = (int) (bits >> 23) - 127;
    float m = std::bit_cast<float> ((bits & 0x007fffffu) | 0x3f800000u); // [1, 2)
    // Mantissa into [sqrt(1/2), sqrt(2)), so that s below stays within +-0.172.
    const bool high = m > 1.41421356f;
    const float halved = m * 0.5f;
    m = high ? halved : m;
    e += high ? 1 : 0;
    // ln m = 2 atanh s with s = (m - 1) / (m + 1); the series to s^9 leaves below 1e-9.
    const float s = (m - 1.0f) / (m + 1.0f);
    const float s2 = s * s;
    const float lnM = 2.0f * s * (1.0f + s2 * (1.0f / 3.0f + s2 * (0.2f + s2 * (1.0f / 7.0f + s2 * (1.0f / 9.0f)))));
    return (float) e * 0.693147180559945f + lnM;
}

// tanh (x) within 2e-7 of the exact value everywhere, odd-symmetric bit for bit; exactly +-1
// beyond |x| = 9. Near zero a series of expm1 avoids the cancellation of 1 - e^(-2|x|).
inline float tanhApprox (float x) noexcept
{
    const float a = std::min (std::abs (x), 9.0f);
    const float y = -2.0f * a;
    // expm1 (y): a Taylor series for |y| < 0.5 (remainder below 3e-10), else e^y - 1.
    const float series = y * (1.0f + y * (0.5f + y * (1.0f / 6.0f + y * (1.0f / 24.0f + y * (1.0f / 120.0f
                             + y * (1.0f / 720.0f + y * (1.0f / 5040.0f + y * (1.0f / 40320.0f
                             + y * (1.0f / 362880.0f)))))))));
    const float viaExp = exp2Approx (y * 1.44269504088896f) - 1.0f;
    const float em1 = a < 0.25f ? series : viaExp;
    const float t = -em1 / (2.0f + em1);
    const float negated = -t;
    return x < 0.0f ? negated : t;
}

// One cycle of sin (2 pi x) at 4096 points and the first point again, filled before main.
struct SineCycleTable
{
    static constexpr int kPoints = 4096;
    float values[kPoints + 1];
    SineCycleTable() noexcept
    {
        for (int i = 0; i <= kPoints; ++i)
            values[i] = (float) std::sin (6.283185307179586 * i / kPoints);
    }
};
inline const SineCycleTable sineCycleTable;

// sin (2 pi phase) for phases of either sign below 2^19 cycles, within 5e-7 of the exact value
// (-126 dB): linear interpolation in the table, whose error is below (2 pi / 4096)^2 / 8. A few
// operations with a short dependency chain, for oscillators that run per sample.
inline float sinCycleApprox (float phase) noexcept
{
    const float x = phase * (float) SineCycleTable::kPoints;
    const int truncated = (int) x;
    const int i = truncated - (x < (float) truncated ? 1 : 0); // floor
    const float f = x - (float) i;
    // Indexed, not through a pointer into the table: loops that gather from it then vectorise.
    const int at = i & (SineCycleTable::kPoints - 1);
    const float* v = sineCycleTable.values;
    return v[at] + f * (v[at + 1] - v[at]);
}

// cos (2 pi phase), as sinCycleApprox a quarter cycle later.
inline float cosCycleApprox (float phase) noexcept { return sinCycleApprox (phase + 0.25f); }

} // namespace vx
