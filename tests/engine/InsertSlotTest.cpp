// Insert slots: built-in types, hosted plug-ins, effect objects with sidechain and router.
#include "EngineFixtures.h"
#include "support/AllocCounter.h"

#include <random>

using namespace vx;
using namespace vxtest;

namespace
{
constexpr int N = 512;

struct Slots : ::testing::Test
{
    Slots() { e.prepare (48000.0, N); }

    // Runs a slot over `blocks` blocks of a constant input; returns the last block's left channel.
    std::vector<float> runConstant (MixerEngine::InsertSlot& slot, float x, int blocks = 1, int n = N)
    {
        std::vector<float> l, r;
        for (int b = 0; b < blocks; ++b)
        {
            l.assign ((size_t) n, x);
            r.assign ((size_t) n, x);
            e.runInsert (slot, l.data(), r.data(), n, e.threads[0]);
        }
        return l;
    }
    MixerEngine e;
};
} // namespace

TEST_F (Slots, BuiltInTypesFollowTheirAmount)
{
    struct Case { int type; float amount, in, out; int blocks; const char* what; };
    const float satSmall = 0.001f * 1.8f / 0.946806f;
    const Case cases[] = {
        { 1, 0.0f, 1.0f, 1.0f, 1, "saturator keeps full scale at amount 0" },
        { 1, 0.0f, 0.001f, satSmall, 1, "saturator lifts small signals by 1.8 / tanh 1.8" },
        { 2, 100.0f, 1.0f, 0.1496f, 20, "limiter settles at -28.5 dB + 12 dB" },
        { 3, 0.0f, 0.3f, 0.3f, 2, "exciter at amount 0 is transparent" },
        { 4, 0.0f, 0.3f, 0.3f, 2, "doubler at amount 0 is transparent" },
        { 5, 0.0f, 0.3f, 0.3f, 2, "telephone at amount 0 is transparent" },
        { 5, 100.0f, 0.3f, 0.0f, 20, "telephone at amount 100 keeps only its band (no DC)" },
        { 6, 0.0f, 0.3f, 0.3f, 2, "tremolo at amount 0 is transparent" },
        { 7, 50.0f, 0.3f, 0.3f, 1, "plug-in slot without a plug-in passes" },
        { 20, 50.0f, 0.3f, 0.3f, 1, "effect type without an object passes" },
    };
    for (const auto& k : cases)
    {
        MixerEngine::InsertSlot& slot = e.channel (0).inserts[0];
        slot.clearState();
        e.setInsertType (slot, k.type, true);
        slot.effect.reset(); // no object in any of these slots
        slot.amount = k.amount;
        const auto out = runConstant (slot, k.in, k.blocks);
        EXPECT_NEAR (out.back(), k.out, 1e-4) << k.what;
    }
}

