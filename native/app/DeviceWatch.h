#pragma once
// Keeping the device lists fresh here: JUCE's ALSA type lists its devices once per object and
// never reports a change, and its JACK type reports only changes of the open device's
// connections. So the console looks again itself, on device types of its own made on a worker
// thread, so that neither the screen nor the running device waits for the look; the manager's
// own types take the new lists only when they changed.
#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace vx
{

// One listed device: its name and the device type that lists it.
struct ListedDevice
{
    juce::String name, type;
};

// Every device name the manager's types list, inputs then outputs of each type in turn, each
// name once; a name two types list goes with the current type when that is one of them.
std::vector<ListedDevice> listedDevices (juce::AudioDeviceManager& manager);
juce::StringArray listedDeviceNames (juce::AudioDeviceManager& manager);

// The ALSA type, listing its devices again at every scan: each scan is a fresh JUCE ALSA type,
// which then gives the names and opens the devices.
class RescanningAlsaType : public juce::AudioIODeviceType
{
public:
    RescanningAlsaType();
    ~RescanningAlsaType() override;

    // A fresh JUCE ALSA type, not yet scanned.
    static std::unique_ptr<juce::AudioIODeviceType> makeScanner();
    // What ALSA's device hints say now (any thread): it changes when a card comes or goes.
    static juce::String hintSignature();
    // The hints the current list was made from.
    juce::String listedSignature() const { return signature; }
    // How many lists were made so far (each one stays until the end).
    size_t listsMade() const { return scanners.size(); }
    // Takes over a fresh JUCE ALSA type that was scanned elsewhere, after these hints.
    void adopt (std::unique_ptr<juce::AudioIODeviceType> scanned, const juce::String& hints);

    void scanForDevices() override;
    juce::StringArray getDeviceNames (bool wantInputNames) const override;
    int getDefaultDeviceIndex (bool forInput) const override;
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override;
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice (const juce::String& outputDeviceName, const juce::String& inputDeviceName) override;

private:
    juce::AudioIODeviceType* current = nullptr;
    juce::String signature;
    // Earlier lists stay until the end: destroying a JUCE ALSA type frees the library's global
    // configuration and switches its error printing back on for the whole process. So a new
    // list is only made when the hints changed.
    std::vector<std::unique_ptr<juce::AudioIODeviceType>> scanners;
};

// The console's device manager: JUCE's device types, with the rescanning ALSA type in place of
// JUCE's own.
class ConsoleDeviceManager : public juce::AudioDeviceManager
{
protected:
    void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types) override;
};

// Looks at the device lists of the manager's types on a thread of its own. When a look is over,
// on the message thread, each manager type whose list differs takes the new one (the ALSA type
// the fresh type itself, others by scanning again) and `scanned` runs.
class DeviceWatch : private juce::Thread
{
public:
    DeviceWatch (juce::AudioDeviceManager& manager, std::function<void()> scanned);
    ~DeviceWatch() override;

    // Starts a look unless one is under way (message thread).
    void poll();
    bool looking() const { return isThreadRunning() || delivering; }

private:
    struct Look
    {
        juce::String type;
        juce::StringArray inputs, outputs;
        std::unique_ptr<juce::AudioIODeviceType> fresh;
        juce::String hints; // ALSA's, for its list
    };

    // A fresh type of that name, or null for a type that cannot be made again here.
    static std::unique_ptr<juce::AudioIODeviceType> freshType (const juce::String& name);
    void run() override;
    void deliver (std::vector<Look>& looks);

    juce::AudioDeviceManager& manager;
    std::function<void()> scanned;
    juce::StringArray typeNames;           // set before the thread starts, read by it
    juce::String alsaHints;                // likewise: the hints of the ALSA type's list
    std::atomic<bool> delivering { false }; // a finished look waits on the message queue
    JUCE_DECLARE_WEAK_REFERENCEABLE (DeviceWatch)
    juce::WeakReference<DeviceWatch> self; // made on the message thread, copied by the thread
};

} // namespace vx
