#pragma once
// The settings window: audio device and outputs, soundcard detection, virtual driver and
// application audio, and the plug-in scan, each a tab of its own; everything it needs arrives in
// one context that the main component fills once and keeps for the whole run.
#include "engine/MixerEngine.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace vx
{

class AppCapture;
class PluginHost;
struct SoundcardInfo;

struct SetupContext
{
    juce::AudioDeviceManager* deviceManager = nullptr;
    MixerEngine* engine = nullptr;
    PluginHost* pluginHost = nullptr;
    AppCapture* capture = nullptr;
    const std::vector<SoundcardInfo>* soundcards = nullptr;
    std::function<void()> onChannelsChanged;
    std::function<void (const juce::String& text, juce::Colour colour)> onStatus;
};

class SetupWindow : public juce::TabbedComponent
{
public:
    static constexpr int kTabs = 4;

    // Shows `tab`, clamped into 0..3.
    SetupWindow (SetupContext& context, int tab);
};

} // namespace vx
