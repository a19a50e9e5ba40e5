// The session document: its keys and forms, the value forms of the parameter kinds, and the
// project file's save with its backup.
#include "session/AtomicFile.h"
#include "session/HostFixture.h"
#include "session/JsonInput.h"
#include "session/Prefs.h"
#include "session/Session.h"

#include <regex>

using namespace vx;

namespace
{
// Gives the property names in the order they were added, which JUCE's property set keeps, so an
// array comparison checks order as well as presence. A value that is no object gives an empty
// list, and the comparison then fails without a crash.
juce::StringArray keysOf (const juce::var& v)
{
    juce::StringArray keys;
    if (auto* o = v.getDynamicObject())
        for (const auto& p : o->getProperties())
            keys.add (p.name.toString());
    return keys;
}

// The base is built before `session` and destroyed after it, so the engine and host that the
// session points to outlive it.
struct SessionFixture : vxtest::HostFixture
{
    Session session { engine };

    SessionFixture() { session.host = &host; }
};

} // namespace

TEST_F (SessionFixture, StartsWithItsInitialValues)
{
    EXPECT_EQ (session.mixerName, "VELMO DIGITAL MIXER STREM");
    EXPECT_EQ (session.liveStreamingPlatform, "TikTok Live Studio");
    EXPECT_TRUE (session.scenes.isEmpty());
    EXPECT_EQ (session.sceneIndex, 0);
    EXPECT_TRUE (session.midiMap.isVoid());
    EXPECT_TRUE (session.writeExternal);
    EXPECT_TRUE (session.loadExternal);
    // Comparing addresses shows that the session works on the fixture's own engine and not on a
    // copy.
    EXPECT_EQ (&session.engine, &engine);
    EXPECT_EQ (Session::stateFile(), appDataDir().getChildFile ("native-state.json"));
}

TEST_F (SessionFixture, DocumentKeysComeInOrder)
{
    const auto withScenes = session.toVar (true);
    // The exact comparison fails on a missing, an extra or a moved key, so a new document key has
    // to be entered here at its place.
    EXPECT_EQ (keysOf (withScenes),
               juce::StringArray ({ "mixerName", "app", "timestamp", "config", "masterRack", "fxRack", "channels", "buses",
                                    "masterInserts", "pads", "padsLevel", "channelPresets", "masterPreset", "midiMap",
                                    "scenes", "sceneIndex", "deviceState" }));
    EXPECT_EQ (withScenes["app"].toString(), "Velmo Digital Vorid (JUCE)");
    EXPECT_EQ (keysOf (withScenes["config"]), juce::StringArray ({ "liveStreamingPlatform", "sampleRate", "bufferSize" }));
    EXPECT_EQ (withScenes["masterInserts"].size(), 2);

    // Without scenes only the two scene keys are expected to go; `deviceState`, which follows
    // them, must stay.
    const auto noScenes = session.toVar (false);
    EXPECT_FALSE (noScenes.hasProperty ("scenes"));
    EXPECT_FALSE (noScenes.hasProperty ("sceneIndex"));
    EXPECT_TRUE (noScenes.hasProperty ("deviceState"));

    // ISO 8601 local time with milliseconds and the UTC offset.
    const std::regex iso (R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(Z|[+-]\d\d:\d\d))");
    EXPECT_TRUE (std::regex_match (withScenes["timestamp"].toString().toStdString(), iso)) << withScenes["timestamp"].toString();
}

TEST_F (SessionFixture, OneLiveChannelAndSixBuses)
{
    // Removes from the end until one channel is left, whatever number the engine starts with.
    // Channel 0 is never removed.
    while (engine.numChannels.load() > 1)
        engine.removeChannel (engine.numChannels.load() - 1);
    const auto doc = session.toVar (false);
    ASSERT_EQ (doc["channels"].size(), 1);
    EXPECT_EQ ((int) doc["channels"][0]["id"], 1);
    ASSERT_EQ (doc["buses"].size(), 6);
    for (int j = 0; j < 6; ++j)
    {
        const auto bus = doc["buses"][j];
        // Bus ids run from 100 to 105 while the single channel has id 1, so the two kinds differ
        // by id as well as by array.
        EXPECT_EQ ((int) bus["id"], 100 + j);
        EXPECT_FALSE (bus.hasProperty ("inputCh"));
        EXPECT_FALSE (bus.hasProperty ("inputStereo"));
        EXPECT_FALSE (bus.hasProperty ("output"));
        EXPECT_TRUE (bus.hasProperty ("type"));
    }
    EXPECT_FALSE (doc["channels"][0].hasProperty ("output"));
}

