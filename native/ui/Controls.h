#pragma once
// Knobs, switches and selectors bound to one engine parameter atomic each. A user change stores
// the new value with one atomic store, updates the control's text and then calls the
// model-changed hook; touching a knob or a toggle while MIDI learn is active offers it to the
// learn hook. Message thread only: nothing here reaches the audio thread but the stores.

#include "engine/Params.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>

namespace vx
{

using ValueFormatter = std::function<juce::String (float)>;

// The range, travel, default and learn hand-over that every parameter-bound rotary knob shares.
// `label`, `min` and `max` are what a drag start hands to MIDI learn (kind 0).
void setUpParamKnob (juce::Slider& slider, std::atomic<float>& param, const juce::String& label, float min,
                     float max, float def, juce::Colour colour, bool logarithmic, float step);

// Skew that puts the geometric mean of 0 < min < max at the middle of the travel.
double logSkew (double min, double max);

// The rotary slider of every parameter knob. Circular drag is relative to where the press
// started: a press alone changes nothing (on air a click must never step the value), and the
// value then turns by the angle the pointer travels around the centre. Double-click and
// Alt-click reset and the wheel keep the toolkit's handling.
class KnobSlider : public juce::Slider
{
public:
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;

private:
    juce::Point<float> centre();
    // The pointer's angle about the knob's centre, clockwise from 12 o'clock; false within
    // 5 px of the centre, where the angle means nothing.
    bool angleAt (juce::Point<float> at, double& angle);

    double proportion = 0.0;
    double lastAngle = 0.0;
    bool turning = false, tracking = false;
};

class Knob : public juce::Component
{
public:
    Knob (const juce::String& label, std::atomic<float>& parameter, float min, float max, float def,
          ValueFormatter formatter, juce::Colour colour, bool logarithmic, float step);
    ~Knob() override;

    // Copies the atomic into the slider unless the user holds it; the value text always follows.
    void sync();
    void resized() override;

    KnobSlider slider;
    std::atomic<float>* param;
    ValueFormatter formatter;
    juce::Label nameLabel;
    juce::Label valueLabel;
};

// The compact knob of the strip's rack console: paints its caption, or its value while hovered
// or held, in the strip above the knob.
class ConsoleKnob : public juce::Component
{
public:
    ConsoleKnob (const juce::String& label, std::atomic<float>& parameter, float min, float max, float def,
                 ValueFormatter formatter, juce::Colour colour, bool logarithmic, float step);
    ~ConsoleKnob() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    KnobSlider slider;
    juce::String label;
    std::atomic<float>* param;
    ValueFormatter formatter;
    bool hover = false;
};

class ParamToggle : public juce::TextButton
{
public:
    ParamToggle (const juce::String& label, std::atomic<float>& parameter, juce::Colour onColour,
                 std::function<void()> onChanged);
    ~ParamToggle() override;

    std::atomic<float>* param;
    std::function<void()> onChanged; // after the model-changed hook; may be empty
};

// Choice i of the definition has item id i + 1.
class ChoiceCombo : public juce::ComboBox
{
public:
    ChoiceCombo (std::atomic<float>& parameter, const ParamDef& definition);
    ~ChoiceCombo() override;

    std::atomic<float>* param;
};

} // namespace vx
