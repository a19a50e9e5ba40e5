#include "engine/Loudness.h"
#include "support/AllocCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

using namespace vx;

namespace
{
std::vector<float> sine (double freq, double rate, float peak, int n)
{
    std::vector<float> x ((size_t) n);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = peak * (float) std::sin (2.0 * juce::MathConstants<double>::pi * freq * i / rate);
    return x;
}

double lufs (double ms) { return 10.0 * std::log10 (ms + 1e-12) - 0.691; }

// The integrated loudness over the full list of gated blocks, as a reference for the histogram.
struct ListIntegrated
{
    std::vector<double> gated;
    double window[30] {};
    int next = 0, filled = 0;

    void add (float x)
    {
        const int before = filled;
        window[next] = x;
        next = (next + 1) % 30;
        filled = std::min (filled + 1, 30);
        double h = 0.0;
        const int k = std::min (filled, 4);
        for (int i = 1; i <= k; ++i)
            h += window[(next - i + 30) % 30];
        h /= k;
        if (before >= 3 && (float) lufs (h) > -70.0f)
            gated.push_back (h);
    }

    float integrated() const
    {
        double all = 0.0;
        for (double g : gated)
            all += g;
        const float threshold = (float) (lufs (all / (double) gated.size()) - 10.0);
        double sum = 0.0;
        int n = 0;
        for (double g : gated)
            if ((float) lufs (g) > threshold)
            {
                sum += g;
                ++n;
            }
        return n > 0 ? (float) lufs (sum / n) : -100.0f;
    }
};
} // namespace

TEST (LoudnessFeed, KWeightingCoefficientsAt48k)
{
    LoudnessFeed feed;
    feed.prepare (48000.0);
    // The published BS.1770 coefficients for 48 kHz.
    const double pre[5] = { 1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241, 0.73248077421585 };
    const double hp[5] = { 1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621 };
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_NEAR (feed.pre[i], pre[i], 1e-9) << i;
        EXPECT_NEAR (feed.hp[i], hp[i], 1e-9) << i;
    }
    EXPECT_EQ (feed.blockLength, 4800);
    feed.prepare (44100.0);
    EXPECT_EQ (feed.blockLength, 4410);
}

TEST (LoudnessFeed, SineOfPeakOneTenthReadsMinusTwentyMomentary)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        LoudnessFeed feed;
        feed.prepare (rate);
        const int blockLen = (int) (0.1 * rate);
        const auto x = sine (1000.0, rate, 0.1f, 4 * blockLen + 100);
        // Device-sized blocks that do not line up with the 100 ms blocks.
        for (int pos = 0; pos < (int) x.size(); pos += 256)
        {
            const int n = std::min (256, (int) x.size() - pos);
            feed.process (x.data() + pos, x.data() + pos, n);
        }
        EXPECT_EQ (feed.ring.numReady(), 4);
        EXPECT_EQ (feed.count, 100);

        LoudnessCalc calc;
        EXPECT_EQ (calc.drain (feed), 4);
        EXPECT_NEAR (calc.momentary, -20.0f, 0.05f);
        EXPECT_NEAR (calc.shortTerm, -20.0f, 0.05f);
        EXPECT_NEAR (calc.integrated, -20.0f, 0.05f); // the fourth block completes the first 400 ms
        EXPECT_NEAR (calc.truePeakMax, -20.0f, 0.02f); // the oversampling filter's ripple is below 0.02 dB
        EXPECT_EQ (feed.truePeak.load(), 0.0f); // taken by the drain
    }
}

TEST (LoudnessFeed, TruePeakSeesBetweenTheSamples)
{
    // A quarter-rate sine at 45 degrees: every sample is 0.7071, the crests between them are 1.
    // It fades in, so its start adds no overshoot of its own.
    std::vector<float> x (256);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = (float) (std::sin (juce::MathConstants<double>::pi * (0.25 + 0.5 * (double) i))
                        * (i < 64 ? 0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * (double) i / 64.0) : 1.0));
    LoudnessFeed feed;
    feed.process (x.data(), nullptr, (int) x.size());
    EXPECT_NEAR (feed.truePeak.load(), 1.0f, 0.01f);

    LoudnessCalc calc;
    calc.raiseTruePeak (takePeak (feed.truePeak));
    EXPECT_NEAR (calc.truePeakMax, 0.0f, 0.1f);
    const float before = calc.truePeakMax;
    calc.raiseTruePeak (0.0f); // silence reads -120 and lowers nothing
    EXPECT_EQ (calc.truePeakMax, before);
}

