// The preferences panel: custom channel names as text, the theme's custom colours saved once after
// a drag, and the settings each control writes.
#include "console/ChannelStripFixture.h"
#include "panels/PrefsPanel.h"
#include "panels/ToolWindow.h"
#include "session/Prefs.h"
#include "support/MessagePump.h"

#include <optional>

using namespace vx;

namespace
{
// Every panel reads and writes the one global Prefs object, so the fixture copies it, starts each
// test from the defaults and puts the copy back afterwards. The three counters record how often a
// panel from make() reported a change, which lets the tests tell one delayed report from several.
struct PrefsPanelTest : ::testing::Test
{
    // Declared first and so destroyed last: the temporary home outlives the devices, the look and
    // the destructor's body.
    vxtest::TempHome home;
    VelmoLook look;
    juce::AudioDeviceManager devices;
    Prefs saved;
    int themeCalls = 0, languageCalls = 0, namesCalls = 0;

    PrefsPanelTest()
    {
        saved.loadFromVar (Prefs::get().toVar());
        juce::LookAndFeel::setDefaultLookAndFeel (&look);
        Prefs::get().loadFromVar ({}); // defaults
    }
    ~PrefsPanelTest() override
    {
        Prefs::get().loadFromVar (saved.toVar());
        // The look is a member and dies after this body, so JUCE's default must let go of it here.
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }
    // The callbacks capture the fixture, so a returned panel has to be gone before the fixture is.
    // The test owns the panel and may reset it early.
    std::unique_ptr<PrefsPanel> make()
    {
        auto p = std::make_unique<PrefsPanel> (devices);
        p->onThemeChanged = [this] { ++themeCalls; };
        p->onLanguageChanged = [this] { ++languageCalls; };
        p->onNamesChanged = [this] { ++namesCalls; };
        return p;
    }
    // The colour selector of the call-out box the panel opened.
    static juce::ColourSelector* openSelector()
    {
        // A call-out box is a top-level desktop component with the selector as its direct child.
        // Null means that no such box is open.
        auto& desktop = juce::Desktop::getInstance();
        for (int i = desktop.getNumComponents(); --i >= 0;)
            if (auto* box = dynamic_cast<juce::CallOutBox*> (desktop.getComponent (i)))
                for (auto* child : box->getChildren())
                    if (auto* s = dynamic_cast<juce::ColourSelector*> (child))
                        return s;
        return nullptr;
    }
    static void dismissCallOuts()
    {
        auto& desktop = juce::Desktop::getInstance();
        // Counting down keeps the remaining indexes valid if a box leaves the desktop during the
        // loop; the pump afterwards gives the dismissals time to run.
        for (int i = desktop.getNumComponents(); --i >= 0;)
            if (auto* box = dynamic_cast<juce::CallOutBox*> (desktop.getComponent (i)))
                box->dismiss();
        vxtest::pumpFor (50);
    }
};
} // namespace

TEST_F (PrefsPanelTest, NamesTextParsesLineByLine)
{
    struct Case
    {
        const char* text;
        juce::StringArray in, out;
    };
    // Prefix case and spacing do not matter, a line splits at its first '=', text from '#' on is
    // dropped, and a later line for the same number wins. Numbers are 1-based and gaps are filled
    // with empty entries: "in 2=Guest" gives { "", "Guest" }. A line without '=' still makes its
    // slots, so "IN 4" gives four empty ones.
    const Case cases[] = {
        { "in 2=Guest", { "", "Guest" }, {} },
        { "IN 1 = Mic # host", { "Mic" }, {} },
        { "IN 1 = A = B", { "A = B" }, {} },
        { "IN 65 = X\nIN 0 = X\nIN X = Y\nINPUT 1 = X", {}, {} },
        { "OUT 3 = Guest Phones", {}, { "", "", "Guest Phones" } },
        { "IN 2 = First\r\nIN 2 = Second", { "", "Second" }, {} },
        { "  Out 1 = Stream  \nrandom words\n# IN 1 = Hidden", {}, { "Stream" } },
        { "IN 4", { "", "", "", "" }, {} },
    };
    auto p = make();
    for (const auto& c : cases)
    {
        // A case with a name turns the switch off, so both the preference and its button are set
        // on again before each case.
        Prefs::get().namesFollowHardware = true;
        p->followToggle.setToggleState (true, juce::dontSendNotification);
        // Set without a change message, so that the direct call below is what parses the text.
        p->names.setText (c.text, false);
        p->parseNames();
        EXPECT_EQ (Prefs::get().inNames, c.in) << c.text;
        EXPECT_EQ (Prefs::get().outNames, c.out) << c.text;
        // Only a non-empty entry counts as a custom name. "IN 4" fills a list of four yet leaves
        // this false, and the switch has to stay on.
        bool any = false;
        for (const auto& n : c.in)
            any = any || n.isNotEmpty();
        for (const auto& n : c.out)
            any = any || n.isNotEmpty();
        EXPECT_EQ (Prefs::get().namesFollowHardware, ! any) << c.text;
        EXPECT_EQ (p->followToggle.getToggleState(), ! any) << c.text;
    }
    // One report for each parse, also for the cases that yield no name.
    EXPECT_EQ (namesCalls, (int) std::size (cases));
    EXPECT_TRUE (Prefs::file().existsAsFile()) << "every parse saves";
}

