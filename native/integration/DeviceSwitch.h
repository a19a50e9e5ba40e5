#pragma once
// Switching the mixer's devices from the settings tabs, and telling the user only what really
// happened: a switch counts when the manager then has the asked devices open.
#include <juce_audio_devices/juce_audio_devices.h>

namespace vx
{

// useDevice (empty names keep the current ones, 48 kHz, every channel on), then checks that the
// manager runs a device of `type` with the asked input and output names. Returns the manager's
// error text, or a text of its own when nothing failed but the asked devices are not open;
// empty when they are. A switch that fails puts the devices that were open back.
juce::String switchDevice (juce::AudioDeviceManager& manager, const juce::String& type,
                           const juce::String& inputName, const juce::String& outputName, int bufferSize);

// The name of the first device type that lists `deviceName` among its inputs (or outputs),
// else the current type's name.
juce::String typeListing (juce::AudioDeviceManager& manager, const juce::String& deviceName, bool asInput);

// Every device type of the manager lists its devices again.
void rescanDeviceTypes (juce::AudioDeviceManager& manager);

} // namespace vx
