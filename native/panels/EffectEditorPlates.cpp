// The faceplates painted behind the effect editor's controls: the standard brushed plate in the
// category colour, and four vintage plates that imitate hardware (tube compressor with its
// needle meter, plate reverb, console equalizer, tape machine with turning reels).
#include "panels/EffectEditor.h"

#include "ui/Look.h"
#include "ui/Palette.h"

#include <cmath>

namespace vx
{

namespace
{
// Numbered from 1 because style 0 is the standard plate. The first three also index the gradient
// tables below, so renumbering them means reordering those.
constexpr int kTubeStyle = 1, kPlateStyle = 2, kConsoleStyle = 3, kTapeStyle = 4;

// One vintage plate: its type, title, the colours of its texts and knobs and its knob style.
struct Vintage
{
    // The catalogue id and the key of the lookup; a type without a row here keeps the standard
    // plate.
    int type;
    int style;
    const char* title;
    juce::uint32 titleColour;
    juce::uint32 captionColour; // description, category line, knob captions, PRESET, SIDECHAIN
    juce::uint32 valueColour;   // readout and knob values
    // Copied into the shared knob look, so it holds for all knobs of the plate.
    int knobType;
    juce::uint32 tickColour;
    juce::uint32 knobFill;      // 0: by the console equalizer's band
};
// styleFor() and applyVintage() both read this table, so the height computed for a type and the
// plate it is given come from the same row.
constexpr Vintage kVintage[] = {
    { 11, kTubeStyle, "VELMO OPTO TUBE COMPRESSOR", 0xff23211e, 0xff3a3632, 0xff6b1f14, 0, 0xff2a2a2a, 0xff8a8f99 },
    { 30, kPlateStyle, "VELMO PLATE REVERB", 0xffe9eef4, 0xffa9b8c8, 0xffffc46b, 1, 0xffc7d3df, 0xff1d2a38 },
    { 36, kConsoleStyle, "VELMO CONSOLE EQUALIZER", 0xfff0f0f0, 0xffb5b5b5, 0xffffd27a, 1, 0xffd0d0d0, 0 },
    { 39, kTapeStyle, "VELMO TAPE MACHINE", 0xfff3e3c2, 0xffcdbb98, 0xffffb35a, 0, 0xffd9c9a8, 0xff8a8f99 },
};

// The pointer refers to a constant table and stays valid for the whole run; null stands for the
// standard plate.
const Vintage* vintageFor (int type)
{
    for (const auto& v : kVintage)
        if (v.type == type)
            return &v;
    return nullptr;
}

// Plate gradients (top, bottom) of the vintage styles 1 to 3.
constexpr juce::uint32 kPlateTop[] = { 0, 0xffd4d2cb, 0xff2b4259, 0xff35373b };
// Entry 0 is a filler. There is no entry 4: the tape plate paints its own panel and must not reach
// these tables, which its separate branch in paintVintagePlate() ensures.
constexpr juce::uint32 kPlateBottom[] = { 0, 0xffa9a69d, 0xff15222f, 0xff1c1d20 };

// A screw head: a disc lit from the upper left, with its slot from `slotFrom` to `slotTo`
// relative to the centre.
void screw (juce::Graphics& g, juce::Point<float> centre, juce::Colour light, juce::Colour dark, juce::Colour slot,
            float slotWidth, juce::Point<float> slotFrom, juce::Point<float> slotTo)
{
    // The gradient runs from 4 pixels up and left of the centre to 4 pixels down and right, which
    // just spans the disc of radius 5.
    g.setGradientFill (juce::ColourGradient (light, centre - juce::Point<float> (4.0f, 4.0f), dark,
                                             centre + juce::Point<float> (4.0f, 4.0f), false));
    g.fillEllipse (juce::Rectangle<float> (10.0f, 10.0f).withCentre (centre));
    g.setColour (slot);
    g.drawLine ({ centre + slotFrom, centre + slotTo }, slotWidth);
}

void disc (juce::Graphics& g, juce::Point<float> centre, float radius, juce::Colour colour)
{
    g.setColour (colour);
    g.fillEllipse (centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius);
}
} // namespace

int EffectEditor::styleFor (int t)
{
    const auto* v = vintageFor (t);
    return v != nullptr ? v->style : 0;
}

juce::Colour EffectEditor::consoleKnobColour (const juce::String& label)
{
    // The band is taken from the start of the caption and the match is case-sensitive. A caption
    // with none of the three prefixes gets the amber at the end.
    if (label.startsWith ("LF"))
        return juce::Colour (0xffc8322b);
    if (label.startsWith ("MID"))
        return juce::Colour (0xff2f8f4e);
    if (label.startsWith ("HF"))
        return juce::Colour (0xff2a63b8);
    return juce::Colour (0xffd98a1c);
}

void EffectEditor::applyVintage()
{
    const auto* v = vintageFor (type);
    // Nothing to change on a standard plate: style and tapeH keep their initial 0 and the knobs
    // their own look.
    if (v == nullptr)
        return;
    style = v->style;
    // The same 120 that meterHeightFor() gives for the tube type. heightFor() uses that one for
    // the editor's size, so the two must stay equal.
    if (style == kTubeStyle)
        meterH = 120;
    // heightFor() adds the same constant for this style; without a tape band the 0 leaves tapeArea
    // empty.
    tapeH = style == kTapeStyle ? kTapeHeight : 0;
    vintageLook.knobType = v->knobType;
    vintageLook.tickColour = juce::Colour (v->tickColour);

    const juce::Colour caption (v->captionColour), value (v->valueColour);
    for (auto* knob : knobs)
    {
        // One look object serves all the knobs of the plate. What differs from knob to knob, the
        // fill, is therefore set on the slider further down.
        knob->slider.setLookAndFeel (&vintageLook);
        knob->nameLabel.setColour (juce::Label::textColourId, caption);
        knob->valueLabel.setColour (juce::Label::textColourId, value);
        // 0 can serve as the marker because as a colour it would be fully transparent. On the
        // console plate a knob captioned "LF GAIN" thus gets the red of the low band.
        const auto fill = v->knobFill != 0 ? juce::Colour (v->knobFill) : consoleKnobColour (knob->nameLabel.getText());
        knob->slider.setColour (juce::Slider::rotarySliderFillColourId, fill);
    }
    title.setColour (juce::Label::textColourId, juce::Colour (v->titleColour));
    for (auto* l : { &desc, &brand, &presetLabel, &scLabel })
        l->setColour (juce::Label::textColourId, caption);
    readoutLabel.setColour (juce::Label::textColourId, value);
    title.setText (v->title, juce::dontSendNotification);
}

//==============================================================================
void EffectEditor::paint (juce::Graphics& g)
{
    // The plate comes first because it fills the whole background. The meters go on top of it, and
    // JUCE then paints the child components over everything drawn here.
    if (style == 0)
        paintStandardPlate (g);
    else
        paintVintagePlate (g);
    if (! meterArea.isEmpty())
        paintMeter (g);
    if (style == 0 && ! specArea.isEmpty())
        paintSpectrum (g);
    if (style != 0 && ! tapeArea.isEmpty())
        paintTapeTransport (g);
}

void EffectEditor::paintStandardPlate (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    // Inset by 2 on each side, so the dark fill below remains visible as a thin edge.
    const auto plate = juce::Rectangle<float> (2.0f, 2.0f, (float) w - 4.0f, (float) h - 4.0f);
    g.fillAll (juce::Colour (0xff07080a));

    // Read at paint time: a theme change shows with the next repaint.
    g.setGradientFill (juce::ColourGradient::vertical (Col::panel3.brighter (0.06f), 2.0f, Col::panel.darker (0.2f),
                                                       plate.getBottom()));
    g.fillRoundedRectangle (plate, 6.0f);

    // The lines run between the two rails, which take 24 pixels each; at 48 or less there is no
    // width left for them.
    if (w > 48)
    {
        // The cast picks the overload that takes alpha as a byte, here 3 of 255. A plain int would
        // fit the byte and the float version equally well and not compile.
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x03));
        // The last line lies above h - 2, the lower edge of the plate.
        for (int y = 0; y < h - 4; y += 3)
            g.fillRect (24, y + 2, w - 48, 1);
    }

    // Two rails of 22 pixels, from 2 to 24 on the left and from w - 24 to w - 2 on the right. The
    // shadow lines, the accent strip and the brushed lines all take their 24 from this.
    for (const int x : { 2, w - 24 })
    {
        g.setColour (juce::Colour (0xff1a1d22));
        g.fillRoundedRectangle ((float) x, 2.0f, 22.0f, (float) h - 4.0f, 5.0f);
    }
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.fillRect (24, 2, 1, h - 4);
    g.fillRect (w - 24, 2, 1, h - 4);

    // 13 is the middle of a rail, 2 plus half of 22, so the four screws sit centred on the rails.
    for (const auto centre : { juce::Point<float> (13.0f, 18.0f), juce::Point<float> (13.0f, (float) h - 16.0f),
                               juce::Point<float> ((float) w - 13.0f, 18.0f),
                               juce::Point<float> ((float) w - 13.0f, (float) h - 16.0f) })
        screw (g, centre, juce::Colour (0xff8a9099), juce::Colour (0xff3a3f46), juce::Colour (0xff22252a), 1.6f,
               { -3.5f, 0.0f }, { 3.5f, 0.0f });

    g.setColour (accent);
    g.fillRect (24, 2, w - 48, 3);
    // The outline is drawn last, at a quarter of full opacity, so that it runs over the rails as
    // well.
    g.setColour (accent.withAlpha ((juce::uint8) 0x40));
    g.drawRoundedRectangle (plate, 6.0f, 1.0f);
}

