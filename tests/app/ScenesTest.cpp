// Scenes on the running console: recall with the SAFE count, stepping round the list, the scene
// box and its changed marker, new scenes through the dialog typed into by keys, export and
// import of whole projects, undo and redo, templates and the import of other files' scenes.
// Files from outside are also tried damaged: a clear line, and nothing changes.
#include "app/AppFixture.h"
#include "console/ChannelStripFixture.h"
#include "engine/Hooks.h"
#include "session/JsonInput.h"
#include "support/MessagePump.h"
#include "ui/Palette.h"

using namespace vx;
using vxtest::AppTest;

namespace
{
// Tests read the colour as well as the words, since it carries the outcome: green for done, red
// for a failed or refused file, accent when an import found nothing to take.
juce::Colour statusColour (MainComponent& m) { return m.lblStatus.findColour (juce::Label::textColourId); }

// Three scenes "A", "B", "C" whose channel 1 faders are -10, -20 and -30 dB; "C" is current.
void threeScenes (MainComponent& m)
{
    m.session.scenes.clear();
    // The fader is set before addScene because the scene stores the mixer as it stands at that
    // call. After the loop the mixer still holds -30 dB, matching "C", the last scene added. Just
    // the first element spells out std::pair; the braced ones take their type from it.
    for (auto [name, db] : { std::pair { "A", -10.0f }, { "B", -20.0f }, { "C", -30.0f } })
    {
        m.engine.channel (0).params.setClamped (ch::fader, db);
        m.session.addScene (name);
    }
    // The list was changed directly in the session, so the scene box has to be rebuilt before a
    // test reads or clicks it.
    m.refreshScenes();
}

// Engine channels count from 0, so this is the strip users call channel 1 and the project files
// store with "id": 1.
float fader0 (MainComponent& m) { return m.engine.channel (0).params.get (ch::fader); }

juce::AlertWindow* newestAlert()
{
    auto& desktop = juce::Desktop::getInstance();
    // JUCE keeps the frontmost desktop component at the highest index, so searching downwards
    // finds the latest dialog first. The result is null when no alert is open; callers that go on
    // to use it must check.
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)))
            return alert;
    return nullptr;
}

juce::File writeText (const juce::File& file, const juce::String& text)
{
    // The folders under the test's home may not exist yet, and writing does not create them. The
    // file is returned even after a failed write, which is recorded as a test failure, so calls
    // can be nested inside an import.
    file.getParentDirectory().createDirectory();
    EXPECT_TRUE (file.replaceWithText (text));
    return file;
}

// A project file text with a fader for channel 1 and the scenes named.
juce::String projectText (float fader, const juce::StringArray& scenes, const juce::String& extra = {})
{
    juce::String list;
    for (auto& s : scenes)
        list << (list.isEmpty() ? "" : ",") << R"({"name": ")" << s << R"(", "snap": {"channels": []}})";
    // "extra" lands after the scenes array and inside the outer object, so it must begin with a
    // comma. Scene names go in unescaped: a quote or backslash in one would make the text invalid
    // JSON.
    return R"({"channels": [{"id": 1, "name": "IMPORTED", "fader": )" + juce::String (fader) + R"(}], "scenes": [)"
           + list + "]" + extra + "}";
}
} // namespace

