/*
 * Checks the icon drawings and the two controls built on them, a glyph button and a scrolling
 * picker, by drawing into images and looking at the pixels. Two helpers reduce an image to a count
 * of inked pixels or to the box around them, so placement can be compared in whole pixels. The
 * picker tests read its laid-out headers and cells directly and send mouse events to its inner
 * grid, whose coordinates the cell areas use. Some tests also save picture sheets for viewing.
 */
#include "ui/Icons.h"
#include "ui/Look.h"
#include "ui/Palette.h"
#include "ui/Render.h"
#include "ui/Mouse.h"

#include <gtest/gtest.h>

#include <set>

using namespace vx;

namespace
{
// Category names in the order the library must hold them. One picker test passes the same list as
// its section order, so its cells follow the library rows, shifted by one for the Default cell.
const char* const kLibraryOrder[] = { "VOKAL",   "DRUM",  "PERKUSI", "BASS",     "GITAR",        "KEYS",
                                      "SYNTH",   "STRINGS", "BRASS", "WOODWIND", "FX & UTILITY", "SOUNDBOARD" };

int ink (const juce::Image& im)
{
    // Alpha above 60 of 255 counts as ink, which leaves out the faintest antialiased edges of a
    // stroke.
    return vxtest::countPixels (im, [] (juce::Colour c) { return c.getAlpha() > 60; });
}

juce::Rectangle<int> inkBounds (const juce::Image& im, const std::function<bool (juce::Colour)>& match)
{
    // The box starts inside out, so the first match sets all four sides. Without a match x1 stays
    // at -1 and the result is an empty rectangle.
    int x0 = im.getWidth(), y0 = im.getHeight(), x1 = -1, y1 = -1;
    for (int y = 0; y < im.getHeight(); ++y)
        for (int x = 0; x < im.getWidth(); ++x)
            if (match (im.getPixelAt (x, y)))
                x0 = juce::jmin (x0, x), y0 = juce::jmin (y0, y), x1 = juce::jmax (x1, x), y1 = juce::jmax (y1, y);
    // The far corner is itself a matching pixel, hence the + 1: matches from x = 8 to x = 39 give
    // a width of 32 and getRight() = 40.
    return x1 < 0 ? juce::Rectangle<int>() : juce::Rectangle<int> (x0, y0, x1 - x0 + 1, y1 - y0 + 1);
}
} // namespace

TEST (IconLibrary, HoldsTheCategoriesInOrderWithUniqueIdsAndDrawableStrokes)
{
    const auto& lib = iconLibrary();
    // Ends the test on a wrong size, because the lines below index rows up to 107 without a check.
    ASSERT_EQ (lib.size(), 108u);
    // Icons per category, parallel to kLibraryOrder and adding up to 108. The row index runs on
    // across categories: DRUM covers rows 12 to 19, SOUNDBOARD rows 86 to 107.
    const int counts[] = { 12, 8, 10, 3, 6, 6, 9, 4, 4, 3, 21, 22 };
    size_t row = 0;
    for (int c = 0; c < 12; ++c)
        for (int i = 0; i < counts[c]; ++i, ++row)
            EXPECT_STREQ (lib[row].category, kLibraryOrder[c]) << lib[row].id;

    std::set<juce::String> ids;
    for (const auto& icon : lib)
    {
        EXPECT_TRUE (ids.insert (icon.id).second) << icon.id;
        // Lookup is case-sensitive ("Kick" finds nothing in the next test), so ids keep to lower
        // case.
        EXPECT_EQ (juce::String (icon.id).toLowerCase(), icon.id);
        // Every drawing parses to something inside the 24 x 24 grid (a stroke may reach 1 px out).
        const auto bounds = iconPathFor (icon.id).getBounds();
        // A JUCE rectangle is empty when either side is zero, so a drawing made of one horizontal
        // or vertical line fails too.
        EXPECT_FALSE (bounds.isEmpty()) << icon.id;
        EXPECT_TRUE (juce::Rectangle<float> (-1.0f, -1.0f, 26.0f, 26.0f).contains (bounds))
            << icon.id << " " << bounds.toString();
    }
    EXPECT_STREQ (lib[0].id, "female");
    EXPECT_STREQ (lib[107].id, "whoosh");
}

