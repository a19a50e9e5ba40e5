// Dynamics inserts: each one's gain law at settled levels, its detector input (own signal or
// key), its readout, and the edges where a control switches behaviour off.
#include "effects/DspBlocks.h"
#include "effects/FxDynamics.h"
#include "FxTestSignals.h"

#include <gtest/gtest.h>

using namespace fxtest;

namespace
{
constexpr double kRate = 48000.0;

// Gain in dB that the effect applied to the last sample of a DC input of `level`.
double lastGainDb (const Stereo& out, float level) { return dB (out.l.back() / level); }

// Gives each case its own effect, so envelopes, filter states and the readout start from rest. The
// rate must match the one the signal is later run at, as in the 16 kHz test below.
template <typename Fx>
std::unique_ptr<Fx> prepared (double rate = kRate)
{
    auto fx = std::make_unique<Fx>();
    fx->prepare (rate, 8192);
    return fx;
}
} // namespace

TEST (FxExpander, ReducesBelowThresholdFromTheKeyUpToTheRange)
{
    // Expected reduction is the distance under THRESH times (ratio - 1), limited by the range. The
    // default threshold works out at -45: a key at -55 is 10 dB under and loses 10 * 1 = 10 dB at
    // 1:2, while one at -50 is 5 dB under and loses 5 * 3 = 15 dB at 1:4. A silent key runs into
    // the limit, so its result equals the range.
    struct Case { const char* what; float ratio, range, key; double gainDb; };
    const Case cases[] = {
        { "ratio 1 never reduces", 1, 60, 0.0f, 0.0 },
        { "silent key, range 60", 2, 60, 0.0f, -60.0 },
        { "silent key, range 24", 2, 24, 0.0f, -24.0 },
        { "key 10 dB under THRESH at 1:2", 2, 60, vx::dbToGain (-55), -10.0 },
        { "key 5 dB under THRESH at 1:4", 4, 60, vx::dbToGain (-50), -15.0 },
        { "key above THRESH", 4, 60, 0.5f, 0.0 },
    };
    for (const auto& c : cases)
    {
        auto fx = prepared<vx::FxExpander>();
        Stereo audio (48000, 0.5f), key (48000, c.key); // the loud input is not the detector
        run (*fx, audio, with (defaults (8), { { 1, c.ratio }, { 3, 20.0f }, { 4, c.range } }), &key);

        EXPECT_NEAR (lastGainDb (audio, 0.5f), c.gainDb, 0.05) << c.what;
        // This readout shows reduction as a positive number, hence the sign change.
        EXPECT_NEAR (fx->readout.load(), -c.gainDb, 0.05) << c.what;
        // Without reduction the samples must come through unaltered, so the comparison is exact
        // and not within a tolerance.
        if (c.gainDb == 0.0)
        {
            EXPECT_EQ (audio.l, Stereo (48000, 0.5f).l) << c.what;
            EXPECT_EQ (fx->readout.load(), 0.0f) << c.what;
        }
    }
}

