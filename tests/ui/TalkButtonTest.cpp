/*
 * Drives a talk button by calling press and release with made-up millisecond times, so hold
 * lengths are exact and no test has to wait. An ordinary press on an unlatched button turns talk
 * on at once, and the release decides by the length of the hold whether it stays on. The fixture's
 * callbacks write down what the button reports, which the tests compare together with its toggle
 * state.
 */
#include "ui/TalkButton.h"
#include "ui/Mouse.h"

#include <gtest/gtest.h>

#include <vector>

using vx::TalkButton;

namespace
{
struct TalkFixture : ::testing::Test
{
    TalkButton button;
    // Reports in the order they came, so a repeated one shows up as well as a missing one.
    std::vector<bool> talk;
    int menus = 0, intercepts = 0, clicks = 0;
    bool intercept = false;
    const juce::ModifierKeys left { juce::ModifierKeys::leftButtonModifier };

    TalkFixture()
    {
        button.setSize (60, 24);
        button.onTalk = [this] (bool on) { talk.push_back (on); };
        button.onMenu = [this] { ++menus; };
        button.onLearnIntercept = [this] { ++intercepts; return intercept; };
        button.onClick = [this] { ++clicks; };
    }
    // A press of `ms` milliseconds, starting at t.
    void hold (juce::uint32 t, juce::uint32 ms, juce::ModifierKeys mods)
    {
        button.press (mods, t);
        button.release (mods, t + ms);
    }
};
} // namespace

TEST_F (TalkFixture, AShortClickLatchesAndALongPressTalksOnlyWhileHeld)
{
    struct Case
    {
        juce::uint32 ms;
        bool latched;
    };
    // A hold of exactly 400 ms still latches; 401 ms already counts as talking while held.
    for (const auto& c : { Case { 150, true }, Case { 400, true }, Case { 401, false }, Case { 800, false } })
    {
        // Left latched by the case before, the button would take the next press as switching off.
        button.setToggleState (false, juce::dontSendNotification);
        talk.clear();
        hold (10000, c.ms, left);
        EXPECT_EQ (button.getToggleState(), c.latched) << c.ms;
        EXPECT_EQ (talk, c.latched ? std::vector<bool> ({ true }) : std::vector<bool> ({ true, false })) << c.ms;
    }
}

TEST_F (TalkFixture, APressOnALatchedButtonSwitchesOffAndItsReleaseDoesNothing)
{
    hold (1000, 100, left);
    talk.clear();
    button.press (left, 5000);
    EXPECT_FALSE (button.getToggleState());
    EXPECT_EQ (talk, std::vector<bool> { false });
    // This is 4000 ms after the press: a release that ended a held talk would report a second
    // false here.
    button.release (left, 9000);
    EXPECT_FALSE (button.getToggleState());
    EXPECT_EQ (talk, std::vector<bool> { false });
}

TEST_F (TalkFixture, TheCounterWrappingDuringAPressStillMeasuresTheHold)
{
    // The release time wraps to 0x100, and the unsigned difference 0x100 - 0xffffff00 is 0x200
    // again, above the 400 ms limit.
    hold (0xffffff00u, 0x200u, left); // 512 ms across the wrap of the 32-bit counter
    EXPECT_FALSE (button.getToggleState());
    EXPECT_EQ (talk, (std::vector<bool> { true, false }));
}

TEST_F (TalkFixture, RightClickAndCtrlClickOnlyAskForTheMenu)
{
    button.setToggleState (true, juce::dontSendNotification);
    const juce::ModifierKeys right { juce::ModifierKeys::rightButtonModifier };
    const juce::ModifierKeys ctrl { juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier };
    hold (100, 50, right);
    hold (200, 900, ctrl);
    EXPECT_EQ (menus, 2);
    // A press that asks for the menu never gets as far as asking learn.
    EXPECT_EQ (intercepts, 0);
    EXPECT_TRUE (talk.empty());
    EXPECT_TRUE (button.getToggleState());
}

TEST_F (TalkFixture, APressTakenByLearnChangesNothing)
{
    intercept = true;
    hold (100, 900, left);
    // Asked once for the whole gesture, not again at the release.
    EXPECT_EQ (intercepts, 1);
    EXPECT_TRUE (talk.empty());
    EXPECT_FALSE (button.getToggleState());
}

TEST_F (TalkFixture, RealMouseEventsBypassTheButtonsOwnClick)
{
    vxtest::MouseDriver mouse (button);
    mouse.down ({ 10.0f, 10.0f });
    mouse.up ({ 10.0f, 10.0f });
    EXPECT_TRUE (button.getToggleState()); // released at once: latched
    EXPECT_EQ (talk, std::vector<bool> { true });
    EXPECT_EQ (clicks, 0);
    EXPECT_EQ (button.getButtonText(), "TALK");
    EXPECT_EQ (button.findColour (juce::TextButton::buttonOnColourId), juce::Colour (0xffd0261f));
}
