/*
 * Wraps a plug-in's editor in a desktop window and leaves closing to a callback posted to its
 * owner.
 */
#include "app/PluginWindow.h"

#include "ui/Palette.h"

namespace vx
{

PluginWindow::PluginWindow (const juce::String& title, juce::AudioProcessorEditor* editor)
    : juce::DocumentWindow (title, Col::panel, juce::DocumentWindow::closeButton)
{
    setUsingNativeTitleBar (true);
    setContentOwned (editor, true);
    setResizable (editor->isResizable(), false);
    // The true passed to setContentOwned has already fitted the window, so this only centres it.
    centreWithSize (getWidth(), getHeight());
    setVisible (true);
}

PluginWindow::~PluginWindow()
{
    onClose = nullptr;
    clearContentComponent(); // the editor goes while its window still exists
}

void PluginWindow::closeButtonPressed()
{
    if (onClose)
        juce::MessageManager::callAsync (onClose);
}

} // namespace vx
