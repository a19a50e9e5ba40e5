// Behaviour of the EQ and colour inserts: parametric, console, passive and bass EQs, tape,
// warmer and stereo widener.
#include "SignalKit.h"
#include "support/AllocCounter.h"

#include <gtest/gtest.h>

#include <utility>

using namespace vxtest;

namespace
{
// These numbers pick the effect that FxRig builds, and the integer in each Overrides pair is a
// position in that effect's slot values. The same position means something different for each
// type, so an id and its override indices have to be changed together.
enum { kConsoleEq = 36, kPassiveEq = 37, kBassContour = 38, kTape = 39, kWarmer = 40, kWidener = 41, kParamEq = 48 };

using Overrides = std::vector<std::pair<int, float>>;

FxRig makeRig (int id, const Overrides& set, double rate = 48000.0)
{
    // Positions not listed in `set` keep the value the rig starts with. A position listed twice
    // takes the later value, and the index goes straight into the array without a range check.
    FxRig rig (id, rate);
    for (auto [i, v] : set)
        rig.params[i] = v;
    return rig;
}

// Steady-state gain in dB of a small sine at `freq` through the effect (both channels).
double gainDb (int id, const Overrides& set, double freq, double rate = 48000.0, float amp = 0.01f)
{
    auto rig = makeRig (id, set, rate);
    // Two seconds of signal: 96000 samples at 48 kHz. The first half only lets filters settle.
    const int n = (int) rate * 2;
    auto l = sine (freq, rate, n, amp), r = l;
    rig.run (l, r);
    // The result is relative to the input amplitude, so 0 dB means unchanged. Only the second half
    // of the left channel is measured, which keeps the start-up transient out of the figure.
    return db (toneAmp (l, freq, rate, n / 2, n) / amp);
}
} // namespace

//==============================================================================
TEST (ParamEq, DefaultsPassTheSignalUnchanged)
{
    auto rig = makeRig (kParamEq, {});
    auto l = noise (20000, 0.8f, 5), r = noise (20000, 0.8f, 6);
    // The rig processes in place, so the input has to be copied before the run.
    const auto inL = l, inR = r;
    rig.run (l, r);
    for (size_t i = 0; i < l.size(); ++i)
    {
        ASSERT_NEAR (l[i], inL[i], 1e-5f) << i;
        ASSERT_NEAR (r[i], inR[i], 1e-5f) << i;
    }
}

