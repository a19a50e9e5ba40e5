#pragma once
// Counts the real paints of a component on screen: the toolkit hands every painted image of a
// component with an effect to that effect, which here draws it unchanged. Putting the effect
// on repaints the component once: count from after that paint.
#include <juce_gui_basics/juce_gui_basics.h>

namespace vxtest
{

struct PaintCount : juce::ImageEffectFilter
{
    explicit PaintCount (juce::Component& c) : comp (c) { comp.setComponentEffect (this); }
    ~PaintCount() override { comp.setComponentEffect (nullptr); }

    void applyEffect (juce::Image& image, juce::Graphics& g, float scale, float alpha) override
    {
        ++paints;
        g.setOpacity (alpha);
        g.drawImage (image, image.getBounds().toFloat() / scale);
    }

    juce::Component& comp;
    int paints = 0;
};

} // namespace vxtest
