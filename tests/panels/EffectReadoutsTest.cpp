// What the effect editor's timer shows of the running effect: the readout line, the
// gain-reduction and VU bars, and the spectrum of a real spectrum insert; and that it stops
// once the slot holds another type.
#include "panels/EffectEditorFixture.h"
#include "ui/Palette.h"
#include "ui/Render.h"

#include <cmath>
#include <vector>

using namespace vx;
using vxtest::EditorFixture;

namespace
{
struct EffectReadoutsTest : EditorFixture
{
    static constexpr int kBlock = 256;
    double phase = 0.0;

    // The slot's effect object reports `v` as the audio thread would.
    static void report (MixerEngine::InsertSlot& s, float v) { s.effect->readout.store (v); }

    static juce::Image painted (EffectEditor& e)
    {
        return vxtest::render (e.getWidth(), e.getHeight(), [&] (juce::Graphics& g) { e.paint (g); });
    }

    // Blocks of a sine of the given peak and frequency on device input 0 of channel 0, whose
    // strip passes it unchanged to its inserts.
    void runSine (float peak, double hz, int blocks)
    {
        auto& c = engine->channel (0);
        engine->masterRack.setClamped (ms::warmVintageAnalogDrive, 0.0f);
        for (int p : { ch::hpf, ch::gateEnabled, ch::eqEnabled, ch::compEnabled, ch::deessEnabled })
            c.params.setClamped (p, 0.0f);
        c.params.setClamped (ch::gain, 0.0f);
        c.params.setClamped (ch::inputCh, 0.0f);
        std::vector<float> inL (kBlock), inR (kBlock, 0.0f), outL (kBlock), outR (kBlock);
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < kBlock; ++i)
            {
                inL[(size_t) i] = peak * (float) std::sin (phase);
                phase += juce::MathConstants<double>::twoPi * hz / 48000.0;
            }
            const float* ins[] = { inL.data(), inR.data() };
            float* outs[] = { outL.data(), outR.data() };
            engine->audioDeviceIOCallbackWithContext (ins, 2, outs, 2, kBlock, {});
        }
    }
};
} // namespace

TEST (EffectReadoutRules, TextByType)
{
    struct Case
    {
        int type;
        float value;
        int lang;
        const char* text;
    };
    const Case cases[] = {
        { 13, -3.26f, 1, "GR -3.3 dB" },
        { 11, -12.0f, 0, "GR -12.0 dB" },
        { 12, 4.0f, 1, "Gain 4.0 dB" },
        { 14, 42.6f, 1, "Position 43%" },
        { 14, 42.6f, 0, "Posisi 43%" },
        { 16, 12.25f, 1, "Reduction 12.2 dB" },
        { 17, 50.2f, 0, "Listrik 50 Hz" },
        { 19, 3.0f, 1, "Active notches: 3" },
        { 19, 3.0f, 0, "Notch aktif: 3" },
        { 20, -0.256f, 1, "Correction -0.26 st" },
        { 22, 0.5f, 1, "0.50 st" },
        { 35, 480.4f, 1, "480 smp" },
        { 50, 0.0f, 1, "..." },
        { 50, 120.0f, 1, "120.0 BPM" },
        { 51, -5.0f, 1, "VU -5.0 dB" },
        { 30, 5.0f, 1, "" },
        { 52, 5.0f, 1, "" },
    };
    for (const auto& c : cases)
    {
        Prefs::get().lang = c.lang;
        EXPECT_EQ (EffectEditor::readoutText (c.type, c.value), c.text) << c.type << " " << c.value;
    }
    Prefs::get().lang = 0;
}

