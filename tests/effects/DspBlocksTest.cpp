/*
 * Checks the shared filter, gate, level and window-minimum blocks against values worked out
 * separately in each test. Filters are judged by comparing coefficients and state, or by
 * evaluating their transfer function from the coefficients; the gate and the sliding minimum are
 * fed samples and compared with a simple model. Filters, gate and minimum carry state between
 * calls, so the order of the calls in a test is part of what it checks.
 */
#include "effects/DspBlocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <complex>
#include <vector>

using namespace vx;

namespace
{
double gainAt (const Biquad& f, double freq, double rate)
{
    // |H(e^jw)| of the section.
    const double w = 2.0 * 3.14159265358979323846 * freq / rate;
    const std::complex<double> z1 = std::polar (1.0, -w), z2 = std::polar (1.0, -2.0 * w);
    return std::abs ((f.b0 + f.b1 * z1 + f.b2 * z2) / (1.0 + f.a1 * z1 + f.a2 * z2));
}
} // namespace

TEST (Biquad, FrequencyIsClampedIntoTheUsableRange)
{
    // Each out-of-range request must give the same coefficients as a request at the limit: 25000
    // becomes 23520, which is 0.49 of the rate, and 5 becomes 10.
    Biquad a, b, ref10, ref23520;
    a.set (Biquad::LowPass, 48000, 25000, 0, 0.707);
    ref23520.set (Biquad::LowPass, 48000, 23520, 0, 0.707);
    b.set (Biquad::LowPass, 48000, 5, 0, 0.707);
    ref10.set (Biquad::LowPass, 48000, 10, 0, 0.707);
    EXPECT_DOUBLE_EQ (a.b0, ref23520.b0);
    EXPECT_DOUBLE_EQ (a.a1, ref23520.a1);
    EXPECT_DOUBLE_EQ (b.b0, ref10.b0);
    EXPECT_DOUBLE_EQ (b.a2, ref10.a2);
    EXPECT_EQ (a.setFreq, 25000.0f); // the stored setting is what was asked for
}

TEST (Biquad, ZeroDbPeakIsTheIdentity)
{
    Biquad f;
    f.set (Biquad::Peak, 48000, 1000, 0, 1.0);
    EXPECT_NEAR (f.b0, 1.0, 1e-12);
    // Equal numerator and denominator cancel, which makes the response exactly 1 at every
    // frequency.
    EXPECT_NEAR (f.b1, f.a1, 1e-12);
    EXPECT_NEAR (f.b2, f.a2, 1e-12);
    for (float x : { 0.5f, -0.25f, 1.0f, 0.0f })
        EXPECT_NEAR (f.process (x, 0), x, 1e-6);
}

TEST (Biquad, EqualSettingLeavesCoefficientsAndStatesAlone)
{
    Biquad f;
    f.set (Biquad::HighPass, 48000, 80, 0, 0.707);
    // Puts a signal into the state, so that a reset by the next set would show.
    f.process (0.7f, 0);
    const double z1 = f.z1[0], b0 = f.b0;
    f.b0 = 0.123; // a recompute would overwrite this
    f.set (Biquad::HighPass, 48000, 80, 0, 0.707);
    EXPECT_EQ (f.b0, 0.123);
    EXPECT_EQ (f.z1[0], z1);

    // Takes the marker out again, so the check below holds whether set recomputes the same value
    // or skips the work.
    f.b0 = b0;
    f.set (Biquad::HighPass, 48000, 80, 3, 0.707); // gain does not shape a high-pass
    EXPECT_DOUBLE_EQ (f.b0, b0);
    EXPECT_EQ (f.setGain, 3.0f);
    EXPECT_EQ (f.z1[0], z1);
}

TEST (Biquad, RateChangeRecomputesFixedFilters)
{
    Biquad f;
    f.set (Biquad::LowPass, 48000, 1000, 0, 0.707);
    const double at48 = f.b0;
    f.set (Biquad::LowPass, 96000, 1000, 0, 0.707);
    EXPECT_NE (f.b0, at48);
    // At its cutoff a second-order low-pass has a gain equal to Q, so 0.707 proves the cutoff
    // stayed at 1000 Hz under the new rate.
    EXPECT_NEAR (gainAt (f, 1000, 96000), 0.707, 0.01);
}

