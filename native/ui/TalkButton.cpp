#include "ui/TalkButton.h"

namespace vx
{

namespace
{
// JUCE counts Ctrl-click as a pop-up click only on macOS; here it is checked explicitly.
bool isMenuClick (const juce::ModifierKeys& mods)
{
    return mods.isPopupMenu() || mods.isRightButtonDown() || mods.isCtrlDown();
}
} // namespace

TalkButton::TalkButton() : juce::TextButton ("TALK")
{
    setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xffd0261f));
}

TalkButton::~TalkButton() = default;

// The base button's own click handling is bypassed: it neither toggles nor fires onClick.
void TalkButton::mouseDown (const juce::MouseEvent& e)
{
    press (e.mods, juce::Time::getMillisecondCounter());
}

void TalkButton::mouseUp (const juce::MouseEvent& e)
{
    release (e.mods, juce::Time::getMillisecondCounter());
}

void TalkButton::press (const juce::ModifierKeys& mods, juce::uint32 now)
{
    if (isMenuClick (mods))
    {
        if (onMenu)
            onMenu();
        return;
    }
    if (onLearnIntercept && onLearnIntercept())
        return;
    pressTime = now;
    const bool on = ! getToggleState();
    pressSwitchedOn = on;
    setToggleState (on, juce::dontSendNotification);
    if (onTalk)
        onTalk (on);
}

void TalkButton::release (const juce::ModifierKeys& mods, juce::uint32 now)
{
    if (isMenuClick (mods) || ! pressSwitchedOn)
        return;
    pressSwitchedOn = false;
    if (now - pressTime <= kLatchMs)
        return; // latched
    setToggleState (false, juce::dontSendNotification);
    if (onTalk)
        onTalk (false);
}

} // namespace vx
