// The audio settings tab on a device manager whose device is a simulated one: pair lists,
// stored outputs, the latency line and the selector's own changes.
#include "panels/AudioSettings.h"
#include "panels/SimulatedWorld.h"
#include "support/MessagePump.h"
#include "ui/HookRecorder.h"
#include "ui/Look.h"

#include <gtest/gtest.h>

using namespace vx;

namespace
{
// The tests put an AudioSettings tab on a device manager and engine of their own, with devices
// read from a world file in a temporary home. The fixture registers the simulated type without
// opening anything, so a test calls open before it makes a tab that should list outputs. Choices
// flow from the boxes into the engine's master rack and run the hook, counted in changes. Device
// changes flow the other way, through messages, so a test pumps before it looks at the tab again.
struct AudioSettingsTest : vxtest::HookFixture
{
    vxtest::TempHome home;
    // Takes home, so it has to be declared after it. Members go in reverse order, so the manager
    // and engine are gone before the world and its folder.
    vxtest::SimulatedWorld world { home, vxtest::threeDevices() };
    VelmoLook look;
    MixerEngine engine;
    juce::AudioDeviceManager devices;

    AudioSettingsTest()
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&look);
        // No channels, no saved state and no fallback to a default device: nothing is opened until
        // a test asks for it.
        devices.initialise (0, 0, nullptr, false);
        vxtest::addSimulatedType (devices);
    }
    ~AudioSettingsTest() override
    {
        devices.closeAudioDevice();
        // JUCE keeps only a pointer to the default look, so it has to be cleared while the look
        // member still exists.
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }
    // The input is Studio Card whatever the output, and an empty string means the device opened.
    juce::String open (const juce::String& output, int buffer = 128)
    {
        return useDevice (devices, SimulatedDeviceType::kTypeName, "Studio Card", output, buffer);
    }
    static juce::StringArray items (const juce::ComboBox& box)
    {
        juce::StringArray out;
        for (int i = 0; i < box.getNumItems(); ++i)
            out.add (box.getItemText (i));
        return out;
    }
};
} // namespace

TEST_F (AudioSettingsTest, UseDeviceReturnsTheManagersError)
{
    EXPECT_EQ (open ("Studio Card"), "");
    EXPECT_NE (devices.getCurrentAudioDevice(), nullptr);
    EXPECT_NE (useDevice (devices, SimulatedDeviceType::kTypeName, "No Such Card", "No Such Card", 128), "");
}

TEST_F (AudioSettingsTest, PairListsFollowTheDeviceAndKeepWhatIsStored)
{
    ASSERT_EQ (open ("Studio Card"), "");
    engine.masterRack.setClamped (ms::monOut, -1.0f);
    // Stored pairs count from zero and -1 is off. Both are set before the tab exists, so its
    // constructor has to show them.
    engine.masterRack.setClamped (ms::progOut, 2.0f);
    AudioSettings tab (devices, engine);
    EXPECT_EQ (tab.getWidth(), 760);
    EXPECT_EQ (tab.getHeight(), 640);

    const juce::StringArray pairs { "Out 1-2  Main L", "Out 3-4  Phones L", "Out 5-6  Line 5" };
    EXPECT_EQ (items (tab.progBox), pairs);
    auto withOff = pairs;
    withOff.insert (0, "- off -");
    EXPECT_EQ (items (tab.monBox), withOff);
    EXPECT_EQ (tab.monBox.getText(), "- off -");
    // Item ids start at 1, so stored pair 2 shows as id 3, the Out 5-6 row.
    EXPECT_EQ (tab.progBox.getSelectedId(), 3);

    // Choices store their rows and run the hook.
    tab.monBox.setSelectedId (3, juce::sendNotificationSync);
    // The off row shifts this list by one: id 3 stores 1 here, while in progBox id 2 stores 1.
    EXPECT_FLOAT_EQ (engine.masterRack.get (ms::monOut), 1.0f);
    tab.progBox.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (engine.masterRack.get (ms::progOut), 1.0f);
    tab.sourceBox.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (engine.masterRack.get (ms::monitorSource), 1.0f);
    tab.soloBox.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (engine.masterRack.get (ms::soloMode), 1.0f);
    // One run for each choice and none extra, so filling the boxes from stored values does not
    // count as a change.
    EXPECT_EQ (changes, 4);

    // Five outputs with the third off: two pairs, the second marked; a stored pair beyond them
    // shows nothing and stays.
    engine.masterRack.setClamped (ms::progOut, 2.0f);
    ASSERT_EQ (open ("Five Out"), "");
    // The manager announces a device change by an asynchronous message, so the tab learns of it
    // only while messages run.
    vxtest::pumpFor (50);
    EXPECT_EQ (items (tab.progBox), juce::StringArray ({ "Out 1-2  Output 1", "Out 3-4  Output 3  (nonaktif)" }));
    // Stored pair 2 would need id 3, but five outputs give only ids 1 and 2, the odd fifth output
    // being left out. Id 0 is JUCE's value for no selection.
    EXPECT_EQ (tab.progBox.getSelectedId(), 0);
    EXPECT_FLOAT_EQ (engine.masterRack.get (ms::progOut), 2.0f);

    // No device: nothing to send to, the latency line as it was.
    tab.timerCallback();
    const auto line = tab.latencyLabel.getText();
    devices.closeAudioDevice();
    vxtest::pumpFor (50);
    tab.refreshOutputs();
    tab.timerCallback();
    EXPECT_EQ (tab.progBox.getNumItems(), 0);
    EXPECT_EQ (items (tab.monBox), juce::StringArray ({ "- off -" }));
    EXPECT_EQ (tab.latencyLabel.getText(), line);
}