TEST_F (PrefsPanelTest, NamesTextIsBuiltFromThePreferencesAndTheDevice)
{
    // The arguments are custom inputs, custom outputs, device inputs, device outputs. The longer
    // list of a direction sets its number of lines: three custom outputs over two device ones give
    // three lines. A custom name replaces the device's '#' hint on its line.
    EXPECT_EQ (PrefsPanel::namesText ({ "Host" }, {}, { "Mic 1", "Mic 2" }, {}), "IN 1 = Host\nIN 2 =    # Mic 2");
    EXPECT_EQ (PrefsPanel::namesText ({}, { "", "", "Phones" }, {}, { "L", "R" }),
               "OUT 1 =    # L\nOUT 2 =    # R\nOUT 3 = Phones");

    // The text of a device without custom names parses to empty entries and keeps the switch.
    auto p = make();
    p->names.setText (PrefsPanel::namesText ({}, {}, { "Mic 1", "Mic 2" }, { "L", "R" }), false);
    Prefs::get().namesFollowHardware = true;
    p->parseNames();
    EXPECT_EQ (Prefs::get().inNames, juce::StringArray ({ "", "" }));
    EXPECT_EQ (Prefs::get().outNames, juce::StringArray ({ "", "" }));
    EXPECT_TRUE (Prefs::get().namesFollowHardware);
}

TEST_F (PrefsPanelTest, ACustomColourIsSavedOnceAfterTheDragAndAlwaysOpaque)
{
    Prefs::get().theme = 2; // Emerald
    auto p = make();
    // Ends before the panel is deleted below, which it would otherwise take off the desktop
    // once more after it is gone.
    std::optional<vxtest::OnScreen> shown (std::in_place, *p);
    // Box ids start at 1 and theme numbers at 0: theme 2 is id 3, and the custom theme, 6, is id
    // 7.
    EXPECT_EQ (p->themeBox.getSelectedId(), 3);

    // The call-out box closes itself when another window takes the focus (other programs on a
    // shared display): the selector is looked up again whenever it went.
    juce::Component::SafePointer<juce::ColourSelector> selector;
    // The SafePointer turns null when the selector is deleted, which is the sign to open the
    // editor for colour 0 again. False means that it did not open even then.
    const auto ensureSelector = [&] {
        if (selector == nullptr)
        {
            p->editColour (0);
            vxtest::pumpFor (50);
            selector = openSelector();
        }
        return selector != nullptr;
    };
    ASSERT_TRUE (ensureSelector());
    // Removed so that a file found later can only come from a save made after this point.
    Prefs::file().deleteFile();

    // Two seconds of dragging: every change restarts the wait, nothing is written meanwhile.
    const auto start = juce::Time::getMillisecondCounter();
    float hue = 0.0f;
    while (juce::Time::getMillisecondCounter() - start < 2000)
    {
        hue += 0.01f;
        ASSERT_TRUE (ensureSelector());
        // Half-transparent on purpose, to show further down that the stored alpha is forced to
        // 0xff. The changes come about 40 ms apart, too close together for the panel's wait to run
        // out.
        selector->setCurrentColour (juce::Colour::fromHSV (std::fmod (hue, 1.0f), 0.8f, 0.9f, 0.5f));
        vxtest::pumpFor (40);
        ASSERT_FALSE (Prefs::file().existsAsFile()) << "saved during the drag";
    }
    EXPECT_EQ (p->themeBox.getSelectedId(), 7) << "the theme became the custom one";
    // The choice of the custom theme shows at once, but the report waits for the save.
    EXPECT_EQ (themeCalls, 0);
    EXPECT_EQ (Prefs::get().theme, 6);

    vxtest::pumpFor (300);
    EXPECT_TRUE (Prefs::file().existsAsFile());
    EXPECT_EQ (themeCalls, 1);
    EXPECT_EQ (juce::Colour (Prefs::get().custom[0]).getAlpha(), 0xff) << "stored opaque";

    // A change just before the panel closes is saved by the closing itself, and the editor
    // still open after the panel went talks to nobody.
    ASSERT_TRUE (ensureSelector());
    // The 20 ms after this change are shorter than the wait, so the save is still pending when the
    // panel is destroyed. Deleting the file then makes the write on closing visible.
    selector->setCurrentColour (juce::Colours::red);
    vxtest::pumpFor (20);
    Prefs::file().deleteFile();
    shown.reset(); // off the desktop while the panel still exists
    p.reset();
    EXPECT_TRUE (Prefs::file().existsAsFile());
    EXPECT_EQ (themeCalls, 2);
    EXPECT_EQ (Prefs::get().custom[0], juce::Colours::red.getARGB());
    // The box may outlive the panel. If it does, blue must not reach the preferences, which keep
    // the red saved on closing.
    if (selector != nullptr)
    {
        selector->setCurrentColour (juce::Colours::blue);
        vxtest::pumpFor (50);
    }
    EXPECT_EQ (Prefs::get().custom[0], juce::Colours::red.getARGB());
    dismissCallOuts();
}

