// The window's geometry at its minimum width and at its start size, the strips' one width and
// scale, the BUS toggle, tap tempo and tempo entry, the custom palette, and the talk menu.
#include "app/AppFixture.h"
#include "engine/Hooks.h"
#include "support/MessagePump.h"
#include "ui/Palette.h"

#include <cmath>

using namespace vx;
using vxtest::AppTest;

namespace
{
// The strips are scaled by a transform, so getWidth and getHeight keep reporting unscaled sizes;
// the scale and the on-screen x have to be read from the matrix.
float scaleOf (const juce::Component& c) { return c.getTransform().mat00; }
float offsetOf (const juce::Component& c) { return c.getTransform().mat02; }
} // namespace

TEST_F (AppTest, TopBarAtTheMinimumWidth)
{
    auto& m = start();
    m.setSize (1200, 780);

    // The top row runs left to right with 6 px between name and ON AIR: 10 + 290 + 6 = 306. At the
    // other end the device label stops at 1190, 10 px short of the window's edge.
    EXPECT_EQ (m.lblName.getBounds(), juce::Rectangle<int> (10, 6, 290, 30));
    EXPECT_EQ (m.btnOnAir.getBounds(), juce::Rectangle<int> (306, 8, 90, 26));
    EXPECT_EQ (m.btnTalk.getX(), 974);
    EXPECT_EQ (m.btnTalk.getRight(), 1036);
    EXPECT_EQ (m.lblDevice.getX(), 1047);
    EXPECT_EQ (m.lblDevice.getRight(), 1190);
    EXPECT_EQ (m.lblDevice.getY(), 6);
    EXPECT_EQ (m.lblDevice.getHeight(), 30);

    EXPECT_EQ (m.btnLamps.getBounds(), juce::Rectangle<int> (10, 42, 70, 26));
    EXPECT_EQ (m.sceneBox.getX(), 622);
    EXPECT_EQ (m.btnInt.getX(), 1129);
    // 1129 + 61 = 1190, the same right margin as the device label above it.
    EXPECT_EQ (m.btnInt.getWidth(), 61);
    // At this width import and export get no room at all; a zero width is how the layout drops
    // them.
    EXPECT_EQ (m.btnExport.getWidth(), 0);
    EXPECT_EQ (m.btnImport.getWidth(), 0);

    EXPECT_EQ (m.lblDiag.getBounds(), juce::Rectangle<int> (1200 - 12 - 520, 756, 520, 24));
    // The status text ends at 12 + 656 = 668, exactly where the diagnostics label begins, so a
    // change to either width must move the other.
    EXPECT_EQ (m.lblStatus.getBounds(), juce::Rectangle<int> (12, 756, 1200 - 12 - 520 - 12, 24));
}

TEST_F (AppTest, WideWindowPutsImportAndExportAtTheRightEnd)
{
    auto& m = start();
    // The right end is counted back from the start width of 1680: export ends at 1670, and import
    // ends at 1595, 5 px before it.
    EXPECT_EQ (m.btnExport.getBounds(), juce::Rectangle<int> (1600, 42, 70, 26));
    EXPECT_EQ (m.btnImport.getBounds(), juce::Rectangle<int> (1525, 42, 70, 26));
    EXPECT_EQ (m.masterPanel->getBounds(), juce::Rectangle<int> (1680 - 8 - 340, 84, 340, 884));
}

TEST_F (AppTest, EightStripsFitTheStartSize)
{
    auto& m = start();
    ASSERT_EQ (m.strips.size(), 8);
    EXPECT_EQ (m.viewport.getBounds(), juce::Rectangle<int> (8, 84, 1316, 884));

    // The viewport's 1316 px less 30 for the plus button leaves 1286 for eight strips of 160 + 6
    // px, which is 1328 unscaled. The scale is the quotient, about 0.9684.
    const float s = scaleOf (*m.strips[0]);
    EXPECT_NEAR (s, 1286.0 / 1328.0, 1e-5);
    EXPECT_NEAR (s, 0.9684f, 1e-4f);
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ (m.strips[i]->getWidth(), 160);
        // A strip's own height is divided by the scale, so that the transform brings it back to
        // the viewport's 884 px: 884 / 0.9684 gives 912 after truncation.
        EXPECT_EQ (m.strips[i]->getHeight(), (int) (884 / (1286.0 / 1328.0)));
        EXPECT_NEAR (offsetOf (*m.strips[i]), i * 166.0 * s, 1e-3);
    }
    // The plus button is not transformed like the strips; its size is given directly in viewport
    // pixels.
    EXPECT_EQ (m.btnAdd.getHeight(), 884);
    EXPECT_EQ (m.btnAdd.getWidth(), 30);
    EXPECT_EQ (m.stripArea.getWidth(), 1316) << "no scrolling: the row has the viewport's width";
    EXPECT_EQ (m.stripArea.getHeight(), 884);
}

