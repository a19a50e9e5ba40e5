/*
 * Paints three styles of rotary knob from plain shapes, lines and gradients, without images. Each
 * drawRotarySlider packs its arguments into a Knob, which holds the centre, the value angle and
 * the fill colour, takes two radii from its own static radii method and paints back to front, from
 * scale marks and shadow to body and pointer. That order matters because later shapes cover
 * earlier ones. The helpers in the unnamed namespace carry the shared geometry; proportions and
 * colours stay with each style.
 */
#include "ui/KnobLooks.h"

#include "ui/Look.h"
#include "ui/Palette.h"

namespace vx
{

namespace
{
constexpr float kTwoPi = juce::MathConstants<float>::twoPi;

// Centre, angles and fill colour of one knob paint; angles clockwise from twelve o'clock.
struct Knob
{
    float cx, cy, m, a0, range, v;
    juce::Colour fill;

    // pos is the proportion of travel from 0 to 1, not the slider's value. With start 4, end 8 and
    // pos 0.25 the value angle v is 4 + 0.25 x 4 = 5 radians.
    Knob (int x, int y, int width, int height, float pos, float start, float end, juce::Slider& s)
        : cx ((float) x + (float) width * 0.5f), cy ((float) y + (float) height * 0.5f),
          m ((float) juce::jmin (width, height)), a0 (start), range (end - start),
          v (start + pos * (end - start)),
          fill (s.isEnabled() ? s.findColour (juce::Slider::rotarySliderFillColourId) : disabledInk())
    {
    }

    float tick (int i) const { return a0 + (float) i * range / 10.0f; }
    juce::Point<float> at (float angle, float radius) const
    {
        // The cosine is subtracted because screen y grows downwards: angle 0 gives (cx, cy -
        // radius), the top, and a quarter turn gives (cx + radius, cy), the right.
        return { cx + radius * std::sin (angle), cy - radius * std::cos (angle) };
    }
    void line (juce::Graphics& g, float angle, float from, float to, float width) const
    {
        g.drawLine (juce::Line<float> (at (angle, from), at (angle, to)), width);
    }
};

void circle (juce::Graphics& g, float u, float w, float radius)
{
    // On a knob too small for its insets the body radius is 0, and its circles are skipped.
    if (radius <= 0.0f)
        return;
    g.fillEllipse (u - radius, w - radius, 2.0f * radius, 2.0f * radius);
}

juce::ColourGradient vertical (juce::Colour top, juce::Colour bottom, float cx, float cy, float radius)
{
    return { top, cx, cy - radius, bottom, cx, cy + radius, false };
}

// Lines from `inner` x k to k around the body; they turn with the knob.
void knurl (juce::Graphics& g, const Knob& kb, float k, int count, float inner, float width, juce::uint8 alpha)
{
    g.setColour (juce::Colours::black.withAlpha (alpha));
    // Counting from kb.v is what turns the lines with the value; 24 of them stand 15 degrees
    // apart.
    for (int i = 0; i < count; ++i)
        kb.line (g, kb.v + (float) i * kTwoPi / (float) count, inner * k, k, width);
}

// R is half the smaller side less `outerInset`, k is R less `bodyInset`. Neither goes below
// zero: a negative body would paint mirrored on a very small knob.
KnobRadii radiiFor (int width, int height, float outerInset, float bodyInset)
{
    // A 40 x 40 analog knob gets outer 20 - 1.5 = 18.5 and body 18.5 - 8 = 10.5; at 16 x 16 outer
    // is 6.5 and body stops at 0 instead of -1.5.
    const float outer = juce::jmax (0.0f, (float) juce::jmin (width, height) * 0.5f - outerInset);
    return { outer, juce::jmax (0.0f, outer - bodyInset) };
}

void pointerLine (juce::Graphics& g, const Knob& kb, float from, float to, float width)
{
    g.setColour (juce::Colours::white);
    kb.line (g, kb.v, from, to, width);
}
} // namespace

KnobRadii AnalogKnobLook::radii (int width, int height)
{
    return radiiFor (width, height, 1.5f, 8.0f);
}

void AnalogKnobLook::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float pos,
                                       float start, float end, juce::Slider& slider)
{
    const Knob kb (x, y, width, height, pos, start, end, slider);
    // The binding goes by field order, outer then body, so reordering KnobRadii would silently
    // swap R and k here and in the other two looks.
    const auto [R, k] = radii (width, height);

    for (int i = 0; i <= 10; ++i)
    {
        const bool centre = i == 5;
        g.setColour (centre ? Col::accent : Col::dim);
        kb.line (g, kb.tick (i), R, R - (centre ? 4.0f : 2.5f), centre ? 1.6f : 1.0f);
    }

    // The value arc grows from the middle of the travel.
    const float middle = kb.a0 + kb.range * 0.5f;
    juce::Path arc;
    // Sorting the two angles lets one call serve both sides: below the middle the arc runs from v
    // to middle, above it from middle to v, and at the centre it has no length.
    arc.addCentredArc (kb.cx, kb.cy, R - 5.0f, R - 5.0f, 0.0f, juce::jmin (kb.v, middle), juce::jmax (kb.v, middle), true);
    g.setColour (kb.fill);
    g.strokePath (arc, juce::PathStrokeType (2.2f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x99));
    circle (g, kb.cx, kb.cy + 2.0f, k + 1.0f);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff5a606b), kb.cx - 0.6f * k, kb.cy - 0.8f * k,
                                             juce::Colour (0xff15171b), kb.cx + 0.7f * k, kb.cy + k, true));
    circle (g, kb.cx, kb.cy, k);

    knurl (g, kb, k, 24, 0.78f, 0.8f, 0x59);

    const float c = 0.62f * k;
    g.setGradientFill (vertical (juce::Colour (0xff3c414a), juce::Colour (0xff1b1e23), kb.cx, kb.cy, c));
    circle (g, kb.cx, kb.cy, c);

    pointerLine (g, kb, 0.15f * c, 0.95f * k, 2.0f);
}

