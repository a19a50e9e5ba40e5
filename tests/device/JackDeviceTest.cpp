// Opening a real audio device for the engine: a private JACK server with its dummy back end
// stands in for a sound card, so the whole path through JUCE's device manager runs.
#include "engine/Device.h"
#include "engine/MixerEngine.h"
#include "support/JackServer.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

using namespace vx;

namespace
{
bool waitFor (const std::function<bool()>& condition)
{
    for (int i = 0; i < 200 && ! condition(); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    return condition();
}
} // namespace

TEST (Device, EngineRunsOnAJackDeviceOpenedThroughUseDevice)
{
    vxtest::JackServer jack;
    if (! jack.isRunning())
        GTEST_SKIP() << "jackd is not installed";

    juce::AudioDeviceManager manager;
    manager.initialise (0, 0, nullptr, false);
    juce::AudioIODeviceType* jackType = nullptr;
    for (auto* t : manager.getAvailableDeviceTypes())
        if (t->getTypeName() == "JACK")
            jackType = t;
    ASSERT_NE (jackType, nullptr);
    ASSERT_TRUE (vxtest::waitForSystemPorts (*jackType));
    EXPECT_EQ (preferredDeviceType (manager), "JACK");

    MixerEngine engine;
    engine.masterRack.setClamped (ms::onAir, 1.0f);
    manager.addAudioCallback (&engine);

    useDevice (manager, "JACK", "system", "system", 128);
    auto* device = manager.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (manager.getCurrentAudioDeviceType(), "JACK");
    EXPECT_EQ (device->getActiveInputChannels().countNumberOfSetBits(), 4);
    EXPECT_EQ (device->getActiveOutputChannels().countNumberOfSetBits(), 4);

    // The device start prepared the engine and the server drives its callback.
    EXPECT_EQ (engine.sampleRate.load(), 48000.0);
    EXPECT_EQ (engine.blockSize.load(), 128);
    EXPECT_EQ (engine.activeInputs, 4);
    EXPECT_TRUE (waitFor ([&] { return engine.callbackMs.load() > 0.0f; }));

    // The current type with empty names keeps the type and the devices.
    useDevice (manager, "JACK", "", "", 128);
    EXPECT_EQ (manager.getCurrentAudioDeviceType(), "JACK");
    ASSERT_NE (manager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (manager.getAudioDeviceSetup().outputDeviceName, "system");
    EXPECT_EQ (manager.getAudioDeviceSetup().inputDeviceName, "system");

    manager.removeAudioCallback (&engine);
    manager.closeAudioDevice();
}

TEST (Device, UseDeviceReportsATypeTheManagerDoesNotHave)
{
    juce::AudioDeviceManager manager;
    manager.initialise (0, 0, nullptr, false);
    const auto type = manager.getCurrentAudioDeviceType();
    EXPECT_EQ (useDevice (manager, "No Such Type", "", "", 128), "No audio device type \"No Such Type\"");
    EXPECT_EQ (manager.getCurrentAudioDeviceType(), type);
}
