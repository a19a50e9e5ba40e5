#include "engine/MixerEngine.h"
#include "ui/Look.h"
#include "ui/Meters.h"
#include "ui/Palette.h"
#include "ui/Mouse.h"
#include "ui/Render.h"
#include "support/PaintCount.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace vx;

namespace
{
int countInk (const juce::Image& im, float maxBrightness)
{
    return vxtest::countPixels (im, [&] (juce::Colour c) { return c.getAlpha() > 200 && c.getPerceivedBrightness() < maxBrightness; });
}

juce::Image snapshot (juce::Component& c) { return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f); }

void pushSine (MixerEngine& engine, double cyclesPerSample, float amplitude, int n)
{
    std::vector<float> x ((size_t) n);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * cyclesPerSample * i);
    ASSERT_TRUE (engine.spectrumFifo.push (x.data(), n));
}
} // namespace

TEST (VUMeter, MinusEighteenDbfsReadsZeroVuWithA65msNeedle)
{
    VUMeter vu ("CH 1", "PEAK");
    const float level = 0.125893f;
    vu.update (level, 0.0f, 0.033f, true, 1000);
    EXPECT_NEAR (vu.needle, 0.398f, 0.002f);
    VUMeter slow ("CH 2", "PEAK");
    slow.update (level, 0.0f, 0.1f, true, 1000);
    EXPECT_NEAR (slow.needle, 0.785f, 0.002f);

    for (int i = 0; i < 100; ++i)
        vu.update (level, 0.0f, 0.033f, true, 1000);
    EXPECT_NEAR (vu.needleDb, 0.0f, 0.03f);
    EXPECT_NEAR (VUMeter::angleFor (0.0f), 17.08f, 0.01f);
    EXPECT_NEAR (VUMeter::angleFor (-20.0f), -46.0f, 1e-3f);
    EXPECT_NEAR (VUMeter::angleFor (3.0f), 46.0f, 0.02f);
    EXPECT_NEAR (VUMeter::angleFor (-100.0f), -48.59f, 0.01f);
    EXPECT_NEAR (VUMeter::angleFor (10.0f), 58.08f, 0.01f);

    // Silence lets it fall to its stop; a broken reading counts as silence.
    for (int i = 0; i < 100; ++i)
        vu.update (i % 2 ? 0.0f : std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.1f, true, 1000);
    EXPECT_TRUE (std::isfinite (vu.needle));
    EXPECT_EQ (vu.needleDb, -40.0f);
}

TEST (VUMeter, PeakLampHoldsForOnePointTwoSecondsFromMinusOneDbfs)
{
    VUMeter vu ("LEFT", "PEAK");
    vu.update (0.0f, 0.89f, 0.033f, true, 5000);
    EXPECT_FALSE (vu.peakLed);
    vu.update (0.0f, 0.9f, 0.033f, true, 5000);
    EXPECT_TRUE (vu.peakLed);
    vu.update (0.0f, 0.0f, 0.033f, true, 6199);
    EXPECT_TRUE (vu.peakLed);
    vu.update (0.0f, 0.0f, 0.033f, true, 6200);
    EXPECT_FALSE (vu.peakLed);
}

TEST (VUMeter, SmallDriftsAccumulateBeforeTheStoredLevelMoves)
{
    VUMeter vu ("CH 1", "PEAK");
    // A level that puts the needle (after a long step) at `vuDb`.
    auto levelFor = [] (float vuDb) { return std::pow (10.0f, vuDb / 20.0f) / std::pow (10.0f, 0.9f); };
    vu.update (levelFor (-6.0f), 0.0f, 10.0f, true, 0);
    EXPECT_NEAR (vu.needleDb, -6.0f, 1e-3f);
    vu.update (levelFor (-5.98f), 0.0f, 10.0f, true, 0);
    EXPECT_NEAR (vu.needleDb, -6.0f, 1e-3f); // 0.02 dB: not shown
    vu.update (levelFor (-5.96f), 0.0f, 10.0f, true, 0);
    EXPECT_NEAR (vu.needleDb, -5.96f, 1e-3f); // 0.04 dB from what was shown
}

