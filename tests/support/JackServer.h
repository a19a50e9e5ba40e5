#pragma once
// A private JACK server with its dummy back end at 48000 Hz and 128 samples (4 capture and 4
// playback ports unless asked otherwise), standing in for a sound card in tests that open a real
// device through JUCE's device manager.
#include <juce_audio_devices/juce_audio_devices.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vxtest
{

// jackd is stopped with SIGTERM and waited for: a killed server leaves its entry in JACK's
// shared server registry, and after a few runs the registry is full and no server starts.
// That registry also holds only a few servers at once, while the suites run side by side: at
// most kSlots private servers run on the machine at a time, each holding a slot's file lock.
class JackServer
{
public:
    static constexpr int kSlots = 2;

    explicit JackServer (int captures = 4, int playbacks = 4)
    {
        const char* jackd = "/usr/bin/jackd";
        if (access (jackd, X_OK) != 0 || ! takeSlot())
            return;
        name = "vx-test-" + juce::String (juce::Random::getSystemRandom().nextInt (1 << 30));
        // Clients find the server by this name; set before any JACK client opens.
        setenv ("JACK_DEFAULT_SERVER", name.toRawUTF8(), 1);
        std::vector<std::string> args { jackd, "-n", name.toStdString(), "-d", "dummy", "-r", "48000",
                                        "-p", "128", "-C", std::to_string (captures),
                                        "-P", std::to_string (playbacks) };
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
        stopServer();
        if (slot >= 0)
            close (slot); // releases the slot's lock
    }

    bool isRunning() const { return started; }

    juce::String name;

private:
    pid_t pid = -1;
    bool started = false;
    int slot = -1;

    // Waits (up to three minutes) for one of the machine's server slots.
    bool takeSlot()
    {
        const std::string folder = "/tmp/vx-jack-slots";
        mkdir (folder.c_str(), 0777);
        for (int attempt = 0; attempt < 3600; ++attempt)
        {
            for (int k = 0; k < kSlots; ++k)
            {
                const int fd = open ((folder + "/slot-" + std::to_string (k)).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
                if (fd >= 0 && flock (fd, LOCK_EX | LOCK_NB) == 0)
                {
                    slot = fd;
                    return true;
                }
                if (fd >= 0)
                    close (fd);
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
        }
        return false;
    }

    void stopServer()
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
};

// Waits until the JACK type lists the server's "system" ports.
inline bool waitForSystemPorts (juce::AudioIODeviceType& type)
{
    for (int i = 0; i < 400; ++i) // a loaded machine's server may need a while
    {
        type.scanForDevices();
        if (type.getDeviceNames (false).contains ("system"))
            return true;
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }
    return false;
}

// The manager's JACK type once it lists the server's "system" ports; null when it never does.
inline juce::AudioIODeviceType* readyJackType (juce::AudioDeviceManager& manager)
{
    for (auto* t : manager.getAvailableDeviceTypes())
        if (t->getTypeName() == "JACK")
            return waitForSystemPorts (*t) ? t : nullptr;
    return nullptr;
}

} // namespace vxtest