// The built-in limiter against its envelope followed one sample at a time (the fast
// coefficient while the level is above the envelope, the slow one otherwise): the same gain
// on bursts and pauses, at several amounts, over blocks of odd and even lengths.
TEST_F (Slots, LimiterFollowsItsEnvelopeSampleBySample)
{
    std::mt19937 gen (5);
    std::uniform_real_distribution<float> u (-1.0f, 1.0f);
    const float fast = std::exp (-1.0f / (48000.0f * 0.001f));
    const float slow = std::exp (-1.0f / (48000.0f * 0.06f));
    for (float amount : { 10.0f, 50.0f, 100.0f })
    {
        auto& slot = e.channel (0).inserts[0];
        slot.clearState();
        slot.type = 2;
        slot.amount = amount;
        const float a = amount / 100.0f;
        float env = -120.0f, worst = 0.0f;
        int t = 0;
        for (int n : { 128, 1, 77, 512, 3, 64, 1000, 2 })
        {
            std::vector<float> l ((size_t) n), r ((size_t) n);
            for (int i = 0; i < n; ++i, ++t)
            {
                const float burst = (t / 300) % 3 == 2 ? 0.0f : 0.9f * (float) std::sin (0.004 * t);
                l[(size_t) i] = burst * u (gen);
                r[(size_t) i] = 0.5f * l[(size_t) i] + 0.1f * burst * u (gen);
            }
            const auto inL = l, inR = r;
            e.runInsert (slot, l.data(), r.data(), n, e.threads[0]);
            for (size_t i = 0; i < (size_t) n; ++i)
            {
                const float level = toDbFast (std::max (std::abs (inL[i]), std::abs (inR[i])));
                env = (env - level) * (level > env ? fast : slow) + level;
                const float h = env + 30.0f * a;
                const float gr = h < 0.0f ? 0.0f : -0.95f * h;
                const float g = (gr < 0.0f ? dbToGainFast (gr) : 1.0f) * dbToGain (12.0f * a);
                // Relative: the envelope's rounding is a rounding of the gain in dB.
                for (const auto& [out, in] : { std::pair { l[i], inL[i] }, std::pair { r[i], inR[i] } })
                    if (std::abs (in * g) > 1.0e-3f)
                        worst = std::max (worst, std::abs (out - in * g) / std::abs (in * g));
            }
        }
        EXPECT_LT (worst, 5.0e-6f) << "amount " << amount; // 4e-5 dB
        EXPECT_NEAR (slot.limEnvDb, env, 1.0e-3f) << "amount " << amount;
    }
}

TEST_F (Slots, TremoloSwingsFiveTimesASecond)
{
    auto& slot = e.channel (0).inserts[0];
    slot.type = 6;
    slot.amount = 100.0f;
    std::vector<float> gain;
    for (int b = 0; b < 48000 / N + 1; ++b)
    {
        const auto block = runConstant (slot, 1.0f);
        gain.insert (gain.end(), block.begin(), block.end());
    }
    gain.resize (48000);
    int peaks = 0;
    for (size_t i = 1; i + 1 < gain.size(); ++i)
        peaks += gain[i] > gain[i - 1] && gain[i] >= gain[i + 1] ? 1 : 0;
    EXPECT_EQ (peaks, 5);
    EXPECT_NEAR (*std::min_element (gain.begin(), gain.end()), 0.0f, 1e-4);
    EXPECT_NEAR (*std::max_element (gain.begin(), gain.end()), 1.0f, 1e-4);
}

TEST_F (Slots, HostedPluginGetsAtLeastTwoChannelsAndNeverTooLongABlock)
{
    struct Case { int ins, outs, prepared, block, channels; };
    const Case cases[] = {
        { 1, 1, 8192, N, 2 },       // a mono plug-in still gets a stereo buffer
        { 2, 6, 8192, N, 6 },
        { 40, 40, 8192, N, 32 },    // limited to the scratch buffer
        { 2, 2, 256, 2048, 2 },     // prepared for less than the engine's block: split
    };
    for (const auto& k : cases)
    {
        auto& slot = e.channel (0).inserts[0];
        auto plug = std::make_unique<TestPlugin> (k.ins, k.outs);
        plug->setRateAndBufferSizeDetails (48000.0, k.prepared);
        auto* p = plug.get();
        slot.plugin = std::move (plug);
        slot.type = 7;

        std::vector<float> l ((size_t) k.block, 0.8f), r ((size_t) k.block, -0.4f);
        e.runInsert (slot, l.data(), r.data(), k.block, e.threads[0]);
        SCOPED_TRACE (testing::Message() << k.ins << " in, " << k.outs << " out");
        EXPECT_EQ (p->channelsSeen, k.channels);
        EXPECT_LE (p->largestBlock, k.prepared);
        EXPECT_EQ (p->totalSamples, k.block);
        EXPECT_FLOAT_EQ (l.back(), 0.4f);
        EXPECT_FLOAT_EQ (r.back(), -0.2f);
        slot.plugin.reset();
    }
}

TEST_F (Slots, PluginPreparedByTheEngineTakesTheLargestBlock)
{
    auto& slot = e.channel (0).inserts[0];
    slot.plugin = std::make_unique<TestPlugin> (2, 2);
    slot.type = 7;
    e.prepare (48000.0, 64);
    EXPECT_EQ (slot.plugin->getBlockSize(), MixerEngine::kMaxBlock);
}