TEST (Biquad, TypesShapeTheSpectrumAsNamed)
{
    struct Case { int type; double gain, q, probe, expected; };
    // Expected gains are linear: 6 dB is 10^(6/20) = 1.995 and -6 dB is 0.501. Shelves are probed
    // far out on their plateau, peak and band-pass at the centre, and the two pass filters deep in
    // their stop band.
    const Case cases[] = {
        { Biquad::LowShelf, 6, 0.707, 20, 1.995 },
        { Biquad::HighShelf, -6, 0.707, 20000, 0.501 },
        { Biquad::Peak, 12, 1.0, 1000, 3.981 },
        { Biquad::HighPass, 0, 0.707, 20, 0.0 },
        { Biquad::LowPass, 0, 0.707, 20000, 0.0 },
        { Biquad::BandPass, 0, 2.0, 1000, 1.0 },
        { 9, 0, 2.0, 1000, 1.0 }, // anything above 4 is band-pass
    };
    for (const auto& c : cases)
    {
        Biquad f;
        f.set (c.type, 48000, 1000, c.gain, c.q);
        EXPECT_NEAR (gainAt (f, c.probe, 48000), c.expected, 0.02) << "type " << c.type;
    }
}

TEST (LR4, BandsMeetAtMinusSixDbAtTheCrossover)
{
    LR4 x;
    x.set (48000, 1000);
    // Two sections in series multiply their gains, so 0.707 each at the crossover gives 0.5 for
    // the band.
    auto band = [] (const Biquad& a, const Biquad& b, double f) { return gainAt (a, f, 48000) * gainAt (b, f, 48000); };
    EXPECT_NEAR (band (x.lp1, x.lp2, 1000), 0.5, 0.01);
    EXPECT_NEAR (band (x.hp1, x.hp2, 1000), 0.5, 0.01);
    EXPECT_NEAR (band (x.lp1, x.lp2, 50), 1.0, 0.01);
    EXPECT_LT (band (x.lp1, x.lp2, 10000), 0.001);
    EXPECT_EQ (x.lp1.setType, Biquad::LowPass);
    EXPECT_EQ (x.hp2.setType, Biquad::HighPass);
}

TEST (Gate, HoldsThenClosesAndHysteresisKeepsState)
{
    Gate g;
    g.sampleRate = 48000;
    float l = 0.5f, r = 0.5f;
    g.process (&l, &r, -50, 90, 2, 80, 150);
    EXPECT_TRUE (g.open);
    // A loud sample loads the full hold: 80 ms at 48 samples per ms.
    EXPECT_EQ (g.holdLeft, 3840);

    // Wait until the envelope has fallen below the close threshold, then count the hold.
    int samples = 0;
    // The cap ends the loop if the gate fails to close; the check after it then reports that.
    while (g.open && samples < 200000)
    {
        float z = 0.0f;
        g.process (&z, nullptr, -50, 90, 2, 80, 150);
        ++samples;
    }
    EXPECT_FALSE (g.open);
    const float closeThr = std::pow (10.0f, -54.0f / 20.0f);
    // Samples until the envelope first fell below -54 dBFS from 0.5 with the 10 ms decay.
    int fall = 0;
    // Repeats the envelope's decay by itself: about 2650 steps take 0.5 down to 0.002, and the
    // hold of 3840 samples is counted from there.
    for (float e = 0.5f; e >= closeThr; ++fall)
        e *= std::exp (-1.0f / (48000.0f * 0.01f));
    EXPECT_NEAR (samples, fall + 3840, 2);

    // Between the close and open thresholds nothing changes.
    Gate h;
    h.sampleRate = 48000;
    // Starts closed because -52 lies between closing at -54 and opening at -50, where an open gate
    // would stay open.
    h.open = false;
    float mid = std::pow (10.0f, -52.0f / 20.0f);
    for (int i = 0; i < 100; ++i)
    {
        float s = mid;
        h.process (&s, nullptr, -50, 30, 2, 80, 150);
    }
    EXPECT_FALSE (h.open);

    // A range of 90 dB closes to silence; a threshold at -90 opens on anything.
    Gate q;
    q.sampleRate = 48000;
    q.open = false;
    for (int i = 0; i < 48000; ++i)
    {
        float z = 0.0f;
        q.process (&z, nullptr, -30, 90, 2, 0, 10);
    }
    EXPECT_LT (q.gain, 1.0e-9f); // smoothing toward a closed gain of exactly 0
    float tiny = 1.0e-7f;
    q.process (&tiny, nullptr, -90, 90, 2, 0, 10);
    EXPECT_TRUE (q.open);
}

