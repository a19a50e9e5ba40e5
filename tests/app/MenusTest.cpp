// The menu bar: four menus whose items follow the console's state when they open, the commands
// behind the ids, and the keyboard after the key bindings.
#include "app/AppFixture.h"
#include "engine/Hooks.h"
#include "support/MessagePump.h"
#include "ui/Palette.h"

using namespace vx;
using vxtest::AppTest;

TEST_F (AppTest, MenusFollowTheConsoleWhenTheyOpen)
{
    auto& m = start();
    EXPECT_EQ (m.getMenuBarNames(), juce::StringArray ({ "File", "Edit", "Setup", "Help" }));

    // Items are looked at in a menu kept alive: they live inside it.
    auto setup = m.getMenuForIndex (2, "Setup");
    const auto* clear = vxtest::findItem (setup, 19);
    ASSERT_NE (clear, nullptr);
    EXPECT_FALSE (clear->isEnabled) << "no mappings";
    for (int i = 0; i < 3; ++i)
        m.bindings.push_back ({});
    setup = m.getMenuForIndex (2, "Setup");
    clear = vxtest::findItem (setup, 19);
    EXPECT_EQ (clear->text, "Hapus semua mapping MIDI (3)");
    EXPECT_TRUE (clear->isEnabled);
    EXPECT_FALSE (vxtest::findItem (setup, 207)->isEnabled) << "no Bluetooth MIDI pairing here";

    m.menuItemSelected (19, 2);
    EXPECT_TRUE (m.bindings.empty());
    EXPECT_EQ (m.lblStatus.getText(), "Semua mapping MIDI dihapus.");

    // Pan law: stored, ticked, reported.
    m.menuItemSelected (193, 2);
    EXPECT_EQ (m.engine.masterRack.whole (ms::panLaw), 3);
    EXPECT_EQ (m.lblStatus.getText(), "Pan law: -6 dB");
    setup = m.getMenuForIndex (2, "Setup");
    EXPECT_TRUE (vxtest::findItem (setup, 193)->isTicked);

    // The record item's text follows the recorder; shortcuts say Ctrl.
    const auto file = m.getMenuForIndex (0, "File");
    EXPECT_EQ (vxtest::findItem (file, 5)->text, "Rekam WAV  (Ctrl+R)");
    const auto edit = m.getMenuForIndex (1, "Edit");
    EXPECT_FALSE (vxtest::findItem (edit, 8)->isEnabled) << "nothing to redo";
    m.menuItemSelected (0, 0);
    m.menuItemSelected (999, 2);
}

TEST_F (AppTest, TemplatesAreListedUpToNinetyAndADuplicateFollowsTheCurrentScene)
{
    auto& m = start();
    const auto folder = Prefs::userDir ("Templates");
    for (int i = 0; i < 95; ++i)
        folder.getChildFile ("t" + juce::String (i).paddedLeft ('0', 2) + ".vxtemplate").replaceWithText ("{}");
    int listed = 0;
    const auto file = m.getMenuForIndex (0, "File");
    for (juce::PopupMenu::MenuItemIterator it (file, true); it.next();)
        listed += it.getItem().itemID >= 300 && it.getItem().itemID < 400 ? 1 : 0;
    EXPECT_EQ (listed, 90);

    const int before = m.session.scenes.size();
    const auto name = m.session.scenes[m.session.sceneIndex]["name"].toString();
    m.menuItemSelected (200, 0);
    ASSERT_EQ (m.session.scenes.size(), before + 1);
    EXPECT_EQ (m.session.scenes[m.session.sceneIndex]["name"].toString(), name + " (salinan)");
    EXPECT_EQ (m.lblStatus.getText(), "Scene diduplikat.");
    EXPECT_TRUE (m.dirty);
}

TEST_F (AppTest, KeysBindingsFirstThenShortcutsThenPads)
{
    auto& m = start();
    // A pad key works only while the pads are in sight, and never with a modifier.
    auto& pad = m.engine.pads[0];
    ASSERT_GT (pad.length.load(), 0);
    EXPECT_FALSE (m.keyPressed (juce::KeyPress ('1', {}, '1')));
    m.padsShown = true;
    EXPECT_FALSE (m.keyPressed (juce::KeyPress ('1', juce::ModifierKeys::shiftModifier, '!')));
    EXPECT_FALSE (pad.playing.load());
    EXPECT_TRUE (m.keyPressed (juce::KeyPress ('1', {}, '1')));
    EXPECT_TRUE (pad.playing.load());
    EXPECT_FALSE (m.keyPressed (juce::KeyPress ('9', {}, '9')));

    // Ctrl-R records; a key learned for Ctrl-R fires instead of the shortcut.
    EXPECT_TRUE (m.keyPressed (juce::KeyPress ('r', juce::ModifierKeys::ctrlModifier, 'r')));
    EXPECT_NE (m.engine.recorderWriter.load(), nullptr);
    m.toggleRecord();
    midiLearn().active = true;
    ASSERT_TRUE (midiLearn().offer (&m.engine.channel (0).params.v[ch::mute], 0.0f, 1.0f, 2, 0, "M"));
    m.keyPressed (juce::KeyPress ('r', juce::ModifierKeys::ctrlModifier, 'r'));
    midiLearn().active = false;
    const bool muted = m.engine.channel (0).params.on (ch::mute);
    EXPECT_TRUE (m.keyPressed (juce::KeyPress ('r', juce::ModifierKeys::ctrlModifier, 'r')));
    EXPECT_EQ (m.engine.recorderWriter.load(), nullptr) << "the binding, not the shortcut";
    EXPECT_NE (m.engine.channel (0).params.on (ch::mute), muted);
    EXPECT_FALSE (m.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
}
