// Reading session documents: the default scene, every older layout and its conversion, values
// clamped on the way in, and project files that are damaged.
#include "session/HostFixture.h"
#include "session/Session.h"

#include <cmath>

using namespace vx;

namespace
{
// The check is EXPECT because gtest's ASSERT cannot be used in a function that returns a value;
// after bad JSON the test goes on with a void value.
juce::var parse (const juce::String& json)
{
    juce::var v;
    const auto r = juce::JSON::parse (json, v);
    EXPECT_TRUE (r.wasOk()) << r.getErrorMessage() << "\n" << json;
    return v;
}

// The compact state of everything the session holds (the form the undo history records).
juce::String stateOf (Session& s)
{
    // The switch lives in the session and would act on later `toVar` calls too, so it has to be
    // turned on again before returning. It is set to true and not to its earlier value, so a test
    // that wants it off must set it again after calling this.
    s.writeExternal = false;
    const auto text = juce::JSON::toString (s.toVar (true), true);
    s.writeExternal = true;
    return text;
}

juce::File writeWav (const juce::File& f, int frames, double rate = 48000.0)
{
    juce::AudioBuffer<float> b (1, frames);
    for (int i = 0; i < frames; ++i)
        b.setSample (0, i, 0.5f * std::sin (0.05f * (float) i));
    // An output stream opened on an existing JUCE file appends to it, so an old file has to go
    // first.
    f.deleteFile();
    juce::WavAudioFormat format;
    auto out = f.createOutputStream();
    std::unique_ptr<juce::AudioFormatWriter> w (format.createWriterFor (out.get(), rate, 1, 16, {}, 0));
    EXPECT_NE (w, nullptr);
    if (w != nullptr)
    {
        // A writer that was created owns the stream and deletes it, so `out` must let go here;
        // when creation failed, `out` still owns the stream and frees it. The WAV header gets its
        // final sizes when the writer is destroyed at the return.
        out.release();
        w->writeFromAudioSampleBuffer (b, 0, frames);
    }
    return f;
}

struct ReaderFixture : vxtest::HostFixture
{
    Session session { engine };

    ReaderFixture() { session.host = &host; }

    float chan (int i, int row) { return engine.channel (i).params.get (row); }
    float bus (int j, int row) { return engine.bus (j).params.get (row); }
};
} // namespace

TEST_F (ReaderFixture, DefaultSceneGivesEightChannelsMigrated)
{
    session.loadDefaults();
    ASSERT_EQ (engine.numChannels.load(), 8);
    const char* names[] = { "MIC INPUT 1", "MIC INPUT 2", "MUSIC LINE L", "MUSIC LINE R",
                            "KOMAL / TAMU 1", "KOMAL / TAMU 2", "LINE / MIC IN 7", "LINE / MIC IN 8" };
    for (int i = 0; i < 8; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (engine.channel (i).name, names[i]);
        EXPECT_TRUE (engine.channel (i).inUse.load());
        // Every channel to the master only, four sends to the four returns, default order.
        EXPECT_EQ (chan (i, ch::outMaster), 1.0f);
        EXPECT_EQ (chan (i, ch::outGrpA), 0.0f);
        EXPECT_EQ (chan (i, ch::outGrpB), 0.0f);
        // Destinations are written from 1: send 0 goes to 1 and send 3 to 4. The insert order
        // checked after it must be the identity, each of the twelve positions holding its own
        // number.
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ (chan (i, ch::sendDest (k)), (float) (k + 1));
        for (int k = 0; k < 12; ++k)
            EXPECT_EQ (engine.channel (i).insertOrder[k].load(), k);
        EXPECT_EQ (chan (i, ch::compThreshold), -20.0f);
        EXPECT_EQ (chan (i, ch::eqMidFreq), 2800.0f);
    }
    EXPECT_FALSE (engine.channel (8).inUse.load());
    EXPECT_EQ (engine.channel (0).type, "mic");
    EXPECT_EQ (engine.channel (2).type, "loopback");

    EXPECT_EQ (chan (0, ch::gain), 24.0f);
    EXPECT_EQ (chan (0, ch::inputCh), 0.0f);
    EXPECT_EQ (chan (1, ch::inputCh), 1.0f);
    // The two microphone channels read device inputs 0 and 1, counted from 0; the music line gets
    // -1, the value a strip with an empty device name is given.
    EXPECT_EQ (chan (2, ch::inputCh), -1.0f);
    EXPECT_EQ (chan (0, ch::sendLevel (0)), 35.0f);
    EXPECT_EQ (chan (0, ch::sendLevel (1)), 20.0f);
    EXPECT_EQ (chan (0, ch::sendLevel (2)), 25.0f);
    EXPECT_EQ (chan (0, ch::sendLevel (3)), 0.0f);
    EXPECT_EQ (chan (0, ch::eqHigh), 2.5f);
    EXPECT_TRUE (engine.channel (0).params.on (ch::deessEnabled));
    EXPECT_EQ (chan (4, ch::gateThreshold), -45.0f);
    EXPECT_FALSE (engine.channel (4).params.on (ch::deessEnabled));
    EXPECT_FALSE (engine.channel (2).params.on (ch::hpf));
    EXPECT_FALSE (engine.channel (2).params.on (ch::recEnable));
    EXPECT_EQ (chan (3, ch::pan), 100.0f);
    EXPECT_EQ (engine.masterRack.get (ms::warmVintageAnalogDrive), 45.0f);

    // Group buses from "groups", effect returns from the effect-return block.
    EXPECT_EQ (bus (0, ch::fader), 0.0f);
    EXPECT_EQ (bus (1, ch::fader), 0.0f);
    struct Return { float fader, hpf, lpf; };
    const Return returns[] = { { 0, 150, 12000 }, { -2, 120, 9000 }, { -3, 120, 16000 }, { -6, 100, 16000 } };
    // Buses 0 and 1 are the two groups, so return r sits at bus 2 + r: r = 0 is bus 2 and r = 3 is
    // bus 5.
    for (int r = 0; r < 4; ++r)
    {
        SCOPED_TRACE (r);
        EXPECT_EQ (bus (2 + r, ch::fader), returns[r].fader);
        EXPECT_TRUE (engine.bus (2 + r).params.on (ch::hpf));
        EXPECT_EQ (bus (2 + r, ch::hpfFreq), returns[r].hpf);
        EXPECT_TRUE (engine.bus (2 + r).params.on (ch::lpf));
        EXPECT_EQ (bus (2 + r, ch::lpfFreq), returns[r].lpf);
    }

    ASSERT_EQ (session.scenes.size(), 1);
    EXPECT_EQ (session.scenes[0]["name"].toString(), "Default");
    EXPECT_EQ (session.sceneIndex, 0);
    EXPECT_FALSE (session.sceneDirty());
}

