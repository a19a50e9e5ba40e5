// The tool window: its size comes from the content once, it sits centred, and its close
// button only posts the owner's callback, so the owner can delete it there.
#include "panels/ToolWindow.h"
#include "support/MessagePump.h"
#include "ui/Palette.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

using namespace vx;

namespace
{
std::unique_ptr<juce::Component> sized (int w, int h)
{
    auto c = std::make_unique<juce::Component>();
    c->setSize (w, h);
    return c;
}
} // namespace

TEST (ToolWindow, ContentSizesTheWindowOnceAndTheWindowSitsCentred)
{
    auto* content = sized (520, 300).release();
    ToolWindow w ("Diagnostics", content, [] {}, false);

    EXPECT_TRUE (w.isVisible());
    EXPECT_EQ (w.getContentComponent(), content);
    EXPECT_EQ (content->getWidth(), 520);
    EXPECT_EQ (content->getHeight(), 300);
    EXPECT_FALSE (w.isResizable());
    EXPECT_EQ (w.getBackgroundColour(), Col::panel);
    // The native title bar lies outside: the window is exactly its content.
    EXPECT_TRUE (w.isUsingNativeTitleBar());
    EXPECT_EQ (w.getLocalBounds(), juce::Rectangle<int> (0, 0, 520, 300));
    EXPECT_EQ (content->getBounds(), w.getLocalBounds());
    const int flags = w.getDesktopWindowStyleFlags();
    EXPECT_NE (flags & juce::ComponentPeer::windowHasCloseButton, 0);
    EXPECT_EQ (flags & (juce::ComponentPeer::windowHasMinimiseButton | juce::ComponentPeer::windowHasMaximiseButton), 0);

    const auto area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    EXPECT_NEAR (w.getBounds().getCentreX(), area.getCentreX(), 1);
    EXPECT_NEAR (w.getBounds().getCentreY(), area.getCentreY(), 1);

    // A later theme change leaves an open window's background alone.
    const auto before = Col::panel;
    Col::applyTheme (1);
    EXPECT_EQ (w.getBackgroundColour(), before);
    Col::applyTheme (0);

    ToolWindow r ("Routing", sized (400, 200).release(), [] {}, true);
    EXPECT_TRUE (r.isResizable());
    // Resizable from its borders only: no corner resizer among the window's children.
    for (auto* child : r.getChildren())
        EXPECT_EQ (dynamic_cast<juce::ResizableCornerComponent*> (child), nullptr);
}

TEST (ToolWindow, CloseButtonPostsTheCallbackAndTheOwnerDeletesTheWindow)
{
    // The owner keeps its windows in a map and looks the window up in the callback, as the main
    // component does per insert slot.
    std::map<int, std::unique_ptr<ToolWindow>> windows;
    int calls = 0, deleted = 0;
    auto onClose = [&] {
        ++calls;
        if (windows.erase (7) > 0)
            ++deleted;
    };
    windows[7] = std::make_unique<ToolWindow> ("Editor", sized (300, 200).release(), onClose, false);

    windows[7]->closeButtonPressed();
    windows[7]->closeButtonPressed();
    EXPECT_EQ (calls, 0) << "nothing runs inside the press";
    EXPECT_EQ (windows.count (7), 1u);

    vxtest::pumpUntil ([&] { return calls == 2; }, 2000);
    EXPECT_EQ (calls, 2);
    EXPECT_EQ (deleted, 1) << "the second call finds the window gone";
    EXPECT_TRUE (windows.empty());
}

TEST (ToolWindow, AnEmptyCloseCallbackKeepsTheWindowOpen)
{
    ToolWindow w ("Pads", sized (200, 100).release(), {}, false);
    w.closeButtonPressed();
    vxtest::pumpFor (50);
    EXPECT_TRUE (w.isVisible());
    EXPECT_TRUE (w.isOnDesktop());
}
