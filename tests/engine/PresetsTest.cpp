/*
 * Checks the built-in channel and master preset tables, then applies presets to a real MixerEngine
 * and reads the resulting state back. A channel preset is expected to reset the processing values,
 * replace the inserts and set the sends, while level settings such as gain and fader stay. A
 * master preset sets the master rack and both master inserts. Within a test the presets are
 * applied one after another to the same engine, so the order of the calls matters: each one starts
 * from what the previous one left.
 */
#include "engine/Presets.h"
#include "support/TestPlugin.h"

#include <gtest/gtest.h>

using namespace vx;


TEST (Presets, ListsHaveTheirSizesAndEveryInsertLabelResolves)
{
    const auto& ch = factoryChannelPresets();
    // The counts are asserted first because the lines below index straight into the lists. They
    // also fix the first invalid indices, 18 and 13, that later tests pass in.
    ASSERT_EQ (ch.size(), 18u);
    ASSERT_EQ (masterPresets().size(), 13u);
    EXPECT_STREQ (ch[0].name, "Vokal Host (Streaming)");
    EXPECT_STREQ (ch[9].section, "VOKAL & BICARA");
    EXPECT_STREQ (ch[10].section, "MUSIK & INSTRUMEN");
    EXPECT_STREQ (masterPresets()[11].name, "Orchestra");

    // Every effect insert names all of its row's parameters, so no value may be left at 0 by
    // a mistyped label unless the table says 0.
    const auto& radio = ch[2].inserts[1];
    EXPECT_EQ (radio.type, 11);
    EXPECT_EQ (radio.p[0], 35.0f);
    EXPECT_EQ (radio.p[3], 60.0f);
    const auto& karaoke = ch[6].inserts[1];
    EXPECT_EQ (karaoke.p[2], 80.0f);
    EXPECT_EQ (karaoke.p[3], 45.0f);
    const auto& academy = masterPresets()[6];
    EXPECT_EQ (academy.insertType, 36);
    // All eight values are compared by position, so a label resolved to the wrong parameter would
    // show up as a number in the wrong place.
    const float expected[8] = { 1.5f, 1, 1, 3000, 0.8f, 2, 1, 15 };
    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ (academy.insertParams[i], expected[i]) << i;
    EXPECT_EQ (masterPresets()[9].insertParams[6], 1.5f);
}

TEST (Presets, ChannelPresetResetsProcessingAndRebuildsInserts)
{
    MixerEngine e;
    auto& c = e.channel (0);
    // Dirties the channel on purpose, with values that the preset must reset (compRatio, width, a
    // send level, the insert order) and values that it must leave alone (gain, fader, the insert
    // and send counts).
    c.params.setClamped (ch::gain, 12);
    c.params.setClamped (ch::fader, -10);
    c.params.setClamped (ch::compRatio, 9);
    c.params.setClamped (ch::width, 150);
    c.params.setClamped (ch::numInserts, 6);
    c.params.setClamped (ch::numSends, 6);
    c.params.setClamped (ch::sendLevel (5), 70);
    c.insertOrder[0] = 5;
    e.setInsertType (c.inserts[4], 45, true);

    int released = 0;
    e.setInsertType (c.inserts[3], 7, true);
    auto plug = std::make_unique<vxtest::TestPlugin> (2, 2);
    // After the move below the test no longer holds the plugin, so this counter is how it can see
    // that the preset destroyed it, and did so once.
    plug->destroyed = &released;
    c.inserts[3].plugin = std::move (plug);
    c.inserts[3].pluginName = "Counting";

    applyFactoryChannelPreset (e, c, 10); // "Musik Latar (BGM)": no inserts
    EXPECT_EQ (released, 1);
    // Looks at all the slots, not only those the preset could have filled: the effect in slot 4
    // and the plugin in slot 3 must both be gone.
    for (auto& s : c.inserts)
    {
        EXPECT_EQ (s.type.load(), 0);
        EXPECT_EQ (s.effect, nullptr);
        EXPECT_EQ (s.plugin, nullptr);
    }
    EXPECT_TRUE (c.inserts[3].pluginName.isEmpty());
    // A preset without inserts empties the slots but does not lower the insert count. The same
    // holds for the send count below.
    EXPECT_EQ (c.params.whole (ch::numInserts), 6);
    EXPECT_EQ (c.params.get (ch::compRatio), 1.5f);
    EXPECT_EQ (c.params.get (ch::width), 100.0f);
    EXPECT_EQ (c.params.get (ch::gain), 12.0f);  // not processing: untouched
    EXPECT_EQ (c.params.get (ch::fader), -10.0f);
    EXPECT_EQ (c.insertOrder[0].load(), 0);
    EXPECT_EQ (c.params.get (ch::sendLevel (5)), 0.0f);
    EXPECT_EQ (c.params.whole (ch::numSends), 6);
    EXPECT_EQ (c.preset, "Musik Latar (BGM)");

    // Lands on a channel that another preset has just changed, so values this one does not name
    // must return to their defaults instead of carrying over.
    applyFactoryChannelPreset (e, c, 11); // "Playback Lagu"
    EXPECT_EQ (c.params.get (ch::hpf), 0.0f);
    EXPECT_EQ (c.params.get (ch::eqLow), 1.0f);
    EXPECT_EQ (c.params.get (ch::eqHigh), 1.0f);
    EXPECT_EQ (c.params.get (ch::compEnabled), 0.0f); // back to its default
    EXPECT_EQ (c.params.get (ch::eqMidFreq), 2800.0f);
    EXPECT_EQ (c.inserts[0].type.load(), 41);
    EXPECT_EQ (c.inserts[0].params[0].load(), 115.0f);
    EXPECT_TRUE (c.inserts[0].on.load());

    applyFactoryChannelPreset (e, c, 4); // "Penyanyi Dangdut": sends 22 / 12
    EXPECT_EQ (c.params.whole (ch::sendDest (0)), 1);
    EXPECT_EQ (c.params.get (ch::sendLevel (0)), 22.0f);
    EXPECT_EQ (c.params.whole (ch::sendDest (1)), 2);
    EXPECT_EQ (c.params.get (ch::sendLevel (1)), 12.0f);
    EXPECT_EQ (c.inserts[0].type.load(), 16);

    auto& fresh = e.channel (1);
    fresh.params.setClamped (ch::numSends, 1);
    applyFactoryChannelPreset (e, fresh, 8); // TTS: built-in limiter with amount 35
    // The count rises from 1 to 2 so that both preset sends are present, whereas the 6 on the
    // first channel stayed at 6. It is raised when too small and not cut when larger.
    EXPECT_EQ (fresh.params.whole (ch::numSends), 2);
    EXPECT_EQ (fresh.inserts[0].type.load(), 2);
    // This insert is set through its single amount, not through the parameter array that the
    // effect inserts above use.
    EXPECT_EQ (fresh.inserts[0].amount.load(), 35.0f);

    // Out of range does nothing.
    const float before = fresh.params.get (ch::hpfFreq);
    applyFactoryChannelPreset (e, fresh, -1);
    applyFactoryChannelPreset (e, fresh, 18);
    EXPECT_EQ (fresh.params.get (ch::hpfFreq), before);
}