TEST (LoudnessFeed, FullRingDropsBlocksButKeepsMeasuring)
{
    LoudnessFeed feed;
    feed.prepare (8000.0); // short blocks keep the test quick
    const auto x = sine (1000.0, 8000.0, 0.1f, 800 * 4096);
    feed.process (x.data(), x.data(), (int) x.size());
    EXPECT_EQ (feed.ring.numReady(), 4095);
    EXPECT_EQ (feed.count, 0);

    float drained[4096];
    feed.ring.pop (drained, 4096);
    std::vector<float> y (800, 0.0f);
    feed.process (y.data(), y.data(), 800);
    float block = -1.0f;
    ASSERT_TRUE (feed.ring.pop (block));
    EXPECT_NEAR (drained[4094], 0.01f, 0.002f);
    EXPECT_LT (block, 0.005f); // a block of its own, not the dropped ones summed in
}

TEST (LoudnessFeed, ProcessAllocatesNothing)
{
    LoudnessFeed feed;
    std::vector<float> x (8192, 0.3f);
    vxtest::AllocProbe probe;
    for (int i = 0; i < 20; ++i)
        feed.process (x.data(), x.data(), 8192);
    EXPECT_EQ (probe.count(), 0);
}

TEST (LoudnessCalc, NewCalculatorAndTheGate)
{
    LoudnessCalc calc;
    EXPECT_EQ (calc.momentary, -100.0f);
    EXPECT_EQ (calc.shortTerm, -100.0f);
    EXPECT_EQ (calc.integrated, -100.0f);
    EXPECT_EQ (calc.truePeakMax, -100.0f);

    // The first three blocks update momentary and short-term only.
    for (int i = 0; i < 3; ++i)
    {
        calc.add (0.01f);
        EXPECT_NEAR (calc.momentary, -20.691f, 1e-3f);
        EXPECT_EQ (calc.gatedBlocks(), 0);
        EXPECT_EQ (calc.integrated, -100.0f);
    }
    calc.add (0.01f);
    EXPECT_EQ (calc.gatedBlocks(), 1);
    EXPECT_NEAR (calc.integrated, -20.691f, 1e-3f);

    // Silence passes no gate: once the tone has left the 400 ms window integrated keeps its
    // value while momentary falls.
    for (int i = 0; i < 3; ++i)
        calc.add (0.0f);
    EXPECT_EQ (calc.gatedBlocks(), 4);
    const float integrated = calc.integrated;
    for (int i = 0; i < 100; ++i)
        calc.add (0.0f);
    EXPECT_EQ (calc.gatedBlocks(), 4);
    EXPECT_EQ (calc.integrated, integrated);
    EXPECT_EQ (calc.momentary, (float) lufs (0.0));
    EXPECT_EQ (calc.shortTerm, (float) lufs (0.0));

    // Short-term spans 3 s: 30 blocks.
    LoudnessCalc st;
    for (int i = 0; i < 29; ++i)
        st.add (0.0f);
    st.add (0.3f);
    EXPECT_NEAR (st.shortTerm, lufs (0.01), 1e-4);
    EXPECT_NEAR (st.momentary, lufs (0.075), 1e-4);
    st.add (0.0f);
    EXPECT_NEAR (st.shortTerm, lufs (0.01), 1e-4); // the oldest silent block left the window
}

