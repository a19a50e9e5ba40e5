// Stage B of the channel strip: pan laws, fader, mute / solo / VCA / ducker, sends, sums.
#include "EngineFixtures.h"

using namespace vx;
using namespace vxtest;

namespace
{
constexpr int N = 256;

// The strip is not neutralised here, unlike in a test that needs exact levels, which calls
// neutralStrip itself. Several tests share one engine between channels and buses, so run() clears
// the sums and each check sees only the strip that ran last.
struct OutputStage : ::testing::Test
{
    OutputStage() { e.prepare (48000.0, N); }

    // Stage A and B of a channel with a constant input (right empty = mono); `blocks` blocks
    // so that the fader ramp has settled, with the sums cleared before the last one.
    void run (MixerEngine::Channel& c, float left, float right = NAN, int blocks = 2, bool anySolo = false,
              bool pfl = true)
    {
        for (int b = 0; b < blocks; ++b)
        {
            clearSums();
            // NAN marks a missing right side because every ordinary number, 0 included, is a valid
            // sample value.
            runStageA (e, c, std::vector<float> (N, left), std::isnan (right) ? std::vector<float>() : std::vector<float> (N, right));
            e.stageB (c, N, anySolo, pfl);
        }
    }
    // Stage B adds to these buffers. A bus that a test reads has to be in this list, or it still
    // carries the signal of earlier runs.
    void clearSums()
    {
        for (auto* b : { &e.masterBus, &e.grpABus, &e.grpBBus, &e.reverbBus, &e.delayBus, &e.harmonyBus,
                         &e.chorusBus, &e.auxBus, &e.pflBus, &e.mixBus, &e.routerBus })
            clearForBlock (*b, N);
    }
    // Reads the end of the block, where a ramp that started in it has reached its target.
    static float last (const juce::AudioBuffer<float>& b, int ch) { return b.getSample (ch, N - 1); }

    MixerEngine e;
};
} // namespace

TEST (PanLaws, GainsForEveryModeAndLaw)
{
    // gL and gR are the gains of each side into itself; cL is the right input fed into the left
    // output, and cR the left input into the right. The mono values at pan 50 are the cosine and
    // sine of 67.5 degrees. The -4.5 dB centre is the geometric mean of the other two, sqrt
    // (0.7071 * 0.5) = 0.5946.
    struct Case { bool stereo; int mode, law; float pan, gL, gR, cL, cR; };
    const float h = 0.70710678f;
    const Case cases[] = {
        { false, 0, 1, -100, 1, 0, 0, 0 },
        { false, 0, 0, 0, 1, 1, 0, 0 },              // 0 dB centre
        { false, 0, 1, 0, h, h, 0, 0 },              // -3 dB
        { false, 0, 2, 0, 0.5946f, 0.5946f, 0, 0 },  // -4.5 dB
        { false, 0, 3, 0, 0.5f, 0.5f, 0, 0 },        // -6 dB
        { false, 0, 3, 100, 0, 1, 0, 0 },
        { false, 0, 7, 0, h, h, 0, 0 },              // unknown law: constant power
        { false, 1, 1, 50, 0.38268f, 0.92388f, 0, 0 }, // a mono source ignores the mode
        { true, 1, 1, 100, 0, 1, 0, 1 },             // stereo pan: the image moves
        { true, 1, 1, -100, 1, 0, 1, 0 },
        { true, 1, 1, 50, h, 1, 0, h },
        { true, 0, 1, -50, 1, 0.5f, 0, 0 },          // balance: linear, no law
        { true, 0, 3, 50, 0.5f, 1, 0, 0 },
        { true, 2, 1, -50, 1, 0.5f, 0, 0 },
    };
    for (const auto& k : cases)
    {
        const auto g = MixerEngine::panGains (k.pan, k.law, k.mode, k.stereo);
        SCOPED_TRACE (testing::Message() << (k.stereo ? "stereo" : "mono") << " mode " << k.mode << " law " << k.law
                                         << " pan " << k.pan);
        EXPECT_NEAR (g.gL, k.gL, 1e-4);
        EXPECT_NEAR (g.gR, k.gR, 1e-4);
        EXPECT_NEAR (g.cL, k.cL, 1e-4);
        EXPECT_NEAR (g.cR, k.cR, 1e-4);
    }
}

