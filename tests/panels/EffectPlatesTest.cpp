// The faceplates: the standard plate in the palette and the category colour, and the four
// vintage plates with their titles, colours, knobs, power lamp, needle meter and tape reels.
#include "panels/EffectEditorFixture.h"
#include "ui/Mouse.h"
#include "ui/Palette.h"
#include "ui/Render.h"

#include <cmath>

using namespace vx;
using vxtest::EditorFixture;

namespace
{
// Checks the faceplates in two ways: colours given to labels and sliders are read back from the
// components, while the lamp, needle, reels and plate background exist only as paint output and
// are sampled as pixels of a rendered image. The sampling points are worked out from the editor's
// layout, so moving a part means moving its points here. State is advanced by clicks, by writing
// the effect's readout or by calling the timer callback directly, so no test waits for the real
// timer.
struct EffectPlatesTest : EditorFixture
{
    // The palette is global to the process. Restoring theme 0 here, not at the end of a test, also
    // covers a test that stops early at a failed assertion; otherwise later tests would see theme
    // 1.
    ~EffectPlatesTest() override { Col::applyTheme (0); }

    static juce::Image painted (EffectEditor& e)
    {
        // Calling paint() directly draws the editor's own surface without its child components, so
        // no label or knob can cover a sampled pixel.
        return vxtest::render (e.getWidth(), e.getHeight(), [&] (juce::Graphics& g) { e.paint (g); });
    }

    // The darkest pixel of the 3 x 3 block around (x, y): a thin needle covers its centre pixel
    // only partly.
    static float darkestAround (const juce::Image& image, float x, float y)
    {
        // Starts at the brightest value, so the minimum always comes from the pixels.
        float best = 1.0f;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                best = juce::jmin (best, vxtest::pixel (image, x + (float) dx, y + (float) dy).getPerceivedBrightness());
        return best;
    }
};
} // namespace

TEST_F (EffectPlatesTest, VintagePlatesRecolourTheirTextsAndKnobs)
{
    // `caption` is expected on the knob names and fixed labels, `value` on the knob values and the
    // readout.
    struct Case
    {
        int type;
        int style;
        juce::uint32 caption, value;
        int knobType;
        juce::uint32 tick;
    };
    for (const auto& c : { Case { 11, 1, 0xff3a3632, 0xff6b1f14, 0, 0xff2a2a2a }, Case { 30, 2, 0xffa9b8c8, 0xffffc46b, 1, 0xffc7d3df },
                           Case { 36, 3, 0xffb5b5b5, 0xffffd27a, 1, 0xffd0d0d0 }, Case { 39, 4, 0xffcdbb98, 0xffffb35a, 0, 0xffd9c9a8 } })
    {
        SCOPED_TRACE (c.type);
        auto e = editorOn (slotWith (c.type));
        EXPECT_EQ (e->style, c.style);
        EXPECT_EQ (e->vintageLook.knobType, c.knobType);
        EXPECT_EQ (e->vintageLook.tickColour, juce::Colour (c.tick));
        for (auto* k : e->knobs)
        {
            // Compares addresses: the knobs must use this editor's own look object, not merely one
            // that appears the same.
            EXPECT_EQ (&k->slider.getLookAndFeel(), &e->vintageLook);
            EXPECT_EQ (k->nameLabel.findColour (juce::Label::textColourId), juce::Colour (c.caption));
            EXPECT_EQ (k->valueLabel.findColour (juce::Label::textColourId), juce::Colour (c.value));
        }
        for (auto* l : { &e->desc, &e->brand, &e->presetLabel, &e->scLabel })
            EXPECT_EQ (l->findColour (juce::Label::textColourId), juce::Colour (c.caption));
        EXPECT_EQ (e->readoutLabel.findColour (juce::Label::textColourId), juce::Colour (c.value));
    }

    // The standard plate leaves the knobs to the application's look.
    auto standard = editorOn (slotWith (13));
    EXPECT_EQ (standard->style, 0);
    EXPECT_NE (&standard->knobs[0]->slider.getLookAndFeel(), &standard->vintageLook);
    // 0xcc is 204 of 255, or 80 % opacity. The cast selects the 8-bit overload of withAlpha; the
    // other one takes a float from 0 to 1.
    EXPECT_EQ (standard->brand.findColour (juce::Label::textColourId), standard->accent.withAlpha ((juce::uint8) 0xcc));
}

