// The strip's faceplate, the placement of its fixed controls, the rack console's frames and
// header clicks, the icon picker, the output and preset lists, and the meter step.
#include "console/ChannelStrip.h"

#include "engine/Hooks.h"
#include "engine/Presets.h"
#include "ui/Look.h"
#include "ui/Palette.h"
#include "ui/Text.h"

#include <cmath>

namespace vx
{

namespace
{
// Fill of the strip body, with a darker tone for bus strips. paint() uses it for the faceplate and
// again for the patch under the header band, so both must get the same colour or the patch would
// show.
juce::Colour bodyColour (const ChannelStrip& s)
{
    return s.isBusStrip() ? juce::Colour (0xff141720) : Col::panel;
}

// Darkens each channel by integer arithmetic and keeps alpha. The products are computed as int, so
// doubling a byte can't overflow: 255 gives 510 / 3 = 170, and 200 gives 133. Used for the right
// end of the header gradient.
juce::Colour twoThirds (juce::Colour c)
{
    return juce::Colour ((juce::uint8) (c.getRed() * 2 / 3), (juce::uint8) (c.getGreen() * 2 / 3),
                         (juce::uint8) (c.getBlue() * 2 / 3), c.getAlpha());
}

// Converts a sample count to milliseconds with one decimal, without a unit: 512 samples at 48000
// Hz give 10.67, shown as "10.7". The rate must not be zero; meterStep() clamps it before calling.
juce::String msText (int samples, double rate)
{
    return juce::String (samples * 1000.0 / rate, 1);
}
} // namespace

// A colour stored in the channel wins. A bus strip without one gets gold for kinds 0 and 1 and
// violet for higher kinds; other strips fall through to the shared lookup by colour and type. The
// vx:: prefix there is needed because this method hides the free function of the same name.
juce::Colour ChannelStrip::channelColour() const
{
    const auto& c = channel();
    if (isBusStrip() && c.color.isEmpty())
        return busKind <= 1 ? juce::Colour (0xffc9a227) : juce::Colour (0xff7a5af0);
    return vx::channelColour (c.color, c.type);
}

// The icon chosen in the picker has priority; otherwise the type decides. Guests and groups share
// one icon, and a type not matched here falls back to "line", so the result is never empty.
juce::String ChannelStrip::iconId() const
{
    const auto& c = channel();
    if (c.icon.isNotEmpty())
        return c.icon;
    if (c.type == "mic")
        return "mic";
    if (c.type == "loopback")
        return "music";
    if (c.type == "guest" || c.type == "group")
        return "users";
    if (c.type == "return")
        return "star";
    return "line";
}

// Draws only from current state: channel parameters, insert slots and the cached gateLit flag.
// Layers go from back to front, and the fixed pixel positions must match those in resized(), since
// the labels and buttons are child components placed separately over this drawing.
void ChannelStrip::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const float fw = (float) w, fh = (float) h;
    const auto& c = channel();
    const auto& p = c.params;
    const auto body = bodyColour (*this);