TEST_F (AppTest, MinimumSizeScalesToTheFloorAndScrolls)
{
    auto& m = start();
    m.setSize (1200, 780);
    EXPECT_EQ (m.viewport.getBounds(), juce::Rectangle<int> (8, 84, 836, 664));
    // The floor is where the strips' smallest text still comes out 8 px high: 8 / 8.5, above
    // the layout's own 0.72.
    const double s = 8.0 / 8.5;
    // Fitting the width would need (836 - 30) / 1328, about 0.61, so the floor of 0.941 applies
    // and the row overflows instead.
    EXPECT_FLOAT_EQ (scaleOf (*m.strips[0]), (float) s);
    // With the row scrolling sideways, the strips get 654 px of height, 10 less than the
    // viewport's 664. Unscaled that is 694.
    EXPECT_EQ (m.strips[0]->getHeight(), (int) (654 / s));
    EXPECT_EQ (m.stripArea.getHeight(), 654);
    // T = 8 x 166 x s + 30 > 837: the row is wider than the viewport.
    const int x = (int) (8 * 166 * s);
    // 1328 x 0.941 is 1249.88, truncated to 1249. The area's width is truncated only after its 32
    // px are added, giving 1281, so rounding the strips' width first could shift either number.
    EXPECT_EQ (m.btnAdd.getX(), x);
    EXPECT_EQ (m.stripArea.getWidth(), (int) (8 * 166 * s + 36 - 36 + 32));
}

TEST_F (AppTest, OneStripIsWideAndUnscaled)
{
    auto& m = start();
    // Channels go from the last one down until one is left. The strips are counted only after
    // rebuildStrips has made them match the engine.
    while (m.engine.numChannels.load() > 1)
        m.engine.removeChannel (m.engine.numChannels.load() - 1);
    m.rebuildStrips();
    ASSERT_EQ (m.strips.size(), 1);
    // A lone strip is laid out 240 wide instead of 160, and it is not enlarged by scaling although
    // the viewport has room to spare.
    EXPECT_EQ (m.strips[0]->getWidth(), 240);
    EXPECT_FLOAT_EQ (scaleOf (*m.strips[0]), 1.0f);
}

TEST_F (AppTest, BusButtonShowsTheBusStripsAfterThePlusButton)
{
    auto& m = start();
    m.btnBus.triggerClick();
    // triggerClick only posts the click, so the toggle has to be waited for; checking the geometry
    // straight away would still see the old layout.
    ASSERT_TRUE (vxtest::pumpUntil ([&] { return m.showBus; }));
    // The scale is read after the toggle, so the positions below hold for whatever scale the
    // layout picks with the buses shown.
    const float s = scaleOf (*m.strips[0]);
    const double plus = 8 * 166.0 * s;
    EXPECT_EQ (m.btnAdd.getX(), (int) plus);
    for (int b = 0; b < 6; ++b)
    {
        EXPECT_TRUE (m.busStrips[b]->isVisible());
        // The 36 px are the plus button's 30 and a gap of 6, both unscaled; only the 166 px pitch
        // of the bus strips shrinks with the scale.
        EXPECT_NEAR (offsetOf (*m.busStrips[b]), plus + 36.0 + b * 166.0 * s, 1e-3);
        EXPECT_FLOAT_EQ (scaleOf (*m.busStrips[b]), s);
    }

    m.btnBus.triggerClick();
    ASSERT_TRUE (vxtest::pumpUntil ([&] { return ! m.showBus; }));
    for (auto* bus : m.busStrips)
        EXPECT_FALSE (bus->isVisible());
}

