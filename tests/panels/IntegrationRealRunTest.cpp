// The integration tab in the settings window on screen, clicked through the window system's
// peer: the build's own driver bundles installed through the recording runner, the bundled
// velmo-vizado on a simulated world that the simulated device type shows, three applications
// ticked into "Velmo Vorid Input", the program output switched and the aggregate released.
#include "console/ChannelStripFixture.h"
#include "integration/BundledResource.h"
#include "panels/IntegrationFixture.h"
#include "session/PluginHost.h"
#include "ui/Palette.h"
#include "ui/Render.h"

#include "engine/Device.h"

using namespace vx;

namespace
{
// Drives the integration tab through one full cycle, from installing the driver to removing it,
// with real clicks on a desktop window. Each click goes through a mouse bound to that window, and
// its outcome comes back as a status text that the fixture collects. The test then compares the
// tab, the audio device setup, the engine's channels and the plugin folder with that outcome. The
// steps share one state and depend on their order, since each begins from what the previous one
// left.
struct IntegrationRealRun : vxtest::IntegrationFixture
{
    PluginHost host;
    std::unique_ptr<SetupWindow> window;

    IntegrationRealRun() { context.pluginHost = &host; }
    // The window goes first, in the body, while the host and the base fixture's context that it
    // was built on still exist.
    ~IntegrationRealRun() override
    {
        // Still null when an ASSERT ends the test before the window is made.
        if (window != nullptr)
            window->removeFromDesktop();
        window.reset();
    }
    void click (juce::Component& c)
    {
        vxtest::PeerMouse mouse (*window);
        mouse.click (mouse.centreOf (c));
    }
    // Only the newest status is compared, so the awaited text must differ from the one already
    // there, or the wait ends before the click has had its effect. A timeout records a failure but
    // doesn't stop the test: the caller gets the last status, or a default one if none came.
    vxtest::Status clickAndWait (juce::Component& c, const juce::String& startOfText)
    {
        click (c);
        EXPECT_TRUE (vxtest::pumpUntil ([&] { return ! statuses.empty() && statuses.back().text.startsWith (startOfText); }, 8000))
            << (statuses.empty() ? juce::String ("no status") : statuses.back().text);
        return statuses.empty() ? vxtest::Status() : statuses.back();
    }
};
} // namespace

TEST_F (IntegrationRealRun, InstallTickThreeAppsBuildUseAsProgramOutAndRelease)
{
    // The application's own bundles, where the build put them beside this program.
    VirtualDriver::Settings s;
    s.pluginFolder = pluginFolder;
    // The folder around the bundle is wanted, not the bundle itself.
    s.carriedFolder = bundledResource ("drivers/" + juce::String (VirtualDriver::kOut)).getParentDirectory();
    VirtualDriver::setSettings (s);
    ASSERT_TRUE (VirtualDriver::bundled());

    // Chat stands before Browser here, so the channel order checked below can't come from simply
    // keeping the given order.
    useWorldText (vxtest::captureWorld (R"({"pid": 501, "bundle": "com.a.Chat", "running": true},
                                           {"pid": 502, "bundle": "com.b.Browser", "running": true},
                                           {"pid": 503, "bundle": "com.c.Music", "running": false})",
                                        R"({"bundle": "com.a.Chat", "pid": 501, "name": "Chat"},
                                           {"bundle": "com.b.Browser", "pid": 502, "name": "Browser"},
                                           {"bundle": "com.c.Music", "pid": 503, "name": "Music Player"})"));
    ASSERT_EQ (useDevice (devices, SimulatedDeviceType::kTypeName, "Card", "Card", 128), "");

    window = std::make_unique<SetupWindow> (context, 2);
    window->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    window->setVisible (true);
    vxtest::pumpMessages();
    auto* tab = dynamic_cast<IntegrationPanel*> (window->getTabContentComponent (2));
    ASSERT_NE (tab, nullptr);
    EXPECT_EQ (tab->driverStatus.getText(),
               "Belum terpasang - tidak perlu Kavern bila driver ini dipasang (butuh password admin sekali).");
    EXPECT_FALSE (tab->programOutButton.isEnabled());

    auto status = clickAndWait (tab->installButton, "Driver terpasang.");
    EXPECT_EQ (status.colour, Col::green);
    // Equality with a one-element array also proves that the password was asked for only once.
    EXPECT_EQ (runner->recordedPrompts(), juce::StringArray (VirtualDriver::kInstallPrompt));
    for (const auto& name : VirtualDriver::bundleNames())
        EXPECT_EQ (VirtualDriver::versionOf (pluginFolder.getChildFile (name)), "0.1.0") << name;
    EXPECT_EQ (tab->driverStatus.getText(), juce::String::fromUTF8 ("\xe2\x9c\x93 Terpasang v0.1.0"));
    EXPECT_EQ (tab->installButton.getButtonText(), "Install ulang / Update");
    EXPECT_TRUE (tab->programOutButton.isEnabled());

    // The rows arrive while messages are pumped, so they are awaited before the loop clicks them.
    ASSERT_TRUE (vxtest::pumpUntil ([&] { return tab->appToggles.size() == 3; }, 6000));
    for (auto* row : tab->appToggles)
        click (*row);
    // A second loop, so that a later click which undid an earlier tick would show.
    for (auto* row : tab->appToggles)
        EXPECT_TRUE (row->getToggleState()) << row->getButtonText();

    status = clickAndWait (tab->buildButton, "Velmo Vorid Input aktif");
    EXPECT_EQ (status.text, "Velmo Vorid Input aktif: soundcard + 3 aplikasi (3 channel di-assign).");
    EXPECT_EQ (devices.getAudioDeviceSetup().inputDeviceName, "Velmo Vorid Input");
    ASSERT_NE (devices.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (devices.getCurrentAudioDevice()->getInputChannelNames().size(), 8) << "the card's 2 and 2 per application";
    // In the list's order: the playing ones by name, then the others.
    EXPECT_EQ (engine.channel (0).name, "BROWSER");
    EXPECT_EQ (engine.channel (1).name, "CHAT");
    EXPECT_EQ (engine.channel (2).name, "MUSIC PLAYER");
    // Counted from 0: the card has inputs 0 and 1, Browser 2 and 3, Chat 4 and 5, so Music Player
    // begins at 2 + 2 * 2 = 6.
    EXPECT_EQ (engine.channel (2).params.whole (ch::inputCh), 6);
    vxtest::pumpFor (100);
    vxtest::savePng (window->createComponentSnapshot (window->getLocalBounds(), true, 1.0f), "integration-tab.png");

    status = clickAndWait (tab->programOutButton, "Output = Velmo Vorid Out.");
    EXPECT_EQ (devices.getAudioDeviceSetup().outputDeviceName, "Velmo Vorid Out");
    EXPECT_EQ (engine.masterRack.whole (ms::progOut), 0);

    status = clickAndWait (tab->releaseButton, "Velmo Vorid Input dilepas.");
    // The input returns to the device opened at the start, before the aggregate was built.
    EXPECT_EQ (devices.getAudioDeviceSetup().inputDeviceName, "Card");

    status = clickAndWait (tab->uninstallButton, "Driver virtual dihapus.");
    EXPECT_FALSE (pluginFolder.getChildFile (VirtualDriver::kOut).exists());
    EXPECT_FALSE (tab->uninstallButton.isEnabled());
}
