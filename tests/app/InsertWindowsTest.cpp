// The insert chooser, the effect editor and plug-in windows, the master panel's insert and preset
// callbacks and the effect-returns dialog: what each choice does to the slot, the status line and
// the editor maps, and that no window outlives what it shows.
#include "app/AppFixture.h"
#include "console/ChannelStripFixture.h"
#include "effects/Effect.h"
#include "engine/Presets.h"
#include "panels/EffectEditor.h"
#include "panels/FxEditor.h"
#include "support/MessagePump.h"
#include "support/TestPlugin.h"
#include "ui/Palette.h"
#include "ui/Render.h"
#include "ui/Text.h"

using namespace vx;
using vxtest::AppTest;

namespace
{
const FxDef& row (int type)
{
    for (auto& r : fxCatalog())
        if (r.id == type)
            return r;
    return fxCatalog().front();
}

// A slot holding the in-process test plug-in, with its editor window open.
juce::AudioPluginInstance* putTestPlugin (MainComponent& m, MixerEngine::InsertSlot& slot)
{
    auto plugin = std::make_unique<vxtest::TestPlugin> (2, 2);
    auto* raw = plugin.get();
    slot.plugin = std::move (plugin);
    slot.pluginName = "TestPlugin";
    slot.type = 7;
    m.editPlugin (slot, "CH 1 - TestPlugin");
    return raw;
}

juce::PluginDescription scannedGain (MainComponent& m)
{
    m.pluginHost.scan (juce::FileSearchPath (juce::File (VXTEST_GAIN_VST3).getParentDirectory().getFullPathName()));
    const auto known = m.pluginHost.knownList.getTypeForFile (VXTEST_GAIN_VST3);
    return known != nullptr ? *known : juce::PluginDescription();
}

juce::Colour statusColour (MainComponent& m) { return m.lblStatus.findColour (juce::Label::textColourId); }

void shoot (juce::DocumentWindow& window, const juce::String& name)
{
    auto* content = window.getContentComponent();
    ASSERT_NE (content, nullptr);
    EXPECT_TRUE (vxtest::savePng (content->createComponentSnapshot (content->getLocalBounds(), true, 1.0f), name));
}
} // namespace

TEST_F (AppTest, TheChooserOffersTheCatalogueAndScanningFirst)
{
    auto& m = start();
    const auto menu = MainComponent::buildInsertChooser ({});
    // Every catalogue effect from 8 up is offered once, under its category; nothing below 8.
    int builtIns = 0;
    for (auto* item : vxtest::allItems (menu))
        if (item->itemID >= 900000)
        {
            ++builtIns;
            EXPECT_EQ (item->text, row (item->itemID - 900000).name);
            EXPECT_GE (item->itemID, 900008);
            EXPECT_FALSE (item->isTicked);
        }
    EXPECT_EQ (builtIns, kNumFxTypes - 8);
    const auto* scanFirst = vxtest::findItem (menu, 1);
    ASSERT_NE (scanFirst, nullptr);
    EXPECT_EQ (scanFirst->text, "VST3 / AU: belum ada plugin - scan dulu...");
    EXPECT_EQ (vxtest::findItem (menu, -2), nullptr);

    // Item 1 opens the set-up dialog at the plug-in tab; both it and a dismissal end the chooser once.
    auto& slot = m.engine.channel (0).inserts[0];
    int done = 0;
    m.applyInsertChoice (slot, 1, {}, [&] { ++done; });
    EXPECT_EQ (done, 1);
    ASSERT_NE (m.setupDialog, nullptr);
    auto* setup = dynamic_cast<SetupWindow*> (m.setupDialog->getContentComponent());
    ASSERT_NE (setup, nullptr);
    EXPECT_EQ (setup->getCurrentTabIndex(), 3);
    delete m.setupDialog.getComponent();

    // The real menu, dismissed.
    slot.type = 9;
    m.choosePlugin (slot, [&] { ++done; });
    vxtest::pumpFor (100);
    juce::PopupMenu::dismissAllActiveMenus();
    ASSERT_TRUE (vxtest::pumpUntil ([&] { return done == 2; }, 2000));
    vxtest::pumpFor (100);
    EXPECT_EQ (done, 2);
    EXPECT_EQ (slot.type.load(), 9);
}

