/*
 * Drives the knobs, toggles and choice boxes with made-up mouse gestures or direct value changes,
 * then compares the atomic parameter behind the control, what the control shows and what the
 * shared fixture recorded. In the fixture, changes counts the calls of the model hook and offers
 * lists what a control handed to MIDI learn. startLearn() has to come before the gesture it is
 * meant to catch. The change count runs on through a test, so later checks either zero it or
 * compare with the running total. Knobs are sized before a gesture, since the pointer positions
 * depend on the slider's bounds.
 */
#include "engine/Hooks.h"
#include "engine/Params.h"
#include "ui/Controls.h"
#include "ui/Look.h"
#include "ui/Palette.h"
#include "ui/Render.h"
#include "ui/Text.h"
#include "ui/HookRecorder.h"
#include "ui/Mouse.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vx;

namespace
{
using vxtest::HookFixture;
using vxtest::Offer;

// Always two decimals, so 70 reads "70.00"; tests build the expected readout with the same call.
ValueFormatter plain() { return [] (float v) { return juce::String (v, 2); }; }

// A point on the knob's circle at `turn` of the travel (0 start, 1 end), for a rotary drag.
juce::Point<float> onTravel (const juce::Slider& s, double turn)
{
    // The angle runs clockwise from twelve o'clock: turn 0 is 225 degrees (lower left), 0.5 is 360
    // (the top) and 1 is 495, the same as 135 (lower right). The cosine is subtracted below
    // because y grows downwards.
    const double a = juce::MathConstants<double>::pi * (1.25 + 1.5 * turn);
    const auto c = s.getLocalBounds().toFloat().getCentre();
    // Well away from the centre, where a small move would mean a large angle; a 38 pixel slider
    // gives 15.2.
    const float r = (float) s.getWidth() * 0.4f;
    return { c.x + r * (float) std::sin (a), c.y - r * (float) std::cos (a) };
}

// True at the first pixel close enough to the ink colour. Alpha is set to full for the colour
// comparison and judged separately, so a half-transparent edge can match but one with an alpha of
// 100 or less cannot.
bool hasInk (const juce::Image& im, juce::Rectangle<int> box, juce::Colour ink, int tolerance = 60)
{
    for (int y = box.getY(); y < box.getBottom(); ++y)
        for (int x = box.getX(); x < box.getRight(); ++x)
            if (vxtest::near (im.getPixelAt (x, y).withAlpha ((juce::uint8) 255), ink, tolerance)
                && im.getPixelAt (x, y).getAlpha() > 100)
                return true;
    return false;
}
} // namespace

using KnobTest = HookFixture;

TEST_F (KnobTest, ALogKnobHasTheGeometricMeanAtMidTravelAndSnapsToItsSteps)
{
    std::atomic<float> p { 10.0f };
    Knob log ("FREQ", p, 10.0f, 1000.0f, 100.0f, fmt::hz, Col::accent, true, 0.0f);
    // The geometric mean of the ends is sqrt (10 * 1000) = 100; a linear knob would give 505 here.
    EXPECT_NEAR (log.slider.proportionOfLengthToValue (0.5), 100.0, 1e-6);

    std::atomic<float> q { 0.25f };
    Knob stepped ("AMT", q, 0.25f, 10.0f, 1.0f, plain(), Col::accent, false, 0.5f);
    // Steps count from the lower end, not from zero: 1.1 lies 1.7 steps above 0.25, so what is
    // stored must be a neighbour on the grid such as 1.25, where k is 2.
    for (double v : { 1.1, 3.3, 9.9, 0.3 })
    {
        stepped.slider.setValue (v, juce::sendNotificationSync);
        const double k = (q.load() - 0.25) / 0.5;
        EXPECT_NEAR (k, std::round (k), 1e-6) << v << " stored " << q.load();
    }
}

TEST_F (KnobTest, DoubleClickStoresTheDefaultOnceAndNothingWhenAlreadyThere)
{
    std::atomic<float> p { 3.0f };
    Knob knob ("GAIN", p, -12.0f, 12.0f, 0.0f, fmt::db, Col::accent, false, 0.0f);
    knob.setSize (40, 60);
    vxtest::MouseDriver mouse (knob.slider);
    // The middle of the slider, which is 38 by 38 at this knob size.
    mouse.doubleClick ({ 19.0f, 19.0f });
    EXPECT_EQ (p.load(), 0.0f);
    EXPECT_EQ (changes, 1);
    EXPECT_EQ (knob.valueLabel.getText(), fmt::db (0.0f));

    // The value is at its default already, so the count must stay at 1.
    mouse.doubleClick ({ 19.0f, 19.0f });
    EXPECT_EQ (changes, 1);

    // Alt-click does the same.
    knob.slider.setValue (5.0, juce::sendNotificationSync);
    // Zeroed after setValue, so that only the Alt-click is counted.
    changes = 0;
    mouse.mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier);
    mouse.down ({ 5.0f, 5.0f });
    mouse.up ({ 5.0f, 5.0f });
    EXPECT_EQ (p.load(), 0.0f);
    EXPECT_EQ (changes, 1);
}

