/*
 * Feeds noise bursts, impulses and silence through the reverb and echo effects, ids 30 to 34, and
 * measures level, timing and exact samples of what comes out. Most tests take the catalogue
 * defaults for an id, overwrite single slots of that array and let run process both buffers in
 * place. Parameters reach an effect only with that processing call, so anything derived from them
 * has to be read afterwards. Tails live in the effect object: calling run again on the same object
 * continues its tail, while a new make starts without one.
 */
#include "effects/FxSpace.h"

#include "effects/SignalProbe.h"

#include <gtest/gtest.h>

using namespace vx;
using namespace vxtest;

namespace
{
constexpr double kRate = 48000.0;

// The first burst samples are noise within plus or minus amp and the rest stay zero, leaving room
// for a tail to ring out. burst must not exceed n, since the loop does not check it. Different
// seeds make left and right unlike; an equal seed repeats the same burst.
std::vector<float> noiseBurst (int n, int burst, float amp, int seed)
{
    juce::Random rnd (seed);
    std::vector<float> v ((size_t) n, 0.0f);
    for (int i = 0; i < burst; ++i)
        v[(size_t) i] = (rnd.nextFloat() * 2.0f - 1.0f) * amp;
    return v;
}
} // namespace

TEST (Hall, RoomTypeScalesTheLineLengths)
{
    struct Case { float type; float first, last; };
    // One factor per type scales the whole set of lines: last over first is about 2.46 in each
    // case. For Room, 784.08 samples / 48 = 16.3 ms.
    for (const Case c : { Case { 1, 784.08f, 1929.84f } /* Room: 16.3 .. 40.2 ms */,
                          { 3, 3136.3f, 7719.4f } /* Halo: 65.3 .. 160.8 ms */, { 0, 2280.96f, 5614.08f } })
    {
        auto fx = make (31);
        auto p = defaults (31);
        p[0] = c.type;
        std::vector<float> l (64, 0.0f), r (64, 0.0f);
        run (*fx, l, r, p);
        const auto& net = dynamic_cast<FxHall&> (*fx).network();
        EXPECT_NEAR (net.lengths[0], c.first, 0.05f) << c.type;
        EXPECT_NEAR (net.lengths[7], c.last, 0.05f) << c.type;
    }
}

TEST (Hall, WidthZeroIsMonoAndMixZeroIsDry)
{
    auto fx = make (31);
    auto p = defaults (31);
    p[4] = 0.0f;
    p[5] = 100.0f;
    // Two seeds give unlike channels, so equal outputs can only come from the width setting.
    auto l = noiseBurst (24000, 2400, 0.5f, 1), r = noiseBurst (24000, 2400, 0.5f, 2);
    run (*fx, l, r, p);
    EXPECT_EQ (l, r);
    // Two silent channels would be equal as well. The window opens after the 2400 input samples
    // have ended, so this level is the tail alone.
    EXPECT_GT (rms (l.data(), 4800, 24000), 1.0e-3);

    fx = make (31);
    p = defaults (31);
    p[5] = 0.0f;
    l = noiseBurst (4800, 4800, 0.5f, 3);
    r = noiseBurst (4800, 4800, 0.5f, 4);
    const auto l0 = l, r0 = r;
    run (*fx, l, r, p);
    EXPECT_EQ (l, l0);
    EXPECT_EQ (r, r0);
}

TEST (Plate, FreezeHoldsTheTailAndReleaseLetsItDecay)
{
    auto fx = make (30);
    auto p = defaults (30);
    p[2] = 0.0f;   // least damping
    p[5] = 100.0f; // wet only
    const int second = (int) kRate;
    auto l = noiseBurst (second / 2, second / 4, 0.5f, 5), r = noiseBurst (second / 2, second / 4, 0.5f, 6);
    run (*fx, l, r, p);

    p[4] = 1.0f;
    // The input is silent from here on, so whatever sounds was already in the plate.
    std::vector<float> fl ((size_t) (3 * second), 0.0f), fr = fl;
    run (*fx, fl, fr, p);
    const double atOne = rms (fl.data(), second, second + second / 4);
    const double atThree = rms (fl.data(), 3 * second - second / 4, 3 * second);
    EXPECT_GT (atOne, 1.0e-3);
    EXPECT_GT (atThree / atOne, 0.5) << "a frozen tail keeps sounding";

    p[4] = 0.0f; // DECAY 2.2 s: after 4.4 s it has fallen by about 120 dB
    std::vector<float> dl ((size_t) (5 * second), 0.0f), dr = dl;
    run (*fx, dl, dr, p);
    // The window starts at 4.5 s, about 123 dB down at 60 dB per 2.2 s. The limit of 1e-4 is only
    // 80 dB down, which leaves a wide margin.
    EXPECT_LT (rms (dl.data(), 4 * second + second / 2, 5 * second), atThree * 1.0e-4);
}