TEST (SendRules, WhoMaySendWhere)
{
    // Per bus index (-1 input channel), destinations 0..8: '1' allowed.
    const std::pair<int, const char*> rows[] = {
        { -1, "011111110" }, { 0, "011110010" }, { 1, "011110010" },
        { 2, "000000010" }, { 3, "000000010" }, { 4, "000000010" }, { 5, "000000010" },
    };
    // The position in the string is the destination number. Row 0 has '0' at position 6 and '1' at
    // position 2, so bus 0 may send to 2 but not to 6. Destinations 0 and 8 are refused in every
    // row.
    for (const auto& [busIndex, allowed] : rows)
        for (int d = 0; d <= 8; ++d)
            EXPECT_EQ (MixerEngine::sendAllowed (busIndex, d), allowed[d] == '1') << "bus " << busIndex << " dest " << d;
}

TEST_F (OutputStage, StereoPanFeedsTheTurnedDownSideIntoTheOther)
{
    auto& c = e.channel (0);
    neutralStrip (e, c);
    c.params.setClamped (ch::panMode, 1.0f);
    c.params.setClamped (ch::pan, 100.0f);
    // Hard right keeps the right input and adds the whole left one to it: 0.5 + 0.25 = 0.75. A
    // plain balance control would lose the left signal and give 0.5.
    run (c, 0.25f, 0.5f);
    EXPECT_FLOAT_EQ (last (e.masterBus, 0), 0.0f);
    EXPECT_FLOAT_EQ (last (e.masterBus, 1), 0.75f);
}

TEST_F (OutputStage, FaderGainCombinesMuteVcaAndDucker)
{
    struct Case { bool mute; float fader; int vca; float vcaFader; bool vcaMute; bool duckTarget; float expected; };
    const float minus6 = std::pow (10.0f, -6.0f / 20.0f);
    // Gains multiply, so two faders at -6 dB give 0.2512, which is -12 dB. Taken literally, -90 dB
    // would be 0.0000316, more than the tolerance of 0.00001, so the bottom of the fader has to be
    // true silence.
    const Case cases[] = {
        { false, 0, 0, 0, false, false, 1.0f },
        { true, 0, 0, 0, false, false, 0.0f },
        { false, -90, 0, 0, false, false, 0.0f },
        { false, 0, 2, -6, false, false, minus6 },
        { false, -6, 3, -6, false, false, minus6 * minus6 },
        { false, 0, 4, 0, true, false, 0.0f },
        { false, 0, 0, 0, false, true, 0.5f }, // the ducker's gain of this block
    };
    for (const auto& k : cases)
    {
        MixerEngine eng;
        eng.prepare (48000.0, N);
        auto& c = eng.channel (0);
        neutralStrip (eng, c);
        eng.masterRack.setClamped (ms::panLaw, 0.0f); // centre at full level
        c.params.setClamped (ch::mute, k.mute ? 1.0f : 0.0f);
        c.params.setClamped (ch::fader, k.fader);
        c.params.setClamped (ch::vca, (float) k.vca);
        c.params.setClamped (ch::duckTarget, k.duckTarget ? 1.0f : 0.0f);
        // 0 means that the channel belongs to no VCA. The parameter helpers are called with group
        // numbers from 1 up.
        if (k.vca > 0)
        {
            eng.masterRack.setClamped (ms::vcaFader (k.vca), k.vcaFader);
            eng.masterRack.setClamped (ms::vcaMute (k.vca), k.vcaMute ? 1.0f : 0.0f);
        }
        // Set in every row, although only the last one is a duck target. The rows that expect 1.0
        // thus also prove that other channels ignore the ducker.
        eng.duckGain = 0.5f;
        // The first block takes up the gain ramp, and the second is measured at the settled gain.
        for (int b = 0; b < 2; ++b)
        {
            clearForBlock (eng.masterBus, N);
            runStageA (eng, c, std::vector<float> (N, 1.0f));
            eng.stageB (c, N, false, true);
        }
        EXPECT_NEAR (eng.masterBus.getSample (0, N - 1), k.expected, 1e-5) << "case fader " << k.fader << " vca " << k.vca;
    }
}

