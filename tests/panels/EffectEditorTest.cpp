// The effect editor as built from the catalogue: its size, its controls by unit with their
// steps and texts, the sidechain chooser, ON/BYPASS and RESET.
#include "panels/EffectEditorFixture.h"
#include "ui/Mouse.h"
#include "ui/Palette.h"
#include "ui/Text.h"

#include <cmath>
#include <tuple>

using namespace vx;
using vxtest::EditorFixture;

namespace
{
using EffectEditorTest = EditorFixture;

// Pins what the effect editor shows and what it writes back. The fixture tests put an effect type
// into an insert slot, build an editor over it and compare bounds, texts and colours with
// literals, or operate a control and then read the slot's values and the running `changes` count.
// Slot values and the global language preference are set before the editor is built, because the
// first display is taken from them. The two rule tests need no editor: they call the static step
// and formatting functions, partly with parameters made by this helper.
FxParam plain (const char* label, float min, float max, int unit = kUnitNumber)
{
    // The default is set to the minimum, so a made-up parameter starts inside its own range.
    return { label, min, max, min, unit, nullptr, false };
}
} // namespace

TEST_F (EffectEditorTest, SizeTitleColourAndTimerFollowTheType)
{
    struct Case
    {
        int type;
        int height;
        int timerMs;
        juce::uint32 accent;
        const char* title;
        juce::uint32 titleColour = 0; // 0: the accent
    };
    // The heights add up from 136 for an editor without controls plus 86 per row of four. Type 30
    // has 6 parameters, so 136 + 2 * 86 = 308. Type 13 adds 30 for its meter strip and 30 for the
    // sidechain row: 368. Type 11 has one row and a strip of 120: 342. A change to any of these
    // parts moves several rows of this table.
    const Case cases[] = {
        { 13, 368, 66, 0xffffb020, "COMPRESSOR (SIDECHAIN)   -   CH 1  VOX HOST" }, // 7 params, meter, sidechain
        { 49, 338, 66, 0xffffb020, "NOISE GATE   -   CH 1  VOX HOST" },
        { 51, 196, 33, 0xffffd52e, "VU METER   -   CH 1  VOX HOST" },                // no parameters
        { 52, 336, 33, 0xffffd52e, "SPECTRUM ANALYZER   -   CH 1  VOX HOST" },
        { 35, 222, 66, 0xffb0b8c4, "LIP SYNC / SAMPLE DELAY   -   CH 1  VOX HOST" }, // "Utilitas": the other colour
        { 16, 252, 66, 0xff2ec5ff, "VOICE DENOISE   -   CH 1  VOX HOST" },
        // The vintage plates title themselves; the tube plate's needle meter is 120 high.
        { 11, 342, 66, 0xffffb020, "VELMO OPTO TUBE COMPRESSOR", 0xff23211e },
        { 30, 308, 66, 0xff3b97ff, "VELMO PLATE REVERB", 0xffe9eef4 },
        { 36, 308, 66, 0xff2cc46a, "VELMO CONSOLE EQUALIZER", 0xfff0f0f0 },
        { 39, 418, 66, 0xff2cc46a, "VELMO TAPE MACHINE", 0xfff3e3c2 },                // 308 and the transport
    };
    for (const auto& c : cases)
    {
        auto& slot = slotWith (c.type);
        auto e = editorOn (slot);
        EXPECT_EQ (e->getWidth(), 520) << c.type;
        EXPECT_EQ (e->getHeight(), c.height) << c.type;
        // The static function must agree with the built editor, since it gives the height from the
        // type alone.
        EXPECT_EQ (EffectEditor::heightFor (c.type), c.height) << c.type;
        // 33 ms is about 30 ticks a second, for the two display-only types 51 and 52; 66 ms is
        // about 15.
        EXPECT_EQ (e->getTimerInterval(), c.timerMs) << c.type;
        EXPECT_EQ (e->accent, juce::Colour (c.accent)) << c.type;
        EXPECT_EQ (e->title.getText(), c.title);
        // 0 can stand for "use the accent" because it would be a fully transparent colour, which
        // no title here has.
        EXPECT_EQ (e->title.findColour (juce::Label::textColourId), juce::Colour (c.titleColour != 0 ? c.titleColour : c.accent))
            << c.type;
        EXPECT_EQ (e->brand.getText(), "VELMO  " + T (fxRow (c.type).category)) << c.type;
        // One control per catalogue parameter, in the same order; other tests rely on this to use
        // one index for both.
        EXPECT_EQ (e->controls.size(), (int) fxRow (c.type).params.size()) << c.type;
        EXPECT_EQ (e->scBox.isVisible(), fxRow (c.type).sidechain) << c.type;
        EXPECT_EQ (e->scLabel.isVisible(), fxRow (c.type).sidechain) << c.type;
    }
}

