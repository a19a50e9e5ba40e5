/*
 * Checks the analog, console and vintage knob styles by drawing a rotary slider into small images
 * and sampling pixels at points worked out from an angle and a radius. Position and travel go
 * straight into the drawing call, so the tests need not set a slider value. Sample radii come from
 * each style's own radii function, which keeps the sampled points in step with the geometry. The
 * last test draws these styles and the general look's knob onto sheets.
 */
#include "ui/KnobLooks.h"
#include "ui/Look.h"
#include "ui/Palette.h"
#include "ui/Render.h"

#include <gtest/gtest.h>

using namespace vx;
using vxtest::near;
using vxtest::pixel;

namespace
{
constexpr float kA0 = juce::MathConstants<float>::pi * 1.2f; // JUCE's default rotary travel
constexpr float kA1 = juce::MathConstants<float>::pi * 2.8f;

struct KnobFixture : ::testing::Test
{
    juce::Slider slider { juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox };

    // A pure green fill lets isGreen tell the value arc from the rest of the knob.
    KnobFixture() { slider.setColour (juce::Slider::rotarySliderFillColourId, juce::Colour (0xff00ff00)); }

    juce::Image draw (juce::LookAndFeel& look, int size, float pos)
    {
        return vxtest::render (size, size, [&] (juce::Graphics& g) {
            look.drawRotarySlider (g, 0, 0, size, size, pos, kA0, kA1, slider);
        });
    }
    // Point on a circle around the image centre. Zero is up and y grows downwards, so x adds the
    // sine and y subtracts the cosine: at (64, kA0, 10) is about (26.1, 40.1).
    static juce::Point<float> at (int size, float angle, float radius)
    {
        const float c = (float) size * 0.5f;
        return { c + radius * std::sin (angle), c - radius * std::cos (angle) };
    }
    // Takes the brightest pixel near p, so a thin pointer or a small dot is still found when
    // rounding puts it slightly beside the computed point.
    static float brightAt (const juce::Image& im, juce::Point<float> p) { return vxtest::brightestAround (im, p.x, p.y); }
};

bool isGreen (juce::Colour c) { return c.getGreen() > 150 && c.getRed() < 90 && c.getBlue() < 90; }
} // namespace

TEST_F (KnobFixture, RadiiFollowTheSmallerSideAndNeverGoNegative)
{
    const auto analog = AnalogKnobLook::radii (20, 20);
    // Half of 20 less 1.5 is 8.5, and the body is 8 less again.
    EXPECT_FLOAT_EQ (analog.outer, 8.5f);
    EXPECT_FLOAT_EQ (analog.body, 0.5f);
    const auto console = ConsoleKnobLook::radii (30, 20);
    EXPECT_FLOAT_EQ (console.outer, 9.0f);
    EXPECT_FLOAT_EQ (console.body, 6.0f);
    const auto vintage = VintageKnobLook::radii (40, 60);
    EXPECT_FLOAT_EQ (vintage.outer, 18.0f);
    EXPECT_FLOAT_EQ (vintage.body, 10.0f);
    // Half of 10 is 5, too little for those margins, so the body stops at zero.
    EXPECT_FLOAT_EQ (AnalogKnobLook::radii (10, 10).body, 0.0f);
    EXPECT_FLOAT_EQ (VintageKnobLook::radii (2, 2).outer, 0.0f);
}

TEST_F (KnobFixture, ATwentyPixelAnalogKnobKeepsItsTicksWhileTheBodyIsADot)
{
    AnalogKnobLook look;
    const auto image = draw (look, 20, 0.5f);
    // Tick 5 at twelve o'clock, R = 8.5 down to R - 4, in the accent colour.
    const auto tick = pixel (image, 9.5f, 3.0f);
    EXPECT_TRUE (tick.getRed() > 200 && tick.getGreen() > 120 && tick.getBlue() < 90) << tick.toDisplayString (true);
    // Tick 0 at the start of the travel in `dim`.
    const auto t0 = at (20, kA0, 7.5f);
    // Radius 7.5 falls inside the tick, which runs from 4.5 to 8.5.
    EXPECT_GT (pixel (image, t0.x, t0.y).getAlpha(), 60);
    // Between the value arc (R - 5) and the dot of a body (k = 0.5) there is only the shadow.
    const auto gap = pixel (image, 10.0f, 8.0f);
    // The sample is 2 px above the centre, between the arc at radius 3.5 and the body at 0.5.
    EXPECT_LT (gap.getPerceivedBrightness(), 0.2f) << gap.toDisplayString (true);
}