TEST_F (KnobTest, EveryDragStepStoresAndNotifiesAndLearnStillLetsTheDragThrough)
{
    std::atomic<float> p { 0.0f };
    Knob knob ("DRIVE", p, 0.0f, 100.0f, 0.0f, plain(), Col::accent, false, 0.0f);
    knob.setSize (40, 60);
    // Learn is switched on before the press, so the whole gesture runs with it active.
    startLearn();
    vxtest::MouseDriver mouse (knob.slider);
    // The drag turns the knob from its value by the angle travelled: the press at a tenth of
    // the travel stores nothing, two fifths further on is 40.
    mouse.down (onTravel (knob.slider, 0.1));
    EXPECT_EQ (changes, 0);
    mouse.drag (onTravel (knob.slider, 0.3));
    mouse.drag (onTravel (knob.slider, 0.5));
    mouse.up (onTravel (knob.slider, 0.5));

    EXPECT_NEAR (p.load(), 40.0f, 1.0f);
    // One for each of the two drag events; the press and the release add nothing.
    EXPECT_EQ (changes, 2);
    EXPECT_EQ (knob.valueLabel.getText(), juce::String (p.load(), 2));
    // Comparing the whole list also proves that two drag steps made a single offer.
    EXPECT_EQ (offers, std::vector<Offer> ({ { &p, 0.0f, 100.0f, MidiLearn::Continuous, 0, "DRIVE" } }));
}

TEST_F (KnobTest, SyncCopiesTheAtomicWithoutCallingTheHook)
{
    std::atomic<float> p { 20.0f };
    Knob knob ("MIX", p, 0.0f, 100.0f, 0.0f, plain(), Col::accent, false, 0.0f);
    knob.setSize (40, 60);
    // Written behind the knob's back, as a change from elsewhere would be; the knob shows it only
    // after sync().
    p = 70.0f;
    knob.sync();
    EXPECT_EQ (knob.slider.getValue(), 70.0);
    EXPECT_EQ (knob.valueLabel.getText(), juce::String (70.0f, 2));
    EXPECT_EQ (changes, 0);
}

TEST_F (KnobTest, LayoutOfA40By60Knob)
{
    std::atomic<float> p { 0.0f };
    Knob knob ("GAIN", p, 0.0f, 1.0f, 0.0f, plain(), Col::accent, false, 0.0f);
    knob.setSize (40, 60);
    // The two labels take 11 rows each and leave 38 of the 60; the square slider fills them and is
    // centred in the width, (40 - 38) / 2 = 1.
    EXPECT_EQ (knob.nameLabel.getBounds(), juce::Rectangle<int> (0, 0, 40, 11));
    EXPECT_EQ (knob.slider.getBounds(), juce::Rectangle<int> (1, 11, 38, 38));
    EXPECT_EQ (knob.valueLabel.getBounds(), juce::Rectangle<int> (0, 49, 40, 11));
    knob.setSize (10, 8); // smaller than its labels: nothing negative
    EXPECT_GE (knob.slider.getWidth(), 0);
    EXPECT_GE (knob.valueLabel.getHeight(), 0);
}

using ConsoleKnobTest = HookFixture;

TEST_F (ConsoleKnobTest, ShowsItsCaptionIdleAndItsValueInAmberWhileHovered)
{
    std::atomic<float> p { 4.0f };
    ConsoleKnob knob ("LOW", p, -12.0f, 12.0f, 0.0f, fmt::db, Col::amber, false, 0.0f);
    knob.setSize (40, 48);
    // The caption takes 9 rows, which leaves 39 for a square slider.
    EXPECT_EQ (knob.slider.getBounds(), juce::Rectangle<int> (0, 9, 39, 39));
    const juce::Rectangle<int> caption (0, 0, 40, 9);

    auto idle = knob.createComponentSnapshot (knob.getLocalBounds(), true, 1.0f);
    // The tolerance of 30 is tighter than the default 60, to keep the grey of the idle caption and
    // the amber apart.
    EXPECT_TRUE (hasInk (idle, caption, juce::Colour (0xffaeb4bd), 30));
    EXPECT_FALSE (hasInk (idle, caption, Col::amber, 30));

    vxtest::MouseDriver mouse (knob.slider);
    knob.mouseEnter (mouse.event ({ 10.0f, 10.0f }));
    EXPECT_TRUE (knob.hover);
    auto hovered = knob.createComponentSnapshot (knob.getLocalBounds(), true, 1.0f);
    EXPECT_TRUE (hasInk (hovered, caption, Col::amber, 30));
    vxtest::savePng (hovered, "controls-consoleknob-hover.png");
    knob.mouseExit (mouse.event ({ 50.0f, 50.0f }));
    EXPECT_FALSE (knob.hover);

    // The wheel is the parent's: the value stays.
    juce::MouseWheelDetails wheel { 0.0f, 1.0f, false, false, false };
    // The value starts at 4, away from both ends of its range, so a wheel step in either direction
    // would show.
    knob.slider.mouseWheelMove (mouse.event ({ 10.0f, 10.0f }), wheel);
    EXPECT_EQ (p.load(), 4.0f);
    EXPECT_EQ (changes, 0);
}