    g.setColour (body);
    g.fillRoundedRectangle (0.0f, 0.0f, fw, fh, 7.0f);
    g.setColour (p.on (ch::solo) ? juce::Colour (0xffd6b200) : Col::line);
    // The half-pixel inset keeps the 1 px outline inside the component, and the clamps keep its
    // size from going negative on a strip that has no size yet.
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (0.0f, fw - 1.0f), juce::jmax (0.0f, fh - 1.0f), 7.0f, 1.0f);

    const auto colour = channelColour();
    g.setGradientFill (juce::ColourGradient (colour, 0.0f, 0.0f, twoThirds (colour), fw, 0.0f, false));
    g.fillRoundedRectangle (0.0f, 0.0f, fw, 26.0f, 7.0f);
    // The band is drawn 26 px high so that its top corners follow the faceplate. This rectangle
    // then covers its lowest 4 px, rounded corners included, and leaves a header ending at y = 22.
    g.setColour (body);
    g.fillRect (0, 22, w, 4);

    if (! isBusStrip())
    {
        // The lamp shows gateLit, which meterStep() updates, rather than reading the gate
        // directly; a repaint is therefore requested only when the flag changes. Bus strips have
        // no lamp, which is why their name starts at x = 6 and a channel's at 17.
        const juce::Rectangle<float> lamp (6.0f, 7.5f, 7.0f, 7.0f);
        g.setColour (gateLit ? juce::Colour (0xff4cff8f) : juce::Colours::black.withAlpha ((juce::uint8) 0x59));
        g.fillEllipse (lamp);
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x4c));
        g.drawEllipse (lamp, 0.8f);
    }

    g.setColour (juce::Colours::white);
    g.setFont (mono (10.0f, true));
    g.drawText (isBusStrip() ? MixerEngine::busName (busKind) : "CH " + juce::String (index + 1),
                isBusStrip() ? 6 : 17, 0, 60, 22, juce::Justification::centredLeft, true);

    auto icon = iconPathFor (iconId());
    const auto iconBounds = icon.getBounds();
    // An empty path or a single point is skipped. With both dimensions at zero, both scale factors
    // below would be 1.0e9 and the smaller of them would no longer be a usable scale.
    if (! icon.isEmpty() && (iconBounds.getWidth() > 0.0f || iconBounds.getHeight() > 0.0f))
    {
        const juce::Rectangle<float> box ((float) (w / 2) - 7.5f, 11.0f - 7.5f, 15.0f, 15.0f);
        // A line without width or height scales along its other side only.
        const float sx = iconBounds.getWidth() > 0.0f ? box.getWidth() / iconBounds.getWidth() : 1.0e9f;
        const float sy = iconBounds.getHeight() > 0.0f ? box.getHeight() / iconBounds.getHeight() : 1.0e9f;
        const float scale = juce::jmin (sx, sy);
        // The order matters: the path is centred on the origin first, so scaling doesn't shift it,
        // and only then moved to the middle of the box. One factor for both axes keeps the
        // proportions.
        icon.applyTransform (juce::AffineTransform::translation (-iconBounds.getCentreX(), -iconBounds.getCentreY())
                                 .scaled (scale)
                                 .translated (box.getCentreX(), box.getCentreY()));
        g.setColour (juce::Colours::white);
        g.strokePath (icon, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    juce::String badge;
    if (isBusStrip())
        badge = busKind <= 1 ? "GROUP" : "RETURN";
    else
        badge = c.type == "loopback" ? juce::String ("LOOP") : c.type.toUpperCase();
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xe6));
    g.setFont (mono (kSmallestText, true));
    // The badge ends at w - 28, leaving 2 px before the menu button that resized() puts at w - 26.
    g.drawFittedText (badge, w - 64, 5, 36, 12, juce::Justification::centred, 1);

    if (w > 2)
    {
        g.setColour (Col::line);
        // Divider lines fall in the gaps between the rows of resized(): the name ends at 43, the
        // preset row at 64 and the input row at 86. Moving a row means moving its line too.
        for (int y : { 44, 66, 88, 144, 202 })
            g.fillRect (1, y, w - 2, 1);
    }

    // The panel's bottom is at 390 plus stretch(), 4 px above the pan control, which moves down by
    // the same amount.
    const juce::Rectangle<float> dsp (5.0f, 206.0f, fw - 10.0f, 184.0f + (float) stretch());
    g.setColour (Col::panel2);
    g.fillRoundedRectangle (dsp, 6.0f);
    g.setColour (Col::line);
    g.drawRoundedRectangle (dsp, 6.0f, 1.0f);
    g.setColour (Col::accent);
    g.setFont (mono (9.0f, true));
    g.drawText ("DSP", 12, 209, 40, 14, juce::Justification::centredLeft, false);

    // An insert counts as lit only when its slot is both filled and switched on; one such slot is
    // enough.
    bool insertLit = false;
    for (const auto& slot : c.inserts)
        insertLit = insertLit || (slot.type.load() != 0 && slot.on.load());
    bool sendLit = false;
    for (int k = 0; k < 4; ++k)
        sendLit = sendLit || (p.whole (ch::sendDest (k)) >= 1 && p.get (ch::sendLevel (k)) > 0.0f);
    const std::pair<juce::Colour, bool> lamps[] = { { Col::cyan, p.on (ch::eqEnabled) },
                                                    { Col::green, p.on (ch::gateEnabled) },
                                                    { Col::yellow, p.on (ch::compEnabled) },
                                                    { Col::pink, p.on (ch::deessEnabled) },
                                                    { Col::amber, insertLit },
                                                    { Col::violet, sendLit } };
    // Six lamps of 6 px at a 9 px pitch start at w - 59, so the last covers w - 14 to w - 8 and
    // stays within the panel, whose right edge is w - 5.
    int x = w - 59;
    for (const auto& [lampColour, lit] : lamps)
    {
        g.setColour (lit ? lampColour : juce::Colour (0xff2d333d));
        g.fillEllipse ((float) x, 214.0f, 6.0f, 6.0f);
        x += 9;
    }
}

