#pragma once
// Filter and dynamics building blocks shared by the channel stages and the effects.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "effects/FastMath.h"

namespace vx
{

// Level arithmetic shared by every dynamics processor.
inline float toDb (float x) noexcept { return x > 1.0e-6f ? 20.0f * std::log10 (x) : -120.0f; }
inline float dbToGain (float g) noexcept { return g <= -90.0f ? 0.0f : std::pow (10.0f, g / 20.0f); }
inline float redToGain (float r) noexcept { return r >= 90.0f ? 0.0f : std::pow (10.0f, -r / 20.0f); }

// toDb and dbToGain for per-sample loops that vectorise: the same conversions through the
// vectorisable log and exp2, within 2e-5 dB (a gain ratio of 2.3e-6, -113 dB) and a relative
// 1e-6 of log10 and pow, with the same floor and cut-off. In a scalar recursion (an envelope
// follower) they are slower than the library's log10 and pow: those loops keep the exact forms.
inline float toDbFast (float x) noexcept
{
    const float db = 8.6858896381f * lnApprox (std::max (x, 1.0e-6f));
    return x > 1.0e-6f ? db : -120.0f;
}
inline float dbToGainFast (float g) noexcept
{
    const float gain = exp2Approx (g * 0.166096404744368f);
    return g <= -90.0f ? 0.0f : gain;
}

// Integer nearest to a choice or count parameter, halves to the even neighbour; NaN and absurd
// values stay bounded.
inline int nearestEven (float x) noexcept
{
    if (! (x == x))
        return 0;
    return (int) std::nearbyint (std::clamp (x, -1.0e6f, 1.0e6f));
}

// Per-sample coefficient of the one-pole smoother for a time in seconds.
inline float smoothCoef (float seconds, float sampleRate) noexcept
{
    return std::exp (-1.0f / (seconds * sampleRate));
}
// y moves toward x: y = (y - x) * coef + x.
inline float smoothToward (float y, float x, float coef) noexcept { return (y - x) * coef + x; }

// Soft-knee gain computer: gain change in dB (0 or negative) for level e, threshold t,
// knee width w and ratio r.
inline float softKneeGain (float e, float t, float w, float r) noexcept
{
    const float over = e - t;
    if (w <= 0.0f) // hard knee; the knee formula would divide by zero exactly at the threshold
        return over > 0.0f ? (1.0f / r - 1.0f) * over : 0.0f;
    if (2.0f * over < -w)
        return 0.0f;
    if (2.0f * std::abs (over) <= w)
    {
        const float k = over + w * 0.5f;
        return (1.0f / r - 1.0f) * k * k / (2.0f * w);
    }
    return (1.0f / r - 1.0f) * over;
}

// softKneeGain for a knee of positive width as selects, so that loops calling it vectorise;
// the same arithmetic, the same result.
inline float softKneeGainFast (float e, float t, float w, float r) noexcept
{
    const float over = e - t;
    const float slope = 1.0f / r - 1.0f;
    const float k = over + w * 0.5f;
    const float knee = slope * k * k / (2.0f * w);
    const float linear = slope * over;
    const float above = 2.0f * std::abs (over) <= w ? knee : linear;
    return 2.0f * over < -w ? 0.0f : above;
}

// One second-order section for a stereo signal. Coefficients are recomputed only when the
// setting (including the sample rate) changes, so owners may call set() every block.
struct Biquad
{
    enum Type { LowShelf = 0, HighShelf = 1, Peak = 2, HighPass = 3, LowPass = 4, BandPass = 5 };

    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double z1[2] = { 0.0, 0.0 };
    double z2[2] = { 0.0, 0.0 };
    float setFreq = -1.0f;
    float setGain = -999.0f;
    float setQ = -1.0f;
    int setType = -1;
    double setRate = -1.0; // the rate is part of the setting: a rate change recomputes

    void set (int type, double sampleRate, double frequency, double gainDb, double q) noexcept;

    // Passes signal again on the next sample; the next set() recomputes.
    void makeIdentity() noexcept
    {
        b0 = 1.0; b1 = b2 = a1 = a2 = 0.0;
        setType = -1;
    }
    void clearState() noexcept { z1[0] = z1[1] = z2[0] = z2[1] = 0.0; }

    // True when the section passes its input unchanged, so that an owner may skip it: numerator
    // and denominator alike (a shelf or peak at 0 dB), with nothing left ringing in the state.
    // A residue below 1e-20 (-400 dB) left by an earlier setting is dropped here.
    bool flatAtRest() noexcept
    {
        if (! (b0 == 1.0 && b1 == a1 && b2 == a2))
            return false;
        constexpr double kResidue = 1.0e-20;
        for (int c = 0; c < 2; ++c)
            if (std::abs (z1[c]) >= kResidue || std::abs (z2[c]) >= kResidue)
                return false;
        clearState();
        return true;
    }
    // Clears the state and forces the next set() to compute (used on prepare).
    void reset() noexcept { clearState(); setType = -1; }

