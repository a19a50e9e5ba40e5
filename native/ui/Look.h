#pragma once
// The application-wide look: the palette turned into JUCE colour ids, rounded 4-pixel corners,
// monospaced text and the vertical fader cap (red with "MASTER" on the master fader), and the
// two font functions every panel uses.

#include <juce_gui_basics/juce_gui_basics.h>

namespace vx
{

// The house text font: the platform's default monospaced face, `size` pixels high.
juce::Font mono (float size, bool bold = false);
// JUCE's default sans-serif face, for panels that ask for a proportional face.
juce::Font sans (float size, bool bold = false);

// The smallest text height any panel draws. The strips, which the window scales down, shrink no
// further than keeps it at kSmallestOnScreen pixels; past that they scroll.
constexpr float kSmallestText = 8.5f;
constexpr float kSmallestOnScreen = 8.0f;

// The colour of small secondary text (scales, readouts, notes): the muted shade. The dim one
// reads at under 3:1 on the panels and is left to disabled widgets and strokes.
juce::Colour quietText();

// What a disabled widget is drawn in, whatever colours it was given: a flat face and its ink
// in the palette's dim shade, so that a control that does nothing never looks live.
juce::Colour disabledFace();
juce::Colour disabledInk();

class VelmoLook : public juce::LookAndFeel_V4
{
public:
    VelmoLook();
    ~VelmoLook() override = default;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    juce::Font getPopupMenuFont() override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX,
                       int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    void drawComboBoxTextWhenNothingSelected (juce::Graphics&, juce::ComboBox&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label&) override;
    void drawLabel (juce::Graphics&, juce::Label&) override;
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                           juce::Slider&) override;
    void drawLinearSliderBackground (juce::Graphics&, int x, int y, int width, int height,
                                     float sliderPos, float minSliderPos, float maxSliderPos,
                                     juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    // Writes the widget colour ids from the current palette; call again after a theme change.
    void applyColours();
};

} // namespace vx