KnobRadii ConsoleKnobLook::radii (int width, int height)
{
    return radiiFor (width, height, 1.0f, 3.0f);
}

void ConsoleKnobLook::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float pos,
                                        float start, float end, juce::Slider& slider)
{
    const Knob kb (x, y, width, height, pos, start, end, slider);
    const auto [R, k] = radii (width, height);

    for (int i = 0; i <= 10; ++i)
    {
        g.setColour (juce::Colour (i % 5 == 0 ? 0xffb9bec7 : 0xff5b616b));
        const auto p = kb.at (kb.tick (i), R);
        // The dots are centred one pixel inside the box's smaller side, so their 0.8 radius still
        // fits.
        circle (g, p.x, p.y, 0.8f);
    }

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x8c));
    circle (g, kb.cx + 0.8f, kb.cy + 1.6f, k);

    g.setGradientFill (vertical (juce::Colour (0xff2c2f34), juce::Colour (0xff0d0e10), kb.cx, kb.cy, k));
    circle (g, kb.cx, kb.cy, k);

    // The cap takes the control's colour.
    const float c = 0.62f * k;
    // For a disabled slider kb.fill is already the disabled ink, so the cap needs no branch of its
    // own.
    g.setGradientFill (juce::ColourGradient (kb.fill.brighter (0.45f), kb.cx - 0.5f * c, kb.cy - 0.7f * c,
                                             kb.fill.darker (0.35f), kb.cx + 0.6f * c, kb.cy + c, true));
    circle (g, kb.cx, kb.cy, c);

    pointerLine (g, kb, 0.25f * k, 0.95f * k, 1.6f);
}

ConsoleKnobLook& consoleLook()
{
    // Built on the first call and kept until the program exits. The class has no fields of its
    // own; position, angles and slider arrive with each paint, which is what lets many knobs share
    // one object.
    static ConsoleKnobLook look;
    return look;
}

KnobRadii VintageKnobLook::radii (int width, int height)
{
    return radiiFor (width, height, 2.0f, 8.0f);
}

void VintageKnobLook::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float pos,
                                        float start, float end, juce::Slider& slider)
{
    const Knob kb (x, y, width, height, pos, start, end, slider);
    const auto [R, k] = radii (width, height);

    g.setColour (tickColour);
    for (int i = 0; i <= 10; ++i)
    {
        const bool major = i % 5 == 0;
        kb.line (g, kb.tick (i), R, R - (major ? 6.0f : 3.5f), major ? 1.6f : 1.0f);
    }

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x73));
    circle (g, kb.cx + 1.5f, kb.cy + 2.5f, k);

    if (knobType != 0)
    {
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xffd8dbe0), kb.cx - k, kb.cy - k,
                                                 juce::Colour (0xff6b7079), kb.cx + k, kb.cy + k, false));
        circle (g, kb.cx, kb.cy, k);

        knurl (g, kb, k, 30, 0.82f, 0.7f, 0x40);

        const float c = 0.68f * k;
        g.setGradientFill (juce::ColourGradient (kb.fill.brighter (0.35f), kb.cx - 0.4f * c, kb.cy - 0.6f * c,
                                                 kb.fill.darker (0.45f), kb.cx + 0.5f * c, kb.cy + c, true));
        circle (g, kb.cx, kb.cy, c);

        pointerLine (g, kb, 0.2f * c, 0.95f * k, 2.0f);
        // The silver knob is complete here; carrying on would paint the dark body over it.
        return;
    }

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff3b3631), kb.cx - 0.5f * k, kb.cy - 0.7f * k,
                                             juce::Colour (0xff0d0c0b), kb.cx + 0.6f * k, kb.cy + k, true));
    circle (g, kb.cx, kb.cy, k);

    // Pointer and indicator are built pointing up about the origin, then turned to the value.
    const auto toKnob = juce::AffineTransform::rotation (kb.v).translated (kb.cx, kb.cy);
    juce::Path pointer;
    // The bar and the disc overlap. Non-zero winding fills them as one shape, where even-odd
    // filling would leave the overlap as a hole.
    pointer.setUsingNonZeroWinding (true);
    pointer.addRoundedRectangle (-0.28f * k, -1.12f * k, 0.56f * k, 1.5f * k, 0.25f * k);
    pointer.addEllipse (-0.55f * k, -0.55f * k, 1.1f * k, 1.1f * k);
    // The transform passed to fillPath turns the shape only. The gradient stays upright, so the
    // light keeps coming from the top at every value.
    g.setGradientFill (vertical (juce::Colour (0xff4a443d), juce::Colour (0xff141210), kb.cx, kb.cy, k));
    g.fillPath (pointer, toKnob);

    juce::Path indicator;
    indicator.addRectangle (-1.1f, -1.08f * k, 2.2f, 0.6f * k);
    g.setColour (juce::Colour (0xfff2ead8));
    g.fillPath (indicator, toKnob);
}

} // namespace vx
