// MIDI learn switched on in the running console from outside: the built program, its Setup menu
// opened and its "MIDI Learn" item chosen with the pointer as a user does, and the MIDI button lit
// on the screen afterwards. The pointer, not keys: without a window manager the toolkit's menu bar
// takes no keys, and its pop-up acts on the press and release over an item it has seen the
// pointer enter, and not on a release that comes within its first quarter second.
#include "app/AppFixture.h"
#include "app/ConsoleWindow.h"
#include "app/MainWindow.h"
#include "ui/Render.h"

#include <thread>

using namespace vx;

namespace
{
constexpr int kLearnItem = 18; // Setup > "MIDI Learn"

// Where things are in a console of the program's window size, found in this process.
struct Places
{
    juce::Rectangle<int> setupTitle; // in the menu bar
    int learnItemY = 0;              // centre of the item, from the top of the Setup pop-up
    juce::Rectangle<int> midiButton; // in the window, below the menu bar
};

Places placesInAConsole()
{
    Places p;
    MainComponent::readOnly = true;
    {
        MainComponent m;
        m.setSize (1680, 1000);
        p.midiButton = m.btnMidi.getBounds().translated (0, MainWindow::kMenuBarHeight);
        juce::MenuBarComponent bar (&m);
        bar.setBounds (0, 0, 1680, MainWindow::kMenuBarHeight);
        p.setupTitle = bar.getChildComponent (2)->getBounds();

        // The pop-up stacks its items below its border, each as high as the look asks.
        auto& look = juce::LookAndFeel::getDefaultLookAndFeel();
        const juce::PopupMenu::Options options;
        int y = look.getPopupMenuBorderSizeWithOptions (options);
        const auto setup = m.getMenuForIndex (2, "Setup");
        for (juce::PopupMenu::MenuItemIterator it (setup); it.next();)
        {
            const auto& item = it.getItem();
            int w = 0, h = 0;
            look.getIdealPopupMenuItemSizeWithOptions (item.text, item.isSeparator, 0, w, h, options);
            if (item.itemID == kLearnItem)
            {
                p.learnItemY = y + h / 2;
                break;
            }
            y += h;
        }
        bar.setModel (nullptr);
    }
    MainComponent::readOnly = false;
    return p;
}

void moveTo (juce::Point<int> p)
{
    vxtest::run ({ "xdotool", "mousemove", juce::String (p.x), juce::String (p.y) });
}

// The pointer comes to a point in two steps, as a hand's does: the toolkit lights what is under
// it when it sees it move.
void glideTo (juce::Point<int> p)
{
    moveTo (p.translated (-6, 0));
    std::this_thread::sleep_for (std::chrono::milliseconds (80));
    moveTo (p);
    std::this_thread::sleep_for (std::chrono::milliseconds (150));
}

void clickHere()
{
    vxtest::run ({ "xdotool", "click", "1" });
}

bool isLit (const juce::Image& window, juce::Rectangle<int> button)
{
    // Inside the rounded fill, away from the outline and the text.
    const auto c = window.getPixelAt (button.getX() + 5, button.getY() + 5);
    const auto on = juce::Colour (0xff0b8fd0);
    return std::abs (c.getRed() - on.getRed()) < 24 && std::abs (c.getGreen() - on.getGreen()) < 24
           && std::abs (c.getBlue() - on.getBlue()) < 24;
}
} // namespace

TEST (MidiRun, MidiLearnChosenFromTheSetupMenuLightsTheMidiButton)
{
    if (std::getenv ("DISPLAY") == nullptr || vxtest::run ({ "xdotool", "version" }).isEmpty())
        GTEST_SKIP() << "no display or no xdotool";
    vxtest::AppHome home;
    const auto places = placesInAConsole();
    ASSERT_GT (places.learnItemY, 0);

    juce::ChildProcess program;
    ASSERT_TRUE (program.start (juce::StringArray { VXTEST_APP }, 0));
    vxtest::ConsoleWindow window;
    ASSERT_TRUE (window.find());
    // The program places its window once more while it starts; its place is kept from then on.
    juce::Rectangle<int> at, seen;
    ASSERT_TRUE (vxtest::waitFor ([&] {
        seen = at;
        at = window.bounds();
        return ! at.isEmpty() && at == seen;
    }, 20000));
    std::this_thread::sleep_for (std::chrono::milliseconds (500));
    ASSERT_FALSE (isLit (window.shot(), places.midiButton)) << "learn mode is off at start";

    // Other tests' windows and pointers may share the screen: a menu closed by someone else
    // before the choice is opened again, as long as learn mode has not come on.
    bool lit = false;
    for (int attempt = 0; attempt < 3 && ! lit; ++attempt)
    {
        vxtest::run ({ "xdotool", "windowraise", window.id });
        glideTo (at.getPosition() + places.setupTitle.getCentre());
        clickHere();
        juce::String menu;
        if (! vxtest::waitFor ([&] { return (menu = vxtest::menuWindow()).isNotEmpty(); }, 3000))
            continue;
        const auto popup = vxtest::windowBounds (menu);
        std::this_thread::sleep_for (std::chrono::milliseconds (300)); // past its first quarter second
        const juce::Point<int> item { popup.getX() + 40, popup.getY() + places.learnItemY };
        const auto unlit = vxtest::grabScreen ({ item.x - 30, item.y, 1, 1 }).getPixelAt (0, 0);
        glideTo (item);
        // The menu open over the console, its item lit under the pointer.
        vxtest::waitFor ([&] { return vxtest::grabScreen ({ item.x - 30, item.y, 1, 1 }).getPixelAt (0, 0) != unlit; }, 2000);
        vxtest::savePng (vxtest::grabScreen (at.getUnion (popup)), "console-setup-menu-midi-learn.png");
        clickHere();
        vxtest::waitFor ([] { return vxtest::menuWindow().isEmpty(); }, 3000);
        lit = vxtest::waitFor ([&] { return isLit (window.shot(), places.midiButton); }, 3000);
    }
    std::this_thread::sleep_for (std::chrono::milliseconds (500)); // where the menu was is drawn again
    vxtest::savePng (window.shot(), "console-midi-learn-on.png");
    EXPECT_TRUE (lit) << "the MIDI button shows learn mode on";
    program.kill();
}
