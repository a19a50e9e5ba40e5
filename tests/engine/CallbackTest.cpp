// The audio callback: block limits, the lock, input assignment, block order and context.
#include "EngineFixtures.h"
#include "support/AllocCounter.h"

using namespace vx;
using namespace vxtest;

TEST (Callback, ProcessesTheLargestBlockAndSilencesAnythingLonger)
{
    for (int n : { MixerEngine::kMaxBlock, MixerEngine::kMaxBlock + 1 })
    {
        Console con (n, 1);
        con.e.masterRack.setClamped (ms::onAir, 1.0f);
        con.fill (0, 0.25f);
        // The outputs are filled with ones first, so zeros afterwards prove that the callback
        // wrote them and did not just return.
        for (auto& o : con.device.out)
            std::fill (o.begin(), o.end(), 1.0f);
        con.block();
        SCOPED_TRACE (n);
        if (n <= MixerEngine::kMaxBlock)
        {
            EXPECT_NEAR (con.out (0, n - 1), 0.25f, 1e-5);
            EXPECT_NEAR (con.out (1, n - 1), 0.25f, 1e-5);
        }
        else
            for (const auto& o : con.device.out)
                ASSERT_TRUE (std::all_of (o.begin(), o.end(), [] (float v) { return v == 0.0f; }));
        // A block over the limit is silenced but is not counted as skipped; that counter belongs
        // to the lock, as the next test shows.
        EXPECT_EQ (con.e.skippedCount.load(), 0);
        EXPECT_EQ (con.e.nanResetCount.load(), 0);
    }
}

TEST (Callback, HeldLockSkipsTheBlockWithOneIncident)
{
    Console con (128, 1);
    con.e.masterRack.setClamped (ms::onAir, 1.0f);
    con.fill (0, 0.25f);
    for (auto& o : con.device.out)
        std::fill (o.begin(), o.end(), 1.0f);

    // The lock is released only after the block has returned, so the callback must give up at
    // once. If it waited for the lock, this test would hang.
    con.e.lock.enter();
    con.block();
    con.e.lock.exit();

    for (const auto& o : con.device.out)
        ASSERT_TRUE (std::all_of (o.begin(), o.end(), [] (float v) { return v == 0.0f; }));
    EXPECT_EQ (con.e.skippedCount.load(), 1);
    DiagEvent ev;
    ASSERT_TRUE (con.e.popIncident (ev));
    EXPECT_EQ (ev.kind, DiagKind::Skipped);
    // Nothing was processed, so there is no slowest unit and there are no timings to report. Only
    // the length of the block is known: 128 samples at 48 kHz are 2.67 ms.
    EXPECT_EQ (ev.worstUnit, -1);
    EXPECT_EQ (ev.callbackMs, 0.0f);
    EXPECT_EQ (ev.intervalMs, 0.0f);
    EXPECT_NEAR (ev.blockMs, 1000.0f * 128 / 48000, 1e-4);
    // One skipped block leaves exactly one entry in the queue.
    EXPECT_FALSE (con.e.popIncident (ev));

    con.block(); // the lock is free again
    EXPECT_EQ (con.e.skippedCount.load(), 1);
    EXPECT_GT (con.out (0, 127), 0.0f);
}

