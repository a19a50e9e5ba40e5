/*
 * Checks the pitch and voice effects: corrector, transposer, voice changer, megaphone, bitcrusher
 * and harmonizer. Tests drive an effect with tones, noise, impulses or constants, then compare the
 * power at expected and unwanted frequencies, exact sample values, or the number the effect
 * publishes in its readout. Pitch effects need time to detect and settle, so tone measurements
 * skip the start of the buffer. Several tests run one object more than once on purpose, because
 * what it carries from one setting to the next is the thing under test.
 */
#include "effects/FxPitch.h"

#include "effects/SignalProbe.h"

#include <gtest/gtest.h>

using namespace vx;
using namespace vxtest;

namespace
{
constexpr double kRate = 48000.0;

// Fractional note number of a frequency: 440 Hz is 69 and 450 Hz is about 69.39.
double midi (double hz) { return 69.0 + 12.0 * std::log2 (hz / 440.0); }
} // namespace

TEST (PitchCorrector, ChromaticPullsFourHundredFiftyHertzDown)
{
    auto fx = make (20);
    auto p = defaults (20);
    p[2] = 0.0f; // SPEED 0: instant
    const int n = 24000;
    auto l = sine (450.0, kRate, n), r = l;
    run (*fx, l, r, p);
    // The detected frequency and the windows are read through the concrete type, hence the cast.
    auto* pc = dynamic_cast<FxPitchCorr*> (fx.get());
    ASSERT_NE (pc, nullptr);
    EXPECT_NEAR (pc->detectedFrequency(), 450.0f, 1.0f);
    EXPECT_NEAR (fx->readout.load(), 69.0 - midi (450.0), 0.02); // -0.39 st
    // Whole periods of the detected pitch: 6 periods of 106.7 samples twice over.
    EXPECT_NEAR (pc->window (0), 1280, 4);
    EXPECT_EQ (pc->window (0), pc->window (1));
    // And the output sounds at A4.
    EXPECT_GT (tonePower (l.data(), n / 2, n, 440.0, kRate), 10.0 * tonePower (l.data(), n / 2, n, 450.0, kRate));
}

TEST (PitchCorrector, ScaleTargetsAndTies)
{
    // Scale 0 is chromatic, 1 major and 2 minor, with key counted in semitones from C. Outside a
    // tie the nearest scale note wins: 61.2 in C major lies 1.2 above C and 0.8 below D, so it
    // goes to 62.
    struct Case { double note; int key, scale, target; };
    for (const Case c : { Case { 69.39, 0, 0, 69 }, { 64.5, 0, 0, 65 } /* halves away from zero */,
                          { 64.5, 0, 1, 64 } /* E/F tie: E comes first */, { 61.2, 0, 1, 62 },
                          { 59.5, 0, 1, 59 } /* B/C across the octave: the lower octave is scanned first */,
                          { 70.6, 9, 2, 71 } /* A minor */, { 66.0, 2, 1, 66 } /* F# in D major */,
                          { 63.4, 0, 2, 63 } /* Eb in C minor */, { 48.4, 0, 1, 48 } })
        EXPECT_EQ (FxPitchCorr::targetNote (c.note, c.key, c.scale), c.target) << c.note << " key " << c.key;
}

TEST (PitchCorrector, SilenceHoldsEightAnalysesThenReleases)
{
    auto fx = make (20);
    auto p = defaults (20);
    p[2] = 0.0f;
    auto l = sine (450.0, kRate, 24000), r = l;
    run (*fx, l, r, p);
    const float held = fx->readout.load();
    ASSERT_LT (held, -0.3f);

    // Five analyses in 40 ms is one per 8 ms. Five is still inside the hold of eight, so the
    // correction must remain.
    std::vector<float> sl (1920, 0.0f), sr (1920, 0.0f); // 40 ms: five analyses
    run (*fx, sl, sr, p);
    EXPECT_NEAR (fx->readout.load(), held, 0.05f); // the fading frames may still refine it
    EXPECT_LT (fx->readout.load(), -0.3f);
    // Twenty further analyses make 25 in all, well past the hold, so the readout must have dropped
    // to exactly zero.
    sl.assign (7680, 0.0f); // another 160 ms
    sr.assign (7680, 0.0f);
    run (*fx, sl, sr, p);
    EXPECT_EQ (fx->readout.load(), 0.0f);
}

