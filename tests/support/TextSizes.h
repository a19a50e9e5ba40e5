#pragma once
// How big text really comes out on screen: a software renderer that notes, for every glyph it
// draws, the font height times the scale in force (a scaled strip's text is smaller than its
// font says) and where the glyph lands.

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace vxtest
{

struct DrawnGlyph
{
    float height;                // pixels on the image
    juce::Point<float> at;       // where on the image (the glyph's origin on its baseline)
    juce::String typeface;
    juce::Colour ink;            // transparent when drawn with a gradient
    juce::Colour ground;         // the image under the glyph's middle before it was drawn
};

class GlyphRecorder : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    explicit GlyphRecorder (const juce::Image& target)
        : juce::LowLevelGraphicsSoftwareRenderer (target), image (target)
    {
    }

    void drawGlyph (int glyphNumber, const juce::AffineTransform& t) override
    {
        if (! isClipEmpty())
        {
            const auto full = stack->transform.getTransformWith (t);
            const auto& font = getFont();
            const float h = font.getHeight() * std::sqrt (std::abs (full.getDeterminant()));
            const auto origin = juce::Point<float> (0.0f, 0.0f).transformedBy (full);
            const auto middle = (origin + juce::Point<float> (0.3f * h, -0.3f * h)).roundToInt();
            const auto& fill = stack->fillType;
            glyphs.push_back ({ h, origin, font.getTypefaceName(),
                                fill.isColour() ? fill.colour.withMultipliedAlpha (fill.getOpacity()) : juce::Colour(),
                                image.getBounds().contains (middle) ? image.getPixelAt (middle.x, middle.y) : juce::Colour() });
        }
        juce::LowLevelGraphicsSoftwareRenderer::drawGlyph (glyphNumber, t);
    }

    std::vector<DrawnGlyph> glyphs;

private:
    juce::Image image;
};

// Paints the component with its children into an image of its size and returns every glyph
// drawn on the way.
inline std::vector<DrawnGlyph> glyphsOf (juce::Component& c, juce::Image* picture = nullptr)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()), true);
    GlyphRecorder recorder (image);
    {
        juce::Graphics g (recorder);
        c.paintEntireComponent (g, true);
    }
    if (picture != nullptr)
        *picture = image;
    return recorder.glyphs;
}

} // namespace vxtest
