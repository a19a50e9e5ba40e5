/*
 * Checks the general look for the standard widgets: its fonts, its palette colours and how it
 * paints buttons, combo boxes, faders and knobs. The painting tests draw a widget into an image
 * and examine pixels at chosen places, with a tolerance where antialiasing blends colours. The
 * palette is shared by the whole process while the look keeps its own copy of the colours, so a
 * theme change takes two steps, and the fixture puts theme 0 back after each test. Widgets receive
 * the look directly, through a parent or as JUCE's default.
 */
#include "ui/Look.h"
#include "ui/Palette.h"
#include "ui/Icons.h"
#include "ui/Render.h"
#include "support/ImageInk.h"

#include <gtest/gtest.h>

using namespace vx;
using vxtest::near;
using vxtest::pixel;

namespace
{
// GoogleTest builds a new fixture for each test, so the look is constructed afresh and starts with
// the colours of the theme in force at that moment.
struct LookFixture : ::testing::Test
{
    VelmoLook look;
    // Runs after a failed assertion too, so a test that stops while theme 1 is on does not hand
    // that palette to the next one.
    void TearDown() override { Col::applyTheme (0); }
};
} // namespace

TEST_F (LookFixture, FontsUseTheInstalledMonospacedAndSansFacesAtPixelHeights)
{
    // Without fonts JUCE paints no text at all, silently.
    ASSERT_FALSE (juce::Font::findAllTypefaceNames().isEmpty()) << "no fonts installed";
    // ASSERT ends the test here, since the checks below mean little when no typeface can be found.
    ASSERT_TRUE (mono (12.0f).getTypefacePtr()->getName().isNotEmpty());

    const auto m = mono (10.0f, true);
    EXPECT_EQ (m.getTypefaceName(), juce::Font::getDefaultMonospacedFontName());
    EXPECT_FLOAT_EQ (m.getHeight(), 10.0f);
    EXPECT_TRUE (m.isBold());
    const auto s = sans (9.0f);
    EXPECT_EQ (s.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
    EXPECT_FLOAT_EQ (s.getHeight(), 9.0f);
    EXPECT_FALSE (s.isBold());
}

TEST_F (LookFixture, WidgetColoursFollowThePaletteOnceApplyColoursRuns)
{
    // The test has not called applyColours() yet, so these values come from constructing the look.
    EXPECT_EQ (look.findColour (juce::ComboBox::outlineColourId), Col::line);
    EXPECT_EQ (look.findColour (juce::ComboBox::backgroundColourId), juce::Colour (0xff0b0e12));
    EXPECT_EQ (look.findColour (juce::TextButton::buttonColourId), Col::panel3);
    EXPECT_EQ (look.findColour (juce::TextButton::textColourOnId), juce::Colours::white);
    // Alpha 0x4c is 76 of 255, so the selection is about 30 percent opaque and the text under it
    // stays readable.
    EXPECT_EQ (look.findColour (juce::TextEditor::highlightColourId).getARGB(), 0x4cffb020u);
    EXPECT_EQ (look.findColour (juce::TabbedButtonBar::frontTextColourId), Col::accent);

    Col::applyTheme (1);
    // Switching the palette alone changes nothing in the look: the outline keeps its old value
    // until applyColours() reads the palette again. Code that changes the theme has to do both, in
    // this order.
    EXPECT_EQ (look.findColour (juce::ComboBox::outlineColourId).getARGB(), 0xff262c36u);
    look.applyColours();
    EXPECT_EQ (look.findColour (juce::ComboBox::outlineColourId).getARGB(), 0xff243042u);
    EXPECT_EQ (look.findColour (juce::Slider::thumbColourId).getARGB(), 0xff3bb7ffu);
    EXPECT_EQ (look.findColour (juce::TextEditor::highlightColourId).getARGB(), 0x4c3bb7ffu);
}

TEST_F (LookFixture, TextSizesFollowTheWidgetHeightBetweenTheSmallestTextAndElevenPixels)
{
    juce::ComboBox box;
    box.setSize (100, 18);
    // Text is 0.55 of the widget's height: 18 gives 9.9, while 40 would give 22 and is held at 11.
    EXPECT_NEAR (look.getComboBoxFont (box).getHeight(), 9.9f, 1e-4f);
    juce::Label label;
    look.positionComboBoxText (box, label);
    // The text starts 4 px in and ends 12 px before the right edge, which leaves room for the
    // arrow: 100 - 4 - 12 = 84.
    EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (4, 0, 84, 18));
    EXPECT_NEAR (label.getFont().getHeight(), 9.9f, 1e-4f);
    box.setSize (100, 40);
    EXPECT_FLOAT_EQ (look.getComboBoxFont (box).getHeight(), 11.0f);
    // A box 12 high would get 6.6 px: never under the smallest text.
    box.setSize (100, 12);
    EXPECT_FLOAT_EQ (look.getComboBoxFont (box).getHeight(), kSmallestText);

    juce::TextButton button;
    EXPECT_NEAR (look.getTextButtonFont (button, 18).getHeight(), 9.9f, 1e-4f);
    EXPECT_TRUE (look.getTextButtonFont (button, 18).isBold());
    // Buttons follow the same rule: a height of 10 would give 5.5 and is raised to the smallest
    // text, and 30 would give 16.5 and is cut to 11.
    EXPECT_FLOAT_EQ (look.getTextButtonFont (button, 10).getHeight(), kSmallestText);
    EXPECT_FLOAT_EQ (look.getTextButtonFont (button, 30).getHeight(), 11.0f);
    EXPECT_FLOAT_EQ (look.getPopupMenuFont().getHeight(), 12.0f);

    // Labels keep the font their owner gave them.
    label.setFont (juce::Font (23.0f));
    // 23 px is well over the 11 px cap, so this fails if the cap is ever applied to labels as
    // well.
    EXPECT_FLOAT_EQ (look.getLabelFont (label).getHeight(), 23.0f);
}

