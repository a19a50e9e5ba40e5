/*
 * Gives the toolkit's standard controls their colours, fonts and drawing. The constructor fills
 * the look's colour table through applyColours; the draw methods read many colours back with
 * findColour, so a colour set on a component itself wins over the table, and take others straight
 * from Col. Text and marks of disabled controls use disabledInk instead of a faded live colour.
 * Fonts follow control height for buttons and combo boxes, and a combo box's font reaches
 * drawLabel through the label that positionComboBoxText prepares.
 */
#include "ui/Look.h"

#include "ui/Palette.h"

namespace vx
{

juce::Font mono (float size, bool bold)
{
    return juce::Font (juce::Font::getDefaultMonospacedFontName(), size,
                       bold ? juce::Font::bold : juce::Font::plain);
}

juce::Font sans (float size, bool bold)
{
    return juce::Font (size, bold ? juce::Font::bold : juce::Font::plain);
}

juce::Colour quietText()
{
    return Col::muted;
}

juce::Colour disabledFace()
{
    return Col::panel2;
}

// Button text, combo arrows, labels and sliders here, and the knob fills in KnobLooks.cpp, all
// fall back to this one ink when disabled, so a change shows in all of them.
juce::Colour disabledInk()
{
    return Col::dim;
}

namespace
{
// The local bounds inset by half a pixel, so a 1-pixel outline falls on whole pixels; never a
// negative size.
juce::Rectangle<float> insetBounds (float width, float height)
{
    // An 80 x 24 control gives 0.5, 0.5, 79, 23. A 1-pixel stroke is centred on that edge, so it
    // covers 0 to 1 on the left and 79 to 80 on the right.
    return { 0.5f, 0.5f, juce::jmax (0.0f, width - 1.0f), juce::jmax (0.0f, height - 1.0f) };
}

constexpr juce::uint32 kFieldBackground = 0xff0b0e12;
constexpr juce::uint32 kHighlight = 0xff2a303b;
} // namespace

VelmoLook::VelmoLook()
{
    // The LookAndFeel_V4 constructor has already filled the table with its own scheme; ids that
    // applyColours does not name keep those defaults.
    applyColours();
}

// setColour stores a copy of each colour. If a Col value were to change later, this would have to
// run again, and the components be repainted, before the table's users showed it.
void VelmoLook::applyColours()
{
    setColour (juce::ResizableWindow::backgroundColourId, Col::panel);
    setColour (juce::ComboBox::backgroundColourId, juce::Colour (kFieldBackground));
    setColour (juce::ComboBox::outlineColourId, Col::line);
    setColour (juce::ComboBox::textColourId, Col::text);
    setColour (juce::ComboBox::arrowColourId, Col::muted);
    setColour (juce::PopupMenu::backgroundColourId, Col::panel2);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (kHighlight));
    setColour (juce::TextButton::buttonColourId, Col::panel3);
    setColour (juce::TextButton::textColourOffId, Col::muted);
    setColour (juce::TextButton::textColourOnId, juce::Colours::white);
    setColour (juce::Label::textColourId, Col::text);
    setColour (juce::TextEditor::backgroundColourId, juce::Colour (kFieldBackground));
    setColour (juce::TextEditor::outlineColourId, Col::line);
    setColour (juce::TextEditor::highlightColourId, Col::accent.withAlpha ((juce::uint8) 0x4c));
    setColour (juce::Slider::thumbColourId, Col::accent);
    // The frame the toolkit draws around bar sliders: in the dim shade, so a disabled bar keeps
    // no bright edge and a live one at zero still shows its field.
    setColour (juce::Slider::textBoxOutlineColourId, Col::dim);
    setColour (juce::ScrollBar::thumbColourId, juce::Colour (kHighlight));
    setColour (juce::ListBox::backgroundColourId, Col::panel2);
    setColour (juce::ToggleButton::textColourId, Col::text);
    setColour (juce::ToggleButton::tickColourId, Col::accent);
    setColour (juce::AlertWindow::backgroundColourId, Col::panel);
    setColour (juce::TableHeaderComponent::backgroundColourId, Col::panel3);
    setColour (juce::TableHeaderComponent::textColourId, Col::text);
    setColour (juce::TableHeaderComponent::outlineColourId, Col::line);
    setColour (juce::TableHeaderComponent::highlightColourId, juce::Colour (kHighlight));
    setColour (juce::ListBox::textColourId, Col::text);
    setColour (juce::TabbedButtonBar::tabTextColourId, Col::muted);
    setColour (juce::TabbedButtonBar::frontTextColourId, Col::accent);
}

