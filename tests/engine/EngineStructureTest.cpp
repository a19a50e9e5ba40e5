/*
 * Checks the engine's structure when it runs without an audio device: channels and buses, insert
 * slots, block and delay line sizes, and the global hooks. Each engine test builds its own engine,
 * changes it through the calls the program uses and reads the public state back. Channel objects
 * outlive their removal, so several checks compare addresses as well as values. The hook test is
 * different: it works on state shared by the whole process and has to put it back at the end.
 */
#include "engine/Hooks.h"
#include "engine/MixerEngine.h"
#include "support/AllocCounter.h"

#include <gtest/gtest.h>

using namespace vx;

TEST (EngineStructure, NewEngineHasEightChannelsAndSixBuses)
{
    MixerEngine e;
    EXPECT_EQ (e.numChannels.load(), 8);
    for (int i = 0; i < 32; ++i)
    {
        // All 32 channel objects can be addressed from the start; inUse tells the live ones from
        // the rest.
        EXPECT_EQ (e.channel (i).inUse.load(), i < 8);
        EXPECT_EQ (e.channel (i).name, "CH");
        EXPECT_EQ (e.channel (i).busIndex, -1);
    }
    const char* names[] = { "GRP A", "GRP B", "REVERB", "DELAY", "HARMONY", "CHORUS" };
    for (int b = 0; b < 6; ++b)
    {
        auto& bus = e.bus (b);
        EXPECT_EQ (bus.name, names[b]);
        EXPECT_EQ (bus.type, b < 2 ? "group" : "return");
        EXPECT_EQ (bus.busIndex, b);
        EXPECT_FALSE (bus.params.on (ch::hpf));
        EXPECT_FALSE (bus.params.on (ch::recEnable));
        EXPECT_TRUE (bus.params.on (ch::inputStereo));
        for (int k = 0; k < 8; ++k)
            EXPECT_EQ (bus.params.whole (ch::sendDest (k)), 0);
        EXPECT_EQ (MixerEngine::busName (b), names[b]);
    }
    EXPECT_EQ (MixerEngine::busName (6), "");
    for (auto& slot : e.masterInserts)
    {
        EXPECT_EQ (slot.type.load(), 0);
        EXPECT_EQ (slot.amount.load(), 50.0f);
        EXPECT_TRUE (slot.on.load());
        EXPECT_EQ (slot.sc.load(), -1);
    }
    EXPECT_EQ (e.padCount, 8);
    EXPECT_EQ (e.pads[0].note, -1);
    EXPECT_EQ (e.pads[0].end.load(), 1.0f);
}

TEST (EngineStructure, AddAndRemoveChannelsKeepOrderAndReuseObjects)
{
    MixerEngine e;
    EXPECT_EQ (e.addChannel(), 8);
    EXPECT_EQ (e.channel (8).name, "CH 9");
    EXPECT_EQ (e.channel (8).params.get (ch::fader), -90.0f);
    EXPECT_TRUE (e.channel (8).inUse.load());

    // Trimming from the end first means the five pointers taken next all belong to live channels.
    while (e.numChannels.load() > 5)
        e.removeChannel (e.numChannels.load() - 1);
    MixerEngine::Channel* objs[5];
    for (int i = 0; i < 5; ++i)
        objs[i] = &e.channel (i);
    // The insert type and the pan mark this object, so that its return can show which settings
    // survive a removal.
    e.setInsertType (objs[2]->inserts[0], 8, true);
    objs[2]->params.setClamped (ch::pan, 40.0f);

    // The object order goes from 0 1 2 3 4 to 0 1 3 4 2: later channels move down one place and
    // keep their objects.
    e.removeChannel (2);
    EXPECT_EQ (e.numChannels.load(), 4);
    EXPECT_EQ (&e.channel (2), objs[3]);
    EXPECT_EQ (&e.channel (3), objs[4]);
    EXPECT_EQ (&e.channel (4), objs[2]); // parked behind the live ones
    EXPECT_FALSE (objs[2]->inUse.load());

    // Adding again brings the same object back with defaults but its old inserts.
    EXPECT_EQ (e.addChannel(), 4);
    EXPECT_EQ (&e.channel (4), objs[2]);
    EXPECT_EQ (objs[2]->params.get (ch::pan), 0.0f);
    EXPECT_EQ (objs[2]->inserts[0].type.load(), 8);
    EXPECT_NE (objs[2]->inserts[0].effect, nullptr);

    // Out of range and the last live channel are left alone.
    e.removeChannel (-1);
    // With five live channels, index 5 is the first one past the end, although an object exists
    // there.
    e.removeChannel (5);
    EXPECT_EQ (e.numChannels.load(), 5);
    while (e.numChannels.load() > 1)
        e.removeChannel (0);
    e.removeChannel (0);
    EXPECT_EQ (e.numChannels.load(), 1);

    while (e.addChannel() >= 0) {}
    EXPECT_EQ (e.numChannels.load(), 32);
    EXPECT_EQ (e.addChannel(), -1);
}

