#pragma once
// Small signal helpers shared by the effect behaviour tests.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace vxtest
{
constexpr double kPi = 3.14159265358979323846;

inline std::vector<float> sine (double hz, double rate, int n, float amp = 0.5f, double phase = 0.0)
{
    std::vector<float> v ((size_t) n);
    for (int i = 0; i < n; ++i)
        v[(size_t) i] = amp * (float) std::sin (2.0 * kPi * hz * i / rate + phase);
    return v;
}

// Power of one frequency in x[from, to) (Goertzel), normalised by the length.
inline double tonePower (const float* x, int from, int to, double hz, double rate)
{
    const double w = 2.0 * kPi * hz / rate, c = 2.0 * std::cos (w);
    double s1 = 0, s2 = 0;
    for (int i = from; i < to; ++i)
    {
        const double s0 = x[i] + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double n = to - from;
    return (s1 * s1 + s2 * s2 - c * s1 * s2) / (n * n);
}

inline double energy (const float* x, int from, int to)
{
    double e = 0;
    for (int i = from; i < to; ++i)
        e += (double) x[i] * x[i];
    return e;
}

inline double rms (const float* x, int from, int to) { return std::sqrt (energy (x, from, to) / (to - from)); }

inline float maxAbs (const float* x, int from, int to)
{
    float m = 0;
    for (int i = from; i < to; ++i)
        m = std::max (m, std::abs (x[i]));
    return m;
}

// Index of the first sample at or after `from` whose magnitude exceeds thr, or -1.
inline int firstAbove (const float* x, int from, int to, float thr)
{
    for (int i = from; i < to; ++i)
        if (std::abs (x[i]) > thr)
            return i;
    return -1;
}
} // namespace vxtest
