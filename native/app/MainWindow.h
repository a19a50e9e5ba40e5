#pragma once
// The main window: the native title bar, the menu bar above the main component and the size
// limits of the console. Its content is made and sized before the window first shows.

#include <juce_gui_basics/juce_gui_basics.h>

namespace vx
{

class MainWindow : public juce::DocumentWindow
{
public:
    static constexpr int kMenuBarHeight = 24;
    // The main component's own limits; the window adds the menu bar and its frame.
    static constexpr int kMinWidth = 1200, kMinHeight = 780, kMaxWidth = 4000, kMaxHeight = 3000;

    explicit MainWindow (const juce::String& name);
    ~MainWindow() override;

    void closeButtonPressed() override;
    void moved() override;
    void resized() override;
    void paint (juce::Graphics&) override;

private:
    // Repaints of this window go out at the meters' rate, not the screen's refresh rate.
    static void paceRepaints();
    // The limits for the frame the window manager gives the window (none before it maps or
    // without a window manager), so that they hold for the content.
    void limitToContent();

    juce::BorderSize<int> limitsFrame { -1 };
    bool hintsAfterFirstPaint = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
};

// Writes a native window's size hints again from its constrainer and its frame (the toolkit
// writes them only when the window is moved or resized).
void rewriteSizeHints (juce::ComponentPeer& peer);

} // namespace vx
