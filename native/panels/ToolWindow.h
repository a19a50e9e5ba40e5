#pragma once
// The window every tool panel and per-slot editor opens in. Its owner keeps and deletes it;
// the close button only posts the owner's callback, so the owner may delete the window (and
// the button being pressed) safely from there.
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vx
{

class ToolWindow : public juce::DocumentWindow
{
public:
    // Takes ownership of `content`, whose current size sets the window's size once.
    ToolWindow (const juce::String& title, juce::Component* content, std::function<void()> onClose,
                bool resizable);
    ~ToolWindow() override;

    void closeButtonPressed() override;

private:
    std::function<void()> onClose;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToolWindow)
};

} // namespace vx
