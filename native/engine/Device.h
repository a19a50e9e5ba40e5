#pragma once
// Opening an audio device for the engine.

#include <juce_audio_devices/juce_audio_devices.h>

namespace vx
{

// Without a server every JACK client that the toolkit opens to look for devices makes libjack
// print its connection failures on standard error; this drops libjack's error and info output
// for the whole process. Call before the first device scan; later calls do nothing.
void silenceJackMessages();

// The device type the application prefers on this platform ("JACK" when a server runs,
// else "ALSA"); stands where the console would ask for the system's native type.
juce::String preferredDeviceType (juce::AudioDeviceManager& manager);

// Opens the given devices (empty names keep the current ones) at 48 kHz with every channel on.
// Returns the manager's error text, empty when the devices opened; a type the manager does not
// have is an error too, and the current devices stay.
juce::String useDevice (juce::AudioDeviceManager& manager, const juce::String& type,
                const juce::String& inputName, const juce::String& outputName, int bufferSize);

} // namespace vx