TEST (Callback, ChannelInputsComeFromTheDevicePadsOrPlayer)
{
    Console con (64, 0);
    auto& e = con.e;
    // Where each side should point: -1 nowhere, 0/1 device input, 10/11 pads bus, 20/21 player.
    auto where = [&] (int code) -> const float* {
        if (code < 0) return nullptr;
        if (code < 10) return con.device.inPtr[(size_t) code];
        return (code < 20 ? e.padsBus : e.playerBuffer).getReadPointer (code % 10);
    };
    struct Case { int inputCh; bool stereo; int numIn; int l, r; };
    // Pads (-2) and player (-3) deliver both sides even with the stereo switch off. A device input
    // beyond numIn gives no pointer, so input 0 in stereo with one device input keeps its left
    // side only.
    const Case cases[] = {
        { 0, true, 1, 0, -1 }, // a pair beyond the device: mono
        { 0, true, 2, 0, 1 },
        { 1, false, 2, 1, -1 },
        { 5, false, 2, -1, -1 },
        { -1, false, 2, -1, -1 },
        { -2, false, 2, 10, 11 },
        { -3, false, 2, 20, 21 },
    };
    for (const auto& k : cases)
    {
        auto& c = e.channel (0);
        c.params.setClamped (ch::inputCh, (float) k.inputCh);
        c.params.setClamped (ch::inputStereo, k.stereo ? 1.0f : 0.0f);
        const juce::AudioIODeviceCallbackContext ctx {};
        // Called directly, not through con.block(), so that each case can set its own number of
        // device inputs.
        e.audioDeviceIOCallbackWithContext (con.device.inPtr.data(), k.numIn, con.device.outPtr.data(), 8, 64, ctx);
        SCOPED_TRACE (testing::Message() << "input " << k.inputCh << " with " << k.numIn << " device inputs");
        // Addresses are compared, not samples: the channel must read from the source buffer itself
        // and not from a copy.
        EXPECT_EQ (c.inL, where (k.l));
        EXPECT_EQ (c.inR, where (k.r));
        // The left side alone decides whether the channel has input, since a missing right side
        // just means mono.
        EXPECT_EQ (c.hasInput.load(), k.l >= 0);
        EXPECT_EQ (e.padsRouted.load(), k.inputCh == -2);
        EXPECT_EQ (e.playerRouted.load(), k.inputCh == -3);
    }
}

TEST (Callback, InputStagesRunInChannelOrderOnTheAudioThreadsContext)
{
    Console con (64, 4);
    auto& e = con.e;
    e.masterRack.setClamped (ms::multiCore, 1.0f); // no workers yet: still serial
    e.fxRack.setClamped (fx::delayBpm, 97.0f);
    e.masterRack.setClamped (ms::liveMode, 1.0f);
    e.transpose = 3;
    std::vector<int> order;
    std::vector<const juce::AudioBuffer<float>*> routers;
    FxContext seen;
    for (int i = 0; i < 4; ++i)
    {
        // i is captured by value because the effect runs after this loop has ended. The vectors
        // are captured by reference and collect the calls of all four channels.
        putEffect (e.channel (i).inserts[0], 44, [&order, &routers, i] (float*, float*, int, const float*, const float*,
                                                                        const float*, const FxContext& ctx) {
            order.push_back (i);
            routers.push_back (ctx.router);
        });
        putEffect (e.channel (i).inserts[1], 13, [&seen] (float*, float*, int, const float*, const float*,
                                                          const float*, const FxContext& ctx) { seen = ctx; });
    }
    con.block();
    EXPECT_EQ (order, (std::vector<int> { 0, 1, 2, 3 }));
    for (auto* r : routers)
        EXPECT_EQ (r, &e.threads[0].routerBuffer);
    EXPECT_EQ (seen.tempo, 97.0f);
    EXPECT_EQ (seen.transpose, 3);
    EXPECT_TRUE (seen.liveMode);
    EXPECT_EQ (seen.sampleRate, 48000.0);
    EXPECT_EQ (seen.router, &e.routerBus);
}

TEST (Callback, DelayCompensationTargetsTheLongestUnbypassedChain)
{
    Console con (64, 3);
    auto& e = con.e;
    putEffect (e.channel (0).inserts[0], 13, {}, 300);
    putEffect (e.channel (1).inserts[0], 13, {}, 100);
    putEffect (e.channel (2).inserts[0], 13, {}, 5000);
    // With compensation bypassed, this channel's 5000 samples do not count towards the target, and
    // the channel gets no delay itself.
    e.channel (2).params.setClamped (ch::pdcBypass, 1.0f);
    con.block();
    // The longest remaining chain is 300 samples. Channel 0 already has that latency and gets 0,
    // and channel 1 gets 300 - 100 = 200.
    EXPECT_EQ (e.pdcLatency.load(), 300);
    EXPECT_EQ (e.channel (0).pdcDelay.load(), 0);
    EXPECT_EQ (e.channel (1).pdcDelay.load(), 200);
    EXPECT_EQ (e.channel (2).pdcDelay.load(), 0);

    e.masterRack.setClamped (ms::pdcEnabled, 0.0f);
    con.block();
    EXPECT_EQ (e.pdcLatency.load(), 0);
    EXPECT_EQ (e.channel (1).pdcDelay.load(), 0);
}