TEST (IconLibrary, PathsAreParsedOnceAndUnknownIdsAreEmpty)
{
    const auto first = iconPathFor ("kick");
    // Read after the first request and compared with itself later, so it does not matter which
    // icons other tests had parsed before.
    const int parsed = iconPathsParsed();
    const auto again = iconPathFor ("kick");
    EXPECT_EQ (iconPathsParsed(), parsed);
    EXPECT_EQ (first.getBounds(), again.getBounds());
    EXPECT_FALSE (first.isEmpty());

    EXPECT_TRUE (iconPathFor ("Kick").isEmpty());
    EXPECT_TRUE (iconPathFor ("no-such-icon").isEmpty());
    EXPECT_EQ (iconPathsParsed(), parsed);

    const auto nothing = vxtest::render (24, 24, [] (juce::Graphics& g) {
        drawIcon (g, "Kick", { 0, 0, 24, 24 }, juce::Colours::white, 2.0f);
    });
    EXPECT_EQ (ink (nothing), 0);
}

TEST (IconLibrary, DrawIconStretchesIntoItsArea)
{
    auto line = [] (const juce::Image& im) { return inkBounds (im, [] (juce::Colour c) { return c.getAlpha() > 60; }); };
    // "line": from (4, 12) to (20, 12) with peaks at y = 7 and 17.
    const auto wide = vxtest::render (48, 24, [] (juce::Graphics& g) {
        drawIcon (g, "line", { 0, 0, 48, 24 }, juce::Colours::white, 1.0f);
    });
    // The area is twice as wide as the grid but equally high, so x = 4 and 20 land on 8 and 40
    // while y = 7 and 17 stay put. One pixel of tolerance covers stroke width and antialiasing.
    const auto b = line (wide);
    EXPECT_NEAR (b.getX(), 8, 1);
    EXPECT_NEAR (b.getRight(), 40, 1);
    EXPECT_NEAR (b.getY(), 7, 1);
    EXPECT_NEAR (b.getBottom(), 17, 1);
}

