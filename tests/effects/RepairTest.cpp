// Behaviour of the repair inserts: denoiser, hum remover, de-plosive/de-click, feedback killer.
#include "SignalKit.h"
#include "support/AllocCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vxtest;

namespace
{
enum { kDenoise = 16, kHum = 17, kDeplosive = 18, kFeedback = 19 };

std::vector<float> add (std::vector<float> a, const std::vector<float>& b)
{
    for (size_t i = 0; i < a.size(); ++i)
        a[i] += b[i];
    return a;
}
} // namespace

//==============================================================================
TEST (Denoise, ZeroReductionIsAPureDelayOf1024Samples)
{
    FxRig rig (kDenoise);
    rig.params[0] = 0.0f; // REDUCTION
    EXPECT_EQ (rig.fx->latency(), 1024);

    const int n = 9000;
    const auto inL = noise (n, 0.5f, 7);
    const auto inR = sine (440.0, 48000.0, n, 0.5f);
    auto l = inL, r = inR;
    rig.run (l, r, 300); // hops straddle block edges

    for (int i = 0; i < 1024; ++i)
    {
        ASSERT_NEAR (l[(size_t) i], 0.0f, 1e-6f) << i;
        ASSERT_NEAR (r[(size_t) i], 0.0f, 1e-6f) << i;
    }
    for (int i = 1024; i < n; ++i)
    {
        ASSERT_NEAR (l[(size_t) i], inL[(size_t) i - 1024], 2e-5f) << i;
        ASSERT_NEAR (r[(size_t) i], inR[(size_t) i - 1024], 2e-5f) << i;
    }
    EXPECT_FLOAT_EQ (rig.readout(), 0.0f);
}

TEST (Denoise, SteadyNoiseFallsByReductionWhileABurstAboveItPasses)
{
    // The estimate must settle quickly, also when the insert first sees digital silence.
    for (int lead : { 0, 48000 })
    {
        const double rate = 48000.0;
        const int noiseEnd = lead + 2 * 48000, burst = 12000, n = noiseEnd + burst;
        FxRig rig (kDenoise, rate);
        rig.params[0] = 15.0f;

        auto nl = noise (n, 0.02f, 3), nr = noise (n, 0.02f, 4);
        std::fill (nl.begin(), nl.begin() + lead, 0.0f);
        std::fill (nr.begin(), nr.begin() + lead, 0.0f);
        const auto tone = sine (1000.0, rate, n, 0.3f);
        std::vector<float> l = nl, r = nr;
        for (int i = noiseEnd; i < n; ++i)
        {
            l[(size_t) i] += tone[(size_t) i];
            r[(size_t) i] += tone[(size_t) i];
        }
        rig.run (l, r, 512);

        // The last second of steady noise (the output is 1024 samples late).
        const double inRms = rms (nl, noiseEnd - 48000 - 1024, noiseEnd - 1024);
        const double outRms = rms (l, noiseEnd - 48000, noiseEnd);
        const double reduction = db (inRms / outRms);
        EXPECT_GT (reduction, 13.0) << "lead " << lead;
        EXPECT_LT (reduction, 15.5) << "lead " << lead; // never more than REDUCTION

        // The tone, well above the noise, keeps its level (skip its first 50 ms).
        const double outTone = toneAmp (l, 1000.0, rate, noiseEnd + 1024 + 2400, n);
        EXPECT_NEAR (db (outTone / 0.3), 0.0, 1.0) << "lead " << lead;
        EXPECT_LT (rig.readout(), 15.01f);
    }
}

//==============================================================================
TEST (Hum, AutoModeSettlesOnTheMainsFrequencyOfTheHum)
{
    for (double mains : { 50.0, 60.0 })
    {
        FxRig rig (kHum);
        auto l = sine (mains, 48000.0, 48000, 0.05f), r = l;
        rig.run (l, r);
        EXPECT_FLOAT_EQ (rig.readout(), (float) mains) << mains;
    }
}