void VelmoLook::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                      const juce::Colour& backgroundColour, bool highlighted, bool down)
{
    const auto r = insetBounds ((float) button.getWidth(), (float) button.getHeight());
    // Handled first and returned, so toggle state, hover and press leave no trace on a disabled
    // button.
    if (! button.isEnabled())
    {
        g.setColour (disabledFace());
        g.fillRoundedRectangle (r, 4.0f);
        g.setColour (Col::line);
        g.drawRoundedRectangle (r, 4.0f, 1.0f);
        return;
    }
    const bool on = button.getToggleState();
    // applyColours sets no buttonOnColourId, so a toggled button without a colour of its own shows
    // the V4 default.
    auto base = on ? button.findColour (juce::TextButton::buttonOnColourId) : backgroundColour;
    if (highlighted)
        base = base.brighter (0.08f);
    if (down)
        base = base.darker (0.1f);

    g.setColour (base);
    g.fillRoundedRectangle (r, 4.0f);
    // The outline of a toggled button derives from the adjusted base, so it follows hover and
    // press too.
    g.setColour (on ? base.brighter (0.4f) : Col::line);
    g.drawRoundedRectangle (r, 4.0f, 1.0f);
}

void VelmoLook::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    // The toolkit's placement, with the disabled ink in place of its half-transparent colour.
    const auto font = getTextButtonFont (button, button.getHeight());
    g.setFont (font);
    g.setColour (! button.isEnabled() ? disabledInk()
                                      : button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                                                   : juce::TextButton::textColourOffId));
    const int yIndent = juce::jmin (4, button.proportionOfHeight (0.3f));
    const int cornerSize = juce::jmin (button.getHeight(), button.getWidth()) / 2;
    const int fontHeight = juce::roundToInt (font.getHeight() * 0.6f);
    // Sides joined to a neighbouring button get a smaller indent. For a free 80 x 24 button with
    // an 11-high font, cornerSize is 12 and fontHeight 7, so the indent is min (7, 2 + 12 / 2) = 7
    // and the text gets 80 - 14 = 66 pixels; a joined side would give 2 + 12 / 4 = 5.
    const int leftIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2));
    const int rightIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));
    const int textWidth = button.getWidth() - leftIndent - rightIndent;
    // A very narrow button has no room left: at 4 x 24 both indents are 3, textWidth is -2 and no
    // text is drawn.
    if (textWidth > 0)
        g.drawFittedText (button.getButtonText(), leftIndent, yIndent, textWidth, button.getHeight() - yIndent * 2,
                          juce::Justification::centred, 2);
}

juce::Font VelmoLook::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // The size reaches its ceiling of 11 at a height of 20 (20 x 0.55). kSmallestText has to stay
    // at or below 11, since jlimit expects its lower bound first.
    return mono (juce::jlimit (kSmallestText, 11.0f, (float) buttonHeight * 0.55f), true);
}

juce::Font VelmoLook::getPopupMenuFont()
{
    return mono (12.0f);
}

void VelmoLook::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                              juce::ComboBox& box)
{
    const auto r = insetBounds ((float) width, (float) height);
    g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle (r, 4.0f);
    g.setColour (box.findColour (juce::ComboBox::outlineColourId));
    g.drawRoundedRectangle (r, 4.0f, 1.0f);

    const float ax = (float) width - 10.0f;
    const float ay = (float) height * 0.5f;
    juce::Path arrow;
    arrow.addTriangle (ax - 3.0f, ay - 2.0f, ax + 3.0f, ay - 2.0f, ax, ay + 2.0f);
    g.setColour (box.isEnabled() ? Col::muted : disabledInk());
    g.fillPath (arrow);
}

juce::Font VelmoLook::getComboBoxFont (juce::ComboBox& box)
{
    return mono (juce::jlimit (kSmallestText, 11.0f, (float) box.getHeight() * 0.55f));
}

void VelmoLook::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // Keep these numbers in step with the arrow in drawComboBox: in a 100-pixel box the label
    // spans 4 to 88 and the arrow 87 to 93. drawLabel takes the label's border off before it
    // places the text.
    label.setBounds (4, 0, box.getWidth() - 16, box.getHeight());
    const auto font = getComboBoxFont (box);
    // getLabelFont returns the label's own font, so this is where the box's height-dependent size
    // gets into drawLabel. Setting it only on a difference leaves the label alone when a layout
    // keeps the height.
    if (label.getFont() != font)
        label.setFont (font);
}