TEST_F (SessionFixture, StripFormsAndNestedObjectPlaces)
{
    // The last argument picks the form: false gives the full strip of the document, true the scene
    // form compared further down.
    const auto full = session.stripToVar (engine.channel (0), 1, false);
    const auto keys = keysOf (full);
    // Nested objects stand at a fixed place among the plain keys: `sendPre` directly after
    // `monSend`, and `send0` directly after `duckTarget`.
    EXPECT_EQ (keys.indexOf ("sendPre"), keys.indexOf ("monSend") + 1);
    EXPECT_EQ (keys.indexOf ("send0"), keys.indexOf ("duckTarget") + 1);
    EXPECT_EQ (keysOf (full["sendPre"]), juce::StringArray ({ "rev", "dly", "harm", "cho" }));
    EXPECT_EQ (keysOf (full["send3"]), juce::StringArray ({ "dest", "level", "pre", "mute" }));
    EXPECT_EQ (keys[keys.size() - 1], "type");
    EXPECT_TRUE (keys.contains ("safe"));
    EXPECT_FALSE (keys.contains ("output"));
    const int id = keys.indexOf ("id");
    // Joins eight keys starting at `id`. As `type` is also the last key, a key slipped in anywhere
    // in this tail changes the string.
    EXPECT_EQ (keys.joinIntoString (",", id, 8), "id,name,color,icon,preset,insertOrder,inserts,type");
    EXPECT_EQ (full["inserts"].size(), 8);

    const auto scene = session.stripToVar (engine.channel (0), 1, true);
    EXPECT_FALSE (scene.hasProperty ("safe"));
    EXPECT_FALSE (scene.hasProperty ("type"));
    // 95 rows become 86 plain keys and 12 nested objects; minus "output"; plus id..inserts.
    EXPECT_EQ (keysOf (scene).size(), keys.size() - 2);
}

TEST_F (SessionFixture, ValuesTakeTheirKindsForm)
{
    auto& c = engine.channel (0);
    // `written` holds a typed value, as the kind of JSON value matters as much as its size: a
    // switch must become a bool, a whole-number parameter an int and a continuous one a double.
    struct Case { int row; float stored; juce::var written; };
    const Case cases[] = {
        { ch::mute, 0.49f, false },     { ch::mute, 0.5f, true },         { ch::directOut, 2.5f, 3 },
        { ch::directOut, -0.5f, -1 },   { ch::directOut, -1.5f, -2 },     { ch::fader, 0.8f, (double) 0.8f },
    };
    for (const auto& k : cases)
    {
        // Switches turn on from 0.5 upwards, and whole numbers round halves away from zero: 2.5
        // gives 3, -0.5 gives -1 and -1.5 gives -2. The fader is expected as the float 0.8 widened
        // to double, which is not the same number as the double 0.8.
        c.params.v[k.row].store (k.stored);
        const auto v = session.stripToVar (c, 1, false)[chDefs[k.row].key];
        EXPECT_TRUE (v.equalsWithSameType (k.written)) << chDefs[k.row].key << " " << k.stored << " -> " << v.toString();
    }
    // A choice is written by name, and an index outside the list must still give one: 7 ends at
    // `pingpong`, -3 at `digital`.
    engine.fxRack.v[fx::delayMode].store (7.0f);
    EXPECT_EQ (session.snapshot()["fxRack"]["delayMode"].toString(), "pingpong");
    engine.fxRack.v[fx::delayMode].store (-3.0f);
    EXPECT_EQ (session.snapshot()["fxRack"]["delayMode"].toString(), "digital");
}

TEST_F (SessionFixture, InsertOrderNamesAreClamped)
{
    auto& c = engine.channel (0);
    // The order has twelve entries, so 14 is pulled down to index 11, `slot7`, and -2 up to index
    // 0, `gate`.
    c.insertOrder[0] = 14;
    c.insertOrder[1] = -2;
    const auto order = session.stripToVar (c, 1, false)["insertOrder"];
    ASSERT_EQ (order.size(), 12);
    EXPECT_EQ (order[0].toString(), "slot7");
    EXPECT_EQ (order[1].toString(), "gate");
}