TEST_F (AppTest, ABuiltInEffectReplacesAPluginAndOpensItsEditor)
{
    auto& m = start();
    auto& slot = m.engine.channel (0).inserts[1];
    auto* plugin = putTestPlugin (m, slot);
    ASSERT_EQ (m.pluginWindows.count (plugin), 1u);

    int done = 0;
    m.applyInsertChoice (slot, 900000 + 31, {}, [&] { ++done; });
    EXPECT_EQ (done, 1);
    EXPECT_TRUE (m.pluginWindows.empty());
    EXPECT_EQ (slot.plugin, nullptr);
    EXPECT_EQ (slot.pluginName, "");
    EXPECT_EQ (slot.type.load(), 31);
    ASSERT_EQ (m.effectWindows.count (&slot), 1u);
    auto* window = m.effectWindows[&slot].get();
    const juce::String name = row (31).name;
    EXPECT_EQ (window->getName(), name + " - " + name);
    EXPECT_FALSE (window->isResizable());
    shoot (*window, "insert-effect-editor.png");

    // The same effect again: defaults back, the open editor of that type is kept.
    slot.params[0] = row (31).params[0].max;
    m.applyInsertChoice (slot, 900000 + 31, {}, [&] { ++done; });
    EXPECT_EQ (done, 2);
    EXPECT_FLOAT_EQ (slot.params[0].load(), row (31).params[0].def);
    EXPECT_EQ (m.effectWindows[&slot].get(), window);

    // From the strip: brought to the front once, replaced after a type change.
    auto& strip = *m.strips[0];
    strip.onEditEffect (strip, 1);
    EXPECT_EQ (m.effectWindows[&slot].get(), window);
    juce::Component::SafePointer<juce::Component> old (window);
    m.engine.setInsertType (slot, 11, true);
    strip.onEditEffect (strip, 1);
    ASSERT_EQ (m.effectWindows.count (&slot), 1u);
    EXPECT_EQ (old, nullptr) << "the stale editor is gone";
    EXPECT_EQ (m.effectWindows[&slot]->getName(),
               juce::String (row (11).name) + " - CH 1 " + m.engine.channel (0).name);
    auto* editor = dynamic_cast<EffectEditor*> (m.effectWindows[&slot]->getContentComponent());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->builtForType(), 11);

    // A quick type has no editor: the stale one closes, nothing opens.
    m.engine.setInsertType (slot, 2, true);
    strip.onEditEffect (strip, 1);
    EXPECT_EQ (m.effectWindows.count (&slot), 0u);

    // A bus strip's editor is named after its bus; two slots have two editors.
    auto& bus = *m.busStrips[0];
    m.engine.setInsertType (bus.channel().inserts[0], 31, true);
    m.engine.setInsertType (slot, 31, true);
    bus.onEditEffect (bus, 0);
    strip.onEditEffect (strip, 1);
    EXPECT_EQ (m.effectWindows.size(), 2u);
    EXPECT_EQ (m.effectWindows[&bus.channel().inserts[0]]->getName(), name + " - " + MixerEngine::busName (0));

    // The close button only posts; the window goes on the next turn.
    m.effectWindows[&slot]->closeButtonPressed();
    EXPECT_EQ (m.effectWindows.count (&slot), 1u);
    ASSERT_TRUE (vxtest::pumpUntil ([&] { return m.effectWindows.count (&slot) == 0; }, 2000));
    EXPECT_EQ (m.effectWindows.size(), 1u);
}