TEST_F (Slots, ThirtyTwoChannelPluginRunsWithoutAllocating)
{
    auto& slot = e.channel (0).inserts[0];
    auto plug = std::make_unique<TestPlugin> (32, 32);
    plug->setRateAndBufferSizeDetails (48000.0, MixerEngine::kMaxBlock);
    auto* p = plug.get();
    slot.plugin = std::move (plug);
    slot.type = 7;
    std::vector<float> l (MixerEngine::kMaxBlock, 0.5f), r (MixerEngine::kMaxBlock, 0.5f);
    e.runInsert (slot, l.data(), r.data(), N, e.threads[0]);
    {
        AllocProbe probe;
        for (int n : { N, 64, MixerEngine::kMaxBlock, N })
            e.runInsert (slot, l.data(), r.data(), n, e.threads[0]);
        EXPECT_EQ (probe.count(), 0);
    }
    EXPECT_EQ (p->channelsSeen, 32);
    EXPECT_EQ (p->largestBlock, MixerEngine::kMaxBlock);
}

TEST_F (Slots, FaultyPluginIsBypassedUntilTheMessageThreadResetsIt)
{
    // Two plug-ins on a channel; the first puts out a NaN for one block. Only that slot is
    // bypassed (its input passes), nothing is reset on the audio thread, and once the message
    // thread has reset the faulty plug-in both run again.
    auto& c = e.channel (0);
    neutralStrip (e, c);
    TestPlugin* plugs[2] {};
    for (int s = 0; s < 2; ++s)
    {
        auto plug = std::make_unique<TestPlugin> (2, 2);
        plug->setRateAndBufferSizeDetails (48000.0, MixerEngine::kMaxBlock);
        plugs[s] = plug.get();
        c.inserts[s].plugin = std::move (plug);
        c.inserts[s].type = 7;
    }
    const std::vector<float> in (N, 0.4f);
    auto outAfter = [&] (int blocks) {
        for (int b = 0; b < blocks; ++b)
            runStageA (e, c, in, in);
        return c.buffer.getSample (0, N - 1);
    };
    EXPECT_FLOAT_EQ (outAfter (1), 0.1f); // both halve

    plugs[0]->poison = true;
    outAfter (1);
    plugs[0]->poison = false;
    for (float v : leftOut (c, N))
        ASSERT_TRUE (std::isfinite (v));
    EXPECT_EQ (plugs[0]->resets + plugs[1]->resets, 0); // nothing reset on the audio thread
    EXPECT_TRUE (c.inserts[0].pluginResetPending.load());
    EXPECT_FALSE (c.inserts[1].pluginResetPending.load());

    const long before = plugs[0]->totalSamples;
    EXPECT_FLOAT_EQ (outAfter (3), 0.2f); // the faulty slot passes its input, the other runs
    EXPECT_EQ (plugs[0]->totalSamples, before);

    e.serviceSlotResets();
    EXPECT_EQ (plugs[0]->resets, 1);
    EXPECT_EQ (plugs[1]->resets, 0);
    EXPECT_FALSE (c.inserts[0].pluginResetPending.load());
    EXPECT_FLOAT_EQ (outAfter (1), 0.1f);
    e.serviceSlotResets(); // nothing pending: nothing reset
    EXPECT_EQ (plugs[0]->resets, 1);
}

