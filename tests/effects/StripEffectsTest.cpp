// The channel-strip and master-bus inserts: switch-off points of the strip's stages, its
// compressor readout, and the master bus's delay, ceiling and width.
#include "effects/DspBlocks.h"
#include "effects/FxStrip.h"
#include "FxTestSignals.h"

#include <gtest/gtest.h>

using namespace fxtest;

namespace
{
constexpr double kRate = 48000.0;

// Returning the concrete type lets the tests read readout and latency() without a cast. prepare
// comes first, with 8192 samples as the largest block.
template <typename Fx>
std::unique_ptr<Fx> prepared (double rate = kRate)
{
    auto fx = std::make_unique<Fx>();
    fx->prepare (rate, 8192);
    return fx;
}

// Strip settings with every optional stage neutral: gate and de-esser off, 1:1, flat EQ.
fxtest::Params neutralStrip() { return with (defaults (53), { { 1, -90 }, { 3, 1 }, { 4, 0 }, { 5, 0 }, { 6, 0 } }); }

// Master bus with flat EQ, 1:1, full width, 0 dB ceiling, no makeup.
fxtest::Params neutralBus() { return with (defaults (54), { { 0, 0 }, { 1, 0 }, { 3, 1 }, { 4, 100 }, { 5, 0 }, { 6, 0 } }); }

// Stereo noise takes two random draws per sample and mono only one, so the left channels of the
// two kinds differ even with the same seed.
Stereo noise (size_t n, float amplitude, bool mono, int seed = 3)
{
    juce::Random random (seed);
    Stereo s (n);
    for (size_t i = 0; i < n; ++i)
    {
        s.l[i] = amplitude * (random.nextFloat() * 2.0f - 1.0f);
        s.r[i] = mono ? s.l[i] : amplitude * (random.nextFloat() * 2.0f - 1.0f);
    }
    return s;
}
} // namespace

TEST (FxChannelStrip, NeutralStagesLeaveHighPassAndOutputGain)
{
    const Stereo in = noise (9600, 0.5f, false);
    Stereo out = in;
    auto fx = prepared<vx::FxChannelStrip>();
    run (*fx, out, neutralStrip(), nullptr, 100);

    // The reference rebuilds what should remain of the strip: the high-pass with separate state
    // for channels 0 and 1, then the output gain. neutralStrip leaves both at their catalogue
    // defaults, so a change of those defaults has to be followed here, too.
    vx::Biquad hpf;
    hpf.set (vx::Biquad::HighPass, kRate, 80.0, 0.0, 0.707);
    const float output = vx::dbToGain (3.0f); // the default OUTPUT
    for (size_t i = 0; i < in.size(); ++i)
    {
        ASSERT_FLOAT_EQ (out.l[i], hpf.process (in.l[i], 0) * output) << i;
        ASSERT_FLOAT_EQ (out.r[i], hpf.process (in.r[i], 1) * output) << i;
    }
    EXPECT_EQ (fx->readout.load(), 0.0f);
}

TEST (FxChannelStrip, GateWorksOnlyAboveMinus89)
{
    // A -100 dB tone: below any threshold the gate control offers.
    const Stereo in = sine (1000, std::pow (10.0f, -5.0f), 96000, kRate);
    // Each call uses a newly prepared strip, so no gate or filter state carries over from one
    // threshold to the next.
    auto through = [&] (float gateDb)
    {
        Stereo out = in;
        auto fx = prepared<vx::FxChannelStrip>();
        run (*fx, out, with (neutralStrip(), { { 1, gateDb } }));
        return out;
    };
    const Stereo off = through (-90.0f);
    // Exact equality is wanted: at -89 dB and below the gate has to be out of the path, not just
    // open. Otherwise it would close on this -100 dB tone.
    for (float gateDb : { -89.5f, -89.0f })
        EXPECT_EQ (through (gateDb).l, off.l) << gateDb;

    const Stereo on = through (-88.0f);
    // Dividing by the run without the gate cancels the high-pass and the output gain. Only the
    // last 24000 of the 96000 samples are measured, when the gate has settled.
    const double closedDb = dB (amplitudeAt (on.l, 1000, kRate, 72000, 24000) / amplitudeAt (off.l, 1000, kRate, 72000, 24000));
    EXPECT_NEAR (closedDb, -30.0, 0.1); // the strip's gate range
}

