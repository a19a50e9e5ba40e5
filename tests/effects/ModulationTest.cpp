/*
 * Checks the chorus, phaser, flanger, auto-pan, auto-wah and dimension effects by feeding them
 * known signals and measuring what comes out. A test builds an effect from its numeric id, starts
 * from that id's default parameters, overrides entries by index and runs the buffers through in
 * place. Impulses expose delays and loop gains, tones expose filtering and stereo differences, and
 * a constant input turns the output into the gain itself. Effects keep state between runs, so a
 * test that needs a clean start makes a new object.
 */
#include "effects/FxModulation.h"

#include "effects/SignalProbe.h"

#include <gtest/gtest.h>

using namespace vx;
using namespace vxtest;

namespace
{
constexpr double kRate = 48000.0;

// With a single 1 at index 0, an output index is a delay in samples and the value there is the
// gain of that path. n must be at least 1.
std::vector<float> impulse (int n)
{
    std::vector<float> v ((size_t) n, 0.0f);
    v[0] = 1.0f;
    return v;
}
} // namespace

TEST (Chorus, VoiceCountChoosesTheFixedDelaysAtZeroDepth)
{
    // At DEPTH 0 each voice is a fixed delay: 12.0, 15.1, 18.2 and 21.3 ms.
    struct Case { float choice; int voices; };
    for (const Case c : { Case { 0, 2 }, { 1, 3 }, { 2, 4 } })
    {
        auto fx = make (45);
        auto p = defaults (45);
        p[1] = 0.0f;   // DEPTH
        p[2] = c.choice;
        p[4] = 100.0f; // MIX
        auto l = impulse (1200), r = impulse (1200);
        run (*fx, l, r, p);

        const float perVoice = 1.0f / (float) c.voices;
        const double tapsMs[4] = { 12.0, 15.1, 18.2, 21.3 };
        double heard = 0;
        for (int k = 0; k < c.voices; ++k)
        {
            // Truncation gives the earlier of the two samples a tap touches: 15.1 ms is 724.8
            // samples, so that voice lands on 724 and 725, and its two weights add up to the
            // voice's full share.
            const int at = (int) (tapsMs[k] * 48.0);
            heard += l[(size_t) at] + l[(size_t) at + 1]; // a fractional tap spreads over two samples
        }
        EXPECT_NEAR (heard, c.voices * perVoice, 1.0e-4) << c.voices;
        EXPECT_NEAR (l[0], 0.5f, 1.0e-6f); // dry gain 1 - mix / 2
        const int end = (int) (tapsMs[c.voices - 1] * 48.0) + 2;
        EXPECT_EQ (maxAbs (l.data(), end, 1200), 0.0f) << "a voice beyond " << c.voices;
        // The first tap sits at 576 samples. The range stops short of it because float rounding of
        // the delay may leave a trace one sample early.
        EXPECT_EQ (maxAbs (l.data(), 1, 575), 0.0f);
    }
}

TEST (Chorus, WidthSpreadsTheChannels)
{
    auto spread = [] (float width)
    {
        auto fx = make (45);
        auto p = defaults (45);
        p[3] = width;
        // Both channels get the same tone, so a difference can come only from the effect.
        auto l = sine (500.0, kRate, 24000), r = l;
        run (*fx, l, r, p);
        float diff = 0;
        for (size_t i = 0; i < l.size(); ++i)
            diff = std::max (diff, std::abs (l[i] - r[i]));
        return diff;
    };
    EXPECT_EQ (spread (0.0f), 0.0f);
    EXPECT_GT (spread (100.0f), 0.05f);
}

TEST (Phaser, FewerStagesLeaveTheUpperStatesAlone)
{
    auto fx = make (24);
    auto* phaser = dynamic_cast<FxPhaser*> (fx.get());
    ASSERT_NE (phaser, nullptr);
    auto p = defaults (24);
    p[3] = 2; // 8 stages
    auto l = sine (700.0, kRate, 4800), r = sine (900.0, kRate, 4800);
    run (*fx, l, r, p);
    float upper[4], lower[4];
    for (int k = 0; k < 4; ++k)
    {
        upper[k] = phaser->stateL[4 + k];
        lower[k] = phaser->stateL[k];
        // States still at zero would make the later equality meaningless, so the 8-stage run must
        // have moved them first.
        ASSERT_NE (upper[k], 0.0f);
    }

    p[3] = 0; // 4 stages
    // A new tone drives the four remaining stages, whose states must change while the upper ones
    // keep their exact values.
    l = sine (300.0, kRate, 4800, 0.5f, 1.0);
    r = l;
    run (*fx, l, r, p);
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ (phaser->stateL[4 + k], upper[k]) << k;
        EXPECT_NE (phaser->stateL[k], lower[k]) << k;
    }
}

TEST (Flanger, FeedbackSignSetsTheLoopGain)
{
    for (const float fb : { 90.0f, -90.0f })
    {
        auto fx = make (25);
        auto p = defaults (25);
        p[1] = 0.0f;  // DEPTH: a fixed delay of DELAY ms
        p[2] = fb;
        p[3] = 2.0f;  // 96 samples, heard on the 97th call
        p[4] = 100.0f;
        auto l = impulse (400), r = impulse (400);
        run (*fx, l, r, p);
        EXPECT_NEAR (l[97], 0.7f, 1.0e-4f); // 2 ms is 96 samples less a float rounding
        // Dividing an echo by the one before cancels the wet level and leaves the loop gain. One
        // pass takes 97 samples, so the echoes fall on 97, 194 and 291.
        EXPECT_NEAR (l[194] / l[97], fb / 100.0f * 0.95f, 1.0e-5f) << fb; // +-0.855
        EXPECT_NEAR (l[291] / l[194], fb / 100.0f * 0.95f, 1.0e-5f) << fb;
    }
}