TEST_F (EffectReadoutsTest, TheGainReductionBarFillsFromTheRightAndTheGainBarFromTheLeft)
{
    Prefs::get().lang = 1;
    struct Case
    {
        int type;
        float readout;
        const char* text;
        float filled; // of the bar
        bool fromLeft;
    };
    for (const auto& c : { Case { 13, -3.26f, "GR -3.3 dB", 3.26f / 24.0f, false }, Case { 12, 4.0f, "Gain 4.0 dB", 4.0f / 24.0f, true },
                           Case { 13, 30.0f, "GR 30.0 dB", 1.0f, false } })
    {
        SCOPED_TRACE (c.text);
        auto& slot = slotWith (c.type);
        auto e = editorOn (slot);
        report (slot, c.readout);
        e->timerCallback();
        EXPECT_EQ (e->readoutLabel.getText(), c.text);
        EXPECT_FLOAT_EQ (e->meterLevel, c.readout);

        // The bar lies 40 in from the meter's left, 6 down; 406 wide, 10 high.
        const auto bar = juce::Rectangle<int> (e->meterArea.getX() + 40, e->meterArea.getY() + 6, e->meterArea.getWidth() - 46, 10);
        ASSERT_EQ (bar.getWidth(), 406);
        const auto fill = c.fromLeft ? Col::green : e->accent;
        const auto image = painted (*e);
        const float y = (float) bar.getCentreY();
        const float edge = c.fromLeft ? bar.getX() + c.filled * 406.0f : bar.getRight() - c.filled * 406.0f;
        // Well inside and well outside the filled part, away from the divisions every 50.75.
        const float inside = c.fromLeft ? edge - 8.0f : edge + 8.0f;
        EXPECT_TRUE (vxtest::near (vxtest::pixel (image, inside, y), fill, 3)) << inside;
        if (c.filled < 1.0f)
        {
            const float outside = c.fromLeft ? edge + 8.0f : edge - 8.0f;
            EXPECT_TRUE (vxtest::near (vxtest::pixel (image, outside, y), juce::Colour (0xff1b1f27), 3)) << outside;
        }
        else
        {
            EXPECT_TRUE (vxtest::near (vxtest::pixel (image, (float) bar.getX() + 3.0f, y), fill, 3));
        }
        // A division: half-transparent black over whatever lies below.
        EXPECT_LT (vxtest::pixel (image, (float) (bar.getX() + 406 / 2), y).getBrightness(),
                   vxtest::pixel (image, (float) (bar.getX() + 406 / 2 + 3), y).getBrightness() + 0.001f);
    }
}

TEST_F (EffectReadoutsTest, TheVuBarRisesAtOnceFallsSmoothlyAndItsPeakMarkerSinks)
{
    auto& slot = slotWith (51);
    auto* vu = dynamic_cast<FxVUMeter*> (slot.effect.get());
    ASSERT_NE (vu, nullptr);
    auto e = editorOn (slot);
    EXPECT_EQ (e->meterArea, juce::Rectangle<int> (34, 84, 452, 52));

    e->meterLevel = -40.0f;
    report (slot, -5.0f);
    vu->peakDb = -3.0f;
    e->timerCallback();
    EXPECT_FLOAT_EQ (e->meterLevel, -5.0f);
    EXPECT_FLOAT_EQ (e->peakHold, -3.0f);
    EXPECT_EQ (e->readoutLabel.getText(), "VU -5.0 dB");

    // At -5 dB: segments -40 .. -6 green, -5 yellow, nothing above.
    const auto image = painted (*e);
    const float x0 = 40.0f, width = 440.0f, y = 92.0f + 12.0f;
    const auto segmentCentre = [&] (int db) { return x0 + 1.0f + width * (float) (db + 40) / 43.0f + 4.0f; };
    for (int db : { -40, -30, -20, -10, -6 })
        EXPECT_TRUE (vxtest::near (vxtest::pixel (image, segmentCentre (db), y), Col::green, 3)) << db;
    EXPECT_TRUE (vxtest::near (vxtest::pixel (image, segmentCentre (-5), y), Col::yellow, 3));
    for (int db : { -4, 0, 2 })
        EXPECT_TRUE (vxtest::near (vxtest::pixel (image, segmentCentre (db), y), juce::Colour (0xff07090c), 3)) << db;
    // The white peak marker at -3 dB.
    EXPECT_TRUE (vxtest::near (vxtest::pixel (image, x0 + width * 37.0f / 43.0f, y), juce::Colours::white, 3));

    report (slot, -20.0f);
    vu->peakDb = -50.0f;
    e->timerCallback();
    EXPECT_FLOAT_EQ (e->meterLevel, -5.0f + (-15.0f) * 0.35f);
    EXPECT_FLOAT_EQ (e->peakHold, -3.6f);
    e->timerCallback();
    EXPECT_FLOAT_EQ (e->peakHold, -4.2f);
}