    float process (float in, int c) noexcept
    {
        const double x = in;
        const double y = b0 * x + z1[c];
        z1[c] = b1 * x - a1 * y + z2[c];
        z2[c] = b2 * x - a2 * y;
        return (float) y;
    }

    // Both channels in one loop when right is given: two independent recursions side by side
    // keep the arithmetic units busy where one alone waits on its own results.
    void processBlock (float* left, float* right, int n) noexcept
    {
        if (right == nullptr)
        {
            for (int i = 0; i < n; ++i)
                left[i] = process (left[i], 0);
            return;
        }
        double l1 = z1[0], l2 = z2[0], r1 = z1[1], r2 = z2[1];
        for (int i = 0; i < n; ++i)
        {
            const double xl = left[i], xr = right[i];
            const double yl = b0 * xl + l1, yr = b0 * xr + r1;
            l1 = b1 * xl - a1 * yl + l2;
            r1 = b1 * xr - a1 * yr + r2;
            l2 = b2 * xl - a2 * yl;
            r2 = b2 * xr - a2 * yr;
            left[i] = (float) yl;
            right[i] = (float) yr;
        }
        z1[0] = l1; z2[0] = l2; z1[1] = r1; z2[1] = r2;
    }
};

// Linkwitz-Riley crossover of four sections: two low-pass, two high-pass.
struct LR4
{
    Biquad lp1, lp2, hp1, hp2;

    void set (double sampleRate, double frequency) noexcept;
    void reset() noexcept { lp1.reset(); lp2.reset(); hp1.reset(); hp2.reset(); }

    float low (float x, int c) noexcept { return lp2.process (lp1.process (x, c), c); }
    float high (float x, int c) noexcept { return hp2.process (hp1.process (x, c), c); }
};

// Minimum of the last `length` values pushed, where values before the first push count as 1:
// a monotonic queue of (value, time) pairs in a preallocated ring, so each push costs constant
// amortised time whatever the length. Gives exactly what a scan of the last `length` values
// gives (a minimum involves no rounding).
struct SlidingMinimum
{
    // Sizes the ring (message thread) and clears it.
    void prepare (int length)
    {
        capacity = std::max (1, length);
        values.assign ((size_t) capacity, 0.0f);
        times.assign ((size_t) capacity, 0);
        clear();
    }
    void clear() noexcept
    {
        head = count = 0;
        now = 0;
    }

    // Adds v and returns min (1, the last `length` values).
    float push (float v) noexcept
    {
        ++now;
        if (count > 0 && times[(size_t) head] <= now - capacity)
        {
            head = head + 1 < capacity ? head + 1 : 0;
            --count;
        }
        while (count > 0 && values[(size_t) back()] >= v)
            --count;
        const int at = head + count < capacity ? head + count : head + count - capacity;
        values[(size_t) at] = v;
        times[(size_t) at] = now;
        ++count;
        // Until `length` values have been pushed, the initial ones of 1 are still in the window.
        return std::min (1.0f, values[(size_t) head]);
    }

    // True while every value in the window is 1 (or not yet pushed): then pushes of 1 return 1.
    bool allOnes() const noexcept { return count == 0 || values[(size_t) head] >= 1.0f; }
    // What `pushes` calls of push (1) do while allOnes() holds, at once.
    void pushOnes (int pushes) noexcept
    {
        now += pushes;
        head = 0;
        count = 1;
        values[0] = 1.0f;
        times[0] = now;
    }

private:
    int back() const noexcept
    {
        const int b = head + count - 1;
        return b < capacity ? b : b - capacity;
    }

    std::vector<float> values;
    std::vector<std::int64_t> times;
    int capacity = 1, head = 0, count = 0;
    std::int64_t now = 0;
};

// Noise gate with peak detector, 4 dB hysteresis, hold and smoothed gain.
struct Gate
{
    float envelope = 0.0f;
    float gain = 1.0f;
    float lowestGain = 1.0f;
    int holdLeft = 0;
    bool open = true;
    double sampleRate = 48000.0;

    // Envelope and gain at rest; the open state and the hold counter stay (what the owners'
    // prepare does).
    void clearState() noexcept
    {
        envelope = 0.0f;
        gain = 1.0f;
    }
    // Everything at rest as constructed: open with no hold left, so an infinite sample that
    // opened the gate does not keep it open for the hold time after the reset.
    void reset() noexcept
    {
        clearState();
        open = true;
        holdLeft = 0;
    }

    // One sample in place; right may be null for mono.
    void process (float* left, float* right, float thresholdDb, float rangeDb, float attackMs,
                  float holdMs, float releaseMs) noexcept;

private:
    // Derived values of the last settings, so that per-sample calls skip pow and exp.
    struct Cache
    {
        double rate = -1.0;
        float thresholdDb = 1.0e9f, rangeDb = 1.0e9f, attackMs = 1.0e9f, releaseMs = 1.0e9f;
        float openThr = 0, closeThr = 0, closedGain = 0, envCoef = 0, attackCoef = 0, releaseCoef = 0;
    } cache;
    void updateCache (float thresholdDb, float rangeDb, float attackMs, float releaseMs) noexcept;
};

} // namespace vx
