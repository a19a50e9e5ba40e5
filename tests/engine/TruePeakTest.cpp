#include "engine/Loudness.h"
#include "engine/TruePeak.h"
#include "support/AllocCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

using namespace vx;

namespace
{
constexpr double kPi = 3.14159265358979323846;

double besselI0 (double x)
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 40; ++k)
    {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}

double db (double linear) { return 20.0 * std::log10 (linear); }

// The peak of the band-limited signal through the samples, read on a grid of 64 points per
// sample from a Kaiser-windowed sinc 1025 samples long: a reference far finer than any meter.
double referenceTruePeak (const std::vector<float>& x)
{
    constexpr int half = 512, grid = 64;
    constexpr double beta = 12.0;
    static const auto kernels = [] {
        std::vector<std::vector<double>> k (grid, std::vector<double> (2 * half + 2));
        for (int f = 0; f < grid; ++f)
            for (int j = -half; j <= half + 1; ++j)
            {
                const double d = f / (double) grid - j, r = d / (half + 2);
                const double sinc = d == 0.0 ? 1.0 : std::sin (kPi * d) / (kPi * d);
                k[(size_t) f][(size_t) (j + half)] = sinc * besselI0 (beta * std::sqrt (1.0 - r * r)) / besselI0 (beta);
            }
        return k;
    }();
    const int n = (int) x.size();
    double peak = 0.0;
    for (int i = -2; i < n + 2; ++i)
        for (int f = 0; f < grid; ++f)
        {
            const auto& k = kernels[(size_t) f];
            double v = 0.0;
            for (int j = std::max (-half, -i); j <= std::min (half + 1, n - 1 - i); ++j)
                v += x[(size_t) (i + j)] * k[(size_t) (j + half)];
            peak = std::max (peak, std::abs (v));
        }
    return peak;
}

// The feed's true peak in dBTP for a signal on the left channel, in device blocks that do not
// line up with the filter's chunks.
double meterTruePeak (const std::vector<float>& x, double rate)
{
    LoudnessFeed feed;
    feed.prepare (rate);
    for (size_t pos = 0; pos < x.size(); pos += 100)
        feed.process (x.data() + pos, nullptr, (int) std::min<size_t> (100, x.size() - pos));
    const std::vector<float> tail (64, 0.0f); // flushes the filter's delay
    feed.process (tail.data(), tail.data(), 64);
    return db (takePeak (feed.truePeak));
}

struct Case
{
    const char* name;
    double expectedDb; // analytic true peak, NAN where only the reference knows it
    std::function<double (int i, double rate)> sample;
};

constexpr int kLength = 700;

// Smooth fade in and out, so a steady tone's ends add no overshoot of their own.
double fade (int i)
{
    constexpr int ramp = 150;
    const int edge = std::min (i, kLength - 1 - i);
    return edge >= ramp ? 1.0 : 0.5 - 0.5 * std::cos (kPi * edge / ramp);
}

// The true-peak cases of the broadcast meter tests: tones at a quarter, a sixth and an eighth
// of the rate whose crests fall between samples, full-scale samples with a crest 3 dB above,
// a 20 kHz tone, a master clipped at full scale and a square wave.
const std::vector<Case>& cases()
{
    static const std::vector<Case> all = {
        { "quarter rate, 0 degrees", db (0.5), [] (int i, double) { return 0.5 * fade (i) * std::sin (kPi * i / 2); } },
        { "quarter rate, 45 degrees", db (0.5), [] (int i, double) { return 0.5 * fade (i) * std::sin (kPi * i / 2 + kPi / 4); } },
        { "sixth rate, 60 degrees", db (0.5), [] (int i, double) { return 0.5 * fade (i) * std::sin (kPi * i / 3 + kPi / 3); } },
        { "eighth rate, 67.5 degrees", db (0.5), [] (int i, double) { return 0.5 * fade (i) * std::sin (kPi * i / 4 + 0.375 * kPi); } },
        { "full-scale samples, +3 dBTP", db (std::sqrt (2.0)),
          [] (int i, double) { return std::sqrt (2.0) * fade (i) * std::sin (kPi * i / 2 + kPi / 4); } },
        { "20 kHz", db (0.5), [] (int i, double rate) { return 0.5 * fade (i) * std::sin (2 * kPi * 20000.0 * i / rate + 0.3); } },
        { "clipped master", NAN,
          [] (int i, double rate) {
              const double v = 3.0 * (0.6 * std::sin (2 * kPi * 997.0 * i / rate) + 0.4 * std::sin (2 * kPi * 3313.0 * i / rate + 1.0));
              return std::clamp (v, -1.0, 1.0);
          } },
        { "square, 8 samples a period", NAN, [] (int i, double) { return (i / 4) % 2 == 0 ? 0.5 : -0.5; } },
    };
    return all;
}