TEST (LoudnessCalc, ResetStartsANewIntegratedMeasurement)
{
    LoudnessCalc calc;
    for (int i = 0; i < 10; ++i)
        calc.add (0.01f);
    calc.raiseTruePeak (0.5f);
    const float momentary = calc.momentary, shortTerm = calc.shortTerm;

    calc.reset();
    EXPECT_EQ (calc.integrated, -100.0f);
    EXPECT_EQ (calc.truePeakMax, -100.0f);
    EXPECT_EQ (calc.gatedBlocks(), 0);
    EXPECT_EQ (calc.momentary, momentary);
    EXPECT_EQ (calc.shortTerm, shortTerm);

    for (int i = 0; i < 3; ++i)
        calc.add (0.001f);
    EXPECT_EQ (calc.gatedBlocks(), 0); // the window refills before gating again
    EXPECT_NEAR (calc.shortTerm, lufs (0.001), 1e-4);
    calc.add (0.001f);
    EXPECT_NEAR (calc.integrated, lufs (0.001), 1e-4);
}

TEST (LoudnessCalc, MaximaCountOnlyFullWindows)
{
    // A 200 ms tone right after a reset: the live momentary value reads the tone itself while
    // the window fills, the maximum only the full 400 ms window (half tone, 3 LU lower); the
    // short-term maximum waits for the first full 3 s window.
    LoudnessCalc calc;
    for (int i = 0; i < 40; ++i)
        calc.add (0.0001f);
    EXPECT_NEAR (calc.momentaryMax, lufs (0.0001), 1e-3);
    EXPECT_NEAR (calc.shortTermMax, lufs (0.0001), 1e-3);

    calc.reset();
    EXPECT_EQ (calc.momentaryMax, -100.0f);
    EXPECT_EQ (calc.shortTermMax, -100.0f);
    const float tone = 0.01f;
    calc.add (tone);
    calc.add (tone);
    EXPECT_NEAR (calc.momentary, lufs (tone), 1e-3); // live: the filled part of the window
    EXPECT_EQ (calc.momentaryMax, -100.0f);
    for (int i = 0; i < 27; ++i)
    {
        calc.add (0.0f);
        EXPECT_EQ (calc.shortTermMax, -100.0f);
    }
    EXPECT_NEAR (calc.momentaryMax, lufs (tone / 2.0), 1e-3);
    calc.add (0.0f); // the 30th block completes the first 3 s window
    EXPECT_NEAR (calc.shortTermMax, lufs (2.0 * tone / 30.0), 1e-3);
    for (int i = 0; i < 30; ++i)
        calc.add (0.0f);
    EXPECT_NEAR (calc.momentaryMax, lufs (tone / 2.0), 1e-3);
    EXPECT_NEAR (calc.shortTermMax, lufs (2.0 * tone / 30.0), 1e-3);
}

TEST (LoudnessCalc, IntegratedMatchesTheFullBlockListOverALongShow)
{
    // Random levels with 15 % silence: a spread like speech (4 dB), and a very wide one (12 dB)
    // where bursts in silence leave clusters of equal windows right at the threshold.
    struct Case
    {
        const char* name;
        unsigned seed;
        int blocks;
        float tolerance; // LU
    };
    for (auto c : { Case { "programme", 1u, 60000, 1e-4f }, Case { "wide", 2u, 30000, 0.01f } })
    {
        SCOPED_TRACE (c.name);
        std::mt19937 rng (c.seed);
        std::normal_distribution<double> level (-23.0, c.seed == 1u ? 4.0 : 12.0);
        std::uniform_real_distribution<double> u (0.0, 1.0);
        LoudnessCalc calc;
        ListIntegrated list;
        float worst = 0.0f;
        for (int i = 0; i < c.blocks; ++i)
        {
            const double db = u (rng) < 0.15 ? -90.0 : level (rng);
            const float ms = (float) std::pow (10.0, (db + 0.691) / 10.0);
            calc.add (ms);
            list.add (ms);
            // The reference is slow: compare often early on, then sparsely.
            if (! list.gated.empty() && (i < 3000 || i % 500 == 0))
            {
                const float err = std::abs (calc.integrated - list.integrated());
                worst = std::max (worst, err);
            }
        }
        EXPECT_LE (worst, c.tolerance);
        EXPECT_EQ ((size_t) calc.gatedBlocks(), list.gated.size());
    }
}