TEST (FxCompander, CompressesLoudExpandsQuietAndMixZeroIsDry)
{
    // Defaults: COMP THR -18 at 3:1, EXP THR -55, MAKEUP +4.
    struct Case { float levelDb; double gainDb, readout; };
    // Above COMP THR the gain falls by the excess times (1 - 1/3), so 18 dB over gives -12. Below
    // EXP THR at 1:2 it falls by the distance itself: -70 is 15 under and gives -15, and -100 is
    // 45 under but stops at -40. The readout column covers compression only, so neither the +4
    // makeup nor the expansion appears in it.
    const Case cases[] = {
        { 0.0f, -12.0 + 4.0, -12.0 },  // 18 dB over at 3:1
        { -30.0f, 4.0, 0.0 },          // between the two thresholds: makeup only
        { -70.0f, -15.0 + 4.0, 0.0 },  // 15 dB under EXP THR, 1:2 below it
        { -100.0f, -40.0 + 4.0, 0.0 }, // the expansion stops at 40 dB
    };
    for (const auto& c : cases)
    {
        auto fx = prepared<vx::FxCompander>();
        const float level = std::pow (10.0f, c.levelDb / 20.0f); // dbToGain stops at -90
        // Two seconds of constant level let the detector and the gain settle before the last
        // sample is read.
        Stereo audio (96000, level);
        run (*fx, audio, defaults (9));
        EXPECT_NEAR (lastGainDb (audio, level), c.gainDb, 0.05) << c.levelDb;
        EXPECT_NEAR (fx->readout.load(), c.readout, 0.01) << c.levelDb;
        EXPECT_LE (fx->readout.load(), 0.0f);
    }

    auto fx = prepared<vx::FxCompander>();
    // The two tones together peak near 1.3, far above COMP THR, so any processed signal left in
    // the output would break the exact match.
    Stereo in = sine (300, 1.0f, 24000, kRate) + sine (5000, 0.3f, 24000, kRate);
    Stereo out = in;
    run (*fx, out, with (defaults (9), { { 4, 0.0f } }));
    EXPECT_EQ (out.l, in.l);
    EXPECT_EQ (out.r, in.r);
    EXPECT_LE (fx->readout.load(), 0.0f);
    EXPECT_LT (fx->readout.load(), -1.0f); // it still measures what it would do
}

TEST (FxMultiband, RatioOneRecombinesAndBandsCompressIndependently)
{
    // At 1:1 the split and sum is transparent in level, times MAKEUP.
    for (double f : { 80.0, 200.0, 1000.0, 3000.0, 9000.0 })
    {
        auto fx = prepared<vx::FxMultiband>();
        Stereo audio = sine (f, 0.5f, 24000, kRate);
        run (*fx, audio, with (defaults (10), { { 3, 1.0f } }));
        // Only the second half is measured, which leaves out the filters' start-up. The 3 dB is
        // MAKEUP at its default. Amplitude is compared at the tone's own frequency, so a phase
        // shift from the band split does not count as an error.
        EXPECT_NEAR (dB (amplitudeAt (audio.l, f, kRate, 12000, 12000) / 0.5), 3.0, 0.1) << f;
        EXPECT_EQ (fx->readout.load(), 0.0f) << f;
    }

    // A loud band is turned down; a quiet band beside it is not.
    struct Case { double loud, quiet; };
    for (const auto& c : { Case { 100.0, 6000.0 }, Case { 6000.0, 100.0 }, Case { 1000.0, 100.0 } })
    {
        auto fx = prepared<vx::FxMultiband>();
        Stereo audio = sine (c.loud, 0.5f, 48000, kRate) + sine (c.quiet, 0.01f, 48000, kRate);
        // MAKEUP is set to 0 here, so the quiet tone's expected change is simply 0 dB. A single
        // gain shared by all bands would pull that tone down by more than 6 dB along with the loud
        // one, and the check on it would fail.
        run (*fx, audio, with (defaults (10), { { 3, 4.0f }, { 6, 0.0f } }));
        EXPECT_LT (dB (amplitudeAt (audio.l, c.loud, kRate, 24000, 24000) / 0.5), -6.0) << c.loud;
        EXPECT_NEAR (dB (amplitudeAt (audio.l, c.quiet, kRate, 24000, 24000) / 0.01), 0.0, 0.5) << c.quiet;
        EXPECT_LT (fx->readout.load(), -6.0f);
    }
}

