// The binding table in the project file: what is stored for each target, what a load keeps, and
// what a failed save shows.
#include "app/AppFixture.h"
#include "session/JsonInput.h"
#include "support/MessagePump.h"
#include "ui/Palette.h"

using namespace vx;
using vxtest::AppTest;

namespace
{
// These tests take the binding table both ways: from memory through saveNow and the project writer
// into the file, and from session.midiMap through loadMidiMap back into bindings. The last one
// puts a file where the data folder was and follows the dirty flag, the retry countdown and the
// status line. A save is complete only after the writer's flush, and its outcome is read after the
// message loop has run.
MainComponent::MidiBinding binding (std::atomic<float>* target, int kind, int extra = 0, int ch = 1)
{
    MainComponent::MidiBinding b;
    b.ch = ch;
    // All bindings made here share number 7. They go into the table directly, so learning's rule
    // of one binding per address drops none of them.
    b.num = 7;
    b.target = target;
    b.kind = kind;
    b.extra = extra;
    // Kind 1 is a fader with its range in dB; the other kinds get 0 to 1.
    b.min = kind == 1 ? -90.0f : 0.0f;
    b.max = kind == 1 ? 10.0f : 1.0f;
    b.label = "Label";
    return b;
}

juce::var savedMap (MainComponent& m, const vxtest::AppHome& home)
{
    m.saveNow();
    // saveNow leaves the writing to projectWriter; without the flush the read below could find the
    // file of an earlier save.
    m.projectWriter.flush();
    juce::var doc;
    readJsonFileBounded (home.projectFile(), doc);
    return doc["midiMap"];
}
} // namespace

TEST_F (AppTest, BindingsAreStoredByWhereTheirTargetLivesAndComeBack)
{
    auto& m = start();
    // Checked before the size, since a missing table would read as a void var, whose size() is 0
    // too.
    EXPECT_TRUE (savedMap (m, home).isArray());
    EXPECT_EQ (savedMap (m, home).size(), 0) << "an empty table saves an empty array";

    m.bindings = { binding (&m.engine.channel (3).params.v[ch::mute], 2),
                   binding (&m.engine.bus (0).params.v[ch::fader], 1),
                   binding (nullptr, 3, 5),
                   binding (nullptr, 4, 9, -1),
                   binding (&m.engine.masterRack.v[ms::masterFader], 1),
                   binding (&m.engine.fxRack.v[fx::delayBpm], 0) };
    const auto map = savedMap (m, home);
    ASSERT_EQ (map.size(), 6);
    // The bus fader is still written, with an empty path, so six entries are saved and it is the
    // load that drops it.
    const char* paths[] = { "ch:3:mute", "", "pad:5", "action:9", "master:masterFader", "fx:delayBpm" };
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (map[i]["path"].toString(), paths[i]) << i;
    EXPECT_EQ ((int) map[0]["ch"], 1);
    EXPECT_EQ ((int) map[3]["ch"], -1);

    // Loaded back: the bus fader, which has no path, is gone; the rest are where they were.
    m.session.midiMap = map;
    m.loadMidiMap();
    ASSERT_EQ (m.bindings.size(), 5u);
    // Entries after the dropped one move up by one: saved entry 2, the pad, is now binding 1, and
    // saved entry 4, the master fader, is binding 3.
    EXPECT_EQ (m.bindings[0].target, &m.engine.channel (3).params.v[ch::mute]);
    EXPECT_EQ (m.bindings[1].target, nullptr);
    EXPECT_EQ (m.bindings[1].extra, 5);
    EXPECT_EQ (m.bindings[3].target, &m.engine.masterRack.v[ms::masterFader]);
}