TEST_F (OutputStage, FaderJumpRampsLinearlyOverOneBlock)
{
    auto& c = e.channel (0);
    neutralStrip (e, c);
    e.masterRack.setClamped (ms::panLaw, 0.0f);
    c.params.setClamped (ch::fader, -90.0f);
    // Settles the gain at 0, the starting point of the ramp.
    run (c, 1.0f);
    c.params.setClamped (ch::fader, 0.0f);
    // One block only: a second one would already run at full gain and hide the ramp. Sample 0 is
    // at 1 / 256 and the last at 1.
    run (c, 1.0f, NAN, 1);
    for (int k : { 0, N / 2, N - 1 })
        EXPECT_NEAR (e.masterBus.getSample (0, k), (float) (k + 1) / N, 1e-6);
}

TEST_F (OutputStage, MutedChannelStillFeedsItsMonitorSendButNoOtherSend)
{
    auto& c = e.channel (0);
    neutralStrip (e, c);
    auto& p = c.params;
    p.setClamped (ch::mute, 1.0f);
    p.setClamped (ch::monSend, 50.0f);
    p.setClamped (ch::sendLevel (0), 100.0f); // REV, pre-fader
    p.setClamped (ch::sendPre (0), 1.0f);
    p.setClamped (ch::sendLevel (1), 100.0f); // DLY, post-fader
    run (c, 0.8f);
    // 50 % of 0.8 on both sides, with neither the mute nor a pan gain applied.
    EXPECT_FLOAT_EQ (last (e.auxBus, 0), 0.4f);
    EXPECT_FLOAT_EQ (last (e.auxBus, 1), 0.4f);
    // The reverb send is pre-fader and still silent: pre-fader skips the fader, not the mute.
    for (auto* b : { &e.reverbBus, &e.delayBus, &e.masterBus })
        EXPECT_EQ (last (*b, 0), 0.0f);

    p.setClamped (ch::mute, 0.0f);
    p.setClamped (ch::fader, -6.0f);
    run (c, 0.8f);
    // The post-fader signal carries both the fader and the -3 dB centre of the pan law: 0.8 *
    // 0.5012 * 0.7071 = 0.2835. The pre-fader send below has neither.
    const float post = 0.8f * std::pow (10.0f, -6.0f / 20.0f) * 0.70710678f;
    EXPECT_NEAR (last (e.reverbBus, 0), 0.8f, 1e-6); // pre-fader: the stage-A output
    EXPECT_NEAR (last (e.delayBus, 0), post, 1e-6);
    EXPECT_NEAR (last (e.masterBus, 0), post, 1e-6);
}

TEST_F (OutputStage, BusSendsFollowThePermissionTable)
{
    // REVERB return to REV: nothing; GRP A to GRP B: nothing; GRP A to DLY: works; any bus to MON.
    auto& rev = e.bus (2);
    // Destination 1 is the bus that this strip returns, so the send would feed back into itself.
    // The level is at 100 %, so the silence below can only come from the permission rule, and the
    // second slot must work despite the refused first one.
    rev.params.setClamped (ch::sendDest (0), 1.0f);
    rev.params.setClamped (ch::sendLevel (0), 100.0f);
    rev.params.setClamped (ch::sendDest (1), 7.0f);
    rev.params.setClamped (ch::sendLevel (1), 100.0f);
    run (rev, 0.5f, 0.5f);
    EXPECT_EQ (last (e.reverbBus, 0), 0.0f);
    EXPECT_GT (last (e.auxBus, 0), 0.0f);
    EXPECT_GT (last (e.masterBus, 0), 0.0f); // every bus ends in the master

    auto& grpA = e.bus (0);
    // Destination 6 is the other group. The send in the next slot is allowed, which shows that the
    // refusal is made for each slot.
    grpA.params.setClamped (ch::sendDest (0), 6.0f);
    grpA.params.setClamped (ch::sendLevel (0), 100.0f);
    grpA.params.setClamped (ch::sendDest (1), 2.0f);
    grpA.params.setClamped (ch::sendLevel (1), 100.0f);
    run (grpA, 0.5f, 0.5f);
    EXPECT_EQ (last (e.grpBBus, 0), 0.0f);
    EXPECT_GT (last (e.delayBus, 0), 0.0f);
}