TEST_F (KnobFixture, ThePointerLiesOnTheFirstTickAtZeroAndOnTheLastAtOne)
{
    AnalogKnobLook analog;
    ConsoleKnobLook& console = consoleLook();
    VintageKnobLook silver;
    silver.knobType = 1;
    VintageKnobLook dark;
    struct Case
    {
        const char* name;
        juce::LookAndFeel* look;
        float body;
    };
    const Case cases[] = { { "analog", &analog, AnalogKnobLook::radii (64, 64).body },
                           { "console", &console, ConsoleKnobLook::radii (64, 64).body },
                           { "vintage silver", &silver, VintageKnobLook::radii (64, 64).body },
                           { "vintage dark", &dark, VintageKnobLook::radii (64, 64).body } };
    for (const auto& c : cases)
    {
        const auto start = draw (*c.look, 64, 0.0f);
        const auto end = draw (*c.look, 64, 1.0f);
        // Well inside the body, where the pointer passes. Both ends of the travel are sampled in
        // both images, so a body that is bright all over fails as surely as a pointer at the wrong
        // end.
        const float r = 0.8f * c.body;
        EXPECT_GT (brightAt (start, at (64, kA0, r)), 0.88f) << c.name;
        EXPECT_LT (brightAt (start, at (64, kA1, r)), 0.75f) << c.name;
        EXPECT_GT (brightAt (end, at (64, kA1, r)), 0.88f) << c.name;
        EXPECT_LT (brightAt (end, at (64, kA0, r)), 0.75f) << c.name;
    }
}

TEST_F (KnobFixture, TheAnalogValueArcGrowsFromTheMiddleOfTheTravel)
{
    AnalogKnobLook look;
    const float arc = AnalogKnobLook::radii (64, 64).outer - 5.0f;
    auto onArc = [&] (const juce::Image& im, float proportion) {
        const auto p = at (64, kA0 + proportion * (kA1 - kA0), arc);
        return pixel (im, p.x, p.y);
    };
    // At 0.5 the arc has no length, so the whole image must be free of green.
    EXPECT_EQ (vxtest::countPixels (draw (look, 64, 0.5f), isGreen), 0) << "empty at the middle";
    const auto low = draw (look, 64, 0.25f);
    // Position 0.25 lights the arc from 0.25 to 0.5: 0.375 is on it, while 0.125 and 0.625 lie on
    // either side. Position 0.75 below is the mirror case.
    EXPECT_TRUE (isGreen (onArc (low, 0.375f)));
    EXPECT_FALSE (isGreen (onArc (low, 0.125f)));
    EXPECT_FALSE (isGreen (onArc (low, 0.625f)));
    const auto high = draw (look, 64, 0.75f);
    EXPECT_TRUE (isGreen (onArc (high, 0.625f)));
    EXPECT_FALSE (isGreen (onArc (high, 0.375f)));
}

TEST_F (KnobFixture, ConsoleKnobsHaveLightMajorDotsAndACapInTheControlsColour)
{
    auto& look = consoleLook();
    // Repeated calls return the same object, so anything set on it is shared by all who use it.
    EXPECT_EQ (&look, &consoleLook());
    slider.setColour (juce::Slider::rotarySliderFillColourId, juce::Colour (0xffd03020));
    const auto image = draw (look, 48, 0.5f);
    const float R = ConsoleKnobLook::radii (48, 48).outer;
    // Dots 0 to 10 are 28.8 degrees apart. Major ones are compared with a minor neighbour instead
    // of a fixed brightness.
    auto dot = [&] (int i) { return brightAt (image, at (48, kA0 + (float) i * (kA1 - kA0) / 10.0f, R)); };
    EXPECT_GT (dot (0), dot (1) + 0.15f);
    EXPECT_GT (dot (5), dot (4) + 0.15f);
    EXPECT_GT (dot (10), dot (9) + 0.15f);
    // A little left of and below the centre, clear of the pointer, which stands straight up at
    // 0.5.
    const auto cap = pixel (image, 24.0f - 3.0f, 24.0f + 2.0f);
    EXPECT_TRUE (cap.getRed() > 120 && cap.getRed() > 2 * cap.getGreen()) << cap.toDisplayString (true);
}

