#pragma once
// Audio diagnostics: the open device and its buffer, the engine's incident counters and loads,
// a load bar for every channel and bus, and the log of the incidents the audio thread reports.
#include "engine/MixerEngine.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace vx
{

class DiagPanel : public juce::Component, private juce::Timer
{
public:
    static constexpr int kMaxLines = 200;

    DiagPanel (MixerEngine& engine, juce::AudioDeviceManager& devices);
    ~DiagPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    // One log line for an incident read at `now`.
    juce::String incidentLine (const DiagEvent& e, juce::Time now) const;
    // The name of a unit an incident names: a channel, a bus, or "?".
    juce::String unitName (int unit) const;

    MixerEngine& engine;
    juce::AudioDeviceManager& devices;
    juce::Label title, info;
    juce::ToggleButton multiCore, liveMode;
    juce::TextButton reset { "RESET" };
    juce::TextEditor log;
    juce::StringArray lines;
    juce::Rectangle<int> barArea;

private:
    void resetCounters();
    void readIncidents();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DiagPanel)
};

} // namespace vx
