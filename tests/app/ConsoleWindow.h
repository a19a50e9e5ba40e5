#pragma once
// The built console seen from outside: its windows found by title with xdotool, clicked with
// xdotool, asked to close as a window manager would and photographed from the X server; its
// pop-up menus, which are windows of their own, found, photographed on the screen, read by the
// rows their pictures show and chosen with the pointer.
#include <juce_gui_basics/juce_gui_basics.h>

#include "support/ScreenGrab.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace vxtest
{
inline juce::String run (const juce::StringArray& command)
{
    juce::ChildProcess p;
    if (! p.start (command))
        return {};
    auto out = p.readAllProcessOutput();
    p.waitForProcessToFinish (10000);
    return out.trim();
}

inline bool waitFor (const std::function<bool()>& condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
    }
    return true;
}

// A window's place on the screen, from xdotool; empty when it is gone.
inline juce::Rectangle<int> windowBounds (const juce::String& windowId)
{
    juce::StringPairArray shell;
    for (auto& line : juce::StringArray::fromLines (run ({ "xdotool", "getwindowgeometry", "--shell", windowId })))
        shell.set (line.upToFirstOccurrenceOf ("=", false, false), line.fromFirstOccurrenceOf ("=", false, false));
    return { shell["X"].getIntValue(), shell["Y"].getIntValue(), shell["WIDTH"].getIntValue(), shell["HEIGHT"].getIntValue() };
}

// A window of the program on the X server, known by its id: its place on the screen, a click
// into it, the close request a window manager sends, and its picture.
struct XWindow
{
    juce::String id;

    bool exists() const { return id.isNotEmpty(); }

    // Where it is on the screen (without a window manager, where the program put it).
    juce::Rectangle<int> bounds() const { return windowBounds (id); }
    // A click at a point of the window.
    void clickAt (int x, int y) const
    {
        // Other windows share the screen: this one comes to the top first, so that the click
        // lands on it.
        run ({ "xdotool", "windowraise", id });
        run ({ "xdotool", "mousemove", "--window", id, juce::String (x), juce::String (y), "click", "1" });
    }
    void close() const
    {
        Display* d = XOpenDisplay (nullptr);
        if (d == nullptr)
            return;
        XEvent e {};
        e.xclient.type = ClientMessage;
        e.xclient.window = (Window) id.getLargeIntValue();
        e.xclient.message_type = XInternAtom (d, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = (long) XInternAtom (d, "WM_DELETE_WINDOW", False);
        XSendEvent (d, e.xclient.window, False, NoEventMask, &e);
        XCloseDisplay (d);
    }
    juce::Image shot() const
    {
        run ({ "xdotool", "windowraise", id }); // what covers it would be in the picture
        return grabWindow ((unsigned long) id.getLargeIntValue());
    }
    // The screen where the window is, with what lies over it (an open pop-up menu).
    juce::Image screenShot() const { return grabScreen (bounds()); }
};

// A picture of the window once two in a row are the same: areas that a closed menu or window
// uncovered are painted again by then. The last picture when it never settles.
inline juce::Image settledShot (const XWindow& window, int timeoutMs = 3000)
{
    juce::Image last, now;
    const auto same = [] (const juce::Image& a, const juce::Image& b)
    {
        if (! a.isValid() || a.getBounds() != b.getBounds())
            return false;
        const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly), db (b, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < a.getHeight(); ++y)
            if (std::memcmp (da.getLinePointer (y), db.getLinePointer (y), (size_t) (a.getWidth() * da.pixelStride)) != 0)
                return false;
        return true;
    };
    waitFor ([&] {
        last = std::exchange (now, window.shot());
        return same (last, now);
    }, timeoutMs);
    return now;
}

// The console's window: found by its title, clicked below its 24 px menu bar.
struct ConsoleWindow : XWindow
{
    bool find()
    {
        return waitFor ([this] {
            // The program replaces its first small window: the console's is the wide one.
            for (auto w : juce::StringArray::fromLines (run ({ "xdotool", "search", "--onlyvisible", "--name", "^Velmo Digital Vorid$" })))
                if (XWindow { w }.bounds().getWidth() >= 1200)
                {
                    id = w;
                    return true;
                }
            return false;
        }, 20000);
    }
    // A click at a point of the window's content, below its 24 px menu bar.
    void click (int x, int y) const { clickAt (x, y + 24); }
};

