// The pads panel in the console: floating in its window or pinned into the master's PADS tab,
// driven by clicks through the windows' peers; pad files, pad editors and their LEARN; the pad
// keys; pad kits saved with their samples and loaded from hand-made, moved and broken files.
#include "app/AppFixture.h"
#include "console/ChannelStripFixture.h"
#include "panels/PadEditor.h"
#include "session/AtomicFile.h"
#include "session/PadLoader.h"
#include "session/SoundLib.h"
#include "support/MessagePump.h"
#include "ui/Palette.h"
#include "ui/Render.h"

#include <tuple>
#include <utility>

using namespace vx;

namespace
{
// Every test here starts from a console already running at the program's window size and put on
// screen. The base class is built before these members, so home.root exists when work is set. Its
// start() makes the console and its main owns it; m is only a borrowed pointer.
struct PadsTest : vxtest::AppTest
{
    MainComponent* m = nullptr;
    // Built on *m, so it has to go before the console does: the destructor and the restart in
    // APinnedPreferenceStartsInTheMaster both reset it first.
    std::unique_ptr<vxtest::OnScreen> shown;
    juce::File work = home.root.getChildFile ("work");

    PadsTest()
    {
        m = &start();
        m->setSize (1680, 1000);
        shown = std::make_unique<vxtest::OnScreen> (*m);
        work.createDirectory();
    }
    ~PadsTest() override
    {
        // Runs even when an ASSERT has left a test early, so a write limit does not carry over
        // into the next test of the process. The dialog and the screen holder go here too, while
        // the base class still keeps the console that m points to.
        limitAtomicWritesForTests (-1);
        m->chooser.reset();
        shown.reset();
    }

    static juce::File builtIn (const char* name) { return SoundLib::builtInDir().getChildFile (juce::String (name) + ".wav"); }

    // A click through the peer of the window that shows `c`; its events' times only go forward.
    juce::int64 mouseTime = juce::Time::currentTimeMillis();
    // Each click is stamped 1000 ms after the last one, whatever real time has passed, so two
    // quick clicks on one button do not count as a double click.
    void click (juce::Component& c)
    {
        auto* top = c.getTopLevelComponent();
        vxtest::PeerMouse mouse (*top);
        mouse.time = (mouseTime += 1000);
        // The peer takes positions in its window, so the centre of c is converted to the top-level
        // component first. Nothing after the click reads c or top, because a click such as PIN
        // closes the window it lands in. The pump then lets queued reactions run before the caller
        // checks anything.
        mouse.click (top->getLocalPoint (&c, c.getLocalBounds().getCentre()).toFloat());
        vxtest::pumpFor (20);
    }
    juce::String status() const { return m->lblStatus.getText(); }
    juce::Colour statusColour() const { return m->lblStatus.findColour (juce::Label::textColourId); }

    // Writes the text as it is, broken or not, to <name>.vxkit in the work folder. A second kit of
    // the same name replaces the first, which the broken cases rely on.
    juce::File writeKit (const juce::String& name, const juce::String& text)
    {
        auto file = work.getChildFile (name + ".vxkit");
        file.replaceWithText (text);
        return file;
    }
    static juce::Image shoot (juce::Component& c, const juce::String& name)
    {
        c.repaint();
        vxtest::pumpFor (50);
        auto image = c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
        vxtest::savePng (image, name);
        return image;
    }
};

// Counts the toolkit's top-level windows. A dialog has no handle here, so a test takes the count
// before and waits for it to grow.
int desktopCount()
{
    return juce::Desktop::getInstance().getNumComponents();
}
} // namespace