TEST_F (EffectEditorTest, AnUnknownSlotTypeShowsTheEmptyRow)
{
    auto& slot = engine->channel (0).inserts[2];
    // The type is written straight into the slot, so no catalogue row has to exist for it.
    slot.type = 99;
    auto e = editorOn (slot, "MASTER");
    // The editor keeps the raw type, while title, controls and preset folder come from the
    // fallback row.
    EXPECT_EQ (e->type, 99);
    EXPECT_EQ (e->title.getText(), "EMPTY   -   MASTER");
    EXPECT_TRUE (e->controls.isEmpty());
    EXPECT_TRUE (e->knobs.isEmpty());
    EXPECT_FALSE (e->scBox.isVisible());
    EXPECT_EQ (e->getHeight(), 136);
    EXPECT_EQ (e->presetDir().getFileName(), "none");
}

TEST_F (EffectEditorTest, OneControlPerParameterByItsUnit)
{
    // The de-esser has a switch after its knobs; the output router choices whose texts are
    // translated, and a knob.
    Prefs::get().lang = 1;
    // Both editors stay alive until the end of the test, so the de-esser and the router each get a
    // slot of their own.
    auto& deesserSlot = slotWith (46, 0, 0);
    auto deesser = editorOn (deesserSlot);
    ASSERT_EQ (deesser->controls.size(), 4);
    // The cast is itself the check of the control's kind: a knob in this place would give null and
    // end the test before anything is dereferenced.
    auto* listen = dynamic_cast<EffectEditor::ToggleBox*> (deesser->controls[3]);
    ASSERT_NE (listen, nullptr);
    EXPECT_EQ (listen->toggle.getButtonText(), "LISTEN");
    EXPECT_EQ (listen->toggle.findColour (juce::TextButton::buttonOnColourId), Col::accent.darker (0.3f));
    // The box is 107 x 80. The button is inset by 5 on the left and right and centred in height:
    // (80 - 26) / 2 = 27, so it sits at 5, 27 with a size of 97 x 26.
    EXPECT_EQ (listen->toggle.getBounds(), juce::Rectangle<int> (5, (80 - 26) / 2, 107 - 10, 26));
    // `knobs` holds only the rotary controls, so its indices match those of `controls` only up to
    // the first switch or choice.
    ASSERT_EQ (deesser->knobs.size(), 3);
    const char* knobLabels[] = { "FREQ", "THRESH", "RANGE" };
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (deesser->knobs[i]->nameLabel.getText(), knobLabels[i]);
        EXPECT_EQ (deesser->knobs[i]->slider.findColour (juce::Slider::rotarySliderFillColourId), deesser->accent);
        EXPECT_EQ (deesser->knobs[i]->nameLabel.findColour (juce::Label::textColourId), Col::muted);
    }
    EXPECT_EQ (deesser->knobs[0]->valueLabel.getText(), "6.5k");

    // The switch writes 1 and tells the project.
    vxtest::click (listen->toggle);
    // The control's index is also the parameter's index: controls[3] writes params[3].
    EXPECT_FLOAT_EQ (deesserSlot.params[3].load(), 1.0f);
    EXPECT_EQ (changes, 1);

    auto& routerSlot = slotWith (44, 0, 1);
    // Set before the editor is built. Combo ids are index + 1, because JUCE keeps id 0 for
    // "nothing selected", so the value 1 shows as id 2 below.
    routerSlot.params[2] = 1.0f;
    auto router = editorOn (routerSlot);
    auto* after = dynamic_cast<EffectEditor::ChoiceBox*> (router->controls[2]);
    ASSERT_NE (after, nullptr);
    EXPECT_EQ (after->caption.getText(), "AFTER");
    ASSERT_EQ (after->combo.getNumItems(), 2);
    EXPECT_EQ (after->combo.getItemText (0), T ("Lanjut"));
    EXPECT_EQ (after->combo.getSelectedId(), 2);
    EXPECT_EQ (after->caption.getBounds(), juce::Rectangle<int> (0, 0, 107, 14));
    // The caption takes the top 14 of 80, and the combo of 24 is centred in the remaining 66: 14 +
    // 21 = 35.
    EXPECT_EQ (after->combo.getBounds(), juce::Rectangle<int> (0, 14 + (80 - 14 - 24) / 2, 107, 24));

    // A choice stores exactly the index chosen.
    auto* output = dynamic_cast<EffectEditor::ChoiceBox*> (router->controls[0]);
    ASSERT_NE (output, nullptr);
    EXPECT_EQ (output->combo.getNumItems(), 8);
    // The synchronous notification runs the change handler inside this call, so the slot can be
    // read on the next line. Id 6 stores index 5.
    output->combo.setSelectedId (6, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (routerSlot.params[0].load(), 5.0f);
    // The count runs on from the de-esser's click: one report for each of the two edits.
    EXPECT_EQ (changes, 2);
    EXPECT_EQ (router->knobs.size(), 1);
}