TEST (Transposer, NeutralIsBitExactAndShiftsAddUpToTheClamp)
{
    auto fx = make (22);
    auto p = defaults (22);
    // A fixed seed repeats the same noise on each run, so a failure can be reproduced.
    juce::Random rnd (5);
    std::vector<float> l (4096), r (4096);
    for (size_t i = 0; i < l.size(); ++i)
    {
        l[i] = rnd.nextFloat() - 0.5f;
        r[i] = rnd.nextFloat() - 0.5f;
    }
    const auto l0 = l, r0 = r;
    run (*fx, l, r, p);
    EXPECT_EQ (l, l0);
    EXPECT_EQ (r, r0);

    struct Case { float semis, fine; int transpose; float total; };
    // The total is semitones plus cents / 100 plus the context's transpose, clamped to 24 either
    // way: 12 + 1 + 12 is 25 and becomes 24.
    for (const Case c : { Case { 12, 0, 2, 14 }, { 12, 100, 12, 24 }, { -12, -100, -12, -24 }, { 3, 50, 0, 3.5f },
                          { -2, 0, 2, 14 } /* neutral: readout keeps the last shift */ })
    {
        p[0] = c.semis;
        p[1] = c.fine;
        FxContext ctx;
        ctx.transpose = c.transpose;
        std::vector<float> a (256, 0.1f), b (256, 0.1f);
        // The preset value lets the last case show that a neutral block (-2 + 2) does not write
        // the readout.
        fx->readout = 14.0f;
        run (*fx, a, b, p, ctx);
        EXPECT_FLOAT_EQ (fx->readout.load(), c.total) << c.semis << " " << c.fine << " " << c.transpose;
    }
}

TEST (Transposer, OctaveUpSoundsAnOctaveUp)
{
    auto fx = make (22);
    auto p = defaults (22);
    p[0] = 12.0f;
    const int n = 24000;
    auto l = sine (440.0, kRate, n), r = l;
    run (*fx, l, r, p);
    EXPECT_GT (tonePower (l.data(), n / 2, n, 880.0, kRate), 50.0 * tonePower (l.data(), n / 2, n, 440.0, kRate));
}

TEST (Transposer, ReturningFromNeutralReplaysNoStaleAudio)
{
    auto fx = make (22);
    auto p = defaults (22);
    p[0] = 5.0f;
    juce::Random rnd (9);
    std::vector<float> l (9600), r (9600);
    for (auto& x : l)
        x = rnd.nextFloat() - 0.5f;
    r = l;
    run (*fx, l, r, p); // loud material in the lines

    p[0] = 0.0f; // neutral while the input goes silent
    // Half a second of silence goes in at the neutral setting. The delay lines must go on taking
    // input here; if they stood still, the noise would still be in them when the shift returns.
    std::vector<float> sl (24000, 0.0f), sr (24000, 0.0f);
    run (*fx, sl, sr, p);

    p[0] = 5.0f; // the shift returns on silence: nothing of the earlier material may come back
    sl.assign (9600, 0.0f);
    sr.assign (9600, 0.0f);
    run (*fx, sl, sr, p);
    EXPECT_EQ (maxAbs (sl.data(), 0, 9600), 0.0f);
    EXPECT_EQ (maxAbs (sr.data(), 0, 9600), 0.0f);
}

TEST (VoiceChanger, NeutralSettingsDelayByHalfAWindow)
{
    auto fx = make (21);
    auto p = defaults (21);
    p[0] = 0.0f; // PITCH
    std::vector<float> l (2000, 0.0f), r (2000, 0.0f);
    l[0] = r[0] = 1.0f;
    run (*fx, l, r, p);
    // At 48 kHz, 35 ms is 1680 samples, so the impulse is due at 842. The figure fits a two-tap
    // shifter resting at phase 0, like fxref::Shifter: the first tap has weight 0 and the second,
    // half a window plus 2 samples back, has weight 1.
    const int at = 1680 / 2 + 2; // window 35 ms
    EXPECT_NEAR (l[(size_t) at], 1.0f, 1.0e-5f);
    EXPECT_NEAR (r[(size_t) at], 1.0f, 1.0e-5f);
    // Removing the expected peak lets the next check cover the whole buffer for stray output.
    l[(size_t) at] = 0.0f;
    EXPECT_LT (maxAbs (l.data(), 0, 2000), 1.0e-6f);
}

TEST (VoiceChanger, RobotRingModulatesAtOneHundredTenHertz)
{
    auto fx = make (21);
    auto p = defaults (21);
    p[0] = 0.0f;
    p[2] = 100.0f;
    const int n = 24000;
    std::vector<float> l ((size_t) n, 0.5f), r ((size_t) n, 0.5f);
    run (*fx, l, r, p);
    // A constant 0.5 times sin(110 Hz) x 1.4: a 110 Hz tone of amplitude 0.7.
    EXPECT_NEAR (std::sqrt (4.0 * tonePower (l.data(), 4800, n, 110.0, kRate)), 0.7, 0.02);
}