// One long walk in which each step starts from the state the last one left: floating, pinned,
// minimised, unpinned, closed, open again. The panel reference is taken once and stays valid
// throughout, since the panel moves between the window and the master and is not rebuilt.
TEST_F (PadsTest, PadsFloatPinIntoTheMasterAndComeBack)
{
    auto& panel = *m->padsPanel;
    EXPECT_TRUE (m->btnPads.isEnabled());
    click (m->btnPads);
    ASSERT_NE (m->padsWindow, nullptr);
    EXPECT_TRUE (m->padsShown);
    EXPECT_TRUE (m->btnPads.getToggleState());
    EXPECT_EQ (m->padsWindow->getName(), "Sample Pads");
    EXPECT_EQ (m->padsWindow->getContentComponent(), &panel);
    EXPECT_EQ (m->padsWindow->getConstrainer()->getMinimumWidth(), 520);
    EXPECT_EQ (m->padsWindow->getConstrainer()->getMaximumHeight(), 1200);
    EXPECT_EQ (panel.pads.size(), m->engine.padCount.load());
    shoot (*m->padsWindow, "pads-window.png");

    // Pinning closes the window, releases PADS and puts the compact panel into the master.
    click (panel.pinButton);
    EXPECT_EQ (m->padsWindow, nullptr);
    EXPECT_FALSE (m->btnPads.getToggleState());
    EXPECT_FALSE (m->padsShown);
    EXPECT_TRUE (Prefs::get().padsPinned);
    EXPECT_EQ (m->masterPanel->padsView, &panel);
    EXPECT_EQ (m->masterPanel->tab, "pads");
    EXPECT_TRUE (panel.compact);
    EXPECT_EQ (panel.pinButton.getButtonText(), "UNPIN");
    EXPECT_TRUE (panel.isShowing());
    EXPECT_EQ (status(), "Pad di-pin ke tab PADS di Master Buss.");
    EXPECT_EQ (statusColour(), Col::cyan);
    // The preference must have reached the file as well as memory. The match is on exact text, so
    // the spacing after the colon counts.
    EXPECT_TRUE (home.prefsFile().loadFileAsString().contains ("\"padsPinned\": true"));
    shoot (*m->masterPanel, "pads-master-tab.png");

    // PADS on a minimised master expands it on its PADS tab; the button stays released.
    m->masterPanel->tab = "rack";
    m->masterPanel->minimised = true;
    // The fields above are set directly, which lays nothing out, so both layouts are run by hand.
    // The check that the panel is hidden proves the starting point before PADS is clicked.
    m->masterPanel->layoutVisibility();
    m->resized();
    EXPECT_FALSE (panel.isShowing());
    click (m->btnPads);
    EXPECT_FALSE (m->masterPanel->minimised);
    EXPECT_EQ (m->masterPanel->tab, "pads");
    EXPECT_TRUE (panel.isShowing());
    EXPECT_FALSE (m->btnPads.getToggleState());
    EXPECT_EQ (m->padsWindow, nullptr);

    // Unpinning opens the window with PADS on; its close button releases PADS.
    click (panel.pinButton);
    ASSERT_NE (m->padsWindow, nullptr);
    EXPECT_TRUE (m->btnPads.getToggleState());
    EXPECT_EQ (m->masterPanel->padsView, nullptr);
    EXPECT_FALSE (panel.compact);
    EXPECT_EQ (panel.pinButton.getButtonText(), "PIN");
    EXPECT_FALSE (Prefs::get().padsPinned);
    m->padsWindow->closeButtonPressed();
    // The window does not vanish inside its own close call, so the test pumps messages until the
    // pointer is cleared.
    ASSERT_TRUE (vxtest::pumpUntil ([&] { return m->padsWindow == nullptr; }, 2000));
    EXPECT_FALSE (m->btnPads.getToggleState());
    EXPECT_FALSE (m->padsShown);
    EXPECT_NE (m->padsPanel, nullptr) << "the panel outlives its window";

    // The console goes with its window open.
    click (m->btnPads);
    // No check follows: the fixture's teardown with the window still open is the test.
    ASSERT_NE (m->padsWindow, nullptr);
}

// The fixture has already started a console with the default preference, so that one is taken down
// and a second started. From main.reset() until start() returns, m points to nothing valid; it
// must be set again because the fixture's destructor uses it.
TEST_F (PadsTest, APinnedPreferenceStartsInTheMaster)
{
    shown.reset();
    main.reset();
    Prefs::get().padsPinned = true;
    m = &start();
    EXPECT_EQ (m->masterPanel->padsView, m->padsPanel.get());
    EXPECT_TRUE (m->padsPanel->compact);
    EXPECT_EQ (m->padsPanel->pinButton.getButtonText(), "UNPIN");
    EXPECT_EQ (m->padsPanel->pads.size(), m->engine.padCount.load());
}

