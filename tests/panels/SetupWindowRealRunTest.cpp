// The settings window on screen: a real device manager with the simulated devices, lists chosen
// with real clicks and keys through the window system's peer; then on a private JACK server.
#include "console/ChannelStripFixture.h"
#include "integration/SetupWindow.h"
#include "panels/AudioSettings.h"
#include "panels/SimulatedWorld.h"
#include "session/PluginHost.h"
#include "support/JackServer.h"
#include "support/MessagePump.h"

using namespace vx;

namespace
{
// Puts the settings window on the desktop and checks that choices made in it reach the engine, and
// that its labels follow the open device. The fixture owns what the window's context points to:
// device manager, engine and plug-in host. A test opens its device first, then calls show, which
// hands back the audio tab. Choices go through pick, and their effect is read from the master
// rack.
struct SetupRealRun : vxtest::HookFixture
{
    vxtest::TempHome home;
    vxtest::SimulatedWorld world { home, vxtest::threeDevices() };
    VelmoLook look;
    MixerEngine engine;
    juce::AudioDeviceManager devices;
    PluginHost host;
    SetupContext context;
    std::unique_ptr<SetupWindow> window;

    SetupRealRun()
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&look);
        context.deviceManager = &devices;
        context.engine = &engine;
        context.pluginHost = &host;
    }
    ~SetupRealRun() override
    {
        // The window goes while the devices, engine and host it points to still exist. The default
        // look is cleared last, because the look member dies with the fixture and must not stay
        // the global default.
        if (window != nullptr)
            window->removeFromDesktop();
        window.reset();
        devices.closeAudioDevice();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }
    AudioSettings& show (int tab)
    {
        window = std::make_unique<SetupWindow> (context, tab);
        window->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        window->setVisible (true);
        vxtest::pumpMessages();
        // Returns the audio tab whichever tab was opened in front. The reference is good only
        // until the next show or the teardown, as both destroy the window.
        return *dynamic_cast<AudioSettings*> (window->getTabContentComponent (0));
    }
    // Opens a combo box with a click and walks its menu with the keyboard, as a user would.
    void pick (juce::ComboBox& box, int downs, int expectedId)
    {
        // On a display shared with other test programs a pop-up can be closed by someone else's
        // pointer before the keys reach it: the choice is made again, a few times at most.
        auto& desktop = juce::Desktop::getInstance();
        // The loop does nothing when the wanted id is already selected, and it stops as soon as an
        // attempt succeeds.
        for (int attempt = 0; attempt < 4 && box.getSelectedId() != expectedId; ++attempt)
        {
            window->toFront (true);
            // An open menu is a desktop component of its own, so a count above this one tells that
            // the click opened it.
            const int before = desktop.getNumComponents();
            vxtest::PeerMouse mouse (*window);
            mouse.click (mouse.centreOf (box));
            if (! vxtest::pumpUntil ([&] { return desktop.getNumComponents() > before; }, 2000))
                continue;
            auto* menu = desktop.getComponent (desktop.getNumComponents() - 1);
            for (int i = 0; i < downs && menu->getPeer() != nullptr; ++i)
                menu->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::downKey));
            if (menu->getPeer() != nullptr)
                menu->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
            // The choice reaches the box through the message loop, so messages are pumped before
            // the loop condition looks at the id again.
            vxtest::pumpUntil ([&] { return box.getSelectedId() == expectedId; }, 500);
        }
        EXPECT_EQ (box.getSelectedId(), expectedId) << "chosen from the opened menu";
    }
    // Walks the component tree, each box before its children, so the texts of the selector's lists
    // can be read without access to its members.
    static juce::StringArray comboTexts (juce::Component& c)
    {
        juce::StringArray out;
        if (auto* box = dynamic_cast<juce::ComboBox*> (&c))
            out.add (box->getText());
        for (auto* child : c.getChildren())
            out.addArray (comboTexts (*child));
        return out;
    }
};
} // namespace

TEST_F (SetupRealRun, SimulatedDevicesAreChosenWithRealClicks)
{
    devices.initialise (0, 0, nullptr, false);
    vxtest::addSimulatedType (devices);
    ASSERT_EQ (useDevice (devices, SimulatedDeviceType::kTypeName, "Studio Card", "Studio Card", 128), "");
    // The monitor starts at -1, the "- off -" row, and the program output at 0, its first pair.
    engine.masterRack.setClamped (ms::monOut, -1.0f);
    engine.masterRack.setClamped (ms::progOut, 0.0f);
    auto& tab = show (0);

    // Monitor list: "- off -" is current; two steps down is Out 3-4.
    pick (tab.monBox, 2, 3);
    // The monitor list has "- off -" as id 1, so id 3 is Out 3-4, stored as pair index 1.
    EXPECT_FLOAT_EQ (engine.masterRack.get (ms::monOut), 1.0f);
    // The label adds the name of the pair's first channel: output 3 of the card is "Phones L".
    EXPECT_EQ (tab.monBox.getText(), "Out 3-4  Phones L");
    // The program list has no off row, so two steps down from Out 1-2 is Out 5-6: id 3, stored as
    // pair index 2.
    pick (tab.progBox, 2, 3);
    EXPECT_FLOAT_EQ (engine.masterRack.get (ms::progOut), 2.0f);
    EXPECT_GE (changes, 2);

    // Called directly so that the label is refreshed now and not at the next timer tick.
    tab.timerCallback();
    EXPECT_TRUE (tab.latencyLabel.getText().contains ("Simulated"));
    vxtest::savePng (window->createComponentSnapshot (window->getLocalBounds(), true, 1.0f), "settings-audio.png");

    window->setCurrentTabIndex (3);
    vxtest::pumpFor (50);
    vxtest::savePng (window->createComponentSnapshot (window->getLocalBounds(), true, 1.0f), "settings-plugins.png");
}

TEST_F (SetupRealRun, OnAJackServerTheTabNamesJackAndListsItsPairs)
{
    vxtest::JackServer server (4, 6);
    if (! server.isRunning())
        GTEST_SKIP() << "jackd is not installed";
    devices.initialise (0, 0, nullptr, false);
    ASSERT_NE (vxtest::readyJackType (devices), nullptr);
    ASSERT_EQ (useDevice (devices, "JACK", "system", "system", 128), "");
    auto& tab = show (0);
    tab.timerCallback();

    EXPECT_TRUE (tab.latencyLabel.getText().contains ("  -  JACK - ")) << tab.latencyLabel.getText();
    // Six outputs make three pairs, and this list has no off row to add a fourth item.
    EXPECT_EQ (tab.progBox.getNumItems(), 3);
    EXPECT_TRUE (tab.progBox.getItemText (0).startsWith ("Out 1-2  "));
    // Joining the texts lets one search cover all the lists, and a failure prints every one of
    // them.
    const auto texts = comboTexts (tab.selector).joinIntoString ("|");
    EXPECT_TRUE (texts.contains ("48000")) << texts;
    EXPECT_TRUE (texts.contains ("128 samples")) << texts;
    vxtest::savePng (window->createComponentSnapshot (window->getLocalBounds(), true, 1.0f), "settings-audio-jack.png");
}