TEST_F (AudioSettingsTest, TheLatencyLineFollowsTheSelectorsBufferWithinHalfASecond)
{
    ASSERT_EQ (open ("Studio Card"), "");
    AudioSettings tab (devices, engine);
    tab.timerCallback();
    // From 128 to 256 samples each direction gains 128 samples, 2.67 ms at 48 kHz. Output so goes
    // from 3.5 to 6.2 ms and the roundtrip, which gains it twice, from 6.8 to 12.2 ms.
    EXPECT_EQ (tab.latencyLabel.getText(), "Resulting Latency: 6.8 ms Roundtrip (3.5 ms Output)  -  Simulated - 0 xrun");

    // The buffer size box of the selector itself.
    juce::ComboBox* bufferBox = nullptr;
    // A std::function, because the lambda calls itself by name and an auto variable cannot be used
    // in its own initialiser.
    std::function<void (juce::Component&)> findBox = [&] (juce::Component& c) {
        if (auto* box = dynamic_cast<juce::ComboBox*> (&c))
            if (box->indexOfItemId (256) >= 0 && box->indexOfItemId (1024) >= 0)
                bufferBox = box;
        for (auto* child : c.getChildren())
            findBox (*child);
    };
    findBox (tab.selector);
    ASSERT_NE (bufferBox, nullptr);
    bufferBox->setSelectedId (256, juce::sendNotificationSync);
    // Nothing calls timerCallback here, so the tab's own timer must do the update. 600 ms is the
    // half second plus a small margin.
    EXPECT_TRUE (vxtest::pumpUntil ([&] { return tab.latencyLabel.getText().startsWith ("Resulting Latency: 12.2 ms"); }, 600));
    EXPECT_EQ (tab.latencyLabel.getText(), "Resulting Latency: 12.2 ms Roundtrip (6.2 ms Output)  -  Simulated - 0 xrun");
}

TEST_F (AudioSettingsTest, TheSimulatedTypeListsTheCaptureProgramsAggregates)
{
    auto* type = devices.getCurrentDeviceTypeObject();
    ASSERT_NE (type, nullptr);
    type->scanForDevices();
    EXPECT_EQ (type->getDeviceNames (false), juce::StringArray ({ "Studio Card", "Five Out" }));
    EXPECT_EQ (type->getDeviceNames (true), juce::StringArray ({ "Studio Card", "USB Mic" }));

    world.setAggregates (R"([{"id": 1000, "name": "Velmo Vorid Input", "uid": "agg", "inputs": 6}])");
    // A type lists what its last scan found, so each change of the world needs a new scan before
    // the names are read.
    type->scanForDevices();
    EXPECT_TRUE (type->getDeviceNames (true).contains ("Velmo Vorid Input"));
    ASSERT_EQ (useDevice (devices, SimulatedDeviceType::kTypeName, "Velmo Vorid Input", "Studio Card", 128), "");
    EXPECT_EQ (devices.getCurrentAudioDevice()->getInputChannelNames().size(), 6);

    // The device's timer runs the callback.
    engine.masterRack.setClamped (ms::onAir, 1.0f);
    devices.addAudioCallback (&engine);
    // A time above zero shows that the engine has processed a block.
    EXPECT_TRUE (vxtest::pumpUntil ([&] { return engine.callbackMs.load() > 0.0f; }, 2000));
    devices.removeAudioCallback (&engine);

    world.setAggregates ("[]");
    type->scanForDevices();
    EXPECT_FALSE (type->getDeviceNames (true).contains ("Velmo Vorid Input"));
}

TEST (SimulatedWorldFile, DamagedWorldsGiveNoDevicesAndNoCrash)
{
    vxtest::TempHome home;
    const char* worlds[] = {
        "not json at all",
        "{\"devices\": 5}",
        "{\"devices\": [5, \"x\", {\"uid\": \"no-name\"}]}",
        "{\"devices\": [{\"name\": \"Odd\", \"outputs\": \"six\", \"outputNames\": \"Main\", \"inputs\": [\"a\", -3]}]}",
        "[1, 2, 3]",
        "",
    };
    for (const auto* text : worlds)
    {
        vxtest::SimulatedWorld world (home, text);
        const auto found = readSimulatedDevices();
        for (const auto& d : found)
        {
            // Only the fourth text holds an entry with a name. Its counts and names have the wrong
            // types, so a device made from it must come out without channels.
            EXPECT_EQ (d.name, "Odd") << text;
            EXPECT_EQ (d.outputNames.size(), 0) << text;
            EXPECT_EQ (d.inputNames.size(), 0) << text;
        }
        EXPECT_LE (found.size(), 1u) << text;
    }
}
