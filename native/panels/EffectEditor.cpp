/*
 * Builds and lays out the controls for one insert slot from the catalogue row of its type. The
 * constructor creates a control per parameter, then the sidechain and preset rows, and then
 * applies the faceplate, which recolours knobs that must already exist. Callbacks store into the
 * slot's atomics and then call notifyChanged(); syncControls() goes the other way, from slot to
 * controls, and reports nothing. heightFor() and resized() describe the same stack of bands from
 * two sides, so a change to a row or band has to be made in both.
 */
#include "panels/EffectEditor.h"

#include "engine/Hooks.h"
#include "panels/PanelText.h"
#include "session/Prefs.h"
#include "ui/Look.h"
#include "ui/Palette.h"
#include "ui/Text.h"

#include <cmath>

namespace vx
{

namespace
{
constexpr int kGridRow = 86;     // one row of controls, 80 high plus its gap
constexpr int kSidechainRow = 30; // the sidechain row with its gap

struct CategoryColour
{
    const char* category;
    juce::uint32 argb;
};
constexpr CategoryColour kCategoryColours[] = {
    { "Dinamika", 0xffffb020 }, { "Perbaikan", 0xff2ec5ff }, { "Vokal", 0xffff4fa3 },
    { "Kreatif", 0xfff08a1c },  { "Modulasi", 0xffa881ff },  { "Ruang", 0xff3b97ff },
    { "EQ & Warna", 0xff2cc46a }, { "Analisa", 0xffffd52e },
};
constexpr juce::uint32 kOtherCategory = 0xffb0b8c4;
constexpr juce::uint32 kOnColour = 0xff1c9b52;

// Zero means the type has no meter: resized() then leaves meterArea empty and paint() skips it.
int meterHeightFor (int type)
{
    switch (type)
    {
        case 11: return 120;
        case 51: return 60;
        case 8: case 9: case 10: case 12: case 13: case 15: case 16: case 18: case 46: case 49: case 53: case 54:
            return 30;
        default: return 0;
    }
}

int spectrumHeightFor (int type) { return type == 52 ? 200 : 0; }

// Sidechain combo ids: 1 the effect's own input, 2 + c channel c, 200 + b bus b.
constexpr int kOwnInputId = 1;
constexpr int kFirstBusId = 200;

// Translates a stored source into a combo id. Channel 3 becomes 5 and bus 2, stored as 102,
// becomes 202; a negative source is the effect's own input. Ids start at 1 because a JUCE combo
// box uses 0 for "nothing selected".
int sidechainItemId (int source)
{
    if (source < 0)
        return kOwnInputId;
    return source < 100 ? source + 2 : source + 100;
}

// The inverse of sidechainItemId(): 5 gives channel 3 and 202 gives 102. Both mappings must change
// together, or a saved source would come back as a different one.
int sidechainSource (int id)
{
    if (id < 2)
        return -1;
    return id < kFirstBusId ? id - 2 : id - 100;
}

void styleLabel (juce::Label& label, const juce::Font& font, juce::Colour colour, juce::Justification just)
{
    label.setFont (font);
    label.setColour (juce::Label::textColourId, colour);
    label.setJustificationType (just);
}
} // namespace

//==============================================================================
EffectEditor::ToggleBox::ToggleBox (const juce::String& label, std::atomic<float>& target)
    : toggle (label, target, Col::accent.darker (0.3f), nullptr)
{
    addAndMakeVisible (toggle);
}

void EffectEditor::ToggleBox::resized()
{
    toggle.setBounds (5, (getHeight() - 26) / 2, getWidth() - 10, 26);
}

EffectEditor::ChoiceBox::ChoiceBox (const FxParam& param, std::atomic<float>& t) : target (t)
{
    caption.setText (param.label, juce::dontSendNotification);
    styleLabel (caption, mono (8.5f, true), Col::muted, juce::Justification::centred);
    addAndMakeVisible (caption);

    // A null list counts as an empty one, which leaves the combo without items.
    const auto choices = juce::StringArray::fromTokens (param.choices != nullptr ? param.choices : "", "|", "");
    for (int i = 0; i < choices.size(); ++i)
        combo.addItem (T (choices[i].toRawUTF8()), i + 1);
    sync();
    combo.onChange = [this] {
        const int id = combo.getSelectedId();
        // Id 0 means no selection; going on would store -1 as the choice.
        if (id <= 0)
            return;
        target.store ((float) (id - 1));
        notifyChanged();
    };
    addAndMakeVisible (combo);
}

void EffectEditor::ChoiceBox::sync()
{
    const float v = target.load();
    // NaN and infinity are caught first because lround() has no defined result for them; id 0 then
    // shows an empty combo. A value of 1.6 rounds to 2 and selects item 3.
    combo.setSelectedId (std::isfinite (v) ? (int) std::lround (v) + 1 : 0, juce::dontSendNotification);
}

void EffectEditor::ChoiceBox::resized()
{
    const int c = juce::jmin (getHeight(), 14);
    caption.setBounds (0, 0, getWidth(), c);
    // Centres the combo in the space under the caption: in a cell 80 high it starts at 14 + (80 -
    // 14 - 24) / 2 = 35.
    combo.setBounds (0, c + (getHeight() - c - 24) / 2, getWidth(), 24);
}

//==============================================================================
juce::String EffectEditor::formatValue (const FxParam& p, float v)
{
    switch (p.unit)
    {
        case kUnitNumber:    return fmt::fixed (v, v < 10.0f ? 2 : 0);
        // The magnitude decides the decimals, so -3.25 keeps one while -18 is shown whole.
        case kUnitDb:        return fmt::fixed (v, std::abs (v) < 10.0f ? 1 : 0) + " dB";
        case kUnitPercent:   return fmt::fixed (v, 0) + "%";
        case kUnitMs:        return fmt::fixed (v, v < 10.0f ? 1 : 0) + " ms";
        case kUnitHz:        return v >= 1000.0f ? fmt::fixed (v / 1000.0, 1) + "k" : fmt::fixed (v, 0) + " Hz";
        // The plus is added by hand for upward shifts; a minus already comes with the number.
        case kUnitSemitones: return (v > 0.0f ? "+" : "") + fmt::fixed (v, 0) + " st";
        case kUnitSeconds:   return fmt::fixed (v, 1) + " s";
        case kUnitRatio:     return fmt::fixed (v, 1) + ":1";
        case kUnitSwitch:    return v >= 0.5f ? "ON" : "OFF";
        case kUnitLufs:      return fmt::fixed (v, 1) + " LUFS";
        case kUnitCents:     return fmt::fixed (v, 0) + " ct";
        case kUnitChoice:
        {
            if (p.choices == nullptr || ! std::isfinite (v))
                return {};
            const auto choices = juce::StringArray::fromTokens (p.choices, "|", "");
            // The rounded value stays a double until it has passed the range check, so a huge one
            // cannot overflow the conversion to int. 1.4 picks choice 1; anything outside the list
            // gives an empty text.
            const double index = std::nearbyint ((double) v);
            return index >= 0.0 && index < choices.size() ? choices[(int) index] : juce::String();
        }
        default: return fmt::fixed (v, 2);
    }
}

float EffectEditor::knobStep (const FxParam& p)
{
    if (p.unit == kUnitSemitones)
        return 1.0f;
    // Made a juce::String so that the comparisons below look at the text and not at pointer
    // values.
    const juce::String label (p.label);
    const bool whole = p.min == std::floor (p.min);
    // A plain range from 0 to 24 steps by 1. One starting at 0.5 or spanning more than 40 stays
    // smooth, and RATE and Q stay smooth whatever their range.
    if (p.unit == kUnitNumber && whole && p.max - p.min <= 40.0f && label != "RATE" && label != "Q")
        return 1.0f;
    return 0.0f;
}

juce::Colour EffectEditor::categoryColour (const juce::String& category)
{
    // Compares the untranslated catalogue name exactly, so callers pass row.category itself and
    // not the T() text shown on screen.
    for (const auto& c : kCategoryColours)
        if (category == c.category)
            return juce::Colour (c.argb);
    return juce::Colour (kOtherCategory);
}

int EffectEditor::heightFor (int type)
{
    const auto& r = fxRow (type);
    const int n = (int) r.params.size();
    // Rounds up to full rows of four: five parameters need two rows, 172 pixels. The 136 covers
    // the fixed parts of resized(), which are margins of 24, a header of 68 and the preset row of
    // 24, with 20 to spare.
    const int grid = (n + 3) / 4 * kGridRow + 136;
    const int tape = styleFor (type) == 4 ? kTapeHeight : 0;
    return meterHeightFor (type) + spectrumHeightFor (type) + tape + grid + (r.sidechain ? kSidechainRow : 0);
}

//==============================================================================
EffectEditor::EffectEditor (MixerEngine& e, MixerEngine::InsertSlot& s, const juce::String& where)
    : engine (e), slot (s), type (s.type.load()), row (fxRow (type)), accent (categoryColour (row.category))
{
    // On a vintage plate applyVintage() later replaces this text with the plate's own title.
    title.setText (juce::String (row.name).toUpperCase() + "   -   " + where, juce::dontSendNotification);
    styleLabel (title, mono (13.0f, true), accent, juce::Justification::centredLeft);

    brand.setText ("VELMO  " + T (row.category), juce::dontSendNotification);
    styleLabel (brand, mono (9.0f, true), accent.withAlpha ((juce::uint8) 0xcc), juce::Justification::centredRight);

    desc.setText (T (row.description), juce::dontSendNotification);
    styleLabel (desc, mono (10.0f), Col::muted, juce::Justification::topLeft);
    // Stops the label from squeezing its letters to fit, so a long description wraps at full
    // width.
    desc.setMinimumHorizontalScale (1.0f);

    styleLabel (readoutLabel, mono (11.0f, true), Col::cyan, juce::Justification::centredRight);

    onButton.setClickingTogglesState (true);
    onButton.setColour (juce::TextButton::buttonOnColourId, juce::Colour (kOnColour));
    onButton.setToggleState (slot.on.load(), juce::dontSendNotification);
    onButton.setButtonText (slot.on.load() ? "ON" : "BYPASS");
    onButton.onClick = [this] {
        const bool on = onButton.getToggleState();
        slot.on.store (on);
        onButton.setButtonText (on ? "ON" : "BYPASS");
        repaint(); // the vintage plates' power lamp
        notifyChanged();
    };

    for (auto* c : { &title, &brand, &desc, &readoutLabel })
        addAndMakeVisible (*c);
    addAndMakeVisible (onButton);

    buildControls();
    if (row.sidechain)
        buildSidechain();
    buildPresetRow();

    // The band heights have to be set before setSize(), because that call runs resized(), which
    // divides the area by them.
    meterH = meterHeightFor (type);
    specH = spectrumHeightFor (type);
    applyVintage();
    setSize (kWidth, heightFor (type));
    // About 30 updates a second for types 51 and 52, about 15 for the others.
    startTimer (type == 51 || type == 52 ? 33 : 66);
}

EffectEditor::~EffectEditor()
{
    stopTimer();
    // These are plain pointers to components that controls owns, so the list is emptied before
    // they are deleted.
    knobs.clear();
    // Last to first, before the look they may draw with.
    for (int i = controls.size(); --i >= 0;)
        controls.remove (i);
}

void EffectEditor::buildControls()
{
    // Bounded by the slot's array as well as the row, so a longer row cannot index past the slot's
    // parameters.
    for (size_t i = 0; i < row.params.size() && i < (size_t) kFxSlotParams; ++i)
    {
        const auto& p = row.params[i];
        // The controls keep a reference to this atomic and not a copy, so the slot has to outlive
        // the editor.
        auto& target = slot.params[i];
        juce::Component* control = nullptr;
        if (p.unit == kUnitSwitch)
        {
            control = new ToggleBox (p.label, target);
        }
        else if (p.unit == kUnitChoice)
        {
            control = new ChoiceBox (p, target);
        }
        else
        {
            // The formatter captures the parameter by value, so it does not depend on the loop's
            // reference.
            auto* knob = new Knob (p.label, target, p.min, p.max, p.def,
                                   [p] (float v) { return formatValue (p, v); }, accent, p.log, knobStep (p));
            knobs.add (knob);
            control = knob;
        }
        // Every kind of control is added here, which keeps the index in controls equal to the
        // parameter's index in the slot; syncControls() and the grid in resized() rely on that.
        controls.add (control);
        addAndMakeVisible (control);
    }
}

void EffectEditor::buildSidechain()
{
    scLabel.setText ("SIDECHAIN", juce::dontSendNotification);
    styleLabel (scLabel, mono (9.0f, true), Col::muted, juce::Justification::centredLeft);

    scBox.addItem (langText ("Internal (input sendiri)", "Internal (own input)"), kOwnInputId);
    const int live = juce::jlimit (0, MixerEngine::kMaxChannels, engine.numChannels.load());
    for (int c = 0; c < live; ++c)
        scBox.addItem ("CH " + juce::String (c + 1) + "  " + engine.channel (c).name, c + 2);
    for (int b = 0; b < MixerEngine::kNumBuses; ++b)
        scBox.addItem (MixerEngine::busName (b), kFirstBusId + b);
    selectSidechain();

    scBox.onChange = [this] {
        const int id = scBox.getSelectedId();
        // While the combo shows nothing, as for a source with no item, the slot keeps the source
        // it has.
        if (id <= 0)
            return;
        slot.sc.store (sidechainSource (id));
        notifyChanged();
    };
    const auto tip = langText ("Channel atau bus yang didengarkan efek ini (sidechain). Internal = inputnya sendiri.",
                           "Channel or bus this effect listens to (sidechain). Internal = its own input.");
    scBox.setTooltip (tip);
    scLabel.setTooltip (tip);
    addAndMakeVisible (scLabel);
    addAndMakeVisible (scBox);
}

void EffectEditor::selectSidechain()
{
    // A source whose channel is gone has no item: the combo then shows nothing.
    scBox.setSelectedId (sidechainItemId (slot.sc.load()), juce::dontSendNotification);
}

void EffectEditor::buildPresetRow()
{
    presetLabel.setText ("PRESET", juce::dontSendNotification);
    styleLabel (presetLabel, mono (9.0f, true), Col::muted, juce::Justification::centredLeft);
    presetBox.onChange = [this] {
        if (presetBox.getSelectedId() > 0)
            loadPreset();
    };
    saveButton.onClick = [this] { askSavePreset(); };
    resetButton.onClick = [this] { resetToDefaults(); };
    for (auto* c : std::initializer_list<juce::Component*> { &presetLabel, &presetBox, &saveButton, &resetButton })
        addAndMakeVisible (c);
    refreshPresets();
}

void EffectEditor::resetToDefaults()
{
    // Parameters only: ON/BYPASS and the sidechain source keep their values. Since syncControls()
    // reports nothing, the whole reset counts as one change.
    for (size_t i = 0; i < row.params.size() && i < (size_t) kFxSlotParams; ++i)
        slot.params[i].store (row.params[i].def);
    syncControls();
    notifyChanged();
}

void EffectEditor::syncControls()
{
    for (int i = 0; i < controls.size(); ++i)
    {
        // A knob matches neither cast and is refreshed in the second loop. The toggle switches at
        // 0.5, the same limit at which formatValue() says ON.
        if (auto* choice = dynamic_cast<ChoiceBox*> (controls[i]))
            choice->sync();
        else if (auto* toggle = dynamic_cast<ToggleBox*> (controls[i]))
            toggle->toggle.setToggleState (slot.params[i].load() >= 0.5f, juce::dontSendNotification);
    }
    for (auto* knob : knobs)
        knob->sync();
}

//==============================================================================
void EffectEditor::resized()
{
    auto area = getLocalBounds().reduced (34, 12); // never negative: reduced() stops at 0

    auto top = area.removeFromTop (22);
    onButton.setBounds (top.removeFromRight (70));
    // A vintage plate's power lamp (with its glow) sits left of the switch: the readout ends
    // before it instead of running under it.
    top.removeFromRight (style != 0 ? kLampRoom : 8);
    readoutLabel.setBounds (top.removeFromRight (150));
    title.setBounds (top);

    brand.setBounds (area.removeFromTop (12));
    desc.setBounds (area.removeFromTop (34));

    // Cuts a band from the top and insets it by 4 above and below, so a meter height of 120 leaves
    // 112 to draw in. A height of 0 yields an empty rectangle, which paint() takes as "not
    // present".
    const auto band = [&area] (int height) {
        return height > 0 ? area.removeFromTop (height).reduced (0, 4) : juce::Rectangle<int>();
    };
    meterArea = band (meterH);
    specArea = band (specH);
    tapeArea = band (tapeH);

    // Taken from the bottom before the grid is placed, so the presets stay at the lower edge and
    // the grid starts right under the bands.
    auto presets = area.removeFromBottom (24);
    presetLabel.setBounds (presets.removeFromLeft (52));
    presetBox.setBounds (presets.removeFromLeft (180));
    presets.removeFromLeft (6);
    saveButton.setBounds (presets.removeFromLeft (64));
    presets.removeFromLeft (6);
    resetButton.setBounds (presets.removeFromLeft (64));

    // A JUCE component starts invisible and buildSidechain() is what shows this one, so the test
    // tells whether the type takes a sidechain. The 6 and 24 below add up to kSidechainRow.
    if (scBox.isVisible())
    {
        area.removeFromBottom (6);
        auto sc = area.removeFromBottom (24);
        scLabel.setBounds (sc.removeFromLeft (80));
        scBox.setBounds (sc.removeFromLeft (260));
    }

    // At the usual width of 520 the area is 452 wide, so a cell is 113 and a control 107. Control
    // 5 lands in column 1 of row 1, at x 147 and 86 below the grid's top.
    const int cw = area.getWidth() / 4;
    for (int i = 0; i < controls.size(); ++i)
        controls[i]->setBounds (34 + cw * (i % 4), area.getY() + (i / 4) * kGridRow, cw - 6, 80);
}

} // namespace vx