TEST (EngineStructure, InsertTypeChangesApplyCatalogueDefaults)
{
    MixerEngine e;
    auto& slot = e.channel (0).inserts[3];
    // A sidechain source set beforehand makes its return to -1 visible.
    slot.sc = 5;
    e.setInsertType (slot, 8, true);
    const auto& row = fxRow (8);
    ASSERT_EQ (row.params.size(), 5u);
    // The row has five parameters, so values 5 to 7 must be zeroed rather than keep what an
    // earlier type left there.
    for (int p = 0; p < 8; ++p)
        EXPECT_EQ (slot.params[p].load(), p < 5 ? row.params[(size_t) p].def : 0.0f);
    EXPECT_EQ (slot.sc.load(), -1);
    EXPECT_EQ (slot.type.load(), 8);
    ASSERT_NE (slot.effect, nullptr);
    EXPECT_EQ (slot.effect->latency(), 0);

    // Built-in and plug-in types have no object; without defaults the values stay.
    slot.params[0] = 7.0f;
    e.setInsertType (slot, 2, false);
    EXPECT_EQ (slot.effect, nullptr);
    EXPECT_EQ (slot.params[0].load(), 7.0f);

    // An unknown type takes the first row's (empty) defaults.
    e.setInsertType (slot, 99, true);
    EXPECT_EQ (slot.params[0].load(), 0.0f);
    EXPECT_EQ (slot.effect, nullptr);
}

TEST (EngineStructure, InsertLatencyCountsSwitchedOnObjectsOnly)
{
    MixerEngine e;
    auto& c = e.channel (0);
    e.setInsertType (c.inserts[0], 16, true); // denoiser: 1024 samples
    e.setInsertType (c.inserts[1], 2, true);  // built-in limiter: 0
    EXPECT_EQ (c.insertLatency(), 1024);
    // Only the switch changes; the effect object stays in the slot, yet its 1024 samples no longer
    // count.
    c.inserts[0].on = false;
    EXPECT_EQ (c.insertLatency(), 0);
}

TEST (EngineStructure, LargestBlockRunsWithoutAllocating)
{
    MixerEngine e;
    // The engine is prepared for 128 samples but then gets kMaxBlock, so its buffers must not be
    // sized by the device's block.
    e.prepare (48000, 128);
    constexpr int n = MixerEngine::kMaxBlock;
    std::vector<float> inL (n, 0.25f), inR (n, -0.25f), outL (n, 1.0f), outR (n, 1.0f);
    const float* ins[] = { inL.data(), inR.data() };
    float* outs[] = { outL.data(), outR.data() };
    const juce::AudioIODeviceCallbackContext ctx {};

    e.audioDeviceIOCallbackWithContext (ins, 2, outs, 2, n, ctx); // warm up
    {
        // The probe starts after the warm-up call, so one-time allocations of the first block are
        // not counted.
        vxtest::AllocProbe probe;
        for (int i = 0; i < 4; ++i)
            e.audioDeviceIOCallbackWithContext (ins, 2, outs, 2, n, ctx);
        EXPECT_EQ (probe.count(), 0);
    }
    // A skipped block would allocate nothing either; this shows that the blocks were really
    // processed.
    EXPECT_EQ (e.skippedCount.load(), 0);
}

TEST (EngineStructure, PrepareResizesLinesForTheRate)
{
    MixerEngine e;
    e.prepare (96000, 256);
    auto& c = e.channel (0);
    EXPECT_EQ (c.syncLineL.data.size(), 65536u); // 48008 samples -> next power of two
    // The mask is the line's length less one: 16384 samples give 16383.
    EXPECT_EQ (c.pdcLineL.mask, 16383);
    EXPECT_EQ (c.inserts[0].lineL.data.size(), 16384u); // 9600 -> 16384
    EXPECT_EQ (c.binauralLine.data.size(), 512u);       // 392 -> 512
    EXPECT_EQ (e.rate, 96000.0);
    EXPECT_EQ (e.blockSize.load(), 256);
}

TEST (Hooks, NotifyAndLearnAreSilentUntilInstalled)
{
    notifyChanged(); // no handler: nothing happens
    int calls = 0;
    onModelChanged() = [&calls] { ++calls; };
    notifyChanged();
    EXPECT_EQ (calls, 1);
    // The handler captures a local by reference, so it must be gone before the test returns.
    onModelChanged() = nullptr;

    std::atomic<float> target { 0.0f };
    auto& learn = midiLearn();
    // An offer is taken only when learning is active and a hook is installed; the calls below add
    // first the hook, then the active flag.
    EXPECT_FALSE (learn.offer (&target, 0, 1, MidiLearn::Toggle, 0, "MUTE")); // inactive, no hook
    int kindSeen = -1, extraSeen = -1;
    learn.hook = [&] (std::atomic<float>*, float, float, int kind, int extra, const juce::String&) {
        kindSeen = kind;
        extraSeen = extra;
    };
    EXPECT_FALSE (learn.offer (nullptr, 0, 1, MidiLearn::Pad, 4, "PAD 5")); // installed but not active
    learn.active = true;
    EXPECT_TRUE (learn.offer (nullptr, 0, 1, MidiLearn::Pad, 4, "PAD 5"));
    EXPECT_EQ (kindSeen, 3);
    EXPECT_EQ (extraSeen, 4);
    // The learner is shared too, and its hook refers to locals of this test.
    learn.active = false;
    learn.hook = nullptr;
}