TEST_F (ReaderFixture, ChannelListSetsTheLiveCount)
{
    struct Case { int entries, live; };
    // At least one channel stays live and no more than 32: an empty list gives 1 and 40 entries
    // give 32.
    for (const auto c : { Case { 0, 1 }, Case { 1, 1 }, Case { 5, 5 }, Case { 40, 32 } })
    {
        SCOPED_TRACE (c.entries);
        // Gain and icon are changed on each pass because the entries carry neither; the values
        // found afterwards can only come from the reset in `fromVar`.
        engine.channel (0).params.setClamped (ch::gain, 12.0f);
        engine.channel (0).icon = "mic";
        juce::Array<juce::var> list;
        // Names count from 1, while faders fall by one down to -29 and then start again: index 31
        // gets -(31 % 30) = -1, which the last check uses to prove that the 32nd entry was
        // applied.
        for (int i = 0; i < c.entries; ++i)
            list.add (parse ("{\"name\": \"N" + juce::String (i + 1) + "\", \"fader\": -" + juce::String (i % 30) + "}"));
        auto* doc = new juce::DynamicObject();
        doc->setProperty ("channels", list);
        session.fromVar (juce::var (doc), false);

        EXPECT_EQ (engine.numChannels.load(), c.live);
        for (int i = 0; i < MixerEngine::kMaxChannels; ++i)
            EXPECT_EQ (engine.channel (i).inUse.load(), i < c.live) << i;
        // Every channel starts from the defaults; the entries then apply.
        EXPECT_EQ (chan (0, ch::gain), 0.0f);
        EXPECT_TRUE (engine.channel (0).icon.isEmpty());
        if (c.entries > 0)
        {
            EXPECT_EQ (engine.channel (c.live - 1).name, "N" + juce::String (c.live));
        }
        if (c.entries == 40)
        {
            EXPECT_EQ (chan (31, ch::fader), -1.0f);
        }
    }
}

TEST_F (ReaderFixture, StripWithoutNameKeepsTheNameButNotTheValues)
{
    engine.channel (0).name = "HOST";
    engine.channel (0).params.setClamped (ch::gain, 20.0f);
    session.fromVar (parse (R"({"channels": [{"pan": 30}]})"), false);
    EXPECT_EQ (engine.channel (0).name, "HOST");
    EXPECT_EQ (chan (0, ch::gain), 0.0f);
    EXPECT_EQ (chan (0, ch::pan), 30.0f);
}