TEST (VUMeter, NarrowFacesDropTickNumbersAndTheSubtitle)
{
    VUMeter vu ("CH 12", "PEAK");
    for (int i = 0; i < 50; ++i)
        vu.update (0.1f, 0.95f, 0.033f, true, 100);

    vu.setSize (110, 70);
    const int without = countInk (snapshot (vu), 0.45f);
    vu.setSize (111, 70);
    const int with = countInk (snapshot (vu), 0.45f);
    EXPECT_GT (with - without, 20);

    vu.setSize (119, 70);
    const auto noSubtitle = snapshot (vu);
    vu.setSize (160, 80);
    const auto full = snapshot (vu);
    vxtest::savePng (full, "controls-vumeter.png");
    // Subtitle box (W - 70, 4, 56, 10) right-aligned: ink just left of the lamp.
    auto inkIn = [] (const juce::Image& im, juce::Rectangle<int> r) {
        return countInk (im.getClippedImage (r), 0.75f);
    };
    EXPECT_GT (inkIn (full, { 160 - 40, 4, 26, 10 }), 5);
    EXPECT_EQ (inkIn (noSubtitle, { 119 - 40, 4, 26, 10 }), 0);
    // The lit lamp.
    const auto lamp = full.getPixelAt (160 - 9, 9); // under the glass
    EXPECT_TRUE (lamp.getRed() > 220 && lamp.getGreen() < 140) << lamp.toDisplayString (true);

    vu.update (0.1f, 0.0f, 0.033f, false, 100000);
    vxtest::savePng (snapshot (vu), "controls-vumeter-unlit.png");
}

TEST (BarMeter, EmptyShowsOnlyItsCaseFullFillsIt)
{
    BarMeter bar;
    bar.setSize (8, 100);
    bar.value = 0.001f;
    const auto empty = snapshot (bar);
    EXPECT_TRUE (vxtest::near (empty.getPixelAt (4, 50), juce::Colour (0xff07090c), 2));
    bar.value = 1.0f;
    const auto full = snapshot (bar);
    EXPECT_TRUE (vxtest::near (full.getPixelAt (4, 2), Col::red, 40)) << full.getPixelAt (4, 2).toDisplayString (true);
    EXPECT_TRUE (vxtest::near (full.getPixelAt (4, 90), juce::Colour (0xff27c25f), 12));

    BarMeter gr;
    gr.gainReduction = true;
    gr.setSize (8, 100);
    gr.value = 0.5f;
    const auto half = snapshot (gr);
    EXPECT_TRUE (vxtest::near (half.getPixelAt (4, 3), Col::yellow, 30));
    EXPECT_TRUE (vxtest::near (half.getPixelAt (4, 80), juce::Colour (0xff07090c), 2));

    BarMeter h;
    h.horizontal = true;
    h.setSize (100, 8);
    h.value = 0.5f;
    const auto across = snapshot (h);
    EXPECT_TRUE (vxtest::near (across.getPixelAt (20, 4), juce::Colour (0xff27c25f), 12));
    EXPECT_TRUE (vxtest::near (across.getPixelAt (80, 4), juce::Colour (0xff07090c), 2));

    // One sheet of the three styles.
    juce::Image sheet (juce::Image::ARGB, 140, 110, true);
    {
        juce::Graphics g (sheet);
        g.fillAll (Col::panel);
        bar.value = 0.7f;
        g.drawImageAt (snapshot (bar), 5, 5);
        gr.value = 0.3f;
        g.drawImageAt (snapshot (gr), 20, 5);
        h.value = 0.85f;
        g.drawImageAt (snapshot (h), 35, 5);
    }
    vxtest::savePng (sheet, "controls-barmeters.png");
}