TEST_F (EffectPlatesTest, ConsoleEqualizerKnobsAreFilledByBand)
{
    auto e = editorOn (slotWith (36));
    struct Case
    {
        const char* label;
        juce::uint32 fill;
    };
    // The three MID controls share one fill, so colour marks the band and not the single knob.
    for (const auto& c : { Case { "LF GAIN", 0xffc8322b }, Case { "MID GAIN", 0xff2f8f4e }, Case { "MID FREQ", 0xff2f8f4e },
                           Case { "MID Q", 0xff2f8f4e }, Case { "HF GAIN", 0xff2a63b8 }, Case { "DRIVE", 0xffd98a1c } })
    {
        auto* knob = control<Knob> (*e, c.label);
        ASSERT_NE (knob, nullptr) << c.label;
        EXPECT_EQ (knob->slider.findColour (juce::Slider::rotarySliderFillColourId), juce::Colour (c.fill)) << c.label;
    }
    // Choice boxes keep their own colours.
    auto* lfFreq = control<EffectEditor::ChoiceBox> (*e, "LF FREQ");
    ASSERT_NE (lfFreq, nullptr);
    EXPECT_EQ (lfFreq->caption.findColour (juce::Label::textColourId), Col::muted);
}

TEST_F (EffectPlatesTest, ThePowerLampFollowsTheSlot)
{
    struct Case
    {
        int type;
        juce::uint32 lit;
    };
    for (const auto& c : { Case { 11, 0xffff3a24 }, Case { 30, 0xffff3a24 }, Case { 36, 0xff3cff7a }, Case { 39, 0xffff3a24 } })
    {
        SCOPED_TRACE (c.type);
        auto& slot = slotWith (c.type);
        // The first reading needs a lit lamp, so the slot is on before the editor is built; the
        // click further down turns it off for the second reading.
        slot.on = true;
        auto e = editorOn (slot);
        // The lamp's centre is 16 left of the button and level with its middle: for a button at x
        // 416 the sample is taken at 400.
        const float x = (float) e->onButton.getX() - 22.0f + 6.0f, y = (float) e->onButton.getBounds().getCentreY();
        // The readout ends left of the lamp and its glow.
        EXPECT_LE (e->readoutLabel.getRight(), e->onButton.getX() - 27);
        EXPECT_TRUE (vxtest::near (vxtest::pixel (painted (*e), x, y), juce::Colour (c.lit), 2));
        vxtest::click (e->onButton);
        EXPECT_FALSE (slot.on.load());
        // The unlit colour is the same on all four plates, although the console's lit lamp is
        // green.
        EXPECT_TRUE (vxtest::near (vxtest::pixel (painted (*e), x, y), juce::Colour (0xff3a1a14), 2));
    }
}

TEST_F (EffectPlatesTest, TheTubeCompressorsNeedleMeter)
{
    auto& slot = slotWith (11);
    auto e = editorOn (slot);
    EXPECT_EQ (e->getHeight(), 342);
    // The strip is 120 high and loses 4 at top and bottom.
    ASSERT_EQ (e->meterArea, juce::Rectangle<int> (34, 84, 452, 112));

    // 260 wide, centred: x 130 .. 390 in the 452 of the meter area.
    auto image = painted (*e);
    // Halfway through the 6 high rim between the top of the meter (84) and its window (90).
    const float mid = 84.0f + 3.0f;
    EXPECT_TRUE (vxtest::near (vxtest::pixel (image, 132.0f, mid), juce::Colour (0xff2a2622), 3));
    EXPECT_TRUE (vxtest::near (vxtest::pixel (image, 387.0f, mid), juce::Colour (0xff2a2622), 3));
    // These points are 4 outside the edges at 130 and 390. The wider tolerance makes the negative
    // check stricter: even a colour fairly close to the rim's would fail.
    EXPECT_FALSE (vxtest::near (vxtest::pixel (image, 126.0f, mid), juce::Colour (0xff2a2622), 12));
    EXPECT_FALSE (vxtest::near (vxtest::pixel (image, 394.0f, mid), juce::Colour (0xff2a2622), 12));

    // Window 136 .. 384 x 90 .. 190; pivot (260, 208), needle 98 long. No reduction: the needle
    // leans right (0 dB); 20 dB of reduction: left.
    const auto onNeedle = [] (float a) { return juce::Point<float> (260.0f + 40.0f * std::sin (a), 208.0f - 40.0f * std::cos (a)); };
    // Points 40 along the needle at its two end positions, about (288, 180) and (232, 180). The
    // pivot at y 208 is below the window, which ends at 190, so a point much nearer to the pivot
    // would miss the window.
    const auto right = onNeedle (0.78f), left = onNeedle (-0.78f);
    EXPECT_FLOAT_EQ (e->grSmooth, 0.0f);
    EXPECT_LT (darkestAround (image, right.x, right.y), 0.3f);
    EXPECT_GT (darkestAround (image, left.x, left.y), 0.6f);

    // The effect reports reduction as a negative number of decibels, while `grSmooth` holds it as
    // a positive amount.
    slot.effect->readout.store (-20.0f);
    // The repeated ticks let the smoothed value settle; at 66 ms each they stand for about 2.6
    // seconds.
    for (int i = 0; i < 40; ++i)
        e->timerCallback();
    EXPECT_NEAR (e->grSmooth, 20.0f, 0.01f);
    image = painted (*e);
    EXPECT_LT (darkestAround (image, left.x, left.y), 0.3f);
    EXPECT_GT (darkestAround (image, right.x, right.y), 0.6f);
}

