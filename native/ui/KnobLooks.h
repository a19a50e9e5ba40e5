#pragma once
// Three hardware-style knobs, each a look that draws rotary sliders only: a dark analog knob
// with a knurled edge and an arc that grows from the centre (pan knobs), a small console knob
// ringed with dots (the strip's rack console) and a vintage faceplate knob, dark pointer or
// silver knurled (vintage effect faceplates).

#include <juce_gui_basics/juce_gui_basics.h>

namespace vx
{

// Outer radius R (ticks) and body radius k of a knob in a width x height box.
struct KnobRadii
{
    float outer;
    float body;
};

class AnalogKnobLook : public juce::LookAndFeel_V4
{
public:
    static KnobRadii radii (int width, int height);
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
};

class ConsoleKnobLook : public juce::LookAndFeel_V4
{
public:
    static KnobRadii radii (int width, int height);
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
};

// The one console look that every console knob shares.
ConsoleKnobLook& consoleLook();

class VintageKnobLook : public juce::LookAndFeel_V4
{
public:
    int knobType = 0;                                // 0 dark pointer knob, any other silver
    juce::Colour tickColour { 0xff1a1a1a };

    static KnobRadii radii (int width, int height);
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
};

} // namespace vx
