/*
 * Draws the program's icons and glyph buttons, and lets the user pick an icon from a scrolling
 * grid. An icon id is looked up in the library, parsed once into a path on a 24 x 24 grid, cached,
 * and then scaled and stroked where it is needed. The button glyphs are built in code on a grid of
 * the same size but filled. The picker computes its cells whenever it is resized, and its grid
 * child paints and hit-tests those same cells. The path cache and the parse counter are shared
 * without a lock, so lookups belong on one thread.
 */
#include "ui/Icons.h"

#include "ui/Look.h"
#include "ui/Palette.h"

#include <map>

namespace vx
{

namespace
{
// Counts parses, not requests: neither a cache hit nor an unknown id raises it.
int parsedCount = 0;

constexpr int kCellW = 86;
constexpr int kCellH = 74;
// Used on both sides of the grid. The 24 subtracted in layoutGrid is twice this value, so the two
// have to change together.
constexpr int kMargin = 12;

// The rounded ends matter beyond looks: the library draws dots as strokes of almost no length,
// such as "h.01", and the end caps are what makes them visible.
juce::PathStrokeType roundStroke (float width)
{
    return juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
}
} // namespace

int iconPathsParsed() { return parsedCount; }

// Returns a copy, so a caller can transform its path without altering the cached one.
juce::Path iconPathFor (const juce::String& id)
{
    // Every id ever asked for, unknown ones included, so each is looked up and parsed once.
    static std::map<juce::String, juce::Path> cache;
    if (auto hit = cache.find (id); hit != cache.end())
        return hit->second;

    juce::Path path;
    // A linear search over the library, affordable because the cache lets it run once per id.
    for (const auto& icon : iconLibrary())
        if (id == icon.id)
        {
            path = juce::Drawable::parseSVGPath (icon.svgPath);
            ++parsedCount;
            break;
        }
    // Reached for unknown ids as well, which store an empty path. Without that, each repaint with
    // such an id would search the whole table again.
    cache.emplace (id, path);
    return path;
}

void drawIcon (juce::Graphics& g, const juce::String& id, juce::Rectangle<float> area, juce::Colour colour,
               float strokeWidth)
{
    auto path = iconPathFor (id);
    // An unknown id draws nothing and leaves the graphics colour as it was.
    if (path.isEmpty())
        return;
    // Width and height scale separately, so an area that is not square stretches the icon. In a 30
    // x 30 box the factor is 1.25 and grid point (12, 12) lands 15 px in from each edge.
    path.applyTransform (juce::AffineTransform::scale (area.getWidth() / 24.0f, area.getHeight() / 24.0f)
                             .translated (area.getX(), area.getY()));
    g.setColour (colour);
    // Stroked after scaling, so the line width is in target units and stays the same whatever the
    // size of the icon.
    g.strokePath (path, roundStroke (strokeWidth));
}

//==============================================================================
IconButton::~IconButton() = default;

// Builds the glyph in two stages: an outline of lines is turned into a fillable shape, then solid
// arrow heads are added to it. Types 0 and 1 share one drawing, which is mirrored at the end for
// type 1.
juce::Path IconButton::glyphFor (int type)
{
    juce::Path outline;
    switch (type)
    {
        case 0:
        case 1:
            outline.startNewSubPath (19.5f, 17.0f);
            outline.cubicTo (19.0f, 11.5f, 14.5f, 8.5f, 10.0f, 8.5f);
            outline.lineTo (6.0f, 8.5f);
            break;
        case 2:
            outline.addRoundedRectangle (8.0f, 3.0f, 12.0f, 14.0f, 2.0f);
            outline.startNewSubPath (5.0f, 7.0f);
            outline.lineTo (4.0f, 7.0f);
            outline.lineTo (4.0f, 21.0f);
            outline.lineTo (15.0f, 21.0f);
            outline.lineTo (15.0f, 20.0f);
            break;
        case 3:
            outline.addRoundedRectangle (4.5f, 5.0f, 15.0f, 17.0f, 2.0f);
            outline.addRoundedRectangle (8.5f, 2.5f, 7.0f, 4.5f, 1.2f);
            outline.startNewSubPath (8.0f, 12.0f);
            outline.lineTo (16.0f, 12.0f);
            outline.startNewSubPath (8.0f, 16.0f);
            outline.lineTo (14.0f, 16.0f);
            break;
        case 4:
            outline.startNewSubPath (4.0f, 4.0f);
            outline.lineTo (17.0f, 4.0f);
            outline.lineTo (20.0f, 7.0f);
            outline.lineTo (20.0f, 20.0f);
            outline.lineTo (4.0f, 20.0f);
            outline.closeSubPath();
            outline.addRectangle (8.0f, 4.0f, 8.0f, 5.0f);
            outline.addRoundedRectangle (7.0f, 13.0f, 10.0f, 7.0f, 1.0f);
            break;
        case 5:
        {
            // A point on the circle of radius 7.5 about (12, 12.5), with the angle in radians
            // clockwise from the top: 0 gives (12, 5).
            auto point = [] (float a) { return juce::Point<float> (12.0f + 7.5f * std::sin (a), 12.5f - 7.5f * std::cos (a)); };
            outline.startNewSubPath (point (0.9f));
            // Each angle is computed from the index instead of being summed up, so rounding errors
            // do not accumulate. The line after the loop closes the arc exactly at 5.6. From 0.9
            // to 5.6 is 4.7 radians, about 269 degrees, which leaves the opening at the top.
            for (int i = 0;; ++i)
            {
                const float a = 0.95f + 0.05f * (float) i;
                if (a >= 5.6f)
                    break;
                outline.lineTo (point (a));
            }
            outline.lineTo (point (5.6f));
            break;
        }
        default:
            // An empty path tells paintButton to stop after the background.
            return {};
    }

    juce::Path shape;
    // Converting the stroke to a shape lets one fill paint lines and heads together, and makes the
    // line width scale with the glyph: 1.9 grid units become 3.8 px on a 48 px glyph.
    roundStroke (type <= 1 ? 2.6f : 1.9f).createStrokedPath (shape, outline);
    // Added after the stroking, so the head keeps its sharp corners. Its base at x = 8 overlaps
    // the line, which ends at x = 6, and no seam shows between them.
    if (type <= 1)
        shape.addTriangle (2.5f, 8.5f, 8.0f, 4.0f, 8.0f, 13.0f);
    if (type == 5)
    {
        juce::Path head;
        head.addTriangle (14.0f, 1.5f, 14.0f, 9.5f, 8.5f, 5.0f);
        // The head is defined pointing left and then turned about 20 degrees clockwise around the
        // arc's centre, which brings it towards the start of the arc, pointing into the opening.
        shape.addPath (head, juce::AffineTransform::rotation (0.35f, 12.0f, 12.5f));
    }
    // Maps x to 24 - x, so the tip at 2.5 moves to 21.5. It has to come last for the head to be
    // mirrored along with the line.
    if (type == 1)
        shape.applyTransform (juce::AffineTransform::scale (-1.0f, 1.0f).translated (24.0f, 0.0f));
    return shape;
}

void IconButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    getLookAndFeel().drawButtonBackground (g, *this, findColour (getToggleState() ? buttonOnColourId : buttonColourId),
                                           highlighted, down);
    auto glyph = glyphFor (type);
    if (glyph.isEmpty())
        return;
    const float w = (float) getWidth(), h = (float) getHeight();
    // The largest square that leaves 2 px on either side of the shorter dimension. A 40 x 24
    // button gives m = 20, placed at (10, 2).
    const float m = juce::jmin (w - 4.0f, h - 4.0f);
    glyph.applyTransform (juce::AffineTransform::scale (m / 24.0f).translated ((w - m) / 2.0f, (h - m) / 2.0f));
    // Disabled wins over highlighted. The resting colour is the text colour at 0xcc of 0xff, 80 %
    // opacity, so hovering brightens the glyph.
    g.setColour (! isEnabled() ? disabledInk() : highlighted ? Col::text : Col::text.withAlpha ((juce::uint8) 0xcc));
    g.fillPath (glyph);
}