TEST_F (PadsTest, PadKeysPlayOrAskForASoundAndCtrlPTogglesThePads)
{
    auto& e = m->engine;
    // Pad 1 needs a sound, or its key would ask for a file instead of playing. Pads count from 0
    // in the engine and from 1 on the keys, so emptying index 2 prepares the key "3".
    ASSERT_GT (e.pads[0].length.load(), 0) << "first-run pads";
    e.emptyPad (2);
    const juce::KeyPress one ('1', {}, '1');

    // Hidden pads take no keys.
    EXPECT_FALSE (m->keyPressed (one));

    // Sent through the peer, the key takes the toolkit's own route by keyboard focus, so the
    // console must hold the focus first. The direct keyPressed calls below skip that route and
    // show whether the console takes the key.
    m->grabKeyboardFocus();
    m->getPeer()->handleKeyPress (juce::KeyPress ('p', juce::ModifierKeys::ctrlModifier, 'p'));
    ASSERT_TRUE (vxtest::pumpUntil ([&] { return m->padsWindow != nullptr; }, 2000)) << "Ctrl-P clicks PADS";
    EXPECT_TRUE (m->btnPads.getToggleState());

    EXPECT_TRUE (m->keyPressed (one));
    // The press may still be a waiting command or already a playing pad when this line runs, so
    // the two are added and either one passes.
    EXPECT_NE (e.pads[0].command.load() + (int) e.pads[0].playing.load(), 0) << "pad 1 pressed";
    EXPECT_FALSE (m->keyPressed (juce::KeyPress ('1', juce::ModifierKeys::shiftModifier, '!')));
    EXPECT_FALSE (m->keyPressed (juce::KeyPress ('9', {}, '9')));
    // Shows that no key so far has opened a dialog, so the chooser found after "3" comes from that
    // key.
    EXPECT_EQ (m->chooser, nullptr);

    // "3" on the empty third pad opens its file dialog instead of playing.
    const int before = desktopCount();
    m->grabKeyboardFocus();
    m->getPeer()->handleKeyPress (juce::KeyPress ('3', {}, '3'));
    EXPECT_NE (m->chooser, nullptr);
    EXPECT_FALSE (e.pads[2].playing.load());
    EXPECT_TRUE (vxtest::pumpUntil ([&] { return desktopCount() > before; }, 3000)) << "a dialog opens";
    m->chooser.reset();

    m->keyPressed (juce::KeyPress ('p', juce::ModifierKeys::ctrlModifier, 'p'));
    EXPECT_TRUE (vxtest::pumpUntil ([&] { return m->padsWindow == nullptr; }, 2000));
}

TEST_F (PadsTest, APadFileLoadsOrFailsAndTheOpenEditorFollows)
{
    auto& pad = m->engine.pads[1];
    m->padsPanel->onEditPad (1);
    auto* editor = dynamic_cast<PadEditor*> (m->padEditors.at (1)->getContentComponent());
    ASSERT_NE (editor, nullptr);
    // A copy of the values, since pad is a reference and would show any change on both sides of
    // the comparison.
    const auto kept = std::make_pair (pad.length.load(), pad.path);

    const auto bad = work.getChildFile ("broken.wav");
    bad.replaceWithText ("not audio");
    m->padFileChosen (1, bad);
    EXPECT_TRUE (status().startsWith ("Pad gagal: ")) << status();
    // Longer than the bare prefix, so a reason follows it.
    EXPECT_GT (status().length(), juce::String ("Pad gagal: ").length());
    EXPECT_EQ (statusColour(), Col::red);
    EXPECT_EQ (std::make_pair (pad.length.load(), pad.path), kept);

    // A cancelled dialog or a folder changes nothing.
    m->padFileChosen (1, {});
    m->padFileChosen (1, work);
    // The old failure message is still there, so neither call wrote a status of its own.
    EXPECT_TRUE (status().startsWith ("Pad gagal: "));

    // Emptied by hand, so peaks found after the load can only come from a rebuild.
    editor->peaks.clear();
    m->padFileChosen (1, builtIn ("Tada"));
    EXPECT_EQ (status(), "Pad 2: Tada.wav dimuat.");
    EXPECT_EQ (statusColour(), Col::green);
    EXPECT_EQ (pad.path, builtIn ("Tada").getFullPathName());
    EXPECT_EQ (pad.name, "TADA");
    EXPECT_FALSE (editor->peaks.empty()) << "the editor's waveform is rebuilt";
}

