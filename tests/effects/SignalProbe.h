#pragma once
// Small signal helpers shared by the effect behaviour tests.

#include "effects/Effect.h"
#include "support/AllocCounter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <memory>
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

// The catalogue defaults of a type, padded to the slot's eight values.
inline std::array<float, 8> defaults (int id)
{
    std::array<float, 8> p {};
    const auto& row = vx::fxRow (id);
    for (size_t i = 0; i < row.params.size(); ++i)
        p[i] = row.params[i].def;
    return p;
}

// A prepared effect of the given type.
inline std::unique_ptr<vx::Effect> make (int id, double rate = 48000.0)
{
    auto fx = vx::createEffect (id);
    fx->prepare (rate, 8192);
    return fx;
}

// Runs the effect in blocks over both channels; the key signal is a copy of the input unless
// separate sidechain channels are given.
inline void run (vx::Effect& fx, std::vector<float>& l, std::vector<float>& r, const std::array<float, 8>& p,
                 const vx::FxContext& ctx = {}, int block = 256, const std::vector<float>* scL = nullptr,
                 const std::vector<float>* scR = nullptr)
{
    std::vector<float> kl ((size_t) block), kr ((size_t) block);
    for (int pos = 0; pos < (int) l.size(); pos += block)
    {
        const int n = std::min (block, (int) l.size() - pos);
        for (int i = 0; i < n; ++i)
        {
            kl[(size_t) i] = scL != nullptr ? (*scL)[(size_t) (pos + i)] : l[(size_t) (pos + i)];
            kr[(size_t) i] = scR != nullptr ? (*scR)[(size_t) (pos + i)] : r[(size_t) (pos + i)];
        }
        fx.process (l.data() + pos, r.data() + pos, n, p.data(), kl.data(), kr.data(), ctx);
    }
}

// Every listed type processes a full 8192-sample block without touching the heap.
inline long allocationsWhileProcessing (std::initializer_list<int> ids)
{
    long total = 0;
    for (int id : ids)
    {
        auto fx = make (id);
        auto l = sine (220.0, 48000.0, 8192), r = sine (330.0, 48000.0, 8192);
        const auto sc = l;
        const auto p = defaults (id);
        const vx::FxContext ctx;
        AllocProbe probe;
        fx->process (l.data(), r.data(), 8192, p.data(), sc.data(), sc.data(), ctx);
        fx->process (l.data(), r.data(), 8192, p.data(), sc.data(), sc.data(), ctx);
        total += probe.count();
    }
    return total;
}
} // namespace vxtest