void EffectEditor::paintVintagePlate (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    g.fillAll (juce::Colour (0xff050505));

    if (style == kTapeStyle)
    {
        // Wooden cheeks with their grain, and the dark transport panel between them.
        for (const int x : { 2, w - 24 })
        {
            const auto cheek = juce::Rectangle<float> ((float) x, 2.0f, 22.0f, (float) h - 4.0f);
            g.setGradientFill (juce::ColourGradient::horizontal (juce::Colour (0xff7a4a26), cheek.getX(),
                                                                 juce::Colour (0xff3e2210), cheek.getRight()));
            g.fillRoundedRectangle (cheek, 4.0f);
            g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x22));
            // The grain lines lean a little differently: the first goes from 3 to 2 pixels inside
            // the cheek, the eleventh is upright at 18 and the last ends at 19.6. All stay within
            // the cheek's 22 pixels.
            for (int k = 0; k < 12; ++k)
                g.drawLine (cheek.getX() + 3.0f + 1.5f * (float) k, cheek.getY(), cheek.getX() + 2.0f + 1.6f * (float) k,
                            cheek.getBottom(), 0.6f);
        }
        g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff222120), 2.0f, juce::Colour (0xff0f0e0d),
                                                           (float) h - 2.0f));
        // Starts at 24, where the left cheek ends, and stops where the right one begins.
        g.fillRect (24, 2, w - 48, h - 4);
    }
    else
    {
        const auto plate = juce::Rectangle<float> (2.0f, 2.0f, (float) w - 4.0f, (float) h - 4.0f);
        // In this branch style is 1, 2 or 3, which the two tables cover.
        g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (kPlateTop[style]), plate.getY(),
                                                           juce::Colour (kPlateBottom[style]), plate.getBottom()));
        g.fillRoundedRectangle (plate, 5.0f);

        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) (style == kTubeStyle ? 0x0d : 0x05)));
        // Every second row gets a faint line; the condition stops them at the plate's lower edge,
        // h - 2.
        for (int y = 2; y - 2 < h - 4; y += 2)
            g.fillRect (2, y, w - 4, 1);

        for (const auto centre : { juce::Point<float> (14.0f, 14.0f), juce::Point<float> ((float) w - 14.0f, 14.0f),
                                   juce::Point<float> (14.0f, (float) h - 14.0f),
                                   juce::Point<float> ((float) w - 14.0f, (float) h - 14.0f) })
            screw (g, centre, juce::Colour (0xffe6e6e6), juce::Colour (0xff55575c), juce::Colour (0xff2a2a2a), 1.5f,
                   { -3.5f, -1.5f }, { 3.5f, 1.5f });

        if (style == kPlateStyle)
        {
            g.setColour (juce::Colour (0xffd8e4f0).withAlpha ((juce::uint8) 0x22));
            g.fillRect (32, h - 18, w - 64, 3);
        }
    }
    // Drawn after the plate in both branches, since either background would cover it.
    paintLamp (g);
}