TEST (FxTubeComp, ReducesAboveZeroDbfsAfterPeakRedAndWarmthAddsHarmonics)
{
    // PEAK RED 0, GAIN +6, WARMTH 0, MIX 100: below 0 dBFS only the gain applies.
    const auto clean = with (defaults (11), { { 0, 0.0f }, { 1, 6.0f }, { 2, 0.0f } });
    struct Case { float level; double gainDb; };
    // A level of 2.0 is 6.02 dB over full scale. Three quarters of that, 4.52 dB, is taken off,
    // which leaves 6 - 4.52 = 1.48 dB of gain. At 0.9 nothing is over, so the whole +6 remains.
    // The readout is the positive reduction, recovered below as 6 minus the net gain.
    for (const auto& c : { Case { 0.9f, 6.0 }, Case { 2.0f, 6.0 - 0.75 * dB (2.0) } })
    {
        auto fx = prepared<vx::FxTubeComp>();
        Stereo audio (96000, c.level);
        run (*fx, audio, clean);
        EXPECT_NEAR (lastGainDb (audio, c.level), c.gainDb, 0.02) << c.level;
        EXPECT_NEAR (fx->readout.load(), 6.0 - c.gainDb, 0.02) << c.level;
    }

    // WARMTH adds a second harmonic; without it the processing is linear.
    for (float warmth : { 0.0f, 100.0f })
    {
        auto fx = prepared<vx::FxTubeComp>();
        Stereo audio = sine (1000, 0.5f, 9600, kRate);
        run (*fx, audio, with (clean, { { 1, 0.0f }, { 2, warmth } }));
        // The measured stretch holds exactly 100 cycles of the 1 kHz tone, so the fundamental does
        // not leak into the reading at 2 kHz. That is why a limit as small as 1e-5 works for the
        // linear case.
        const double second = amplitudeAt (audio.l, 2000, kRate, 4800, 4800);
        if (warmth == 0.0f)
            EXPECT_LT (second, 1e-5);
        else
            EXPECT_GT (second, 0.01);
    }

    // MIX 0 passes the input.
    auto dry = prepared<vx::FxTubeComp>();
    // An amplitude of 3 would be compressed strongly, so even a small share of processed signal
    // would show.
    Stereo in = sine (1000, 3.0f, 4800, kRate), out = in;
    run (*dry, out, with (defaults (11), { { 3, 0.0f } }));
    EXPECT_EQ (out.l, in.l);
}

TEST (FxTubeComp, ReleaseFollowsTheLengthOfTheLoudPassage)
{
    // After a long loud passage the slow memory holds more reduction than after a short one.
    auto gainAfter = [] (size_t loudSamples)
    {
        auto fx = prepared<vx::FxTubeComp>();
        // The quiet tail of 24000 samples sets the moment of measurement, the same distance from
        // the end of the passage whatever its length.
        Stereo audio (loudSamples + 24000, 0.01f);
        std::fill (audio.l.begin(), audio.l.begin() + (long) loudSamples, 1.0f);
        std::fill (audio.r.begin(), audio.r.begin() + (long) loudSamples, 1.0f);
        // WARMTH is off so that harmonic shaping does not bend the level from which the gain is
        // read.
        run (*fx, audio, with (defaults (11), { { 2, 0.0f } }));
        return lastGainDb (audio, 0.01f); // 500 ms into the quiet part
    };
    // The passages last 50 ms and 3 s.
    const double afterShort = gainAfter (2400), afterLong = gainAfter (144000);
    EXPECT_LT (afterLong, afterShort - 3.0);
    EXPECT_LT (afterShort, 6.0); // even a short burst has not fully recovered
}