TEST (Callback, RouterReachesTheDeviceUnlessPanic)
{
    Console con (64, 1);
    auto& e = con.e;
    con.fill (0, 0.5f);
    e.channel (0).params.setClamped (ch::directOut, 2.0f);   // outputs 4 and 5
    putEffect (e.channel (0).inserts[0], 44, [] (float*, float*, int n, const float*, const float*, const float*,
                                                 const FxContext& ctx) {
        for (int i = 0; i < n; ++i)
            ctx.router->addSample (6, i, 0.125f);           // an output-router effect on output 6
    });
    con.block();
    con.block();
    EXPECT_NEAR (con.out (4, 63), 0.5f, 1e-6);
    EXPECT_NEAR (con.out (5, 63), 0.5f, 1e-6);
    EXPECT_NEAR (con.out (6, 63), 0.125f, 1e-6);
    // Off air silences the main pair only; the direct output and the router have just been heard
    // without it.
    EXPECT_EQ (con.out (0, 63), 0.0f); // not on air

    e.panic = true;
    con.block();
    // Panic has to silence both ways to the device, the direct output on 4 and 5 as well as the
    // router on 6.
    for (int c : { 4, 5, 6 })
        EXPECT_EQ (con.out (c, 63), 0.0f);
}

TEST (Callback, ReturnsAreSilentUntilTheirEffectsArriveButTheirStripsRun)
{
    Console con (64, 1);
    auto& e = con.e;
    con.fill (0, 0.5f);
    e.masterRack.setClamped (ms::onAir, 1.0f);
    auto& p = e.channel (0).params;
    // With the direct way to the master closed, group A is the only path for the dry signal.
    p.setClamped (ch::outMaster, 0.0f);
    p.setClamped (ch::sendLevel (0), 100.0f); // REV
    p.setClamped (ch::outGrpA, 1.0f);
    con.block();
    con.block();
    // The send does reach the return bus. If that bus passed it on without an effect, the output
    // below would rise above 0.5.
    EXPECT_TRUE (e.bus (2).hasInput.load());
    EXPECT_NEAR (con.out (0, 63), 0.5f, 1e-5); // through GRP A only, no dry reverb send
}

TEST (Callback, RunsTheWholeGraphWithoutOutputs)
{
    Console con (64, 1);
    con.fill (0, 0.5f);
    const juce::AudioIODeviceCallbackContext ctx {};
    // The output array is null and its count is 0, so the callback must not touch it. Metering and
    // the master bus still have to be worked out, as the two checks below show.
    con.e.audioDeviceIOCallbackWithContext (con.device.inPtr.data(), 4, nullptr, 0, 64, ctx);
    EXPECT_GT (con.e.channel (0).preFaderPeak.load(), 0.0f);
    EXPECT_GT (con.e.masterBus.getSample (0, 63), 0.0f);
}

TEST (Callback, FullConsoleAllocatesNothing)
{
    for (int n : { 128, MixerEngine::kMaxBlock })
    {
        Console con (n, 32);
        auto& e = con.e;
        while (e.numChannels.load() < 32)
            e.addChannel();
        for (int i = 0; i < 32; ++i)
        {
            auto& c = e.channel (i);
            neutralStrip (e, c);
            c.params.setClamped (ch::inputCh, (float) (i % 4));
            c.params.setClamped (ch::fader, -12.0f);
            c.params.setClamped (ch::compEnabled, 1.0f);
            c.params.setClamped (ch::panMode, (float) (i % 3));
            c.params.setClamped (ch::sendLevel (0), 20.0f);
            e.setInsertType (c.inserts[0], 1 + i % 6, true);
            // Over 32 channels the first insert takes types 1 to 6 and this one 8 to 39. Type 7 is
            // left out because it stands for a plugin, which is put into a slot by hand below.
            e.setInsertType (c.inserts[1], 8 + i % 40, true);
        }
        auto plug = std::make_unique<TestPlugin> (32, 32);
        plug->setRateAndBufferSizeDetails (48000.0, MixerEngine::kMaxBlock);
        e.channel (5).inserts[2].plugin = std::move (plug);
        e.channel (5).inserts[2].type = 7;
        e.setInsertType (e.masterInserts[0], 2, true);
        e.masterRack.setClamped (ms::onAir, 1.0f);
        e.masterRack.setClamped (ms::talkOn, 1.0f);
        e.masterRack.setClamped (ms::monOut, 1.0f);
        e.masterRack.setClamped (ms::talkOut, 2.0f);
        for (int k = 0; k < 4; ++k)
            con.setInput (k, sine (n, 0.3f, 220.0f * (float) (k + 1)));

        // Warm up past the delay compensation (the denoiser alone adds 1024 samples).
        for (int w = 0; w < 20000 / n + 2; ++w)
            con.block();
        {
            // The probe covers these three blocks only. Building the console and warming it up may
            // allocate.
            AllocProbe probe;
            for (int b = 0; b < 3; ++b)
                con.block();
            EXPECT_EQ (probe.count(), 0) << "block of " << n;
        }
        // Zero allocations would mean little if the blocks had been skipped or silent, so both are
        // ruled out here.
        EXPECT_EQ (e.skippedCount.load(), 0);
        EXPECT_GT (rms (con.outs (0)), 0.001f);
    }
}