TEST_F (EffectReadoutsTest, TheTempoDetectorWaitsForATempo)
{
    Prefs::get().lang = 1;
    auto& slot = slotWith (50);
    auto e = editorOn (slot);
    e->timerCallback();
    EXPECT_EQ (e->readoutLabel.getText(), "...");
    report (slot, 120.0f);
    e->timerCallback();
    EXPECT_EQ (e->readoutLabel.getText(), "120.0 BPM");
}

TEST_F (EffectReadoutsTest, KnobsFollowTheSlotUntilItHoldsAnotherType)
{
    auto& slot = slotWith (13);
    auto e = editorOn (slot);
    report (slot, -6.0f);
    slot.params[0] = -31.0f; // a MIDI binding moved THRESH
    e->timerCallback();
    EXPECT_EQ (e->readoutLabel.getText(), "GR -6.0 dB");
    EXPECT_FLOAT_EQ ((float) e->knobs[0]->slider.getValue(), -31.0f);
    const float gr = e->grSmooth;
    EXPECT_FLOAT_EQ (gr, 6.0f * 0.3f);

    // The slot becomes a gate: this editor no longer describes it and stands still.
    engine->setInsertType (slot, 49, true);
    report (slot, -20.0f);
    slot.params[0] = -70.0f;
    e->timerCallback();
    EXPECT_EQ (e->readoutLabel.getText(), "GR -6.0 dB");
    EXPECT_FLOAT_EQ (e->meterLevel, -6.0f);
    EXPECT_FLOAT_EQ (e->grSmooth, gr);
    EXPECT_FLOAT_EQ ((float) e->knobs[0]->slider.getValue(), -31.0f);
}

TEST_F (EffectReadoutsTest, AFullScaleSinePeaksAtItsGridLineAndSilenceReadsTheFloor)
{
    auto& slot = slotWith (52);
    auto e = editorOn (slot);
    EXPECT_EQ (e->getTimerInterval(), 33);

    // Silence: the first analysis puts every bin on the floor.
    e->timerCallback();
    ASSERT_EQ (e->spectrum.size(), 2048u);
    for (float level : e->spectrum)
        ASSERT_EQ (level, -120.0f);

    runSine (1.0f, 1000.0, 40); // more than the ring of 4096
    e->timerCallback();
    const auto peak = std::max_element (e->spectrum.begin(), e->spectrum.end());
    const int bin = (int) (peak - e->spectrum.begin());
    const double hz = bin * 48000.0 / 4096.0;
    EXPECT_NEAR (*peak, 0.0f, 1.5f) << "at " << hz << " Hz";
    const auto area = e->specArea.toFloat();
    EXPECT_NEAR (EffectEditor::spectrumX (area, hz), EffectEditor::spectrumX (area, 1000.0), 1);

    // The curve passes near 0 dB (4 below the area's top) at the 1 kHz line.
    const auto image = painted (*e);
    const int x = EffectEditor::spectrumX (area, 1000.0);
    bool found = false;
    for (int y = e->specArea.getY(); y < e->specArea.getY() + 12 && ! found; ++y)
        for (int dx = -1; dx <= 1; ++dx)
            found = found || vxtest::near (vxtest::pixel (image, (float) (x + dx), (float) y), e->accent, 60);
    EXPECT_TRUE (found);

    // Silence again: the levels fall, slowly.
    runSine (0.0f, 1000.0, 40);
    const float before = *peak;
    e->timerCallback();
    EXPECT_NEAR (e->spectrum[(size_t) bin], 0.8f * before + 0.2f * -120.0f, 1e-3f);

    // Another type in the slot: the stored spectrum stays as it is.
    const auto kept = e->spectrum;
    engine->setInsertType (slot, 51, true);
    runSine (1.0f, 200.0, 40);
    e->timerCallback();
    EXPECT_EQ (e->spectrum, kept);
}
