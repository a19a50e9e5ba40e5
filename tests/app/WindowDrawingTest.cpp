// The main window as the screen shows it: a pop-up menu leaves the screen when a dialog opens
// from it, and an idle window draws nothing.
#include "app/AppFixture.h"
#include "app/MainWindow.h"
#include "support/MessagePump.h"
#include "support/PaintCount.h"
#include "support/ScreenGrab.h"

using namespace vx;
using vxtest::AppTest;

namespace
{
void savePng (const juce::Image& image, const juce::String& name)
{
    auto file = juce::File (VXTEST_BUILD_DIR).getParentDirectory().getChildFile ("screenshots").getChildFile (name);
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
}

// Mean difference of two images of one size, 0 .. 1 per channel, over the pixels outside `skip`.
double meanDifference (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> skip)
{
    double sum = 0.0;
    int n = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            if (skip.contains (x, y))
                continue;
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            sum += std::abs (p.getFloatRed() - q.getFloatRed()) + std::abs (p.getFloatGreen() - q.getFloatGreen())
                 + std::abs (p.getFloatBlue() - q.getFloatBlue());
            ++n;
        }
    return n > 0 ? sum / (3.0 * n) : 0.0;
}

void sendMouse (juce::Component& top, juce::Point<float> at, bool down, juce::int64& time)
{
    time += 30;
    top.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at,
                                     down ? juce::ModifierKeys::leftButtonModifier : juce::ModifierKeys(),
                                     juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
}
} // namespace

TEST_F (AppTest, APopUpMenuLeavesTheScreenWhenADialogOpensFromIt)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no display";
    vxtest::parkPointer();
    MainWindow window ("Velmo Digital Vorid");
    auto& m = *dynamic_cast<MainComponent*> (window.getContentComponent());
    vxtest::pumpFor (300);

    // A click on channel 1's latency readout opens its menu. A menu closes by itself when the
    // screen's pointer state says so, which a test's events do not set: it is opened again then.
    auto& label = m.strips[0]->latencyLabel;
    const auto at = window.getLocalPoint (&label, label.getLocalBounds().getCentre()).toFloat();
    auto& desktop = juce::Desktop::getInstance();
    juce::Component::SafePointer<juce::Component> menu;
    juce::int64 time = juce::Time::currentTimeMillis();
    for (int attempt = 0; attempt < 3 && menu == nullptr; ++attempt)
    {
        const int before = desktop.getNumComponents();
        sendMouse (window, at, false, time);
        sendMouse (window, at, true, time);
        sendMouse (window, at, false, time);
        ASSERT_TRUE (vxtest::pumpUntil ([&] { return desktop.getNumComponents() > before; }));
        menu = desktop.getComponent (desktop.getNumComponents() - 1);
        vxtest::pumpFor (300);
    }
    ASSERT_NE (menu, nullptr);
    const auto menuArea = menu->getScreenBounds();
    const auto withMenu = vxtest::grabScreen (menuArea);

    // Up takes the last item, the latency overview; Return opens it.
    menu->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::upKey));
    menu->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (vxtest::pumpUntil ([&] { return m.alertWindow != nullptr && m.alertWindow->isShowing(); }));
    vxtest::pumpFor (300);

    // Where the menu was and the dialog is not, the screen shows the window's own drawing.
    const auto shown = vxtest::grabScreen (menuArea);
    savePng (vxtest::grabScreen (window.getScreenBounds()), "dialog-from-menu.png");
    const auto own = window.createComponentSnapshot (window.getLocalArea (nullptr, menuArea), true, 1.0f);
    const auto dialog = m.alertWindow->getScreenBounds().translated (-menuArea.getX(), -menuArea.getY());
    EXPECT_GT (meanDifference (withMenu, own, dialog), 0.02) << "the menu looks unlike the window";
    EXPECT_LT (meanDifference (shown, own, dialog), 0.01) << "the menu's image is still on screen";
    m.alertWindow->exitModalState (0);
    vxtest::pumpFor (100);
}

TEST_F (AppTest, AnIdleWindowPaintsNothingUntilALevelMoves)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no display";
    vxtest::parkPointer();
    MainWindow window ("Velmo Digital Vorid");
    auto& m = *dynamic_cast<MainComponent*> (window.getContentComponent());
    m.stopTimer();
    vxtest::PaintCount count (m);
    // Ticks as the timer gives them; the paints they cause go out with the window's next
    // repaint, which is waited for.
    auto ticks = [&] (int n)
    {
        count.paints = 0;
        for (int i = 0; i < n; ++i)
        {
            m.timerCallback();
            vxtest::pumpFor (33);
        }
        vxtest::pumpFor (150);
        return count.paints;
    };
    vxtest::pumpFor (300);
    // The start's list of other programs' audio refills the input lists when it comes, late on
    // a loaded machine.
    ASSERT_TRUE (vxtest::pumpUntil ([&] { return ! m.appListPending; }, 10000));
    ticks (40); // the meters come to rest

    EXPECT_EQ (ticks (30), 0) << "nothing changes, nothing is drawn";
    m.engine.channel (0).postFaderPeak = 0.5f;
    EXPECT_GE (ticks (1), 1) << "channel 1's level bar rises";
    m.engine.masterCompGr = -6.0f;
    EXPECT_GE (ticks (1), 1) << "the master's gain-reduction bar";
    // The bars fall back and the peak readout lets go of its 2.5 s hold.
    m.engine.masterCompGr = 0.0f;
    ticks (100);
    EXPECT_EQ (ticks (30), 0) << "at rest again";
}
