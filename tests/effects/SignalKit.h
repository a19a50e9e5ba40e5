/*
 * Builds an effect by id, feeds it generated signals and measures what comes out. FxRig prepares
 * the effect and processes two channel vectors in place, so a test keeps a copy of its input if it
 * wants to compare. The effect's state carries over from one run to the next, which lets a test
 * play signals one after another.
 */
#pragma once
// Small helpers for effect behaviour tests: an effect with its catalogue defaults, block-wise
// processing, test signals and level measurement.

#include "effects/Effect.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace vxtest
{

constexpr double kPi = 3.14159265358979323846;

struct FxRig
{
    std::unique_ptr<vx::Effect> fx;
    float params[vx::kFxSlotParams] = {};
    vx::FxContext ctx;

    explicit FxRig (int id, double rate = 48000.0)
        : fx (vx::createEffect (id))
    {
        // Slots beyond the row's own parameters stay at zero.
        const auto& row = vx::fxRow (id);
        for (size_t i = 0; i < row.params.size(); ++i)
            params[i] = row.params[i].def;
        ctx.sampleRate = rate;
        fx->prepare (rate, 8192);
    }

    // Runs the whole signal through in blocks of `block` samples.
    void run (std::vector<float>& l, std::vector<float>& r, int block = 256)
    {
        // The left length counts for both channels, so `r` must be at least as long. The last
        // block is shorter if need be: 1000 samples in blocks of 256 end with 232.
        const int n = (int) l.size();
        for (int i = 0; i < n; i += block)
        {
            const int m = std::min (block, n - i);
            fx->process (l.data() + i, r.data() + i, m, params, l.data() + i, r.data() + i, ctx);
        }
    }

    float readout() const { return fx->readout.load(); }
};

inline std::vector<float> sine (double freq, double rate, int n, float amp = 1.0f, double phase = 0.0)
{
    std::vector<float> v ((size_t) n);
    for (int i = 0; i < n; ++i)
        v[(size_t) i] = amp * (float) std::sin (2.0 * kPi * freq * i / rate + phase);
    return v;
}

// The same seed repeats the same noise; channels that should differ need different seeds.
inline std::vector<float> noise (int n, float amp, unsigned seed = 1)
{
    std::mt19937 gen (seed);
    std::uniform_real_distribution<float> u (-1.0f, 1.0f);
    std::vector<float> v ((size_t) n);
    for (auto& x : v)
        x = amp * u (gen);
    return v;
}

inline double rms (const std::vector<float>& v, int from, int to)
{
    double s = 0.0;
    for (int i = from; i < to; ++i)
        s += (double) v[(size_t) i] * v[(size_t) i];
    // An empty range gives 0, as the divisor is at least 1.
    return std::sqrt (s / std::max (1, to - from));
}

// Amplitude of the component at `freq` over [from, to) (single-bin DFT).
inline double toneAmp (const std::vector<float>& v, double freq, double rate, int from, int to)
{
    double re = 0.0, im = 0.0;
    for (int i = from; i < to; ++i)
    {
        const double ph = 2.0 * kPi * freq * i / rate;
        re += v[(size_t) i] * std::cos (ph);
        im += v[(size_t) i] * std::sin (ph);
    }
    // A sine of amplitude A over N samples sums to A * N / 2 whatever its phase, exactly so over
    // whole cycles: 0.5 over 9600 samples gives 2400, and 2 * 2400 / 9600 is 0.5 again.
    return 2.0 * std::sqrt (re * re + im * im) / (to - from);
}

// For amplitude ratios; the floor keeps silence finite, at -240 dB.
inline double db (double ratio) { return 20.0 * std::log10 (std::max (ratio, 1.0e-12)); }

} // namespace vxtest