TEST_F (AppTest, RecallAppliesTheSceneAroundSafeChannelsAndIgnoresIndicesOutsideTheList)
{
    auto& m = start();
    threeScenes (m);
    // A marker text: if it is still there after a call, that call reported nothing. Other tests
    // here use it the same way.
    m.setStatus ("before", Col::cyan);
    // The valid indices are 0 to 2, so these are the nearest values outside at each end.
    for (int index : { -1, 3 })
    {
        m.recallScene (index);
        EXPECT_EQ (m.lblStatus.getText(), "before") << index;
        EXPECT_EQ (m.session.sceneIndex, 2);
        EXPECT_FLOAT_EQ (fader0 (m), -30.0f);
    }

    m.recallScene (1);
    EXPECT_FLOAT_EQ (fader0 (m), -20.0f);
    EXPECT_EQ (m.session.sceneIndex, 1);
    // Box ids are the scene index plus one, because JUCE uses id 0 for "nothing selected". Index 1
    // is therefore id 2.
    EXPECT_EQ (m.sceneBox.getSelectedId(), 2);
    EXPECT_EQ (m.lblStatus.getText(), "Scene \"B\" dipanggil");
    EXPECT_EQ (statusColour (m), Col::green);
    EXPECT_TRUE (m.dirty) << "the model-changed hook ran";

    // Two SAFE channels keep their values and are counted.
    m.engine.channel (0).params.setClamped (ch::safe, 1.0f);
    // Channel 4 has the same fader in all three scenes, yet it is counted below: the number is of
    // channels marked SAFE, not of values the recall would have changed. Channel 1 stays at -20 dB
    // although "A" holds -10.
    m.engine.channel (3).params.setClamped (ch::safe, 1.0f);
    m.recallScene (0);
    EXPECT_FLOAT_EQ (fader0 (m), -20.0f);
    EXPECT_EQ (m.lblStatus.getText(), "Scene \"A\" dipanggil - 2 channel SAFE tidak diubah");
}

TEST_F (AppTest, ActionsButtonsAndTheSceneBoxStepRoundTheList)
{
    auto& m = start();
    threeScenes (m);
    struct Step { std::function<void()> run; int index; };
    // Each step starts where the one before it ended, so their order matters. Starting from index
    // 2 the path is 0, 2, 1, 2, 0, which crosses the end of the list in both directions.
    const Step steps[] = {
        { [&] { m.performAction (1); }, 0 }, // the last scene goes on to the first
        { [&] { m.performAction (0); }, 2 }, // and back
        { [&] { m.btnPrev.triggerClick(); }, 1 },
        { [&] { m.btnNext.triggerClick(); }, 2 },
        { [&] { m.sceneBox.setSelectedId (1); }, 0 },
    };
    for (const auto& step : steps)
    {
        step.run();
        // triggerClick and the box's change notification are delivered as messages, so the recall
        // happens only once the message loop has run. performAction shares the wait for simplicity
        // of the loop.
        vxtest::pumpFor (20);
        EXPECT_EQ (m.session.sceneIndex, step.index);
        // Ties the index to the mixer: index 2 must give -10 * 3 = -30 dB, so a step that moved
        // the index without recalling the scene fails here.
        EXPECT_FLOAT_EQ (fader0 (m), -10.0f * (float) (step.index + 1));
    }
    for (auto* c : std::initializer_list<juce::Component*> { &m.btnPrev, &m.btnNext, &m.sceneBox, &m.btnSavePreset,
                                                              &m.btnNew, &m.btnImport, &m.btnExport })
        EXPECT_TRUE (c->isEnabled());
}

TEST_F (AppTest, SceneBoxNumbersTheScenesAndTheCaptionMarksAChangeUntilItIsSaved)
{
    auto& m = start();
    threeScenes (m);
    ASSERT_EQ (m.sceneBox.getNumItems(), 3);
    EXPECT_EQ (m.sceneBox.getItemText (0), "1. A");
    EXPECT_EQ (m.sceneBox.getItemText (2), "3. C");
    EXPECT_EQ (m.sceneBox.getSelectedId(), 3);
    EXPECT_EQ (m.btnSavePreset.getButtonText(), "SAVE PRESET");
    EXPECT_EQ (m.btnSavePreset.findColour (juce::TextButton::textColourOffId), Col::muted);

    m.engine.channel (0).params.setClamped (ch::fader, -3.0f);
    notifyChanged();
    EXPECT_EQ (m.btnSavePreset.getButtonText(), "SAVE PRESET") << "shown at the autosave, not before";
    // The ticks are called by hand, so no real time passes. The loop ends when the autosave clears
    // the dirty flag, and the limit of 31 turns an autosave that never comes into a failed check
    // instead of a hang.
    for (int i = 0; i < 31 && m.dirty; ++i)
        m.timerCallback();
    EXPECT_EQ (m.btnSavePreset.getButtonText(), "SAVE PRESET *");
    EXPECT_EQ (m.btnSavePreset.findColour (juce::TextButton::textColourOffId), Col::accent);

    // Calling onClick directly runs the handler at once, so the checks below need no message
    // pumping, unlike after triggerClick.
    m.btnSavePreset.onClick();
    EXPECT_EQ (m.btnSavePreset.getButtonText(), "SAVE PRESET");
    EXPECT_EQ (m.lblStatus.getText(), "Preset \"C\" disimpan.");
    // The scenes are part of the project, so storing one makes the project dirty again even though
    // the autosave has just cleared the flag.
    EXPECT_TRUE (m.dirty);
    EXPECT_FLOAT_EQ ((float) m.session.scenes[2]["snap"]["channels"][0]["fader"], -3.0f);
}

