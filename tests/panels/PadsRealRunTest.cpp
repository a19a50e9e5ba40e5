// The pads panel and the pad editor in real tool windows, on an engine whose callback the test
// runs: a library row dragged onto a pad through the window system's peer, clicks that play it
// through the master, the pad menu opened by right and Ctrl-click and answered from the
// keyboard, sounds imported through the chooser, and trim handles dragged in the editor.
// Screenshots of each.
#include "console/ChannelStripFixture.h"
#include "panels/PadEditor.h"
#include "panels/PadsFixture.h"
#include "panels/ToolWindow.h"
#include "support/ImageInk.h"
#include "ui/Palette.h"

using namespace vx;

namespace
{
struct PadsRealRun : vxtest::PadsFixture
{
    std::unique_ptr<ToolWindow> window, editorWindow;
    PadsPanel* shown = nullptr;

    PadsRealRun()
    {
        engine->masterRack.setClamped (ms::onAir, 1.0f);
        for (int i = 0; i < engine->numChannels.load(); ++i)
            engine->channel (i).params.setClamped (ch::inputCh, -1.0f);
    }
    ~PadsRealRun() override
    {
        closePopups();
        editorWindow.reset();
        window.reset();
    }

    PadsPanel& openWindow()
    {
        shown = new PadsPanel (*engine);
        window = std::make_unique<ToolWindow> ("Sample Pads", shown, [] {}, false);
        vxtest::pumpMessages();
        return *shown;
    }
    PadEditor& openEditor (int pad)
    {
        auto* e = new PadEditor (*engine, pad);
        editorWindow = std::make_unique<ToolWindow> ("Sample Pad " + juce::String (pad + 1), e, [] {}, false);
        vxtest::pumpMessages();
        return *e;
    }

    static juce::Point<float> in (juce::Component& top, juce::Component& c, juce::Point<float> local)
    {
        return top.getLocalPoint (&c, local);
    }
    static void drag (juce::Component& top, juce::Point<float> from, juce::Point<float> to)
    {
        vxtest::PeerMouse mouse (top);
        mouse.move (from);
        mouse.down (from);
        for (int i = 1; i <= 10; ++i)
            mouse.drag (from + (to - from) * ((float) i / 10.0f));
        mouse.up (to);
        // The drag image fades out and goes on its timer; until then the list starts no new drag.
        vxtest::pumpFor (300);
    }
    void clickPad (int pad, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        juce::ModifierKeys::currentModifiers = mods.withoutMouseButtons();
        vxtest::PeerMouse mouse (*window);
        const auto at = mouse.centreOf (*shown->pads[pad]);
        mouse.move (at);
        mouse.send (at, mods);
        mouse.up (at);
        juce::ModifierKeys::currentModifiers = {};
        vxtest::pumpMessages();
    }
    // A key to the newest window on the desktop (an open menu).
    static void key (int code)
    {
        auto& desktop = juce::Desktop::getInstance();
        desktop.getComponent (desktop.getNumComponents() - 1)->getPeer()->handleKeyPress (juce::KeyPress (code));
        vxtest::pumpMessages();
    }
    static juce::Button* buttonWithText (juce::Component& in, const juce::String& text)
    {
        if (auto* b = dynamic_cast<juce::Button*> (&in); b != nullptr && b->getButtonText() == text)
            return b;
        for (auto* child : in.getChildren())
            if (auto* found = buttonWithText (*child, text))
                return found;
        return nullptr;
    }
    static juce::Image shoot (juce::Component& c, const juce::String& name)
    {
        c.repaint();
        vxtest::pumpMessages();
        auto image = c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
        vxtest::savePng (c.createComponentSnapshot (c.getLocalBounds(), true, 2.0f), name);
        return image;
    }
};
} // namespace

