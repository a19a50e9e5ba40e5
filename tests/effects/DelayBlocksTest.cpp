/*
 * Tests the delay-based building blocks: a stereo echo, a two-voice harmonizer that follows the
 * sung pitch, and an eight-line reverb tank. Most tests feed an impulse, a sine or seeded noise
 * one sample at a time and then measure when sound arrives, how much energy it has or how strong
 * one frequency is. Others look straight into the blocks' state, such as line lengths, voice
 * targets and cached settings. `prepare` has to come before any processing, as it sets the buffers
 * and the constants that depend on the rate. The last test runs all three together to show that
 * processing allocates no memory.
 */
#include "effects/DelayBlocks.h"

#include "effects/SignalProbe.h"
#include "support/AllocCounter.h"

#include <gtest/gtest.h>

#include <set>

using namespace vx;
using namespace vxtest;

namespace
{
constexpr double kRate = 48000.0;

// Runs a stereo delay on an impulse followed by silence.
void delayImpulse (StereoDelay& d, int n, std::vector<float>& l, std::vector<float>& r, float seconds,
                   float feedback, float tone, int mode)
{
    // Both outputs are resized here, so callers can pass empty vectors; index i holds what call i
    // returned.
    l.assign ((size_t) n, 0.0f);
    r.assign ((size_t) n, 0.0f);
    for (int i = 0; i < n; ++i)
        d.process (i == 0 ? 1.0f : 0.0f, l[(size_t) i], r[(size_t) i], seconds, feedback, tone, mode);
}

void loadWithNoise (Fdn8& f, int n, float decay, bool freeze = false)
{
    // A fixed seed gives the same noise on each run, centred on zero between -0.5 and 0.5.
    juce::Random rnd (7);
    float l, r;
    for (int i = 0; i < n; ++i)
        f.process (rnd.nextFloat() - 0.5f, rnd.nextFloat() - 0.5f, l, r, decay, 0.0f, freeze, 0.0f, 0.0f, 0.7f, 0.0f);
}

// Sum of squares of everything the eight lines will still play back.
double tankEnergy (const Fdn8& f)
{
    double e = 0;
    for (int i = 0; i < Fdn8::kLines; ++i)
    {
        const auto& line = f.lines[(size_t) i];
        const int len = (int) f.lengths[(size_t) i];
        for (int k = 1; k <= len; ++k)
        {
            // `write` is the slot to be filled next, so k = 1 is the newest sample and k = len the
            // oldest one still due. The mask wraps negative positions: with `write` at 0, k = 1
            // lands on the last slot.
            const float v = line.data[(size_t) ((line.write - k) & line.mask)];
            e += (double) v * v;
        }
    }
    return e;
}

Fdn8 integerTank()
{
    Fdn8 f;
    f.prepare (kRate);
    // Whole numbers of samples, so arrival times can be predicted exactly and `tankEnergy` loses
    // nothing when it cuts lengths to integers.
    const float lens[8] = { 601, 701, 811, 911, 1013, 1109, 1201, 1301 };
    for (int i = 0; i < 8; ++i)
        f.lengths[(size_t) i] = lens[i];
    // Writing the lengths directly goes around `setLengths`, which would have marked the cached
    // decay as stale, so it is done by hand here.
    f.cachedDecay = -1.0f;
    return f;
}
} // namespace

TEST (DelayTables, IntervalScaleAndSubdivisionEntries)
{
    // Scale steps, not semitones: index 3, "+3rd", is two steps up and index 5, "+5th", is four,
    // while 7 steps make an octave.
    const int steps[13] = { 0, 0, 1, 2, 3, 4, 5, 7, -2, -3, -4, -5, -7 };
    for (int i = 0; i < kNumIntervals; ++i)
        EXPECT_EQ (kIntervalSteps[i], steps[i]) << i;
    const float beats[9] = { 2, 1, 1.5f, 2.0f / 3, 0.5f, 0.75f, 1.0f / 3, 0.25f, 0.375f };
    for (int i = 0; i < kNumSubdivs; ++i)
        EXPECT_FLOAT_EQ (kSubdivBeats[i], beats[i]) << i;
    // "1/8d" at 120 BPM
    EXPECT_FLOAT_EQ (60.0f / 120.0f * kSubdivBeats[5], 0.375f);
}