TEST_F (OutputStage, RoutingSwitchesDirectOutAndRecordMix)
{
    auto& c = e.channel (0);
    neutralStrip (e, c);
    auto& p = c.params;
    p.setClamped (ch::outMaster, 0.0f);
    p.setClamped (ch::outGrpB, 1.0f);
    // The value counts stereo pairs from 0, so 15 is the last pair of the 32 router channels: 2 *
    // 15 = 30 and 31. -1 switches the output off.
    p.setClamped (ch::directOut, 15.0f);
    run (c, 0.5f);
    EXPECT_EQ (last (e.masterBus, 0), 0.0f);
    EXPECT_EQ (last (e.grpABus, 0), 0.0f);
    EXPECT_GT (last (e.grpBBus, 0), 0.0f);
    EXPECT_GT (last (e.routerBus, 30), 0.0f);
    EXPECT_GT (last (e.routerBus, 31), 0.0f);
    // The record mix gets signal although the master routing is off, so it does not depend on
    // outMaster.
    EXPECT_GT (last (e.mixBus, 0), 0.0f); // recEnable is on by default

    p.setClamped (ch::directOut, -1.0f);
    p.setClamped (ch::recEnable, 0.0f);
    run (c, 0.5f);
    for (int ch = 0; ch < 32; ++ch)
        ASSERT_EQ (last (e.routerBus, ch), 0.0f);
    EXPECT_EQ (last (e.mixBus, 0), 0.0f);
}

TEST_F (OutputStage, SoloInPlaceMutesOtherInputsButNotBusesAndPflListensPreFader)
{
    auto& soloed = e.channel (0);
    auto& other = e.channel (1);
    auto& bus = e.bus (0);
    for (auto* c : { &soloed, &other })
        neutralStrip (e, *c);
    soloed.params.setClamped (ch::solo, 1.0f);
    // Keeps the listening points apart: after this fader and the centre pan, 0.5 would be about
    // 0.035, while the pre-fader signal stays at 0.5.
    soloed.params.setClamped (ch::fader, -20.0f);

    // SIP: the soloed channel is heard, the other is not, a bus passes even when told of a solo.
    run (other, 0.5f, NAN, 2, true, false);
    // run() passes anySolo and pfl straight to stage B, so the channel falls silent because it is
    // told of a solo elsewhere and is not soloed itself.
    EXPECT_EQ (last (e.masterBus, 0), 0.0f);
    run (soloed, 0.5f, NAN, 2, true, false);
    EXPECT_GT (last (e.masterBus, 0), 0.0f);
    // In solo-in-place mode the listen bus stays empty even for the soloed channel.
    EXPECT_EQ (last (e.pflBus, 0), 0.0f);
    run (bus, 0.5f, 0.5f, 2, true, false);
    EXPECT_GT (last (e.masterBus, 0), 0.0f);

    // PFL: nothing is silenced and the soloed channel reaches the listen bus before its fader.
    run (other, 0.5f, NAN, 2, true, true);
    EXPECT_GT (last (e.masterBus, 0), 0.0f);
    run (soloed, 0.5f, NAN, 2, true, true);
    EXPECT_FLOAT_EQ (last (e.pflBus, 0), 0.5f);
}

TEST_F (OutputStage, BinauralCentreIsEqualOnBothEars)
{
    auto& c = e.channel (0);
    neutralStrip (e, c);
    c.params.setClamped (ch::panMode, 2.0f);
    run (c, 0.5f, NAN, 4);
    EXPECT_NEAR (last (e.masterBus, 0), 0.5f * 0.7071f, 1e-4);
    EXPECT_NEAR (last (e.masterBus, 1), 0.5f * 0.7071f, 1e-4);
    EXPECT_NEAR (c.binauralDelay, 0.0f, 1e-6);

    // Hard right: the near (right) ear louder, the far ear later and darker.
    c.params.setClamped (ch::pan, 100.0f);
    // 40 blocks are about 213 ms, time for the delay and the far-ear filter to settle after the
    // jump from the centre.
    run (c, 0.5f, NAN, 40);
    EXPECT_NEAR (last (e.masterBus, 1), 0.5f * 1.35f * 0.7071f, 1e-4);
    // The input is constant, and a low-pass leaves DC alone, so this checks the level of the far
    // ear, not its darker tone. The wider tolerance leaves room for a filter that is still
    // settling.
    EXPECT_NEAR (last (e.masterBus, 0), 0.5f * 0.55f * 0.7071f, 1e-3);
    // Woodworth's formula for a source at 90 degrees, (pi / 2 + 1) * radius / speed of sound, with
    // a head radius of 8.75 cm. It comes to 0.66 ms, or about 31.5 samples at 48 kHz.
    EXPECT_NEAR (c.binauralDelay, (3.14159265f / 2 + 1) * 0.0875f / 343.0f * 48000.0f, 0.05f);
}