TEST_F (AppTest, NewSceneDialogIsTypedIntoByKeysAndAnEmptyNameCreatesNothing)
{
    auto& m = start();
    m.stopTimer(); // its autosave would take the mark the new scene sets
    threeScenes (m);
    m.setSize (1200, 780);
    vxtest::OnScreen shown (m);

    m.newScene();
    auto* alert = newestAlert();
    ASSERT_NE (alert, nullptr);
    ASSERT_EQ (alert, m.alertWindow.get());
    EXPECT_EQ (alert->getName(), "Scene baru");
    // The suggested name is the number of scenes plus one: three exist, so it offers "Scene 4".
    EXPECT_EQ (alert->getTextEditorContents ("name"), "Scene 4");
    alert->getTextEditor ("name")->setText ("");
    alert->exitModalState (1);
    // The modal result arrives through the message loop. Until alertWindow is cleared the answer
    // has not been handled, and an unchanged scene count would prove nothing.
    ASSERT_TRUE (vxtest::pumpUntil ([&] { return m.alertWindow == nullptr; }));
    EXPECT_EQ (m.session.scenes.size(), 3);

    // Typed through the window's peer: select all, a name, Return.
    m.newScene();
    // The first dialog is gone and its pointer dangles, so the new one has to be looked up again.
    alert = newestAlert();
    ASSERT_NE (alert, nullptr);
    vxtest::pumpFor (100);
    auto* editor = alert->getTextEditor ("name");
    vxtest::PeerMouse mouse (*alert);
    // The click gives the text field keyboard focus; the keys below are sent to the window and
    // reach whichever component holds it.
    mouse.click (mouse.centreOf (*editor));
    auto& peer = *alert->getPeer();
    // Selects the suggested name so that the first typed letter replaces it. Without this the
    // result would mix "Scene 4" with "Opening".
    peer.handleKeyPress (juce::KeyPress ('a', juce::ModifierKeys::ctrlModifier, 'a'));
    for (auto c : juce::String ("Opening"))
        peer.handleKeyPress (juce::KeyPress ((int) c, {}, c));
    vxtest::pumpFor (50);
    EXPECT_EQ (editor->getText(), "Opening");
    vxtest::savePng (alert->createComponentSnapshot (alert->getLocalBounds()), "new-scene-dialog.png");
    peer.handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (vxtest::pumpUntil ([&] { return m.alertWindow == nullptr; }));

    ASSERT_EQ (m.session.scenes.size(), 4);
    EXPECT_EQ (m.session.scenes[3]["name"].toString(), "Opening");
    EXPECT_EQ (m.session.sceneIndex, 3);
    EXPECT_EQ (m.sceneBox.getText(), "4. Opening");
    EXPECT_EQ (m.lblStatus.getText(), "Scene dibuat.");
    EXPECT_TRUE (m.dirty);

    // Escape cancels.
    m.newScene();
    newestAlert()->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
    ASSERT_TRUE (vxtest::pumpUntil ([&] { return m.alertWindow == nullptr; }));
    EXPECT_EQ (m.session.scenes.size(), 4);
}