TEST (ParamEq, EachBandActsAtItsFrequency)
{
    struct Case
    {
        Overrides set;
        double freq, expectDb, tol;
    };
    // Most bands are probed where they act and again where they should not. A +12 dB LOW shelf
    // must give 10.9 to 12.1 dB at 20 Hz, yet stay within 0.3 dB of flat at 2 kHz. For a
    // second-order high-pass at 21.5 Hz, 7 Hz lies about 19.5 dB down, inside the 1.5 dB tolerance
    // around -19.
    const Case cases[] = {
        { { { 0, 12.0f } }, 20, 11.5, 0.6 },                   // LOW shelf at 100 Hz
        { { { 0, 12.0f } }, 2000, 0.0, 0.3 },
        { { { 2, -9.0f }, { 3, 700.0f } }, 700, -9.0, 0.05 },  // MID 1 peak
        { { { 4, 6.0f }, { 5, 5000.0f } }, 5000, 6.0, 0.05 },  // MID 2 peak
        { { { 6, 10.0f } }, 20000, 9.5, 0.6 },                 // HIGH shelf at 10 kHz
        { { { 6, 10.0f } }, 200, 0.0, 0.1 },
        { { { 7, 21.5f } }, 21.5, -3.0, 0.1 },                 // HPF engages just above 21 Hz
        { { { 7, 21.5f } }, 7, -19.0, 1.5 },
        { { { 7, 21.0f } }, 7, 0.0, 0.01 },                    // ... and not at 21 Hz
        { { { 7, 200.0f } }, 1000, 0.0, 0.2 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (gainDb (kParamEq, c.set, c.freq), c.expectDb, c.tol) << c.freq << " Hz";
}

TEST (ParamEq, HpfSwitchedOffAndOnAgainEngagesAgain)
{
    auto rig = makeRig (kParamEq, {});
    const int seg = 48000;
    auto l = sine (100.0, 48000.0, 3 * seg, 0.5f), r = l;
    // 20 Hz lies below the point where the high-pass engages, so the middle segment runs with the
    // filter off.
    const float hpf[] = { 300.0f, 20.0f, 300.0f };
    for (int k = 0; k < 3; ++k)
    {
        rig.params[7] = hpf[k];
        // One rig takes three consecutive one-second segments of the same sine, so filter state
        // carries across each switch and the input has no jump of its own.
        rig.fx->process (l.data() + k * seg, r.data() + k * seg, seg, rig.params, nullptr, nullptr, rig.ctx);
    }
    // 100 Hz is a third of 300 Hz, where a second-order high-pass gives 10 log10 (1 + 3^4), about
    // 19.1 dB of loss.
    const double expect[] = { -19.2, 0.0, -19.2 };
    // Only the last half of each segment is measured, for k = 1 samples 72000 to 96000, so the
    // transient after a switch does not count.
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR (db (toneAmp (l, 100.0, 48000.0, k * seg + seg / 2, (k + 1) * seg) / 0.5), expect[k], 0.3) << k;
}

//==============================================================================
TEST (ConsoleEq, DriveZeroIsCleanAndFullDriveKeepsFullScale)
{
    auto flat = [] (float drive) { return makeRig (kConsoleEq, { { 7, drive } }); };

    auto off = flat (0.0f);
    auto l = noise (4800, 0.9f), r = l;
    const auto in = l;
    off.run (l, r);
    for (size_t i = 0; i < l.size(); ++i)
        ASSERT_NEAR (l[i], in[i], 1e-5f) << i;

    // The curve maps full scale onto full scale and never exceeds 1 / tanh (3.5).
    struct Case
    {
        float in, lo, hi;
    };
    // With tanh (3.5 x) / tanh (3.5), an input of 0.5 gives about 0.943 and 8.0 gives about
    // 1.0018, just under the 1.0019 limit.
    const Case cases[] = { { 1.0f, 0.9999f, 1.0001f }, { -1.0f, -1.0001f, -0.9999f }, { 8.0f, 1.0f, 1.0019f },
                           { 0.5f, 0.9f, 0.97f } };
    for (const auto& c : cases)
    {
        auto full = flat (100.0f);
        std::vector<float> x (64, c.in), y = x;
        full.run (x, y);
        EXPECT_GT (x[63], c.lo) << c.in;
        EXPECT_LT (x[63], c.hi) << c.in;
    }
}

TEST (ConsoleEq, ChoiceOutsideItsRangeUsesTheNearestTableEntry)
{
    auto out = [] (float lfChoice, float hfChoice)
    {
        // Both bands get gain because a frequency choice on a flat band would not show in the
        // output. Drive stays at 0 to keep the saturation curve out of the comparison.
        auto rig = makeRig (kConsoleEq, { { 0, 10.0f }, { 1, lfChoice }, { 5, 8.0f }, { 6, hfChoice }, { 7, 0.0f } });
        auto l = noise (4800, 0.3f, 9), r = l;
        rig.run (l, r);
        return l;
    };
    EXPECT_EQ (out (7.0f, 9.0f), out (3.0f, 2.0f));
    EXPECT_EQ (out (-4.0f, -1.0f), out (0.0f, 0.0f));
    // Without this check the two equalities above would also hold if the low-frequency choice were
    // ignored altogether.
    EXPECT_NE (out (2.0f, 2.0f), out (3.0f, 2.0f));
}

//==============================================================================
TEST (PassiveEq, FlatKnobsOnlyAddTheEvenTouch)
{
    auto rig = makeRig (kPassiveEq, {});
    // Opposite signs tell an even term from an odd one: both channels must rise by 0.005, whereas
    // an odd term would push them in opposite directions.
    std::vector<float> l (256, 0.5f), r (256, -0.5f);
    rig.run (l, r);
    EXPECT_NEAR (l[255], 0.505f, 1e-6f);
    EXPECT_NEAR (r[255], -0.495f, 1e-6f);
}

TEST (PassiveEq, KnobsReachTheirFullRange)
{
    struct Case
    {
        Overrides set;
        double freq, expectDb, tol;
    };
    const Case cases[] = {
        { { { 3, 10.0f }, { 4, 3.0f } }, 8000, 16.0, 0.1 },  // HIGH BOOST 10 at 8k
        { { { 3, 10.0f }, { 4, 0.0f } }, 3000, 16.0, 0.1 },  // ... at 3k
        { { { 5, 10.0f } }, 22000, -15.5, 0.6 },             // HIGH ATTEN 10
        { { { 1, 10.0f }, { 0, 3.0f } }, 15, 13.0, 0.7 },    // LOW BOOST 10 at 100 Hz
        { { { 2, 10.0f }, { 0, 3.0f } }, 15, -9.8, 0.4 },    // LOW ATTEN 10 at 220 Hz
    };
    // The level is a tenth of gainDb's default. A 16 dB boost multiplies it by about 6.3, and the
    // even touch must stay negligible beside the tone being measured.
    for (const auto& c : cases)
        EXPECT_NEAR (gainDb (kPassiveEq, c.set, c.freq, 48000.0, 0.001f), c.expectDb, c.tol) << c.freq << " Hz";
}

//==============================================================================
TEST (BassContour, HarmonicsAddOvertonesOfTheBassOnly)
{
    auto run = [] (float harmonics, double freq)
    {
        auto rig = makeRig (kBassContour, { { 1, 0.0f }, { 2, harmonics } });
        auto l = sine (freq, 48000.0, 48000, 0.5f), r = l;
        rig.run (l, r);
        return l;
    };
    // tanh of a 50 Hz bass makes odd overtones; 150 Hz survives the harmonics high-pass.
    const auto dry = run (0.0f, 50.0), wet = run (100.0f, 50.0);
    // 150 Hz is the third harmonic of 50 Hz. The dry run shows that the overtone comes from the
    // harmonics control and not from the rest of the effect.
    EXPECT_LT (toneAmp (dry, 150.0, 48000.0, 24000, 48000), 1e-4);
    EXPECT_GT (toneAmp (wet, 150.0, 48000.0, 24000, 48000), 0.02);

    // A 1 kHz tone is outside the harmonics band and passes.
    const auto mid = run (100.0f, 1000.0);
    EXPECT_NEAR (toneAmp (mid, 1000.0, 48000.0, 24000, 48000), 0.5, 0.02);
    EXPECT_NEAR (toneAmp (run (0.0f, 1000.0), 1000.0, 48000.0, 24000, 48000), 0.5, 0.002);
}

//==============================================================================
TEST (Tape, WetPathIsA4msDelayReportedAsLatency)
{
    for (double rate : { 48000.0, 44100.0 })
    {
        auto rig = makeRig (kTape, { { 0, 0.0f }, { 1, 0.0f }, { 2, 20000.0f }, { 3, 0.0f } }, rate);
        const int latency = rig.fx->latency();
        // The cast truncates: 44.1 kHz gives 176.4 samples, reported as 176, while 48 kHz gives
        // exactly 192.
        EXPECT_EQ (latency, (int) (rate * 0.004));
        std::vector<float> l (2048, 0.0f), r (2048, 0.0f);
        l[300] = r[300] = 0.01f;
        rig.run (l, r);
        const auto peak = std::max_element (l.begin(), l.end()) - l.begin();
        // The delay need not be a whole number of samples. At 44.1 kHz the expected peak is 476.4,
        // so one sample of tolerance covers the rounding to an index.
        EXPECT_NEAR ((double) peak, 300.0 + rate * 0.004, 1.0) << rate;
    }
    EXPECT_EQ (makeRig (kTape, {}).fx->latency(), 192);

    // MIX 0: the dry signal comes out undelayed and untouched.
    auto dry = makeRig (kTape, { { 4, 0.0f } });
    auto l = noise (4800, 0.5f), r = l;
    const auto in = l;
    dry.run (l, r);
    EXPECT_EQ (l, in);
}

TEST (Tape, WowMovesTheDelayAroundItsCentre)
{
    auto rig = makeRig (kTape, { { 0, 0.0f }, { 1, 0.0f }, { 2, 20000.0f }, { 3, 100.0f } });
    // An impulse every 25 ms samples the moving delay 80 times in two seconds. The spacing must
    // stay above the longest lag, about 262 samples, or an echo would land in the next impulse's
    // window.
    const int n = 48000 * 2, spacing = 1200;
    std::vector<float> l ((size_t) n, 0.0f), r ((size_t) n, 0.0f);
    for (int i = 0; i < n; i += spacing)
        l[(size_t) i] = r[(size_t) i] = 0.01f;
    rig.run (l, r);
    int lo = 1 << 30, hi = 0;
    for (int i = 0; i + spacing <= n; i += spacing)
    {
        // The impulse entered at the start of the window, so the offset of the largest output
        // sample is the delay at that moment.
        const int lag = (int) (std::max_element (l.begin() + i, l.begin() + i + spacing) - (l.begin() + i));
        lo = std::min (lo, lag);
        hi = std::max (hi, lag);
    }
    EXPECT_GE (lo, 192 - 70); // 4 ms minus at most 1.45 ms
    EXPECT_LE (hi, 192 + 70);
    // The bounds above would also pass with a fixed delay; this one requires it to move.
    EXPECT_GT (hi - lo, 60);
}

//==============================================================================
TEST (Warmer, EvenAddsSecondHarmonicAndMixZeroIsDry)
{
    auto run = [] (float even, float mix)
    {
        auto rig = makeRig (kWarmer, { { 1, even }, { 3, mix } });
        auto l = sine (1000.0, 48000.0, 48000, 0.5f), r = l;
        rig.run (l, r);
        return l;
    };
    EXPECT_LT (toneAmp (run (0.0f, 100.0f), 2000.0, 48000.0, 24000, 48000), 1e-4);
    EXPECT_GT (toneAmp (run (100.0f, 100.0f), 2000.0, 48000.0, 24000, 48000), 0.02);
    // Exact equality: with mix at 0 not even rounding may alter the signal, although the even
    // control is at full.
    EXPECT_EQ (run (100.0f, 0.0f), sine (1000.0, 48000.0, 48000, 0.5f));
}

//==============================================================================
TEST (Widener, WidthZeroIsMonoAndWidth100IsTransparentAboveTheCorner)
{
    // The channels must differ, otherwise the mono check below would pass without any summing.
    const auto inL = sine (5000.0, 48000.0, 9600, 0.5f), inR = sine (5000.0, 48000.0, 9600, 0.5f, 1.0);

    auto mono = makeRig (kWidener, { { 0, 0.0f } });
    auto l = inL, r = inR;
    mono.run (l, r);
    for (size_t i = 0; i < l.size(); ++i)
    {
        ASSERT_EQ (l[i], r[i]) << i;
        ASSERT_FLOAT_EQ (l[i], (inL[i] + inR[i]) * 0.5f) << i;
    }

    auto unity = makeRig (kWidener, { { 0, 100.0f }, { 1, 20.0f } });
    l = inL;
    r = inR;
    unity.run (l, r);
    // The first 0.1 s is skipped so that the start-up of the filtering around the corner does not
    // count.
    for (size_t i = 4800; i < l.size(); ++i)
    {
        ASSERT_NEAR (l[i], inL[i], 0.01f) << i;
        ASSERT_NEAR (r[i], inR[i], 0.01f) << i;
    }
}

TEST (Widener, BassStaysMonoAtAnyWidth)
{
    auto rig = makeRig (kWidener, { { 0, 200.0f }, { 1, 120.0f } });
    auto l = sine (40.0, 48000.0, 96000, 0.5f), r = l;
    for (auto& x : r)
        x = -x; // all side
    rig.run (l, r);
    std::vector<float> side (l.size());
    for (size_t i = 0; i < l.size(); ++i)
        side[i] = (l[i] - r[i]) * 0.5f;
    // A 4th-order slope at a third of the corner passes about 1/81, or 0.012. Even doubled by the
    // width that is 0.025, under the 0.03 allowed.
    EXPECT_LT (toneAmp (side, 40.0, 48000.0, 48000, 96000), 0.5 * 0.03); // 4th order at a third of the corner
}

TEST (Widener, HaasDelaysHalfOfTheRightChannel)
{
    struct Case
    {
        float haasMs;
        int echoAt;
    };
    // Delays convert at 48 samples per ms: 10 ms is 480 samples and 0.25 ms is 12. 0.005 ms is
    // only 0.24 of a sample, so no echo is expected, marked by -1.
    const Case cases[] = { { 10.0f, 480 }, { 0.25f, 12 }, { 0.005f, -1 } }; // under half a sample: off
    for (const auto& c : cases)
    {
        auto rig = makeRig (kWidener, { { 2, c.haasMs } });
        std::vector<float> l (2048, 0.0f), r (2048, 0.0f);
        l[100] = r[100] = 1.0f; // mid only
        rig.run (l, r);
        EXPECT_FLOAT_EQ (l[100], 1.0f) << c.haasMs;
        // With the delay on, the right channel splits into half direct and half delayed; with it
        // off, the impulse passes whole.
        EXPECT_FLOAT_EQ (r[100], c.echoAt < 0 ? 1.0f : 0.5f) << c.haasMs;
        if (c.echoAt >= 0)
        {
            EXPECT_FLOAT_EQ (r[(size_t) (100 + c.echoAt)], 0.5f) << c.haasMs;
        }
    }
}

//==============================================================================
TEST (EqColourEffects, ProcessAllocatesNothing)
{
    for (int id : { kConsoleEq, kPassiveEq, kBassContour, kTape, kWarmer, kWidener, kParamEq })
    {
        FxRig rig (id);
        if (id == kWidener)
            rig.params[2] = 8.0f; // HAAS on
        if (id == kParamEq)
            rig.params[7] = 80.0f;
        auto l = noise (8192, 0.5f), r = l;
        // The probe starts after the rig and the buffers exist, because building them allocates
        // and would be counted.
        vxtest::AllocProbe probe;
        // Each round processes the previous output in place, and the key pointers refer to the
        // same buffers as the audio.
        for (int k = 0; k < 3; ++k)
            rig.fx->process (l.data(), r.data(), 8192, rig.params, l.data(), r.data(), rig.ctx);
        EXPECT_EQ (probe.count(), 0) << "id " << id;
    }
}