TEST (EffectEditorRules, KnobStepsFollowTheRule)
{
    struct Case
    {
        int type; // -1: a made-up parameter
        FxParam param;
        float step;
    };
    // Returns a copy of the row's parameter. A missing label is reported with the non-fatal macro,
    // because the fatal ones work only in functions returning void; the empty parameter lets the
    // rest of the table be built.
    const auto fromCatalogue = [] (int type, const char* label) {
        for (const auto& p : fxRow (type).params)
            if (juce::String (label) == p.label)
                return p;
        ADD_FAILURE() << type << " has no " << label;
        return FxParam {};
    };
    // A plain number snaps to whole steps when its ends are whole and its range is small, unless
    // it is labelled as a rate or a Q. The two DEPTH rows differ only in range: 40 snaps, 100 does
    // not. The made-up RATE 1..20 and Q 1..10 would qualify by range, so they show that the label
    // alone rules them out. SHIFT has a range of 48 and still snaps.
    const Case cases[] = {
        { 17, fromCatalogue (17, "HARMONICS"), 1.0f },   // 1..8
        { 29, fromCatalogue (29, "DOWNSAMPLE"), 1.0f },  // 1..40: range 39
        { 35, fromCatalogue (35, "SAMPLES"), 0.0f },     // 0..1000
        { 27, fromCatalogue (27, "Q"), 0.0f },           // 1..10, but "Q"
        { 24, fromCatalogue (24, "RATE"), 0.0f },        // 0.05..5
        { 22, fromCatalogue (22, "SEMITONES"), 1.0f },   // semitones
        { 21, fromCatalogue (21, "FORMANT"), 1.0f },
        { 36, fromCatalogue (36, "MID Q"), 0.0f },       // 0.3..4: not whole
        { 13, fromCatalogue (13, "MAKEUP"), 0.0f },      // dB: only plain numbers snap
        { -1, plain ("RATE", 1, 20), 0.0f },
        { -1, plain ("MIX", 0, 30), 1.0f },
        { -1, plain ("Q", 1, 10), 0.0f },
        { -1, plain ("DEPTH", 0, 100), 0.0f },
        { -1, plain ("DEPTH", 0, 40), 1.0f },
        { -1, plain ("SHIFT", -24, 24, kUnitSemitones), 1.0f },
    };
    for (const auto& c : cases)
        EXPECT_EQ (EffectEditor::knobStep (c.param), c.step) << c.param.label << " of " << c.type;
}

TEST_F (EffectEditorTest, BuiltKnobsCarryTheirStep)
{
    // Checks that the step reaches the slider, where 0 means continuous. The steps are written as
    // doubles throughout because the braced list needs one tuple type for its entries.
    for (const auto& [type, label, step] : { std::tuple { 17, "HARMONICS", 1.0 }, std::tuple { 29, "DOWNSAMPLE", 1.0 },
                                              std::tuple { 35, "SAMPLES", 0.0 }, std::tuple { 22, "SEMITONES", 1.0 } })
    {
        auto e = editorOn (slotWith (type));
        auto* knob = control<Knob> (*e, label);
        ASSERT_NE (knob, nullptr) << label;
        EXPECT_EQ (knob->slider.getInterval(), step) << label;
    }
}