TEST_F (AppTest, ExportWritesTheJsonTwinAsksBeforeReplacingItAndShowsAFailedWrite)
{
    auto& m = start();
    threeScenes (m);
    const auto folder = home.root.getChildFile ("out");
    folder.createDirectory();
    juce::String asked;
    // The hook answers in place of the file chooser. It returns a ".txt" name on purpose, to show
    // that the export writes "show.json" instead and leaves no "show.txt" behind.
    m.answerFileDialog = [&] (const juce::String& title)
    {
        asked = title;
        return folder.getChildFile ("show.txt");
    };

    m.btnExport.triggerClick();
    vxtest::pumpFor (20);
    EXPECT_EQ (asked, "Export scene");
    const auto written = folder.getChildFile ("show.json");
    EXPECT_FALSE (folder.getChildFile ("show.txt").exists());
    EXPECT_EQ (m.lblStatus.getText(), "Scene diexport: " + written.getFullPathName());
    EXPECT_EQ (statusColour (m), Col::green);
    juce::var file;
    ASSERT_EQ (readJsonFileBounded (written, file), "");
    EXPECT_EQ (file["scenes"].size(), 3);
    EXPECT_TRUE (written.loadFileAsString().contains ("\r\n"));

    // The twin is there now: Cancel leaves it, OK replaces it.
    ASSERT_TRUE (written.replaceWithText ("{\"keep\": 1}"));
    // Cancel has to come first: it must leave the marker text in place for the second round, where
    // OK overwrites it.
    for (int answer : { 0, 1 })
    {
        m.exportSceneTo (folder.getChildFile ("show.txt"));
        ASSERT_NE (m.alertWindow, nullptr) << answer;
        m.alertWindow->exitModalState (answer);
        ASSERT_TRUE (vxtest::pumpUntil ([&] { return m.alertWindow == nullptr; }));
        // Both sides must agree: the marker is still there exactly when the answer was 0.
        EXPECT_EQ (written.loadFileAsString() == "{\"keep\": 1}", answer == 0) << answer;
    }

    // A name already ".json" was warned about by the chooser: no second question.
    m.exportSceneTo (written);
    EXPECT_EQ (m.alertWindow, nullptr);

    // A write that cannot happen (a folder of that name) is shown in red, not as success.
    const auto blocked = folder.getChildFile ("blocked.json");
    blocked.createDirectory();
    m.exportSceneTo (blocked);
    EXPECT_FALSE (m.lblStatus.getText().startsWith ("Scene diexport")) << m.lblStatus.getText();
    EXPECT_TRUE (m.lblStatus.getText().startsWith ("Scene gagal diexport: ")) << m.lblStatus.getText();
    EXPECT_EQ (statusColour (m), Col::red);
}

TEST_F (AppTest, ImportTakesTheProjectKeepsTheDeviceAndTakesTheFilesMidiMap)
{
    auto& m = start();
    const auto folder = home.root.getChildFile ("in");
    // A marker for this machine's audio setup. The first file carries a different deviceState, so
    // a later match shows that the import passed over the file's own value.
    m.session.deviceState = "<DEVICESETUP kept=\"1\"/>";

    const auto withMap = writeText (folder.getChildFile ("mapped.json"),
                                    projectText (-7.0f, { "Intro" },
                                                 R"(, "deviceState": "<DEVICESETUP other/>", "midiMap": [{"path": "action:3", "ch": 1, "num": 20, "note": false, "kind": 4, "extra": 3, "min": 0, "max": 1, "label": "REC"}])"));
    const auto withoutMap = writeText (folder.getChildFile ("plain.json"), projectText (-8.0f, { "Talk", "Outro" }));

    juce::File answer = withMap;
    juce::String asked;
    m.answerFileDialog = [&] (const juce::String& title)
    {
        asked = title;
        return answer;
    };
    m.btnImport.triggerClick();
    vxtest::pumpFor (20);
    EXPECT_EQ (asked, "Import scene (.json)");
    EXPECT_FLOAT_EQ (fader0 (m), -7.0f);
    EXPECT_EQ (m.engine.channel (0).name, "IMPORTED");
    // The file lists a single channel, so the strips have to be rebuilt to match it rather than
    // keeping the eight of the starting console.
    EXPECT_EQ (m.strips.size(), 1);
    EXPECT_EQ (m.session.deviceState, "<DEVICESETUP kept=\"1\"/>");
    EXPECT_EQ (m.sceneBox.getItemText (0), "1. Intro");
    EXPECT_EQ (m.lblStatus.getText(), "Scene diimport: mapped.json");
    EXPECT_EQ (statusColour (m), Col::green);
    ASSERT_EQ (m.bindings.size(), 1u);
    EXPECT_EQ (m.bindings[0].extra, 3);

    // A file without a MIDI map leaves no binding, also after bindings existed.
    m.importSceneFrom (withoutMap);
    EXPECT_TRUE (m.bindings.empty());
    EXPECT_EQ (m.session.scenes.size(), 2);
    EXPECT_EQ (m.session.deviceState, "<DEVICESETUP kept=\"1\"/>");
}

