// Scenes (store, recall around the live switches and SAFE channels, the dirty test) and the
// undo history of compact states.
#include "session/HostFixture.h"
#include "session/Session.h"

using namespace vx;

namespace
{
juce::var parse (const juce::String& json)
{
    juce::var v;
    const auto r = juce::JSON::parse (json, v);
    EXPECT_TRUE (r.wasOk()) << r.getErrorMessage();
    return v;
}

// Starts each test from the default scene. `session` refers to the `engine` and `host` of the base
// class, which are built before it and destroyed after it.
struct ScenesFixture : vxtest::HostFixture
{
    Session session { engine };

    ScenesFixture()
    {
        session.host = &host;
        session.loadDefaults();
    }

    float fader (int i) { return engine.channel (i).params.get (ch::fader); }
    void setFader (int i, float v) { engine.channel (i).params.setClamped (ch::fader, v); }
};
} // namespace

TEST_F (ScenesFixture, RecallKeepsTheLiveSwitches)
{
    auto& m = engine.masterRack;
    const int kept[] = { ms::onAir, ms::liveMode, ms::multiCore, ms::retroSource, ms::panLaw, ms::talkOn };
    // In the order of `kept`, and each different from what the snap below asks for (0 against
    // onAir true, 3 against retroSource 7, 2 against panLaw 0), so a recall that wrote even one of
    // them would show.
    const float live[] = { 0, 1, 0, 3, 2, 0 };
    for (int i = 0; i < 6; ++i)
        m.setClamped (kept[i], live[i]);
    session.recall (parse (R"({"masterRack": {"onAir": true, "liveMode": false, "multiCore": true, "retroSource": 7,
                                              "panLaw": 0, "talkOn": true, "masterFader": -6, "dim": true},
                                "fxRack": {"reverbMix": 10}})"));
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (m.get (kept[i]), live[i]) << masterDefs[kept[i]].key;
    EXPECT_EQ (m.get (ms::masterFader), -6.0f);
    EXPECT_TRUE (m.on (ms::dim));
    EXPECT_EQ (engine.fxRack.get (fx::reverbMix), 10.0f);
}

TEST_F (ScenesFixture, RecallLeavesSafeChannelsAndMatchesEntriesById)
{
    session.addScene ("A");
    const auto snap = session.scenes[1]["snap"];
    for (int i = 0; i < 8; ++i)
        setFader (i, -30.0f);
    // Set after the scene was stored: the snap holds the switch as off, and recall must neither
    // turn it off nor move this channel's fader. The returned 1 counts the channels left alone for
    // being SAFE.
    engine.channel (1).params.setClamped (ch::safe, 1.0f);
    EXPECT_EQ (session.recall (snap), 1);
    EXPECT_EQ (fader (0), 0.0f);
    EXPECT_EQ (fader (1), -30.0f);
    EXPECT_EQ (fader (2), -4.0f);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (engine.channel (i).params.get (ch::safe), i == 1 ? 1.0f : 0.0f) << i;

    // The entry with "id" 3 goes to channel 3 wherever it stands; ids past the live count and
    // SAFE channels without an entry change nothing; the count is still reported.
    setFader (2, -30.0f);
    setFader (0, -30.0f);
    EXPECT_EQ (session.recall (parse (R"({"channels": [{"id": 40, "fader": 5}, {"id": 3, "fader": -9, "safe": true},
                                                      {"id": 1.0, "fader": -8}, {"id": 1, "fader": 9}]})")), 1);
    // Id 3 lands on index 2 although its entry stands second, and its "safe" is not taken over. Id
    // 1 occurs twice, and the first entry, written as 1.0, wins: the fader is -8 and not 9.
    EXPECT_EQ (fader (2), -9.0f);
    EXPECT_EQ (fader (0), -8.0f);
    EXPECT_EQ (engine.channel (2).params.get (ch::safe), 0.0f);
    // An object where the list should be is no channel list: the count is 0 although channel 2 is
    // still SAFE.
    EXPECT_EQ (session.recall (parse (R"({"channels": {}})")), 0);

    // Buses follow the snap whatever their SAFE switch says; the switch stays.
    engine.bus (2).params.setClamped (ch::safe, 1.0f);
    session.recall (parse (R"({"buses": [{}, {}, {"fader": -11, "safe": false}]})"));
    EXPECT_EQ (engine.bus (2).params.get (ch::fader), -11.0f);
    EXPECT_EQ (engine.bus (2).params.get (ch::safe), 1.0f);
}