TEST_F (KnobFixture, VintageKnobsAreDarkForTypeZeroAndSilverForAnyOtherType)
{
    const float k = VintageKnobLook::radii (64, 64).body;
    // 45 degrees left of the top at three quarters of the body radius, away from the upright
    // pointer.
    const auto upperLeft = at (64, -juce::MathConstants<float>::pi * 0.25f, 0.75f * k);
    // The negative type proves that the choice is zero against the rest, not positive against the
    // rest.
    for (int type : { 0, 1, -3 })
    {
        VintageKnobLook look;
        look.knobType = type;
        const auto body = pixel (draw (look, 64, 0.5f), upperLeft.x, upperLeft.y);
        if (type == 0)
            EXPECT_LT (body.getPerceivedBrightness(), 0.3f) << type << " " << body.toDisplayString (true);
        else
            EXPECT_GT (body.getPerceivedBrightness(), 0.6f) << type << " " << body.toDisplayString (true);
    }

    VintageKnobLook look;
    look.tickColour = juce::Colour (0xffff0000);
    const auto image = draw (look, 64, 0.5f);
    const auto tick = at (64, kA0, VintageKnobLook::radii (64, 64).outer - 2.0f);
    const auto c = pixel (image, tick.x, tick.y);
    EXPECT_TRUE (c.getRed() > 150 && c.getGreen() < 60) << c.toDisplayString (true);
}

// One sheet per knob style, several sizes and positions, for people to look at.
TEST_F (KnobFixture, SheetsOfEveryKnobStyle)
{
    AnalogKnobLook analog;
    VintageKnobLook dark;
    VintageKnobLook silver;
    silver.knobType = 1;
    silver.tickColour = juce::Colour (0xffd0d4da);
    VelmoLook velmo;
    struct Sheet
    {
        const char* file;
        juce::LookAndFeel* look;
        juce::Colour fill;
        juce::Colour background;
    };
    // Vintage knobs sit on light faceplates in the effect editor.
    const juce::Colour faceplate (0xffd9d0bb);
    const Sheet sheets[] = { { "knob-analog.png", &analog, Col::accent, Col::panel },
                             { "knob-console.png", &consoleLook(), Col::cyan, Col::panel },
                             { "knob-vintage-dark.png", &dark, juce::Colour (0xff8a5a2b), faceplate },
                             { "knob-vintage-silver.png", &silver, juce::Colour (0xff9aa0a8), Col::panel },
                             { "knob-velmo.png", &velmo, Col::accent, Col::panel } };
    const int sizes[] = { 20, 32, 48, 64 };
    const float positions[] = { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f };
    // Cells and knobs are laid out in unscaled pixels and the transform doubles them, giving a 720
    // x 576 image with the knob geometry of the real sizes.
    constexpr int cell = 72, scale = 2;
    for (const auto& s : sheets)
    {
        slider.setColour (juce::Slider::rotarySliderFillColourId, s.fill);
        slider.setRange (0.0, 1.0);
        const auto image = vxtest::render (cell * 5 * scale, cell * 4 * scale, [&] (juce::Graphics& g) {
            g.addTransform (juce::AffineTransform::scale ((float) scale));
            g.fillAll (s.background);
            for (int row = 0; row < 4; ++row)
                for (int col = 0; col < 5; ++col)
                {
                    const int size = sizes[row];
                    // Centres the knob in its cell: size 20 gets a border of (72 - 20) / 2 = 26.
                    const int x = col * cell + (cell - size) / 2, y = row * cell + (cell - size) / 2;
                    s.look->drawRotarySlider (g, x, y, size, size, positions[col], kA0, kA1, slider);
                }
        });
        EXPECT_TRUE (vxtest::savePng (image, s.file)) << s.file;
        const auto background = s.background;
        // A low bar that catches a blank sheet, not a badly drawn knob.
        EXPECT_GT (vxtest::countPixels (image, [background] (juce::Colour c) { return c != background; }), 1000) << s.file;
    }
}