TEST_F (AppTest, ImportOfAFileThatIsNoProjectChangesNothing)
{
    auto& m = start();
    threeScenes (m);
    const auto folder = home.root.getChildFile ("in");
    const auto whole = projectText (-7.0f, { "Intro" });
    struct Case { const char* name; juce::String text; };
    // The array is valid JSON of the wrong shape, while the truncated text begins like a real
    // project. Between them they cover a file that parses but is no project and one that breaks
    // off after usable data.
    const Case cases[] = {
        { "array.json", "[1, 2, 3]" },
        { "truncated.json", whole.substring (0, whole.length() / 2) },
        { "empty.json", "" },
        { "text.json", "hello" },
    };
    for (const auto& c : cases)
    {
        m.importSceneFrom (writeText (folder.getChildFile (c.name), c.text));
        // Just the start is compared, because the rest of the line gives a reason that depends on
        // the file.
        EXPECT_TRUE (m.lblStatus.getText().startsWith ("File bukan scene JSON.")) << c.name << ": " << m.lblStatus.getText();
        EXPECT_EQ (statusColour (m), Col::red) << c.name;
        EXPECT_EQ (m.session.scenes.size(), 3) << c.name;
        EXPECT_FLOAT_EQ (fader0 (m), -30.0f) << c.name;
        // Eight strips are the untouched console. The truncated project describes one channel, so
        // a partly applied import would show up here.
        EXPECT_EQ (m.strips.size(), 8) << c.name;
    }
    // The loop above checked the beginning of the message; this pins the whole line, with its
    // reason in brackets, for one case.
    m.importSceneFrom (writeText (folder.getChildFile ("array.json"), "[1, 2, 3]"));
    EXPECT_EQ (m.lblStatus.getText(), "File bukan scene JSON. (no JSON object at the top of the file)");

    // A file that is not there is ignored.
    m.setStatus ("before", Col::cyan);
    m.importSceneFrom (folder.getChildFile ("missing.json"));
    EXPECT_EQ (m.lblStatus.getText(), "before");
}

