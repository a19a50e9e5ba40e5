/*
 * Binds knobs, toggles and a combo box to atomic float parameters: a control takes its first value
 * from the parameter, writes user changes straight back and then calls notifyChanged. Both knob
 * classes set up their slider through one function, which also offers the parameter to MIDI learn
 * when a drag starts. KnobSlider replaces the toolkit's rotary drag, so the value follows how far
 * the pointer turns, not where it points. Controls keep only a pointer or reference, so a
 * parameter must outlive its control.
 */
#include "ui/Controls.h"

#include "engine/Hooks.h"
#include "ui/KnobLooks.h"
#include "ui/Look.h"
#include "ui/Palette.h"

#include <cmath>

namespace vx
{

// Solves for the skew that puts the geometric mean at half travel, as the slider raises the linear
// proportion to this power. For 20 to 20000 the mean is about 632 and the skew about 0.199. It
// matches a true logarithmic scale only at the ends and the middle.
double logSkew (double min, double max)
{
    const double mid = std::sqrt (min * max);
    return std::log (0.5) / std::log ((mid - min) / (max - min));
}

void setUpParamKnob (juce::Slider& slider, std::atomic<float>& param, const juce::String& label, float min,
                     float max, float def, juce::Colour colour, bool logarithmic, float step)
{
    constexpr float pi = juce::MathConstants<float>::pi;
    slider.setRange (min, max, step);
    // The skew is only defined for 0 < min < max; anything else stays linear.
    if (logarithmic && min > 0.0f && max > min)
        slider.setSkewFactor (logSkew (min, max));
    slider.setSliderStyle (juce::Slider::Rotary);
    // Angles run clockwise from the top, so the travel is 270 degrees, from lower left over the
    // top to lower right.
    slider.setRotaryParameters (1.25f * pi, 2.75f * pi, true);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setPopupDisplayEnabled (false, false, nullptr);
    slider.setColour (juce::Slider::rotarySliderFillColourId, colour);
    // Resets on a double-click or on a click with Alt. KnobSlider::mouseDown tests for the same
    // modifier, so change both together.
    slider.setDoubleClickReturnValue (true, def, juce::ModifierKeys::altModifier);
    slider.setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    // Follows setRange because the slider clamps to its current range, and sends no notification
    // because showing a value is not an edit.
    slider.setValue (param.load(), juce::dontSendNotification);
    // The result of offer is not used here, so the drag goes on either way, unlike the click in
    // ParamToggle.
    slider.onDragStart = [&param, label, min, max] {
        midiLearn().offer (&param, min, max, MidiLearn::Continuous, 0, label);
    };
}

//==============================================================================
juce::Point<float> KnobSlider::centre()
{
    return getLookAndFeel().getSliderLayout (*this).sliderBounds.toFloat().getCentre();
}

bool KnobSlider::angleAt (juce::Point<float> at, double& angle)
{
    const auto d = at - centre();
    // Within 5 pixels of the centre a tiny movement swings the angle widely, so no angle is
    // reported and the caller's value stays untouched.
    if (d.x * d.x + d.y * d.y <= 25.0f)
        return false;
    // Swapped arguments and the negated y put 0 at the top and count clockwise, like the rotary
    // parameters: straight right gives pi / 2.
    angle = std::atan2 ((double) d.x, (double) -d.y);
    return true;
}

void KnobSlider::mouseDown (const juce::MouseEvent& e)
{
    // The toolkit's own press sets the value from the pointer's angle; handed the centre, it
    // keeps the value and still starts the drag (learn, drag start and end) or resets it.
    const auto mods = e.mods.withoutMouseButtons();
    // False for a disabled slider and for an Alt-click, so that moving on with the button held
    // does not undo the reset. The button flags are stripped first because they would make the
    // comparison fail.
    turning = isEnabled() && ! (isDoubleClickReturnEnabled() && mods == juce::ModifierKeys::altModifier);
    proportion = valueToProportionOfLength (getValue());
    // False when the press lands too near the centre; mouseDrag then takes its reference angle
    // later.
    tracking = angleAt (e.position, lastAngle);
    juce::Slider::mouseDown (e.withNewPosition (centre()));
}

void KnobSlider::mouseDrag (const juce::MouseEvent& e)
{
    double angle = 0.0;
    if (! turning || ! angleAt (e.position, angle))
        return;
    // The first usable angle only sets the reference; turning by it at once would make the value
    // jump.
    if (! tracking)
    {
        lastAngle = angle;
        tracking = true;
        return;
    }
    double step = angle - lastAngle;
    constexpr double pi = juce::MathConstants<double>::pi;
    // Takes the short way round where the angle flips sign at the bottom: from 3.1 to -3.1 the
    // step is -6.2, which becomes about 0.08.
    while (step > pi)
        step -= 2.0 * pi;
    while (step <= -pi)
        step += 2.0 * pi;
    lastAngle = angle;
    const auto travel = getRotaryParameters();
    // The sum is kept unsnapped, so turns smaller than one slider step still add up. 27 degrees
    // move it by 0.1. Clamping drops any turn past an end, so turning back acts at once.
    proportion = juce::jlimit (0.0, 1.0, proportion + step / (double) (travel.endAngleRadians - travel.startAngleRadians));
    // Synchronous, so onValueChange has stored the parameter before this returns.
    setValue (snapValue (proportionOfLengthToValue (proportion), absoluteDrag), juce::sendNotificationSync);
}

//==============================================================================
Knob::Knob (const juce::String& label, std::atomic<float>& parameter, float min, float max, float def,
            ValueFormatter fmt, juce::Colour colour, bool logarithmic, float step)
    : param (&parameter), formatter (std::move (fmt))
{
    setUpParamKnob (slider, parameter, label, min, max, def, colour, logarithmic, step);
    // The value is stored before notifyChanged, so code reacting to the call can read the new one.
    slider.onValueChange = [this] {
        const auto v = (float) slider.getValue();
        param->store (v);
        valueLabel.setText (formatter (v), juce::dontSendNotification);
        notifyChanged();
    };

    for (auto* l : { &nameLabel, &valueLabel })
    {
        l->setFont (mono (8.5f, true));
        l->setJustificationType (juce::Justification::centred);
        l->setEditable (false, false, false);
    }
    nameLabel.setText (label, juce::dontSendNotification);
    nameLabel.setColour (juce::Label::textColourId, Col::muted);
    valueLabel.setColour (juce::Label::textColourId, Col::amber);

    addAndMakeVisible (nameLabel);
    addAndMakeVisible (slider);
    addAndMakeVisible (valueLabel);
    // Set by hand, since the initial value was set without a notification.
    valueLabel.setText (formatter ((float) slider.getValue()), juce::dontSendNotification);
}

Knob::~Knob() = default;

void Knob::sync()
{
    // A knob being held is left alone, so an outside change does not pull it from under the
    // pointer. No notification, or the value would be written back as an edit.
    if (! slider.isMouseButtonDown())
        slider.setValue (param->load(), juce::dontSendNotification);
    valueLabel.setText (formatter ((float) slider.getValue()), juce::dontSendNotification);
}

void Knob::resized()
{
    const int w = getWidth(), h = getHeight();
    // Name, value and dial take height in that order, so none goes negative in a small area. At 40
    // by 70 the texts get 11 each and the dial is 40 square at y = 15, centred in the 48 left.
    const int t = juce::jmin (h, 11);
    const int v = juce::jmin (h - t, 11);
    const int s = juce::jmin (h - t - v, w);
    nameLabel.setBounds (0, 0, w, t);
    valueLabel.setBounds (0, h - v, w, v);
    slider.setBounds ((w - s) / 2, t + (h - t - v - s) / 2, s, s);
}

//==============================================================================
ConsoleKnob::ConsoleKnob (const juce::String& caption, std::atomic<float>& parameter, float min, float max,
                          float def, ValueFormatter fmt, juce::Colour colour, bool logarithmic, float step)
    : label (caption), param (&parameter), formatter (std::move (fmt))
{
    setUpParamKnob (slider, parameter, caption, min, max, def, colour, logarithmic, step);
    slider.setLookAndFeel (&consoleLook());
    slider.setScrollWheelEnabled (false);
    slider.onValueChange = [this] {
        param->store ((float) slider.getValue());
        notifyChanged();
        repaint();
    };
    // The slider is a child and receives the pointer itself; listening to it makes hover cover the
    // dial as well as the caption.
    slider.addMouseListener (this, false);
    addAndMakeVisible (slider);
}

ConsoleKnob::~ConsoleKnob()
{
    // Undoes the listener and the look while the slider, a member, still exists.
    slider.removeMouseListener (this);
    slider.setLookAndFeel (nullptr);
}

void ConsoleKnob::mouseEnter (const juce::MouseEvent&)
{
    hover = true;
    repaint();
}

void ConsoleKnob::mouseExit (const juce::MouseEvent&)
{
    hover = false;
    repaint();
}

void ConsoleKnob::paint (juce::Graphics& g)
{
    // During a drag the pointer may leave the knob and clear hover; the button test keeps the
    // value showing.
    const bool active = hover || slider.isMouseButtonDown();
    g.setColour (active ? Col::amber : juce::Colour (0xffaeb4bd));
    g.setFont (mono (kSmallestText, true));
    g.drawFittedText (active ? formatter ((float) slider.getValue()) : label, 0, 0, getWidth(),
                      juce::jmin (getHeight(), 9), juce::Justification::centred, 1);
}

void ConsoleKnob::resized()
{
    const int w = getWidth(), h = getHeight();
    // The 9 is also the caption height in paint; change both together.
    const int t = juce::jmin (h, 9);
    const int s = juce::jmin (h - t, w);
    slider.setBounds ((w - s) / 2, t + (h - t - s) / 2, s, s);
}

//==============================================================================
ParamToggle::ParamToggle (const juce::String& label, std::atomic<float>& parameter, juce::Colour onColour,
                          std::function<void()> changed)
    : juce::TextButton (label), param (&parameter), onChanged (std::move (changed))
{
    setClickingTogglesState (true);
    setColour (juce::TextButton::buttonOnColourId, onColour);
    // From 0.5 up counts as on, so values between 0 and 1 also give a definite state.
    setToggleState (param->load() >= 0.5f, juce::dontSendNotification);
    onClick = [this] {
        if (midiLearn().offer (param, 0.0f, 1.0f, MidiLearn::Toggle, 0, getButtonText()))
        {
            // Learn took the click: the button goes back to what the parameter says.
            setToggleState (param->load() >= 0.5f, juce::dontSendNotification);
            return;
        }
        // The button has already toggled when onClick runs, so its state is the new value.
        param->store (getToggleState() ? 1.0f : 0.0f);
        notifyChanged();
        if (onChanged)
            onChanged();
    };
}

ParamToggle::~ParamToggle() = default;

//==============================================================================
ChoiceCombo::ChoiceCombo (std::atomic<float>& parameter, const ParamDef& def)
    : juce::ComboBox (juce::String()), param (&parameter)
{
    // Item ids start at 1 because the combo box uses 0 for no selection; a choice's index is its
    // id minus 1.
    for (int i = 0; i < def.numChoices; ++i)
        addItem (juce::String::fromUTF8 (def.choices[i]), i + 1);
    const float v = param->load();
    // A NaN or infinity cannot be rounded to an index, so nothing is selected then. A value of 2
    // selects id 3.
    if (std::isfinite (v))
        setSelectedId ((int) std::lround (v) + 1, juce::dontSendNotification);
    onChange = [this] {
        // With nothing selected the parameter keeps its value instead of becoming -1.
        const int id = getSelectedId();
        if (id <= 0)
            return;
        param->store ((float) (id - 1));
        notifyChanged();
    };
}

ChoiceCombo::~ChoiceCombo() = default;

} // namespace vx