TEST (FxChannelStrip, CompressorReadoutIsTheGainItApplies)
{
    const Stereo in = sine (1000, 1.0f, 48000, kRate);
    for (float ratio : { 1.0f, 3.0f, 10.0f })
    {
        Stereo out = in;
        auto fx = prepared<vx::FxChannelStrip>();
        // Slot 7 at 0 dB takes the output gain away. With a full-scale tone far above the
        // high-pass, the output level in dB is then the compressor gain itself.
        run (*fx, out, with (neutralStrip(), { { 3, ratio }, { 7, 0.0f } }));
        const float readout = fx->readout.load();
        const double applied = dB (amplitudeAt (out.l, 1000, kRate, 24000, 24000));
        EXPECT_LE (readout, 0.0f);
        EXPECT_NEAR (applied, readout, 0.1) << ratio;
        // Expected gain for 18 dB over the threshold: 3:1 gives 18 x (1/3 - 1) = -12 dB and 10:1
        // gives -16.2 dB. The 2 dB tolerance allows for the envelope, while the comparison with
        // the applied gain above stays at 0.1 dB.
        if (ratio == 1.0f)
            EXPECT_EQ (readout, 0.0f);
        else // the envelope rides a little under the 0 dBFS peaks, 18 dB above COMP THR -18
            EXPECT_NEAR (readout, 18.0 * (1.0 / ratio - 1.0), 2.0) << ratio;
    }
}

TEST (FxChannelStrip, DeEsserTurnsDownSibilanceByAtMostTenDb)
{
    struct Case { double f; bool reduced; };
    for (const auto& c : { Case { 200, false }, Case { 9000, true } })
    {
        const Stereo in = sine (c.f, 0.5f, 24000, kRate);
        Stereo plain = in, essed = in;
        // The two strips differ only in slot 6, so the level ratio taken below shows the de-esser
        // and leaves out what both do alike.
        auto a = prepared<vx::FxChannelStrip>(), b = prepared<vx::FxChannelStrip>();
        run (*a, plain, defaults (53));
        run (*b, essed, with (defaults (53), { { 6, -45.0f } }));
        if (! c.reduced)
        {
            // Only the onset of the tone reaches the detector; after it the output is untouched.
            EXPECT_TRUE (std::equal (essed.l.begin() + 12000, essed.l.end(), plain.l.begin() + 12000)) << c.f;
            continue;
        }
        const double change = dB (amplitudeAt (essed.l, c.f, kRate, 12000, 12000)
                                  / amplitudeAt (plain.l, c.f, kRate, 12000, 12000));
        EXPECT_LT (change, -2.0) << c.f;
        EXPECT_GT (change, -10.0) << c.f;
    }
}

TEST (FxMasterBus, DelaysByItsLatencyAtEveryRate)
{
    struct Case { double rate; int latency; };
    // The latency is 1.5 ms in whole samples: 48000 x 0.0015 = 72, and 44100 gives 66.15, so 66.
    // At 4000 Hz that would be 6, but the expected value is 8, the smallest delay the bus uses.
    const Case cases[] = { { 48000, 72 }, { 44100, 66 }, { 96000, 144 }, { 32000, 48 }, { 4000, 8 } };
    for (const auto& c : cases)
    {
        auto fx = prepared<vx::FxMasterBus> (c.rate);
        ASSERT_EQ (fx->latency(), c.latency) << c.rate;

        // Mono noise has no side signal, so the high-pass on the side cannot change it, and 0.3
        // stays below the ceiling. What is left is a pure delay that can be compared sample by
        // sample.
        const Stereo in = noise (4000, 0.3f, true);
        Stereo out = in;
        run (*fx, out, neutralBus(), nullptr, 100, c.rate);
        for (size_t i = 0; i < (size_t) c.latency; ++i)
            ASSERT_EQ (out.l[i], 0.0f) << c.rate;
        for (size_t i = (size_t) c.latency; i < in.size(); ++i)
        {
            ASSERT_FLOAT_EQ (out.l[i], in.l[i - (size_t) c.latency]) << c.rate << " at " << i;
            ASSERT_FLOAT_EQ (out.r[i], in.r[i - (size_t) c.latency]) << c.rate << " at " << i;
        }
    }
}

