// Containment of NaN and infinity after the channels' input stages: the talkback path, what
// leaves a channel's output stage, the effect returns, the output router and the monitor. A bad
// block may go silent; it must never reach the device, and the next clean block is heard again.
#include "EngineFixtures.h"
#include "support/AllocCounter.h"

#include <limits>

using namespace vx;
using namespace vxtest;

namespace
{
constexpr int N = 512;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kHuge = 3.0e38f; // finite, but a few dB above it is not

bool allFinite (const float* x, int n)
{
    return std::all_of (x, x + n, [] (float v) { return std::isfinite (v); });
}

bool allFinite (const juce::AudioBuffer<float>& b, int n)
{
    for (int c = 0; c < b.getNumChannels(); ++c)
        if (! allFinite (b.getReadPointer (c), n))
            return false;
    return true;
}

// An insert that outputs `value` on both sides while `loud` is set and passes audio otherwise.
LambdaEffect& loudInsert (MixerEngine::InsertSlot& slot, const bool& loud, float value)
{
    return putEffect (slot, 13, [&loud, value] (float* l, float* r, int n, auto...) {
        if (loud)
            for (int i = 0; i < n; ++i)
                l[i] = r[i] = value;
    });
}

struct Guards : ::testing::Test
{
    Guards() : con (N, 3) {}
    void expectDeviceFinite (const char* when)
    {
        for (int c = 0; c < 8; ++c)
            ASSERT_TRUE (allFinite (con.outs (c).data(), N)) << when << ": device output " << c;
    }
    Console con;
};
} // namespace

TEST_F (Guards, NaNOnTheTalkInputLeavesTheNextCleanBlockClean)
{
    auto& m = con.e.masterRack;
    m.setClamped (ms::monOut, 1.0f);     // outputs 2, 3
    m.setClamped (ms::talkOn, 1.0f);
    m.setClamped (ms::talkInput, 3.0f);
    m.setClamped (ms::talkOut, 2.0f);    // outputs 4, 5
    m.setClamped (ms::talkToMon, 1.0f);
    con.fill (0, 0.25f);
    for (int k = 0; k < 2; ++k)
    {
        con.setInput (3, sine (N, 0.5f, 1000.0f, 48000.0, (long) k * N));
        con.block();
    }

    auto talk = sine (N, 0.5f, 1000.0f, 48000.0, 2L * N);
    talk[N / 2] = kNaN;
    con.setInput (3, talk);
    const int resets = con.e.nanResetCount.load();
    {
        vxtest::AllocProbe probe;
        con.block();
        EXPECT_EQ (probe.count(), 0);
    }
    expectDeviceFinite ("bad block");
    EXPECT_GT (con.e.nanResetCount.load(), resets);

    con.setInput (3, sine (N, 0.5f, 1000.0f, 48000.0, 3L * N));
    con.block();
    expectDeviceFinite ("next block");
    EXPECT_GT (rms (con.outs (4)), 0.2f); // the talkback is heard again at once
    EXPECT_GT (rms (con.outs (2)), 0.2f); // and so are the monitor's programme and talk
}

