/*
 * Holds the shared palette as mutable statics and picks channel colours from it. applyTheme
 * overwrites the accent, surface, line and text colours in place, while the remaining signal
 * colours keep their values. Colours already copied elsewhere, such as widget colour ids, don't
 * follow until they are written again.
 */
#include "ui/Palette.h"

namespace vx
{

// Start values: theme 0.
juce::Colour Col::bg { 0xff0b0d11 };
juce::Colour Col::panel { 0xff12151b };
juce::Colour Col::panel2 { 0xff171b22 };
juce::Colour Col::panel3 { 0xff1d222b };
juce::Colour Col::line { 0xff262c36 };
juce::Colour Col::text { 0xffd7dce4 };
juce::Colour Col::muted { 0xff7d8696 };
juce::Colour Col::dim { 0xff545c6a };
juce::Colour Col::accent { 0xffffb020 };
juce::Colour Col::orange { 0xfff08a1c };
juce::Colour Col::blue { 0xff3b97ff };
juce::Colour Col::green { 0xff2cc46a };
juce::Colour Col::purple { 0xff9a6bff };
juce::Colour Col::cyan { 0xff2ec5ff };
juce::Colour Col::pink { 0xffff4fa3 };
juce::Colour Col::red { 0xffff3b30 };
juce::Colour Col::yellow { 0xffffd52e };
juce::Colour Col::violet { 0xffa881ff };
juce::Colour Col::amber { 0xffff9f43 };

void Col::applyTheme (int index)
{
    // Columns: accent, amber, orange, bg, panel, panel2, panel3, line.
    static constexpr juce::uint32 th[6][8] = {
        { 0xffffb020, 0xffff9f43, 0xfff08a1c, 0xff0b0d11, 0xff12151b, 0xff171b22, 0xff1d222b, 0xff262c36 }, // Velmo Amber
        { 0xff3bb7ff, 0xff52c7ff, 0xff2b8cf0, 0xff0a0e14, 0xff10161f, 0xff151c27, 0xff1b2431, 0xff243042 }, // Ocean Blue
        { 0xff2fd685, 0xff58e0a0, 0xff1fb36c, 0xff0a100d, 0xff111813, 0xff161f19, 0xff1c2720, 0xff26332a }, // Emerald
        { 0xffb08cff, 0xffc4a6ff, 0xff9a6bff, 0xff0d0b14, 0xff14111d, 0xff1a1625, 0xff211c2e, 0xff2c253b }, // Purple Night
        { 0xffff5a52, 0xffff7b6b, 0xffe8453c, 0xff110b0b, 0xff1a1212, 0xff211717, 0xff291d1d, 0xff352626 }, // Crimson
        { 0xffd8dde6, 0xffc2c8d2, 0xffa9b1be, 0xff0c0c0d, 0xff141516, 0xff1a1b1d, 0xff212224, 0xff2c2d30 }, // Graphite
    };
    // Leaves before anything is written, so colours set for a custom theme survive the call.
    if (index > 5)
        return;

    // A custom theme may have changed the text shades; every built-in theme uses these.
    text = juce::Colour (0xffd7dce4);
    muted = juce::Colour (0xff7d8696);
    dim = juce::Colour (0xff545c6a);

    // Negative indices land on row 0; together with the check above this keeps the lookup inside
    // the six rows.
    const auto& row = th[index > 0 ? index : 0];
    accent = juce::Colour (row[0]);
    amber = juce::Colour (row[1]);
    orange = juce::Colour (row[2]);
    bg = juce::Colour (row[3]);
    panel = juce::Colour (row[4]);
    panel2 = juce::Colour (row[5]);
    panel3 = juce::Colour (row[6]);
    line = juce::Colour (row[7]);
}

// Types match exactly, including case, and anything unmatched gets purple. The "mic" orange
// changes with the theme; the other fallbacks don't.
juce::Colour channelColour (const juce::String& colourText, const juce::String& type)
{
    // The "ff" in front supplies full opacity: "#3b97ff" becomes "ff3b97ff", read as 0xff3b97ff.
    if (colourText.isNotEmpty())
        return juce::Colour ((juce::uint32) ("ff" + colourText.removeCharacters ("#")).getHexValue32());
    if (type == "mic")
        return Col::orange;
    if (type == "loopback")
        return Col::blue;
    if (type == "guest")
        return Col::green;
    return Col::purple;
}

} // namespace vx