TEST (AutoPan, RateFollowsSyncAndTempo)
{
    struct Case { float sync, rate, tempo, hz; };
    // A synced rate is tempo / 60 / beats: 120 with half a beat gives 4 Hz. The synced rows set a
    // free rate of 1 Hz, which none of them expects; the sync 0 row must follow its own 3 Hz
    // whatever the tempo.
    for (const Case c : { Case { 2, 1, 120, 4 }, { 1, 1, 90, 1.5f }, { 4, 1, 120, 0.5f }, { 3, 1, 60, 0.5f },
                          { 0, 3, 200, 3 } })
    {
        auto fx = make (26);
        auto p = defaults (26);
        p[0] = c.rate;
        p[1] = 100.0f;
        p[2] = c.sync;
        FxContext ctx;
        ctx.tempo = c.tempo;
        const int n = (int) (4 * kRate);
        std::vector<float> l ((size_t) n, 1.0f), r ((size_t) n, 1.0f);
        run (*fx, l, r, p, ctx);
        // The input is 1, so the output is the gain. It rises through 1, the centre, once per
        // cycle: 1.5 Hz over four seconds gives 6.
        int rises = 0;
        for (int i = 1; i < n; ++i)
            if (l[(size_t) i - 1] < 1.0f && l[(size_t) i] >= 1.0f)
                ++rises;
        EXPECT_EQ (rises, (int) std::lround (c.hz * 4)) << c.sync << " at " << c.tempo;
        // Constant power across the sweep.
        for (int i = 0; i < n; i += 997)
            EXPECT_NEAR (l[(size_t) i] * l[(size_t) i] + r[(size_t) i] * r[(size_t) i], 2.0f, 1.0e-3f);
    }
    EXPECT_FLOAT_EQ (syncBeats (2), 0.5f);
}

TEST (AutoWah, SidechainEnvelopeSweepsFromLowToHigh)
{
    // Gain of the wah (mix 100: twice the band-pass) for a tone, with a silent or a loud key.
    auto gainFor = [] (double hz, float key)
    {
        auto fx = make (27);
        auto p = defaults (27);
        p[0] = 100.0f;
        p[4] = 100.0f;
        const int n = 24000;
        auto l = sine (hz, kRate, n, 0.1f), r = l;
        std::vector<float> sc ((size_t) n, key);
        run (*fx, l, r, p, {}, 256, &sc, &sc);
        // Only the second half is measured, after the filter has settled, relative to the RMS of
        // the 0.1 input sine.
        const float level = (float) rms (l.data(), n / 2, n) / (0.1f / std::sqrt (2.0f));
        return std::make_pair (level, fx->readout.load());
    };
    const auto [lowAtLow, quietEnv] = gainFor (300.0, 0.0f);
    const auto [highAtLow, unused1] = gainFor (2500.0, 0.0f);
    const auto [lowAtHigh, loudEnv] = gainFor (300.0, 0.125f);
    const auto [highAtHigh, unused2] = gainFor (2500.0, 0.125f);
    // The silent key leaves the band at 300 Hz and the loud one moves it to 2500 Hz, so the passed
    // and rejected tones swap.
    EXPECT_NEAR (lowAtLow, 2.0f, 0.02f);
    EXPECT_NEAR (highAtHigh, 2.0f, 0.02f);
    EXPECT_LT (highAtLow, 0.5f);
    EXPECT_LT (lowAtHigh, 0.5f);
    EXPECT_EQ (quietEnv, 0.0f);
    EXPECT_NEAR (loudEnv, 0.125f, 1.0e-4f);
}

TEST (AutoWah, FreshObjectDoesNotBoostItsFirstSamples)
{
    auto fx = make (27);
    auto p = defaults (27);
    std::vector<float> l (16, 0.5f), r (16, 0.5f);
    run (*fx, l, r, p);
    EXPECT_LT (maxAbs (l.data(), 0, 16), 0.5f);
}

TEST (Dimension, MixZeroIsDryAndTheVoicesCrossSubtract)
{
    auto fx = make (28);
    auto p = defaults (28);
    p[1] = 0.0f;
    auto l = sine (440.0, kRate, 4800), r = sine (660.0, kRate, 4800);
    const auto l0 = l, r0 = r;
    run (*fx, l, r, p);
    EXPECT_EQ (l, l0);
    EXPECT_EQ (r, r0);

    // One impulse, heard about 7 ms later on both sides as (a - 0.3 b) x mix x 0.6.
    fx = make (28);
    p[0] = 0.0f;
    p[1] = 100.0f;
    l = impulse (800);
    r = impulse (800);
    run (*fx, l, r, p);
    EXPECT_NEAR (l[0], 0.6f, 1.0e-6f);
    // 7 ms is 336 samples. Summing a window around it collects the impulse however interpolation
    // spreads it.
    double wet = 0;
    for (int i = 320; i < 352; ++i)
        wet += l[(size_t) i];
    EXPECT_NEAR (wet, 0.7 * 0.6, 1.0e-3);
    EXPECT_EQ (maxAbs (l.data(), 1, 320), 0.0f);
}

TEST (ModulationEffects, ProcessingAllocatesNothing)
{
    // An allocation while processing could stall the audio thread, so the count must be exactly
    // zero.
    EXPECT_EQ (allocationsWhileProcessing ({ 24, 25, 26, 27, 28, 45 }), 0);
}