void EffectEditor::paintLamp (juce::Graphics& g)
{
    // The lamp reaches from 22 to 10 pixels left of the switch, and its glow adds 5 on each side.
    // That makes 27 at the widest, inside the kLampRoom of 30 that resized() keeps free of the
    // readout.
    const auto lamp = juce::Rectangle<float> ((float) onButton.getX() - 22.0f, (float) onButton.getBounds().getCentreY() - 6.0f,
                                              12.0f, 12.0f);
    // Read from the slot at paint time. The button's onClick stores the new state before it calls
    // repaint(), so the lamp follows the click; when bypassed it is a dull disc without a glow.
    if (! slot.on.load())
    {
        g.setColour (juce::Colour (0xff3a1a14));
        g.fillEllipse (lamp);
        return;
    }
    const juce::Colour lit (style == kConsoleStyle ? 0xff3cff7a : 0xffff3a24);
    g.setColour (lit.withAlpha ((juce::uint8) 0x40));
    g.fillEllipse (lamp.expanded (5.0f));
    g.setColour (lit);
    g.fillEllipse (lamp);
}

//==============================================================================
void EffectEditor::paintNeedleMeter (juce::Graphics& g)
{
    const auto box = meterArea;
    // At most 260 wide and centred: in a band of 452 pixels the meter starts 96 from the left.
    const int w = juce::jmin (box.getWidth(), 260);
    const auto meter = juce::Rectangle<int> (box.getX() + (box.getWidth() - w) / 2, box.getY(), w, box.getHeight()).toFloat();
    g.setColour (juce::Colour (0xff2a2622));
    g.fillRoundedRectangle (meter, 6.0f);

    const auto window = meter.reduced (6.0f);
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xfff6e7c1), window.getY(), juce::Colour (0xffe2c98f),
                                                       window.getBottom()));
    g.fillRoundedRectangle (window, 4.0f);

    // The needle starts at a pivot below the window, so the drawing is clipped to the window to
    // hide its lower end. The saved state brings the old clip back when the method returns.
    juce::Graphics::ScopedSaveState clipped (g);
    g.reduceClipRegion (window.toNearestInt());
    g.setFont (mono (8.5f, true));

    // The pivot lies below the window, so the needle sweeps an arc across it.
    const float px = window.getCentreX(), py = window.getBottom() + 0.18f * window.getHeight();
    // With a window 100 high the pivot lies 18 below it and the scale's radius is 98, so the
    // middle of the arc runs 20 below the upper edge.
    const float length = 0.98f * window.getHeight();
    // Radians from upright, positive to the right. 0 dB rests at 0.78 on the right, 5 dB gives
    // 0.39, 10 dB stands upright and 20 dB is at -0.78 on the left, where the limit holds any
    // larger reduction.
    const auto angle = [] (float gr) { return juce::jlimit (-0.78f, 0.78f, 0.78f - 1.56f * gr / 20.0f); };
    // A point at a given distance from the pivot. The cosine is subtracted because y grows
    // downwards on screen.
    const auto at = [&] (float radius, float a) {
        return juce::Point<float> (px + radius * std::sin (a), py - radius * std::cos (a));
    };

    // The marks go through the same angle function as the needle, so the needle points at the
    // printed number. The ticks reach 8 pixels inwards and the numbers sit 20 inside the arc.
    for (int mark : { 0, 1, 2, 3, 5, 7, 10, 15, 20 })
    {
        const float a = angle ((float) mark);
        g.setColour (juce::Colour (mark == 0 ? 0xff9a1b12 : 0xff2b2620));
        g.drawLine ({ at (length, a), at (length - 8.0f, a) }, 1.4f);
        g.drawText (juce::String (mark), juce::Rectangle<float> (20.0f, 12.0f).withCentre (at (length - 20.0f, a)),
                    juce::Justification::centred);
    }

    g.setColour (juce::Colour (0xff2b2620));
    g.setFont (mono (8.0f, true));
    // The caption begins at 55% of the window and stops 18% above its lower edge, so a window 100
    // high leaves it 27 pixels. The lower limit of 0 keeps the height from going negative.
    const float top = window.getY() + 0.55f * window.getHeight();
    g.drawText ("GAIN REDUCTION",
                juce::Rectangle<float> (window.getX(), top, window.getWidth(),
                                        juce::jmax (0.0f, window.getBottom() - top - 0.18f * window.getHeight())),
                juce::Justification::centred);

    g.setColour (juce::Colour (0xff1a1714));
    // Drawn after the scale, so the needle passes over numbers and caption; it ends 2 pixels
    // beyond the arc.
    g.drawLine ({ { px, py }, at (length + 2.0f, angle (grSmooth)) }, 1.6f);

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x1f));
    g.fillRoundedRectangle (window.withHeight (8.0f), 3.0f);
}