// Inserts are numbered gate 0, eq 1, comp 2, deess 3 and slot0 to slot7 as 4 to 11. Lists of 6 and
// 8 names are filled up to twelve, each position behind the list getting its own number. With
// eight names ending in slot3, slot2, positions 6 and 7 become 7 and 6, and 8 to 11 follow
// unchanged. Repeated names are taken as they come.
TEST_F (ReaderFixture, InsertOrderLengthsAndNames)
{
    struct Case { const char* order; std::array<int, 12> expected; };
    const std::array<int, 12> mixed { 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0 };
    const std::array<int, 12> identity { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 };
    const Case cases[] = {
        { R"(["gate","eq","comp","deess","slot0","slot1"])", identity },
        { R"(["eq","gate","comp","deess","slot0","slot1","slot3","slot2"])", { 1, 0, 2, 3, 4, 5, 7, 6, 8, 9, 10, 11 } },
        { R"(["slot7","slot6","slot5","slot4","slot3","slot2","slot1","slot0","deess","comp","eq","gate"])", mixed },
        { R"(["eq","eq","eq","eq","eq","eq"])", { 1, 1, 1, 1, 1, 1, 6, 7, 8, 9, 10, 11 } },
        // Ignored: seven entries, an unknown or wrongly typed name, not an array.
        { R"(["gate","eq","comp","deess","slot0","slot1","slot2"])", mixed },
        { R"(["gate","eq","comp","deess","slot0","Slot1"])", mixed },
        { R"(["gate","eq","comp","deess","slot0",5])", mixed },
        { R"("gate")", mixed },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.order);
        auto& channel = engine.channel (0);
        for (int k = 0; k < 12; ++k)
            channel.insertOrder[k] = mixed[(size_t) k];
        session.stripFromVar (channel, parse (juce::String ("{\"insertOrder\": ") + c.order + "}"), true);
        for (int k = 0; k < 12; ++k)
            EXPECT_EQ (channel.insertOrder[k].load(), c.expected[(size_t) k]) << k;
    }
}

TEST_F (ReaderFixture, FlatSendsBecomeFourSends)
{
    auto& c = engine.channel (0);
    // The flat keys map by effect: "delaySend" and "dly" land in send 1, "cho" in send 3. Flat
    // keys that are missing read as 0 or off, and the destinations are filled in as 1 to 4.
    session.stripFromVar (c, parse (R"({"delaySend": 40, "sendPre": {"dly": true}, "sendMute": {"cho": true}})"), false);
    const float dest[] = { 1, 2, 3, 4 }, level[] = { 0, 40, 0, 0 }, pre[] = { 0, 1, 0, 0 }, mute[] = { 0, 0, 0, 1 };
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ (c.params.get (ch::sendDest (k)), dest[k]) << k;
        EXPECT_EQ (c.params.get (ch::sendLevel (k)), level[k]) << k;
        EXPECT_EQ (c.params.get (ch::sendPre (k)), pre[k]) << k;
        EXPECT_EQ (c.params.get (ch::sendMute (k)), mute[k]) << k;
    }

    // A strip that has the new sends keeps them, whatever flat keys it also carries.
    session.stripFromVar (c, parse (R"({"send0": {"dest": 6, "level": 70}, "reverbSend": 20})"), false);
    // "reverbSend" must not start a second conversion, which would put 20 into send 0. Send 1 is
    // not mentioned by this strip and still has the 40 from the first one.
    EXPECT_EQ (c.params.get (ch::sendDest (0)), 6.0f);
    EXPECT_EQ (c.params.get (ch::sendLevel (0)), 70.0f);
    EXPECT_EQ (c.params.get (ch::sendLevel (1)), 40.0f);
}

// "1" and "grpA" select group A, "2" and "grpB" group B, and an unknown text falls back to the
// master. In the last case "2" alone would give group B only, but the switches are present and
// win: master and A on, B off.
TEST_F (ReaderFixture, SingleOutputChoiceBecomesRoutingSwitches)
{
    struct Case { const char* strip; float master, a, b; };
    const Case cases[] = {
        { R"({"output": "2"})", 0, 0, 1 },
        { R"({"output": "grpB"})", 0, 0, 1 },
        { R"({"output": "1"})", 0, 1, 0 },
        { R"({"output": "grpA"})", 0, 1, 0 },
        { R"({"output": "master"})", 1, 0, 0 },
        { R"({"output": "elsewhere"})", 1, 0, 0 },
        // The switches present: no conversion.
        { R"({"output": "2", "outMaster": true, "outGrpA": true})", 1, 1, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.strip);
        auto& channel = engine.channel (1);
        // `stripFromVar` does not reset the strip, so what the previous case left has to be
        // cleared here; the last case relies on group B being off beforehand.
        channel.params.resetToDefaults();
        session.stripFromVar (channel, parse (c.strip), false);
        EXPECT_EQ (channel.params.get (ch::outMaster), c.master);
        EXPECT_EQ (channel.params.get (ch::outGrpA), c.a);
        EXPECT_EQ (channel.params.get (ch::outGrpB), c.b);
    }
}