TEST (NoteArithmetic, FloorDivisionAndPositiveModulo)
{
    struct Case { int a, b, div, mod; };
    // The built-in operators round towards zero, giving -8 / 7 = -1 with remainder -1. Here the
    // result is -2 and 6, which still satisfies -2 * 7 + 6 = -8 and keeps the remainder usable as
    // an index.
    for (const Case c : { Case { 7, 7, 1, 0 }, { -1, 7, -1, 6 }, { -7, 7, -1, 0 }, { -8, 7, -2, 6 },
                          { 13, 12, 1, 1 }, { -3, 12, -1, 9 }, { 0, 12, 0, 0 } })
    {
        EXPECT_EQ (floorDiv (c.a, c.b), c.div) << c.a;
        EXPECT_EQ (posMod (c.a, c.b), c.mod) << c.a;
    }
}

//==============================================================================
TEST (StereoDelay, TimeIsHeldBetweenOneSampleAndFourSeconds)
{
    // Each call reads before it writes, so a delay of d samples returns the input d + 1 calls later.
    struct Case { float seconds; int firstEcho; };
    // Zero and negative times are held at 1 sample, so the echo is at index 2; 0.5 s is 24000
    // samples and arrives at 24001; 10 s is cut to 4 s, or 192000 samples.
    for (const Case c : { Case { 0.0f, 2 }, { -1.0f, 2 }, { 0.5f, 24001 }, { 10.0f, 192001 } })
    {
        StereoDelay d;
        d.prepare (kRate);
        std::vector<float> l, r;
        delayImpulse (d, c.firstEcho + 4, l, r, c.seconds, 0.0f, 20000.0f, 0);
        EXPECT_EQ (firstAbove (l.data(), 0, (int) l.size(), 1.0e-6f), c.firstEcho) << c.seconds;
        EXPECT_EQ (firstAbove (r.data(), 0, (int) r.size(), 1.0e-6f), c.firstEcho) << c.seconds;
    }
}

TEST (StereoDelay, PreparedLinesHoldMoreThanFourSeconds)
{
    StereoDelay d;
    d.prepare (44100.0);
    // The length goes up to the next power of two, 2^18, so that the mask, one less than the size,
    // can wrap positions.
    EXPECT_EQ (d.leftLine.size(), 262144u); // 4.2 s = 185220 samples
    EXPECT_EQ (d.leftMask, 262143);
    EXPECT_EQ (d.rightLine.size(), 262144u);
}

TEST (StereoDelay, PingPongAlternatesStartingLeftAndLosesFeedbackEachPass)
{
    StereoDelay d;
    d.prepare (kRate);
    const int period = 481; // 10 ms = 480 samples, returned on the 481st call
    std::vector<float> l, r;
    const float fb = 0.7f;
    delayImpulse (d, period * 7, l, r, 0.01f, fb, 20000.0f, 2);

    double prev = 0;
    for (int k = 1; k <= 6; ++k)
    {
        // Echo k arrives at index k * 481. The window opens one sample earlier and closes just
        // before the next echo's window.
        const int from = k * period - 1, to = (k + 1) * period - 1;
        const double el = energy (l.data(), from, to), er = energy (r.data(), from, to);
        const bool leftEcho = (k % 2) == 1;
        const double echo = leftEcho ? el : er, other = leftEcho ? er : el;
        EXPECT_GT (echo, 0.0) << k;
        // Only the low-cut's slowly dying tail of the previous echo remains on the other side.
        EXPECT_LT (other, echo * 1.0e-4) << "echo " << k << " leaks into the other side";
        // Up to the first echo nothing has reached the right side, so it must be exactly zero;
        // later echoes leave a small filter tail there.
        if (k == 1)
        {
            EXPECT_EQ (er, 0.0);
        }
        // With feedback 0.7 the energy ratio between neighbouring echoes must lie between about
        // 0.441 and 0.490, around 0.7 squared.
        if (prev > 0)
        {
            // Feedback gain squared, slightly less for one more pass through the filters.
            EXPECT_LT (echo / prev, fb * fb * 1.001) << k;
            EXPECT_GT (echo / prev, fb * fb * 0.9) << k;
        }
        prev = echo;
    }
}