TEST_F (Slots, ChannelGuardLeavesHealthyPluginsAlone)
{
    // A NaN from an effect after a plug-in: the channel's guard clears the block and the
    // effect, but the plug-in's output was finite, so it is neither reset nor bypassed.
    auto& c = e.channel (0);
    neutralStrip (e, c);
    auto plug = std::make_unique<TestPlugin> (2, 2);
    plug->setRateAndBufferSizeDetails (48000.0, MixerEngine::kMaxBlock);
    auto* p = plug.get();
    c.inserts[0].plugin = std::move (plug);
    c.inserts[0].type = 7;
    bool poison = true;
    auto& fx = putEffect (c.inserts[1], 13, [&poison] (float* l, float*, int n, auto...) {
        if (poison)
            l[n - 1] = std::numeric_limits<float>::quiet_NaN();
    });
    const std::vector<float> in (N, 0.4f);
    runStageA (e, c, in, in);
    poison = false;
    EXPECT_EQ (fx.resets, 1);
    EXPECT_EQ (p->resets, 0);
    EXPECT_FALSE (c.inserts[0].pluginResetPending.load());
    runStageA (e, c, in, in);
    EXPECT_FLOAT_EQ (c.buffer.getSample (0, N - 1), 0.2f);
}

TEST_F (Slots, SidechainKeyComesFromTheChosenSourceOrFallsBack)
{
    e.channel (3).keyBuffer.clear();
    e.channel (3).keyBuffer.setSample (0, 0, 0.3f);
    e.bus (0).keyBuffer.clear();
    e.bus (0).keyBuffer.setSample (0, 0, 0.6f);

    struct Case { int sc; float key; };
    const Case cases[] = { { -1, 0.9f }, { 3, 0.3f }, { 100, 0.6f }, { 20, 0.9f }, { 40, 0.9f }, { 106, 0.9f } };
    for (const auto& k : cases)
    {
        auto& slot = e.channel (0).inserts[0];
        float heard = -1.0f;
        putEffect (slot, 13, [&heard] (float*, float*, int, const float*, const float* kl, const float*, const FxContext&) {
            heard = kl[0];
        });
        slot.sc = k.sc;
        runConstant (slot, 0.9f);
        EXPECT_FLOAT_EQ (heard, k.key) << "sc " << k.sc; // channel 20 is not live: own input
    }
}

TEST_F (Slots, EffectObjectsGetTheirParametersAndTheBlockContext)
{
    auto& slot = e.channel (0).inserts[0];
    float seen[8] {};
    double rateSeen = 0;
    putEffect (slot, 13, [&] (float*, float*, int, const float* p, const float*, const float*, const FxContext& ctx) {
        std::copy (p, p + 8, seen);
        rateSeen = ctx.sampleRate;
    });
    for (int i = 0; i < 8; ++i)
        slot.params[i] = (float) (i * 10);
    e.fxContext.sampleRate = 44100.0;
    runConstant (slot, 0.1f);
    EXPECT_EQ (seen[7], 70.0f);
    EXPECT_EQ (rateSeen, 44100.0);

    slot.on = false; // a switched-off slot does nothing at all
    seen[7] = 0;
    runConstant (slot, 0.1f);
    EXPECT_EQ (seen[7], 0.0f);
}

TEST_F (Slots, RouterBufferIsClearedOnlyBeforeItsFirstUseInABlock)
{
    auto writer = [] (float*, float*, int n, const float*, const float*, const float*, const FxContext& ctx) {
        ASSERT_NE (ctx.router, nullptr);
        ctx.router->addFrom (2, 0, std::vector<float> ((size_t) n, 1.0f).data(), n);
    };
    auto& a = e.channel (0).inserts[0];
    auto& b = e.channel (0).inserts[1];
    putEffect (a, 44, writer);
    putEffect (b, 44, writer);
    auto& t = e.threads[0];
    e.fxContext.router = &e.routerBus;

    t.hasOutput = false;
    runConstant (a, 0.1f);
    runConstant (b, 0.1f);
    EXPECT_TRUE (t.hasOutput);
    EXPECT_FLOAT_EQ (t.routerBuffer.getSample (2, 5), 2.0f); // the second slot adds to the first
    EXPECT_EQ (e.routerBus.getSample (2, 5), 0.0f);          // not the engine's bus directly

    t.hasOutput = false; // next block
    runConstant (a, 0.1f);
    EXPECT_FLOAT_EQ (t.routerBuffer.getSample (2, 5), 1.0f);
}