TEST (EffectEditorRules, KnobTextsByUnit)
{
    struct Case
    {
        int unit;
        float value;
        const char* text;
    };
    // Decibels choose their decimals by magnitude (-12.3 gives "-12 dB"), while plain numbers and
    // milliseconds compare the signed value, so -15 keeps its decimals. Forms are chosen before
    // rounding: 999.6 Hz is below 1000 and prints as "1000 Hz", not "1.0k", and 0.3 semitones gets
    // its plus sign although it rounds to 0. Halves go to the even neighbour: 12.5 ms gives 12 and
    // -7.5 cents gives -8.
    const Case cases[] = {
        { kUnitNumber, -15.0f, "-15.00" }, // below 10, negative included
        { kUnitNumber, 12.3f, "12" },
        { kUnitNumber, 0.4f, "0.40" },
        { kUnitDb, -3.26f, "-3.3 dB" },
        { kUnitDb, -12.3f, "-12 dB" },
        { kUnitDb, 6.0f, "6.0 dB" },
        { kUnitPercent, 2.5f, "2%" },      // halves to even
        { kUnitPercent, 3.5f, "4%" },
        { kUnitMs, -15.0f, "-15.0 ms" },   // v < 10, not the magnitude
        { kUnitMs, 8.0f, "8.0 ms" },
        { kUnitMs, 12.5f, "12 ms" },
        { kUnitHz, 6500.0f, "6.5k" },
        { kUnitHz, 999.6f, "1000 Hz" },
        { kUnitHz, 1000.0f, "1.0k" },
        { kUnitSemitones, 0.3f, "+0 st" }, // "+" for any value above 0
        { kUnitSemitones, 3.0f, "+3 st" },
        { kUnitSemitones, -2.0f, "-2 st" },
        { kUnitSemitones, 0.0f, "0 st" },
        { kUnitSeconds, 2.2f, "2.2 s" },
        { kUnitRatio, 4.0f, "4.0:1" },
        { kUnitSwitch, 0.5f, "ON" },
        { kUnitSwitch, 0.49f, "OFF" },
        { kUnitLufs, -16.0f, "-16.0 LUFS" },
        { kUnitCents, -7.5f, "-8 ct" },
        { kUnitDb, -0.04f, "0.0 dB" },     // no negative zero
    };
    // Values such as 6500 lie outside the -100..100 given here and still print as they are:
    // formatting does not limit a value to its range.
    for (const auto& c : cases)
        EXPECT_EQ (EffectEditor::formatValue (plain ("X", -100, 100, c.unit), c.value), c.text)
            << "unit " << c.unit << " value " << c.value;

    // A choice prints its untranslated text, nothing out of range.
    const FxParam after { "AFTER", 0, 1, 0, kUnitChoice, "Lanjut|Mute", false };
    // 0.2 is read as index 0, so a value slightly off a whole index still finds its text. Two
    // entries mean indices 0 and 1; 2 and -1 find none.
    EXPECT_EQ (EffectEditor::formatValue (after, 0.2f), "Lanjut");
    EXPECT_EQ (EffectEditor::formatValue (after, 1.0f), "Mute");
    EXPECT_EQ (EffectEditor::formatValue (after, 2.0f), "");
    EXPECT_EQ (EffectEditor::formatValue (after, -1.0f), "");
}

