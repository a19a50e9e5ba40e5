#pragma once
// The editor of the console's four shared effect returns (reverb, delay, harmoniser, chorus):
// four cards side by side whose switches, choices and knobs are bound straight to the engine's
// FX parameter block. It keeps no state and has no timer: a value changed elsewhere shows the
// next time the editor is opened.
#include "engine/MixerEngine.h"
#include "ui/Controls.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <vector>

namespace vx
{

class FxEditor : public juce::Component
{
public:
    explicit FxEditor (MixerEngine& engine);
    ~FxEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    static constexpr int kCards = 4;
    static constexpr int kWidth = 1040, kHeight = 380;

    struct Choice
    {
        juce::Label* caption;
        ChoiceCombo* combo;
    };

    MixerEngine& engine;
    juce::OwnedArray<juce::Component> controls; // every control and caption, in creation order
    std::array<juce::Array<ParamToggle*>, kCards> toggles;
    std::array<juce::Array<Knob*>, kCards> knobs;
    std::array<std::vector<Choice>, kCards> choices;

private:
    // Keeps a new control in `controls` and shows it.
    template <typename Control>
    Control* own (Control* control)
    {
        controls.add (control);
        addAndMakeVisible (control);
        return control;
    }
    int cardWidth() const { return (getWidth() - 50) / kCards; }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FxEditor)
};

} // namespace vx