//==============================================================================
DimmingArrowButton::DimmingArrowButton (const juce::String& name, float direction, juce::Colour colour)
    : juce::ArrowButton (name, direction, colour)
{
    // The toolkit's own arrow: a triangle pointing right, turned by the direction.
    arrow.addTriangle (0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.5f);
    // The direction is a fraction of a full turn, clockwise on screen: 0.25 turns the arrow to
    // point down. Turning about (0.5, 0.5) keeps it centred in its unit square.
    arrow.applyTransform (juce::AffineTransform::rotation (juce::MathConstants<float>::twoPi * direction, 0.5f, 0.5f));
}

DimmingArrowButton::~DimmingArrowButton() = default;

void DimmingArrowButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    // Only the disabled state is painted here; otherwise the toolkit's drawing is kept, with its
    // hover and press effects.
    if (isEnabled())
    {
        juce::ArrowButton::paintButton (g, highlighted, down);
        return;
    }
    auto p = arrow;
    // Stretches the unit arrow to the button less 3 px each way without keeping its proportions.
    // The copy above keeps the stored arrow at unit size for the next paint.
    p.applyTransform (arrow.getTransformToScaleToFit (0.0f, 0.0f, (float) getWidth() - 3.0f, (float) getHeight() - 3.0f, false));
    g.setColour (disabledInk());
    g.fillPath (p);
}