TEST (GateVerb, TailIsCutAfterTheHoldTime)
{
    auto fx = make (32);
    auto p = defaults (32); // GATE 250 ms
    p[2] = 100.0f;
    const int n = (int) kRate;
    // A 5 ms hit: the envelope stays above 0.03 for about 90 ms after it, then 250 ms of hold.
    auto l = noiseBurst (n, 240, 0.5f, 7), r = l;
    run (*fx, l, r, p);
    const double open = rms (l.data(), (int) (0.2 * kRate), (int) (0.3 * kRate));
    // The gate should shut at about 5 + 90 + 250 = 345 ms, so this window lies after it and the
    // open window before it.
    const double closed = rms (l.data(), (int) (0.42 * kRate), (int) (0.5 * kRate));
    EXPECT_GT (open, 1.0e-3);
    EXPECT_LT (closed, open * 1.0e-3);

    // Quieter than 0.03 never opens the gate: nothing of the wet signal is heard.
    fx = make (32);
    l = noiseBurst (n / 2, n / 2, 0.029f, 8);
    r = l;
    run (*fx, l, r, p);
    EXPECT_EQ (maxAbs (l.data(), 0, n / 2), 0.0f);
}

TEST (NonLin, ShapesAndTheLongestTapAtNinetySixKilohertz)
{
    const double rate = 96000.0;
    const int n = 60000;
    struct Case { float shape; bool rising; };
    for (const Case c : { Case { 0, false }, { 2, true } })
    {
        auto fx = make (33, rate);
        // The longest tap reaches back 57600 samples at this rate, and 65536 is the next power of
        // two above that.
        EXPECT_EQ (dynamic_cast<FxNonLin&> (*fx).lineLength(), 65536);
        auto p = defaults (33);
        p[0] = 600.0f;
        p[1] = c.shape;
        p[2] = 100.0f;
        std::vector<float> l ((size_t) n, 0.0f), r ((size_t) n, 0.0f);
        l[0] = r[0] = 1.0f;
        run (*fx, l, r, p);
        // Energy of the first 200 ms against the last 200 ms of the pattern. The late window runs
        // to 57700 so that it includes the tap at 57600.
        const double early = energy (l.data(), 0, 19200) + energy (r.data(), 0, 19200);
        const double late = energy (l.data(), 38400, 57700) + energy (r.data(), 38400, 57700);
        EXPECT_EQ (c.rising, late > 4.0 * early) << c.shape;
        EXPECT_EQ (! c.rising, early > 4.0 * late) << c.shape;
        // The 24th tap, 600 ms back (57600 samples), is an odd tap: right side.
        EXPECT_GT (maxAbs (r.data(), 57598, 57603), c.rising ? 0.1f : 1.0e-4f);
    }
}

TEST (Echo, TimeFromSyncTempoAndCap)
{
    struct Case { float timeMs, sync, tempo, seconds; };
    // Dotted 1/8 is 0.75 beat: at 100 BPM, 0.75 x 0.6 s = 0.45 s. Tempo 0 counts as 2 s per beat,
    // giving 1.5 s. Sync 9 gives the same 1 s as two beats at 120 BPM, the length of sync 5.
    for (const Case c : { Case { 350, 0, 120, 0.35f }, { 350, 3, 100, 0.45f } /* 1/8 dot */, { 350, 3, 0, 1.5f },
                          { 350, 5, 20, 4.0f } /* 1/2 at 2 s per beat: the cap */, { 350, 1, 31, 60.0f / 31.0f },
                          { 350, 2, 120, 0.25f }, { 350, 4, 120, 0.125f }, { 2000, 0, 120, 2.0f }, { 350, 9, 120, 1.0f } })
        EXPECT_FLOAT_EQ (FxEcho::echoSeconds (c.timeMs, c.sync, c.tempo), c.seconds) << c.sync << " " << c.tempo;
}

TEST (Echo, SyncedRepeatArrivesOnTimeAndPingPongStartsLeft)
{
    auto fx = make (34);
    auto p = defaults (34);
    p[1] = 3;      // 1/8 dot
    p[4] = 2;      // ping-pong
    p[5] = 100.0f;
    FxContext ctx;
    ctx.tempo = 100.0f;
    // Long enough for the first repeat at 21600 samples, too short for the second at 43200, so the
    // right side has to stay silent.
    const int n = 30000;
    std::vector<float> l ((size_t) n, 0.0f), r ((size_t) n, 0.0f);
    l[0] = r[0] = 1.0f;
    run (*fx, l, r, p, ctx);
    const int first = firstAbove (l.data(), 1, n, 1.0e-3f);
    EXPECT_NEAR (first, 0.45 * kRate + 1, 1);
    EXPECT_EQ (maxAbs (r.data(), 1, n), 0.0f);
}

TEST (SpaceEffects, ProcessingAllocatesNothing)
{
    EXPECT_EQ (allocationsWhileProcessing ({ 30, 31, 32, 33, 34 }), 0);
}