// A given "inputCh" wins over the device and mode: it gives 5 and leaves stereo off even with mode
// "stereo". Without it, and with a device, "R" gives input 1, while "L" and "stereo" give input 0,
// the latter with the stereo switch on. An empty device gives -1, though the stereo switch still
// follows the mode.
TEST_F (ReaderFixture, InputByDeviceAndModeAndTheSceneForm)
{
    struct Case { const char* strip; bool sceneForm; float inputCh, stereo; };
    const Case cases[] = {
        { R"({"inputMode": "stereo", "assignedDevice": "Card"})", false, 0, 1 },
        { R"({"inputMode": "R", "assignedDevice": "Card"})", false, 1, 0 },
        { R"({"inputMode": "L", "assignedDevice": "Card"})", false, 0, 0 },
        { R"({"inputMode": "stereo", "assignedDevice": ""})", false, -1, 1 },
        { R"({"inputMode": "stereo", "assignedDevice": "Card", "inputCh": 5})", false, 5, 0 },
        // Scene form: the input is never derived from the device, and stays without "inputCh".
        { R"({"inputMode": "stereo", "assignedDevice": "Card"})", true, 7, 0 },
        { R"({"inputCh": 3, "inputStereo": true})", true, 3, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.strip);
        auto& channel = engine.channel (2);
        channel.params.setClamped (ch::inputCh, 7.0f);
        channel.params.setClamped (ch::inputStereo, 0.0f);
        session.stripFromVar (channel, parse (c.strip), c.sceneForm);
        EXPECT_EQ (channel.params.get (ch::inputCh), c.inputCh);
        EXPECT_EQ (channel.params.get (ch::inputStereo), c.stereo);
    }

    auto& channel = engine.channel (2);
    // Both directions are tried, each time with a strip that asks for the opposite, so the switch
    // must survive being off as well as on. The last pass leaves it on, which lets the call after
    // the loop prove that the other form does write "safe".
    for (const float safe : { 0.0f, 1.0f })
    {
        channel.params.setClamped (ch::safe, safe);
        session.stripFromVar (channel, parse (safe > 0 ? R"({"safe": false})" : R"({"safe": true})"), true);
        EXPECT_EQ (channel.params.get (ch::safe), safe);
    }
    session.stripFromVar (channel, parse (R"({"safe": false, "type": "mic"})"), false);
    EXPECT_EQ (channel.params.get (ch::safe), 0.0f);
    EXPECT_EQ (channel.type, "mic");
}

TEST_F (ReaderFixture, BusesAlwaysTakeAStereoInput)
{
    session.fromVar (parse (R"({"buses": [{"inputCh": 9, "fader": -5}, {"inputStereo": false}, {}, {}, {}, {}, {"fader": -9}]})"), false);
    for (int j = 0; j < 6; ++j)
    {
        EXPECT_EQ (bus (j, ch::inputCh), 0.0f) << j;
        EXPECT_EQ (bus (j, ch::inputStereo), 1.0f) << j;
    }
    EXPECT_EQ (bus (0, ch::fader), -5.0f);

    // A short list leaves the buses behind it alone.
    engine.bus (5).params.setClamped (ch::fader, -12.0f);
    session.busesFromVar (parse (R"([{"fader": 1}])"), true);
    EXPECT_EQ (bus (0, ch::fader), 1.0f);
    EXPECT_EQ (bus (5, ch::fader), -12.0f);
}