TEST_F (EffectPlatesTest, TheTapeMachinesReelsTurnOnlyWhileItIsOn)
{
    auto& slot = slotWith (39);
    auto e = editorOn (slot);
    EXPECT_EQ (e->getHeight(), 418);
    EXPECT_EQ (e->tapeH, 110);
    EXPECT_EQ (e->title.getText(), "VELMO TAPE MACHINE");
    // The transport strip of 110 loses 4 at top and bottom, as the meter strip does.
    EXPECT_EQ (e->tapeArea, juce::Rectangle<int> (34, 84, 452, 102));
    EXPECT_EQ (e->getTimerInterval(), 66);

    const auto before = painted (*e);
    e->timerCallback();
    EXPECT_FLOAT_EQ (e->reelAngle, 0.21f);
    e->timerCallback();
    // Each tick adds 0.21 while the slot is on, so the two images are 0.42 of rotation apart.
    EXPECT_FLOAT_EQ (e->reelAngle, 0.42f);
    const auto turned = painted (*e);
    // Some pixel of the left reel's windows moved.
    const auto reel = juce::Rectangle<int> (260 - 63 - 47, 135 - 47, 94, 94);
    // The square searched is 94 wide around (197, 135), which is 63 left of the plate's middle and
    // halfway down the tape area.
    int moved = 0;
    for (int y = reel.getY(); y < reel.getBottom(); ++y)
        for (int x = reel.getX(); x < reel.getRight(); ++x)
            moved += before.getPixelAt (x, y) != turned.getPixelAt (x, y) ? 1 : 0;
    // More than 50 changed pixels are asked for, so a few stray edge pixels do not count as
    // turning.
    EXPECT_GT (moved, 50);

    slot.on = false;
    e->timerCallback();
    // The angle is held, not set back to 0, so the reels stop where they are.
    EXPECT_FLOAT_EQ (e->reelAngle, 0.42f);
}

TEST_F (EffectPlatesTest, AThemeChangeRecoloursOnlyTheStandardPlate)
{
    auto standard = editorOn (slotWith (13, 0, 0));
    auto vintage = editorOn (slotWith (30, 0, 1));
    const auto a = painted (*standard);
    const auto v = painted (*vintage);
    // The theme changes while both editors exist, and neither is rebuilt, so the standard plate
    // has to pick up the palette when it paints.
    Col::applyTheme (1);
    const auto b = painted (*standard);
    const auto w = painted (*vintage);

    // The gradient follows the palette, at its top and its bottom, and so does the translucent
    // outline over its lower edge.
    EXPECT_NE (vxtest::pixel (a, 30.0f, 100.0f), vxtest::pixel (b, 30.0f, 100.0f));
    EXPECT_NE (vxtest::pixel (a, 100.0f, 300.0f), vxtest::pixel (b, 100.0f, 300.0f));
    const float lower = (float) standard->getHeight() - 3.0f;
    EXPECT_NE (vxtest::pixel (a, 100.0f, lower), vxtest::pixel (b, 100.0f, lower));
    // The band keeps the effect's category colour.
    EXPECT_EQ (vxtest::pixel (a, 200.0f, 3.0f), standard->accent);
    EXPECT_EQ (vxtest::pixel (b, 200.0f, 3.0f), standard->accent);
    // The vintage plate is its own colour whatever the theme.
    EXPECT_EQ (vxtest::pixel (v, 100.0f, 300.0f), vxtest::pixel (w, 100.0f, 300.0f));
    // x 8 lies in the margin outside the 34 wide inset, so the side of the plate is checked as
    // well as its body.
    EXPECT_EQ (vxtest::pixel (v, 8.0f, 150.0f), vxtest::pixel (w, 8.0f, 150.0f));
}