std::vector<float> render (const Case& c, double rate)
{
    std::vector<float> x (kLength);
    for (int i = 0; i < kLength; ++i)
        x[(size_t) i] = (float) c.sample (i, rate);
    return x;
}
} // namespace

TEST (TruePeak, WithinTheBroadcastToleranceOfTheExactPeak)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        for (const auto& c : cases())
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, " << c.name);
            const auto x = render (c, rate);
            const double exact = db (referenceTruePeak (x));
            if (! std::isnan (c.expectedDb))
            {
                ASSERT_NEAR (exact, c.expectedDb, 0.01); // the reference itself
            }
            const double read = meterTruePeak (x, rate);
            EXPECT_GE (read, exact - 0.4);
            EXPECT_LE (read, exact + 0.2);
        }
    }
}

TEST (TruePeak, NearNyquistContentNeverReadsHigh)
{
    // A Nyquist-rate square (+-0.5, sign flipped every 8 samples) has crests 7.7 dB above its
    // samples, almost all of it above 20 kHz: the low-pass reads it low, but never high.
    std::vector<float> x (kLength);
    for (int i = 0; i < kLength; ++i)
        x[(size_t) i] = 0.5f * (i % 2 == 0 ? 1.0f : -1.0f) * ((i / 8) % 2 == 0 ? 1.0f : -1.0f);
    const double exact = db (referenceTruePeak (x));
    EXPECT_GT (exact, 1.0);
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        const double read = meterTruePeak (x, rate);
        EXPECT_LE (read, exact + 0.2) << rate;
        EXPECT_GT (read, db (0.5)) << rate; // still above the sample peak
    }
}

TEST (TruePeak, OversamplingFollowsTheRate)
{
    TruePeakMeter meter;
    for (auto [rate, phases] : { std::pair { 44100.0, 4 }, { 48000.0, 4 }, { 88200.0, 2 }, { 96000.0, 2 }, { 192000.0, 2 } })
    {
        meter.prepare (rate);
        EXPECT_EQ (meter.phases(), phases) << rate;
    }
}

TEST (TruePeak, CrestAcrossABlockBoundaryAndNoAllocation)
{
    // The crest of a short burst lies between the last sample of one block and the first of
    // the next: the filter's history carries it over.
    std::vector<float> x (64, 0.0f);
    for (int i = 0; i < 64; ++i)
        x[(size_t) i] = (float) (0.5 * std::sin (kPi * (i - 32) / 2 + kPi / 4) * std::exp (-0.5 * std::pow ((i - 31.5) / 6.0, 2.0)));
    const double exact = referenceTruePeak (x);

    TruePeakMeter meter;
    meter.prepare (48000.0);
    const std::vector<float> silence (32, 0.0f);
    vxtest::AllocProbe probe;
    float peak = meter.process (x.data(), 32);
    peak = std::max (peak, meter.process (x.data() + 32, 32));
    peak = std::max (peak, meter.process (silence.data(), 32));
    peak = std::max (peak, meter.process (nullptr, 32));
    EXPECT_EQ (probe.count(), 0);
    EXPECT_NEAR (db (peak), db (exact), 0.2);
}