TEST (IconButton, GlyphsFitCentredWithTwoPixelsAround)
{
    VelmoLook look;
    IconButton button (4);
    button.setLookAndFeel (&look);
    button.setSize (28, 20);
    const auto image = button.createComponentSnapshot (button.getLocalBounds(), true, 1.0f);
    const auto bright = inkBounds (image, [] (juce::Colour c) { return c.getPerceivedBrightness() > 0.6f && c.getAlpha() > 200; });
    // The 16 px square at (6, 2); the save outline reaches 4..20 of the 24 grid, stroked 1.9.
    EXPECT_GE (bright.getX(), 6);
    EXPECT_LE (bright.getRight(), 22);
    EXPECT_GE (bright.getY(), 2);
    EXPECT_LE (bright.getBottom(), 18);
    // The outline spans 16 of 24 units, about 10.7 px in a 16 px square. A glyph drawn too small
    // would pass the bounds above but fails here.
    EXPECT_GT (bright.getHeight(), 10);

    const auto redo = IconButton::glyphFor (1).getBounds();
    const auto undo = IconButton::glyphFor (0).getBounds();
    // Redo is undo mirrored about the middle of the 24 grid, so its left edge is 24 minus undo's
    // right edge.
    EXPECT_NEAR (redo.getX(), 24.0f - undo.getRight(), 1e-3f);
    EXPECT_NEAR (redo.getY(), undo.getY(), 1e-3f);
    EXPECT_TRUE (IconButton::glyphFor (6).isEmpty());

    // Type 6: the background only, the same as an empty button.
    IconButton none (6);
    none.setLookAndFeel (&look);
    none.setSize (28, 20);
    juce::TextButton plainButton;
    plainButton.setLookAndFeel (&look);
    plainButton.setSize (28, 20);
    const auto a = none.createComponentSnapshot (none.getLocalBounds(), true, 1.0f);
    const auto b = plainButton.createComponentSnapshot (plainButton.getLocalBounds(), true, 1.0f);
    int differing = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 28; ++x)
            differing += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
    EXPECT_EQ (differing, 0);

    // A sheet of the six glyphs, and the disabled look.
    juce::Image sheet (juce::Image::ARGB, 6 * 34 + 4, 60, true);
    {
        juce::Graphics g (sheet);
        g.fillAll (Col::panel);
        // Columns are 34 px apart after a 4 px margin, so type 5 spans 174 to 204 of 208. The
        // enabled button is on top, the disabled one at y = 32.
        for (int t = 0; t < 6; ++t)
        {
            IconButton b2 (t);
            b2.setLookAndFeel (&look);
            b2.setSize (30, 24);
            g.drawImageAt (b2.createComponentSnapshot (b2.getLocalBounds(), true, 1.0f), 4 + 34 * t, 4);
            b2.setEnabled (false);
            g.drawImageAt (b2.createComponentSnapshot (b2.getLocalBounds(), true, 1.0f), 4 + 34 * t, 32);
            b2.setLookAndFeel (nullptr);
        }
    }
    vxtest::savePng (sheet.rescaled (sheet.getWidth() * 3, sheet.getHeight() * 3), "controls-iconbuttons.png");
    button.setLookAndFeel (nullptr);
    none.setLookAndFeel (nullptr);
    plainButton.setLookAndFeel (nullptr);
}

TEST (IconPicker, SectionsFollowTheGivenOrderThenTheLibrarys)
{
    IconPicker picker ("", { "SOUNDBOARD", "DRUM", "PERKUSI", "VOKAL", "NOPE" });
    EXPECT_EQ (picker.getWidth(), 660);
    EXPECT_EQ (picker.getHeight(), 540);
    juce::StringArray titles;
    for (const auto& h : picker.headers)
        titles.add (h.title);
    // NOPE matches no category and gets no section. The categories left out of the list follow in
    // library order, from BASS on.
    EXPECT_EQ (titles.joinIntoString ("|"), "DEFAULT|SOUNDBOARD|DRUM|PERKUSI|VOKAL|BASS|GITAR|KEYS|SYNTH|STRINGS|BRASS|WOODWIND|FX & UTILITY");
    // One cell for each of the 108 icons plus the Default cell, whose id is empty.
    EXPECT_EQ (picker.cells.size(), 109);
    EXPECT_EQ (picker.cells[0].id, "");
    EXPECT_EQ (picker.cells[0].label, "Default");
    EXPECT_EQ (picker.cells[1].id, "applause");

    // Grid: columns of 86 from x = 12; the DEFAULT section is one row under its header.
    const int iw = 660 - picker.viewport.getScrollBarThickness();
    EXPECT_EQ (picker.grid.getWidth(), iw);
    const int columns = (iw - 24) / 86;
    EXPECT_EQ (picker.headers[0].y, 8);
    EXPECT_EQ (picker.cells[0].area, juce::Rectangle<int> (12, 36, 86, 74));
    EXPECT_EQ (picker.headers[1].y, 36 + 74 + 10);
    // Cells start 28 under their header and rows are 74 high. SOUNDBOARD's 22 icons need more than
    // one row, so its second row begins at 120 + 28 + 74 = 222.
    EXPECT_EQ (picker.cells[1 + columns].area.getPosition(), juce::Point<int> (12, 120 + 28 + 74));
}

