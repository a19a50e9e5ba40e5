#pragma once
// What the X server shows: an area of the test's screen read back as an image, the way a
// person in front of it would see it (other windows included).
#include <juce_graphics/juce_graphics.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace vxtest
{

// An area of the root window in screen pixels; an empty image when there is no display.
inline juce::Image grabScreen (juce::Rectangle<int> area)
{
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr || area.isEmpty())
    {
        if (display != nullptr)
            XCloseDisplay (display);
        return {};
    }
    juce::Image image (juce::Image::RGB, area.getWidth(), area.getHeight(), true);
    if (XImage* x = XGetImage (display, DefaultRootWindow (display), area.getX(), area.getY(),
                               (unsigned int) area.getWidth(), (unsigned int) area.getHeight(), AllPlanes, ZPixmap))
    {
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
