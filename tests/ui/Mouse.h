#pragma once
// Mouse events for components that are not on screen: built from the desktop's main mouse
// source and handed straight to the component's handlers, as the toolkit's own dispatch would.
#include <juce_gui_basics/juce_gui_basics.h>

namespace juce
{
// The toolkit's own step of its message loop (its plug-in client declares it the same way):
// the tests have no loop running, and a button's click arrives as a posted message.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace vxtest
{
// Runs the messages already posted to the message thread.
inline void pumpMessages()
{
    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
}

// A click through the button's own click path (it needs the pointer over the button to accept
// a mouse release, which a component off screen never has).
inline void click (juce::Button& button)
{
    button.triggerClick();
    pumpMessages();
}

struct MouseDriver
{
    explicit MouseDriver (juce::Component& c) : target (c) {}

    juce::Component& target;
    juce::Point<float> downAt;
    juce::Time downTime { juce::Time::getCurrentTime() };
    juce::ModifierKeys mods { juce::ModifierKeys::leftButtonModifier };

    juce::MouseEvent event (juce::Point<float> at, int clicks = 1, bool dragged = false) const
    {
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods,
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &target, &target,
                                 downTime + juce::RelativeTime::milliseconds (dragged ? 50 : 0), downAt, downTime,
                                 clicks, dragged);
    }

    void down (juce::Point<float> at)
    {
        downAt = at;
        target.mouseDown (event (at));
    }
    void drag (juce::Point<float> at) { target.mouseDrag (event (at, 1, true)); }
    void up (juce::Point<float> at) { target.mouseUp (event (at, 1, true)); }
    void doubleClick (juce::Point<float> at)
    {
        downAt = at;
        target.mouseDoubleClick (event (at, 2));
    }
};
} // namespace vxtest