TEST_F (SessionFixture, WithoutExternalDataNoTimestampMidiMapOrPlugin)
{
    // An empty string means the plugin loaded. The test stops otherwise, since an empty slot would
    // lack the plugin keys for the wrong reason.
    ASSERT_EQ (load (engine.channel (0).inserts[1], vxtest::systemDelay()), "");
    ASSERT_EQ (load (engine.masterInserts[0], vxtest::systemDelay()), "");
    // The map starts void, so it needs a value before its absence from the document can prove
    // anything.
    session.midiMap = juce::var (new juce::DynamicObject());
    // With external data still on, the keys do appear, which shows that the later absence comes
    // from `writeExternal`.
    EXPECT_TRUE (session.toVar (false)["channels"][0]["inserts"][1].hasProperty ("plugin"));
    EXPECT_TRUE (session.toVar (false)["masterInserts"][0].hasProperty ("pluginState"));

    session.writeExternal = false;
    const auto doc = session.toVar (false);
    EXPECT_FALSE (doc.hasProperty ("timestamp"));
    EXPECT_FALSE (doc.hasProperty ("midiMap"));
    // Searching the text covers nesting at any depth. The colon in each pattern limits the match
    // to keys, because `plugin` is also a legitimate value of `type`.
    const auto text = juce::JSON::toString (doc, true);
    for (const char* key : { "\"plugin\":", "\"pluginState\":", "\"pluginName\":" })
        EXPECT_FALSE (text.contains (key)) << key;
    // The slot is still recorded as holding a plugin; only the plugin's own data is left out.
    EXPECT_EQ (doc["masterInserts"][0]["type"].toString(), "plugin");
}

TEST_F (SessionFixture, PadsInUseAreWrittenEmptyOnesToo)
{
    // `padCount` sets the length of the array, so unused pads keep their place and pad 2 is found
    // at index 2.
    engine.padCount = 8;
    engine.pads[2].name = "Kick";
    engine.pads[2].note = 36;
    const auto pads = session.toVar (false)["pads"];
    ASSERT_EQ (pads.size(), 8);
    EXPECT_EQ (keysOf (pads[0]), juce::StringArray ({ "name", "path", "icon", "gain", "loop", "choke", "velocity", "note",
                                                      "mode", "start", "end" }));
    EXPECT_EQ (pads[0]["name"].toString(), "");
    EXPECT_EQ (pads[0]["path"].toString(), "");
    EXPECT_EQ (pads[2]["name"].toString(), "Kick");
    EXPECT_EQ ((int) pads[2]["note"], 36);
}

TEST_F (SessionFixture, SnapshotHoldsRacksChannelsAndBusesInSceneForm)
{
    const auto snap = session.snapshot();
    EXPECT_EQ (keysOf (snap), juce::StringArray ({ "masterRack", "fxRack", "channels", "buses" }));
    EXPECT_EQ (keysOf (snap["masterRack"]).size(), kNumMasterParams);
    EXPECT_EQ (keysOf (snap["fxRack"]).size(), kNumFxParams);
    EXPECT_EQ (snap["channels"].size(), engine.numChannels.load());
    // The missing `type` and `safe` mark the scene form, in which the snapshot writes its strips.
    EXPECT_FALSE (snap["channels"][0].hasProperty ("type"));
    EXPECT_FALSE (snap["buses"][0].hasProperty ("safe"));
}

//----------------------------------------------------------------------------------------------
// The project file.

namespace
{
// Reads through the bounded JSON reader, whose empty result means success. The marker matches no
// name used in these tests, so a missing or damaged file cannot pass for a good one.
juce::String readMixerName (const juce::File& f)
{
    juce::var v;
    return readJsonFileBounded (f, v).isEmpty() ? v["mixerName"].toString() : juce::String ("<unreadable>");
}
} // namespace