void VelmoLook::drawComboBoxTextWhenNothingSelected (juce::Graphics& g, juce::ComboBox& box, juce::Label& label)
{
    // The toolkit's half-transparent hint reads at under 2:1; a live box's hint is quiet text.
    g.setColour (box.isEnabled() ? quietText() : disabledInk());
    const auto font = getLabelFont (label);
    g.setFont (font);
    const auto area = getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());
    g.drawFittedText (box.getTextWhenNothingSelected(), area, label.getJustificationType(),
                      juce::jmax (1, (int) ((float) area.getHeight() / font.getHeight())),
                      label.getMinimumHorizontalScale());
}

juce::Font VelmoLook::getLabelFont (juce::Label& label)
{
    return label.getFont();
}

void VelmoLook::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // The toolkit's label, with the disabled ink (a combo box's text too) in place of its
    // half-transparent text colour.
    g.fillAll (label.findColour (juce::Label::backgroundColourId));
    const bool enabled = label.isEnabled();
    // During editing the label's text editor shows the text, so drawing it here as well would
    // double it.
    if (! label.isBeingEdited())
    {
        const auto font = getLabelFont (label);
        g.setColour (enabled ? label.findColour (juce::Label::textColourId) : disabledInk());
        g.setFont (font);
        // The line limit is the whole number of font heights that fit: an area 30 high with a
        // 12-high font allows 2 lines. An area lower than the font gives 0, which jmax raises to 1
        // so the text still appears.
        const auto area = getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());
        g.drawFittedText (label.getText(), area, label.getJustificationType(),
                          juce::jmax (1, (int) ((float) area.getHeight() / font.getHeight())),
                          label.getMinimumHorizontalScale());
        g.setColour (label.findColour (juce::Label::outlineColourId).withMultipliedAlpha (enabled ? 1.0f : 0.5f));
    }
    else if (enabled)
    {
        g.setColour (label.findColour (juce::Label::outlineColourId));
    }
    g.drawRect (label.getLocalBounds());
}

void VelmoLook::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float pos,
                                  float, float, juce::Slider::SliderStyle style, juce::Slider& slider)
{
    const bool enabled = slider.isEnabled();
    // There are three routes: disabled sliders of other styles are drawn in this block, enabled
    // ones go to V4 below, and LinearVertical, enabled or not, gets the fader at the end. pos is a
    // pixel position along the slider here, not a proportion as in drawRotarySlider.
    if (style != juce::Slider::LinearVertical && ! enabled)
    {
        // A disabled bar or track keeps its shape but none of its colour.
        if (slider.isBar())
        {
            g.setColour (disabledInk().withAlpha (0.35f));
            // A horizontal bar fills from its left edge to pos, a vertical one from pos down to
            // its bottom: with y 0, height 100 and pos 30 the filled part is 70 high.
            g.fillRect (slider.isHorizontal() ? juce::Rectangle<float> ((float) x, (float) y + 0.5f, pos - (float) x, (float) height - 1.0f)
                                              : juce::Rectangle<float> ((float) x + 0.5f, pos, (float) width - 1.0f, (float) (y + height) - pos));
            return;
        }
        const bool across = slider.isHorizontal();
        const float mid = across ? (float) y + (float) height * 0.5f : (float) x + (float) width * 0.5f;
        const juce::Line<float> track = across ? juce::Line<float> ((float) x, mid, (float) (x + width), mid)
                                               : juce::Line<float> (mid, (float) (y + height), mid, (float) y);
        g.setColour (Col::line);
        g.drawLine (track, juce::jmin (6.0f, (float) (across ? height : width) * 0.25f));
        const auto thumb = across ? juce::Point<float> (pos, mid) : juce::Point<float> (mid, pos);
        g.setColour (disabledInk());
        g.fillEllipse (juce::Rectangle<float> (8.0f, 8.0f).withCentre (thumb));
        return;
    }
    if (style != juce::Slider::LinearVertical)
    {
        // V4 reads the two range positions, passed as 0, only for two- and three-value styles;
        // single-value sliders go by pos.
        juce::LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, pos, 0.0f, 0.0f, style, slider);
        return;
    }
    // The fader's owner marks it through the component property "master"; without it the plain cap
    // is drawn. Setting a property does not repaint, so set it before the slider is shown or
    // repaint afterwards.
    const bool master = (bool) slider.getProperties().getWithDefault ("master", false);

    const float cx = (float) x + (float) width * 0.5f;
    const juce::Rectangle<float> track (cx - 3.0f, (float) y, 6.0f, (float) height);
    g.setColour (juce::Colour (0xff050608));
    g.fillRoundedRectangle (track, 3.0f);
    g.setColour (juce::Colour (0xff20252e));
    g.drawRoundedRectangle (track, 3.0f, 1.0f);

    // The cap is 28 high and centred on pos, so at either end of the travel 14 pixels of it reach
    // past the track. The gradient below uses the same offsets, which makes the shading move with
    // the cap.
    const juce::Rectangle<float> cap ((float) x + 3.0f, pos - 14.0f, (float) width - 6.0f, 28.0f);
    if (enabled)
        g.setGradientFill (juce::ColourGradient (juce::Colour (master ? 0xffff6a5f : 0xffe9ebee), 0.0f, pos - 14.0f,
                                                 juce::Colour (master ? 0xff7d120c : 0xff8a8f96), 0.0f, pos + 14.0f,
                                                 false));
    else
        g.setColour (disabledInk());
    g.fillRoundedRectangle (cap, 4.0f);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x99));
    g.drawRoundedRectangle (cap, 4.0f, 1.0f);

    if (master)
    {
        g.setColour (enabled ? juce::Colours::white : Col::bg);
        g.setFont (mono (8.0f, true));
        g.drawText ("MASTER", cap, juce::Justification::centred, true);
    }
    else
    {
        g.setColour (juce::Colour (0xff111111));
        g.fillRect (juce::Rectangle<float> ((float) x + 6.0f, pos - 1.0f, (float) width - 12.0f, 2.0f));
    }
}