TEST_F (AppTest, TapTempo)
{
    auto& m = start();
    auto& bpm = m.engine.fxRack.v[fx::delayBpm];
    const auto tempoAfter = [&] (std::initializer_list<double> taps)
    {
        // Each sequence starts without earlier taps and at 110, a tempo none of the sequences
        // produces, so a result of 110 means that no tempo was set.
        m.tapTimes.clear();
        bpm = 110.0f;
        for (double t : taps)
            m.tapTempo (t);
        return bpm.load();
    };
    // 60000 / 500 ms = 120. Evenly spaced further taps must not move it.
    EXPECT_EQ (tempoAfter ({ 1000, 1500 }), 120.0f);
    EXPECT_EQ (tempoAfter ({ 1000, 1500, 2000, 2500 }), 120.0f);
    EXPECT_EQ (tempoAfter ({ 1000, 1100 }), 240.0f) << "600 limited";
    EXPECT_EQ (tempoAfter ({ 1000, 2600 }), 40.0f) << "37.5 rounds to 38, raised to 40";
    // The gap here is exactly 2600 ms, so the limit itself already counts as a restart: only the
    // last tap is kept and the tempo stays as it was.
    EXPECT_EQ (tempoAfter ({ 1000, 3600 }), 110.0f) << "a tap after 2600 ms starts again";
    EXPECT_EQ (m.tapTimes.size(), 1);
    // The helper writes 110 straight to the engine without touching the label, so the label still
    // shows the 40 from the sequence before.
    EXPECT_EQ (m.lblBpm.getText(), "40") << "the label shows the last tempo set";

    m.tempoEntered ("96 bpm");
    EXPECT_EQ (bpm.load(), 96.0f);
    EXPECT_EQ (m.lblBpm.getText(), "96");
    // Text without a number counts as 0 and is raised to the lower limit, as 999 is brought down
    // to the upper one. Typed tempos share the 40 to 240 range with tapped ones.
    m.tempoEntered ("fast");
    EXPECT_EQ (bpm.load(), 40.0f);
    m.tempoEntered ("999");
    EXPECT_EQ (bpm.load(), 240.0f);
    EXPECT_TRUE (m.dirty);
}

TEST_F (AppTest, CustomThemeDerivesItsShades)
{
    // The palette is global state, so its colours are put back at the end; otherwise later tests
    // in the same process would run with this palette.
    const auto saved = std::make_tuple (Col::accent, Col::orange, Col::panel2, Col::muted, Col::bg, Col::text);
    MainComponent::applyCustomPalette ({ 0xffffb020u, 0xffff9f43u, 0xff0b0d11u, 0xff12151bu, 0xffd7dce4u });
    // Orange is not one of the five colours given; it is the accent darkened to about 0.87 per
    // channel: ff becomes dd, b0 becomes 99, 20 becomes 1b.
    EXPECT_EQ (Col::orange.getARGB(), 0xffdd991bu);
    EXPECT_EQ (Col::amber.getARGB(), 0xffff9f43u);
    // 255 - (255 - c) k per channel, truncated.
    const auto lift = [] (int c, float k) { return (int) (255.0f - (255.0f - c) * k); };
    // Both shades are lifted from the fourth colour towards white. For red 0x12, 255 - 237 x 0.893
    // = 43.4, truncated to 43.
    EXPECT_EQ (Col::panel2.getRed(), lift (0x12, 0.89285713f));
    EXPECT_EQ (Col::line.getBlue(), lift (0x1b, 0.6451613f));
    EXPECT_EQ (Col::muted, Col::text.interpolatedWith (Col::bg, 0.42f));
    std::tie (Col::accent, Col::orange, Col::panel2, Col::muted, Col::bg, Col::text) = saved;
    Col::applyTheme (0);
}

TEST_F (AppTest, OnAirButtonWritesTheMasterSwitch)
{
    auto& m = start();
    m.btnOnAir.triggerClick();
    ASSERT_TRUE (vxtest::pumpUntil ([&] { return m.engine.masterRack.on (ms::onAir); }));
    EXPECT_EQ (m.btnOnAir.getButtonText(), "ON AIR");
    EXPECT_TRUE (m.dirty);
}