// Places the fixed controls from the top down. Rows above the tab body use constant y values;
// those below add stretch(). paint() assumes the same coordinates.
void ChannelStrip::resized()
{
    const int w = getWidth(), h = getHeight();
    menuButton.setBounds (w - 26, 3, 22, 16);
    nameLabel.setBounds (4, 23, w - 8, 20);

    // The glyph buttons are narrow enough that the preset name shows its first word at 160 px.
    auto row = juce::Rectangle<int> (4, 46, juce::jmax (0, w - 8), 18);
    prevButton.setBounds (row.removeFromLeft (14));
    row.removeFromLeft (1);
    // The preset box takes what the buttons leave: 76 px are held back for two 1 px gaps, the 14
    // px next button and four 15 px buttons. On a 160 px strip the row is 152 wide, 137 remain
    // after the previous button and its gap, and the box gets 61.
    presetCombo.setBounds (row.removeFromLeft (juce::jmax (0, row.getWidth() - 76)));
    row.removeFromLeft (1);
    nextButton.setBounds (row.removeFromLeft (14));
    row.removeFromLeft (1);
    for (auto* b : { &copyButton, &pasteButton, &saveButton, &resetButton })
        b->setBounds (row.removeFromLeft (15));

    (isBusStrip() ? static_cast<juce::Component&> (kindLabel) : inputCombo).setBounds (5, 68, w - 10, 18);
    // The knob and the two toggles form one group running from w / 2 - 44 to w / 2 + 48, so it
    // stays near the middle at any width.
    gainKnob->setBounds (w / 2 - 44, 90, 52, 54);
    polarityToggle->setBounds (w / 2 + 14, 96, 34, 18);
    hpfToggle->setBounds (w / 2 + 14, 118, 34, 18);
    vu->setBounds (6, 148, w - 12, 50);

    // The clamp avoids a division by zero while there are no tab buttons. Integer division drops
    // the remainder, so the row may end a few pixels short; four buttons at w = 160 would get a
    // pitch of 35 and a width of 34.
    const int t = (w - 18) / juce::jmax (1, tabButtons.size());
    for (int i = 0; i < tabButtons.size(); ++i)
        tabButtons[i]->setBounds (9 + i * t, 226, t - 1, 16);
    allButton.setBounds (42, 209, 48, 14);
    layoutTab();

    // Below the tab body, everything sits lower by what a tall strip gives the body.
    const int dy = stretch();
    pan->setBounds (6, 394 + dy, w - 12, 36);
    // The mode box lies over the lower half of the pan control's bounds, from x = 46 to the same
    // right edge.
    panModeCombo.setBounds (46, 412 + dy, w - 52, 18);
    // Mute and solo are b wide, the third toggle b + 10, with two 4 px gaps: 3 * b + 18 in total,
    // which x0 centres. At w = 160, b is 36 and x0 is 17, leaving 17 px on the right as well.
    const int b = juce::jmin (40, (w - 16) / 4);
    const int x0 = (w - 18 - 3 * b) / 2;
    muteToggle->setBounds (x0, 434 + dy, b, 20);
    soloToggle->setBounds (x0 + b + 4, 434 + dy, b, 20);
    safeToggle->setBounds (x0 + 2 * b + 8, 434 + dy, b + 10, 20);
    // On a bus strip the output box spans the whole row. On a channel it ends at w - 80, 2 px
    // before the VCA button.
    outputCombo.setBounds (6, 458 + dy, isBusStrip() ? w - 12 : w - 86, 20);
    vcaButton.setBounds (w - 78, 458 + dy, 40, 20);
    recToggle->setBounds (w - 36, 458 + dy, 30, 20);

    // The fader takes the remaining height. The y offset and dy cancel out, so its bottom stays at
    // h - 20, just above the latency label at h - 18, however far the rows above are pushed down.
    const juce::Rectangle<int> f ((w - 78) / 2, 496 + dy, 78, h - 516 - dy);
    fader->setBounds (f);
    const int m = juce::jmin (24, f.getWidth());
    // With the full 78 px fader this gives 24 + 54 - 6 = 72, so the 6 px level bar lies along the
    // fader's right edge. The peak label below is 30 px wide and centred on the bar.
    const int barX = f.getX() + m + juce::jmin (f.getWidth() - m, 54) - 6;
    levelBar.setBounds (barX, 496 + dy, 6, juce::jmax (f.getHeight(), 22) - 22);
    peakLabel.setBounds (barX - 12, 484 + dy, 30, 11);
    latencyLabel.setBounds (0, h - 18, w, 12);
}

