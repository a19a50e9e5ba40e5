// The strip's knobs under a real pointer on screen: a click leaves the value where it was, a
// drag around the centre turns it from its current value, and double-click and the wheel keep
// their meaning.
#include "console/ChannelStripFixture.h"

#include <cmath>

using namespace vx;

namespace
{
struct KnobOnScreenTest : vxtest::StripFixture
{
    std::unique_ptr<ChannelStrip> s = strip (1);

    // A point `radius` px from the slider's centre at `turn` of its travel (0 start, 1 end),
    // in the strip's coordinates.
    juce::Point<float> atTurn (juce::Slider& slider, double turn, float radius = 14.0f)
    {
        const double a = juce::MathConstants<double>::pi * (1.25 + 1.5 * turn);
        const auto c = s->getLocalPoint (&slider, slider.getLocalBounds().toFloat().getCentre());
        return { c.x + radius * (float) std::sin (a), c.y - radius * (float) std::cos (a) };
    }
};
} // namespace

TEST_F (KnobOnScreenTest, AClickAtAnyAngleChangesNothingAndADragTurnsFromTheCurrentValue)
{
    auto& gain = s->param (ch::gain);
    gain = 20.0f;
    s->sync();
    vxtest::OnScreen shown (*s);
    vxtest::PeerMouse mouse (*s);
    auto& slider = s->gainKnob->slider;

    // A click where +40 dB would sit: on air this was a 20 dB step.
    mouse.click (atTurn (slider, 1.0));
    EXPECT_EQ (gain.load(), 20.0f);
    EXPECT_EQ (changes, 0);

    // Pressed at the start of the travel and dragged a quarter of the travel clockwise in small
    // steps: +15 dB from where the knob was, not the angle's -5 dB.
    mouse.move (atTurn (slider, 0.0));
    mouse.down (atTurn (slider, 0.0));
    EXPECT_EQ (gain.load(), 20.0f) << "the press alone";
    for (int i = 1; i <= 10; ++i)
        mouse.drag (atTurn (slider, 0.025 * i));
    mouse.up (atTurn (slider, 0.25));
    vxtest::pumpMessages();
    EXPECT_NEAR (gain.load(), 35.0f, 0.5f);
    EXPECT_GT (changes, 0);

    // Past the end of the travel the value stops at the maximum and turns back at once.
    mouse.down (atTurn (slider, 0.5));
    for (int i = 1; i <= 20; ++i)
        mouse.drag (atTurn (slider, 0.5 + 0.025 * i));
    EXPECT_EQ (gain.load(), 40.0f);
    mouse.drag (atTurn (slider, 0.95));
    EXPECT_NEAR (gain.load(), 37.0f, 0.5f);
    mouse.up (atTurn (slider, 0.95));
    vxtest::pumpMessages();

    // Double-click returns to 0 dB.
    mouse.click (atTurn (slider, 0.8));
    mouse.click (atTurn (slider, 0.8));
    EXPECT_EQ (gain.load(), 0.0f);

    // The wheel still turns the knob.
    const auto centre = atTurn (slider, 0.0, 0.0f);
    mouse.move (centre);
    juce::MouseWheelDetails wheel { 0.0f, 0.5f, false, false, false };
    mouse.peer().handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, centre, mouse.time += 30, wheel);
    vxtest::pumpMessages();
    EXPECT_GT (gain.load(), 0.0f);
}

TEST_F (KnobOnScreenTest, RackAndPanKnobsIgnoreAClickToo)
{
    ASSERT_EQ (s->tab, "rack");
    s->sync();
    vxtest::OnScreen shown (*s);
    vxtest::PeerMouse mouse (*s);

    auto* hf = dynamic_cast<ConsoleKnob*> (s->tabComps[12]); // EQ HF, -15 .. 15, at 0 dB
    ASSERT_NE (hf, nullptr);
    ASSERT_TRUE (hf->isShowing()) << "the EQ module is open";
    auto& pan = s->param (ch::pan);
    auto& eqHigh = s->param (ch::eqHigh);
    const float panBefore = pan.load(), highBefore = eqHigh.load();

    mouse.click (atTurn (hf->slider, 1.0, 8.0f));
    mouse.click (atTurn (s->pan->slider, 0.0, 8.0f));
    EXPECT_EQ (eqHigh.load(), highBefore);
    EXPECT_EQ (pan.load(), panBefore);
    EXPECT_EQ (changes, 0);

    mouse.move (atTurn (hf->slider, 0.5, 8.0f));
    mouse.down (atTurn (hf->slider, 0.5, 8.0f));
    for (int i = 1; i <= 10; ++i)
        mouse.drag (atTurn (hf->slider, 0.5 + 0.02 * i, 8.0f));
    mouse.up (atTurn (hf->slider, 0.7, 8.0f));
    EXPECT_NEAR (eqHigh.load(), highBefore + 6.0f, 0.6f);
}