TEST_F (PadsRealRun, ARowDraggedOntoAPadPlaysThroughTheMasterWhenClicked)
{
    for (const char* name : { "Applause", "Gong", "Ding", "Kick", "Snare", "Clap" })
        builtInSound (name, 0.6);
    userSound ("Intro jingle", 0.6);
    Prefs::get().favSounds.add (SoundLib::builtInDir().getChildFile ("Gong.wav").getFullPathName());
    auto& p = openWindow();
    ASSERT_EQ (p.library.size(), 7);
    const int kickRow = p.library.indexOf (SoundLib::builtInDir().getChildFile ("Kick.wav"));
    ASSERT_GE (kickRow, 0);

    // The drag: from the row's name onto the empty first pad.
    const auto row = p.list.getRowPosition (kickRow, true).toFloat();
    drag (*window, in (*window, p.list, { 90.0f, row.getCentreY() }), in (*window, *p.pads[0], { 70.0f, 50.0f }));
    auto& pad = engine->pads[0];
    ASSERT_EQ (pad.name, "KICK");
    EXPECT_EQ (pad.icon, "kick");
    EXPECT_EQ (changes, 1);
    EXPECT_FALSE (p.pads[0]->dropHover);

    // A second sound onto pad 2, then a click plays pad 1 through the master; a second click stops it.
    const int gongRow = p.library.indexOf (SoundLib::builtInDir().getChildFile ("Gong.wav"));
    drag (*window, in (*window, p.list, { 90.0f, p.list.getRowPosition (gongRow, true).toFloat().getCentreY() }),
          in (*window, *p.pads[1], { 70.0f, 50.0f }));
    ASSERT_EQ (engine->pads[1].name, "GONG");
    EXPECT_LT (masterPeakOver (20), 1.0e-4f);
    clickPad (0);
    ASSERT_TRUE (pad.playing.load());
    const float peak = masterPeakOver (20);
    EXPECT_GT (peak, 0.1f) << "the master meter moves";
    pad.loop = true;
    engine->pads[1].choke = 1;
    engine->pads[1].note = 62;
    engine->pads[1].mode = 1;
    p.pads[0]->repaint();
    const auto normal = shoot (p, "pads-panel.png");
    const auto nb = p.pads[1]->getBounds();
    const juce::Rectangle<int> normalMarks (nb.getX() + 20, nb.getY() + 6, nb.getWidth() - 48, 10);
    EXPECT_TRUE (vxtest::hasInk (normal, p.list.getBounds().withHeight (26), Col::panel2, 0.3f)) << "the first row is drawn";
    EXPECT_TRUE (vxtest::near (normal.getPixelAt (p.pads[0]->getX() + 20, p.pads[0]->getBounds().getCentreY()), PadsPanel::padColour (0), 40))
        << "a playing pad in its own colour";
    clickPad (0);
    EXPECT_FALSE (pad.playing.load());

    // A click on a row's star through the peer: the favourite is saved at once.
    vxtest::PeerMouse mouse (*window);
    mouse.click (in (*window, p.list, { 12.0f, p.list.getRowPosition (kickRow, true).toFloat().getCentreY() }));
    EXPECT_TRUE (favouritesOnDisk().contains (SoundLib::builtInDir().getChildFile ("Kick.wav").getFullPathName()));
    EXPECT_EQ (p.list.getSelectedRow(), kickRow);

    // Compact, as the master section's PADS tab shows it.
    p.compact = true;
    p.setSize (460, 190);
    vxtest::pumpMessages();
    EXPECT_FALSE (p.list.isVisible());
    EXPECT_EQ (p.pads[0]->getWidth(), (460 - 8 - 12) / 4);
    const auto small = shoot (p, "pads-panel-compact.png");
    EXPECT_TRUE (vxtest::hasInk (small, p.pads[0]->getBounds(), Col::panel2, 0.2f));
    // Pad 2's marks (C1 D3 1x) are not drawn in the compact layout: nothing bright between its
    // number and its "E" button.
    const auto& b = p.pads[1]->getBounds();
    const juce::Rectangle<int> marks (b.getX() + 20, b.getY() + 6, b.getWidth() - 48, 10);
    EXPECT_EQ (vxtest::countPixels (small.getClippedImage (marks), [] (juce::Colour c) { return c.getPerceivedBrightness() > 0.5f; }), 0);
    EXPECT_GT (vxtest::countPixels (normal.getClippedImage (normalMarks), [] (juce::Colour c) { return c.getPerceivedBrightness() > 0.5f; }), 0)
        << "drawn in the normal layout";
    clickPad (1);
    EXPECT_TRUE (engine->pads[1].playing.load());
    EXPECT_GT (masterPeakOver (20), 0.05f);
}