TEST_F (AppTest, APluginChoiceLoadsTheTestPluginAndOpensItsEditor)
{
    auto& m = start();
    const auto gain = scannedGain (m);
    ASSERT_TRUE (gain.name.isNotEmpty());
    const auto types = m.pluginHost.knownList.getTypes();
    const auto menu = MainComponent::buildInsertChooser (types);
    const auto* item = vxtest::findText (menu, gain.name);
    ASSERT_NE (item, nullptr);
    ASSERT_GT (item->itemID, 900054) << "JUCE numbers plug-in items above the built-ins";
    EXPECT_EQ (vxtest::findItem (menu, 1), nullptr);
    ASSERT_NE (vxtest::findItem (menu, -2), nullptr);

    // The strip's chooser ends with its tab rebuilt; its load is over only when `done` runs.
    auto& slot = m.engine.channel (0).inserts[0];
    m.engine.setInsertType (slot, 9, true);
    int done = 0;
    m.applyInsertChoice (slot, item->itemID, types, [&] { ++done; });
    EXPECT_EQ (m.lblStatus.getText(), "Memuat " + gain.name + "...");
    EXPECT_EQ (statusColour (m), Col::accent);
    EXPECT_EQ (done, 0);
    EXPECT_EQ (slot.type.load(), 9);
    ASSERT_TRUE (vxtest::pumpUntil ([&] { return done > 0; }, 10000));
    EXPECT_EQ (done, 1);
    EXPECT_EQ (m.lblStatus.getText(), gain.name + " dimuat.");
    EXPECT_EQ (statusColour (m), Col::green);
    ASSERT_NE (slot.plugin, nullptr);
    EXPECT_EQ (slot.type.load(), 7);
    ASSERT_EQ (m.pluginWindows.count (slot.plugin.get()), 1u);
    auto* window = m.pluginWindows[slot.plugin.get()].get();
    EXPECT_EQ (window->getName(), gain.name);
    EXPECT_NE (dynamic_cast<juce::GenericAudioProcessorEditor*> (window->getContentComponent()), nullptr);
    EXPECT_TRUE (window->isVisible());

    // Asked again from the strip: the same window, its title kept.
    auto& strip = *m.strips[0];
    strip.onEditPlugin (strip, 0);
    EXPECT_EQ (m.pluginWindows.size(), 1u);
    EXPECT_EQ (m.pluginWindows[slot.plugin.get()].get(), window);
    EXPECT_EQ (window->getName(), gain.name);
    shoot (*window, "insert-plugin-window.png");

    // A load that fails says so in red and leaves the plug-in (and its window) in place.
    auto broken = gain;
    broken.fileOrIdentifier = home.root.getChildFile ("missing.vst3").getFullPathName();
    broken.name = "Missing";
    auto* before = slot.plugin.get();
    m.applyInsertChoice (slot, item->itemID, juce::Array<juce::PluginDescription> { broken }, [&] { ++done; });
    ASSERT_TRUE (vxtest::pumpUntil ([&] { return done == 2; }, 10000));
    EXPECT_TRUE (m.lblStatus.getText().startsWith ("Gagal memuat Missing: ")) << m.lblStatus.getText();
    EXPECT_EQ (statusColour (m), Col::red);
    EXPECT_EQ (slot.plugin.get(), before);
    EXPECT_EQ (slot.type.load(), 7);
    // The old window closed when the load began; nothing new opened.
    EXPECT_TRUE (m.pluginWindows.empty());

    // An id that indexes nothing in the copy only ends the chooser.
    m.applyInsertChoice (slot, item->itemID, {}, [&] { ++done; });
    EXPECT_EQ (done, 3);
    EXPECT_EQ (slot.plugin.get(), before);
}

TEST_F (AppTest, APluginWindowClosedThenReleasedGoesOnce)
{
    auto& m = start();
    auto& slot = m.engine.channel (0).inserts[2];
    auto* plugin = putTestPlugin (m, slot);
    ASSERT_EQ (m.pluginWindows.count (plugin), 1u);
    auto* window = m.pluginWindows[plugin].get();
    EXPECT_EQ (window->getName(), "CH 1 - TestPlugin");
    m.editPlugin (slot, "other");
    EXPECT_EQ (m.pluginWindows[plugin].get(), window);

    window->closeButtonPressed();
    EXPECT_EQ (m.pluginWindows.size(), 1u);
    m.releasePlugin (*m.strips[0], 2);
    EXPECT_TRUE (m.pluginWindows.empty());
    // A new plug-in's window is not taken by the close that was posted for the old one.
    putTestPlugin (m, slot);
    vxtest::pumpFor (200);
    EXPECT_EQ (m.pluginWindows.size(), 1u);

    // No plug-in: nothing opens.
    m.releasePlugin (*m.strips[0], 2);
    m.editPlugin (slot, "none");
    EXPECT_TRUE (m.pluginWindows.empty());
}

