// The FX-returns editor: four cards on the engine's FX parameter block, their layout, what each
// kind of control stores, and that it reads the block only when built.
#include "console/ChannelStripFixture.h"
#include "panels/FxEditor.h"
#include "support/MessagePump.h"
#include "ui/Palette.h"

#include <cmath>

using namespace vx;

namespace
{
// Builds an engine and an editor on it, then lets a test drive the real controls and compare them
// with the engine's FX block. The helpers find a control by its visible label, and fx() reads the
// stored value, so a control that only changes its own display fails the check.
struct FxEditorTest : vxtest::HookFixture
{
    // Declared before the engine, so it exists when the engine is built and outlives it.
    vxtest::TempHome home;
    VelmoLook look;
    std::unique_ptr<MixerEngine> engine = std::make_unique<MixerEngine>();
    std::unique_ptr<FxEditor> editor;

    FxEditorTest()
    {
        // The look has to be the default before any control exists, which is why the editor is
        // built in the body and not in its initializer.
        juce::LookAndFeel::setDefaultLookAndFeel (&look);
        editor = std::make_unique<FxEditor> (*engine);
    }
    ~FxEditorTest() override
    {
        // The reverse order of the constructor: the controls go while the look is still the
        // default, and the default is cleared before the look member itself is destroyed.
        editor.reset();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    // Labels such as "WET" repeat between cards, so the card index is part of the search. A
    // missing label records a failure and returns the card's first knob, which gives the caller a
    // valid reference to go on with.
    Knob& knob (int card, const juce::String& label)
    {
        for (auto* k : editor->knobs[(size_t) card])
            if (k->nameLabel.getText() == label)
                return *k;
        ADD_FAILURE() << "no knob " << label;
        return *editor->knobs[(size_t) card][0];
    }
    // Searches by caption, as knob() does by label. The fallback needs a card with at least one
    // choice, so use it for cards 0 to 2 only; card 3 has none.
    ChoiceCombo& choice (int card, const juce::String& label)
    {
        for (auto& c : editor->choices[(size_t) card])
            if (c.caption->getText() == label)
                return *c.combo;
        ADD_FAILURE() << "no choice " << label;
        return *editor->choices[(size_t) card][0].combo;
    }
    float fx (int param) const { return engine->fxRack.get (param); }
};
} // namespace

TEST_F (FxEditorTest, FourCardsOfSwitchesChoicesAndKnobs)
{
    EXPECT_EQ (editor->getWidth(), 1040);
    EXPECT_EQ (editor->getHeight(), 380);
    // 6 switches, 7 choices with their captions, 14 knobs.
    EXPECT_EQ (editor->controls.size(), 6 + 2 * 7 + 14);

    // The rows add up to 5 switches, 7 choices with a caption each and 15 knobs: 5 + 14 + 15 = 34
    // controls.
    struct Card
    {
        int toggles, choices;
        std::vector<const char*> knobs;
        juce::Colour colour;
    };
    const Card cards[] = {
        { 1, 1, { "DECAY", "PRE-DLY", "DAMP", "WET" }, Col::violet },
        { 2, 2, { "BPM", "TIME", "FEEDBACK", "TONE", "WET" }, Col::cyan },
        { 1, 4, { "FORMANT", "HUMANIZE", "WET" }, Col::green },
        { 1, 0, { "RATE", "DEPTH", "WET" }, Col::amber },
    };
    for (int s = 0; s < 4; ++s)
    {
        SCOPED_TRACE (s);
        const auto& c = cards[s];
        ASSERT_EQ (editor->toggles[(size_t) s].size(), c.toggles);
        EXPECT_EQ (editor->toggles[(size_t) s][0]->getButtonText(), "ON");
        EXPECT_EQ ((int) editor->choices[(size_t) s].size(), c.choices);
        ASSERT_EQ (editor->knobs[(size_t) s].size(), (int) c.knobs.size());
        // Cards repeat every 257 pixels, so they start at 0, 257, 514 and 771.
        const int x0 = 257 * s;
        for (int j = 0; j < (int) c.knobs.size(); ++j)
        {
            auto* k = editor->knobs[(size_t) s][j];
            EXPECT_EQ (k->nameLabel.getText(), c.knobs[(size_t) j]);
            EXPECT_EQ (k->slider.findColour (juce::Slider::rotarySliderFillColourId), c.colour);
            EXPECT_EQ (k->getWidth(), 74);
            EXPECT_EQ (k->getHeight(), 64);
            // Three knobs to a row: the fourth, j = 3, is back in the first column.
            EXPECT_EQ (k->getX(), x0 + 22 + 74 * (j % 3));
        }
        // The last switch sits at the right end of the card's inner width.
        auto* last = editor->toggles[(size_t) s].getLast();
        EXPECT_EQ (last->getRight(), x0 + 24 + 223 - 4);
        EXPECT_EQ (last->getY(), 20);
        EXPECT_EQ (last->getHeight(), 18);
    }

    // The delay card: "BPM SYNC" in the rightmost slot (70), "ON" left of it (40).
    auto& delay = editor->toggles[1];
    EXPECT_EQ (delay[1]->getButtonText(), "BPM SYNC");
    EXPECT_EQ (delay[1]->getBounds(), juce::Rectangle<int> (257 + 24 + 223 - 70, 20, 66, 18));
    EXPECT_EQ (delay[0]->getBounds(), juce::Rectangle<int> (257 + 24 + 223 - 110, 20, 36, 18));
    EXPECT_EQ (editor->toggles[0][0]->getBounds(), juce::Rectangle<int> (24 + 223 - 40, 20, 36, 18));

    // Choice rows under the switches: caption 60 wide, the combo beside it.
    const auto& mode = editor->choices[1][0];
    EXPECT_EQ (mode.caption->getBounds(), juce::Rectangle<int> (257 + 22, 46, 60, 24));
    // The combo is 2 lower in height than its caption and starts 1 further down, so both centre on
    // y = 58; 60 + 163 fills the inner width of 223.
    EXPECT_EQ (mode.combo->getBounds(), juce::Rectangle<int> (257 + 22 + 60, 47, 163, 22));
    EXPECT_EQ (editor->choices[1][1].caption->getY(), 46 + 28);
    // Knobs start 6 below the last choice, in rows of 70.
    EXPECT_EQ (editor->knobs[1][0]->getY(), 46 + 2 * 28 + 6);
    EXPECT_EQ (editor->knobs[1][3]->getY(), 46 + 2 * 28 + 6 + 70);
    // Without choices the knobs move up to y = 52, against 108 on the delay card.
    EXPECT_EQ (editor->knobs[3][0]->getY(), 46 + 6);
}

TEST_F (FxEditorTest, EveryEditIsOneStoreAndOneReport)
{
    // Subdivision 5 is "1/8d"; choosing "1/4t" stores 3.
    auto& note = choice (1, "NOTE");
    EXPECT_EQ (note.getText(), "1/8d");
    // Combo ids start at 1 because JUCE keeps 0 for "nothing selected", so id 4 is stored as 3.
    // The synchronous notification runs the handler before the next line reads the block.
    note.setSelectedId (4, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (fx (fx::delaySubdivision), 3.0f);
    EXPECT_EQ (changes, 1);

    vxtest::click (*editor->toggles[1][1]); // BPM SYNC, on by default
    EXPECT_FLOAT_EQ (fx (fx::delayBpmSync), 0.0f);
    EXPECT_EQ (changes, 2);

    auto& wet = knob (0, "WET");
    wet.slider.setValue (55.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (fx (fx::reverbMix), 55.0f);
    EXPECT_EQ (wet.valueLabel.getText(), "55%");
    EXPECT_EQ (changes, 3);

    // Items are the definition's choices.
    auto& key = choice (2, "KEY");
    ASSERT_EQ (key.getNumItems(), 12);
    EXPECT_EQ (key.getItemText (1), "C#");
    EXPECT_EQ (choice (0, "TYPE").getItemText (3), "chamber");
    EXPECT_EQ (choice (2, "VOICE 1").getText(), "+3rd");
}

TEST_F (FxEditorTest, TheChorusRateIsLogarithmicAndTheBpmKnobDoubleClicksTo120)
{
    auto& rate = knob (3, "RATE");
    EXPECT_EQ (rate.valueLabel.getText(), "0.80 Hz");
    // The middle of a logarithmic range is the geometric mean, sqrt (0.05 * 5) = 0.5; a linear
    // slider would give 2.525.
    EXPECT_NEAR (rate.slider.proportionOfLengthToValue (0.5), 0.5, 0.03);
    // 0.05 has no exact binary form, so it is compared as a float; 5.0 is exact and can be
    // compared as a double.
    EXPECT_FLOAT_EQ ((float) rate.slider.getMinimum(), 0.05f);
    EXPECT_DOUBLE_EQ (rate.slider.getMaximum(), 5.0);
    EXPECT_EQ (knob (1, "TONE").valueLabel.getText(), "6.5k");
    EXPECT_EQ (knob (2, "FORMANT").valueLabel.getText(), "0 dB");
    EXPECT_EQ (knob (0, "DECAY").valueLabel.getText(), "2.2 s");

    auto& bpm = knob (1, "BPM");
    EXPECT_FLOAT_EQ (fx (fx::delayBpm), 110.0f);
    EXPECT_EQ (bpm.valueLabel.getText(), "110");
    // The simulated mouse goes through the window's peer, so the editor has to be on screen first.
    vxtest::OnScreen window (*editor);
    vxtest::PeerMouse mouse (*editor);
    const auto at = mouse.centreOf (bpm.slider);
    // Two clicks on the same spot in quick succession make the double click. The knob starts at
    // 110, so reaching 120 proves the reset.
    mouse.click (at);
    mouse.click (at);
    EXPECT_FLOAT_EQ (fx (fx::delayBpm), 120.0f);
    EXPECT_EQ (bpm.valueLabel.getText(), "120");
    EXPECT_GT (changes, 0);
}

TEST_F (FxEditorTest, AValueChangedElsewhereLeavesTheOpenEditorAlone)
{
    engine->fxRack.setClamped (fx::reverbMix, 77.0f);
    engine->fxRack.setClamped (fx::delaySubdivision, 0.0f);
    engine->fxRack.setClamped (fx::chorusEnabled, 0.0f);
    // Gives any timer or queued message time to run; an editor that polled the block would show 77
    // by now.
    vxtest::pumpFor (100);
    editor->repaint();
    EXPECT_DOUBLE_EQ (knob (0, "WET").slider.getValue(), 40.0);
    EXPECT_EQ (choice (1, "NOTE").getText(), "1/8d");
    EXPECT_TRUE (editor->toggles[3][0]->getToggleState());

    // A new editor reads the block.
    FxEditor fresh (*engine);
    EXPECT_DOUBLE_EQ (fresh.knobs[0][3]->slider.getValue(), 77.0);
    EXPECT_EQ (fresh.choices[1][1].combo->getText(), "1/2");
    EXPECT_FALSE (fresh.toggles[3][0]->getToggleState());
    // Neither writing to the block directly nor building a second editor counts as an edit.
    EXPECT_EQ (changes, 0);
}