TEST_F (PadsRealRun, TheMenuOpensOnRightAndCtrlClickAndEmptiesFromTheKeyboard)
{
    builtInSound ("Kick", 0.3);
    builtInSound ("Snare", 0.3);
    auto& p = openWindow();
    p.assign (0, SoundLib::builtInDir().getChildFile ("Kick.wav"));
    p.assign (1, SoundLib::builtInDir().getChildFile ("Snare.wav"));
    ASSERT_GE (engine->pads[1].length.load(), 1);
    engine->padPress (1, 1.0f);
    const int before = desktopCount();

    // A right click opens the menu and does not play the pad.
    clickPad (0, juce::ModifierKeys::rightButtonModifier);
    ASSERT_GT (desktopCount(), before);
    EXPECT_FALSE (engine->pads[0].playing.load());
    auto& desktop = juce::Desktop::getInstance();
    auto* menu = desktop.getComponent (desktop.getNumComponents() - 1);
    const auto image = shoot (*menu, "pads-menu.png");
    EXPECT_GE (menu->getHeight(), 120);
    EXPECT_TRUE (vxtest::hasInk (image, image.getBounds().withHeight (24), image.getPixelAt (2, 2), 0.2f)) << "the header";
    key (juce::KeyPress::escapeKey);
    vxtest::pumpFor (100);
    EXPECT_EQ (desktopCount(), before);

    // A Ctrl-click on the playing pad 2: the last item empties it.
    clickPad (1, juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier);
    ASSERT_GT (desktopCount(), before);
    EXPECT_TRUE (engine->pads[1].playing.load()) << "the menu gesture does not toggle the pad";
    // The menu opens under the pointer, and on a busy machine its own timer may have lit the
    // item under it before the keys come: then the keys pick another item, and the menu is
    // opened again (at most three times) until the last item is the one chosen.
    for (int attempt = 0; attempt < 3 && engine->pads[1].length.load() > 0; ++attempt)
    {
        if (desktopCount() == before)
            clickPad (1, juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier);
        key (juce::KeyPress::upKey);
        key (juce::KeyPress::returnKey);
        vxtest::pumpFor (50);
        if (desktopCount() > before)
        {
            key (juce::KeyPress::escapeKey);
            vxtest::pumpFor (50);
        }
    }
    EXPECT_EQ (desktopCount(), before);
    EXPECT_EQ (engine->pads[1].length.load(), 0);
    EXPECT_FALSE (engine->pads[1].playing.load());
    EXPECT_GE (engine->pads[0].length.load(), 1);

    // A menu whose panel closes before the answer comes does nothing.
    clickPad (0, juce::ModifierKeys::rightButtonModifier);
    ASSERT_GT (desktopCount(), before);
    window.reset();
    shown = nullptr;
    vxtest::pumpFor (50);
    if (desktopCount() > before)
    {
        key (juce::KeyPress::upKey);
        key (juce::KeyPress::returnKey);
    }
    vxtest::pumpFor (50);
    EXPECT_GE (engine->pads[0].length.load(), 1);
}

TEST_F (PadsRealRun, EditorTrimsWithItsHandlesAndPlaysTheRegion)
{
    builtInSound ("Gong", 1.0);
    auto& p = openWindow();
    p.assign (0, SoundLib::builtInDir().getChildFile ("Gong.wav"));
    auto& pad = engine->pads[0];
    ASSERT_EQ (pad.length.load(), 48000);
    changes = 0;

    auto& e = openEditor (0);
    EXPECT_EQ (e.getWidth(), 620);
    EXPECT_EQ (e.getHeight(), 380);
    auto& w = *editorWindow;
    const auto area = e.waveArea.toFloat();
    const float y = area.getCentreY();
    auto at = [&] (float fraction) { return in (w, e, { area.getX() + area.getWidth() * fraction, y }); };
    drag (w, at (0.0f), at (0.25f));
    drag (w, at (0.999f), at (0.75f));
    EXPECT_NEAR (pad.start.load(), 0.25f, 0.002f);
    EXPECT_NEAR (pad.end.load(), 0.75f, 0.002f);
    EXPECT_EQ (changes, 2);
    e.timerCallback();
    EXPECT_EQ (e.info.getText(), "START " + juce::String ((int) (48000 * pad.start.load()) / 48000.0, 2) + " s   END "
                                     + juce::String ((int) (48000 * pad.end.load()) / 48000.0, 2) + " s   / 1.00 s");

    // PLAY through the peer: the region sounds, the playhead shows.
    vxtest::PeerMouse mouse (w);
    mouse.click (mouse.centreOf (e.playButton));
    ASSERT_TRUE (pad.playing.load());
    EXPECT_GT (masterPeakOver (30), 0.01f);
    e.timerCallback();
    const auto image = shoot (e, "pad-editor-trimmed.png");
    const float xs = area.getX() + area.getWidth() * pad.start.load();
    EXPECT_TRUE (vxtest::near (image.getPixelAt ((int) xs, (int) area.getY() + 40), Col::green, 30)) << "the start handle";
    EXPECT_TRUE (vxtest::hasInk (image, e.info.getBounds(), Col::panel, 0.2f));

    // LEARN through the peer reports the pad, then -1.
    std::vector<int> learns;
    e.onLearn = [&] (int v) { learns.push_back (v); };
    mouse.click (mouse.centreOf (e.learnButton));
    mouse.click (mouse.centreOf (e.learnButton));
    EXPECT_EQ (learns, (std::vector<int> { 0, -1 }));
    mouse.click (mouse.centreOf (e.stopButton));
    EXPECT_FALSE (pad.playing.load());
}