TEST_F (EffectEditorTest, SidechainChooserMapsSourcesAndItems)
{
    Prefs::get().lang = 1;
    // Named before any editor is built, so that the chooser's list can contain the name.
    engine->channel (3).name = "GUEST";
    auto& slot = slotWith (13);

    // Sources map to ids in three groups: any negative source is the internal input, id 1; channel
    // n is id n + 2, so 3 gives 5; bus 100 + k is id 200 + k, so 102 gives 202. A source without
    // an item leaves id 0, nothing selected.
    struct Shown
    {
        int source;
        int selectedId;
    };
    for (const auto& c : { Shown { -1, 1 }, Shown { -5, 1 }, Shown { 0, 2 }, Shown { 3, 5 }, Shown { 100, 200 },
                           Shown { 102, 202 }, Shown { 105, 205 }, Shown { 20, 0 } /* past the live channels */ })
    {
        slot.sc = c.source;
        auto e = editorOn (slot);
        EXPECT_EQ (e->scBox.getSelectedId(), c.selectedId) << c.source;
        if (c.selectedId == 0)
        {
            EXPECT_EQ (e->scBox.getText(), "");
        }
    }

    // The slot still holds source 20 from the loop, so this editor starts with nothing selected
    // and the first choice below is a real change.
    auto e = editorOn (slot);
    EXPECT_EQ (e->scLabel.getText(), "SIDECHAIN");
    EXPECT_EQ (e->scBox.getItemText (0), "Internal (own input)");
    // One internal entry, the live channels, then six buses.
    EXPECT_EQ (e->scBox.getNumItems(), 1 + engine->numChannels.load() + 6);
    // Entry 0 is the internal input, so channel index 3 is at position 4 and has id 5.
    EXPECT_EQ (e->scBox.getItemText (4), "CH 4  GUEST");
    EXPECT_EQ (e->scBox.getItemId (4), 5);
    EXPECT_EQ (e->scBox.getItemText (e->scBox.getNumItems() - 1), "CHORUS");
    EXPECT_TRUE (e->scBox.getTooltip().startsWith ("Channel or bus this effect listens to"));

    struct Chosen
    {
        int id;
        int stored;
    };
    int expectedChanges = 0;
    // Each id differs from the one before it. A ComboBox notifies only when its selection changes,
    // so a repeated id would break the count of one report per step.
    for (const auto& c : { Chosen { 5, 3 }, Chosen { 205, 105 }, Chosen { 200, 100 }, Chosen { 1, -1 }, Chosen { 2, 0 } })
    {
        e->scBox.setSelectedId (c.id, juce::sendNotificationSync);
        EXPECT_EQ (slot.sc.load(), c.stored) << c.id;
        EXPECT_EQ (changes, ++expectedChanges) << c.id;
    }

    Prefs::get().lang = 0;
    // The texts are checked on a new editor, built after the language changed.
    auto id = editorOn (slot);
    EXPECT_EQ (id->scBox.getItemText (0), "Internal (input sendiri)");
}

TEST_F (EffectEditorTest, ASourceOfARemovedChannelSelectsNothing)
{
    auto& slot = slotWith (13, 0, 0);
    slot.sc = 5; // CH 6
    // Channels are removed from the end, so channel 0, which holds the slot, stays.
    while (engine->numChannels.load() > 4)
        engine->removeChannel (engine->numChannels.load() - 1);
    auto e = editorOn (slot);
    // Channel index 5 no longer has an item once only indices 0 to 3 are left.
    EXPECT_EQ (e->scBox.getSelectedId(), 0);
    EXPECT_EQ (e->scBox.getNumItems(), 1 + 4 + 6);
    EXPECT_EQ (slot.sc.load(), 5) << "showing it changes nothing";
}

TEST_F (EffectEditorTest, OnBypassWritesTheSlotAndTellsTheProject)
{
    auto& slot = slotWith (49);
    auto e = editorOn (slot);
    EXPECT_TRUE (e->onButton.getToggleState());
    EXPECT_EQ (e->onButton.getButtonText(), "ON");
    EXPECT_EQ (e->onButton.findColour (juce::TextButton::buttonOnColourId), juce::Colour (0xff1c9b52));

    vxtest::click (e->onButton);
    EXPECT_FALSE (slot.on.load());
    EXPECT_EQ (e->onButton.getButtonText(), "BYPASS");
    EXPECT_EQ (changes, 1);
    vxtest::click (e->onButton);
    EXPECT_TRUE (slot.on.load());
    EXPECT_EQ (e->onButton.getButtonText(), "ON");
    EXPECT_EQ (changes, 2);

    slot.on = false;
    // The slot was changed directly, without a click, so this checks that a new editor takes its
    // first text from the slot.
    EXPECT_EQ (editorOn (slot)->onButton.getButtonText(), "BYPASS");
}

