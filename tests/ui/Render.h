#pragma once
// Headless drawing helpers: paint into an image, read pixels back, keep a PNG for people to see.
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <functional>

namespace vxtest
{
inline juce::Image render (int width, int height, const std::function<void (juce::Graphics&)>& paint)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    paint (g);
    return image;
}

// True when every colour channel lies within `tolerance` of the expected colour's.
inline bool near (juce::Colour got, juce::Colour want, int tolerance = 10)
{
    return std::abs (got.getRed() - want.getRed()) <= tolerance
           && std::abs (got.getGreen() - want.getGreen()) <= tolerance
           && std::abs (got.getBlue() - want.getBlue()) <= tolerance
           && std::abs (got.getAlpha() - want.getAlpha()) <= tolerance;
}

inline juce::Colour pixel (const juce::Image& image, float x, float y)
{
    return image.getPixelAt ((int) std::floor (x), (int) std::floor (y));
}

// The brightest pixel of the 3 x 3 block around (x, y): an antialiased thin line may cover
// the pixel under its centre only partly.
inline float brightestAround (const juce::Image& image, float x, float y)
{
    float best = 0.0f;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            best = juce::jmax (best, pixel (image, x + (float) dx, y + (float) dy).getPerceivedBrightness());
    return best;
}

inline int countPixels (const juce::Image& image, const std::function<bool (juce::Colour)>& match)
{
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            n += match (image.getPixelAt (x, y)) ? 1 : 0;
    return n;
}

// build/screenshots beside the test binaries' folder.
inline juce::File screenshotFolder()
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile)
        .getParentDirectory()
        .getParentDirectory()
        .getChildFile ("screenshots");
}

inline bool savePng (const juce::Image& image, const juce::String& name)
{
    const auto folder = screenshotFolder();
    folder.createDirectory();
    const auto file = folder.getChildFile (name);
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    return out.openedOk() && png.writeImageToStream (image, out);
}
} // namespace vxtest
