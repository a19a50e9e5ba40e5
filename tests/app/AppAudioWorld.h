#pragma once
// The simulated world of the application-audio tests: two applications that play and the card
// "Card" (2 inputs, 2 outputs), followed by any further devices given.
#include <juce_core/juce_core.h>

namespace vxtest
{
inline juce::String appAudioWorld (const juce::String& moreDevices = {})
{
    return R"({
  "processes": [{"pid": 501, "bundle": "com.d.Discord", "running": true},
                {"pid": 502, "bundle": "com.b.Browser", "running": true}],
  "apps": [{"bundle": "com.d.Discord", "pid": 501, "name": "Discord"},
           {"bundle": "com.b.Browser", "pid": 502, "name": "Browser"}],
  "devices": [{"name": "Card", "uid": "card-1", "inputs": 2, "outputs": 2})"
           + moreDevices + R"(],
  "defaultOutput": "card-1"})";
}
} // namespace vxtest