TEST_F (PrefsPanelTest, SwatchesTextLanguageAndToggles)
{
    // One light and one nearly black colour, set before the panel is built from them: the swatch
    // text has to be black on the first and white on the second.
    Prefs::get().custom[3] = 0xffd7dce4;
    Prefs::get().custom[4] = 0xff0b0d11;
    auto p = make();
    EXPECT_EQ (p->swatches[3]->findColour (juce::TextButton::textColourOffId), juce::Colours::black);
    EXPECT_EQ (p->swatches[4]->findColour (juce::TextButton::textColourOffId), juce::Colours::white);
    EXPECT_EQ (p->swatches[0]->getButtonText(), "Aksen");

    p->langBox.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (Prefs::get().lang, 1);
    EXPECT_EQ (languageCalls, 1);
    EXPECT_EQ (p->langTitle.getText(), "BAHASA / LANGUAGE") << "the panel keeps its texts until reopened";

    p->themeBox.setSelectedId (4, juce::sendNotificationSync);
    EXPECT_EQ (Prefs::get().theme, 3);
    p->tooltipsToggle.setToggleState (false, juce::sendNotificationSync);
    EXPECT_FALSE (Prefs::get().tooltips);
    // The theme choice and the tooltips switch both report through onThemeChanged, hence two
    // calls; the follow switch below reports through onNamesChanged.
    EXPECT_EQ (themeCalls, 2);
    p->followToggle.setToggleState (false, juce::sendNotificationSync);
    EXPECT_FALSE (Prefs::get().namesFollowHardware);
    EXPECT_EQ (namesCalls, 1);

    // Reopened in English.
    auto english = make();
    EXPECT_EQ (english->langTitle.getText(), "LANGUAGE / BAHASA");
    EXPECT_EQ (english->swatches[0]->getButtonText(), "Accent");
    // getItemText takes a 0-based index, so 6 is the item with id 7.
    EXPECT_EQ (english->themeBox.getItemText (6), "Custom (your own colours)");
}

TEST_F (PrefsPanelTest, ACancelledFolderChooserChangesNothing)
{
    Prefs::get().recFolder = home.root.getChildFile ("takes").getFullPathName();
    auto p = make();
    vxtest::OnScreen shown (*p);
    const auto before = p->folderPath.getText();
    p->chooseFolder();
    vxtest::pumpFor (200);
    // The chooser's own dialog, cancelled.
    auto& desktop = juce::Desktop::getInstance();
    bool cancelled = false;
    // The panel's own top-level component is passed over; any other modal one is ended with 0,
    // JUCE's result for a cancelled dialog.
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* top = desktop.getComponent (i); top != &shown.comp && top->isCurrentlyModal())
        {
            top->exitModalState (0);
            cancelled = true;
        }
    vxtest::pumpFor (200);
    EXPECT_EQ (Prefs::get().recFolder, home.root.getChildFile ("takes").getFullPathName());
    EXPECT_EQ (p->folderPath.getText(), before);
    // A chooser drawn by the system is no JUCE component, so the loop cannot find it. The checks
    // above hold in that case too, as nothing was picked.
    if (! cancelled)
        GTEST_LOG_ (INFO) << "the system's chooser could not be found on this display";
}

TEST_F (PrefsPanelTest, RealRunTypingNamesAndApplying)
{
    auto* p = new PrefsPanel (devices);
    p->onNamesChanged = [this] { ++namesCalls; };
    ToolWindow window ("Preferensi", p, [] {}, false);
    vxtest::pumpMessages();
    vxtest::PeerMouse mouse (window);

    // Click at the end of the editor's text and type a line.
    mouse.click (mouse.centreOf (p->names));
    // The click leaves the caret wherever the centre of the editor falls. From the end, the typed
    // newline starts a line of its own, and being last it wins over an earlier IN 1 line.
    p->names.moveCaretToEnd();
    auto* peer = window.getPeer();
    // Keys sent to the peer go to the focused component, which is why the editor was clicked
    // first. The newline needs the return key's code; the other characters serve as their own.
    for (auto ch : juce::String ("\nIN 1 = Host Mic"))
        peer->handleKeyPress (juce::KeyPress (ch == '\n' ? juce::KeyPress::returnKey : (int) ch, {}, (juce::juce_wchar) ch));
    mouse.click (mouse.centreOf (p->applyNames));
    EXPECT_EQ (Prefs::get().inNames[0], "Host Mic");
    EXPECT_FALSE (Prefs::get().namesFollowHardware);
    EXPECT_GE (namesCalls, 1);

    p->repaint();
    vxtest::pumpMessages();
    vxtest::savePng (p->createComponentSnapshot (p->getLocalBounds(), true, 1.0f), "prefs-panel.png");
}