NarrowTextCombo::NarrowTextCombo()
{
    // The base constructor can only reach its own version of this virtual function, so the label
    // it created has not had the narrow settings applied. Calling it again here applies them.
    lookAndFeelChanged();
}

NarrowTextCombo::~NarrowTextCombo() = default;

// The base class makes a new text label on each look change, so the base call must come first and
// the settings must be put on the new child each time. Doing it once in the constructor would lose
// them at the next change.
void NarrowTextCombo::lookAndFeelChanged()
{
    juce::ComboBox::lookAndFeelChanged();
    for (auto* child : getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
        {
            label->setMinimumHorizontalScale (0.6f);
            // The toolkit's 5 px side margins take a third of a narrow box's text room; 3 px
            // on the right keep the text off the arrow.
            label->setBorderSize ({ 1, 2, 1, 3 });
        }
}

// Draws a gain reduction ladder of eight cells across the area. The sign of the reduction is
// ignored, and a cell lights once the amount reaches its threshold: 7 dB lights the cells for 1,
// 2, 3, 4 and 6. When the processor is off, all cells are dim whatever the value.
void paintConsole (juce::Graphics& g, juce::Rectangle<int> area, float reductionDb, bool on)
{
    static const float thresholds[8] = { 1, 2, 3, 4, 6, 8, 12, 16 };
    static const juce::uint32 colours[8] = { 0xff3cff7a, 0xff3cff7a, 0xff3cff7a, 0xff3cff7a,
                                             0xffffd23a, 0xffffd23a, 0xffff4a3a, 0xffff4a3a };
    const float s = (float) area.getWidth() / 8.0f;
    const float amount = std::abs (reductionDb);
    for (int i = 0; i < 8; ++i)
    {
        const juce::Colour c (colours[i]);
        g.setColour (on && amount >= thresholds[i] ? c : c.withAlpha ((juce::uint8) 0x21));
        g.fillRoundedRectangle ((float) area.getX() + (float) i * s + 0.6f, (float) area.getY(), s - 1.2f,
                                (float) area.getHeight(), 1.0f);
    }
}

// Draws the module frames from the rectangles held in consoleMods and then the ladders, which must
// come last because the frames would cover them. Other tabs share this component, hence the early
// return.
void ChannelStrip::RackContent::paint (juce::Graphics& g)
{
    if (strip->tab != "rack")
        return;
    const auto& c = strip->channel();
    const auto& p = c.params;
    for (const auto& mod : strip->consoleMods)
    {
        const auto r = mod.bounds.toFloat();
        const bool on = p.on (mod.enableParam);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff3a3e45), 0.0f, r.getY(), juce::Colour (0xff23262b),
                                                 0.0f, r.getBottom(), false));
        g.fillRoundedRectangle (r, 3.0f);
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x99));
        g.drawRoundedRectangle (r, 3.0f, 1.0f);
        if (mod.bounds.getWidth() - 4 > 0)
        {
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x0f));
            g.fillRect (mod.bounds.getX() + 2, mod.bounds.getY() + 1, mod.bounds.getWidth() - 4, 1);
        }
        g.setColour (mod.colour.withAlpha (on ? 1.0f : 0.35f));
        g.fillRect (r.getX() + 1.0f, r.getY() + 1.0f, 3.0f, r.getHeight() - 2.0f);

        const float cx = r.getX() + 10.0f, cy = r.getY() + 7.5f;
        juce::Path arrow;
        if (mod.open)
            arrow.addTriangle (cx - 3.5f, cy - 2.0f, cx + 3.5f, cy - 2.0f, cx, cy + 2.5f);
        else
            arrow.addTriangle (cx - 2.0f, cy - 3.5f, cx - 2.0f, cy + 3.5f, cx + 2.5f, cy);
        g.setColour (juce::Colour (0xffc9ced6));
        g.fillPath (arrow);

        g.setFont (mono (kSmallestText, true));
        for (size_t i = 0; i < mod.labels.size(); ++i)
        {
            // A label may have its own parameter. It is then bright when either the module or that
            // parameter is on; a label without an entry, or with -1, is bright regardless. In a
            // module that is off, this shows which of its parts are still on.
            const int lp = i < mod.labelParams.size() ? mod.labelParams[i] : -1;
            const bool lit = on || lp < 0 || p.on (lp);
            g.setColour (lit ? juce::Colours::white : juce::Colour (0xff8a9099));
            if (i < mod.labelRects.size())
                g.drawText (mod.labels[i], mod.labelRects[i], juce::Justification::centredLeft, true);
        }
    }

    const std::tuple<juce::Rectangle<int>, float, int> ladders[] = {
        { strip->compGrRect, c.compGr.load(), ch::compEnabled },
        { strip->gateGrRect, c.gateGr.load(), ch::gateEnabled },
        { strip->deessGrRect, c.deessGr.load(), ch::deessEnabled }
    };
    // Ladders with an empty rectangle are skipped, which also keeps paintConsole() from computing
    // cells of negative width.
    for (const auto& [area, reduction, enable] : ladders)
        if (area.getWidth() > 0 && area.getHeight() > 0)
            paintConsole (g, area, reduction, p.on (enable));
}