TEST_F (AppTest, TheMasterPanelReleasesEditsAndAppliesPresets)
{
    auto& m = start();
    auto& panel = *m.masterPanel;
    auto& first = m.engine.masterInserts[0];
    auto& second = m.engine.masterInserts[1];

    // A stale plug-in type without a plug-in is emptied.
    first.type = 7;
    first.pluginName = "Gone";
    panel.onReleasePlugin (0);
    EXPECT_EQ (first.type.load(), 0);
    EXPECT_EQ (first.pluginName, "");

    auto* plugin = putTestPlugin (m, first);
    panel.onEditPlugin (0);
    ASSERT_EQ (m.pluginWindows.count (plugin), 1u);
    m.pluginWindows.clear();
    panel.onEditPlugin (0);
    EXPECT_EQ (m.pluginWindows[plugin]->getName(), "MASTER - TestPlugin");
    m.engine.setInsertType (second, 31, true);
    panel.onEditEffect (1);
    ASSERT_EQ (m.effectWindows.count (&second), 1u);
    EXPECT_EQ (m.effectWindows[&second]->getName(), juce::String (row (31).name) + " - MASTER");
    auto& strip = *m.strips[0];
    m.engine.setInsertType (strip.channel().inserts[0], 31, true);
    strip.onEditEffect (strip, 0);

    // A bad index closes the master insert windows and changes nothing else.
    m.session.masterPreset = "before";
    m.lblStatus.setText ("kept", juce::dontSendNotification);
    panel.onMasterPreset (99);
    EXPECT_TRUE (m.pluginWindows.empty());
    EXPECT_EQ (m.effectWindows.count (&second), 0u);
    EXPECT_EQ (m.effectWindows.size(), 1u) << "a strip's editor stays";
    EXPECT_EQ (first.plugin.get(), plugin);
    EXPECT_EQ (second.type.load(), 31);
    EXPECT_EQ (m.session.masterPreset, "before");
    EXPECT_EQ (m.lblStatus.getText(), "kept");

    panel.onMasterPreset (2);
    const auto& preset = masterPresets()[2];
    EXPECT_EQ (m.session.masterPreset, preset.name);
    EXPECT_EQ (m.lblStatus.getText(), "Preset master \"" + juce::String (preset.name) + "\": "
                                          + T (preset.description) + "  (-16 LUFS / -1 dBTP)");
    EXPECT_EQ (statusColour (m), Col::green);
    m.releasePlugin (strip, 0);
    panel.onReleasePlugin (0);
    EXPECT_EQ (first.plugin, nullptr);
}

TEST_F (AppTest, FxOpensTheEffectReturnsDialog)
{
    auto& m = start();
    EXPECT_TRUE (m.btnFx.isEnabled());
    m.btnFx.onClick();
    ASSERT_NE (m.fxDialog, nullptr);
    EXPECT_EQ (m.fxDialog->getName(), "FX PLUGINS - REVERB / DELAY / HARMONISER / CHORUS");
    EXPECT_FALSE (m.fxDialog->isResizable());
    EXPECT_TRUE (m.fxDialog->isUsingNativeTitleBar());
    auto* editor = dynamic_cast<FxEditor*> (m.fxDialog->getContentComponent());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 1040);
    EXPECT_EQ (editor->getHeight(), 380);
    EXPECT_EQ (m.fxDialog->getContentComponent()->getBounds().withZeroOrigin(), juce::Rectangle<int> (1040, 380));
    shoot (*m.fxDialog, "insert-fx-returns.png");

    // Escape closes it; asked again, it comes back.
    ASSERT_NE (m.fxDialog->getPeer(), nullptr);
    m.fxDialog->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
    ASSERT_TRUE (vxtest::pumpUntil ([&] { return m.fxDialog == nullptr; }, 2000));
    m.openFx();
    ASSERT_NE (m.fxDialog, nullptr);
    main.reset(); // closes the dialog that refers into it
    vxtest::pumpFor (100);
}

TEST_F (AppTest, AStripsInsertRowOpensItsEditorAndChooser)
{
    auto& m = start();
    auto& slot = m.engine.channel (0).inserts[0];
    m.engine.setInsertType (slot, 31, true);
    m.setSize (1600, 1000);
    vxtest::OnScreen window (m);
    auto& strip = *m.strips[0];
    strip.tab = "ins";
    strip.buildTab();
    ASSERT_FALSE (strip.insertRows.isEmpty());
    auto* insertRow = strip.insertRows[0];
    ASSERT_TRUE (insertRow->editButton.isShowing());

    // EDIT, clicked: the effect's editor named after the channel.
    vxtest::PeerMouse mouse (m);
    mouse.click (mouse.centreOf (insertRow->editButton));
    ASSERT_EQ (m.effectWindows.count (&slot), 1u);
    EXPECT_EQ (m.effectWindows[&slot]->getName(),
               juce::String (row (31).name) + " - CH 1 " + m.engine.channel (0).name);

    // "VST3 / AU plugin..." shows the chooser; dismissed, it rebuilds the strip's tab.
    juce::Component::SafePointer<juce::Component> oldRow (insertRow);
    insertRow->typeBox.setSelectedId (100, juce::sendNotificationSync);
    EXPECT_NE (oldRow, nullptr) << "the tab is rebuilt only when the chooser is over";
    // (A menu on a screen without a window manager may lose the focus and close by itself.)
    juce::PopupMenu::dismissAllActiveMenus();
    ASSERT_TRUE (vxtest::pumpUntil ([&] { return oldRow == nullptr; }, 2000));
    EXPECT_EQ (slot.type.load(), 31);
}
