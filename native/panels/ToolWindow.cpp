#include "panels/ToolWindow.h"

#include "ui/Palette.h"

namespace vx
{

ToolWindow::ToolWindow (const juce::String& title, juce::Component* content, std::function<void()> close,
                        bool resizable)
    // The colour is taken now: an open window keeps it through a later theme change.
    : juce::DocumentWindow (title, Col::panel, juce::DocumentWindow::closeButton),
      onClose (std::move (close))
{
    setUsingNativeTitleBar (true);
    setContentOwned (content, true);
    setResizable (resizable, false);
    centreWithSize (getWidth(), getHeight());
    setVisible (true);
}

ToolWindow::~ToolWindow()
{
    onClose = nullptr;
}

void ToolWindow::closeButtonPressed()
{
    // Posted, never run here: the owner deletes this window from the callback.
    if (onClose)
        juce::MessageManager::callAsync (onClose);
}

} // namespace vx