TEST_F (AppTest, UndoAndRedoMoveBetweenTheRecordedStates)
{
    auto& m = start();
    m.setStatus ("before", Col::cyan);
    // Starting the console may already have recorded states. With both lists emptied, undo and
    // redo have nowhere to go and must leave the status line alone.
    m.session.undo.clear();
    m.session.redo.clear();
    m.doUndo();
    m.doRedo();
    EXPECT_EQ (m.lblStatus.getText(), "before");

    // recordHistory makes the present mixer the session's current state. The second call, after
    // the fader moves, puts this first state on the undo list, so the two recordings give one step
    // back.
    m.session.recordHistory();
    const auto first = m.session.current;
    m.engine.channel (0).params.setClamped (ch::fader, -12.0f);
    m.session.recordHistory();
    const auto second = m.session.current;
    // The session was changed directly, so the buttons need refreshing before they are clicked: a
    // disabled JUCE button ignores triggerClick.
    m.refreshTopBar();
    EXPECT_TRUE (m.btnUndo.isEnabled());
    EXPECT_FALSE (m.btnRedo.isEnabled());

    m.btnUndo.triggerClick();
    vxtest::pumpFor (20);
    EXPECT_EQ (m.session.current, first);
    EXPECT_NE (fader0 (m), -12.0f);
    EXPECT_EQ (m.lblStatus.getText(), "Undo");
    EXPECT_FALSE (m.btnUndo.isEnabled());
    EXPECT_TRUE (m.btnRedo.isEnabled());

    m.btnRedo.triggerClick();
    vxtest::pumpFor (20);
    EXPECT_EQ (m.session.current, second);
    EXPECT_FLOAT_EQ (fader0 (m), -12.0f);
    EXPECT_EQ (m.lblStatus.getText(), "Redo");
    // Recording again reads the state back from the mixer. Had redo altered or rounded a value on
    // the way in, the new state would differ from the second one.
    m.session.recordHistory();
    EXPECT_EQ (m.session.current, second) << "redo returned to the very state";
}

TEST_F (AppTest, TemplatesAreWrittenUnderALegalNameAndMakeANewScene)
{
    auto& m = start();
    threeScenes (m);
    const auto folder = Prefs::userDir ("Templates");

    m.writeTemplate ("  A/B ");
    // The expected name comes from the same JUCE function, which drops the slash and gives "AB".
    // The assertion after it makes sure the name really needed changing; otherwise the test would
    // show nothing.
    const auto legal = juce::File::createLegalFileName ("A/B");
    ASSERT_NE (legal, "A/B");
    const auto file = folder.getChildFile (legal + ".vxtemplate");
    juce::var stored;
    ASSERT_EQ (readJsonFileBounded (file, stored), "");
    EXPECT_EQ (stored["name"].toString(), legal);
    EXPECT_FLOAT_EQ ((float) stored["snap"]["channels"][0]["fader"], -30.0f);
    EXPECT_EQ (m.lblStatus.getText(), "Template \"" + legal + "\" disimpan.");

    m.setStatus ("before", Col::cyan);
    // A name of spaces is empty once trimmed, so nothing is written and no message appears.
    m.writeTemplate ("   ");
    EXPECT_EQ (m.lblStatus.getText(), "before");

    // A failed write says so in red.
    folder.getChildFile ("Taken.vxtemplate").createDirectory();
    m.writeTemplate ("Taken");
    EXPECT_TRUE (m.lblStatus.getText().startsWith ("Template gagal disimpan: ")) << m.lblStatus.getText();
    EXPECT_EQ (statusColour (m), Col::red);

    // An empty "name" names the scene after the file; the template's snap is applied.
    auto text = file.loadFileAsString().replace ("\"" + legal + "\"", "\"\"");
    // The replacement above includes the quotes, so it matches the whole stored name and turns
    // "name": "AB" into "name": "". The file's base name, "Soundcheck", then has to supply the
    // scene's name.
    const auto unnamed = writeText (folder.getChildFile ("Soundcheck.vxtemplate"), text);
    // Moves the fader away from the template's -30 dB, so that finding -30 afterwards can only
    // come from applying the snap.
    m.engine.channel (0).params.setClamped (ch::fader, 0.0f);
    m.newFromTemplate (unnamed);
    ASSERT_EQ (m.session.scenes.size(), 4);
    EXPECT_EQ (m.session.scenes[3]["name"].toString(), "Soundcheck");
    EXPECT_EQ (m.session.sceneIndex, 3);
    EXPECT_FLOAT_EQ (fader0 (m), -30.0f);
    EXPECT_EQ (m.lblStatus.getText(), "Scene baru dari template \"Soundcheck\".");
    EXPECT_TRUE (m.dirty);

    // Damaged templates: red, nothing added, nothing applied.
    m.engine.channel (0).params.setClamped (ch::fader, -1.0f);
    // In turn: a text cut in half, a missing snap, a snap that is an array rather than an object,
    // and an array at the top. The fader was set to -1 dB first, a value the template does not
    // hold, so applying any part of it would show.
    for (const auto& bad : { text.substring (0, text.length() / 2), juce::String (R"({"name": "X"})"),
                             juce::String (R"({"name": "X", "snap": [1]})"), juce::String ("[]") })
    {
        m.newFromTemplate (writeText (folder.getChildFile ("Bad.vxtemplate"), bad));
        EXPECT_TRUE (m.lblStatus.getText().startsWith ("Template rusak.")) << bad << m.lblStatus.getText();
        EXPECT_EQ (statusColour (m), Col::red);
        EXPECT_EQ (m.session.scenes.size(), 4);
        EXPECT_FLOAT_EQ (fader0 (m), -1.0f);
    }
}