TEST (FxLoudness, SteersTowardTargetWithinMaxGainAndMinus24)
{
    // MAX GAIN 12, SPEED 1 s; full-scale noise measures about +1, the quiet noise about -47.
    struct Case { const char* what; float target, amplitude; double settled; };
    // The first case asks for about -8 + 47 = 39 dB of boost and must stop at 12. The second asks
    // for about -30 - 1 = -31 dB and must stop at -24. Both limits are therefore reached with a
    // wide margin, and the exact loudness of the noise does not matter.
    const Case cases[] = {
        { "about 40 dB under target: at most MAX GAIN", -8, 0.004f, 12.0 },
        { "far too loud: at least -24 dB", -30, 1.0f, -24.0 },
    };
    for (const auto& c : cases)
    {
        const auto p = with (defaults (12), { { 0, c.target }, { 2, 1.0f } });
        auto fx = prepared<vx::FxLoudness>();
        juce::Random random (7);
        vx::FxContext ctx;
        std::vector<float> l (512), r (512);
        float lowest = 1e9f, highest = -1e9f;
        for (int block = 0; block < 1000; ++block) // 10.7 s
        {
            for (size_t i = 0; i < 512; ++i)
            {
                l[i] = c.amplitude * (random.nextFloat() * 2.0f - 1.0f);
                r[i] = c.amplitude * (random.nextFloat() * 2.0f - 1.0f);
            }
            // The effect writes over its input, so a copy is needed to work out the gain
            // afterwards.
            const std::vector<float> in = l;
            fx->process (l.data(), r.data(), 512, p.data(), l.data(), r.data(), ctx);
            const float gain = fx->readout.load();
            lowest = std::min (lowest, gain);
            highest = std::max (highest, gain);
            // One gain for the whole block, the one the readout shows.
            for (size_t i = 0; i < 512; i += 97)
                ASSERT_FLOAT_EQ (l[i], in[i] * vx::dbToGain (gain)) << c.what;
        }
        EXPECT_NEAR (fx->readout.load(), c.settled, 0.1) << c.what;
        // These extremes cover all 1000 blocks, so an overshoot on the way to the settled gain
        // fails too.
        EXPECT_LE (highest, 12.0f) << c.what;
        EXPECT_GE (lowest, -24.0f) << c.what;
    }
}

TEST (FxLoudness, SilenceHoldsTheGain)
{
    const auto p = with (defaults (12), { { 2, 1.0f } });
    vx::FxContext ctx;
    std::vector<float> l (512), r (512);
    // The sine's phase runs on from block to block within one call, so block edges add no clicks
    // to what is measured. It takes the effect by reference, because successive calls must
    // continue with the same history.
    auto feed = [&] (std::unique_ptr<vx::FxLoudness>& fx, float amplitude, int blocks)
    {
        for (int b = 0; b < blocks; ++b)
        {
            for (size_t i = 0; i < 512; ++i)
                l[i] = r[i] = amplitude * (float) std::sin (0.1 * (double) (b * 512 + (int) i));
            fx->process (l.data(), r.data(), 512, p.data(), l.data(), r.data(), ctx);
        }
    };

    auto fresh = prepared<vx::FxLoudness>();
    feed (fresh, 0.0f, 200);
    EXPECT_EQ (fresh->readout.load(), 0.0f); // nothing measured yet: unity

    auto fx = prepared<vx::FxLoudness>();
    feed (fx, 0.05f, 400);
    const float active = fx->readout.load();
    EXPECT_GT (active, 1.0f);
    // The gain may still move while the loud part drains out of the measurement, so the held value
    // is read only after this long silence. The next 1000 blocks, about 10.7 s, must then leave it
    // exactly where it is.
    feed (fx, 0.0f, 4000); // ~43 s: the measurement has fallen below the silence floor
    const float held = fx->readout.load();
    feed (fx, 0.0f, 1000);
    EXPECT_EQ (fx->readout.load(), held);
    // The draining measurement looks quieter and quieter, which must not carry the gain past MAX
    // GAIN.
    EXPECT_LE (held, 12.0f);
}

