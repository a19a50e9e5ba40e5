#pragma once
// The program-wide palette. Painters read these colours at paint time, so a theme, which
// rewrites some of them in place, shows with the next repaint.

#include <juce_graphics/juce_graphics.h>

namespace vx
{

struct Col
{
    Col() = delete;

    // Surfaces, darkest first, then the outline colour.
    static juce::Colour bg, panel, panel2, panel3, line;
    // Text shades, strongest first.
    static juce::Colour text, muted, dim;
    // Signal colours; accent, orange and amber follow the theme.
    static juce::Colour accent, orange, blue, green, purple, cyan, pink, red, yellow, violet, amber;

    // Built-in theme 0..5; negative indices give theme 0, indices above 5 (the custom theme 6
    // included) change nothing.
    static void applyTheme (int index);
};

// A channel's colour: its own colour text (hex RGB, "#" allowed) when it has one, else the colour
// of its source type ("mic", "loopback", "guest", anything else).
juce::Colour channelColour (const juce::String& colourText, const juce::String& type);

} // namespace vx