TEST (IconPicker, DrawsTheSelectionHoverAndReportsAPick)
{
    VelmoLook look;
    IconPicker picker ("", juce::StringArray (kLibraryOrder, 12));
    picker.setLookAndFeel (&look);
    const auto defaultCell = picker.cells[0].area;
    vxtest::MouseDriver mouse (picker.grid);
    const auto kickCell = picker.cells[13].area; // VOKAL has 12, then "kick"
    ASSERT_EQ (picker.cells[13].id, "kick");
    picker.grid.mouseMove (mouse.event (kickCell.getCentre().toFloat()));
    EXPECT_EQ (picker.hover, 13);

    const auto image = picker.grid.createComponentSnapshot ({ 0, 0, picker.grid.getWidth(), 540 }, true, 1.0f);
    vxtest::savePng (image, "controls-iconpicker.png");
    // The default cell: accent background, its "A" in the muted colour.
    const auto bg = image.getPixelAt (defaultCell.getX() + 6, defaultCell.getBottom() - 6);
    // 0x2e / 255 mixes in about 18 percent accent. The sample sits 6 px in from the lower left
    // corner, away from the letter.
    EXPECT_TRUE (vxtest::near (bg, Col::panel.interpolatedWith (Col::accent, 0x2e / 255.0f), 6)) << bg.toDisplayString (true);
    const juce::Rectangle<int> letter (defaultCell.getCentreX() - 15, defaultCell.getY() + 8, 30, 30);
    bool mutedInk = false, accentInk = false;
    for (int y = letter.getY(); y < letter.getBottom(); ++y)
        for (int x = letter.getX(); x < letter.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            mutedInk |= vxtest::near (c, Col::muted, 12);
            accentInk |= vxtest::near (c, Col::accent, 30);
        }
    EXPECT_TRUE (mutedInk);
    EXPECT_FALSE (accentInk);
    // The hovered cell is filled with panel3.
    EXPECT_TRUE (vxtest::near (image.getPixelAt (kickCell.getX() + 5, kickCell.getBottom() - 5), Col::panel3, 3));

    juce::String picked;
    int picks = 0;
    picker.onPick = [&] (const juce::String& id) { picked = id; ++picks; };
    mouse.down (kickCell.getCentre().toFloat());
    mouse.up (kickCell.getCentre().toFloat());
    EXPECT_EQ (picked, "kick");
    EXPECT_EQ (picker.current, "kick");
    EXPECT_EQ (picks, 1);
    // Between cells: nothing.
    mouse.up ({ 2.0f, 2.0f });
    // The point (2, 2) is left of and above the first cell at (12, 36), so the release reports no
    // pick.
    EXPECT_EQ (picks, 1);
    picker.grid.mouseExit (mouse.event ({ 0.0f, 0.0f }));
    EXPECT_EQ (picker.hover, -1);
    picker.setLookAndFeel (nullptr);
}

TEST (IconLibrary, SheetOfEveryIcon)
{
    const auto& lib = iconLibrary();
    constexpr int cell = 64, perRow = 12;
    // Rounds up: (108 + 11) / 12 = 9 rows.
    const int rows = ((int) lib.size() + perRow - 1) / perRow;
    juce::Image sheet (juce::Image::ARGB, perRow * cell, rows * cell, true);
    juce::Graphics g (sheet);
    g.fillAll (Col::panel);
    for (int i = 0; i < (int) lib.size(); ++i)
    {
        // Icon 13 goes to column 1, row 1, at (64, 64). The 40 px drawing is centred across the
        // cell with its name underneath.
        const float x = (float) (i % perRow * cell), y = (float) (i / perRow * cell);
        drawIcon (g, lib[(size_t) i].id, { x + 12.0f, y + 4.0f, 40.0f, 40.0f }, Col::text, 1.8f);
        g.setColour (Col::muted);
        g.setFont (mono (9.0f));
        g.drawText (lib[(size_t) i].id, (int) x, (int) y + 48, cell, 12, juce::Justification::centred, true);
    }
    EXPECT_TRUE (vxtest::savePng (sheet, "controls-icons-all.png"));
}
