// The settings window: its four tabs, the clamped tab index, the crash marker of a plug-in scan
// and a scan started from the plug-in tab, which runs every file in a child process.
#include "integration/SetupWindow.h"
#include "panels/AudioSettings.h"
#include "panels/SimulatedWorld.h"
#include "session/PluginHost.h"
#include "session/Prefs.h"
#include "support/MessagePump.h"
#include "ui/Look.h"
#include "ui/Render.h"

#include <gtest/gtest.h>

using namespace vx;

namespace
{
// Builds settings windows that are never put on the desktop and checks their tabs, their language
// and what the plug-in tab does to the host's list of known plug-ins. The fixture opens a
// simulated device first, so the tabs have a current device to show. The context only borrows the
// device manager, engine and host, so each test keeps its windows local and they are gone before
// teardown. Scans and device changes need the message loop, which the tests pump.
struct SetupWindowTest : ::testing::Test
{
    vxtest::TempHome home;
    vxtest::SimulatedWorld world { home, vxtest::threeDevices() };
    VelmoLook look;
    MixerEngine engine;
    juce::AudioDeviceManager devices;
    std::unique_ptr<PluginHost> host = std::make_unique<PluginHost>();
    SetupContext context;

    SetupWindowTest()
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&look);
        devices.initialise (0, 0, nullptr, false);
        vxtest::addSimulatedType (devices);
        useDevice (devices, SimulatedDeviceType::kTypeName, "Studio Card", "Studio Card", 128);
        context.deviceManager = &devices;
        context.engine = &engine;
        context.pluginHost = host.get();
    }
    ~SetupWindowTest() override
    {
        // The preferences are one shared object, so a language set by one test would otherwise
        // carry over into the next.
        Prefs::get().lang = 0;
        host.reset();
        devices.closeAudioDevice();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }
};
} // namespace

TEST_F (SetupWindowTest, FourTabsInOrderAndTheIndexIsClamped)
{
    // Indices outside 0 to 3 go to the nearest end: -5 opens tab 0 and 9 opens tab 3.
    const std::pair<int, const char*> cases[] = { { -5, "Audio Device" }, { 0, "Audio Device" }, { 1, "Deteksi Driver" },
                                                  { 2, "Virtual Driver & App Audio" }, { 3, "Plugins VST3 / AU" },
                                                  { 9, "Plugins VST3 / AU" } };
    for (const auto& [tab, caption] : cases)
    {
        // The tab is a constructor argument, so each case needs a window of its own.
        SetupWindow w (context, tab);
        EXPECT_EQ (w.getNumTabs(), 4);
        EXPECT_EQ (w.getCurrentTabName(), caption) << tab;
        EXPECT_EQ (w.getWidth(), 900);
        EXPECT_EQ (w.getHeight(), 720);
        EXPECT_EQ (w.getTabBarDepth(), 32);
        // The pages of tabs 0 and 3 must exist in every case, not just when their tab is the one
        // in front.
        EXPECT_NE (dynamic_cast<AudioSettings*> (w.getTabContentComponent (0)), nullptr);
        EXPECT_NE (dynamic_cast<juce::PluginListComponent*> (w.getTabContentComponent (3)), nullptr);
    }

    // The captions follow the language in force when the window is built: tab 1 is "Deteksi
    // Driver" under 0 and "Driver Detection" under 1.
    Prefs::get().lang = 1;
    SetupWindow english (context, 0);
    EXPECT_EQ (english.getTabNames(),
               juce::StringArray ({ "Audio Device", "Driver Detection", "Virtual Driver & App Audio", "Plugins VST3 / AU" }));
}

TEST_F (SetupWindowTest, ACrashMarkerBlacklistsItsPluginAndGoes)
{
    const auto marker = PluginHost::scanCrashFile();
    // The test's home starts out fresh, and writing the marker does not create missing folders.
    marker.getParentDirectory().createDirectory();
    marker.replaceWithText ("/plugins/Broken.vst3\n");
    // Building the window is enough to take in the marker; no scan is started here.
    SetupWindow w (context, 3);
    EXPECT_TRUE (host->knownList.getBlacklistedFiles().contains ("/plugins/Broken.vst3"));
    EXPECT_FALSE (marker.exists());
}

TEST_F (SetupWindowTest, AScanFromThePluginTabFindsTheTestPluginAndSurvivesOneThatAborts)
{
    SetupWindow w (context, 3);
    auto* list = dynamic_cast<juce::PluginListComponent*> (w.getTabContentComponent (3));
    ASSERT_NE (list, nullptr);
    juce::AudioPluginFormat* vst3 = nullptr;
    for (auto* f : host->formatManager.getFormats())
        if (f->getName() == "VST3")
            vst3 = f;
    ASSERT_NE (vst3, nullptr);

    // The full path is kept because the blacklist is searched below for this exact text.
    const auto crashing = juce::File (VXTEST_CRASH_FOLDER).getChildFile ("VxTestCrash.vst3").getFullPathName();
    list->scanFor (*vst3, { juce::String (VXTEST_GAIN_VST3), crashing });
    // The scan moves on only while messages are pumped; the limit of a minute leaves time for the
    // child processes.
    ASSERT_TRUE (vxtest::pumpUntil ([&] { return ! list->isScanning(); }, 60000));

    EXPECT_NE (host->knownList.getTypeForFile (VXTEST_GAIN_VST3), nullptr) << "the test plug-in was found";
    EXPECT_TRUE (host->knownList.getBlacklistedFiles().contains (crashing)) << "the aborting bundle was blacklisted";

    // The scan's closing message, if any, is dismissed like a user would.
    for (int i = juce::Desktop::getInstance().getNumComponents(); --i >= 0;)
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (juce::Desktop::getInstance().getComponent (i)))
            alert->exitModalState (0);
    // Gives the dismissed message box time to finish closing before the window goes.
    vxtest::pumpFor (50);
}

TEST_F (SetupWindowTest, ClosingTheWindowLeavesTheDeviceManagerAlone)
{
    {
        // The inner block destroys the window before the device changes.
        SetupWindow w (context, 0);
        vxtest::pumpFor (50);
    }
    // A device change after the window went reaches no tab of it.
    ASSERT_EQ (useDevice (devices, SimulatedDeviceType::kTypeName, "Studio Card", "Five Out", 256), "");
    // Change messages from the device manager arrive asynchronously, so a tab that was still
    // registered would be called during this wait.
    vxtest::pumpFor (100);
    EXPECT_EQ (devices.getCurrentAudioDevice()->getName(), "Five Out");
}
