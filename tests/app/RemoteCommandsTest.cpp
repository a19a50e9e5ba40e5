// What the phone sees and what its commands do: the one-line state JSON and the "/api/do" words,
// run on a console in process.
#include "app/AppFixture.h"
#include "session/PadLoader.h"
#include "session/SoundLib.h"
#include "ui/Palette.h"

using namespace vx;
using vxtest::AppTest;

namespace
{
juce::StringPairArray query (std::initializer_list<std::pair<const char*, const char*>> pairs)
{
    juce::StringPairArray q;
    for (const auto& [k, v] : pairs)
        q.set (k, v);
    return q;
}

juce::var served (MainComponent& m)
{
    const juce::ScopedLock sl (m.webRemote.lock);
    return juce::JSON::parse (m.webRemote.stateJson);
}
} // namespace

TEST_F (AppTest, TheStateListsChannelsPadsAndScenes)
{
    auto& m = start();
    for (int p = 0; p < MixerEngine::kNumPads; ++p)
        m.engine.pads[p].length = 0; // no audio runs here: the pads simply hold nothing
    auto& c0 = m.engine.channel (0);
    c0.type = "mic";
    c0.color = {};
    m.engine.channel (1).color = "#f08a1c";
    c0.postFaderRms = 0.0f;
    m.engine.channel (1).postFaderRms = 1.0f;

    const auto text = m.remoteState();
    EXPECT_FALSE (text.containsChar ('\n')) << "one line";
    const auto state = juce::JSON::parse (text);
    const juce::StringArray keys { "onAir", "rec", "panic", "key", "master", "ml", "scenes", "scene", "ch", "pads" };
    auto* o = state.getDynamicObject();
    ASSERT_NE (o, nullptr);
    ASSERT_EQ (o->getProperties().size(), keys.size());
    for (int i = 0; i < keys.size(); ++i)
        EXPECT_EQ (o->getProperties().getName (i).toString(), keys[i]) << "keys in order";
    ASSERT_EQ (state["ch"].size(), m.engine.numChannels.load());
    EXPECT_EQ (state["pads"].size(), 0);
    EXPECT_DOUBLE_EQ ((double) state["ch"][0]["l"], -120.0);
    EXPECT_DOUBLE_EQ ((double) state["ch"][1]["l"], 0.0);
    const auto orange = "#" + juce::String::toHexString ((int) (Col::orange.getARGB() & 0xffffff)).paddedLeft ('0', 6).toUpperCase();
    EXPECT_EQ (state["ch"][0]["c"].toString(), orange);
    EXPECT_EQ (state["ch"][1]["c"].toString(), "#f08a1c");
    EXPECT_EQ (state["scenes"].size(), m.session.scenes.size());

    // Only pad 5 with a sound: one object with its real index.
    assignSoundToPad (m.engine, 5, SoundLib::builtInDir().getChildFile ("Applause.wav"));
    const auto withPad = juce::JSON::parse (m.remoteState());
    ASSERT_EQ (withPad["pads"].size(), 1);
    EXPECT_EQ ((int) withPad["pads"][0]["i"], 5);
}

TEST_F (AppTest, RemoteCommandsApplyAndPushTheState)
{
    auto& m = start();
    auto& fader = m.engine.channel (0).params;
    struct Case
    {
        std::initializer_list<std::pair<const char*, const char*>> q;
        float expected;
    };
    const Case faders[] = { { { { "a", "fader" }, { "i", "0" }, { "v", "25" } }, 10.0f },
                            { { { "a", "fader" }, { "i", "0" }, { "v", "-200" } }, -90.0f },
                            { { { "a", "fader" }, { "i", "0" } }, 0.0f },
                            { { { "a", "fader" }, { "i", "0" }, { "v", "nan" } }, 0.0f },
                            { { { "a", "fader" }, { "i", "0" }, { "v", "-6" } }, -6.0f } };
    for (const auto& c : faders)
    {
        m.handleRemoteCommand (query (c.q));
        EXPECT_FLOAT_EQ (fader.get (ch::fader), c.expected);
    }
    EXPECT_TRUE (m.modelChangedFlag.exchange (false));
    EXPECT_DOUBLE_EQ ((double) served (m)["ch"][0]["f"], -6.0) << "pushed at once";

    // Out of range or unknown: nothing, no flag, no push.
    { const juce::ScopedLock sl (m.webRemote.lock); m.webRemote.stateJson = "{}"; }
    m.handleRemoteCommand (query ({ { "a", "fader" }, { "i", "8" }, { "v", "3" } }));
    m.handleRemoteCommand (query ({ { "a", "Fader" }, { "i", "0" } }));
    m.handleRemoteCommand (query ({ { "a", "pad" }, { "i", "40" } }));
    EXPECT_FALSE (m.modelChangedFlag.load());
    { const juce::ScopedLock sl (m.webRemote.lock); EXPECT_EQ (m.webRemote.stateJson, "{}"); }

    // "v" never matters to mute; "i" reads its leading digits.
    auto& c3 = m.engine.channel (3).params;
    c3.setClamped (ch::mute, 1.0f);
    m.handleRemoteCommand (query ({ { "a", "mute" }, { "i", "3abc" }, { "v", "1" } }));
    EXPECT_FALSE (c3.on (ch::mute));

    // The key moves one step either way and stops at +12.
    m.setTranspose (12);
    m.handleRemoteCommand (query ({ { "a", "key" }, { "v", "1" } }));
    EXPECT_EQ (m.engine.transpose.load(), 12);
    m.handleRemoteCommand (query ({ { "a", "key" }, { "v", "0" } }));
    EXPECT_EQ (m.engine.transpose.load(), 11);

    // A scene index outside the list recalls nothing, yet the phone hears back.
    m.modelChangedFlag = false;
    m.handleRemoteCommand (query ({ { "a", "scene" }, { "i", "99" } }));
    EXPECT_TRUE (m.modelChangedFlag.load());
}
