#include "engine/Tempo.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace vx;

namespace
{
// Onset values of a click track: a flux spike every `period` frames over a little noise.
struct ClickTrack
{
    int period;
    int frame = 0;
    std::minstd_rand rng { 3 };

    float next()
    {
        const float noise = (float) (rng() % 1000) * 1e-5f;
        return (frame++ % period == 0 ? 1.0f : 0.0f) + noise;
    }
};

void feed (OnsetRing& ring, ClickTrack& track, int n)
{
    for (int i = 0; i < n; ++i)
        ASSERT_TRUE (ring.push (track.next()));
}
} // namespace

TEST (Tempo, NewDetectorHoldsZeros)
{
    TempoDetector t;
    EXPECT_EQ (t.bpm, 0.0f);
    EXPECT_EQ (t.confidence, 0.0f);
    EXPECT_EQ (t.historySize(), 0);
    EXPECT_DOUBLE_EQ (t.frameRate(), 93.75);

    OnsetRing ring;
    EXPECT_FALSE (t.pull (ring, 93.75)); // nothing to read
}

TEST (Tempo, EstimatesOnlyAfterSixSecondsThenOncePerSecond)
{
    struct Case
    {
        double frameRate;
        int first, every;
    };
    for (auto c : { Case { 48000.0 / 512.0, 562, 93 }, Case { 44100.0 / 512.0, 516, 86 } })
    {
        SCOPED_TRACE (c.frameRate);
        TempoDetector t;
        OnsetRing ring;
        ClickTrack track { 47 };
        std::vector<int> estimates;
        for (int value = 1; value <= 1500; ++value)
        {
            feed (ring, track, 1);
            if (t.pull (ring, c.frameRate))
                estimates.push_back (value);
        }
        ASSERT_GE (estimates.size(), 3u);
        EXPECT_EQ (estimates[0], c.first);
        for (size_t i = 1; i < estimates.size(); ++i)
            EXPECT_EQ (estimates[i] - estimates[i - 1], c.every);
        EXPECT_EQ (t.historySize(), 1024);
        EXPECT_DOUBLE_EQ (t.frameRate(), c.frameRate);
    }

    // Values arriving in large batches count all at once.
    TempoDetector t;
    OnsetRing ring;
    ClickTrack track { 47 };
    feed (ring, track, 561);
    EXPECT_FALSE (t.pull (ring, 93.75));
    feed (ring, track, 1);
    EXPECT_TRUE (t.pull (ring, 93.75));
    feed (ring, track, 92);
    EXPECT_FALSE (t.pull (ring, 93.75));
    feed (ring, track, 200);
    EXPECT_TRUE (t.pull (ring, 93.75));
}

TEST (Tempo, FindsTheBeatWithinTheSearchedLags)
{
    // At 48 kHz the lags are 31 .. 94 frames: 181.5 .. 59.8 BPM.
    const double fpm = 60.0 * 93.75;
    struct Case
    {
        int period;
        int lag; // the lag the estimate lands on
    };
    for (auto c : { Case { 47, 47 }, Case { 40, 40 }, Case { 56, 56 }, Case { 70, 70 }, Case { 94, 94 },
                    Case { 25, 50 }, Case { 15, 45 } })
    {
        SCOPED_TRACE (c.period);
        TempoDetector t;
        OnsetRing ring;
        ClickTrack track { c.period };
        feed (ring, track, 1024);
        ASSERT_TRUE (t.pull (ring, 93.75));
        EXPECT_FLOAT_EQ (t.bpm, (float) (fpm / c.lag));
        EXPECT_GT (t.confidence, 0.2f);
        EXPECT_LE (t.confidence, 1.0f);
    }
}

TEST (Tempo, FlatInputLeavesTheTempoAndDropsConfidence)
{
    TempoDetector t;
    OnsetRing ring;
    ClickTrack track { 47 };
    feed (ring, track, 1024);
    ASSERT_TRUE (t.pull (ring, 93.75));
    const float bpm = t.bpm;
    ASSERT_GT (t.confidence, 0.0f);

    // A constant onset value for the whole history: no variance to correlate.
    for (int i = 0; i < 1100; ++i)
        ASSERT_TRUE (ring.push (0.25f));
    EXPECT_TRUE (t.pull (ring, 93.75));
    EXPECT_EQ (t.bpm, bpm);
    EXPECT_EQ (t.confidence, 0.0f);
}

TEST (Tempo, VeryLowFrameRatesNeverDivideByZero)
{
    // At 2 frames per second even 180 BPM is under one frame; the search starts at lag 1.
    TempoDetector t;
    OnsetRing ring;
    ClickTrack track { 2 };
    feed (ring, track, 12);
    ASSERT_TRUE (t.pull (ring, 2.0));
    EXPECT_TRUE (std::isfinite (t.bpm));
    EXPECT_TRUE (std::isfinite (t.confidence));
}