TEST (Hum, NotchesSitOnTheHarmonicsAskedFor)
{
    struct Case
    {
        double rate;
        float mode, harmonics;
        double freq;
        double minCutDb, maxCutDb;
    };
    // DEPTH 40: fundamental -40 dB, harmonics 80 % of that.
    const Case cases[] = {
        { 44100, 2, 8, 60, 38, 42 },  { 44100, 2, 8, 120, 30, 36 }, { 44100, 2, 8, 300, 30, 36 },
        { 44100, 2, 8, 480, 30, 36 }, { 48000, 2, 4, 240, 30, 36 }, { 48000, 2, 4, 300, -0.5, 1.5 },
        { 48000, 1, 1, 50, 38, 42 },  { 48000, 1, 1, 100, -0.5, 1.5 },
    };
    for (const auto& c : cases)
    {
        FxRig rig (kHum, c.rate);
        rig.params[0] = c.mode;
        rig.params[1] = c.harmonics;
        const int n = (int) c.rate * 2;
        auto l = sine (c.freq, c.rate, n, 0.5f), r = l;
        rig.run (l, r);
        const double cut = -db (toneAmp (l, c.freq, c.rate, n / 2, n) / 0.5);
        EXPECT_GT (cut, c.minCutDb) << c.rate << " Hz, " << c.harmonics << " harmonics, tone " << c.freq;
        EXPECT_LT (cut, c.maxCutDb) << c.rate << " Hz, " << c.harmonics << " harmonics, tone " << c.freq;
        EXPECT_FLOAT_EQ (rig.readout(), c.mode == 1 ? 50.0f : 60.0f);
    }
}

//==============================================================================
TEST (Deplosive, PlosiveZeroAndClickZeroLeaveTheSignalAlone)
{
    FxRig rig (kDeplosive);
    rig.params[0] = 0.0f;
    rig.params[2] = 0.0f;
    // A low thump with a click in it.
    auto l = sine (80.0, 48000.0, 9600, 0.6f);
    l[5000] += 0.7f;
    auto r = l;
    const auto in = l;
    rig.run (l, r);
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_EQ (l[i], in[i]) << i;
    EXPECT_FLOAT_EQ (rig.readout(), 0.0f);
}

TEST (Deplosive, LowBurstIsTurnedDownButBrightSoundIsNot)
{
    const double rate = 48000.0;
    // A plosive: a sudden 30 Hz burst with nothing above it.
    FxRig thump (kDeplosive, rate);
    thump.params[0] = 100.0f;
    thump.params[1] = 300.0f; // FREQ
    thump.params[2] = 0.0f;
    const auto pop = sine (30.0, rate, 4800, 0.6f);
    auto l = pop, r = pop;
    thump.run (l, r);
    EXPECT_GT (thump.readout(), 6.0f);
    EXPECT_LT (rms (l, 1200, 4800), 0.5 * rms (pop, 1200, 4800));

    // A voice-like bright tone carries high energy: left alone.
    FxRig bright (kDeplosive, rate);
    bright.params[0] = 100.0f;
    bright.params[2] = 0.0f;
    auto bl = add (sine (3000.0, rate, 4800, 0.4f), sine (120.0, rate, 4800, 0.1f)), br = bl;
    bright.run (bl, br);
    EXPECT_FLOAT_EQ (bright.readout(), 0.0f);
}

TEST (Deplosive, ClickIsSmoothedAndACleanToneIsNot)
{
    const auto clean = sine (200.0, 48000.0, 9600, 0.3f);
    auto clicked = clean;
    clicked[6000] += 0.8f;

    FxRig rig (kDeplosive);
    rig.params[0] = 0.0f;
    rig.params[2] = 100.0f;
    auto l = clicked, r = clicked;
    rig.run (l, r);
    EXPECT_LT (std::abs (l[6000] - clean[6000]), 0.45f); // the spike is at least halved

    FxRig plain (kDeplosive);
    plain.params[0] = 0.0f;
    plain.params[2] = 100.0f;
    auto cl = clean, cr = clean;
    plain.run (cl, cr);
    for (size_t i = 0; i < clean.size(); ++i)
        ASSERT_EQ (cl[i], clean[i]) << i;
}

//==============================================================================
TEST (Feedback, SteadyToneGetsItsFirstNotchAfterFourAnalysesThenDeepens)
{
    FxRig rig (kFeedback);
    const int n = 48000;
    const auto tone = sine (1000.0, 48000.0, n, 0.5f);
    auto l = tone, r = tone;
    std::vector<float> readouts;
    for (int i = 0; i < n; i += 512)
    {
        rig.fx->process (l.data() + i, r.data() + i, std::min (512, n - i), rig.params, nullptr, nullptr, rig.ctx);
        readouts.push_back (rig.readout());
    }
    EXPECT_EQ (readouts[2], 0.0f);
    EXPECT_EQ (readouts[3], 1.0f); // the fourth analysis ends the fourth hop
    EXPECT_EQ (readouts.back(), 1.0f);

    // The depth steps up 6 dB every four analyses until DEPTH (15 dB).
    const double cut = -db (toneAmp (l, 1000.0, 48000.0, n - 9600, n) / 0.5);
    EXPECT_NEAR (cut, 15.0, 1.0);
}