TEST (StereoDelay, BlockFormGivesWhatSingleSamplesGive)
{
    // Times from below one sample (held at 1) through shorter and longer than a chunk, each mode.
    for (float seconds : { 0.0f, 2.5f / 48000.0f, 0.0004f, 0.0021f, 0.35f })
        for (int mode : { 0, 1, 2 })
        {
            StereoDelay single, block;
            single.prepare (kRate);
            block.prepare (kRate);
            juce::Random rnd (3);
            std::vector<float> in (6000), bl (in.size()), br (in.size());
            for (auto& x : in)
                x = rnd.nextFloat() - 0.5f;
            // Blocks of 700 and 33 samples take turns. `start` advances by the size just used,
            // before `b` changes, and the last block is cut to the 136 samples left of 6000.
            for (size_t start = 0, b = 0; start < in.size(); start += b % 2 == 0 ? 700 : 33, ++b)
            {
                const int n = (int) std::min<size_t> (b % 2 == 0 ? 700 : 33, in.size() - start);
                block.processBlock (in.data() + start, bl.data() + start, br.data() + start, n, seconds, 0.8f,
                                    3000.0f, mode);
            }
            for (size_t i = 0; i < in.size(); ++i)
            {
                float l, r;
                single.process (in[i], l, r, seconds, 0.8f, 3000.0f, mode);
                // Equality is exact, so the block form has to do the same arithmetic in the same
                // order as the single-sample form, not just come close.
                ASSERT_EQ (bl[i], l) << seconds << " " << mode << " " << i;
                ASSERT_EQ (br[i], r) << seconds << " " << mode << " " << i;
            }
        }
}

TEST (StereoDelay, TapeModeStaysBoundedWhateverTheFeedback)
{
    StereoDelay d;
    d.prepare (kRate);
    juce::Random rnd (3);
    float worst = 0.0f;
    for (int i = 0; i < 48000; ++i)
    {
        float l, r;
        // Noise between -4 and 4 with full feedback would build up without limit in a linear loop,
        // so only the saturation can hold the output down.
        d.process ((rnd.nextFloat() - 0.5f) * 8.0f, l, r, 0.003f, 1.0f, 12000.0f, 1);
        worst = std::max ({ worst, std::abs (l), std::abs (r) });
    }
    EXPECT_LE (worst, 1.0f / 0.9216685f + 1.0e-5f);
    EXPECT_GT (worst, 1.0f); // the saturation really is reached
}

//==============================================================================
TEST (Harmonizer, PrepareFixesWindowDecimationAndVoices)
{
    struct Case { double rate; int decimation; double analysisRate; int window; };
    // The decimation brings the analysis rate near 16 kHz: 44100 / 16000 is 2.76, so 3, which
    // gives 14700. The window is 45 ms long, 2160 samples at 48000 Hz, and 1984.5 is rounded to
    // 1985 at 44100 Hz.
    for (const Case c : { Case { 44100, 3, 14700, 1985 }, { 48000, 3, 16000, 2160 }, { 96000, 6, 16000, 4320 },
                          { 16000, 1, 16000, 720 } })
    {
        Harmonizer h;
        h.prepare (c.rate);
        EXPECT_EQ (h.decimation, c.decimation) << c.rate;
        EXPECT_DOUBLE_EQ (h.analysisRate, c.analysisRate) << c.rate;
        EXPECT_EQ (h.window, c.window) << c.rate;
        EXPECT_GE ((int) h.inputLine.size(), (int) (0.2 * c.rate));
        EXPECT_EQ (h.voice1.steps, 2);
        EXPECT_EQ (h.voice2.steps, 4);
        EXPECT_FLOAT_EQ (h.voice2.phase, 0.25f);
    }
}

