#pragma once
// What the real-run tests look for in a screenshot: that an area shows something drawn, not an
// empty or clipped panel.

#include <juce_graphics/juce_graphics.h>

#include <cmath>

namespace vxtest
{

// Whether any pixel of the area differs in brightness from the background by more than
// `contrast` (0 .. 1).
inline bool hasInk (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background, float contrast)
{
    const float base = background.getPerceivedBrightness();
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (std::abs (image.getPixelAt (x, y).getPerceivedBrightness() - base) > contrast)
                return true;
    return false;
}

// The number of pixels of exactly that colour, such as text drawn in a palette colour.
inline int countColour (const juce::Image& image, juce::Colour colour)
{
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            n += image.getPixelAt (x, y) == colour ? 1 : 0;
    return n;
}

} // namespace vxtest