TEST_F (ReaderFixture, DocumentWithoutBusesSetsThemFromTheRacks)
{
    // The gate is switched on beforehand because the document says nothing about it; finding it
    // off later shows that the converted bus went back to its defaults and did not only receive
    // the rack values.
    engine.bus (2).params.setClamped (ch::gateEnabled, 1.0f);
    session.fromVar (parse (R"({"channels": [{}], "groups": [{"fader": -3, "mute": true}, {"fader": 2}],
                                "fxRack": {"reverbReturnFader": -7, "reverbLowCut": 600, "reverbHighCut": 500,
                                           "reverbPan": -20, "chorusLowCut": 10}})"), false);
    EXPECT_EQ (engine.masterRack.get (ms::grpAFader), -3.0f);
    EXPECT_EQ (engine.masterRack.get (ms::grpAMute), 1.0f);
    EXPECT_EQ (engine.masterRack.get (ms::grpBFader), 2.0f);
    EXPECT_EQ (engine.masterRack.get (ms::grpBMute), 0.0f);
    EXPECT_EQ (bus (0, ch::fader), -3.0f);
    EXPECT_EQ (bus (0, ch::mute), 1.0f);
    EXPECT_EQ (bus (1, ch::fader), 2.0f);
    EXPECT_EQ (bus (2, ch::fader), -7.0f);
    EXPECT_EQ (bus (2, ch::pan), -20.0f);
    // Cuts out of range are pulled to the nearest limit: a low cut of 600 becomes 400, a high cut
    // of 500 becomes 2000, and the chorus low cut of 10 on bus 5 becomes 20.
    EXPECT_EQ (bus (2, ch::hpfFreq), 400.0f);
    EXPECT_EQ (bus (2, ch::lpfFreq), 2000.0f); // the block's own lowest high cut
    EXPECT_EQ (bus (2, ch::gateEnabled), 0.0f);
    EXPECT_EQ (bus (5, ch::hpfFreq), 20.0f);

    // Without "channels" nothing converts.
    engine.bus (2).params.setClamped (ch::fader, 4.0f);
    // A lone rack block must leave the bus at 4; if it converted as well, loading part of a
    // document would overwrite the bus mix with the old return settings.
    session.fromVar (parse (R"({"fxRack": {"reverbReturnFader": -1}})"), false);
    EXPECT_EQ (bus (2, ch::fader), 4.0f);
}

TEST_F (ReaderFixture, PadListSetsTheCountAndLeavesTheRest)
{
    // Pad 6 lies behind the three entries and keeps what is set here. An entry that is present but
    // empty acts differently: pad 2 gets the defaults, note -1 and end 1.
    engine.pads[5].gain = -4.0f;
    engine.pads[5].note = 50;
    session.fromVar (parse (R"({"pads": [{"gain": -3, "note": 36, "mode": 2, "choke": 1, "loop": true, "velocity": true,
                                          "start": 0.25, "end": 0.5, "icon": "kick"}, {}, {"gain": 2}]})"), false);
    // The count does not simply follow the list: three entries still give 8 pads, and the forty
    // further down are cut to 32.
    EXPECT_EQ (engine.padCount.load(), 8);
    const auto& p = engine.pads[0];
    EXPECT_EQ (p.gain.load(), -3.0f);
    EXPECT_EQ (p.note.load(), 36);
    EXPECT_EQ (p.mode.load(), 2);
    EXPECT_EQ (p.choke.load(), 1);
    EXPECT_TRUE (p.loop.load());
    EXPECT_TRUE (p.velocity.load());
    EXPECT_EQ (p.start.load(), 0.25f);
    EXPECT_EQ (p.end.load(), 0.5f);
    EXPECT_EQ (p.icon, "kick");
    // Missing settings take their defaults.
    EXPECT_EQ (engine.pads[1].note.load(), -1);
    EXPECT_EQ (engine.pads[1].end.load(), 1.0f);
    EXPECT_EQ (engine.pads[2].gain.load(), 2.0f);
    EXPECT_EQ (engine.pads[5].gain.load(), -4.0f);
    EXPECT_EQ (engine.pads[5].note.load(), 50);

    juce::Array<juce::var> forty;
    for (int i = 0; i < 40; ++i)
        forty.add (parse (R"({"gain": -1})"));
    auto* doc = new juce::DynamicObject();
    doc->setProperty ("pads", forty);
    session.fromVar (juce::var (doc), false);
    EXPECT_EQ (engine.padCount.load(), 32);
    EXPECT_EQ (engine.pads[31].gain.load(), -1.0f);
}

TEST_F (ReaderFixture, PadFilesLoadOnceAndKeepTheStoredRegion)
{
    const auto sound = writeWav (home.root.getChildFile ("hit.wav"), 4800);
    const auto doc = [&sound] (const char* start) {
        return parse ("{\"pads\": [{\"path\": " + juce::JSON::toString (sound.getFullPathName()) + ", \"start\": " + start
                      + ", \"end\": 0.75}, {\"path\": \"\"}, {\"path\": \"/nowhere/missing.wav\"}, {\"path\": \"relative.wav\"}]}");
    };
    auto& other = engine.pads[1];
    // Pad 2 gets a real sample buffer, since clearing has to empty the audio as well as the length
    // and the texts. Pad 3 gets only a length and a path, enough to see that it is left alone.
    other.sample.setSize (1, 100);
    other.length = 100;
    other.path = "/old.wav";
    other.name = "OLD";
    engine.pads[2].length = 77;
    engine.pads[2].path = "/before.wav";

    session.fromVar (doc ("0.5"), false);
    auto& p = engine.pads[0];
    EXPECT_EQ (p.path, sound.getFullPathName());
    EXPECT_EQ (p.name, "HIT");
    EXPECT_GT (p.length.load(), 4000);
    // The region in the document has to survive the loading of the file: the stored 0.5 and 0.75
    // are found, not the whole sample.
    EXPECT_EQ (p.start.load(), 0.5f);
    EXPECT_EQ (p.end.load(), 0.75f);
    // An empty path clears the pad, its sample too (two empty channels); a missing or relative
    // file leaves it as it was.
    EXPECT_EQ (other.length.load(), 0);
    EXPECT_EQ (other.sample.getNumSamples(), 0);
    EXPECT_EQ (other.sample.getNumChannels(), 2);
    EXPECT_TRUE (other.path.isEmpty());
    EXPECT_TRUE (other.name.isEmpty());
    EXPECT_EQ (engine.pads[2].length.load(), 77);
    EXPECT_EQ (engine.pads[2].path, "/before.wav");
    EXPECT_EQ (engine.pads[3].length.load(), 0);

    // The same path again keeps the loaded sample without reading the file.
    p.length = 1234;
    // Two proofs that the file is not opened again: it no longer exists, and a reload would
    // replace the made-up length 1234. The new start of 0.1 still applies to the kept sample.
    sound.deleteFile();
    session.fromVar (doc ("0.1"), false);
    EXPECT_EQ (p.length.load(), 1234);
    EXPECT_EQ (p.start.load(), 0.1f);
}