TEST (LoudnessCalc, IntegratedResolvesBlocksOnTheRelativeGate)
{
    // Loud passages with long quiet stretches pitched at the relative gate: most blocks lie
    // within a few thousandths of a LU of the threshold, so whether they pass moves the
    // integrated value by up to 10 LU. The quiet stretches are runs of one level: all on one
    // level (exactly on the gate or a hair beside it), or two close clusters, a quarter of
    // the runs 0.004 LU below the other three quarters, each run jittered a little, at levels
    // swept across the gate.
    struct Case
    {
        const char* name;
        double split;  // LU between the clusters
        double jitter; // LU, uniform around a run's cluster
        int sweep;     // quiet levels tried, 0.001 LU apart
    };
    const double loud = -14.0;
    // With a tenth of the blocks loud, the gate lies where the quiet ones are 19.59 LU lower.
    const double onGate = loud + 10.0 * std::log10 (0.1 / 9.1);
    for (auto c : { Case { "one level", 0.0, 0.0, 21 }, Case { "two clusters", 0.004, 0.0005, 11 } })
    {
        SCOPED_TRACE (c.name);
        std::mt19937 rng (7u);
        std::uniform_real_distribution<double> u (0.0, 1.0);
        float worst = 0.0f;
        for (int k = 0; k < c.sweep; ++k)
        {
            const double centre = onGate + 0.001 * (k - c.sweep / 2);
            LoudnessCalc calc;
            ListIntegrated list;
            double quiet = centre;
            for (int passage = 0; passage < 60; ++passage)
                for (int i = 0; i < 100; ++i)
                {
                    if (i >= 10 && i % 10 == 0) // a new quiet run
                        quiet = centre + (u (rng) < 0.25 ? -c.split : 0.0) + c.jitter * (2.0 * u (rng) - 1.0);
                    const float ms = (float) std::pow (10.0, ((i < 10 ? loud : quiet) + 0.691) / 10.0);
                    calc.add (ms);
                    list.add (ms);
                    if (i == 99 && passage % 10 == 9)
                        worst = std::max (worst, std::abs (calc.integrated - list.integrated()));
                }
        }
        EXPECT_LE (worst, 0.1f);
    }
}

TEST (LoudnessCalc, IntegratedMatchesTheFullListOverWideSpreadsAndLongProgrammes)
{
    // Levels spread over 40 LU with gaps of silence, and a four-hour programme whose loudness
    // drifts slowly, so the threshold crosses bins that filled long before.
    std::mt19937 rng (11u);
    std::normal_distribution<double> wide (-30.0, 13.0);
    std::uniform_real_distribution<double> u (0.0, 1.0);
    struct Case
    {
        const char* name;
        int blocks;
        std::function<double (int)> level;
    };
    const Case cases[] = {
        { "wide spread", 40000, [&] (int) { return u (rng) < 0.2 ? -90.0 : wide (rng); } },
        { "long drifting programme", 144000,
          [&] (int i) { return -28.0 + 8.0 * std::sin (i / 9000.0) + 3.0 * wide (rng) / 13.0; } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LoudnessCalc calc;
        ListIntegrated list;
        float worst = 0.0f;
        for (int i = 0; i < c.blocks; ++i)
        {
            const float ms = (float) std::pow (10.0, (c.level (i) + 0.691) / 10.0);
            calc.add (ms);
            list.add (ms);
            if (! list.gated.empty() && i % 2000 == 1999)
                worst = std::max (worst, std::abs (calc.integrated - list.integrated()));
        }
        EXPECT_LE (worst, 0.01f);
    }
}

TEST (LoudnessCalc, IntegratedExactWhereTheThresholdCutsNoBin)
{
    // Two levels 15 LU apart: the quieter one is gated out relatively, the louder kept.
    LoudnessCalc calc;
    ListIntegrated list;
    for (int i = 0; i < 4000; ++i)
    {
        const float ms = (i / 40) % 2 == 0 ? 0.01f : 0.000316f;
        calc.add (ms);
        list.add (ms);
    }
    EXPECT_NEAR (calc.integrated, list.integrated(), 1e-5f);
    EXPECT_NEAR (calc.integrated, lufs (0.01), 0.5);
}