TEST (Harmonizer, BeforeAnyPitchBothVoicesReplayTheInputUnshifted)
{
    // Voice 1 (phase 0) is heard through its second tap only, half a window back; voice 2
    // (phase 0.25) through both taps at a quarter and three quarters of the window.
    Harmonizer h;
    h.prepare (kRate);
    const int n = 2000;
    std::vector<float> l ((size_t) n), r ((size_t) n);
    for (int i = 0; i < n; ++i)
        h.process (i == 0 ? 1.0f : 0.0f, l[(size_t) i], r[(size_t) i], 0.0f);

    struct Tap { int at; float left, right; };
    // The window is 2160 samples, so its quarter points are 540, 1080 and 1620, each heard two
    // calls later. The levels fit voice 1 at 0.8 left and 0.4 right, and voice 2 the other way
    // round with each of its two taps at half strength.
    for (const Tap t : { Tap { 542, 0.2f, 0.4f }, { 1082, 0.8f, 0.4f }, { 1622, 0.2f, 0.4f } })
    {
        EXPECT_NEAR (l[(size_t) t.at], t.left, 1.0e-5f) << t.at;
        EXPECT_NEAR (r[(size_t) t.at], t.right, 1.0e-5f) << t.at;
    }
    // The three left taps account for all the energy, 0.72, so nothing else may be audible.
    EXPECT_NEAR (energy (l.data(), 0, n), 0.04 + 0.64 + 0.04, 1.0e-5);
}

TEST (Harmonizer, SungA4GivesDiatonicThirdAndFifthAbove)
{
    struct Case { int key; bool minor; };
    for (const Case c : { Case { 0, false }, Case { 9, true } }) // C major, A minor
    {
        Harmonizer h;
        h.prepare (kRate);
        // A is the sixth note of C major and the first of A minor. In both keys the third above is
        // C, 3 semitones up, and the fifth is E, 7 up, so the expected shifts agree although the
        // degrees differ.
        h.configure (c.key, c.minor, 3, 5); // "+3rd" and "+5th": 2 and 4 steps
        const auto in = sine (440.0, kRate, 24000);
        float l, r;
        for (float x : in)
            h.process (x, l, r, 0.0f);
        EXPECT_NEAR (h.detectedFreq, 440.0f, 1.5f);
        EXPECT_EQ (h.voice1.targetShift, 3.0f) << c.key;
        EXPECT_EQ (h.voice2.targetShift, 7.0f) << c.key;
        // The shift in use glides towards its target, hence a tolerance here where the target is
        // compared exactly.
        EXPECT_NEAR (h.voice1.currentShift, 3.0f, 0.01f);
    }
}

TEST (Harmonizer, VoiceSoundsAtTheHarmonyPitch)
{
    Harmonizer h;
    h.prepare (kRate);
    h.configure (0, false, 3, 0); // one voice, a third above
    const int n = 48000;
    const auto in = sine (440.0, kRate, n);
    std::vector<float> out ((size_t) n);
    float r;
    for (int i = 0; i < n; ++i)
        h.process (in[(size_t) i], out[(size_t) i], r, 0.0f);
    // Three semitones above 440 Hz is about 523.25 Hz. Measuring the second half only leaves out
    // the time taken to find the pitch and glide to it.
    const double harmony = tonePower (out.data(), n / 2, n, 440.0 * std::pow (2.0, 3.0 / 12.0), kRate);
    const double original = tonePower (out.data(), n / 2, n, 440.0, kRate);
    EXPECT_GT (harmony, 50.0 * original);
}