TEST_F (AppTest, LoadingKeepsOnlyEntriesThatResolveAndAreSane)
{
    auto& m = start();
    // Leaves channels 0 and 1, so "ch:1" names the last live channel and "ch:3" one that is gone.
    while (m.engine.numChannels.load() > 2)
        m.engine.removeChannel (m.engine.numChannels.load() - 1);
    const auto entry = [] (const char* path, int ch, int kind, int extra, double min, double max) {
        // The returned var takes a counted reference to the object, which frees it with the last
        // copy.
        auto* o = new juce::DynamicObject();
        o->setProperty ("path", path);
        o->setProperty ("ch", ch);
        o->setProperty ("num", 7);
        o->setProperty ("note", false);
        o->setProperty ("kind", kind);
        o->setProperty ("extra", extra);
        o->setProperty ("min", min);
        o->setProperty ("max", max);
        o->setProperty ("label", "x");
        return juce::var (o);
    };
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        juce::var entry;
        bool kept;
    };
    // Limits are tried from both sides: MIDI channel 16 stays while 17 and 0 go, pad 31 stays and
    // 32 goes, action 10 stays and 11 goes. Pads and actions are found by extra, so their path may
    // be anything. Five of the fifteen entries are kept.
    const Case cases[] = {
        { entry ("ch:1:mute", 1, 2, 0, 0, 1), true },
        { entry ("ch:1:mute", 1, 2, 0, 0, 1), true }, // duplicates stay
        { entry ("ch:3:fader", 1, 1, 0, -90, 10), false }, // only 2 channels live
        { entry ("ch:1:nosuchkey", 1, 0, 0, 0, 1), false },
        { entry ("ch:1", 1, 0, 0, 0, 1), false },
        { entry ("master:masterFader", 16, 1, 0, -90, 10), true },
        { entry ("master:masterFader", 17, 1, 0, -90, 10), false },
        { entry ("master:masterFader", 0, 1, 0, -90, 10), false },
        { entry ("fx:delayBpm", 1, 5, 0, 0, 1), false },
        { entry ("fx:delayBpm", 1, 0, 0, -inf, 1), false },
        { entry ("", 1, 3, 31, 0, 1), true },
        { entry ("", 1, 3, 32, 0, 1), false },
        { entry ("whatever", -1, 4, 10, 0, 1), true },
        { entry ("", -1, 4, 11, 0, 1), false },
        { juce::var ("not an object"), false },
    };
    juce::Array<juce::var> map;
    int kept = 0;
    for (const auto& c : cases)
    {
        map.add (c.entry);
        kept += c.kept ? 1 : 0;
    }
    m.session.midiMap = map;
    m.loadMidiMap();
    EXPECT_EQ ((int) m.bindings.size(), kept);

    m.session.midiMap = juce::var ("not an array");
    m.loadMidiMap();
    // The bindings of the load before are gone as well: a table that cannot be read empties the
    // list instead of leaving the old one.
    EXPECT_TRUE (m.bindings.empty());
}

TEST_F (AppTest, AReadOnlyRunSavesNothingAndAFailedSaveShowsOnceAndRetries)
{
    auto& m = start();
    // Writes the file once, so there is a modification time for the read-only save to leave
    // unchanged.
    m.saveNow();
    m.projectWriter.flush();
    const auto project = home.projectFile();
    ASSERT_TRUE (project.existsAsFile());
    const auto time = project.getLastModificationTime();
    MainComponent::readOnly = true;
    m.saveNow();
    m.projectWriter.flush();
    EXPECT_EQ (project.getLastModificationTime(), time);
    MainComponent::readOnly = false;

    // The data folder cannot be written: one red line, the edit kept and tried again.
    const auto folder = project.getParentDirectory();
    const auto aside = folder.getSiblingFile ("aside");
    ASSERT_TRUE (folder.moveFileTo (aside));
    // With a plain file under the folder's name no project file can be created below it, even by
    // root, whom folder permissions would not stop.
    ASSERT_TRUE (folder.replaceWithText ("a file where the folder was"));
    m.lblStatus.setText ({}, juce::dontSendNotification);
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        m.saveNow();
        m.projectWriter.flush();
        vxtest::pumpFor (50);
        EXPECT_TRUE (m.dirty) << attempt;
        EXPECT_GT (m.autosaveCountdown, 20) << "tried again about a second later (the timer may have ticked)";
        if (attempt == 0)
        {
            EXPECT_TRUE (m.lblStatus.getText().isNotEmpty());
            EXPECT_EQ (m.lblStatus.findColour (juce::Label::textColourId), Col::red);
            // A marker: if the second failure wrote its message again, this text would be lost.
            m.lblStatus.setText ("other", juce::dontSendNotification);
        }
    }
    EXPECT_EQ (m.lblStatus.getText(), "other") << "shown once per run of failures";

    // Writable again: the next save clears the run, and a later failure shows again.
    folder.deleteFile();
    // Works only once the plain file is deleted, as it holds the folder's name.
    aside.moveFileTo (folder);
    // Ticks the countdown down by hand instead of waiting for the real timer, and stops as soon as
    // a save has cleared dirty.
    for (int i = 0; i < 31 && m.dirty; ++i)
        m.timerCallback();
    m.projectWriter.flush();
    vxtest::pumpFor (50);
    EXPECT_FALSE (m.dirty);
    EXPECT_FALSE (m.saveFailureShown);
}