// Finite numbers go to the nearest limit, but infinite gains and levels become 0: a pad gain of
// 1e999 gives 0 where the 30 further down gives 6. Start and end are limited one by one, so start
// 1 with end 0 can result. A text in place of the start reads as 0.
TEST_F (ReaderFixture, ValuesFromAFileAreKeptInRange)
{
    // 1e999 is what JUCE's reader turns into an infinity.
    session.fromVar (parse (R"({"pads": [{"start": 1e30, "end": -4, "gain": 1e999, "note": 500, "choke": 9, "mode": 7},
                                         {"gain": -1e999, "note": -9, "choke": -2, "mode": -1, "start": "x"}],
                                "padsLevel": 1e999, "channels": [{"fader": 1e999, "gain": -1e999, "inserts": [{"type": "none", "amount": -5}]}],
                                "masterRack": {"masterFader": 1e999}})"), true);
    const auto& a = engine.pads[0];
    EXPECT_EQ (a.start.load(), 1.0f);
    EXPECT_EQ (a.end.load(), 0.0f);
    EXPECT_EQ (a.gain.load(), 0.0f);
    EXPECT_EQ (a.note.load(), 127);
    EXPECT_EQ (a.choke.load(), 4);
    EXPECT_EQ (a.mode.load(), 2);
    const auto& b = engine.pads[1];
    EXPECT_EQ (b.gain.load(), 0.0f);
    EXPECT_EQ (b.note.load(), -1);
    EXPECT_EQ (b.choke.load(), 0);
    EXPECT_EQ (b.mode.load(), 0);
    EXPECT_EQ (b.start.load(), 0.0f);
    EXPECT_EQ (engine.padsLevel.load(), 0.0f);
    EXPECT_EQ (chan (0, ch::fader), 0.0f);
    EXPECT_EQ (chan (0, ch::gain), 0.0f);
    EXPECT_EQ (engine.channel (0).inserts[0].amount.load(), 0.0f);
    EXPECT_TRUE (std::isfinite (engine.masterRack.get (ms::masterFader)));

    session.fromVar (parse (R"({"padsLevel": 40, "pads": [{"gain": 30}]})"), false);
    EXPECT_EQ (engine.padsLevel.load(), 6.0f);
    EXPECT_EQ (engine.pads[0].gain.load(), 6.0f);
    session.fromVar (parse (R"({"padsLevel": -400})"), false);
    EXPECT_EQ (engine.padsLevel.load(), -90.0f);

    // The document's written form reads back as the same state.
    const auto written = session.toVar (true);
    const auto before = stateOf (session);
    session.fromVar (written, true);
    EXPECT_EQ (stateOf (session), before);
}

