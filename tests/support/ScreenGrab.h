#pragma once
// What the X server shows: an area of the test's screen read back as an image, the way a
// person in front of it would see it (other windows included).
#include <juce_graphics/juce_graphics.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace vxtest
{

// An area of an X window as the server shows it: all of the window when the area is empty, and
// the screen (other windows included) when the window is 0. An empty image when there is no
// display or the window is gone.
inline juce::Image grabWindow (unsigned long window, juce::Rectangle<int> area = {})
{
    if (window != 0)
        XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; }); // a window gone meanwhile is no crash
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return {};
    const auto w = window != 0 ? (Window) window : DefaultRootWindow (display);
    if (area.isEmpty())
    {
        XWindowAttributes a {};
        XGetWindowAttributes (display, w, &a);
        area = { a.width, a.height };
    }
    juce::Image image;
    if (! area.isEmpty())
        if (XImage* x = XGetImage (display, w, area.getX(), area.getY(), (unsigned int) area.getWidth(),
                                   (unsigned int) area.getHeight(), AllPlanes, ZPixmap))
        {
            image = juce::Image (juce::Image::RGB, area.getWidth(), area.getHeight(), true);
            for (int y = 0; y < area.getHeight(); ++y)
                for (int px = 0; px < area.getWidth(); ++px)
                {
                    const unsigned long p = XGetPixel (x, px, y);
                    image.setPixelAt (px, y, juce::Colour ((juce::uint8) ((p >> 16) & 0xff), (juce::uint8) ((p >> 8) & 0xff),
                                                           (juce::uint8) (p & 0xff)));
                }
            XDestroyImage (x);
        }
    XCloseDisplay (display);
    return image;
}

// An area of the screen in screen pixels; an empty image when there is no display.
inline juce::Image grabScreen (juce::Rectangle<int> area)
{
    return area.isEmpty() ? juce::Image() : grabWindow (0, area);
}

// Moves the screen's pointer to the top-left corner, off the centred test windows, so that no
// tooltip opens over what a test looks at.
inline void parkPointer()
{
    if (Display* display = XOpenDisplay (nullptr))
    {
        XWarpPointer (display, None, DefaultRootWindow (display), 0, 0, 0, 0, 0, 0);
        XSync (display, False);
        XCloseDisplay (display);
    }
}

} // namespace vxtest

// The toolkit's key class has the name of an X event type.
#ifdef KeyPress
#undef KeyPress
#endif