// Paints nothing, so a slider's track comes from drawLinearSlider alone.
void VelmoLook::drawLinearSliderBackground (juce::Graphics&, int, int, int, int, float, float, float,
                                            juce::Slider::SliderStyle, juce::Slider&)
{
}

void VelmoLook::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float pos,
                                  float a0, float a1, juce::Slider& slider)
{
    const auto fill = slider.isEnabled() ? slider.findColour (juce::Slider::rotarySliderFillColourId) : disabledInk();
    const float cx = (float) x + (float) width * 0.5f;
    const float cy = (float) y + (float) height * 0.5f;
    // The 2.6-pixel stroke is centred on r and reaches 1.3 beyond it, so the inset of 2 keeps the
    // arc inside the box.
    const float r = (float) juce::jmin (width, height) * 0.5f - 2.0f;
    const juce::PathStrokeType stroke (2.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    juce::Path track;
    track.addCentredArc (cx, cy, r, r, 0.0f, a0, a1, true);
    g.setColour (juce::Colour (0xff2a303b));
    g.strokePath (track, stroke);

    // Bipolar controls grow from their zero point.
    const bool bipolar = slider.getMinimum() < 0.0 && slider.getMaximum() > 0.0;
    // Only a range that strictly crosses zero counts as bipolar; one starting at 0 fills from a0.
    // For an unskewed range of -60 to 12 zero lies at 60 / 72, so the arc grows from about 83 % of
    // the travel. The slider's own mapping is used, so a skewed range still puts the origin where
    // the pointer stands at zero.
    const float origin = bipolar ? a0 + (float) slider.valueToProportionOfLength (0.0) * (a1 - a0) : a0;
    const float v = a0 + pos * (a1 - a0);
    juce::Path value;
    value.addCentredArc (cx, cy, r, r, 0.0f, juce::jmin (v, origin), juce::jmax (v, origin), true);
    g.setColour (fill);
    g.strokePath (value, stroke);

    const float k = r * 0.72f;
    const juce::Rectangle<float> body (cx - k, cy - k, 2.0f * k, 2.0f * k);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff4a505c), cx - 0.4f * k, cy - 0.5f * k,
                                             juce::Colour (0xff1b1e24), cx + k, cy + k, true));
    g.fillEllipse (body);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x80));
    g.drawEllipse (body, 1.0f);

    juce::Path pointer;
    pointer.addRoundedRectangle (-1.1f, -0.95f * k, 2.2f, 0.5f * k, 1.0f);
    g.setColour (fill);
    // The pointer is built pointing up about the origin, so the rotation has to come before the
    // move to the centre; the other way round it would swing about the component's corner.
    g.fillPath (pointer, juce::AffineTransform::rotation (v).translated (cx, cy));
}

} // namespace vx