TEST_F (AppTest, ScenesOfAnotherFileAreAppendedWithoutTouchingTheMixer)
{
    auto& m = start();
    threeScenes (m);
    // Makes the middle scene current, so an import that selected its last added scene, or reset to
    // the first, would be noticed.
    m.recallScene (1);
    const auto folder = home.root.getChildFile ("in");

    // "Broken" is skipped because its snap is not an object, while the empty snap of "Talk" is
    // accepted: three entries give two scenes. Intro's fader of 5 dB would show on channel 1 if
    // the import touched the mixer.
    const auto gig = writeText (folder.getChildFile ("gig.json"),
                                R"({"scenes": [{"name": "Intro", "snap": {"channels": [{"id": 1, "fader": 5}]}},
                                               {"name": "Broken", "snap": 3},
                                               {"name": "Talk", "snap": {}}]})");
    m.importScenesFrom (gig);
    ASSERT_EQ (m.session.scenes.size(), 5);
    EXPECT_EQ (m.session.scenes[3]["name"].toString(), "Intro [gig]");
    EXPECT_EQ (m.session.scenes[4]["name"].toString(), "Talk [gig]");
    EXPECT_EQ (m.lblStatus.getText(), "2 scene diimpor (mixer tidak berubah sampai scene dipanggil).");
    EXPECT_EQ (statusColour (m), Col::green);
    EXPECT_EQ (m.session.sceneIndex, 1);
    EXPECT_FLOAT_EQ (fader0 (m), -20.0f);
    EXPECT_EQ (m.sceneBox.getNumItems(), 5);
    EXPECT_TRUE (m.dirty);

    // A template holds one scene at its top level instead of a list. It keeps its plain name,
    // whereas scenes taken from a project get the file's name in brackets.
    m.importScenesFrom (writeText (folder.getChildFile ("Quiet.vxtemplate"), R"({"name": "Quiet", "snap": {}})"));
    ASSERT_EQ (m.session.scenes.size(), 6);
    EXPECT_EQ (m.session.scenes[5]["name"].toString(), "Quiet");
    EXPECT_EQ (m.lblStatus.getText(), "1 scene diimpor (mixer tidak berubah sampai scene dipanggil).");

    // Nothing to take: the accent line, and no scene appended (a damaged file also not half-way).
    const auto gigText = gig.loadFileAsString();
    // The cut comes after the complete "Intro" entry, so a reader that kept what it had parsed so
    // far would append a scene. The last case has a usable snap, but inside a top-level array,
    // which is not accepted.
    for (const auto& [name, text] : { std::pair<const char*, juce::String> { "none.json", R"({"scenes": [{"name": "X"}]})" },
                                      { "cut.json", gigText.substring (0, gigText.indexOf ("Talk")) },
                                      { "list.json", "[{\"snap\": {}}]" } })
    {
        m.importScenesFrom (writeText (folder.getChildFile (name), text));
        EXPECT_TRUE (m.lblStatus.getText().startsWith ("\"" + juce::String (name) + "\" tidak punya scene untuk diimpor."))
            << m.lblStatus.getText();
        EXPECT_EQ (statusColour (m), Col::accent);
        // Six is the three from the start, two from the gig file and one from the template.
        EXPECT_EQ (m.session.scenes.size(), 6) << name;
    }
}
