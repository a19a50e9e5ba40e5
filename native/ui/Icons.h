#pragma once
// The built-in icon library (line drawings on a 24 x 24 grid, stored by id with channels and
// pads), its cached path lookup and drawing, the small glyph button of the preset bars and the
// icon chooser. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace vx
{

struct IconDef
{
    const char* id;       // lower-case key, unique
    const char* label;    // caption in the chooser
    const char* category; // one of the 12 sections
    const char* svgPath;  // SVG path data, drawn as strokes only
};

// The 108 icons, by category and in the chooser's order.
const std::vector<IconDef>& iconLibrary();

// A copy of the icon's path on the 24 x 24 grid, parsed once per id; empty for an unknown id.
juce::Path iconPathFor (const juce::String& id);

// How many icon paths have been parsed so far (each id at most once).
int iconPathsParsed();

// Strokes the icon stretched into `area`; the stroke width is in pixels. Unknown ids draw nothing.
void drawIcon (juce::Graphics& g, const juce::String& id, juce::Rectangle<float> area, juce::Colour colour,
               float strokeWidth);

// A text-less button showing one glyph: 0 undo, 1 redo, 2 copy, 3 paste, 4 save, 5 reset;
// any other type shows only the background.
class IconButton : public juce::TextButton
{
public:
    explicit IconButton (int glyph = -1) : type (glyph) {}
    ~IconButton() override;

    // The glyph of a type, filled, on the 24 x 24 grid; empty for an unknown type.
    static juce::Path glyphFor (int type);

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    int type;
};

// The toolkit's arrow button, whose arrow keeps its colour when disabled: this one draws it in
// the disabled ink then.
class DimmingArrowButton : public juce::ArrowButton
{
public:
    DimmingArrowButton (const juce::String& name, float direction, juce::Colour colour);
    ~DimmingArrowButton() override;

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

private:
    juce::Path arrow;
};

class IconPicker : public juce::Component
{
public:
    struct Cell
    {
        juce::String id, label;
        juce::Rectangle<int> area;
    };
    struct Header
    {
        juce::String title;
        int y;
    };

    // The given categories first, then the library's others in library order.
    IconPicker (const juce::String& current, juce::StringArray categories);
    ~IconPicker() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void layoutGrid (int innerWidth);

    class Grid : public juce::Component
    {
    public:
        explicit Grid (IconPicker& picker) : owner (&picker) {}
        ~Grid() override;

        void mouseMove (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;

        IconPicker* owner;
    };

    std::function<void (const juce::String&)> onPick;
    juce::String current; // empty: the default, no icon
    juce::StringArray categories;
    juce::Array<Cell> cells;
    juce::Array<Header> headers;
    int hover = -1;
    juce::Viewport viewport;
    Grid grid { *this };
};

// Opens a picker in a call-out box on the desktop pointing at `screenArea`; returns at once.
// The box closes after a pick (reported to onChosen) or a click elsewhere.
void showIconPicker (juce::Component& anchor, juce::Rectangle<int> screenArea, const juce::String& current,
                     juce::StringArray categories, std::function<void (const juce::String&)> onChosen);

} // namespace vx
