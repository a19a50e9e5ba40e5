#pragma once
// The window of one hosted plug-in's own editor. It owns the editor, so deleting the window
// deletes the editor with it; its owner deletes it before the plug-in goes.
#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace vx
{

class PluginWindow : public juce::DocumentWindow
{
public:
    // Native title bar and a close button only; sized to the editor, resizable exactly when the
    // editor says so, centred and shown.
    PluginWindow (const juce::String& title, juce::AudioProcessorEditor* editor);
    ~PluginWindow() override;

    // Posts `onClose` to the message loop and does nothing else: the owner deletes this window
    // from there, after the click has been handled.
    void closeButtonPressed() override;

    std::function<void()> onClose;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginWindow)
};

} // namespace vx