TEST_F (LookFixture, ButtonsAreRoundedWithALineOutlineAndTheirText)
{
    juce::TextButton button ("OK");
    button.setLookAndFeel (&look);
    button.setSize (80, 24);
    // Paints the button with its text straight into the image, so no window is needed.
    const auto image = vxtest::render (80, 24, [&] (juce::Graphics& g) { button.paintEntireComponent (g, false); });
    button.setLookAndFeel (nullptr);

    // (5, 5) is inside the fill but clear of the text, and (0, 12) is on the left outline half-way
    // down, away from the rounded corners.
    EXPECT_TRUE (near (pixel (image, 5, 5), Col::panel3)) << pixel (image, 5, 5).toDisplayString (true);
    EXPECT_TRUE (near (pixel (image, 0, 12), Col::line)) << pixel (image, 0, 12).toDisplayString (true);
    EXPECT_LT (pixel (image, 0, 0).getAlpha(), 128); // rounded corner
    // The label's ink, in the muted text colour, near the middle.
    const int ink = vxtest::countPixels (image, [] (juce::Colour c) { return near (c, Col::muted, 40); });
    EXPECT_GT (ink, 10);
}

TEST_F (LookFixture, AToggledButtonBrightensWhenHighlightedThenDarkensWhenPressed)
{
    juce::TextButton button;
    button.setSize (40, 20);
    button.setToggleState (true, juce::dontSendNotification);
    const juce::Colour on (0xff3060a0);
    button.setColour (juce::TextButton::buttonOnColourId, on);
    const auto image = vxtest::render (40, 20, [&] (juce::Graphics& g) {
        // Calling the painter directly forces the highlighted and pressed states without a mouse.
        // The green passed as background must not show, because a toggled button takes its own
        // buttonOnColourId.
        look.drawButtonBackground (g, button, juce::Colours::green, true, true);
    });
    // The highlight comes first and the press second. For the red channel of 48 that is about 63
    // after brightening and 57 after darkening. The outline is then derived from this result, not
    // from the original colour.
    const auto base = on.brighter (0.08f).darker (0.1f);
    EXPECT_TRUE (near (pixel (image, 10, 10), base, 2)) << pixel (image, 10, 10).toDisplayString (true);
    EXPECT_TRUE (near (pixel (image, 0, 10), base.brighter (0.4f), 6)) << pixel (image, 0, 10).toDisplayString (true);

    // Degenerate sizes draw without a negative rectangle.
    for (int size : { 0, 1 })
    {
        button.setSize (size, size);
        // The picture is discarded: the point is that painting runs through at 0 and 1 px, where
        // insetting the bounds could turn a width negative.
        vxtest::render (2, 2, [&] (juce::Graphics& g) { look.drawButtonBackground (g, button, on, false, false); });
    }
}