//==============================================================================
IconPicker::IconPicker (const juce::String& currentId, juce::StringArray order)
    : current (currentId), categories (std::move (order))
{
    // The order passed in comes first, and library categories it lacks follow in table order, so
    // no icon is left out. A passed name without icons stays in the list and is skipped in
    // layoutGrid.
    for (const auto& icon : iconLibrary())
        categories.addIfNotAlreadyThere (icon.category);
    // The false keeps the viewport from deleting the grid, which is a member of this picker.
    viewport.setViewedComponent (&grid, false);
    viewport.setScrollBarsShown (true, false);
    addAndMakeVisible (viewport);
    // Last, because a change of size calls resized, which lays out the cells and needs the
    // category list and the viewport to be ready.
    setSize (660, 540);
}

IconPicker::~IconPicker() = default;

void IconPicker::paint (juce::Graphics& g)
{
    g.fillAll (Col::panel);
}

void IconPicker::resized()
{
    viewport.setBounds (getLocalBounds());
    // The scroll bar's width is taken off whether or not the bar is showing, so its appearance
    // cannot change the number of columns.
    layoutGrid (getWidth() - viewport.getScrollBarThickness());
}

// Rebuilds the headers and cells from scratch for the width iw, working downwards with y as the
// running position. Painting and mouse handling read only the results, so both follow a change
// made here.
void IconPicker::layoutGrid (int iw)
{
    cells.clear();
    headers.clear();
    // An iw of 650 gives 626 / 86 = 7 columns. At least one is kept, since the code below divides
    // by this number.
    const int columns = juce::jmax (1, (iw - 24) / kCellW);
    int y = 8;
    auto section = [&] (const juce::String& title, const juce::Array<Cell>& list) {
        headers.add ({ title, y });
        y += 28;
        for (int i = 0; i < list.size(); ++i)
        {
            auto cell = list[i];
            // Fills row by row: with 7 columns, cell 9 is in column 2 of row 1, at x = 12 + 172 =
            // 184 and 74 px below the first row.
            cell.area = { kMargin + kCellW * (i % columns), y + kCellH * (i / columns), kCellW, kCellH };
            cells.add (cell);
        }
        // Rounds the row count up: 9 cells in 7 columns give (9 + 6) / 7 = 2 rows, so y moves on
        // by 148 plus a 10 px gap.
        y += (list.size() + columns - 1) / columns * kCellH + 10;
    };

    // A section with a single cell that has no id. Picking it reports an empty id, which is how
    // the user goes back to the default icon.
    section ("DEFAULT", { Cell { {}, "Default", {} } });
    for (const auto& category : categories)
    {
        juce::Array<Cell> list;
        for (const auto& icon : iconLibrary())
            if (category == icon.category)
                list.add ({ icon.id, icon.label, {} });
        if (! list.isEmpty())
            section (category, list);
    }
    // The full content height goes to the grid, which is what lets the viewport know how far it
    // can scroll.
    grid.setSize (iw, y + 8);
}

IconPicker::Grid::~Grid() = default;