TEST (BarMeter, SetDbRisesAtOnceAndEasesDownOnItsScale)
{
    BarMeter level, reduction;
    reduction.gainReduction = true;
    level.setDb (-30.0f);
    reduction.setDb (-6.0f);
    EXPECT_FLOAT_EQ (level.value, 0.5f);
    EXPECT_FLOAT_EQ (reduction.value, 0.5f);
    level.setDb (-60.0f);
    EXPECT_FLOAT_EQ (level.value, 0.85f * 0.5f);
    reduction.setDb (-24.0f); // beyond the scale: full at once
    EXPECT_FLOAT_EQ (reduction.value, 1.0f);
    reduction.setDb (3.0f);   // no reduction: eases toward empty
    EXPECT_FLOAT_EQ (reduction.value, 0.85f);

    // Silence (-inf) and a damaged value both count as empty, never as a stuck NaN.
    level.setDb (-std::numeric_limits<float>::infinity());
    EXPECT_FLOAT_EQ (level.value, 0.85f * 0.85f * 0.5f);
    level.setDb (std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE (std::isfinite (level.value));
    level.setDb (std::numeric_limits<float>::infinity());
    EXPECT_FLOAT_EQ (level.value, 1.0f);
}

namespace
{
// A meter as a window of its own, fed like the main window's timer feeds it: `step` runs once
// per tick with the messages of that tick delivered, and the real paints are counted.
struct MeterOnScreen
{
    explicit MeterOnScreen (juce::Component& c) : meter (c)
    {
        meter.addToDesktop (0);
        meter.setVisible (true);
        for (int i = 0; i < 100 && count.paints == 0; ++i)
            settle (1);
        settle (20);
    }
    ~MeterOnScreen() { meter.removeFromDesktop(); }

    void settle (int turns = 5)
    {
        for (int i = 0; i < turns; ++i)
        {
            vxtest::pumpMessages();
            juce::Thread::sleep (10);
        }
    }
    int paintsOver (int ticks, const std::function<void()>& step)
    {
        count.paints = 0;
        for (int i = 0; i < ticks; ++i)
        {
            step();
            settle();
        }
        // A paint asked for in the last tick may go out late on a busy machine.
        settle (15);
        return count.paints;
    }

    juce::Component& meter;
    vxtest::PaintCount count { meter };
};
} // namespace

TEST (BarMeter, PaintsOnlyWhenItsEdgeMovesToAnotherPixel)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no display";
    BarMeter bar;
    bar.setSize (8, 100);
    MeterOnScreen screen (bar);

    EXPECT_EQ (screen.paintsOver (10, [&] { bar.setDb (-120.0f); }), 0) << "silence, empty bar";
    EXPECT_GE (screen.paintsOver (1, [&] { bar.setDb (-30.0f); }), 1) << "the bar rises to half";
    // -30.2 dB lies 0.33 px lower: the easing moves the value, not the edge.
    EXPECT_EQ (screen.paintsOver (1, [&] { bar.setDb (-30.2f); }), 0);
    EXPECT_GE (screen.paintsOver (1, [&] { bar.setDb (-36.0f); }), 1) << "1.5 px lower";

    // Falling to silence paints while the edge moves, then never again.
    screen.paintsOver (60, [&] { bar.setDb (-120.0f); });
    EXPECT_EQ (screen.paintsOver (10, [&] { bar.setDb (-120.0f); }), 0);
}

TEST (VUMeter, PaintsOnlyWhenTheNeedleOrALampChangesOnScreen)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no display";
    VUMeter vu ("CH 1", "PEAK");
    vu.setSize (130, 60);
    MeterOnScreen screen (vu);
    auto levelFor = [] (float vuDb) { return std::pow (10.0f, vuDb / 20.0f) / std::pow (10.0f, 0.9f); };

    EXPECT_EQ (screen.paintsOver (10, [&] { vu.update (0.0f, 0.0f, 0.033f, true, 1000); }), 0) << "at rest";
    EXPECT_GE (screen.paintsOver (1, [&] { vu.update (levelFor (-20.0f), 0.0f, 10.0f, true, 1000); }), 1);
    // 0.05 dB at -20 VU is more than the stored level keeps, but moves the tip by 0.04 px.
    EXPECT_EQ (screen.paintsOver (1, [&] { vu.update (levelFor (-19.95f), 0.0f, 10.0f, true, 1000); }), 0);
    EXPECT_NEAR (vu.needleDb, -19.95f, 1e-3f);
    EXPECT_GE (screen.paintsOver (1, [&] { vu.update (levelFor (-10.0f), 0.0f, 10.0f, true, 1000); }), 1);
    EXPECT_GE (screen.paintsOver (1, [&] { vu.update (levelFor (-10.0f), 0.95f, 10.0f, true, 1000); }), 1) << "peak lamp";
    EXPECT_GE (screen.paintsOver (1, [&] { vu.update (levelFor (-10.0f), 0.0f, 10.0f, false, 1000); }), 1) << "lamps off";
    EXPECT_EQ (screen.paintsOver (5, [&] { vu.update (levelFor (-10.0f), 0.0f, 0.033f, false, 1000); }), 0);
}