TEST (Feedback, OnlyTonesBetween150HzAnd12kHzAreSearched)
{
    struct Case
    {
        double rate, freq;
        bool notched;
    };
    // Mains hum just below the range must not earn a notch on the range's edge bin.
    const Case cases[] = { { 48000, 11500, true }, { 48000, 13000, false }, { 48000, 12100, false },
                           { 48000, 200, true },   { 48000, 40, false },    { 48000, 60, false },
                           { 48000, 120, false },  { 96000, 15000, false }, { 96000, 11500, true } };
    for (const auto& c : cases)
    {
        FxRig rig (kFeedback, c.rate);
        auto l = sine (c.freq, c.rate, (int) c.rate / 2, 0.5f), r = l;
        rig.run (l, r, 512);
        EXPECT_EQ (rig.readout(), c.notched ? 1.0f : 0.0f) << c.freq << " Hz at " << c.rate;
    }
}

TEST (Feedback, NotchesFadeAfterReleaseAndAboveTheNotchCount)
{
    const double rate = 48000.0;
    FxRig rig (kFeedback, rate);
    rig.params[3] = 3.0f; // RELEASE 3 s

    // Two feedback tones one after the other: two slots.
    auto a = sine (1000.0, rate, 24000, 0.5f), a2 = a;
    rig.run (a, a2, 512);
    auto b = sine (2500.0, rate, 24000, 0.5f), b2 = b;
    rig.run (b, b2, 512);
    ASSERT_EQ (rig.readout(), 2.0f);

    // NOTCHES 1: the second slot fades at 3 dB/s at once, the first waits for RELEASE.
    rig.params[1] = 1.0f;
    std::vector<float> quietL (48000 * 2), quietR (48000 * 2);
    rig.run (quietL, quietR, 512);
    EXPECT_EQ (rig.readout(), 2.0f); // 15 dB needs 5 s to fade
    std::vector<float> moreL (48000 * 4), moreR (48000 * 4);
    rig.run (moreL, moreR, 512);
    EXPECT_EQ (rig.readout(), 1.0f); // 6 s: the second slot is gone, the first fades since 2.5 s
    std::vector<float> lastL (48000 * 2), lastR (48000 * 2);
    rig.run (lastL, lastR, 512);
    EXPECT_EQ (rig.readout(), 0.0f);
}

TEST (Feedback, NotchesPlacedBeforeAResetStayInPlace)
{
    // A NaN glitch must not reopen a feedback loop the killer had already tamed: the reset
    // clears the signal state but keeps the notches, at full depth from the first sample.
    const double rate = 48000.0;
    FxRig rig (kFeedback, rate);
    auto l = sine (1000.0, rate, 48000, 0.5f), r = l;
    rig.run (l, r, 512);
    ASSERT_EQ (rig.readout(), 1.0f);

    std::vector<float> badL (512, std::numeric_limits<float>::quiet_NaN()), badR (512, 0.0f);
    rig.run (badL, badR, 512);
    rig.fx->reset();

    const int n = 4800; // 100 ms: a fresh killer would need 43 ms for its first 6 dB
    auto tl = sine (1000.0, rate, n, 0.5f), tr = tl;
    rig.run (tl, tr, 480);
    EXPECT_EQ (rig.readout(), 1.0f);
    for (float x : tl)
        ASSERT_TRUE (std::isfinite (x));
    EXPECT_NEAR (-db (toneAmp (tl, 1000.0, rate, 480, n) / 0.5), 15.0, 1.5);
}

//==============================================================================
TEST (RepairEffects, ProcessAllocatesNothing)
{
    for (int id : { kDenoise, kHum, kDeplosive, kFeedback })
    {
        FxRig rig (id);
        auto l = add (sine (1000.0, 48000.0, 8192, 0.5f), noise (8192, 0.1f)), r = l;
        vxtest::AllocProbe probe;
        for (int k = 0; k < 3; ++k)
            rig.fx->process (l.data(), r.data(), 8192, rig.params, l.data(), r.data(), rig.ctx);
        rig.fx->process (l.data(), r.data(), 1, rig.params, l.data(), r.data(), rig.ctx);
        EXPECT_EQ (probe.count(), 0) << "id " << id;
    }
}