void EffectEditor::paintTapeTransport (juce::Graphics& g)
{
    const auto area = tapeArea.toFloat();
    // The transport band of 110 loses 8 to its inset, so the radius is about 47. The reels stand
    // 2.7 radii apart, which leaves 0.7 of a radius between their rims.
    const float r = 0.46f * area.getHeight();
    const auto centre = area.getCentre();
    const float reels[] = { centre.x - 1.35f * r, centre.x + 1.35f * r };

    g.setColour (juce::Colour (0xff4a3a2a));
    // At 0.92 of the radius the tape passes between the edge of the dark disc at 0.85 and the rim
    // at 1.
    g.drawLine (reels[0], centre.y + 0.92f * r, reels[1], centre.y + 0.92f * r, 3.0f);

    for (int k = 0; k < 2; ++k)
    {
        const juce::Point<float> c (reels[k], centre.y);
        disc (g, c, 0.85f * r, juce::Colour (0xff3b2a1b));
        g.setColour (juce::Colour (0xffb9bcc2));
        g.drawEllipse (c.x - r, c.y - r, 2.0f * r, 2.0f * r, 2.0f);

        // Three windows in the flange, turned by the reel's angle (the right reel runs ahead).
        const float theta = reelAngle + (k == 0 ? 0.0f : 0.6f);
        const float wr = 0.8f * r;
        juce::Path windows;
        for (int i = 0; i < 3; ++i)
        {
            // The windows start a third of a turn, about 2.09 radians, apart and each spans 0.55.
            // At an angle of 0 they begin at 0, 2.09 and 4.19.
            const float from = theta + (float) i * juce::MathConstants<float>::twoPi / 3.0f;
            // The last argument leaves the inner 32% open: the windows begin at about 0.26 of the
            // reel's radius, clear of the hub's 0.18.
            windows.addPieSegment (c.x - wr, c.y - wr, 2.0f * wr, 2.0f * wr, from, from + 0.55f, 0.32f);
        }
        g.setColour (juce::Colour (0xff1a1a1a));
        g.fillPath (windows);
        disc (g, c, 0.18f * r, juce::Colour (0xffdedede));
    }
}

} // namespace vx