TEST (Harmonizer, SilenceAndUntrackableInputKeepTheTargets)
{
    Harmonizer h;
    h.prepare (kRate);
    float l, r;
    for (float x : sine (50.0, kRate, 24000)) // below the tracking range
        h.process (x, l, r, 0.0f);
    EXPECT_EQ (h.detectedFreq, 0.0f);
    EXPECT_EQ (h.voice1.targetShift, 0.0f);

    for (float x : sine (440.0, kRate, 24000))
        h.process (x, l, r, 0.0f);
    ASSERT_EQ (h.voice1.targetShift, 3.0f);
    // The detected pitch may still move while the tone leaves the analysis, so the value to hold
    // is taken after 0.1 s of silence.
    for (int i = 0; i < 4800; ++i) // the analysis ring empties (its last frames still hold the tone)
        h.process (0.0f, l, r, 0.0f);
    const float f = h.detectedFreq;
    for (int i = 0; i < 48000; ++i)
        h.process (0.0f, l, r, 0.0f);
    EXPECT_EQ (h.detectedFreq, f);
    EXPECT_EQ (h.voice1.targetShift, 3.0f);
    EXPECT_EQ (h.voice2.targetShift, 7.0f);

    // Both ends are excluded: 60 and 1100 Hz themselves are not trackable.
    EXPECT_FALSE (Harmonizer::trackable (60.0f));
    EXPECT_FALSE (Harmonizer::trackable (1100.0f));
    EXPECT_TRUE (Harmonizer::trackable (60.5f));
    EXPECT_TRUE (Harmonizer::trackable (1099.5f));
}

TEST (Harmonizer, DegreesAndShiftsIncludingDownwardIntervals)
{
    // In a tie the lower-numbered degree wins. Pitch class 11 in minor is one semitone from both
    // 10 and the octave, and the octave counts as degree 0, so it beats degree 6.
    struct Deg { int pitchClass; bool minor; int degree; };
    for (const Deg c : { Deg { 9, false, 5 }, { 0, true, 0 }, { 1, false, 0 } /* C/D tie: lower */,
                         { 6, false, 3 } /* F/G tie */, { 11, true, 0 } /* Bb or C across the octave */ })
        EXPECT_EQ (Harmonizer::nearestDegree (c.pitchClass, c.minor), c.degree) << c.pitchClass;

    // Steps may leave the octave either way. From degree 2, three steps down is degree -1, the
    // seventh one octave lower at 11 - 12 = -1; degree 2 itself is at 4, so the shift is -5.
    struct Shift { int degree, steps; bool minor; int semitones; };
    for (const Shift c : { Shift { 5, 2, false, 3 }, { 5, 4, false, 7 }, { 0, 2, true, 3 }, { 0, 4, true, 7 },
                           { 6, 1, false, 1 }, { 4, 7, false, 12 }, { 0, -7, false, -12 }, { 0, -2, false, -3 },
                           { 2, -3, false, -5 }, { 1, -4, true, -7 }, { 0, 0, false, 0 } })
        EXPECT_EQ (Harmonizer::harmonyShift (c.degree, c.steps, c.minor), c.semitones)
            << c.degree << " " << c.steps;
}

TEST (Harmonizer, SettingsKeyNeverCollides)
{
    std::set<int> seen;
    for (int key = 0; key < 12; ++key)
        for (int minor = 0; minor < 2; ++minor)
            for (int i1 = 0; i1 < kNumIntervals; ++i1)
                for (int i2 = 0; i2 < kNumIntervals; ++i2)
                {
                    const int k = Harmonizer::settingsKey (key, minor == 1, i1, i2);
                    // No real combination may produce -1, which leaves that value free to stand
                    // for no settings at all.
                    EXPECT_NE (k, -1);
                    seen.insert (k);
                }
    EXPECT_EQ (seen.size(), 12u * 2u * 13u * 13u);
    // A pair that a packing by tens would confuse: 1 * 10 + 12 and 2 * 10 + 2 are both 22. With 13
    // intervals the second index needs more room than one decimal digit.
    EXPECT_NE (Harmonizer::settingsKey (0, false, 1, 12), Harmonizer::settingsKey (0, false, 2, 2));
}

TEST (Harmonizer, HumanizeDriftsEachVoiceWithinFourteenCents)
{
    Harmonizer h;
    h.prepare (kRate);
    float l, r;
    // One sample more than a quarter of a second, by which time both voices must have drawn a
    // drift value.
    for (int i = 0; i < 12001; ++i)
        h.process (0.0f, l, r, 1.0f);
    EXPECT_NE (h.voice1.heldHumanize, 0.0f);
    EXPECT_LE (std::abs (h.voice1.heldHumanize), 14.0f);
    EXPECT_LE (std::abs (h.voice2.heldHumanize), 14.0f);
    // The voices have to drift separately; equal values would move them in step.
    EXPECT_NE (h.voice1.heldHumanize, h.voice2.heldHumanize);
}

