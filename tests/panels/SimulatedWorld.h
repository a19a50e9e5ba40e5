#pragma once
// A world file of the capture program's simulated audio system, named by VX_VIZADO_WORLD for the
// test's lifetime, and a device manager that offers its simulated device type.
#include "engine/Device.h"
#include "integration/SimulatedAudio.h"
#include "prefs/TempHome.h"

#include <juce_audio_devices/juce_audio_devices.h>

namespace vxtest
{
struct SimulatedWorld
{
    TempHome& home;
    juce::File world = home.root.getChildFile ("world.json");

    explicit SimulatedWorld (TempHome& h, const juce::String& json) : home (h)
    {
        world.replaceWithText (json);
        home.set ("VX_VIZADO_WORLD", world);
    }
    // The capture program's state file, holding the aggregates it built.
    void setAggregates (const juce::String& aggregatesJson)
    {
        juce::File (world.getFullPathName() + ".state").replaceWithText ("{\"taps\": [], \"aggregates\": " + aggregatesJson + "}");
    }
};

// Three devices: a card with 6 named outputs and 2 inputs, a 5-output interface whose third
// output is switched off, and a microphone.
inline const char* threeDevices()
{
    return R"({"devices": [
        {"name": "Studio Card", "uid": "studio", "inputs": 2, "outputs": 6,
         "outputNames": ["Main L", "Main R", "Phones L", "Phones R", "Line 5", "Line 6"],
         "inputLatency": 32, "outputLatency": 40, "xruns": 0},
        {"name": "Five Out", "uid": "five", "outputs": 5, "inactiveOutputs": [2]},
        {"name": "USB Mic", "uid": "mic", "inputs": [1]}
    ]})";
}

inline void addSimulatedType (juce::AudioDeviceManager& devices)
{
    devices.getAvailableDeviceTypes(); // the built-in types first
    devices.addAudioDeviceType (std::make_unique<vx::SimulatedDeviceType>());
    devices.setCurrentAudioDeviceType (vx::SimulatedDeviceType::kTypeName, true);
}
} // namespace vxtest