void ChannelStrip::RackContent::mouseDown (const juce::MouseEvent& e)
{
    if (strip->tab != "rack")
        return;
    const auto at = e.getPosition();
    for (const auto& mod : strip->consoleMods)
    {
        const auto& b = mod.bounds;
        // Only the top 14 px react, without the rightmost 30 px, so a click there doesn't fold the
        // module. The clamp gives very narrow modules an empty header instead of a negative width.
        const juce::Rectangle<int> header (b.getX(), b.getY(), juce::jmax (b.getWidth(), 30) - 30, 14);
        if (header.contains (at))
        {
            // The index is copied and the loop left right after the layout, so neither mod nor the
            // list iterator is used once layoutTab() has run. The open flag must be flipped before
            // it, as the layout is meant to see the new state.
            const int which = mod.index;
            rackOpen[(size_t) which] = ! rackOpen[(size_t) which];
            strip->layoutTab();
            if (onSharedLayout)
                onSharedLayout();
            return;
        }
    }
}

// Opens the picker at a square centred on the header icon, in screen coordinates. The choice
// arrives through a callback that may run after the strip is gone, so it holds a SafePointer and
// does nothing if that has become null.
void ChannelStrip::showIconMenu()
{
    const juce::Rectangle<int> spot (getWidth() / 2 - kIconSpot / 2, 2, kIconSpot, kIconSpot);
    juce::Component::SafePointer<ChannelStrip> self (this);
    showIconPicker (*this, localAreaToGlobal (spot), channel().icon,
                    { "VOKAL", "DRUM", "PERKUSI", "BASS", "GITAR", "KEYS", "SYNTH", "STRINGS", "BRASS", "WOODWIND",
                      "FX & UTILITY", "SOUNDBOARD" },
                    [self] (const juce::String& id) {
                        if (self == nullptr)
                            return;
                        self->channel().icon = id;
                        notifyChanged();
                        self->repaint();
                    });
}