TEST_F (PadsTest, PadEditorsOpenOnceAndTheirLearnEndsWithANoteOrWithTheWindow)
{
    m->padsPanel->onEditPad (1);
    ASSERT_EQ (m->padEditors.count (1), 1u);
    // Kept to compare with the window after the second request. It and the editor are gone once
    // this window is closed further down, which is why editor is fetched anew for pad 1.
    auto* window = m->padEditors.at (1).get();
    EXPECT_EQ (window->getName(), "Sample Pad 2");
    EXPECT_FALSE (window->isResizable());
    m->padsPanel->onEditPad (1);
    EXPECT_EQ (m->padEditors.at (1).get(), window) << "asked again: the same window";
    auto* editor = dynamic_cast<PadEditor*> (window->getContentComponent());
    ASSERT_NE (editor, nullptr);

    // LEARN, then a note from the controller: bound, and the editor shows it.
    click (editor->learnButton);
    EXPECT_EQ (m->padLearnIndex.load(), 1);
    EXPECT_EQ (status(), "PAD LEARN: pukul pad / tuts di MIDI controller untuk PAD 2");
    EXPECT_EQ (statusColour(), Col::cyan);
    m->handleIncomingMidiMessage (nullptr, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    // The learned note reaches the editor through the message loop, so the test waits for the
    // button to release before it reads the results.
    ASSERT_TRUE (vxtest::pumpUntil ([&] { return ! editor->learnButton.getToggleState(); }, 2000));
    EXPECT_EQ (m->engine.pads[1].note.load(), 60);
    // The box's ids are the note plus 2: 60 gives 62. A note of -1, meaning none, would give 1,
    // which keeps clear of 0, the toolkit's id for no selection.
    EXPECT_EQ (editor->noteBox.getSelectedId(), 62);
    EXPECT_EQ (m->padLearnIndex.load(), -1);

    // Closing another pad's editor keeps this learn; closing this one cancels it.
    click (editor->learnButton);
    EXPECT_EQ (m->padLearnIndex.load(), 1);
    m->padsPanel->onEditPad (3);
    m->padEditors.at (3)->closeButtonPressed();
    ASSERT_TRUE (vxtest::pumpUntil ([&] { return m->padEditors.count (3) == 0; }, 2000));
    EXPECT_EQ (m->padLearnIndex.load(), 1);
    window->closeButtonPressed();
    ASSERT_TRUE (vxtest::pumpUntil ([&] { return m->padEditors.empty(); }, 2000));
    EXPECT_EQ (m->padLearnIndex.load(), -1);

    // LEARN switched off again cancels without a word.
    m->padsPanel->onEditPad (0);
    editor = dynamic_cast<PadEditor*> (m->padEditors.at (0)->getContentComponent());
    click (editor->learnButton);
    // A marker: if cancelling wrote any message, the "x" would be gone.
    m->setStatus ("x", Col::muted);
    click (editor->learnButton);
    EXPECT_EQ (m->padLearnIndex.load(), -1);
    EXPECT_EQ (status(), "x");
}

TEST_F (PadsTest, AKitKeepsTwoSamplesOfOneNameAndLoadsFromItsSamplesFolderWhenMoved)
{
    auto& e = m->engine;
    // Two different sounds that share one file name, from two folders.
    const auto a = work.getChildFile ("a").getChildFile ("hit.wav");
    const auto b = work.getChildFile ("b").getChildFile ("hit.wav");
    for (auto [file, source] : { std::pair { a, "Tada" }, std::pair { b, "Siren" } })
    {
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (builtIn (source).copyFileTo (file));
    }
    // loadPadFile returns the error text, so an empty string means the sound was loaded.
    ASSERT_TRUE (loadPadFile (e, 0, a).isEmpty());
    ASSERT_TRUE (loadPadFile (e, 1, b).isEmpty());
    ASSERT_TRUE (loadPadFile (e, 2, a).isEmpty()); // the same sample twice is copied once
    e.emptyPad (3);
    e.padCount = 4;
    const int lengthA = e.pads[0].length.load(), lengthB = e.pads[1].length.load();
    // The checks after loading tell the two sounds apart by length alone, so equal lengths would
    // make them worthless.
    ASSERT_NE (lengthA, lengthB);
    auto& p1 = e.pads[1];
    p1.gain = -3.5f;
    p1.loop = true;
    p1.choke = 2;
    p1.velocity = true;
    p1.note = 40;
    p1.mode = 1;
    p1.start = 0.25f;
    p1.end = 0.75f;
    p1.icon = "horn";
    e.padsLevel = -4.0f;

    // The given name ends in .txt and its folder does not exist yet: the save makes the folder,
    // replaces the extension with .vxkit and names the samples folder after the kit.
    m->saveKitTo (work.getChildFile ("kits").getChildFile ("Drums.txt"));
    const auto kit = work.getChildFile ("kits").getChildFile ("Drums.vxkit");
    const auto samples = work.getChildFile ("kits").getChildFile ("Drums samples");
    ASSERT_TRUE (kit.existsAsFile());
    EXPECT_EQ (status(), "Kit disimpan: Drums.vxkit (2 sampel disalin)");
    EXPECT_EQ (statusColour(), Col::green);
    EXPECT_TRUE (samples.getChildFile ("hit.wav").hasIdenticalContentTo (a));
    EXPECT_TRUE (samples.getChildFile ("hit (2).wav").hasIdenticalContentTo (b));
    EXPECT_TRUE (kit.loadFileAsString().contains ("\r\n"));
    const auto written = juce::JSON::parse (kit);
    EXPECT_EQ ((int) written["velmoKit"], 1);
    ASSERT_EQ (written["pads"].size(), 4);
    const juce::StringArray files { written["pads"][0]["file"].toString(), written["pads"][1]["file"].toString(),
                                    written["pads"][2]["file"].toString(), written["pads"][3]["file"].toString() };
    // One entry per pad in pad order: pads 1 and 3 share the first copy, pad 2 has the renamed
    // one, and the empty pad 4 keeps its place with an empty name.
    EXPECT_EQ (files, juce::StringArray ({ "hit.wav", "hit (2).wav", "hit.wav", "" }));

    // Saving again copies nothing new and counts what is there.
    m->saveKitTo (kit);
    EXPECT_EQ (status(), "Kit disimpan: Drums.vxkit (2 sampel disalin)");

    // Moved away from the samples' old folders, which are gone.
    const auto moved = work.getChildFile ("elsewhere");
    // The kit and its samples folder move together. With the folders a and b deleted as well, no
    // path the pads had at saving leads to a file, so the sounds can only come from the folder
    // beside the kit.
    ASSERT_TRUE (work.getChildFile ("kits").moveFileTo (moved));
    a.getParentDirectory().deleteRecursively();
    b.getParentDirectory().deleteRecursively();
    for (int i = 0; i < 4; ++i)
        e.emptyPad (i);
    // Count, level and gain are set away from the saved 4, -4 and -3.5, so finding those values
    // again proves that they were read from the file.
    e.padCount = 8;
    e.padsLevel = 0.0f;
    p1.gain = 0.0f;

    m->loadKitFrom (moved.getChildFile ("Drums.vxkit"));
    // The message counts pads that got a sound, 3 here, while padCount below is 4 because the
    // empty pad is still part of the kit.
    EXPECT_EQ (status(), "Kit dimuat: Drums - 3 pad");
    EXPECT_EQ (statusColour(), Col::green);
    EXPECT_EQ (e.padCount.load(), 4);
    EXPECT_EQ (e.pads[0].length.load(), lengthA);
    EXPECT_EQ (e.pads[1].length.load(), lengthB) << "the second sample is its own sound";
    EXPECT_EQ (e.pads[2].length.load(), lengthA);
    EXPECT_EQ (e.pads[3].length.load(), 0);
    // The name follows the file that was loaded, so the copy's "(2)" shows in it.
    EXPECT_EQ (e.pads[1].name, "HIT (2)");
    EXPECT_EQ (e.pads[1].path, moved.getChildFile ("Drums samples").getChildFile ("hit (2).wav").getFullPathName());
    EXPECT_FLOAT_EQ (p1.gain.load(), -3.5f);
    EXPECT_TRUE (p1.loop.load() && p1.velocity.load());
    EXPECT_EQ (std::make_tuple (p1.choke.load(), p1.note.load(), p1.mode.load()), std::make_tuple (2, 40, 1));
    EXPECT_FLOAT_EQ (p1.start.load(), 0.25f);
    EXPECT_FLOAT_EQ (p1.end.load(), 0.75f);
    EXPECT_EQ (p1.icon, "horn");
    EXPECT_FLOAT_EQ (e.padsLevel.load(), -4.0f);
    EXPECT_FLOAT_EQ ((float) m->padsPanel->level.getValue(), -4.0f);
    EXPECT_EQ (m->padsPanel->pads.size(), 4);
}

TEST_F (PadsTest, HandMadeKitsAreReadByTheProjectRulesAndNeverLeaveTheirFolder)
{
    auto& e = m->engine;
    const auto tada = builtIn ("Tada").getFullPathName();
    const auto horn = builtIn ("Air Horn").getFullPathName();
    ASSERT_TRUE (loadPadFile (e, 0, juce::File (horn)).isEmpty());
    const int hornLength = e.pads[0].length.load();
    // A sound beside the kit that "../" would reach.
    ASSERT_TRUE (builtIn ("Siren").copyFileTo (work.getChildFile ("x.wav")));
    // This folder has to exist for the test to mean anything: from "K samples", "../x.wav" leads
    // to the Siren copy in the work folder, a real file that a careless join would load.
    work.getChildFile ("K samples").createDirectory();

    // Stored names are not used, the path is the fallback, unsafe names and missing files count
    // as missing and keep the pad's sound, an empty entry empties its pad, values are clamped.
    m->padsPanel->onEditPad (0);
    m->padLearnIndex = 0;
    const auto kit = writeKit ("K", juce::String (R"({"padsLevel": 99, "pads": [
        {"file": "../x.wav", "path": "", "name": "IGNORED", "choke": 9, "mode": 7, "note": 500, "start": 0.8, "end": 0.2},
        {"file": "nowhere.wav", "path": "TADA", "name": "STORED", "gain": 1e999},
        {"file": "", "path": "relative/x.wav"},
        {"file": "", "path": ""},
        {"path": "/missing/y.wav", "icon": "star", "choke": -3, "mode": -1, "note": -9}]})")
                                           .replace ("TADA", tada));
    m->loadKitFrom (kit);
    // Entry 2 loads through its path. Entries 1, 3 and 5 are the missing ones: an unsafe name with
    // no path, a relative path, and a file that is not there. Entry 4 names nothing at all, so it
    // is emptied and not counted.
    EXPECT_EQ (status(), "Kit dimuat: K - 1 pad, 3 file hilang");
    EXPECT_EQ (statusColour(), Col::accent);
    EXPECT_TRUE (m->padEditors.empty()) << "editors close for a loaded kit";
    EXPECT_EQ (m->padLearnIndex.load(), -1);
    EXPECT_EQ (e.padCount.load(), 5);
    EXPECT_EQ (e.pads[0].length.load(), hornLength) << "\"../x.wav\" is not read";
    EXPECT_EQ (e.pads[0].name, "AIR HORN");
    // Clamped to the upper ends: choke 9 to 4, mode 7 to 2, note 500 to 127. The start of 0.8 lies
    // after the end of 0.2, so the pair falls back to the whole sound, 0 to 1.
    EXPECT_EQ (std::make_tuple (e.pads[0].choke.load(), e.pads[0].mode.load(), e.pads[0].note.load()),
               std::make_tuple (4, 2, 127));
    EXPECT_EQ (std::make_pair (e.pads[0].start.load(), e.pads[0].end.load()), std::make_pair (0.0f, 1.0f));
    EXPECT_EQ (e.pads[1].name, "TADA");
    // 1e999 is too large for a double, and the gain ends at 0 rather than at a limit.
    EXPECT_EQ (e.pads[1].gain.load(), 0.0f);
    EXPECT_EQ (e.pads[3].length.load(), 0);
    EXPECT_TRUE (e.pads[3].name.isEmpty() && e.pads[3].path.isEmpty());
    // Clamped to the lower ends: choke -3 to 0, mode -1 to 0, note -9 to -1, which stands for no
    // note.
    EXPECT_EQ (std::make_tuple (e.pads[4].choke.load(), e.pads[4].mode.load(), e.pads[4].note.load()),
               std::make_tuple (0, 0, -1));
    EXPECT_EQ (e.pads[4].icon, "star");
    EXPECT_FLOAT_EQ (e.padsLevel.load(), 6.0f);

    // 40 entries load 32; an empty array keeps one pad and its sound.
    juce::String many = R"({"pads": [)";
    // Entries 31 to 39 carry a real path and the rest an empty one. Only entry 31 falls within the
    // first 32, so exactly one sound is loaded; a limit one lower would give none, one higher two.
    for (int i = 0; i < 40; ++i)
        many << (i > 0 ? "," : "") << R"({"path": ")" << (i >= 31 ? tada : juce::String()) << R"(", "note": )" << i << "}";
    m->loadKitFrom (writeKit ("Many", many + "]}"));
    EXPECT_EQ (e.padCount.load(), 32);
    EXPECT_EQ (status(), "Kit dimuat: Many - 1 pad");
    EXPECT_EQ (e.pads[31].note.load(), 31);
    EXPECT_EQ (e.pads[31].name, "TADA");
    // The kit before this emptied pad 1, so it gets a sound again for the empty array to leave
    // alone.
    ASSERT_TRUE (loadPadFile (e, 0, juce::File (tada)).isEmpty());
    m->loadKitFrom (writeKit ("None", R"({"pads": []})"));
    EXPECT_EQ (e.padCount.load(), 1);
    EXPECT_EQ (e.pads[0].name, "TADA");
    EXPECT_GT (e.pads[0].length.load(), 0);
    EXPECT_EQ (status(), "Kit dimuat: None - 0 pad");
}