TEST_F (SessionFixture, SaveWritesCrLfJsonAndKeepsThePreviousGoodFile)
{
    session.mixerName = "FIRST";
    ASSERT_EQ (session.save(), "");
    const auto text = Session::stateFile().loadFileAsString();
    EXPECT_TRUE (text.contains ("\r\n"));
    // Once the CR LF pairs are taken out, any line feed left over would be a bare one.
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n'));
    // The first save has no previous file to keep, so no backup appears.
    EXPECT_FALSE (Session::backupFile().exists());
    EXPECT_EQ (readMixerName (Session::stateFile()), "FIRST");

    session.mixerName = "SECOND";
    ASSERT_EQ (session.save(), "");
    EXPECT_EQ (readMixerName (Session::stateFile()), "SECOND");
    EXPECT_EQ (readMixerName (Session::backupFile()), "FIRST");

    // A damaged project file is not allowed to replace the good backup.
    Session::stateFile().replaceWithText ("{\"mixerName\": \"DAMA");
    session.mixerName = "THIRD";
    ASSERT_EQ (session.save(), "");
    EXPECT_EQ (readMixerName (Session::stateFile()), "THIRD");
    // Had the previous file been readable, the backup would now hold SECOND. Since it was cut
    // short, FIRST stays as the last good copy.
    EXPECT_EQ (readMixerName (Session::backupFile()), "FIRST");
}

TEST_F (SessionFixture, FailedSaveReportsAndLeavesFileAndBackupIntact)
{
    session.mixerName = "FIRST";
    ASSERT_EQ (session.save(), "");
    session.mixerName = "SECOND";
    ASSERT_EQ (session.save(), "");

    // Cut short during the backup's write, then during the project file's own write.
    for (const bool stopBackup : { true, false })
    {
        // The longer name makes the new document larger than the previous file, so that a
        // limit of that file's size lets the backup through and stops the main write.
        session.mixerName = "LOST" + juce::String::repeatedString ("x", 1000);
        // A limit of 0 stops the backup. In the second pass the limit equals the size of the
        // previous file, which the backup just fits and the longer document exceeds.
        limitAtomicWritesForTests (stopBackup ? 0 : Session::stateFile().getSize());
        const auto error = session.save();
        // Lifted before the checks, since the limit is set by a free function and would otherwise
        // cut later saves too.
        limitAtomicWritesForTests (-1);
        EXPECT_TRUE (error.isNotEmpty()) << stopBackup;
        EXPECT_EQ (readMixerName (Session::stateFile()), "SECOND") << stopBackup;
        // The backup is written before the project file. Stopped there, it still holds FIRST; when
        // only the main write fails, it has already taken SECOND. The passes must run in this
        // order, as the second one replaces FIRST.
        EXPECT_EQ (readMixerName (Session::backupFile()), stopBackup ? "FIRST" : "SECOND") << stopBackup;
    }
}

TEST_F (SessionFixture, SaveIntoAFolderThatCannotExistReportsAnError)
{
    appDataDir().getParentDirectory().createDirectory();
    appDataDir().deleteRecursively();
    // A plain file now has the folder's name, so the folder cannot be created. The parent was made
    // first so that this file can be written.
    ASSERT_TRUE (appDataDir().replaceWithText ("not a folder"));
    EXPECT_TRUE (session.save().isNotEmpty());
    // The failed save must not clear away what stands in its path.
    EXPECT_EQ (appDataDir().loadFileAsString(), "not a folder");
    appDataDir().deleteFile(); // the host's shutdown writes its list into the folder again
    appDataDir().createDirectory();
}

// A project the reader would refuse at the next start (here more values than it takes) is not
// written: the previous file and its backup stay, and the save says why.
TEST_F (SessionFixture, ADocumentBeyondTheReadersLimitsIsNotWritten)
{
    session.mixerName = "FIRST";
    ASSERT_EQ (session.save(), "");
    session.mixerName = "SECOND";
    ASSERT_EQ (session.save(), "");

    juce::Array<juce::var> values;
    // Fills the array with void values, which count like others. The array alone reaches the
    // limit, and the rest of the document takes it over.
    values.resize ((int) kMaxJsonValues);
    session.channelPresets = values;
    session.mixerName = "TOO LARGE";
    const auto error = session.save();
    EXPECT_TRUE (error.contains ("more than 1000000 values")) << error;
    EXPECT_EQ (readMixerName (Session::stateFile()), "SECOND");
    // FIRST in the backup shows that the limits are checked before the backup step, which would
    // have put SECOND there.
    EXPECT_EQ (readMixerName (Session::backupFile()), "FIRST");
}