TEST (LevelMath, ConversionsAndKnee)
{
    EXPECT_EQ (toDb (0.0f), -120.0f);
    EXPECT_NEAR (toDb (0.5f), -6.0206f, 1e-3);
    // A setting of -90 means off, so the result is exactly 0 and not 10^-4.5.
    EXPECT_EQ (dbToGain (-90.0f), 0.0f);
    EXPECT_NEAR (dbToGain (6.0f), 1.9953f, 1e-4);
    EXPECT_EQ (redToGain (90.0f), 0.0f);
    EXPECT_NEAR (redToGain (6.0f), 0.5012f, 1e-4);

    EXPECT_EQ (softKneeGain (-30, -20, 6, 4), 0.0f);               // below the knee
    EXPECT_NEAR (softKneeGain (-10, -20, 6, 4), -7.5f, 1e-5);       // above: (1/4 - 1) * 10
    EXPECT_NEAR (softKneeGain (-20, -20, 6, 4), -0.75f * 9 / 12, 1e-5); // inside the knee
}

TEST (SlidingMinimum, GivesWhatAScanOfTheWindowGives)
{
    // Rising, falling, repeated and random demands, with windows shorter and longer than a run.
    std::vector<float> values;
    for (int i = 0; i < 300; ++i)
        values.push_back (1.0f - 0.003f * (float) i);
    for (int i = 0; i < 300; ++i)
        values.push_back (0.1f + 0.003f * (float) i);
    for (int i = 0; i < 100; ++i)
        values.push_back (0.5f);
    // The fixed seed repeats the same sequence on each run. Dropping the low 8 bits leaves 24,
    // which a float holds exactly, so values lie from 0 up to but not including 1.
    unsigned seed = 1;
    for (int i = 0; i < 2000; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        values.push_back ((float) (seed >> 8) / 16777216.0f);
    }
    for (int length : { 1, 2, 7, 72, 288 })
    {
        SlidingMinimum window;
        window.prepare (length);
        // The model starts with ones, as a prepared window does, and each new value overwrites the
        // oldest.
        std::vector<float> ring ((size_t) length, 1.0f);
        for (size_t i = 0; i < values.size(); ++i)
        {
            ring[i % (size_t) length] = values[i];
            const float scan = std::min (1.0f, *std::min_element (ring.begin(), ring.end()));
            ASSERT_EQ (window.push (values[i]), scan) << length << " " << i;
        }
        window.clear(); // back to a window of ones
        EXPECT_EQ (window.push (1.0f), 1.0f);
    }
}

TEST (SlidingMinimum, BulkOnesActLikeSinglePushesOfOne)
{
    // A dip, a run of ones long enough to clear it, more dips: the bulk form only while the
    // window holds nothing but ones, against single pushes into a twin.
    for (int length : { 1, 5, 72 })
    {
        SlidingMinimum bulk, single;
        bulk.prepare (length);
        single.prepare (length);
        EXPECT_TRUE (bulk.allOnes());
        for (int round = 0; round < 4; ++round)
        {
            const float dip = 0.25f + 0.1f * (float) round;
            ASSERT_EQ (bulk.push (dip), single.push (dip));
            EXPECT_FALSE (bulk.allOnes());
            // The dip leaves the window after exactly this many ones, which is what makes the bulk
            // call below permitted.
            for (int i = 0; i < length; ++i)
                ASSERT_EQ (bulk.push (1.0f), single.push (1.0f));
            ASSERT_TRUE (bulk.allOnes()) << length;
            const int ones = 3 + 17 * round;
            bulk.pushOnes (ones);
            for (int i = 0; i < ones; ++i)
                single.push (1.0f);
            for (int i = 0; i < 2 * length; ++i)
            {
                const float v = i % 3 == 0 ? 0.5f - 0.01f * (float) i : 1.0f;
                ASSERT_EQ (bulk.push (v), single.push (v)) << length << " " << round << " " << i;
            }
            // Flushes the low values, which for length 72 go below zero and would otherwise hide
            // the next round's dip.
            for (int i = 0; i < length; ++i)
                ASSERT_EQ (bulk.push (1.0f), single.push (1.0f));
        }
    }
}

TEST (SoftKneeGain, SelectFormGivesTheSameValues)
{
    for (float ratio : { 1.0f, 2.0f, 8.0f })
        for (float e = -60.0f; e <= 6.0f; e += 0.37f)
            ASSERT_EQ (softKneeGainFast (e, -14.0f, 6.0f, ratio), softKneeGain (e, -14.0f, 6.0f, ratio)) << e << " " << ratio;
}