TEST (FxCompSC, GainFollowsTheKeyThroughTheKnee)
{
    // The input is quiet DC; only the key decides. THRESH -20, RATIO 4.
    struct Case { const char* what; float knee, keyDb; double gainDb; };
    // Over the threshold the gain is (1/4 - 1) times the excess, so 10 dB over gives -7.5. On the
    // threshold a 6 dB knee counts 3^2 / 12 = 0.75 dB as excess, which gives -0.5625.
    const Case cases[] = {
        { "hard knee, 10 dB over", 0, -10, -7.5 },
        { "hard knee, 10 dB under", 0, -30, 0.0 },
        { "6 dB knee, on the threshold", 6, -20, -0.75 * 9.0 / 12.0 },
        { "6 dB knee, 10 dB over", 6, -10, -7.5 },
        { "silent key", 6, -200, 0.0 },
    };
    for (const auto& c : cases)
    {
        auto fx = prepared<vx::FxCompSC>();
        // For -200 dbToGain returns exactly 0, so that case has a truly silent key and not just a
        // very low one.
        Stereo audio (48000, 0.1f), key (48000, vx::dbToGain (c.keyDb));
        run (*fx, audio, with (defaults (13), { { 5, c.knee } }), &key);
        EXPECT_NEAR (lastGainDb (audio, 0.1f), c.gainDb, 0.02) << c.what;
        // Here the readout carries the sign of the gain, unlike the expander and the ducker, which
        // show reduction as a positive number.
        EXPECT_NEAR (fx->readout.load(), c.gainDb, 0.02) << c.what;
    }
}

TEST (FxCompSC, HardKneeExactlyOnTheThresholdChangesNothing)
{
    // With a knee width of 0 the quadratic knee term would be 0 / 0 at this very point, and a NaN
    // there would spread into the audio.
    EXPECT_EQ (vx::softKneeGain (-20.0f, -20.0f, 0.0f, 4.0f), 0.0f);

    // A fast attack at 16 kHz lets the envelope land exactly on the key's level.
    const float keyLevel = 0.1f;
    auto fx = prepared<vx::FxCompSC> (16000.0);
    Stereo audio (16000, 0.25f), key (16000, keyLevel);
    // The threshold comes from the same float as the key through toDb, so both sides can meet
    // exactly. An attack of 0.01 ms is about a sixth of a sample at 16 kHz, so the envelope gets
    // there within a few samples.
    const auto p = with (defaults (13), { { 0, vx::toDb (keyLevel) }, { 2, 0.01f }, { 5, 0.0f } });
    run (*fx, audio, p, &key, 256, 16000.0);
    EXPECT_EQ (audio.l, Stereo (16000, 0.25f).l);
    EXPECT_EQ (fx->readout.load(), 0.0f);
}

TEST (FxCompSC, ColorAddsOddHarmonicsOnlyWhileReducing)
{
    struct Case { float color, keyDb; bool harmonics; };
    // The three cases separate the two conditions: reduction without colour, reduction with
    // colour, and colour with a key too low to cause reduction. Harmonics may appear only in the
    // second.
    for (const auto& c : { Case { 0, 0, false }, Case { 100, 0, true }, Case { 100, -60, false } })
    {
        auto fx = prepared<vx::FxCompSC>();
        Stereo audio = sine (1000, 0.5f, 9600, kRate), key (9600, vx::dbToGain (c.keyDb));
        run (*fx, audio, with (defaults (13), { { 4, 15.0f }, { 6, c.color } }), &key);
        const double third = amplitudeAt (audio.l, 3000, kRate, 4800, 4800);
        if (c.harmonics)
            EXPECT_GT (third, 1e-3) << c.color << " " << c.keyDb;
        else
            EXPECT_LT (third, 1e-5) << c.color << " " << c.keyDb;
    }
}

