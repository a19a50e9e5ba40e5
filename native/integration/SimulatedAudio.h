#pragma once
// A device type over the simulated audio system that velmo-vizado serves when VX_VIZADO_WORLD
// names a world file: its devices, and the aggregates the program built ("Velmo Vorid Input"
// among them), listed again at every scan so that they come and go as the program makes them.
// A timer thread runs the callback at the device's rate, so a device manager and its callback
// behave as on a sound card.
#include <juce_audio_devices/juce_audio_devices.h>

#include <vector>

namespace vx
{

struct SimulatedDeviceInfo
{
    juce::String name, uid;
    juce::StringArray inputNames, outputNames;
    juce::BigInteger inactiveOutputs, inactiveInputs;
    int inputLatency = 0, outputLatency = 0, xruns = 0;
};

// The world file's devices followed by the state file's aggregates; empty without a world.
std::vector<SimulatedDeviceInfo> readSimulatedDevices();

class SimulatedDeviceType : public juce::AudioIODeviceType
{
public:
    static constexpr const char* kTypeName = "Simulated";

    SimulatedDeviceType();
    // Whether a world is named, so that the type has anything to offer.
    static bool isWanted();

    void scanForDevices() override;
    juce::StringArray getDeviceNames (bool wantInputNames) const override;
    int getDefaultDeviceIndex (bool forInput) const override;
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override;
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice (const juce::String& outputDeviceName, const juce::String& inputDeviceName) override;

private:
    std::vector<SimulatedDeviceInfo> devices;
};

} // namespace vx