TEST (SpectrumView, BinZeroAt48kHzReadsOnlyFftBinOne)
{
    MixerEngine engine;
    engine.sampleRate = 48000.0;
    SpectrumView onBin1 (engine);
    pushSine (engine, 1.0 / 4096.0, 0.5f, 4096);
    ASSERT_TRUE (onBin1.analyse());
    EXPECT_NEAR (onBin1.bins[0], 0.0f, 0.1f); // 4 m / 4096 = 2 x amplitude

    SpectrumView onBin3 (engine);
    pushSine (engine, 3.0 / 4096.0, 0.5f, 4096);
    ASSERT_TRUE (onBin3.analyse());
    EXPECT_LT (onBin3.bins[0], -60.0f); // the Hann window leaks bin 3 into 2 and 4 only
}

TEST (SpectrumView, RisesAtOnceFallsSlowlyAndIdlesOnAnEmptyRing)
{
    MixerEngine engine;
    engine.sampleRate = 48000.0;
    SpectrumView view (engine);
    EXPECT_FALSE (view.analyse());
    for (float b : view.bins)
        EXPECT_EQ (b, -100.0f);

    const double kHz = 1000.0 / 48000.0;
    pushSine (engine, kHz, 0.5f, 6000);
    ASSERT_TRUE (view.analyse());
    const int top = (int) (std::distance (view.bins, std::max_element (view.bins, view.bins + 140)));
    EXPECT_NEAR (20.0 * std::pow (1000.0, (top + 0.5) / 140.0), 1000.0, 40.0);
    const float peak = view.bins[top];
    EXPECT_GT (peak, -3.0f);

    // Nothing new: no transform, nothing changes.
    float before[140];
    std::copy (view.bins, view.bins + 140, before);
    EXPECT_FALSE (view.analyse());
    EXPECT_TRUE (std::equal (before, before + 140, view.bins));

    // A full window of silence: every lit bin falls by 1.2 dB per step.
    for (int step = 1; step <= 3; ++step)
    {
        pushSine (engine, 0.0, 0.0f, 4096);
        ASSERT_TRUE (view.analyse());
        EXPECT_FLOAT_EQ (view.bins[top], peak - 1.2f * (float) step);
    }
    view.setSize (420, 120);
    vxtest::savePng (snapshot (view), "controls-spectrum-falling.png");
}

TEST (SpectrumView, TopBinsAboveNyquistStayEmptyAtLowRates)
{
    MixerEngine engine;
    engine.sampleRate = 32000.0;
    SpectrumView view (engine);
    juce::Random rng (7);
    std::vector<float> noise (4096);
    for (auto& s : noise)
        s = rng.nextFloat() - 0.5f;
    ASSERT_TRUE (engine.spectrumFifo.push (noise.data(), 4096));
    ASSERT_TRUE (view.analyse());
    EXPECT_GT (view.bins[100], -60.0f);
    // 19 kHz lies above 16 kHz: an empty span reads -120 dB before the tilt, below the start.
    EXPECT_FLOAT_EQ (view.bins[139], -101.2f);
    for (float b : view.bins)
        EXPECT_TRUE (std::isfinite (b));

    view.setSize (420, 120);
    const auto image = snapshot (view);
    vxtest::savePng (image, "controls-spectrum.png");
    // Frequency labels along the bottom, and the curve's colour somewhere.
    EXPECT_GT (vxtest::countPixels (image, [] (juce::Colour c) { return vxtest::near (c, juce::Colour (0xff7fdcff), 30); }), 50);
}
