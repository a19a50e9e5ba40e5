#pragma once
// The settings window's first tab: the audio device, its rate, buffer and channels, and where
// the program and monitor mixes go on it; with the device's latency line.
#include "engine/MixerEngine.h"

#include <juce_audio_utils/juce_audio_utils.h>

namespace vx
{

class AudioSettings : public juce::Component, private juce::ChangeListener, private juce::Timer
{
public:
    AudioSettings (juce::AudioDeviceManager& devices, MixerEngine& engine);
    ~AudioSettings() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // The pair lists for the current device, showing the stored pairs, without notifying.
    void refreshOutputs();
    // "Out 3-4  <name>", with "  (nonaktif)" when the pair's first channel is off.
    static juce::String pairText (juce::AudioIODevice& device, int pair);

    juce::AudioDeviceManager& devices;
    MixerEngine& engine;
    juce::AudioDeviceSelectorComponent selector;
    juce::Label progLabel, monLabel, sourceLabel, soloLabel, latencyLabel, hintLabel;
    juce::ComboBox progBox, monBox, sourceBox, soloBox;

    void timerCallback() override;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void store (int masterRow, float value);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioSettings)
};

} // namespace vx
