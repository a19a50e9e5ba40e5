#pragma once
// The talkback switch: a short click latches it on (the next press turns it off), a press held
// longer than 400 ms talks only while held. Right-click or Ctrl-click asks for the owner's menu;
// a press that MIDI learn takes changes nothing. It reports through callbacks only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vx
{

class TalkButton : public juce::TextButton
{
public:
    static constexpr juce::uint32 kLatchMs = 400;

    TalkButton();
    ~TalkButton() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    // The same two steps with the millisecond counter given (the overrides read the toolkit's).
    void press (const juce::ModifierKeys& mods, juce::uint32 nowMs);
    void release (const juce::ModifierKeys& mods, juce::uint32 nowMs);

    std::function<void (bool on)> onTalk;
    std::function<void()> onMenu;
    std::function<bool()> onLearnIntercept; // true when it took the press
    juce::uint32 pressTime = 0;
    bool pressSwitchedOn = false;
};

} // namespace vx
