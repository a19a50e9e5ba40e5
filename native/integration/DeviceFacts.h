#pragma once
// What the system reports about its audio devices: channel counts and the rate an open stream
// runs at, keyed by the names the ALSA device type lists ("<card>, <pcm>"). The kernel's card
// files are read in-process into the report shape {"SPAudioDataType": [{"_items": [{"_name",
// "coreaudio_device_input", "coreaudio_device_output", "coreaudio_device_srate"}]}]}, which the
// detection tab parses; nothing runs as a child, so nothing can hang.
#include <juce_core/juce_core.h>

#include <map>
#include <optional>

namespace vx
{

struct DeviceFacts
{
    int inputs = 0;
    int outputs = 0;
    int srate = 0;
};

using DeviceFactsMap = std::map<juce::String, DeviceFacts>;

// The folder of the card files: the value set with setDeviceFactsRoot, else the environment
// variable VX_ASOUND_ROOT, else "/proc/asound".
juce::File deviceFactsRoot();
void setDeviceFactsRoot (std::optional<juce::File> root);

// The report of the card files under `root` (an empty item list when there are none).
juce::var deviceFactsReport (const juce::File& root);

// The facts of a report text; anything not of the report's shape contributes nothing, a later
// item of the same name replaces an earlier one, missing values are 0.
DeviceFactsMap parseDeviceFacts (const juce::String& report);

// Report and parse in one: what the detection tab's background job runs.
DeviceFactsMap readDeviceFacts();

} // namespace vx
