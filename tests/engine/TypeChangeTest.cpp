// Insert type changes while audio runs: a block that meets a change half made sees either the
// old effect with its own values or the new effect with the new type's values, never a mix.
#include "EngineFixtures.h"
#include "engine/Presets.h"

#include <chrono>
#include <thread>

using namespace vx;
using namespace vxtest;

namespace
{
constexpr int N = 128;

using Clock = std::chrono::steady_clock;

// What of a slot the audio thread reads: type, effect object and values.
struct SlotView
{
    int type;
    const Effect* effect;
    float params[kFxSlotParams];

    explicit SlotView (const MixerEngine::InsertSlot& s) : type (s.type.load()), effect (s.effect.get())
    {
        for (int i = 0; i < kFxSlotParams; ++i)
            params[i] = s.params[i].load();
    }
    bool operator== (const SlotView& o) const
    {
        return type == o.type && effect == o.effect && std::equal (params, params + kFxSlotParams, o.params);
    }
};

// Runs one block of `con` during which `change` runs on another thread. The change starts while
// the block holds the structure lock (from inside channel 0's first insert, before any other
// slot runs) and the block goes on as soon as `watched` looks different, or after `patience`
// when nothing the audio thread reads has moved; the change finishes after the block. This is
// the block that meets a change half made.
void blockMeetingChange (Console& con, const MixerEngine::InsertSlot& watched, std::function<void()> change,
                         Clock::duration patience)
{
    std::atomic<bool> go { false }, armed { true };
    const SlotView before (watched);
    putEffect (con.e.channel (0).inserts[0], 13, [&] (float*, float*, int, auto...) {
        if (! armed.exchange (false))
            return;
        go = true;
        const auto until = Clock::now() + patience;
        while (SlotView (watched) == before && Clock::now() < until)
            std::this_thread::yield();
    });
    std::thread changer ([&] {
        while (! go.load())
            std::this_thread::yield();
        change();
    });
    con.block();
    changer.join();
    con.e.channel (0).inserts[0].effect.reset();
    con.e.channel (0).inserts[0].type = 0;
}

// How long `change` takes on its own; the block waits a few times that for it to show.
Clock::duration timed (const std::function<void()>& change)
{
    const auto t0 = Clock::now();
    change();
    return 3 * (Clock::now() - t0) + std::chrono::milliseconds (2);
}

float peak (const std::vector<float>& v)
{
    float p = 0.0f;
    for (float x : v)
        p = std::max (p, std::abs (x));
    return p;
}
} // namespace

TEST (TypeChange, OldEffectNeverRunsOnTheNewTypesValues)
{
    // Channel 1's slot holds an effect of its own type with its own values (the middle of each
    // of its rows); another thread gives the slot a new type with that type's defaults while a
    // block runs.
    const FxDef& row = fxRow (13);
    float own[kFxSlotParams] {};
    for (int i = 0; i < std::min ((int) row.params.size(), kFxSlotParams); ++i)
        own[i] = 0.5f * (row.params[(size_t) i].min + row.params[(size_t) i].max);
    for (int newType : { 8, 12, 20, 27, 39, 44, 54 })
    {
        SCOPED_TRACE (newType);
        Console con (N, 2);
        auto& slot = con.e.channel (1).inserts[0];
        const Clock::duration patience = timed ([&] {
            con.e.setInsertType (slot, newType, true);
            con.e.setInsertType (slot, 0, true);
        });

        bool sawForeign = false;
        int calls = 0;
        putEffect (slot, 13, [&] (float*, float*, int, const float* p, auto...) {
            ++calls;
            sawForeign = sawForeign || ! std::equal (p, p + kFxSlotParams, own);
        });
        for (int i = 0; i < kFxSlotParams; ++i)
            slot.params[i] = own[i];
        con.fill (1, 0.1f);
        con.block();

        blockMeetingChange (con, slot, [&] { con.e.setInsertType (slot, newType, true); }, patience);
        EXPECT_GE (calls, 1);
        EXPECT_FALSE (sawForeign) << "the old effect ran on the new type's values";
        EXPECT_EQ (slot.type.load(), newType);
        for (int b = 0; b < 3; ++b)
        {
            con.block();
            for (float v : con.outs (0))
                ASSERT_TRUE (std::isfinite (v));
        }
        EXPECT_EQ (con.e.nanResetCount.load(), 0);
    }
}

TEST (TypeChange, EveryMasterPresetFollowsEveryOtherWithoutABreak)
{
    // All ordered pairs of master presets. The block that meets the change half made carries
    // the programme, no guard fires in it or after it, and the programme goes quiet no longer
    // than the delay a newly inserted effect has to fill (the tape's 4 ms at full mix).
    Console con (N, 1);
    auto& e = con.e;
    e.masterRack.setClamped (ms::onAir, 1.0f);
    con.setInput (0, sine (N, 0.1f, 750.0f)); // whole cycles per block: the same every block
    const int count = (int) masterPresets().size();
    ASSERT_EQ (count, 13);

    std::vector<Clock::duration> patience;
    for (int b = 0; b < count; ++b)
        patience.push_back (timed ([&] { applyMasterPreset (e, b); }));

    auto insertLatency = [&e] {
        int total = 0;
        for (auto& slot : e.masterInserts)
            total += slot.effect != nullptr ? slot.effect->latency() : 0;
        return total;
    };

    int breaks = 0;
    for (int from = 0; from < count; ++from)
        for (int to = 0; to < count; ++to)
        {
            SCOPED_TRACE (testing::Message() << masterPresets()[(size_t) from].name << " -> "
                                             << masterPresets()[(size_t) to].name);
            applyMasterPreset (e, from);
            for (int b = 0; b < 8; ++b)
                con.block();
            const int guardsBefore = e.nanResetCount.load();

            blockMeetingChange (con, e.masterInserts[0], [&] { applyMasterPreset (e, to); }, patience[(size_t) to]);
            const bool carried = peak (con.outs (0)) > 0.01f;

            // The longest silent stretch of the blocks after the change.
            int run = 0, longest = 0;
            for (int b = 0; b < 4; ++b)
            {
                con.block();
                for (float v : con.outs (0))
                {
                    run = std::abs (v) < 1.0e-4f ? run + 1 : 0;
                    longest = std::max (longest, run);
                }
            }
            const int allowed = insertLatency() + (int) (0.001 * e.rate);
            const bool guarded = e.nanResetCount.load() != guardsBefore;
            EXPECT_TRUE (carried) << "the block meeting the change broke off";
            EXPECT_FALSE (guarded) << "a guard fired";
            EXPECT_LE (longest, allowed) << "silent for " << longest << " samples";
            breaks += (carried && ! guarded && longest <= allowed) ? 0 : 1;
        }
    EXPECT_EQ (breaks, 0);
}