// Rebuilds the output box and the VCA button from the parameters. A bus strip counts as routed to
// the master and ignores the group flags. Changes are made without notification, so a refresh is
// not taken for a choice by the user.
void ChannelStrip::refreshRouteButtons()
{
    const auto& p = channel().params;
    const bool bus = isBusStrip();
    const bool toMaster = bus || p.on (ch::outMaster);
    const bool toA = ! bus && p.on (ch::outGrpA);
    const bool toB = ! bus && p.on (ch::outGrpB);
    const int direct = p.whole (ch::directOut);

    juce::StringArray parts;
    if (toMaster)
        parts.add ("MST");
    if (toA)
        parts.add ("A");
    if (toB)
        parts.add ("B");
    // Direct outs are stereo pairs named by their first channel: pair 0 is OUT1, pair 1 is OUT3. A
    // negative value means none.
    if (direct >= 0)
        parts.add ("OUT" + juce::String (2 * direct + 1));

    outputCombo.clear (juce::dontSendNotification);
    outputCombo.addItem ("Stereo Out", 1);
    if (! bus)
    {
        outputCombo.addItem ("No Output", 2);
        outputCombo.addItem ("Bus GRP A", 3);
        outputCombo.addItem ("Bus GRP B", 4);
        outputCombo.addSeparator();
        outputCombo.addItem ("Multi / Direct out...", 9);
    }

    // A menu item can stand for one plain route or for none. Anything else is shown as joined
    // text: master plus group A gives n = 2 and "MST + A". A lone direct out also takes the text
    // path, since its number isn't in the menu. Colour follows the count, red meaning no route.
    const int n = (toMaster ? 1 : 0) + (toA ? 1 : 0) + (toB ? 1 : 0) + (direct >= 0 ? 1 : 0);
    if (n == 0)
        outputCombo.setSelectedId (2, juce::dontSendNotification);
    else if (n == 1 && direct < 0)
        outputCombo.setSelectedId (toMaster ? 1 : (toA ? 3 : 4), juce::dontSendNotification);
    else
        outputCombo.setText (parts.joinIntoString (" + "), juce::dontSendNotification);
    outputCombo.setColour (juce::ComboBox::textColourId, n == 0 ? Col::red : (n == 1 ? Col::text : Col::accent));

    const int v = p.whole (ch::vca);
    vcaButton.setButtonText (v >= 1 ? "VCA" + juce::String (v) : juce::String ("VCA"));
    vcaButton.setColour (juce::TextButton::textColourOffId, v >= 1 ? Col::cyan : quietText());
}

// Refills the menu and then selects the channel's preset by name, all without notification so that
// no preset gets loaded. Factory and user entries share one menu and are told apart by id range.
void ChannelStrip::refreshPresets()
{
    presetCombo.clear (juce::dontSendNotification);
    const auto& factory = factoryChannelPresets();
    juce::String section;
    for (size_t i = 0; i < factory.size(); ++i)
    {
        const auto& preset = factory[i];
        // A heading is added whenever the section differs from the previous entry's, so presets of
        // one section must be adjacent in the table or their heading would repeat.
        if (i == 0 || section != preset.section)
        {
            section = preset.section;
            presetCombo.addSectionHeading (T ("BAWAAN") + " - " + section);
        }
        presetCombo.addItem (juce::String::fromUTF8 (preset.name), 1000 + (int) i);
    }

    juce::StringArray user;
    if (getUserPresetNames)
        user = getUserPresetNames();
    if (! user.isEmpty())
    {
        presetCombo.addSeparator();
        presetCombo.addSectionHeading (T ("PRESET SAYA"));
        // User ids 1 + i stay below the factory ids 1000 + i.
        for (int i = 0; i < juce::jmin (user.size(), 999); ++i)
            presetCombo.addItem (user[i], 1 + i);
    }

    const auto& name = channel().preset;
    const int u = user.indexOf (name);
    int f = -1;
    for (size_t i = 0; i < factory.size() && f < 0; ++i)
        if (name == juce::String::fromUTF8 (factory[i].name))
            f = (int) i;
    // A user preset wins over a factory preset of the same name. A user preset past the 999th has
    // no menu entry, so it can't be selected by id and its name is shown as text unless a factory
    // name matches. An empty name reads "Default".
    if (u >= 0 && u < 999)
        presetCombo.setSelectedId (u + 1, juce::dontSendNotification);
    else if (f >= 0)
        presetCombo.setSelectedId (1000 + f, juce::dontSendNotification);
    else
        presetCombo.setText (name.isEmpty() ? juce::String ("Default") : name, juce::dontSendNotification);
    if (f >= 0)
        presetCombo.setTooltip (T (factory[(size_t) f].description));
}

// Reads the clock and hands it on, so meterStep() depends only on the time it is given. The
// unnamed argument is ignored.
void ChannelStrip::updateMeters (float dt, float, bool lamps)
{
    meterStep (dt, lamps, juce::Time::getMillisecondCounter());
}