// "+ SUARA" opens the chooser (the toolkit's own dialog where the desktop has none): cancelled,
// it still shows the own sounds; a file chosen from the music folder is copied into the user
// folder and listed; a panel that closes takes its open chooser with it.
TEST_F (PadsRealRun, ImportThroughTheChooserCancelledChosenAndOutlivingThePanel)
{
    builtInSound ("Kick");
    userSound ("mine");
    auto& p = openWindow();
    ASSERT_EQ (p.library.size(), 2);
    const int before = desktopCount();
    vxtest::PeerMouse mouse (*window);
    mouse.click (mouse.centreOf (p.importButton));
    ASSERT_TRUE (vxtest::pumpUntil ([&] { return desktopCount() > before; }, 3000)) << "a chooser opens";
    auto& dialog = *juce::Desktop::getInstance().getComponent (desktopCount() - 1);
    shoot (dialog, "pads-import-chooser.png");
    auto* cancel = buttonWithText (dialog, "Cancel");
    ASSERT_NE (cancel, nullptr);
    vxtest::PeerMouse dialogMouse (dialog);
    dialogMouse.click (dialogMouse.centreOf (*cancel));
    ASSERT_TRUE (vxtest::pumpUntil ([&] { return desktopCount() == before; }, 3000));
    vxtest::pumpFor (50);
    EXPECT_EQ (p.filter.getSelectedId(), (int) PadsPanel::mine);
    EXPECT_EQ (p.library.size(), 1);

    // A file named in the chooser and opened is copied into the user folder and listed.
    const auto jingle = vxtest::PlayerFixture::writeTone (userMediaDir().getParentDirectory().getChildFile ("Jingle.wav"), 0.2);
    p.filter.setSelectedId (PadsPanel::allSounds, juce::sendNotificationSync);
    mouse.click (mouse.centreOf (p.importButton));
    ASSERT_TRUE (vxtest::pumpUntil ([&] { return desktopCount() > before; }, 3000));
    auto& chooser = *juce::Desktop::getInstance().getComponent (desktopCount() - 1);
    // Several files may be chosen, so the chooser takes them from its list: a click on the row.
    juce::FileListComponent* files = nullptr;
    std::function<void (juce::Component&)> findList = [&] (juce::Component& c) {
        if (auto* l = dynamic_cast<juce::FileListComponent*> (&c))
            files = l;
        for (auto* child : c.getChildren())
            findList (*child);
    };
    findList (chooser);
    ASSERT_NE (files, nullptr);
    int jingleRow = -1;
    ASSERT_TRUE (vxtest::pumpUntil ([&] {
        auto& contents = files->directoryContentsList;
        for (int i = 0; i < contents.getNumFiles(); ++i)
            if (contents.getFile (i) == jingle)
                jingleRow = i;
        return jingleRow >= 0;
    }, 3000));
    vxtest::PeerMouse chooserMouse (chooser);
    chooserMouse.click (chooser.getLocalPoint (files, files->getRowPosition (jingleRow, true).getCentre().toFloat()));
    auto* openButton = buttonWithText (chooser, "Open");
    ASSERT_NE (openButton, nullptr);
    EXPECT_TRUE (openButton->isEnabled());
    chooserMouse.click (chooserMouse.centreOf (*openButton));
    ASSERT_TRUE (vxtest::pumpUntil ([&] { return desktopCount() == before; }, 3000));
    vxtest::pumpFor (50);
    EXPECT_EQ (p.filter.getSelectedId(), (int) PadsPanel::mine);
    EXPECT_EQ (p.library, juce::Array<juce::File> ({ SoundLib::userDir().getChildFile ("Jingle.wav"),
                                                     SoundLib::userDir().getChildFile ("mine.wav") }));
    EXPECT_EQ (p.library[0].getSize(), jingle.getSize());

    p.importSounds();
    ASSERT_TRUE (vxtest::pumpUntil ([&] { return desktopCount() > before; }, 3000));
    // The panel owns its chooser: closing the panel closes the open dialog with it, and its
    // completion never runs.
    window.reset();
    shown = nullptr;
    vxtest::pumpFor (100);
    EXPECT_EQ (desktopCount(), before - 1);
}
