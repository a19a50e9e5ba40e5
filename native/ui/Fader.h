#pragma once
// The one fader law of the program, the level fader with its painted scale and typed dB entry,
// and the strip's pan knob with its typed L/C/R entry. Both controls follow the parameter-bound
// contract of ui/Controls.h.

#include "ui/Controls.h"
#include "ui/KnobLooks.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

namespace vx
{

// Fader position 0 (bottom) .. 1 (top) <-> dB -90 ("-inf") .. +10, piecewise linear.
double faderPosToDb (double position);
double faderDbToPos (double db);

// The number at the start of `text` as the toolkit reads it; 0 when there is none or it is NaN.
// Infinities are kept for the caller to clamp.
double leadingNumber (const juce::String& text);

class Fader : public juce::Component
{
public:
    Fader (std::atomic<float>& parameter, bool master);
    ~Fader() override;

    // The snapping the slider applies to every value it takes: -90 at or below -89.5, 0 within
    // 0.35 dB of 0, else the nearest 0.1 dB.
    static double snap (double db);
    // The dB value of a typed text before snapping: "inf" anywhere is -90, else the leading
    // number (0 when there is none), clamped to -90..+10.
    static double parseDb (const juce::String& text);

    // Copies the atomic into the slider and the value text unless the user holds the fader.
    void sync();
    void paint (juce::Graphics&) override;
    void resized() override;

    juce::Slider slider;
    juce::Label valueLabel;
    std::atomic<float>* param;

private:
    void commitTypedText();
};

class PanKnob : public juce::Component
{
public:
    explicit PanKnob (std::atomic<float>& parameter);
    ~PanKnob() override;

    // "L30", "30L", "R45", "C", "-20" ... -> -100..+100; unreadable text is the centre.
    static float parse (const juce::String& text);

    void resized() override;

    KnobSlider slider;
    juce::Label valueLabel;
    std::atomic<float>* param;
    AnalogKnobLook look;

private:
    void commitTypedText();
};

} // namespace vx