// One meter tick: feeds the VU, level bar and peak label, then refreshes the latency text, gate
// lamp and ladders only if they changed. It consumes peaks, so a second caller on the same channel
// would take readings from the first.
void ChannelStrip::meterStep (float dt, bool lamps, juce::uint32 nowMs)
{
    auto& c = channel();
    const auto& p = c.params;

    const int source = p.whole (ch::meterSrc);
    float rms, peak;
    if (source == 1)
    {
        rms = c.preFaderRms.load();
        // Exchanging with zero takes the highest peak since the last step and starts a new
        // interval in one atomic operation, so a peak written in between is not lost.
        peak = c.preFaderPeak.exchange (0.0f);
    }
    else if (source == 2)
    {
        rms = c.postFaderRms.load();
        // Loaded without clearing, because the level bar below reads and resets this same peak.
        // Clearing it here would leave the bar at its floor whenever the VU shows the post-fader
        // level.
        peak = c.postFaderPeak.load();
    }
    else
    {
        rms = c.inputRms.load();
        peak = c.inputPeak.exchange (0.0f);
    }
    vu->update (rms, peak, dt, lamps, nowMs);

    const float post = c.postFaderPeak.exchange (0.0f);
    // Values up to 1.0e-6 become -120 dB, which keeps zero out of the logarithm. A peak of 0.5
    // gives about -6.0 dB.
    const float d = post > 1.0e-6f ? 20.0f * std::log10 (post) : -120.0f;
    levelBar.setDb (d);

    // A higher peak replaces the held one at once; otherwise it stands for just over 2.5 seconds
    // and then drops to the current level. The unsigned subtraction stays correct when the
    // millisecond counter wraps around.
    if (d > peakHoldDb || nowMs - peakHoldMs >= 2501)
    {
        peakHoldDb = d;
        peakHoldMs = nowMs;
        peakLabel.setText (d <= -90.0f ? juce::String ("-inf") : juce::String (d, 1), juce::dontSendNotification);
        peakLabel.setColour (juce::Label::backgroundColourId,
                             d > -0.5f ? juce::Colour (0xffc42a20) : juce::Colours::transparentBlack);
    }

    // Device latency counts input, output and two blocks: 128 + 128 + 2 * 256 = 768 samples, or
    // 16.0 ms at 48000 Hz.
    const int device = engine.inputLatency.load() + engine.outputLatency.load() + 2 * engine.blockSize.load();
    const int plugin = c.insertLatency();
    const int pdc = c.pdcDelay.load();
    const int sync = c.syncDelaySamples.load();
    const int total = device + pdc + plugin + sync;
    if (total != lastLatency)
    {
        lastLatency = total;
        // The lower limit of 1.0 prevents a division by zero while the engine has no sample rate.
        const double r = juce::jmax (engine.sampleRate.load(), 1.0);
        latencyLabel.setText ("LAT " + msText (total, r) + " ms", juce::dontSendNotification);
        latencyLabel.setColour (juce::Label::textColourId,
                                sync > 0 ? juce::Colour (0xff4fb3ff)
                                         : (pdc + plugin > 0 ? juce::Colour (0xffe0a030) : quietText()));
        latencyLabel.setTooltip ("Latency channel " + msText (total, r) + " ms\n  Device I/O + buffer: "
                                 + msText (device, r) + " ms\n  Plugin: " + msText (plugin, r)
                                 + " ms\n  PDC (kompensasi): " + msText (pdc, r) + " ms\n  Sync delay: "
                                 + msText (sync, r) + T (" ms\nKlik untuk atur sync delay / PDC"));
    }

    const bool lit = p.on (ch::gateEnabled) && c.gateOpen.load();
    if (lit != gateLit)
    {
        gateLit = lit;
        // Only the header band is repainted; it contains the whole lamp, and the rest of the face
        // does not depend on the gate state.
        repaint (0, 0, getWidth(), juce::jmin (getHeight(), 24));
    }

    if (tab == "rack")
    {
        // A single number stands for all three ladders. The weights differ so that a shift from
        // one to another still shows: 1 dB moving from compressor to gate changes the sum by 4.
        // Movements of 0.05 or less are ignored to save repaints.
        const float s = 7.0f * c.compGr.load() + 3.0f * c.gateGr.load() + c.deessGr.load();
        if (std::abs (s - rackGrSum) > 0.05f)
        {
            rackGrSum = s;
            rackContent.repaint();
        }
    }
}

} // namespace vx