TEST_F (LookFixture, ComboBoxesHaveTheirFieldOutlineAndArrow)
{
    juce::ComboBox box;
    box.setLookAndFeel (&look);
    box.addItem ("Stereo Out", 1);
    box.setSelectedId (1, juce::dontSendNotification);
    box.setSize (120, 24);
    const auto image = vxtest::render (120, 24, [&] (juce::Graphics& g) { box.paintEntireComponent (g, false); });
    box.setLookAndFeel (nullptr);

    EXPECT_TRUE (near (pixel (image, 100, 4), juce::Colour (0xff0b0e12))) << pixel (image, 100, 4).toDisplayString (true);
    EXPECT_TRUE (near (pixel (image, 0, 12), Col::line)) << pixel (image, 0, 12).toDisplayString (true);
    // In a box 120 wide the text area ends at 108, so x = 110 falls in the strip kept for the
    // arrow.
    EXPECT_TRUE (near (pixel (image, 110, 11), Col::muted, 30)) << pixel (image, 110, 11).toDisplayString (true);
    // The clip covers x = 4 to 93 and so leaves the arrow out, which could otherwise be counted as
    // text.
    const int ink = vxtest::countPixels (image.getClippedImage ({ 4, 0, 90, 24 }),
                                         [] (juce::Colour c) { return c.getPerceivedBrightness() > 0.5f; });
    EXPECT_GT (ink, 10) << "no text drawn";
}