TEST_F (Guards, NothingNonFiniteLeavesAChannelOutputStage)
{
    // Stage A lets a stereo 3e38 through (finite); the fader at +10 dB lifts it past the float
    // range, and a NaN fader value makes NaN of any block. Neither may reach a sum.
    auto& e = con.e;
    auto& c = e.channel (0);
    bool loud = false;
    loudInsert (c.inserts[0], loud, kHuge);
    c.params.setClamped (ch::outGrpA, 1.0f);
    c.params.setClamped (ch::directOut, 1.0f);
    c.params.setClamped (ch::sendLevel (0), 100.0f); // REV, post-fader
    c.params.setClamped (ch::sendLevel (1), 100.0f); // DLY, pre-fader
    c.params.setClamped (ch::sendPre (1), 1.0f);
    c.params.setClamped (ch::fader, 10.0f);
    const std::vector<float> in (N, 0.1f);

    juce::AudioBuffer<float>* sums[] = { &e.masterBus, &e.grpABus, &e.reverbBus, &e.delayBus, &e.mixBus, &e.routerBus };
    auto runChannel = [&] {
        for (auto* b : sums)
            clearForBlock (*b, N);
        runStageA (e, c, in, in);
        e.stageB (c, N, false, true);
    };
    auto expectSumsFinite = [&] (const char* when) {
        for (auto* b : sums)
            EXPECT_TRUE (allFinite (*b, N)) << when;
    };
    runChannel();
    runChannel();

    loud = true;
    int resets = e.nanResetCount.load();
    runChannel();
    expectSumsFinite ("3e38 at +10 dB");
    EXPECT_EQ (e.nanResetCount.load(), resets + 1);
    loud = false;

    c.params.v[ch::fader].store (kNaN); // as a control bound to the atomic could
    resets = e.nanResetCount.load();
    runChannel();
    expectSumsFinite ("NaN fader");
    EXPECT_EQ (e.nanResetCount.load(), resets + 1);

    c.params.setClamped (ch::fader, 0.0f);
    runChannel();
    expectSumsFinite ("fader back");
    EXPECT_NEAR (e.masterBus.getSample (0, N - 1), 0.1f, 1e-6); // ramped up from silence within the block
    EXPECT_TRUE (std::isfinite (c.lastFaderGain));
}

TEST_F (Guards, EffectReturnsRecoverFromAnOverflowingBlock)
{
    // Two stereo channels at 3e38 send to every return before their faders: the sums pass the
    // float range, and each tank would hold Inf or NaN for good.
    auto& e = con.e;
    e.fxRack.setClamped (fx::harmoniserEnabled, 1.0f);
    bool loud = false;
    for (int i = 0; i < 2; ++i)
    {
        auto& c = e.channel (i);
        c.params.setClamped (ch::inputCh, (float) (2 * i));
        c.params.setClamped (ch::inputStereo, 1.0f);
        loudInsert (c.inserts[0], loud, kHuge);
        for (int k = 0; k < 4; ++k) // REV, DLY, HARM, CHO
        {
            c.params.setClamped (ch::sendLevel (k), 100.0f);
            c.params.setClamped (ch::sendPre (k), 1.0f);
        }
    }
    e.channel (2).params.setClamped (ch::inputCh, -1.0f);

    long pos = 0;
    auto feed = [&] {
        for (int input = 0; input < 4; ++input)
            con.setInput (input, sine (N, 0.3f, 440.0f, 48000.0, pos));
        pos += N;
    };
    auto block = [&] {
        feed();
        con.block();
    };
    for (int k = 0; k < 4; ++k)
        block();
    loud = true;
    const int resets = e.nanResetCount.load();
    feed();
    {
        vxtest::AllocProbe probe; // the resets run on the audio thread
        con.block();
        EXPECT_EQ (probe.count(), 0);
    }
    loud = false;
    EXPECT_GT (e.nanResetCount.load(), resets);
    expectDeviceFinite ("overflowing block");

    // About a second, longer than the synced echo (0.41 s) and the harmonizer's window; the
    // last 0.2 s must sound (a pre-delay or an echo may still play clean audio at first).
    float returnRms[4] = {};
    for (int k = 0; k < 100; ++k)
    {
        block();
        expectDeviceFinite ("after");
        if (k >= 80)
            for (int r = 0; r < 4; ++r)
                returnRms[r] = std::max (returnRms[r], rms (leftOut (e.bus (2 + r), N)));
    }
    for (int r = 0; r < 4; ++r)
    {
        EXPECT_GT (returnRms[r], 0.005f) << MixerEngine::busName (2 + r) << " stays silent";
        EXPECT_TRUE (allFinite (e.bus (2 + r).buffer, N)) << MixerEngine::busName (2 + r);
    }
}