TEST (FxDynFilter, GlidesFromRestToActiveWithTheKey)
{
    struct Case { const char* what; float mode, rest, active; bool keyOn; double probe, gainDb; float readout; };
    // Mode 1 is the low-pass and mode 0 the high-pass. The readout gives the position between rest
    // and active, from 0 to 100. A negative gain in the table is an upper bound that the measured
    // level must fall below, while 0 is an expected value.
    const Case cases[] = {
        { "LPF resting at 20 kHz passes", 1, 20000, 2500, false, 10000, 0.0, 0 },
        { "LPF keyed to 2.5 kHz cuts 10 kHz", 1, 20000, 2500, true, 10000, -40.0, 100 },
        { "LPF keyed keeps 200 Hz", 1, 20000, 2500, true, 200, 0.0, 100 },
        { "HPF resting at 20 Hz passes", 0, 20, 2500, false, 200, 0.0, 0 },
        { "HPF keyed to 2.5 kHz cuts 200 Hz", 0, 20, 2500, true, 200, -40.0, 100 },
    };
    for (const auto& c : cases)
    {
        auto fx = prepared<vx::FxDynFilter>();
        const Stereo in = sine (c.probe, 0.5f, 48000, kRate);
        Stereo audio = in, key (48000, c.keyOn ? 0.5f : 0.0f);
        run (*fx, audio, with (defaults (14), { { 0, c.mode }, { 1, c.rest }, { 2, c.active } }), &key);

        const double gainDb = dB (amplitudeAt (audio.l, c.probe, kRate, 24000, 24000) / 0.5);
        // The bound of -40 also checks the slope. One second-order low-pass at 2.5 kHz would take
        // only about 27 dB off 10 kHz.
        if (c.gainDb < 0)
            EXPECT_LT (gainDb, c.gainDb) << c.what;
        else
            EXPECT_NEAR (gainDb, 0.0, 0.2) << c.what;
        if (! c.keyOn)
        {
            EXPECT_EQ (audio.l, in.l) << c.what; // fully open sections pass bit for bit
        }
        EXPECT_NEAR (fx->readout.load(), c.readout, 0.01) << c.what;
    }
}

TEST (FxDucker, DucksByDepthWhileTheKeyIsAboveThreshold)
{
    struct Case { float keyDb; double gainDb; };
    // A key over the threshold gives the full 12 dB however far over it is, and one below it gives
    // nothing, so there is no ratio involved.
    for (const auto& c : { Case { -6, -12.0 }, Case { -40, 0.0 } })
    {
        auto fx = prepared<vx::FxDucker>();
        Stereo audio (24000, 1.0f), key (24000, vx::dbToGain (c.keyDb));
        run (*fx, audio, defaults (15), &key);
        EXPECT_NEAR (lastGainDb (audio, 1.0f), c.gainDb, 0.01) << c.keyDb;
        EXPECT_NEAR (fx->readout.load(), -c.gainDb, 0.01) << c.keyDb;
    }
}

TEST (FxDucker, HoldKeepsDuckingForItsLengthAfterTheKeyFalls)
{
    // Input 1.0, so the output is the gain: find where it first rises after the key stops.
    auto releaseStart = [] (float holdMs)
    {
        auto fx = prepared<vx::FxDucker>();
        Stereo audio (48000, 1.0f), key (48000, 0.0f);
        std::fill (key.l.begin(), key.l.begin() + 9600, 1.0f);
        std::fill (key.r.begin(), key.r.begin() + 9600, 1.0f);
        run (*fx, audio, with (defaults (15), { { 3, holdMs } }), &key);
        // Starts one past the first silent key sample so that i - 1 already lies in the silent
        // part. Drops in gain while the ducking sets in are earlier and are not looked at. A
        // result of -1 means the gain did not rise at all.
        for (size_t i = 9601; i < audio.size(); ++i)
            if (audio.l[i] > audio.l[i - 1])
                return (long) i;
        return -1L;
    };
    const long noHold = releaseStart (0.0f), hold = releaseStart (300.0f);
    // Rules out the -1 result, which would make the difference below meaningless. Subtracting the
    // two positions cancels any delay that both runs share.
    ASSERT_GT (noHold, 9600);
    EXPECT_EQ (hold - noHold, 14399); // 300 ms at 48 kHz is 14400 samples, the last above included
}