TEST_F (PadsTest, BrokenKitsChangeNothingAndAFailedSaveIsShown)
{
    auto& e = m->engine;
    m->padsPanel->onEditPad (0);
    // Held by value, to compare after every broken kit. The open editor is part of the check too:
    // a kit that loads closes the editors, a refused one must leave this one open.
    const auto before = std::make_tuple (e.padCount.load(), e.pads[0].length.load(), e.pads[0].name,
                                         e.pads[0].gain.load(), e.padsLevel.load());
    // Valid as it stands, and loading it would empty pad 1 and change its gain and the level, so a
    // half-applied kit would show in the comparison.
    const juce::String whole = R"({"padsLevel": -9, "pads": [{"path": "", "gain": -20}, {"path": ""}]})";
    struct Case
    {
        const char* label;
        juce::String text;
    };
    // The entry that is no object comes after a good level and a good first pad, so the whole file
    // has to be checked before any of it is applied.
    const Case cases[] = {
        { "truncated", whole.substring (0, whole.length() / 2) },
        { "no pads", R"({"velmoKit": 1, "padsLevel": -9})" },
        { "pads not an array", R"({"pads": {"0": {}}})" },
        { "an array at the top", R"([{"pads": []}])" },
        { "an entry that is no object", R"({"padsLevel": -9, "pads": [{"path": ""}, 7]})" },
        { "not JSON", "velmo" },
        { "empty", "" },
    };
    for (const auto& c : cases)
    {
        // Cleared for each case, so that a message left by the case before cannot pass for this
        // one's.
        m->setStatus ({}, Col::muted);
        m->loadKitFrom (writeKit ("Bad", c.text));
        EXPECT_FALSE (status().isEmpty()) << c.label;
        EXPECT_EQ (statusColour(), Col::red) << c.label;
        EXPECT_EQ (std::make_tuple (e.padCount.load(), e.pads[0].length.load(), e.pads[0].name, e.pads[0].gain.load(),
                                    e.padsLevel.load()),
                   before)
            << c.label;
        EXPECT_EQ (m->padEditors.size(), 1u) << c.label;
    }
    m->loadKitFrom (writeKit ("Bad", R"({"velmoKit": 1})"));
    EXPECT_EQ (status(), "Bukan file kit pad.");

    // A folder, or a file that is gone: nothing at all.
    m->setStatus ("x", Col::muted);
    m->loadKitFrom (work);
    m->loadKitFrom (work.getChildFile ("gone.vxkit"));
    EXPECT_EQ (status(), "x");

    // A write that fails is red, not "saved".
    limitAtomicWritesForTests (0);
    m->saveKitTo (work.getChildFile ("Full.vxkit"));
    // Lifted right after the one save it is meant for, before the checks.
    limitAtomicWritesForTests (-1);
    EXPECT_TRUE (status().startsWith ("Kit gagal disimpan: ")) << status();
    EXPECT_EQ (statusColour(), Col::red);
    // A failed save leaves no partial kit under the chosen name.
    EXPECT_FALSE (work.getChildFile ("Full.vxkit").exists());
}