TEST_F (EffectEditorTest, ResetRestoresTheDefaultsQuietlyAndKeepsTheRest)
{
    // Knobs, a switch (plate), choices (hall), and all eight of a full row (console EQ).
    for (int type : { 13, 30, 31, 36 })
    {
        // The counter belongs to the fixture and would otherwise carry over from the previous
        // type.
        changes = 0;
        auto& slot = slotWith (type);
        const auto& params = fxRow (type).params;
        // Every parameter starts at its maximum, and the editor is built afterwards, so RESET has
        // to move both the stored values and the controls that show them.
        for (size_t i = 0; i < params.size(); ++i)
            slot.params[i] = params[i].max;
        // With fewer than eight parameters, index 7 belongs to none of them. The 42 is a marker
        // that RESET must leave alone; type 36 uses all eight, so it has no room for one.
        if (params.size() < 8)
            slot.params[7] = 42.0f;
        auto e = editorOn (slot);

        vxtest::click (e->resetButton);
        EXPECT_EQ (changes, 1) << type << ": one report, no control fired its own";
        for (size_t i = 0; i < params.size(); ++i)
        {
            EXPECT_FLOAT_EQ (slot.params[i].load(), params[i].def) << type << " " << params[i].label;
            auto* c = e->controls[(int) i];
            if (auto* k = dynamic_cast<Knob*> (c))
            {
                EXPECT_FLOAT_EQ ((float) k->slider.getValue(), params[i].def) << params[i].label;
            }
            else if (auto* t = dynamic_cast<EffectEditor::ToggleBox*> (c))
            {
                EXPECT_EQ (t->toggle.getToggleState(), params[i].def >= 0.5f) << params[i].label;
            }
            else if (auto* b = dynamic_cast<EffectEditor::ChoiceBox*> (c))
            {
                // The default is a choice index and the combo id is one higher.
                EXPECT_EQ (b->combo.getSelectedId(), (int) params[i].def + 1) << params[i].label;
            }
        }
        if (params.size() < 8)
        {
            EXPECT_FLOAT_EQ (slot.params[7].load(), 42.0f) << type;
        }
    }
}

TEST_F (EffectEditorTest, LayoutOfTheSidechainCompressor)
{
    auto e = editorOn (slotWith (13));
    // The area is 34 in from the sides and 12 from top and bottom: 452 x 344.
    EXPECT_EQ (e->onButton.getBounds(), juce::Rectangle<int> (486 - 70, 12, 70, 22));
    // The right edge of the area is 520 - 34 = 486. The readout ends 8 left of the button, at 408,
    // and starts at 258.
    EXPECT_EQ (e->readoutLabel.getBounds(), juce::Rectangle<int> (486 - 78 - 150, 12, 150, 22));
    // 228 is the button and its gap (78) plus the readout (150), so the title ends at 258, exactly
    // where the readout begins.
    EXPECT_EQ (e->title.getBounds(), juce::Rectangle<int> (34, 12, 452 - 228, 22));
    EXPECT_EQ (e->brand.getBounds(), juce::Rectangle<int> (34, 34, 452, 12));
    EXPECT_EQ (e->desc.getBounds(), juce::Rectangle<int> (34, 46, 452, 34));
    // The meter strip runs from 80, where the description ends, to 110; 4 are taken off at top and
    // bottom, which leaves 84 to 106.
    EXPECT_EQ (e->meterArea, juce::Rectangle<int> (34, 84, 452, 22));
    EXPECT_TRUE (e->specArea.isEmpty());
    EXPECT_TRUE (e->tapeArea.isEmpty());

    // The preset row stands on the bottom of the area: 332 + 24 = 356, which is 368 - 12. The
    // sidechain row is 30 higher, at 302.
    EXPECT_EQ (e->presetLabel.getBounds(), juce::Rectangle<int> (34, 332, 52, 24));
    EXPECT_EQ (e->presetBox.getBounds(), juce::Rectangle<int> (86, 332, 180, 24));
    EXPECT_EQ (e->saveButton.getBounds(), juce::Rectangle<int> (272, 332, 64, 24));
    EXPECT_EQ (e->resetButton.getBounds(), juce::Rectangle<int> (342, 332, 64, 24));
    EXPECT_EQ (e->scLabel.getBounds(), juce::Rectangle<int> (34, 302, 80, 24));
    EXPECT_EQ (e->scBox.getBounds(), juce::Rectangle<int> (114, 302, 260, 24));

    // Four columns of 113 from the top of what is left (y 110), rows of 86.
    EXPECT_EQ (e->controls[0]->getBounds(), juce::Rectangle<int> (34, 110, 107, 80));
    EXPECT_EQ (e->controls[3]->getBounds(), juce::Rectangle<int> (34 + 3 * 113, 110, 107, 80));
    // Index 6 is column 2 of the second row: 110 + 86 = 196. Cells are 113 x 86 and controls 6
    // smaller each way, which leaves the gaps.
    EXPECT_EQ (e->controls[6]->getBounds(), juce::Rectangle<int> (34 + 2 * 113, 196, 107, 80));
    // The grid ends above the sidechain row.
    EXPECT_LE (e->controls[6]->getBottom(), e->scBox.getY());
}