TEST (Presets, ReturnBusKeepsItsSends)
{
    MixerEngine e;
    auto& rev = e.bus (2);
    // Destination 7 and level 40 differ from the 1 and 22 that preset 4 writes on a channel, so an
    // overwrite would be noticed.
    rev.params.setClamped (ch::sendDest (0), 7);
    rev.params.setClamped (ch::sendLevel (0), 40);
    applyFactoryChannelPreset (e, rev, 4);
    EXPECT_EQ (rev.params.whole (ch::sendDest (0)), 7);
    EXPECT_EQ (rev.params.get (ch::sendLevel (0)), 40.0f);
    // Only the sends are left out on this bus; the preset's insert still arrives.
    EXPECT_EQ (rev.inserts[0].type.load(), 16);

    auto& grpA = e.bus (0);
    applyFactoryChannelPreset (e, grpA, 4);
    EXPECT_EQ (grpA.params.get (ch::sendLevel (0)), 22.0f); // group buses take sends
}

TEST (Presets, MasterPresetSetsTheChainAndBothInserts)
{
    MixerEngine e;
    // A slot that is switched off shows that the preset turns it on again even when it leaves the
    // slot empty. The amount of 70 is not part of the reset and stays.
    e.masterInserts[0].on = false;
    e.masterInserts[0].amount = 70;
    EXPECT_TRUE (applyMasterPreset (e, 11)); // "Orchestra": no insert
    EXPECT_EQ (e.masterInserts[0].type.load(), 0);
    EXPECT_TRUE (e.masterInserts[0].on.load());
    EXPECT_EQ (e.masterInserts[0].amount.load(), 70.0f);
    // The missing insert concerns the first slot only; the second slot still gets its effect and
    // values.
    EXPECT_EQ (e.masterInserts[1].type.load(), 12);
    EXPECT_EQ (e.masterInserts[1].params[0].load(), -16.0f);
    EXPECT_EQ (e.masterInserts[1].params[2].load(), 12.0f);
    EXPECT_EQ (e.masterRack.get (ms::compRatio), 1.4f);
    EXPECT_EQ (e.masterRack.get (ms::bassMonoFreq), 70.0f);
    EXPECT_EQ (e.masterRack.get (ms::lufsTarget), -16.0f);
    EXPECT_FLOAT_EQ (e.masterRack.get (ms::limiterCeiling), -1.2f);

    EXPECT_TRUE (applyMasterPreset (e, 3)); // "Jazz": tape on slot 1
    EXPECT_EQ (e.masterInserts[0].type.load(), 39);
    EXPECT_EQ (e.masterInserts[0].params[2].load(), 16000.0f);

    // A value set by hand, so a refused call that changed the rack anyway would show. Index 13 is
    // one past the last of the 13 presets, and -1 is just below the first.
    e.masterRack.setClamped (ms::eqLow, 7);
    EXPECT_FALSE (applyMasterPreset (e, 13));
    EXPECT_FALSE (applyMasterPreset (e, -1));
    EXPECT_EQ (e.masterRack.get (ms::eqLow), 7.0f);
}
