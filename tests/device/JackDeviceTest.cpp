// Opening a real audio device for the engine: a private JACK server with its dummy back end
// stands in for a sound card, so the whole path through JUCE's device manager runs.
#include "engine/Device.h"
#include "engine/MixerEngine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

using namespace vx;

namespace
{
class JackServer
{
public:
    JackServer()
    {
        const juce::File jackd ("/usr/bin/jackd");
        if (! jackd.existsAsFile())
            return;
        name = "vx-test-" + juce::String (juce::Random::getSystemRandom().nextInt (1 << 30));
        // Clients find the server by this name; set before any JACK client opens.
        setenv ("JACK_DEFAULT_SERVER", name.toRawUTF8(), 1);
        started = server.start (juce::StringArray { jackd.getFullPathName(), "-n", name, "-d", "dummy",
                                                    "-r", "48000", "-p", "128", "-C", "4", "-P", "4" },
                                0);
    }
    ~JackServer()
    {
        if (started)
            server.kill();
    }
    bool isRunning() const { return started; }

    juce::String name;

private:
    juce::ChildProcess server;
    bool started = false;
};

// Waits until the JACK type lists the server's "system" ports.
bool waitForSystemPorts (juce::AudioIODeviceType& type)
{
    for (int i = 0; i < 100; ++i)
    {
        type.scanForDevices();
        if (type.getDeviceNames (false).contains ("system"))
            return true;
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }
    return false;
}

bool waitFor (const std::function<bool()>& condition)
{
    for (int i = 0; i < 200 && ! condition(); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    return condition();
}
} // namespace

TEST (Device, EngineRunsOnAJackDeviceOpenedThroughUseDevice)
{
    JackServer jack;
    if (! jack.isRunning())
        GTEST_SKIP() << "jackd is not installed";

    juce::AudioDeviceManager manager;
    manager.initialise (0, 0, nullptr, false);
    juce::AudioIODeviceType* jackType = nullptr;
    for (auto* t : manager.getAvailableDeviceTypes())
        if (t->getTypeName() == "JACK")
            jackType = t;
    ASSERT_NE (jackType, nullptr);
    ASSERT_TRUE (waitForSystemPorts (*jackType));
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
