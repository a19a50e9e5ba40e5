// Opening a real audio device for the engine: a private JACK server with its dummy back end
// stands in for a sound card, so the whole path through JUCE's device manager runs.
#include "engine/Device.h"
#include "engine/MixerEngine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <thread>

using namespace vx;

namespace
{
// jackd is stopped with SIGTERM and waited for: a killed server leaves its entry in JACK's
// shared server registry, and after a few runs the registry is full and no server starts.
class JackServer
{
public:
    JackServer()
    {
        const char* jackd = "/usr/bin/jackd";
        if (access (jackd, X_OK) != 0)
            return;
        name = "vx-test-" + juce::String (juce::Random::getSystemRandom().nextInt (1 << 30));
        // Clients find the server by this name; set before any JACK client opens.
        setenv ("JACK_DEFAULT_SERVER", name.toRawUTF8(), 1);
        std::vector<std::string> args { jackd, "-n", name.toStdString(), "-d", "dummy", "-r", "48000",
                                        "-p", "128", "-C", "4", "-P", "4" };
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back (a.data());
        argv.push_back (nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        started = posix_spawn (&pid, jackd, &actions, nullptr, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy (&actions);
    }
    ~JackServer()
    {
        if (! started)
            return;
        kill (pid, SIGTERM);
        for (int i = 0; i < 500; ++i)
        {
            if (waitpid (pid, nullptr, WNOHANG) == pid)
                return;
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
        kill (pid, SIGKILL);
        waitpid (pid, nullptr, 0);
    }
    bool isRunning() const { return started; }

    juce::String name;

private:
    pid_t pid = -1;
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
