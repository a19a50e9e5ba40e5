/*
 * Builds and lays out four effect cards side by side from one table of controls. The constructor
 * walks the table once, ties each control to its value in the engine's effect rack and files it in
 * a list for its card and kind. paint draws the card frames and titles, while resized places the
 * controls from those lists. Both work out the card positions for themselves, so a change of
 * margin or spacing has to be made in both.
 */
#include "panels/FxEditor.h"

#include "ui/Look.h"
#include "ui/Palette.h"
#include "ui/Text.h"

namespace vx
{

namespace
{
enum class Kind { toggle, choice, knob };
enum class Text { none, seconds, ms, percent, hz, db, whole, rateHz };

// One control of a card: what it is, its caption, its row of fxDefs, and for a knob its range,
// default (the double-click value), step, text and travel.
struct ControlRow
{
    // Index of the card, from 0 to kCards - 1. It selects the control lists, the knob colour and
    // the title, so those must keep the same order.
    int card;
    Kind kind;
    const char* label;
    int param;
    // Read for toggles alone; knobs take their colour from the palette by card.
    juce::uint32 toggleColour = 0;
    float min = 0, max = 0, def = 0, step = 0;
    Text text = Text::none;
    bool logarithmic = false;
};

// These helpers fill ControlRow by position, so a field added or moved in the struct has to be
// carried through all three.
ControlRow toggle (int card, const char* label, int param, juce::uint32 colour)
{
    return { card, Kind::toggle, label, param, colour };
}
ControlRow choice (int card, const char* label, int param) { return { card, Kind::choice, label, param }; }
ControlRow knob (int card, const char* label, int param, float min, float max, float def, float step, Text text,
                 bool logarithmic = false)
{
    return { card, Kind::knob, label, param, 0, min, max, def, step, text, logarithmic };
}

// Built on the first call and shared after that. Within a card, rows of one kind appear in table
// order, but mixing kinds has no effect because each kind has its own list. "ON" has to stay the
// first toggle of its card, as resized gives that one the narrow slot.
const std::vector<ControlRow>& controlTable()
{
    static const std::vector<ControlRow> rows = {
        toggle (0, "ON", fx::reverbEnabled, 0xff6a3fe0),
        choice (0, "TYPE", fx::reverbType),
        knob (0, "DECAY", fx::reverbDecayTime, 0.3f, 8, 2.2f, 0.1f, Text::seconds),
        knob (0, "PRE-DLY", fx::reverbPreDelay, 0, 200, 25, 1, Text::ms),
        knob (0, "DAMP", fx::reverbDamping, 0, 100, 40, 1, Text::percent),
        knob (0, "WET", fx::reverbMix, 0, 100, 40, 1, Text::percent),

        toggle (1, "ON", fx::delayEnabled, 0xff0e7fc2),
        toggle (1, "BPM SYNC", fx::delayBpmSync, 0xff0e7fc2),
        choice (1, "MODE", fx::delayMode),
        choice (1, "NOTE", fx::delaySubdivision),
        // Double-click gives 120 BPM, the usual tempo, not the parameter's own default.
        knob (1, "BPM", fx::delayBpm, 40, 240, 120, 1, Text::whole),
        knob (1, "TIME", fx::delayTimeMs, 1, 2000, 320, 1, Text::ms, true),
        knob (1, "FEEDBACK", fx::delayFeedback, 0, 95, 35, 1, Text::percent),
        knob (1, "TONE", fx::delayTone, 1000, 18000, 6500, 50, Text::hz, true),
        knob (1, "WET", fx::delayMix, 0, 100, 30, 1, Text::percent),

        toggle (2, "ON", fx::harmoniserEnabled, 0xff1c9b52),
        choice (2, "KEY", fx::harmoniserScaleKey),
        choice (2, "SCALE", fx::harmoniserScaleMode),
        choice (2, "VOICE 1", fx::harmoniserInterval1),
        choice (2, "VOICE 2", fx::harmoniserInterval2),
        knob (2, "FORMANT", fx::harmoniserFormantShift, -12, 12, 0, 0.5f, Text::db),
        knob (2, "HUMANIZE", fx::harmoniserHumanize, 0, 100, 35, 1, Text::percent),
        knob (2, "WET", fx::harmoniserMix, 0, 100, 50, 1, Text::percent),

        toggle (3, "ON", fx::chorusEnabled, 0xffc76a0a),
        knob (3, "RATE", fx::chorusRate, 0.05f, 5, 0.8f, 0.05f, Text::rateHz, true),
        knob (3, "DEPTH", fx::chorusDepth, 0, 100, 40, 1, Text::percent),
        knob (3, "WET", fx::chorusMix, 0, 100, 60, 1, Text::percent),
    };
    return rows;
}

// There is no default label, so a compiler can warn when a new Text value is not handled.
// Text::none leaves the switch and gets the plain two-decimal format.
ValueFormatter formatterFor (Text text)
{
    switch (text)
    {
        case Text::seconds: return fmt::sec;
        case Text::ms:      return fmt::ms;
        case Text::percent: return fmt::pct;
        case Text::hz:      return fmt::hz;
        case Text::db:      return fmt::db;
        case Text::whole:   return [] (float v) { return fmt::fixed (v, 0); };
        case Text::rateHz:  return [] (float v) { return fmt::fixed (v, 2) + " Hz"; };
        case Text::none:    break;
    }
    return [] (float v) { return fmt::fixed (v, 2); };
}

constexpr const char* kCardTitles[FxEditor::kCards] = { "REVERB", "DELAY", "HARMONISER", "CHORUS" };
} // namespace

FxEditor::FxEditor (MixerEngine& e) : engine (e)
{
    // The card colours as the palette has them now.
    const juce::Colour knobColours[kCards] = { Col::violet, Col::cyan, Col::green, Col::amber };

    for (const auto& row : controlTable())
    {
        // The same index picks the live value here and the definition in fxDefs that a choice
        // needs, so the two always describe one parameter.
        auto& target = engine.fxRack.v[row.param];
        switch (row.kind)
        {
            case Kind::toggle:
            {
                auto* t = own (new ParamToggle (row.label, target, juce::Colour (row.toggleColour), nullptr));
                toggles[(size_t) row.card].add (t);
                break;
            }
            case Kind::choice:
            {
                auto* caption = own (new juce::Label ({}, row.label));
                caption->setFont (mono (9.0f, true));
                caption->setColour (juce::Label::textColourId, Col::muted);
                caption->setJustificationType (juce::Justification::centredLeft);
                auto* combo = own (new ChoiceCombo (target, fxDefs[row.param]));
                // Caption and combo are stored as a pair so that resized can put them on one row.
                choices[(size_t) row.card].push_back ({ caption, combo });
                break;
            }
            case Kind::knob:
            {
                auto* k = own (new Knob (row.label, target, row.min, row.max, row.def, formatterFor (row.text),
                                         knobColours[row.card], row.logarithmic, row.step));
                knobs[(size_t) row.card].add (k);
                break;
            }
        }
    }
    // This comes last because setSize calls resized, which can only place controls already in the
    // lists.
    setSize (kWidth, kHeight);
}

FxEditor::~FxEditor()
{
    // The lists are emptied first, so none still refers to a control when it is removed from
    // `controls`. That loop runs down from the end, so a removal shifts no remaining entry.
    for (auto& list : toggles)
        list.clear();
    for (auto& list : knobs)
        list.clear();
    for (auto& list : choices)
        list.clear();
    for (int i = controls.size(); --i >= 0;)
        controls.remove (i);
}

void FxEditor::paint (juce::Graphics& g)
{
    g.fillAll (Col::panel);
    const int cw = cardWidth();
    for (int k = 0; k < kCards; ++k)
    {
        // Cards are 10 apart and 10 from the edges: with cw = 200 they start at x = 10, 220, 430
        // and 640.
        const auto card = juce::Rectangle<int> (10 + k * (cw + 10), 10, cw, getHeight() - 20).toFloat();
        g.setColour (Col::panel2);
        g.fillRoundedRectangle (card, 8.0f);
        g.setColour (Col::line);
        g.drawRoundedRectangle (card, 8.0f, 1.0f);
        g.setColour (Col::accent);
        g.setFont (mono (11.0f, true));
        g.drawText (kCardTitles[k], (int) card.getX() + 12, 20, juce::jmax (cw - 24, 0), 16,
                    juce::Justification::centredLeft);
    }
}

void FxEditor::resized()
{
    const int cw = cardWidth();
    // The usable width leaves 12 on each side of the card; the height leaves out the 10 outside
    // and 10 inside the card at both top and bottom. Neither goes below zero in a small window.
    const int f = juce::jmax (cw - 24, 0), h = juce::jmax (getHeight() - 40, 0);
    for (int s = 0; s < kCards; ++s)
    {
        const int x0 = (cw + 10) * s;

        // The switches from the right end: 40 for the first, 70 for each other.
        const int r = juce::jmin (h, 18);
        int right = f;
        // Going from the last toggle to the first keeps table order from left to right. On the
        // delay card "BPM SYNC" takes f - 70 and then "ON" takes f - 110, each drawn 4 narrower
        // than its slot.
        for (int t = toggles[(size_t) s].size(); --t >= 0;)
        {
            const int slotWidth = t == 0 ? 40 : 70;
            right -= slotWidth;
            toggles[(size_t) s][t]->setBounds (x0 + 24 + right, 20, slotWidth - 4, r);
        }

        // `remaining` is the height still free and `y` the next row's top. Each step takes at most
        // what is left, so rows shrink to nothing in a low window instead of getting a negative
        // height.
        int remaining = h - r;
        const int gap = juce::jmin (remaining, 8);
        remaining -= gap;
        int y = r + gap + 20;
        for (const auto& c : choices[(size_t) s])
        {
            const int rowH = juce::jmin (remaining, 24);
            const int captionW = juce::jmin (f, 60);
            c.caption->setBounds (x0 + 22, y, captionW, rowH);
            c.combo->setBounds (x0 + 22 + captionW, y + 1, juce::jmax (f - 60, 0), juce::jmax (rowH - 2, 0));
            y += rowH;
            remaining -= rowH;
            const int between = juce::jmin (remaining, 4);
            y += between;
            remaining -= between;
        }

        // Knobs go three to a row, 70 apart. At full height the delay card's two choices move y
        // from 46 to 102, so top is 108; its fourth knob (j = 3) starts the second row at 178.
        // Knob heights are fixed and do not draw on `remaining`.
        const int column = f / 3;
        const int top = y + juce::jmin (remaining, 6);
        for (int j = 0; j < knobs[(size_t) s].size(); ++j)
            knobs[(size_t) s][j]->setBounds (x0 + 22 + column * (j % 3), top + (j / 3) * 70, column, 64);
    }
}

} // namespace vx