TEST (FxMasterBus, NothingPassesAboveTheCeiling)
{
    const float ceiling = vx::dbToGain (-1.0f);
    struct Case { const char* what; Stereo in; fxtest::Params p; };
    const Case cases[] = {
        { "full-scale sine, defaults", sine (1000, 1.0f, 48000, kRate), defaults (54) },
        { "full-scale sine, +12 dB makeup", sine (1000, 1.0f, 48000, kRate), with (defaults (54), { { 6, 12.0f } }) },
        { "hot noise, +12 dB makeup, wide", noise (48000, 2.0f, false), with (defaults (54), { { 4, 200.0f }, { 6, 12.0f } }) },
    };
    for (const auto& c : cases)
    {
        Stereo out = c.in;
        auto fx = prepared<vx::FxMasterBus>();
        run (*fx, out, c.p);
        // No tolerance here: the ceiling is a hard limit, even for noise peaking near 2.0 before
        // 12 dB of makeup.
        EXPECT_LE (std::max (peakOf (out.l), peakOf (out.r)), ceiling) << c.what;
        EXPECT_LT (fx->readout.load(), -1.0f) << c.what; // the glue compressor works too
    }

    // On a steady tone the look-ahead gain, not the clamp, sets the level: right at the ceiling.
    Stereo out = sine (1000, 1.0f, 48000, kRate);
    auto fx = prepared<vx::FxMasterBus>();
    // 12 dB of makeup lifts the tone to about 3.98, so the gain has to settle near 0.891 / 3.98 =
    // 0.22. Clamping instead would square the wave and push its fundamental above the ceiling, up
    // to 4/pi times for a full square, far outside the 0.002 tolerance.
    run (*fx, out, with (neutralBus(), { { 5, -1.0f }, { 6, 12.0f } }));
    EXPECT_NEAR (amplitudeAt (out.l, 1000, kRate, 24000, 24000), ceiling, 0.002);
    EXPECT_EQ (fx->readout.load(), 0.0f); // 1:1
}

TEST (FxMasterBus, WidthScalesTheSideAboveTheMonoBass)
{
    // Pure side signal (left and right in antiphase) at 0.2, well below the ceiling.
    struct Case { float width; double f, gainDb; };
    // Width 200 doubles the side (+6.02 dB) and 50 halves it. In the two 50 Hz rows gainDb is an
    // upper limit, not a target; it lies 6 dB higher at width 200 for the same reason.
    const Case cases[] = {
        { 100, 2000, 0.0 }, { 200, 2000, 6.02 }, { 50, 2000, -6.02 }, { 100, 50, -18.0 }, { 200, 50, -12.0 },
    };
    for (const auto& c : cases)
    {
        Stereo out = sine (c.f, 0.2f, 48000, kRate, true);
        auto fx = prepared<vx::FxMasterBus>();
        run (*fx, out, with (neutralBus(), { { 4, c.width } }));
        const double gainDb = dB (amplitudeAt (out.l, c.f, kRate, 24000, 24000) / 0.2);
        if (c.f < 150)
            EXPECT_LT (gainDb, c.gainDb) << c.width << " " << c.f; // high-passed away
        else
            EXPECT_NEAR (gainDb, c.gainDb, 0.2) << c.width << " " << c.f;
        // The opposite sign has to survive: any mid signal added on the way would break this
        // symmetry.
        EXPECT_NEAR (out.r[30000], -out.l[30000], 1e-6f);
    }

    // WIDTH 0: mono, whatever comes in.
    Stereo out = noise (9600, 0.5f, false);
    auto fx = prepared<vx::FxMasterBus>();
    // The other settings stay at their defaults here. Exact equality therefore also needs the
    // compressor and limiter to apply one common gain to both channels.
    run (*fx, out, with (defaults (54), { { 4, 0.0f } }));
    EXPECT_EQ (out.l, out.r);
}
