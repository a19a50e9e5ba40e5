#pragma once
// The editor of one sample pad: trigger mode, choke group, MIDI note, velocity, loop, gain and
// the trim region dragged with two handles on the waveform. Every control writes straight into
// the engine's pad; the editor keeps only its waveform summary and its drag state.
#include "engine/MixerEngine.h"
#include "ui/Controls.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace vx
{

class PadEditor : public juce::Component, private juce::Timer
{
public:
    PadEditor (MixerEngine& engine, int pad);
    ~PadEditor() override;

    // The waveform summary of the pad's current sound; the owner calls it after a new file.
    void rebuildPeaks();

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    static constexpr int kColumns = 592;
    // The trim handles never come closer than this.
    static constexpr float kMinGap = 0.002f;
    enum Handle { none = 0, startHandle = 1, endHandle = 2 };

    std::function<void (int)> onReplaceFile;
    std::function<void (int)> onLearn;

    MixerEngine& engine;
    const int pad;
    int dragging = none;
    bool wasPlaying = false;
    juce::Rectangle<int> waveArea;
    std::vector<std::pair<float, float>> peaks;

    juce::Label title, info, modeLabel, chokeLabel, noteLabel;
    juce::ComboBox modeBox, chokeBox, noteBox;
    juce::TextButton learnButton { "LEARN" }, playButton { "PLAY" }, stopButton { "STOP" }, replaceButton,
        resetButton { "RESET TRIM" };
    juce::ToggleButton velocityToggle, loopToggle;
    std::unique_ptr<Knob> gain;

private:
    MixerEngine::Pad& p() const { return engine.pads[pad]; }
    void buildChoices();
    void buildButtons();
    // The trim handle positions in pixels.
    float xAt (float fraction) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PadEditor)
};

} // namespace vx
