#pragma once
// Small signal helpers for the effect tests: stereo buffers, block-wise processing through an
// effect, tone generation and the amplitude of one frequency in a stretch of signal.

#include "effects/Effect.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <initializer_list>
#include <memory>
#include <vector>

namespace fxtest
{
constexpr double kPi = 3.14159265358979323846;

struct Stereo
{
    std::vector<float> l, r;

    explicit Stereo (size_t n = 0, float value = 0.0f) : l (n, value), r (n, value) {}
    size_t size() const { return l.size(); }
};

// A sine of amplitude a at f Hz, n samples, same on both channels unless `antiphase`.
inline Stereo sine (double f, float a, size_t n, double rate, bool antiphase = false)
{
    Stereo s (n);
    for (size_t i = 0; i < n; ++i)
    {
        s.l[i] = a * (float) std::sin (2.0 * kPi * f * (double) i / rate);
        s.r[i] = antiphase ? -s.l[i] : s.l[i];
    }
    return s;
}

inline Stereo operator+ (Stereo a, const Stereo& b)
{
    for (size_t i = 0; i < a.size(); ++i)
    {
        a.l[i] += b.l[i];
        a.r[i] += b.r[i];
    }
    return a;
}

using Params = std::array<float, vx::kFxSlotParams>;

// The row's defaults, 0 past its count.
inline Params defaults (int id)
{
    Params p {};
    const auto& row = vx::fxRow (id).params;
    for (size_t i = 0; i < row.size(); ++i)
        p[i] = row[i].def;
    return p;
}

inline Params with (Params p, std::initializer_list<std::pair<int, float>> changes)
{
    for (auto [i, v] : changes)
        p[(size_t) i] = v;
    return p;
}

// Runs `audio` through `fx` in place, in blocks of `block`, with `key` as the key signal
// (the audio itself when null, as the engine does without a sidechain source).
inline void run (vx::Effect& fx, Stereo& audio, const Params& p, const Stereo* key = nullptr,
                 int block = 256, double rate = 48000.0)
{
    vx::FxContext ctx;
    ctx.sampleRate = rate;
    Stereo own = key == nullptr ? audio : Stereo();
    const Stereo& k = key != nullptr ? *key : own;
    for (size_t start = 0; start < audio.size(); start += (size_t) block)
    {
        const int n = (int) std::min ((size_t) block, audio.size() - start);
        fx.process (audio.l.data() + start, audio.r.data() + start, n, p.data(),
                    k.l.data() + start, k.r.data() + start, ctx);
    }
}

// Amplitude of the f Hz component of x over [from, from + count).
inline double amplitudeAt (const std::vector<float>& x, double f, double rate, size_t from, size_t count)
{
    std::complex<double> acc = 0.0;
    for (size_t i = 0; i < count; ++i)
        acc += (double) x[from + i] * std::polar (1.0, -2.0 * kPi * f * (double) (from + i) / rate);
    return 2.0 * std::abs (acc) / (double) count;
}

inline float peakOf (const std::vector<float>& x, size_t from = 0)
{
    float m = 0.0f;
    for (size_t i = from; i < x.size(); ++i)
        m = std::max (m, std::abs (x[i]));
    return m;
}

inline double dB (double ratio) { return 20.0 * std::log10 (ratio); }
} // namespace fxtest