TEST (Callback, ChannelThatHearsAgainStartsFromItsSettingsOfNow)
{
    // While a channel has no input (unpatched, or removed and added again) its fader and input
    // gain move on without it. The first block it hears again never rises above what its
    // settings of now give, and a fader that is down is silent from that first block.
    enum Away { Unpatched, Removed };
    struct Case { const char* what; Away away; float gainThen, faderThen, gainNow, faderNow; };
    // The second row would be the loudest mistake: with the old +20 dB the first block would peak
    // at 0.9, while the new -20 dB allows 0.009.
    const Case cases[] = {
        { "fader pulled down while unpatched", Unpatched, 0.0f, 10.0f, 0.0f, -90.0f },
        { "input gain lowered while unpatched", Unpatched, 20.0f, 0.0f, -20.0f, 0.0f },
        { "removed at +10 dB, added back at the bottom", Removed, 0.0f, 10.0f, 0.0f, -90.0f },
        { "removed with +20 dB gain, added back and raised", Removed, 20.0f, 0.0f, 0.0f, 0.0f },
    };
    constexpr int n = 128;
    auto peak = [] (const std::vector<float>& v) {
        float p = 0.0f;
        for (float x : v)
            p = std::max (p, std::abs (x));
        return p;
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.what);
        Console con (n, 1);
        auto& e = con.e;
        e.masterRack.setClamped (ms::onAir, 1.0f);
        // Low enough that even +20 dB of gain stays below full scale, at 0.9.
        con.fill (0, 0.09f);
        auto* strip = &e.channel (0);
        strip->params.setClamped (ch::gain, k.gainThen);
        strip->params.setClamped (ch::fader, k.faderThen);
        for (int b = 0; b < 4; ++b)
            con.block();
        // The channel has to be clearly heard with its old settings, or there would be no old gain
        // left to leak into the first block.
        ASSERT_GT (peak (con.outs (0)), 0.05f);

        if (k.away == Unpatched)
            strip->params.setClamped (ch::inputCh, -1.0f);
        else
            e.removeChannel (0);
        // The engine keeps running without the channel, so its gains have time to go stale.
        for (int b = 0; b < 3; ++b)
            con.block();

        if (k.away == Removed)
        {
            const int index = e.addChannel(); // the same object comes back, fader at the bottom
            // A different object would carry no old state, and the removed cases would then test
            // nothing.
            ASSERT_EQ (&e.channel (index), strip);
            neutralStrip (e, *strip);
        }
        // No block runs between these calls, so the first block with input already finds the new
        // gain and fader.
        strip->params.setClamped (ch::gain, k.gainNow);
        strip->params.setClamped (ch::fader, k.faderNow);
        strip->params.setClamped (ch::inputCh, 0.0f);

        con.block();
        const float first = peak (con.outs (0));
        for (int b = 0; b < 3; ++b)
            con.block();
        const float settled = peak (con.outs (0));
        // The first block may be quieter than the settled level, for instance while fading in, but
        // never louder.
        EXPECT_LE (first, settled + 1.0e-6f);
        if (k.faderNow <= -90.0f)
        {
            // Exactly zero: a short ramp down from the old fader position would already fail here.
            EXPECT_EQ (first, 0.0f);
        }
    }
}
