#include "app/MainWindow.h"

#include "app/MainComponent.h"

namespace vx
{

MainWindow::MainWindow (const juce::String& name)
    : juce::DocumentWindow (name, juce::Colour (0xff0b0d11), juce::DocumentWindow::allButtons, false)
{
    // Not on the desktop yet: a native window made now would show empty while the console
    // starts, and every later style change would make it again.
    paceRepaints();
    setUsingNativeTitleBar (true);
    auto* content = new MainComponent();
    setMenuBar (content, kMenuBarHeight);
    setContentOwned (content, true);
    setResizable (true, true);
    limitToContent();
    centreWithSize (getWidth(), getHeight());
    addToDesktop();
    limitToContent();
    setVisible (true);
}

MainWindow::~MainWindow()
{
    setMenuBar (nullptr);
    clearContentComponent();
}

void MainWindow::closeButtonPressed()
{
    if (auto* app = juce::JUCEApplication::getInstance())
        app->systemRequestedQuit();
}

void MainWindow::moved()
{
    juce::DocumentWindow::moved();
    paceRepaints();
    limitToContent();
}

void MainWindow::resized()
{
    juce::DocumentWindow::resized();
    paceRepaints();
    limitToContent();
}

void MainWindow::paceRepaints()
{
    // The toolkit draws what changed at the screen's refresh rate (100 Hz where the screen
    // reports none), waking the program that often even when nothing changed: most of what an
    // idle window costs. The meters change at the main timer's rate, so repaints go out at that
    // rate too. A native window takes the rate when it is made or placed; the toolkit's list of
    // screens is made anew when the screens change, so it is looked at again on every move.
    constexpr double kRepaintHz = 1000.0 / 33.0;
    for (auto& display : const_cast<juce::Displays&> (juce::Desktop::getInstance().getDisplays()).displays)
        if (display.verticalFrequencyHz.value_or (0.0) <= 0.0 || *display.verticalFrequencyHz > kRepaintHz)
            display.verticalFrequencyHz = kRepaintHz;
}

void MainWindow::paint (juce::Graphics& g)
{
    juce::DocumentWindow::paint (g);
    // Before its first paint the toolkit places the native window once more, which writes its
    // size hints without the limits; they are written again once that paint is done.
    if (hintsAfterFirstPaint)
        return;
    hintsAfterFirstPaint = true;
    juce::Component::SafePointer<MainWindow> self (this);
    juce::MessageManager::callAsync ([self]
    {
        if (self != nullptr)
            if (auto* peer = self->getPeer())
                rewriteSizeHints (*peer);
    });
}

void MainWindow::limitToContent()
{
    auto* peer = getPeer();
    const auto known = peer != nullptr ? peer->getFrameSizeIfPresent() : juce::ComponentPeer::OptionalBorderSize();
    const auto frame = known ? *known : juce::BorderSize<int>();
    // A window put on the desktop after its limits were set has a native window without them.
    const bool peerLimited = peer == nullptr || peer->getConstrainer() == getConstrainer();
    if (frame == limitsFrame && peerLimited)
        return;
    limitsFrame = frame;

    // The toolkit counts the frame into the limits and takes it off again for the window
    // manager's hints.
    const int extraW = frame.getLeftAndRight(), extraH = kMenuBarHeight + frame.getTopAndBottom();
    setResizeLimits (kMinWidth + extraW, kMinHeight + extraH, kMaxWidth + extraW, kMaxHeight + extraH);
    if (peer != nullptr)
    {
        peer->setConstrainer (getConstrainer());
        rewriteSizeHints (*peer);
    }
}

} // namespace vx