TEST (Megaphone, MonoAtHalfLevel)
{
    auto fx = make (23);
    auto p = defaults (23);
    p[0] = 100.0f;
    // Different tones left and right make the equality below proof of a mono sum.
    auto l = sine (1500.0, kRate, 9600, 0.9f), r = sine (1000.0, kRate, 9600, 0.9f);
    run (*fx, l, r, p);
    EXPECT_EQ (l, r);
    EXPECT_LE (maxAbs (l.data(), 0, 9600), 0.5f + 1.0e-6f);
    EXPECT_GT (maxAbs (l.data(), 4800, 9600), 0.45f);
}

TEST (Bitcrusher, QuantisesAndHoldsSamples)
{
    auto fx = make (29);
    auto p = defaults (29);
    // With 16 bits the step is 1/32768, so rounding is off by at most half of it, 1/65536. A worst
    // error of zero would mean that nothing was quantised.
    p[0] = 16.0f;
    p[1] = 1.0f;
    auto l = sine (997.0, kRate, 4800, 0.9f), r = sine (1999.0, kRate, 4800, 0.9f);
    const auto l0 = l;
    run (*fx, l, r, p);
    float worst = 0.0f;
    for (size_t i = 0; i < l.size(); ++i)
        worst = std::max (worst, std::abs (l[i] - l0[i]));
    EXPECT_LE (worst, 1.0f / 65536.0f);
    EXPECT_GT (worst, 0.0f);

    fx = make (29);
    p[0] = 2.0f; // steps of 0.5
    p[1] = 4.0f;
    l = sine (300.0, kRate, 400, 0.9f);
    r = l;
    const auto in = l;
    run (*fx, l, r, p);
    for (int i = 3; i < 400; ++i)
    {
        // For i = 5, (5 + 1) % 4 is 2, so the value held is that of sample 3; for i = 7 the
        // remainder is 0 and the sample is its own source. The loop starts at 3, the first
        // refresh.
        const int refreshed = i - (i + 1) % 4; // samples 3, 7, 11, ... refresh the held value
        EXPECT_FLOAT_EQ (l[(size_t) i], std::round (in[(size_t) refreshed] * 2.0f) / 2.0f) << i;
    }
}

TEST (HarmonizerEffect, EveryIntervalChangeIsApplied)
{
    // (unison, -octave) and (+2nd, +2nd) used to share one settings code.
    auto fx = make (47);
    auto p = defaults (47);
    p[4] = 0.0f;   // no humanize
    p[5] = 100.0f;
    const int n = 24000;
    p[2] = 1;
    p[3] = 12;
    auto l = sine (440.0, kRate, n), r = l;
    run (*fx, l, r, p);
    EXPECT_GT (tonePower (l.data(), n / 2, n, 220.0, kRate), 1.0e-3);

    // The same object continues, so the new intervals must replace the old ones: the 220 Hz voice
    // has to be gone by the second half.
    p[2] = 2;
    p[3] = 2;
    l = sine (440.0, kRate, n);
    r = l;
    run (*fx, l, r, p);
    EXPECT_LT (tonePower (l.data(), n / 2, n, 220.0, kRate), 1.0e-5);
    EXPECT_GT (tonePower (l.data(), n / 2, n, 493.88, kRate), 1.0e-3); // B above A in C major
    EXPECT_NEAR (fx->readout.load(), 69.0f, 0.05f);
}

TEST (HarmonizerEffect, BothVoicesOffAddNothingButStillReport)
{
    auto fx = make (47);
    auto p = defaults (47);
    p[2] = p[3] = 0.0f;
    // Unequal channel levels would reveal any mixing of left and right, while the readout going
    // from 0 to 69 shows that detection still runs.
    auto l = sine (440.0, kRate, 24000), r = sine (440.0, kRate, 24000, 0.4f);
    const auto l0 = l, r0 = r;
    EXPECT_EQ (fx->readout.load(), 0.0f);
    run (*fx, l, r, p);
    EXPECT_EQ (l, l0);
    EXPECT_EQ (r, r0);
    EXPECT_NEAR (fx->readout.load(), 69.0f, 0.05f);
}

TEST (PitchEffects, ProcessingAllocatesNothing)
{
    EXPECT_EQ (allocationsWhileProcessing ({ 20, 21, 22, 23, 29, 47 }), 0);
}