// An entry counts as a scene only when its "snap" is an object, so B (none) and C (a list) drop
// out. The index is limited after that filtering: 5 becomes 1, the last of the two kept, and -3
// becomes 0. Presets are filtered too: "q" has no "params" and goes.
TEST_F (ReaderFixture, ScenesPresetsAndSessionTexts)
{
    session.fromVar (parse (R"({"scenes": [{"name": "A", "snap": {}}, {"name": "B"}, {"name": "C", "snap": []}, {"name": "D", "snap": {"x": 1}}],
                                "sceneIndex": 5, "mixerName": "SHOW", "config": {"liveStreamingPlatform": "Radio", "onAir": true},
                                "masterPreset": "Loud", "channelPresets": [{"name": "p", "params": {}}, {"name": "q"}],
                                "deviceState": "<DEVICESETUP/>", "midiMap": {"k": 1}})"), true);
    ASSERT_EQ (session.scenes.size(), 2);
    EXPECT_EQ (session.scenes[1]["name"].toString(), "D");
    EXPECT_EQ (session.sceneIndex, 1);
    EXPECT_EQ (session.mixerName, "SHOW");
    EXPECT_EQ (session.liveStreamingPlatform, "Radio");
    EXPECT_TRUE (engine.masterRack.on (ms::onAir));
    EXPECT_EQ (session.masterPreset, "Loud");
    ASSERT_EQ (session.channelPresets.size(), 1);
    EXPECT_EQ (session.deviceState, "<DEVICESETUP/>");
    EXPECT_EQ ((int) session.midiMap["k"], 1);

    session.fromVar (parse (R"({"scenes": [{"name": "A", "snap": {}}, {"name": "B", "snap": {}}], "sceneIndex": -3})"), true);
    EXPECT_EQ (session.sceneIndex, 0);
    // "masterPreset" missing empties it; "channelPresets" missing keeps them.
    EXPECT_TRUE (session.masterPreset.isEmpty());
    EXPECT_EQ (session.channelPresets.size(), 1);
    session.fromVar (parse (R"({"channelPresets": []})"), false);
    EXPECT_TRUE (session.channelPresets.isEmpty());

    // Without the scenes flag the scenes stay; without scenes in the document one "Default".
    session.fromVar (parse (R"({"scenes": [], "sceneIndex": 0})"), false);
    EXPECT_EQ (session.scenes.size(), 2);
    session.fromVar (parse (R"({"mixerName": "X"})"), true);
    ASSERT_EQ (session.scenes.size(), 1);
    EXPECT_EQ (session.scenes[0]["name"].toString(), "Default");
    EXPECT_EQ (session.sceneIndex, 0);

    // The MIDI map is replaced only while outside data loads.
    session.loadExternal = false;
    // The map still holds 1 from the first document, as those since then had no "midiMap". With
    // the switch off the 2 is passed over; the switch is set by hand and has to be turned on again
    // for later loads.
    session.fromVar (parse (R"({"midiMap": {"k": 2}})"), false);
    session.loadExternal = true;
    EXPECT_EQ ((int) session.midiMap["k"], 1);
}

namespace
{
juce::MemoryBlock textBlock (const juce::String& text) { return { text.toRawUTF8(), text.getNumBytesAsUTF8() }; }

// One object with `n` distinct member names.
juce::String manyKeys (int n)
{
    // The names k0, k1 and so on must differ, as a repeated name would replace the earlier member
    // instead of adding one. With "mixerName" the object has n + 1 members.
    juce::MemoryOutputStream out;
    out << "{\"mixerName\": \"X\"";
    for (int i = 0; i < n; ++i)
        out << ", \"k" << i << "\": " << i;
    out << "}";
    return out.toString();
}
} // namespace

