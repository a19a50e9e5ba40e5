#pragma once
// The built console seen from outside: its window found by title with xdotool, clicked with
// xdotool, asked to close as a window manager would, and photographed from the X server; its
// pop-up menus, which are windows of their own, found and photographed on the screen.
#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <functional>
#include <thread>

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

// A picture of an X window's area (all of it when the area is empty), taken from the server.
inline juce::Image grab (unsigned long window, juce::Rectangle<int> area)
{
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; }); // a window gone meanwhile is no crash
    Display* d = XOpenDisplay (nullptr);
    if (d == nullptr)
        return {};
    const auto w = window != 0 ? (Window) window : DefaultRootWindow (d);
    if (area.isEmpty())
    {
        XWindowAttributes a {};
        XGetWindowAttributes (d, w, &a);
        area = { a.width, a.height };
    }
    juce::Image image;
    if (auto* x = XGetImage (d, w, area.getX(), area.getY(), (unsigned) area.getWidth(), (unsigned) area.getHeight(), AllPlanes, ZPixmap))
    {
        image = juce::Image (juce::Image::RGB, area.getWidth(), area.getHeight(), true);
        for (int y = 0; y < area.getHeight(); ++y)
            for (int px = 0; px < area.getWidth(); ++px)
            {
                const auto v = XGetPixel (x, px, y);
                image.setPixelAt (px, y, juce::Colour ((juce::uint8) (v >> 16), (juce::uint8) (v >> 8), (juce::uint8) v));
            }
        XDestroyImage (x);
    }
    XCloseDisplay (d);
    return image;
}

// A part of the screen as it shows now, pop-up windows above others included.
inline juce::Image screenShot (juce::Rectangle<int> area)
{
    return grab (0, area);
}

// A window's place on the screen, from xdotool; empty when it is gone.
inline juce::Rectangle<int> windowBounds (const juce::String& windowId)
{
    juce::StringPairArray shell;
    for (auto& line : juce::StringArray::fromLines (run ({ "xdotool", "getwindowgeometry", "--shell", windowId })))
        shell.set (line.upToFirstOccurrenceOf ("=", false, false), line.fromFirstOccurrenceOf ("=", false, false));
    return { shell["X"].getIntValue(), shell["Y"].getIntValue(), shell["WIDTH"].getIntValue(), shell["HEIGHT"].getIntValue() };
}

// The newest visible pop-up menu (the toolkit names its menu windows "menu"), or "".
inline juce::String menuWindow()
{
    const auto ids = juce::StringArray::fromLines (run ({ "xdotool", "search", "--onlyvisible", "--name", "^menu$" }));
    return ids.isEmpty() ? juce::String() : ids[ids.size() - 1];
}

// The console's window: found by its title with xdotool, clicked with xdotool, closed with the
// window manager's delete request and photographed from the server.
struct ConsoleWindow
{
    juce::String id;

    bool find()
    {
        return waitFor ([this] {
            // The program replaces its first small window: the console's is the wide one.
            for (auto w : juce::StringArray::fromLines (run ({ "xdotool", "search", "--onlyvisible", "--name", "^Velmo Digital Vorid$" })))
            {
                const auto geometry = run ({ "xdotool", "getwindowgeometry", w });
                const int width = geometry.fromFirstOccurrenceOf ("Geometry: ", false, false).getIntValue();
                if (width >= 1200)
                {
                    id = w;
                    return true;
                }
            }
            return false;
        }, 20000);
    }
    // A click at a point of the window's content, below its 24 px menu bar.
    void click (int x, int y) const
    {
        // Other tests' windows share the screen: the console comes to the top first, so that
        // the click lands on it.
        run ({ "xdotool", "windowraise", id });
        run ({ "xdotool", "mousemove", "--window", id, juce::String (x), juce::String (y + 24), "click", "1" });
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
        return grab ((unsigned long) id.getLargeIntValue(), {});
    }
    // The screen where the window is, with what lies over it (an open pop-up menu).
    juce::Image screenShot() const { return vxtest::screenShot (bounds()); }
    // The window's place on the screen.
    juce::Rectangle<int> bounds() const { return windowBounds (id); }
};

} // namespace vxtest