void IconPicker::Grid::paint (juce::Graphics& g)
{
    g.fillAll (Col::panel);
    const int width = getWidth();
    for (const auto& header : owner->headers)
    {
        g.setColour (Col::muted);
        g.setFont (mono (11.0f, true));
        g.drawText (header.title, kMargin, header.y, width - 2 * kMargin, 18, juce::Justification::centredLeft, true);
        // Draws the rule only while some width is left between the two margins.
        if (width - kMargin > kMargin)
        {
            g.setColour (Col::line);
            g.fillRect (kMargin, header.y + 20, width - 2 * kMargin, 1);
        }
    }

    for (int i = 0; i < owner->cells.size(); ++i)
    {
        const auto& cell = owner->cells.getReference (i);
        const auto a = cell.area;
        // With an empty current id the Default cell is the one marked; an id the library does not
        // have marks nothing.
        const bool selected = cell.id == owner->current;
        const auto inset = a.toFloat().reduced (2.0f);
        if (selected)
        {
            g.setColour (Col::accent.withAlpha ((juce::uint8) 0x2e));
            g.fillRoundedRectangle (inset, 6.0f);
            g.setColour (Col::accent);
            // Selection takes precedence, so the selected cell shows no hover fill.
            g.drawRoundedRectangle (inset, 6.0f, 1.4f);
        }
        else if (i == owner->hover)
        {
            g.setColour (Col::panel3);
            g.fillRoundedRectangle (inset, 6.0f);
        }

        // Centres a 30 px icon in the cell: 43 - 15 = 28 px from the left of an 86 px cell. It
        // spans 8 to 38 px from the top, and the label starts at 42.
        const juce::Rectangle<float> box ((float) (a.getX() + a.getWidth() / 2 - 15), (float) (a.getY() + 8), 30.0f, 30.0f);
        if (cell.id.isNotEmpty())
        {
            drawIcon (g, cell.id, box, selected ? Col::accent : Col::text, 1.7f);
        }
        else
        {
            g.setColour (Col::muted);
            g.setFont (mono (16.0f, true));
            g.drawText ("A", box, juce::Justification::centred, false);
        }
        g.setColour (selected ? Col::accent : Col::muted);
        g.setFont (sans (10.5f));
        // The label has 74 - 42 = 32 px of height and may wrap to two lines.
        g.drawFittedText (cell.label, a.getX() + 2, a.getY() + 42, a.getWidth() - 4, a.getHeight() - 42,
                          juce::Justification::centredTop, 2);
    }
}

void IconPicker::Grid::mouseMove (const juce::MouseEvent& e)
{
    // Stays -1 over headers and margins, which clears the highlight. Cells do not overlap, so the
    // first hit is the only one.
    int found = -1;
    for (int i = 0; i < owner->cells.size(); ++i)
        if (owner->cells.getReference (i).area.contains (e.getPosition()))
        {
            found = i;
            break;
        }
    // Moves within one cell arrive in great number; repainting only when the cell changes avoids
    // redrawing the whole grid for them.
    if (found != owner->hover)
    {
        owner->hover = found;
        repaint();
    }
}

void IconPicker::Grid::mouseExit (const juce::MouseEvent&)
{
    owner->hover = -1;
    repaint();
}

// Picks on release, by the position of the release alone. Letting go outside the cells changes
// nothing.
void IconPicker::Grid::mouseUp (const juce::MouseEvent& e)
{
    for (const auto& cell : owner->cells)
        if (cell.area.contains (e.getPosition()))
        {
            owner->current = cell.id;
            repaint();
            // The callback is optional, and calling an empty std::function would throw.
            if (owner->onPick)
                owner->onPick (owner->current);
            // Leaves at once, because the callback may have started to close the picker.
            return;
        }
}

void showIconPicker (juce::Component&, juce::Rectangle<int> screenArea, const juce::String& current,
                     juce::StringArray categories, std::function<void (const juce::String&)> onChosen)
{
    auto picker = std::make_unique<IconPicker> (current, std::move (categories));
    // Ownership moves to the call-out box below, so the callback keeps a plain pointer. It is
    // stored inside the picker itself and cannot outlast what it points to.
    auto* raw = picker.get();
    raw->onPick = [raw, onChosen = std::move (onChosen)] (const juce::String& id) {
        // The choice is reported before the box is dismissed, while the picker that holds this
        // callback is still in place.
        if (onChosen)
            onChosen (id);
        if (auto* box = raw->findParentComponentOfClass<juce::CallOutBox>())
            box->dismiss();
    };
    // Returns immediately, with the result arriving later through onPick. The box has no parent
    // component, which is why the area is given in screen coordinates.
    juce::CallOutBox::launchAsynchronously (std::move (picker), screenArea, nullptr);
}

} // namespace vx