TEST_F (LookFixture, VerticalFadersGetAGreyCapOrTheRedMasterCap)
{
    juce::Slider slider (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
    auto draw = [&] {
        return vxtest::render (40, 200, [&] (juce::Graphics& g) {
            // The 100 is the slider position in pixels, on which the cap is centred: 28 px high,
            // it covers y = 86 to 114. The two zeros are the extra positions used by two- and
            // three-value sliders. The style is an argument of its own.
            look.drawLinearSlider (g, 0, 0, 40, 200, 100.0f, 0.0f, 0.0f, juce::Slider::LinearVertical, slider);
        });
    };
    // Near-white in all three channels, used below to find the lettering on the cap.
    auto white = [] (juce::Colour c) { return c.getRed() > 248 && c.getGreen() > 248 && c.getBlue() > 248; };

    const auto plain = draw();
    EXPECT_TRUE (near (pixel (plain, 20, 100), juce::Colour (0xff111111))) << "centre line";
    const auto top = pixel (plain, 10, 87);
    // Red and blue within 12 of each other means a neutral grey, which sets this cap apart from
    // the red one.
    EXPECT_TRUE (top.getRed() > 180 && std::abs (top.getRed() - top.getBlue()) < 12) << top.toDisplayString (true);
    EXPECT_TRUE (near (pixel (plain, 20, 30), juce::Colour (0xff050608))) << "track";
    // Beside the narrow track nothing is painted, so whatever lies behind the fader shows through.
    EXPECT_EQ (pixel (plain, 5, 30).getAlpha(), 0);
    EXPECT_EQ (pixel (plain, 10, 84).getAlpha(), 0) << "the cap is 28 pixels high";
    EXPECT_EQ (pixel (plain, 10, 116).getAlpha(), 0) << "the cap is 28 pixels high";
    EXPECT_GT (pixel (plain, 10, 113).getAlpha(), 200);
    EXPECT_EQ (pixel (plain, 1, 100).getAlpha(), 0) << "the cap is inset by 3 pixels";
    // The clip is the cap itself: inset 3 px on both sides of 40 leaves 34, and the top is 100 -
    // 14 = 86.
    EXPECT_EQ (vxtest::countPixels (plain.getClippedImage ({ 3, 86, 34, 28 }), white), 0) << "no text on a plain cap";

    slider.getProperties().set ("master", false);
    // The property's value decides, not its presence: set to false, the dark centre line of the
    // plain cap is still there.
    EXPECT_TRUE (near (pixel (draw(), 20, 100), juce::Colour (0xff111111)));

    slider.getProperties().set ("master", true);
    const auto master = draw();
    // Taken near the cap's upper left corner, away from the lettering in the middle.
    const auto red = pixel (master, 5, 88);
    EXPECT_TRUE (red.getRed() > 180 && red.getGreen() < 130) << red.toDisplayString (true);
    EXPECT_GT (vxtest::countPixels (master.getClippedImage ({ 3, 86, 34, 28 }), white), 5) << "MASTER";

    // Horizontal sliders are JUCE's own: the thumb in the slider's thumb colour, no cap.
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setSize (200, 40); // JUCE sizes its thumb from the slider
    slider.setColour (juce::Slider::thumbColourId, juce::Colours::blue);
    const auto horizontal = vxtest::render (200, 40, [&] (juce::Graphics& g) {
        look.drawLinearSlider (g, 0, 0, 200, 40, 100.0f, 0.0f, 0.0f, juce::Slider::LinearHorizontal, slider);
    });
    // Position 100 on a slider 40 px high puts the middle of the thumb at (100, 20).
    EXPECT_TRUE (near (pixel (horizontal, 100, 20), juce::Colours::blue, 20)) << pixel (horizontal, 100, 20).toDisplayString (true);
}

TEST_F (LookFixture, RotaryValueArcsGrowFromZeroOnBipolarRanges)
{
    const float a0 = juce::MathConstants<float>::pi * 1.2f, a1 = juce::MathConstants<float>::pi * 2.8f;
    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    slider.setColour (juce::Slider::rotarySliderFillColourId, juce::Colour (0xff00ff00));
    auto draw = [&] {
        return vxtest::render (64, 64, [&] (juce::Graphics& g) {
            // The position is fixed at 0.75 for both ranges, so a difference between the two
            // pictures comes from the slider's range.
            look.drawRotarySlider (g, 0, 0, 64, 64, 0.75f, a0, a1, slider);
        });
    };
    const float r = 30.0f;
    // Reads the pixel at a share of the travel, on a circle of radius 30 around (32, 32). Angles
    // are clockwise from the top: a proportion of 0.5 gives 2 pi, which is (32, 2).
    auto onArc = [&] (const juce::Image& im, float proportion) {
        const float a = a0 + proportion * (a1 - a0);
        return pixel (im, 32.0f + r * std::sin (a), 32.0f - r * std::cos (a));
    };
    auto green = [] (juce::Colour c) { return c.getGreen() > 180 && c.getRed() < 80; };

    slider.setRange (0.0, 1.0);
    const auto unipolar = draw();
    // With a range of 0 to 1 the arc starts at the beginning of the travel and reaches 0.75, so
    // both 0.1 and 0.6 are lit.
    EXPECT_TRUE (green (onArc (unipolar, 0.1f)));
    EXPECT_TRUE (green (onArc (unipolar, 0.6f)));

    slider.setRange (-12.0, 12.0);
    const auto bipolar = draw();
    // Zero sits in the middle of -12 to 12, so the arc covers 0.5 to 0.75. The points 0.6 and 0.7
    // are lit, 0.1 shows the unlit track and 0.85 lies beyond the value.
    EXPECT_FALSE (green (onArc (bipolar, 0.1f))) << onArc (bipolar, 0.1f).toDisplayString (true);
    EXPECT_TRUE (near (onArc (bipolar, 0.1f), juce::Colour (0xff2a303b), 30));
    EXPECT_TRUE (green (onArc (bipolar, 0.6f)));
    EXPECT_TRUE (green (onArc (bipolar, 0.7f)));
    EXPECT_FALSE (green (onArc (bipolar, 0.85f)));
}

// The standard widgets in the look, at twice their size, for people to look at.
TEST_F (LookFixture, SheetOfTheStandardWidgets)
{
    // Declared before the widgets and so destroyed after them. Each child takes itself out of its
    // parent when it goes, which needs the parent to be alive still.
    juce::Component sheet;
    // Set on the parent alone: children without a look of their own use their parent's.
    sheet.setLookAndFeel (&look);
    sheet.setSize (360, 220);
    juce::TextButton plain ("MUTE"), toggled ("SOLO"), small ("FX");
    toggled.setClickingTogglesState (true);
    toggled.setToggleState (true, juce::dontSendNotification);
    toggled.setColour (juce::TextButton::buttonOnColourId, Col::accent.darker (0.3f));
    juce::ComboBox box, tiny;
    box.addItem ("Stereo Out (master)", 1);
    box.setSelectedId (1, juce::dontSendNotification);
    tiny.addItem ("GRP A", 1);
    tiny.setSelectedId (1, juce::dontSendNotification);
    juce::Slider fader (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
    juce::Slider master (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
    master.getProperties().set ("master", true);
    master.setValue (0.8);
    fader.setValue (0.4);
    juce::Slider horizontal (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    horizontal.setValue (0.3);
    juce::Slider pan (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    pan.setRange (-12.0, 12.0);
    pan.setValue (5.0);
    pan.setColour (juce::Slider::rotarySliderFillColourId, Col::accent);
    for (auto* c : std::initializer_list<juce::Component*> { &plain, &toggled, &small, &box, &tiny, &fader, &master,
                                                             &horizontal, &pan })
        sheet.addAndMakeVisible (c);
    plain.setBounds (10, 10, 70, 24);
    toggled.setBounds (90, 10, 70, 24);
    small.setBounds (170, 10, 30, 14);
    box.setBounds (10, 44, 190, 24);
    // At 12 px high this box shows the smallest text size, as the small button above does at 14 px
    // if 7.7 is under that floor.
    tiny.setBounds (10, 78, 90, 12);
    horizontal.setBounds (10, 100, 190, 30);
    pan.setBounds (10, 140, 60, 60);
    fader.setBounds (230, 10, 40, 200);
    master.setBounds (290, 10, 40, 200);

    const auto image = vxtest::render (720, 440, [&] (juce::Graphics& g) {
        // The widgets keep their normal size and the transform doubles the drawing, so 360 x 220
        // fills the 720 x 440 image.
        g.addTransform (juce::AffineTransform::scale (2.0f));
        g.fillAll (Col::panel);
        sheet.paintEntireComponent (g, false);
    });
    sheet.setLookAndFeel (nullptr);
    EXPECT_TRUE (vxtest::savePng (image, "look-widgets.png"));
}

TEST_F (LookFixture, DisabledWidgetsAreDrawnInTheDimStateWhateverTheirColours)
{
    // These widgets have no parent and no look of their own, so they fall back to the default one.
    // It is process-wide and has to be reset before the fixture destroys this look.
    juce::LookAndFeel::setDefaultLookAndFeel (&look);
    juce::TextButton coloured ("FX"), brown ("ROUTING"), toggled ("ON AIR");
    // Strong colours set on the widget itself are the hard case: the disabled state has to win
    // over them, not just over the look's own colours.
    coloured.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff4a2bb0));
    coloured.setColour (juce::TextButton::textColourOffId, juce::Colour (0xffe6dcff));
    brown.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff3a2a14));
    toggled.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xffd0261f));
    toggled.setToggleState (true, juce::dontSendNotification);
    IconButton undo (0);
    juce::ComboBox scenes;
    scenes.addItem ("Default", 1);
    scenes.setSelectedId (1, juce::dontSendNotification);
    juce::Slider amount (juce::Slider::LinearBar, juce::Slider::NoTextBox);
    amount.setColour (juce::Slider::trackColourId, Col::amber);
    amount.setValue (0.8);
    juce::Slider level (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    level.setValue (0.6);
    juce::Slider knob (juce::Slider::Rotary, juce::Slider::NoTextBox);
    knob.setColour (juce::Slider::rotarySliderFillColourId, Col::accent);
    knob.setValue (0.9);
    juce::Slider fader (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
    fader.setValue (0.5);
    juce::Label label ({}, "LAT 5.3 ms");

    struct Case { const char* name; juce::Component* widget; int w, h; };
    const Case cases[] = { { "coloured button", &coloured, 60, 26 }, { "brown button", &brown, 76, 26 },
                           { "toggled button", &toggled, 90, 26 },   { "icon button", &undo, 40, 26 },
                           { "combo box", &scenes, 150, 26 },        { "bar slider", &amount, 60, 14 },
                           { "linear slider", &level, 120, 24 },     { "rotary slider", &knob, 40, 40 },
                           { "fader", &fader, 40, 120 },             { "label", &label, 90, 14 } };
    for (const auto& c : cases)
    {
        c.widget->setSize (c.w, c.h);
        // Captures by reference and paints when called, so the same lambda gives the enabled
        // picture first and the disabled one after setEnabled (false).
        const auto shot = [&]
        {
            return vxtest::render (c.w, c.h, [&] (juce::Graphics& g) {
                g.fillAll (Col::bg);
                c.widget->paintEntireComponent (g, false);
            });
        };
        const auto live = shot();
        c.widget->setEnabled (false);
        const auto dead = shot();
        const juce::Point<int> none (-1, -1);
        // A widget must show live pixels while enabled, otherwise the disabled check would pass
        // for one that draws nothing. The point (-1, -1) is the answer when no live pixel is
        // found.
        EXPECT_NE (vxtest::firstLivePixel (live, live.getBounds(), disabledInk()), none) << c.name << " enabled";
        EXPECT_EQ (vxtest::firstLivePixel (dead, dead.getBounds(), disabledInk()), none) << c.name << " disabled";
    }
    // Null brings back JUCE's built-in default. The checks in the loop are EXPECTs, which do not
    // leave the test, so a failed case still gets here.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