TEST_F (ConsoleKnobTest, ADragStoresNotifiesAndOffersItselfToLearn)
{
    std::atomic<float> p { 0.0f };
    ConsoleKnob knob ("HIGH", p, -12.0f, 12.0f, 0.0f, fmt::db, Col::amber, false, 0.0f);
    knob.setSize (40, 48);
    startLearn();
    vxtest::MouseDriver mouse (knob.slider);
    // From mid travel, which is 0 on this range, half the travel further on is the upper end, 12.
    mouse.down (onTravel (knob.slider, 0.5));
    mouse.drag (onTravel (knob.slider, 1.0));
    mouse.up (onTravel (knob.slider, 1.0));
    EXPECT_NEAR (p.load(), 12.0f, 0.5f);
    EXPECT_GE (changes, 1);
    EXPECT_EQ (offers, std::vector<Offer> ({ { &p, -12.0f, 12.0f, MidiLearn::Continuous, 0, "HIGH" } }));
}

using ToggleTest = HookFixture;

TEST_F (ToggleTest, ShowsOnFromHalfAndWritesExactlyZeroOrOne)
{
    std::atomic<float> low { 0.49f }, half { 0.5f };
    ParamToggle off ("MUTE", low, Col::red, nullptr);
    ParamToggle on ("MUTE", half, Col::red, nullptr);
    EXPECT_FALSE (off.getToggleState());
    EXPECT_TRUE (on.getToggleState());

    int after = 0;
    // Starts at -1, a count that cannot occur, so a callback that never ran is told apart from one
    // that ran before the hook.
    int changesSeenByOnChanged = -1;
    ParamToggle t ("SOLO", low, Col::yellow, [&] { ++after; changesSeenByOnChanged = changes; });
    t.setSize (40, 20);
    vxtest::click (t);
    // From 0.49, which shows as off, the click goes to exactly 1 and not to some value relative to
    // the old one.
    EXPECT_EQ (low.load(), 1.0f);
    EXPECT_TRUE (t.getToggleState());
    EXPECT_EQ (after, 1);
    EXPECT_EQ (changesSeenByOnChanged, 1); // the model hook runs first
    vxtest::click (t);
    EXPECT_EQ (low.load(), 0.0f);
    EXPECT_EQ (changes, 2);
}

// Unlike a knob's drag, which goes on while it is being learned, a toggle's click is used up by
// the offer: neither the parameter, the button state, the hook nor the callback may react.
TEST_F (ToggleTest, WithLearnActiveAClickIsHandedOverAndChangesNothing)
{
    std::atomic<float> p { 0.0f };
    int after = 0;
    ParamToggle t ("PHASE", p, Col::accent, [&] { ++after; });
    t.setSize (40, 20);
    startLearn();
    vxtest::click (t);
    EXPECT_EQ (offers, std::vector<Offer> ({ { &p, 0.0f, 1.0f, MidiLearn::Toggle, 0, "PHASE" } }));
    EXPECT_EQ (p.load(), 0.0f);
    EXPECT_FALSE (t.getToggleState());
    EXPECT_EQ (changes, 0);
    EXPECT_EQ (after, 0);
}

using ComboTest = HookFixture;

TEST_F (ComboTest, SelectsTheNearestChoiceAndStoresTheIndexPicked)
{
    static const char* const names[] = { "LOW", "MID", "HIGH", "AIR" };
    const ParamDef def { "band", 0.0f, 0.0f, 3.0f, kChoice, names, 4 };
    std::atomic<float> p { 2.4f };
    ChoiceCombo box (p, def);
    EXPECT_EQ (box.getNumItems(), 4);
    // 2.4 is nearest to index 2, and item ids are one higher than the index, because 0 means no
    // selection in a JUCE combo box.
    EXPECT_EQ (box.getSelectedId(), 3);
    EXPECT_EQ (box.getText(), "HIGH");
    EXPECT_EQ (changes, 0);

    // Id 1 is the first item, so the index stored is 0.
    box.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (p.load(), 0.0f);
    EXPECT_EQ (changes, 1);

    // An index past the last name and a NaN both leave the box without a selection instead of
    // falling back to some item.
    std::atomic<float> far { 7.0f }, broken { std::numeric_limits<float>::quiet_NaN() };
    EXPECT_EQ (ChoiceCombo (far, def).getSelectedId(), 0);
    EXPECT_EQ (ChoiceCombo (broken, def).getSelectedId(), 0);
}

TEST_F (ComboTest, NeverOffersItselfToLearn)
{
    static const char* const names[] = { "A", "B" };
    const ParamDef def { "mode", 0.0f, 0.0f, 1.0f, kChoice, names, 2 };
    std::atomic<float> p { 0.0f };
    ChoiceCombo box (p, def);
    startLearn();
    // The pick goes through although learn is active: id 2 stores index 1 and no offer is made.
    box.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_TRUE (offers.empty());
    EXPECT_EQ (p.load(), 1.0f);
}