TEST_F (Guards, LoudSumsNeverReachTheDeviceNonFinite)
{
    // Three channels, each finite on its own (1.5e38 after the mono sum), share a direct out pair
    // and the aux mix that the monitor plays; a router insert at +12 dB overflows by itself.
    auto& e = con.e;
    auto& m = e.masterRack;
    m.setClamped (ms::monOut, 3.0f);        // outputs 6, 7
    m.setClamped (ms::monitorSource, 1.0f); // aux
    bool loud = false;
    for (int i = 0; i < 3; ++i)
    {
        auto& c = e.channel (i);
        putEffect (c.inserts[0], 13, [&loud] (float* l, float* r, int n, auto...) {
            if (loud)
                for (int k = 0; k < n; ++k)
                {
                    l[k] = kHuge;
                    r[k] = 0.0f;
                }
        });
        c.params.setClamped (ch::directOut, 2.0f); // outputs 4, 5
        c.params.setClamped (ch::monSend, 100.0f);
        con.fill (i, 0.1f);
    }
    auto& routed = e.channel (0);
    e.setInsertType (routed.inserts[1], 44, true); // OUT 3-4: outputs 2, 3
    routed.inserts[1].setParam (1, 12.0f);

    con.block();
    con.block();
    loud = true;
    const int resets = e.nanResetCount.load();
    con.block();
    expectDeviceFinite ("loud block");
    EXPECT_GT (e.nanResetCount.load(), resets);

    loud = false;
    con.block();
    expectDeviceFinite ("next block");
    EXPECT_NEAR (con.out (4, N - 1), 0.3f, 1e-5);            // three direct outs of 0.1
    EXPECT_NEAR (con.out (6, N - 1), 0.3f, 1e-5);            // the aux mix
    EXPECT_NEAR (con.out (2, N - 1), 0.1f * 3.98107f, 1e-4); // the router at +12 dB
}

TEST_F (Guards, RecordMixThatOverflowsIsDroppedBeforeTheRecorder)
{
    // Three channels, each well inside the float range, overflow the record mix together.
    auto& e = con.e;
    e.masterRack.setClamped (ms::recSource, 1.0f);
    bool loud = false;
    for (int i = 0; i < 3; ++i)
    {
        putEffect (e.channel (i).inserts[0], 13, [&loud] (float* l, float* r, int n, auto...) {
            if (loud)
                for (int k = 0; k < n; ++k)
                    l[k] = r[k] = 1.5e38f;
        });
        e.channel (i).params.setClamped (ch::recEnable, 1.0f);
        con.fill (i, 0.1f);
    }
    con.block();
    loud = true;
    const int resets = e.nanResetCount.load();
    con.block();
    EXPECT_TRUE (allFinite (e.mixBus, N));
    EXPECT_GT (e.nanResetCount.load(), resets);
}

TEST_F (Guards, RouterThatMutesItsChannelStillLetsTheChannelRecover)
{
    // A NaN sample poisons an insert's memory ahead of an output router that mutes the channel
    // after it. The router must not take the NaN, so that the channel's guard resets the insert.
    auto& e = con.e;
    auto& c = e.channel (0);
    float memory = 0.0f;
    auto& fx = putEffect (c.inserts[0], 13, [&memory] (float* l, float* r, int n, auto...) {
        for (int i = 0; i < n; ++i)
        {
            memory = 0.5f * memory + l[i];
            l[i] = r[i] = memory * 0.5f;
        }
    });
    fx.onReset = [&memory] { memory = 0.0f; };
    e.setInsertType (c.inserts[1], 44, true); // OUT 3-4: outputs 2, 3
    c.inserts[1].setParam (2, 1.0f);           // AFTER: mute

    con.fill (0, 0.1f);
    con.block();
    con.device.in[0][N / 2] = kNaN;
    con.block();
    expectDeviceFinite ("bad block");
    con.fill (0, 0.1f);
    con.block();
    expectDeviceFinite ("next block");
    EXPECT_GE (fx.resets, 1);
    EXPECT_NEAR (con.out (2, N - 1), 0.1f, 1e-4); // the router is heard again
}
