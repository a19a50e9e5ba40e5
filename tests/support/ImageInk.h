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

// The contrast ratio of two colours by their relative luminance (WCAG): 1 for equal colours,
// 21 for black on white; small text wants at least 4.5.
inline double contrastRatio (juce::Colour a, juce::Colour b)
{
    const auto luminance = [] (juce::Colour c)
    {
        const auto lin = [] (juce::uint8 v)
        {
            const double s = v / 255.0;
            return s <= 0.03928 ? s / 12.92 : std::pow ((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * lin (c.getRed()) + 0.7152 * lin (c.getGreen()) + 0.0722 * lin (c.getBlue());
    };
    const double la = luminance (a), lb = luminance (b);
    return (juce::jmax (la, lb) + 0.05) / (juce::jmin (la, lb) + 0.05);
}

// Whether everything drawn in the area stays within the disabled look: no pixel brighter than
// the dim ink and none coloured more than it is (a live button's colour, a filled bar, bright
// text all fail). Returns the first offending point, or {-1, -1} when there is none.
inline juce::Point<int> firstLivePixel (const juce::Image& image, juce::Rectangle<int> area, juce::Colour dimInk)
{
    const auto chroma = [] (juce::Colour c)
    {
        return juce::jmax (c.getRed(), c.getGreen(), c.getBlue()) - juce::jmin (c.getRed(), c.getGreen(), c.getBlue());
    };
    const float brightest = dimInk.getPerceivedBrightness() + 0.02f;
    const int colourful = chroma (dimInk) + 8;
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            if (c.getPerceivedBrightness() > brightest || chroma (c) > colourful)
                return { x, y };
        }
    return { -1, -1 };
}

} // namespace vxtest