// A bare X server has no window manager: the close protocol's atoms are made before the
// program starts, so that it offers them on its windows. The connection stays open while this
// lives: the server would forget them with its last client.
struct CloseProtocolAtoms
{
    std::unique_ptr<Display, int (*) (Display*)> display { XOpenDisplay (nullptr), XCloseDisplay };

    CloseProtocolAtoms()
    {
        if (display != nullptr)
            for (const char* atom : { "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "_NET_WM_PING" })
                XInternAtom (display.get(), atom, False);
    }
    bool made() const { return display != nullptr; }
};

// The visible windows of that exact title (the program's pop-up menus are titled "menu").
inline juce::StringArray windowsTitled (const juce::String& title)
{
    juce::String pattern ("^");
    for (auto c : title)
        pattern << (juce::String (".^$*+?()[]{}|\\").containsChar (c) ? "\\" : "") << juce::String::charToString (c);
    return juce::StringArray::fromLines (run ({ "xdotool", "search", "--onlyvisible", "--name", pattern + "$" }));
}

// The newest visible pop-up menu, or "".
inline juce::String menuWindow()
{
    const auto ids = windowsTitled ("menu");
    return ids.isEmpty() ? juce::String() : ids[ids.size() - 1];
}

// The window of that title once it shows; no id when it did not within the time.
inline XWindow waitForWindow (const juce::String& title, int timeoutMs = 10000)
{
    XWindow found;
    waitFor ([&] {
        found.id = windowsTitled (title)[0];
        return found.exists();
    }, timeoutMs);
    return found;
}

inline bool waitUntilGone (const juce::String& title, int timeoutMs = 10000)
{
    return waitFor ([&] { return windowsTitled (title).isEmpty(); }, timeoutMs);
}

// The pointer moved as a hand moves it: there, and after a moment a little further. Menus
// light their items on movement, and open a sub-menu once the pointer rested on its item.
inline void pointAt (juce::Point<int> screen)
{
    run ({ "xdotool", "mousemove", juce::String (screen.x), juce::String (screen.y) });
    std::this_thread::sleep_for (std::chrono::milliseconds (150));
    run ({ "xdotool", "mousemove", juce::String (screen.x + 2), juce::String (screen.y) });
    std::this_thread::sleep_for (std::chrono::milliseconds (150));
}

// A click where the pointer was brought; a menu takes no click in its first 250 ms.
inline void pointAndClick (juce::Point<int> screen)
{
    pointAt (screen);
    run ({ "xdotool", "click", "1" });
}

// A pop-up menu that was not open before: the newest "menu" window not in `before`.
inline XWindow waitForNewMenu (const juce::StringArray& before, int timeoutMs = 5000)
{
    XWindow menu;
    waitFor ([&] {
        for (const auto& w : windowsTitled ("menu"))
            if (! before.contains (w))
                menu.id = w;
        return menu.exists();
    }, timeoutMs);
    return menu;
}

// The rows of a menu's picture that carry text, top to bottom: its items and section headers.
// Separators (a line of a pixel or two) and the borders are left out. The background is the
// picture's most common colour.
inline std::vector<juce::Range<int>> menuRows (const juce::Image& menu)
{
    std::map<juce::uint32, int> counts;
    for (int y = 0; y < menu.getHeight(); ++y)
        for (int x = 0; x < menu.getWidth(); ++x)
            ++counts[menu.getPixelAt (x, y).getARGB()];
    juce::uint32 background = 0;
    int most = 0;
    for (const auto& [colour, n] : counts)
        if (n > most)
        {
            most = n;
            background = colour;
        }
    const float base = juce::Colour (background).getPerceivedBrightness();

    std::vector<juce::Range<int>> rows;
    int start = -1;
    const auto endRow = [&] (int y)
    {
        if (start >= 0 && y - start >= 4)
            rows.emplace_back (start, y);
        start = -1;
    };
    for (int y = 3; y < menu.getHeight() - 3; ++y)
    {
        int ink = 0;
        for (int x = 4; x < menu.getWidth() - 4; ++x)
            ink += std::abs (menu.getPixelAt (x, y).getPerceivedBrightness() - base) > 0.25f ? 1 : 0;
        if (ink >= 2 && start < 0)
            start = y;
        else if (ink < 2)
            endRow (y);
    }
    endRow (menu.getHeight() - 3);
    return rows;
}

// The screen point in the middle of a row of a menu.
inline juce::Point<int> rowCentre (const XWindow& menu, juce::Range<int> row)
{
    const auto b = menu.bounds();
    return { b.getX() + b.getWidth() / 2, b.getY() + (row.getStart() + row.getEnd()) / 2 };
}

} // namespace vxtest