TEST_F (AppTest, TalkMenuWritesTheTalkbackSettings)
{
    auto& m = start();
    auto& mr = m.engine.masterRack;
    const auto menu = m.buildTalkMenu();
    ASSERT_NE (vxtest::findText (menu, "Level talkback  [0"), nullptr);
    ASSERT_NE (vxtest::findItem (menu, 3040), nullptr);
    EXPECT_EQ (vxtest::findItem (menu, 3040)->text, "+20 dB");
    EXPECT_EQ (vxtest::findItem (menu, 4040)->text, "Mute program");
    EXPECT_EQ (vxtest::findItem (menu, 4000)->text, "Tidak di-dim");
    EXPECT_TRUE (vxtest::findItem (menu, 4015)->isTicked) << "the default dim is 15 dB";
    EXPECT_FALSE (vxtest::findItem (menu, 5001)->isEnabled);

    // The menu ids carry the value as an offset: the level is id - 3020, the dim id - 4000, the
    // output id - 2100 and the input id - 1000. So 3008 means -12 dB, and 2099 means output -1.
    struct Case { int result; int row; float value; };
    for (const auto& c : { Case { 3040, ms::talkLevel, 20.0f }, Case { 3008, ms::talkLevel, -12.0f },
                           Case { 4040, ms::talkDim, 40.0f }, Case { 2103, ms::talkOut, 3.0f },
                           Case { 2099, ms::talkOut, -1.0f }, Case { 1005, ms::talkInput, 5.0f },
                           Case { 5000, ms::talkToMon, 0.0f } })
    {
        m.dirty = false;
        m.applyTalkMenuResult (c.result);
        EXPECT_EQ (mr.get (c.row), c.value) << c.result;
        EXPECT_TRUE (m.dirty) << c.result;
    }
    m.dirty = false;
    // A JUCE menu returns 0 when it is dismissed. Neither that nor the disabled item 5001 may mark
    // the session as changed.
    m.applyTalkMenuResult (0);
    m.applyTalkMenuResult (5001);
    EXPECT_FALSE (m.dirty);

    // A level between the menu's whole-dB steps is still shown as it is in the heading.
    mr.setClamped (ms::talkLevel, 3.5f);
    EXPECT_NE (vxtest::findText (m.buildTalkMenu(), "Level talkback  [3.5 dB]"), nullptr);
}

TEST_F (AppTest, ATallWindowGivesTheStripsTabBodyTheExtraHeight)
{
    auto& m = start();
    EXPECT_EQ (m.strips[0]->rackViewport.getHeight(), 145) << "the start size is the strips' design height";
    m.setSize (1920, 1300);
    const int h = m.strips[0]->getHeight();
    // Without extra height the comparison below would hold trivially, so the test insists that the
    // strip really grew.
    ASSERT_GT (h, ChannelStrip::kDesignHeight);
    for (auto* s : m.strips)
        EXPECT_EQ (s->rackViewport.getHeight(), 145 + h - ChannelStrip::kDesignHeight);
    EXPECT_EQ (m.strips[0]->fader->getHeight(), ChannelStrip::kDesignHeight - 516) << "the fader keeps its length";
}

TEST_F (AppTest, TheDeviceSummaryWrapsAtFullSizeAtTheMinimumWidth)
{
    auto& m = start();
    if (m.deviceManager.getCurrentAudioDevice() != nullptr)
        GTEST_SKIP() << "a device opened; this is about the text without one";
    m.setSize (1200, 780);
    auto& l = m.lblDevice;
    ASSERT_EQ (l.getWidth(), 143);
    EXPECT_EQ (l.getMinimumHorizontalScale(), 1.0f) << "never squeezed";
    // The text without a device, as drawn: all of it, on the two lines the row holds, at the
    // label's own size.
    const auto area = l.getBorderSize().subtractedFrom (l.getLocalBounds());
    // The line count is worked out as JUCE's look-and-feel does when it draws a label, so the
    // glyphs below are laid out as on screen.
    const int lines = juce::jmax (1, (int) (area.getHeight() / l.getFont().getHeight()));
    EXPECT_EQ (lines, 2);
    juce::GlyphArrangement drawn;
    drawn.addFittedText (l.getFont(), l.getText(), 0.0f, 0.0f, (float) area.getWidth(), (float) area.getHeight(),
                         l.getJustificationType(), lines, l.getMinimumHorizontalScale());
    int ink = 0;
    for (int i = 0; i < drawn.getNumGlyphs(); ++i)
        ink += drawn.getGlyph (i).isWhitespace() ? 0 : 1;
    // Text that does not fit is cut short and loses glyphs, which shows as a different count.
    // Spaces are left out on both sides because wrapping may drop them.
    EXPECT_EQ (ink, l.getText().removeCharacters (" ").length()) << l.getText();
}