TEST (FxDeesser, TurnsDownOnlyTheSibilantBand)
{
    struct Case { double f; float readout; bool changed; };
    // The 9 kHz tone at 0.5 is about -6 dB, some 24 dB over THRESH, so the reduction runs into
    // RANGE and reads 8. The 200 Hz tone is just as loud but lies far below FREQ, and it must pass
    // bit for bit.
    for (const auto& c : { Case { 200, 0.0f, false }, Case { 9000, 8.0f, true } })
    {
        auto fx = prepared<vx::FxDeesser>();
        const Stereo in = sine (c.f, 0.5f, 24000, kRate);
        Stereo audio = in;
        run (*fx, audio, defaults (46)); // FREQ 6.5 kHz, THRESH -30, RANGE 8
        EXPECT_NEAR (fx->readout.load(), c.readout, 1e-4) << c.f;
        if (c.changed) // the gentle one-pole split leaves part of 9 kHz below it
            EXPECT_LT (dB (amplitudeAt (audio.l, c.f, kRate, 12000, 12000) / 0.5), -2.0) << c.f;
        else
            EXPECT_EQ (audio.l, in.l) << c.f;
    }
}

TEST (FxDeesser, ListenPlaysOnlyTheHighPassedBand)
{
    auto fx = prepared<vx::FxDeesser>();
    Stereo audio = sine (200, 0.5f, 24000, kRate) + sine (10000, 0.5f, 24000, kRate);
    run (*fx, audio, with (defaults (46), { { 3, 1.0f } }));
    // A one-pole high-pass at 6.5 kHz would lower 200 Hz by only about 30 dB, so a bound of -50
    // needs a steeper filter than the gentle split of normal operation.
    EXPECT_LT (dB (amplitudeAt (audio.l, 200, kRate, 12000, 12000) / 0.5), -50.0);
    EXPECT_NEAR (dB (amplitudeAt (audio.l, 10000, kRate, 12000, 12000) / 0.5), 0.0, 1.5);
    // The 10 kHz tone is loud enough to cause reduction, yet the readout has to stay at 0 while
    // listening.
    EXPECT_EQ (fx->readout.load(), 0.0f);
}

TEST (FxGate, ClosesByRangeBelowThresholdAndRangeZeroIsNeutral)
{
    struct Case { const char* what; float thresh, range, levelDb; float readout; bool unchanged; };
    // With RANGE 90 the gain ends at exactly 0, and the readout then shows 120, matching the -120
    // floor of toDb. The -88 case matters because dbToGain returns 0 from -90 down: a closing
    // level just under the threshold, converted that way, would be 0, and no signal could fall
    // below it.
    const Case cases[] = {
        { "quiet signal closes by RANGE", -50, 40, -60, 40.0f, false },
        { "RANGE 90 closes to silence", -50, 90, -60, 120.0f, false },
        { "loud signal stays open", -50, 40, -20, 0.0f, true },
        { "RANGE 0 never changes the level", -50, 0, -60, 0.0f, true },
        { "a threshold near the bottom still closes", -88, 40, -100, 40.0f, false },
        { "THRESH -90 never closes", -90, 40, -100, 0.0f, true },
    };
    for (const auto& c : cases)
    {
        auto fx = prepared<vx::FxGate>();
        const float level = std::pow (10.0f, c.levelDb / 20.0f);
        Stereo audio (144000, level); // 3 s: long enough to close below 10^-6
        run (*fx, audio, with (defaults (49), { { 0, c.thresh }, { 1, c.range } }));
        EXPECT_NEAR (fx->readout.load(), c.readout, 0.01) << c.what;
        // Unchanged cases must match exactly. For the others the tolerance is 0.1 % of the
        // expected level plus 1e-9, because with RANGE 90 the expected level is 0 and a purely
        // relative tolerance would allow nothing.
        if (c.unchanged)
            EXPECT_EQ (audio.l, Stereo (144000, level).l) << c.what;
        else
            EXPECT_NEAR (audio.l.back(), level * vx::redToGain (c.range), 1e-3 * level * vx::redToGain (c.range) + 1e-9f)
                << c.what;
    }
}