//==============================================================================
TEST (Fdn8, LengthsAreFlooredAndCapped)
{
    Fdn8 f;
    f.prepare (kRate);
    // At 48 samples per ms, 0.1 ms is 4.8 samples and is raised to 16, 16.335 ms keeps its
    // fraction as 784.08, and 500 ms is cut to the 16320 samples of 340 ms.
    const float ms[8] = { 0.1f, 16.335f, 340.0f, 500.0f, 1.0f, 10.0f, 20.0f, 30.0f };
    // Given a plausible value first, so that the reset to -1 by `setLengths` can be seen.
    f.cachedDecay = 2.0f;
    f.setLengths (ms);
    EXPECT_FLOAT_EQ (f.lengths[0], 16.0f);
    EXPECT_NEAR (f.lengths[1], 784.08f, 0.01f);
    EXPECT_FLOAT_EQ (f.lengths[2], 16320.0f);
    EXPECT_FLOAT_EQ (f.lengths[3], 16320.0f);
    EXPECT_EQ (f.cachedDecay, -1.0f);
    // Every line, modulated, fits its buffer.
    EXPECT_GE ((int) f.lines[3].data.size(), 16320 + 64);
}

TEST (Fdn8, TailFallsSixtyDecibelsInTheDecayTime)
{
    Fdn8 f = integerTank();
    float l, r;
    std::vector<float> out (72000);
    for (int i = 0; i < 72000; ++i)
    {
        f.process (i == 0 ? 1.0f : 0.0f, 0.0f, l, r, 1.0f, 0.0f, false, 0.0f, 0.0f, 0.7f, 0.0f);
        out[(size_t) i] = l;
    }
    // The two windows are equally long and start 48000 samples apart, exactly the decay time of 1
    // s, so the level between them must drop by 60 dB.
    const double early = energy (out.data(), 9600, 14400), late = energy (out.data(), 57600, 62400);
    EXPECT_NEAR (10.0 * std::log10 (late / early), -60.0, 3.0);
}

TEST (Fdn8, DecayBelowOneTenthOfASecondActsAsOneTenth)
{
    Fdn8 a = integerTank(), b = integerTank();
    juce::Random rnd (11);
    for (int i = 0; i < 24000; ++i)
    {
        // Noise first and then silence, so the comparison covers the build-up as well as the tail.
        const float x = i < 2000 ? rnd.nextFloat() - 0.5f : 0.0f;
        float al, ar, bl, br;
        a.process (x, x, al, ar, 0.05f, 0.3f, false, 0.0f, 10.0f, 0.7f, 0.25f);
        b.process (x, x, bl, br, 0.1f, 0.3f, false, 0.0f, 10.0f, 0.7f, 0.25f);
        ASSERT_EQ (al, bl) << i;
        ASSERT_EQ (ar, br) << i;
    }
}