TEST_F (ReaderFixture, DamagedFilesChangeNothingAndSayWhy)
{
    session.loadDefaults();
    // Moves the mixer away from the default scene, so that a failed load which fell back to the
    // defaults would be noticed, and not only one that applied half a file.
    engine.channel (0).params.setClamped (ch::fader, -7.0f);
    session.mixerName = "KEEP";
    const auto good = Session::documentText (session.toVar (true));
    const auto before = stateOf (session);

    const auto dir = home.root.getChildFile ("files");
    dir.createDirectory();
    struct Case { const char* name; juce::MemoryBlock bytes; const char* says; };
    juce::MemoryBlock zeros (4096, true);
    const auto half = good.substring (0, good.length() / 2);
    const Case cases[] = {
        { "half.json", juce::MemoryBlock (half.toRawUTF8(), half.getNumBytesAsUTF8()), "JSON syntax: " },
        { "zeros.json", zeros, "no JSON" },
        { "array.json", juce::MemoryBlock ("[]", 2), "no JSON object" },
        { "text.json", juce::MemoryBlock ("{\"a\": 1,", 8), "JSON syntax: 1:" },
        // Shapes that JUCE's parser takes unbounded time over, misreads or overflows on.
        { "bom.json", juce::MemoryBlock ("\xef\xbb\xbf", 3), "no JSON" },
        { "keys.json", textBlock (manyKeys (200000)), "more than 500 members" },
        { "digits.json", textBlock ("{\"padsLevel\": " + juce::String::repeatedString ("9", 300) + "}"), "64-bit integer range" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto f = dir.getChildFile (c.name);
        f.replaceWithData (c.bytes.getData(), c.bytes.getSize());
        // Both ways of loading are tried, and the state is compared after each one. A file has to
        // be parsed in full before the first value is applied; otherwise the half file could leave
        // its first settings behind.
        for (const bool withScenes : { true, false })
        {
            const auto error = session.loadFile (f, withScenes);
            EXPECT_TRUE (error.contains (c.says)) << error;
            EXPECT_TRUE (error.contains (f.getFullPathName())) << error;
            EXPECT_EQ (stateOf (session), before);
        }
    }
    EXPECT_TRUE (session.loadFile (dir.getChildFile ("missing.json"), true).contains ("missing.json"));
    EXPECT_TRUE (session.loadFile (dir, true).isNotEmpty());
    EXPECT_EQ (stateOf (session), before);

    // The whole file reads as it was written.
    const auto whole = dir.getChildFile ("whole.json");
    whole.replaceWithText (good);
    engine.channel (0).params.setClamped (ch::fader, 3.0f);
    session.mixerName = "OTHER";
    EXPECT_TRUE (session.loadFile (whole, true).isEmpty());
    EXPECT_EQ (stateOf (session), before);
}

TEST_F (ReaderFixture, StartUpFallsBackToTheBackupThenTheDefaultScene)
{
    // No project yet: the default scene, nothing to say.
    EXPECT_TRUE (session.loadAtStartup().isEmpty());
    EXPECT_EQ (engine.channel (0).name, "MIC INPUT 1");

    // Two saves: the first project becomes the backup.
    session.mixerName = "FIRST";
    ASSERT_TRUE (session.save().isEmpty());
    session.mixerName = "SECOND";
    ASSERT_TRUE (session.save().isEmpty());
    ASSERT_TRUE (Session::backupFile().existsAsFile());

    {
        // Each stage builds a fresh engine and session, as a new start of the program would, so
        // only the files on disk carry over. The stages depend on their order: the damaged copy
        // made in the second one is counted again in the third.
        MixerEngine e2;
        Session s2 (e2);
        EXPECT_TRUE (s2.loadAtStartup().isEmpty());
        EXPECT_EQ (s2.mixerName, "SECOND");
    }

    // The main file damaged: the backup loads, the damaged file is kept aside and survives the
    // next save.
    const auto main = Session::stateFile();
    const juce::String damaged = "{\"mixerName\": \"BROKEN\", \"channels\": [";
    main.replaceWithText (damaged);
    {
        MixerEngine e2;
        Session s2 (e2);
        const auto said = s2.loadAtStartup();
        EXPECT_TRUE (said.contains (Session::backupFile().getFullPathName())) << said;
        EXPECT_EQ (s2.mixerName, "FIRST");
        const auto aside = main.getParentDirectory().findChildFiles (juce::File::findFiles, false, "native-state-damaged*.json");
        ASSERT_EQ (aside.size(), 1);
        EXPECT_TRUE (said.contains (aside[0].getFullPathName())) << said;
        EXPECT_EQ (aside[0].loadFileAsString(), damaged);
        // No main file is left at this point, since the damaged one was moved aside, so the save
        // has nothing to turn into a backup and "FIRST" stays.
        ASSERT_TRUE (s2.save().isEmpty());
        EXPECT_EQ (aside[0].loadFileAsString(), damaged);
        // The good backup stays the backup.
        juce::var backup;
        ASSERT_TRUE (juce::JSON::parse (Session::backupFile().loadFileAsString(), backup).wasOk());
        EXPECT_EQ (backup["mixerName"].toString(), "FIRST");
    }

    // Both damaged: the default scene, and the message says so.
    main.replaceWithText ("[1, 2");
    Session::backupFile().replaceWithText ("");
    {
        MixerEngine e2;
        Session s2 (e2);
        const auto said = s2.loadAtStartup();
        EXPECT_TRUE (said.isNotEmpty());
        EXPECT_EQ (s2.mixerName, "VELMO DIGITAL MIXER STREM");
        EXPECT_EQ (e2.channel (7).name, "LINE / MIC IN 8");
        EXPECT_FALSE (main.existsAsFile());
        // Two copies now: the second damaged file must get a name of its own and not overwrite the
        // first.
        EXPECT_EQ (main.getParentDirectory().findChildFiles (juce::File::findFiles, false, "native-state-damaged*.json").size(), 2);
    }

    // The damaged file moved aside and no save since: a good backup still loads.
    session.mixerName = "KEPT";
    ASSERT_TRUE (Session::backupFile().replaceWithText (Session::documentText (session.toVar (true))));
    {
        MixerEngine e2;
        Session s2 (e2);
        // The main file is absent here as on a first start, but with a backup present the loader
        // must take it and say so; on the first start it stayed silent.
        EXPECT_TRUE (s2.loadAtStartup().contains (Session::backupFile().getFullPathName()));
        EXPECT_EQ (s2.mixerName, "KEPT");
    }
}