TEST_F (ScenesFixture, SceneOfEightChannelsOnSmallerAndLargerMixers)
{
    for (int i = 0; i < 8; ++i)
        setFader (i, -1.0f - (float) i);
    session.addScene ("eight");
    const auto snap = session.scenes.getLast()["snap"];

    // Removing from the end keeps the remaining channels at their indices, so entry i of the snap
    // still belongs to fader i. Recall then applies the first four entries and does not bring the
    // other channels back.
    while (engine.numChannels.load() > 4)
        engine.removeChannel (engine.numChannels.load() - 1);
    for (int i = 0; i < 4; ++i)
        setFader (i, -50.0f);
    session.recall (snap);
    EXPECT_EQ (engine.numChannels.load(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (fader (i), -1.0f - (float) i);

    while (engine.numChannels.load() < 10)
        engine.addChannel();
    for (int i = 0; i < 10; ++i)
        setFader (i, -50.0f);
    session.recall (snap);
    EXPECT_EQ (fader (7), -8.0f);
    EXPECT_EQ (fader (8), -50.0f);
    EXPECT_EQ (fader (9), -50.0f);
}

TEST_F (ScenesFixture, StoreReplacesTheSnapAndKeepsTheName)
{
    setFader (0, -12.0f);
    session.storeScene();
    ASSERT_EQ (session.scenes.size(), 1);
    EXPECT_EQ (session.scenes[0]["name"].toString(), "Default");
    EXPECT_EQ ((double) session.scenes[0]["snap"]["channels"][0]["fader"], -12.0);

    // Only one scene exists, so index 3 points past the list and the store must change nothing:
    // scene 0 keeps -12 and does not get -2.
    session.sceneIndex = 3;
    setFader (0, -2.0f);
    session.storeScene();
    EXPECT_EQ ((double) session.scenes[0]["snap"]["channels"][0]["fader"], -12.0);
}

TEST_F (ScenesFixture, DirtyFollowsTheMixerButNotPluginStates)
{
    EXPECT_FALSE (session.sceneDirty());
    setFader (3, -20.0f);
    EXPECT_TRUE (session.sceneDirty());
    session.storeScene();
    EXPECT_FALSE (session.sceneDirty());
    session.sceneIndex = 4;
    EXPECT_TRUE (session.sceneDirty());
    session.sceneIndex = 0;

    auto& slot = engine.channel (0).inserts[0];
    ASSERT_TRUE (load (slot, vxtest::systemDelay()).isEmpty());
    session.storeScene();
    EXPECT_FALSE (session.sceneDirty());
    const auto stateBefore = PluginHost::slotToVar (slot, true)["pluginState"].toString();
    auto& parameters = slot.plugin->getParameters();
    ASSERT_FALSE (parameters.isEmpty());
    // The new value lies on the other side of the middle (0.2 becomes 0.9, 0.5 becomes 0.1), so it
    // differs from the old one. The ASSERT after it proves that the plugin's state text moved;
    // without that the last check could pass for the wrong reason.
    parameters[0]->setValueNotifyingHost (parameters[0]->getValue() < 0.5f ? 0.9f : 0.1f);
    ASSERT_NE (PluginHost::slotToVar (slot, true)["pluginState"].toString(), stateBefore);
    EXPECT_FALSE (session.sceneDirty());
}

TEST_F (ScenesFixture, WithoutPluginStateRemovesItAtAnyDepth)
{
    const auto v = parse (R"({"pluginState": "a", "x": [{"pluginState": "b", "y": {"pluginState": "c", "z": 1}}], "w": "pluginState"})");
    // Matching goes by member name: the string "pluginState" held by "w" stays, and objects inside
    // lists are searched too.
    EXPECT_EQ (Session::withoutPluginState (v), R"({"x": [{"y": {"z": 1}}], "w": "pluginState"})");
    EXPECT_EQ (v["pluginState"].toString(), "a"); // the value itself is left alone
}

TEST_F (ScenesFixture, HistoryRecordsChangesOnly)
{
    // The first recording only fills `current`; there is no earlier state to step back to. The
    // second finds the same text and adds nothing.
    session.recordHistory();
    EXPECT_TRUE (session.undo.isEmpty());
    EXPECT_TRUE (session.current.isNotEmpty());
    EXPECT_FALSE (session.current.contains ("timestamp"));
    EXPECT_FALSE (session.current.contains ("\"scenes\""));
    session.recordHistory();
    EXPECT_TRUE (session.undo.isEmpty());

    for (int i = 0; i < 151; ++i)
    {
        // The gains asked for run from -19.5 (i = 0) to 39.5 (i = 59) and start over at i = 60, so
        // neighbours differ. The 151 changes are one more than the 150 steps the history holds.
        engine.channel (0).params.setClamped (ch::gain, (float) (i % 60) - 20.0f + 0.5f);
        session.recordHistory();
    }
    EXPECT_EQ (session.undo.size(), 150);
    EXPECT_TRUE (session.writeExternal);

    // Undo as the main window does it, then a recording with no change keeps the redo step, a
    // recording of a change clears it.
    const auto latest = session.current;
    // The order matters: `current` goes to redo before it is overwritten, and the last undo entry
    // is copied before it is removed. Undo drops to 149 here, and the fader change further down
    // brings it back to 150.
    session.redo.add (session.current);
    session.current = session.undo[session.undo.size() - 1];
    session.undo.remove (session.undo.size() - 1);
    session.restore (session.current);
    session.recordHistory();
    EXPECT_EQ (session.redo.size(), 1);
    EXPECT_EQ (session.redo[0], latest);
    setFader (0, -33.0f);
    session.recordHistory();
    EXPECT_TRUE (session.redo.isEmpty());
    EXPECT_EQ (session.undo.size(), 150);
}

TEST_F (ScenesFixture, RestoreKeepsDeviceScenesAndLoadedSamples)
{
    engine.pads[0].path = "/sounds/kick.wav";
    engine.pads[0].length = 500;
    engine.pads[1].path = "/sounds/snare.wav";
    engine.pads[1].length = 400;
    session.deviceState = "<DEVICE A/>";
    session.recordHistory();
    const auto state = session.current;

    session.addScene ("Later");
    session.sceneIndex = 0;
    session.deviceState = "<DEVICE B/>";
    engine.pads[0].path = "/sounds/other.wav";
    engine.pads[0].length = 300;
    engine.pads[1].path.clear();
    engine.pads[1].length = 0;
    setFader (0, -40.0f);
    while (engine.numChannels.load() < 12)
        engine.addChannel();

    // A state whose pad 2 was empty clears it; pad 1's file is not read again.
    auto edited = parse (state);
    // `getDynamicObject` gives the object that `edited` shares, so the members change in place.
    // The device text is put in to show that restore passes over it even when the state carries
    // one.
    edited["pads"][1].getDynamicObject()->setProperty ("path", "");
    edited.getDynamicObject()->setProperty ("deviceState", "<DEVICE C/>");
    session.restore (juce::JSON::toString (edited, true));
    EXPECT_EQ (session.deviceState, "<DEVICE B/>");
    EXPECT_EQ (session.scenes.size(), 2);
    EXPECT_EQ (session.sceneIndex, 0);
    EXPECT_EQ (engine.numChannels.load(), 8);
    EXPECT_EQ (fader (0), 0.0f);
    EXPECT_EQ (engine.pads[0].length.load(), 300);
    EXPECT_EQ (engine.pads[0].path, "/sounds/other.wav");
    EXPECT_EQ (engine.pads[1].length.load(), 0);
    EXPECT_TRUE (session.loadExternal);
}