TEST (Fdn8, FreezeHoldsTheEnergyAndIgnoresNewInput)
{
    Fdn8 a = integerTank();
    loadWithNoise (a, 9600, 3.0f);
    // Copied after loading, so both tanks begin with the same contents and differ only in the
    // input they get while frozen.
    Fdn8 b = a;
    float al, ar, bl, br;
    // Let the diffusers empty into the tank, then the tank is closed.
    for (int i = 0; i < 48000; ++i)
    {
        a.process (0.0f, 0.0f, al, ar, 3.0f, 0.0f, true, 0.0f, 0.0f, 0.7f, 0.0f);
        b.process (0.9f, -0.4f, bl, br, 3.0f, 0.0f, true, 0.0f, 0.0f, 0.7f, 0.0f);
        ASSERT_EQ (al, bl) << "frozen tank took input at " << i;
    }
    const double e0 = tankEnergy (a);
    // Rules out a nearly empty tank, for which the energy ratio below would prove nothing.
    ASSERT_GT (e0, 1.0);
    for (int i = 0; i < 96000; ++i)
        a.process (0.5f, 0.5f, al, ar, 3.0f, 0.0f, true, 0.0f, 0.0f, 0.7f, 0.0f);
    EXPECT_NEAR (tankEnergy (a) / e0, 1.0, 1.0e-3);

    // Released, the tail decays again.
    for (int i = 0; i < 48000; ++i)
        a.process (0.0f, 0.0f, al, ar, 0.5f, 0.0f, false, 0.0f, 0.0f, 0.7f, 0.0f);
    // One second at a decay of 0.5 s is a fall of 120 dB, or 1e-12 in energy, so the limit leaves
    // a wide margin.
    EXPECT_LT (tankEnergy (a), e0 * 1.0e-9);
}

TEST (Fdn8, PreDelayPostponesTheFirstReflection)
{
    Fdn8 f = integerTank();
    const int n = 12000;
    std::vector<float> l ((size_t) n), r ((size_t) n);
    for (int i = 0; i < n; ++i)
        f.process (i == 0 ? 1.0f : 0.0f, i == 0 ? 1.0f : 0.0f, l[(size_t) i], r[(size_t) i], 2.0f, 0.2f, false,
                   0.0f, 9600.0f, 0.7f, 0.0f);
    // 200 ms at 48 kHz is 9600 samples, then the shortest even (left) line of 601 samples.
    EXPECT_EQ (firstAbove (l.data(), 0, n, 0.0f), 9600 + 601);
    // The right output takes the odd lines, the shortest of which has 701 samples, so it starts
    // 100 samples after the left.
    EXPECT_EQ (firstAbove (r.data(), 0, n, 0.0f), 9600 + 701);
}

TEST (Fdn8, ShimmerAddsTheOctaveAbove)
{
    auto run = [] (float shimmer)
    {
        Fdn8 f = integerTank();
        const int n = 48000;
        const auto in = sine (300.0, kRate, n, 0.3f);
        std::vector<float> out ((size_t) n);
        float r;
        for (int i = 0; i < n; ++i)
            f.process (in[(size_t) i], in[(size_t) i], out[(size_t) i], r, 2.0f, 0.1f, false, shimmer, 0.0f, 0.7f, 0.0f);
        // The octave is measured relative to the fundamental of the same run, so a difference in
        // overall loudness between the two runs cancels out.
        return tonePower (out.data(), n / 2, n, 600.0, kRate) / tonePower (out.data(), n / 2, n, 300.0, kRate);
    };
    EXPECT_GT (run (1.0f), 20.0 * run (0.0f));
}

TEST (DelayBlocks, ProcessingAllocatesNothing)
{
    StereoDelay d;
    d.prepare (kRate);
    Harmonizer h;
    h.prepare (kRate);
    Fdn8 f;
    f.prepare (kRate);
    const float ms[8] = { 29.7f, 37.1f, 41.1f, 43.7f, 53.3f, 59.9f, 67.7f, 73.1f };
    f.setLengths (ms);
    const auto in = sine (330.0, kRate, 8192);
    float l, r, sum = 0;
    // Created after all preparation, including the input vector, so that only memory taken during
    // processing is counted.
    AllocProbe probe;
    for (int mode = 0; mode < 3; ++mode)
        for (float x : in)
        {
            d.process (x, l, r, 0.25f, 0.6f, 5000.0f, mode);
            sum += l + r;
            h.process (x, l, r, 0.5f);
            sum += l + r;
            // The second pass freezes the tank and the other two do not, so both paths are
            // covered.
            f.process (x, -x, l, r, 2.0f, 0.4f, mode == 1, 0.3f, 480.0f, 0.7f, 0.3f);
            sum += l + r;
        }
    EXPECT_EQ (probe.count(), 0);
    // The sum uses each output, and one infinite or undefined sample anywhere would carry through
    // to the end and show up here.
    EXPECT_TRUE (std::isfinite (sum));
}
