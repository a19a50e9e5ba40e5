/*
 * Smooths and paints a needle meter, a bar and a spectrum curve. Owners push readings into
 * VUMeter::update and BarMeter::setDb, while SpectrumView::analyse pulls samples from the engine's
 * ring itself. These calls store smoothed state and ask for a repaint; paint draws from that state
 * and changes none of it. The needle is smoothed by elapsed time, but the bar and the spectrum
 * fall by a fixed step per call, so their speed follows the owner's call rate.
 */
#include "ui/Meters.h"

#include "engine/MixerEngine.h"
#include "ui/Look.h"
#include "ui/Palette.h"

#include <cmath>

namespace vx
{

namespace
{
constexpr juce::uint32 kDarkBackground = 0xff07090c;
constexpr juce::uint32 kInk = 0xff2b2620;
constexpr juce::uint32 kFaintInk = 0xff5a5146;
constexpr juce::uint32 kScaleRed = 0xffc8321e;
constexpr juce::uint32 kGridLine = 0xff1a1f27;
constexpr juce::uint32 kMeterGreen = 0xff27c25f;

float radians (float degrees) { return degrees * juce::MathConstants<float>::pi / 180.0f; }
} // namespace

//==============================================================================
VUMeter::VUMeter (juce::String t, juce::String s) : title (std::move (t)), subtitle (std::move (s))
{
    setInterceptsMouseClicks (false, false);
}

VUMeter::~VUMeter() = default;

void VUMeter::update (float level, float peak, float dt, bool lampsOn)
{
    update (level, peak, dt, lampsOn, juce::Time::getMillisecondCounter());
}

void VUMeter::update (float level, float peak, float dt, bool lampsOn, juce::uint32 now)
{
    // A broken reading must not leave the needle stuck at NaN.
    if (! std::isfinite (level))
        level = 0.0f;
    // 10^0.9 is a gain of 18 dB, so a level of 0.126 (-18 dB) makes the needle 1, which is 0 VU.
    const float target = level * std::pow (10.0f, 0.9f);
    // One-pole smoothing with a 65 ms time constant: after 65 ms the needle has covered 63% of the
    // way, however many calls that took.
    needle += (target - needle) * (1.0f - std::exp (-dt / 0.065f));
    const float db = needle > 1.0e-6f ? 20.0f * std::log10 (needle) : -40.0f;

    // The threshold is -1 dB, about 0.891 linear. Each peak above it restarts the 1200 ms hold, so
    // the lamp outlasts the peak.
    if (peak > std::pow (10.0f, -0.05f))
        peakHoldUntil = now + 1200;
    const bool lit = peakHoldUntil > now;

    // The comparison is with the last shown value, not the previous reading, so a slow drift adds
    // up until it passes 0.03 dB and repaints.
    if (std::abs (db - needleDb) > 0.03f || lit != peakLed || lampsOn != lamps)
    {
        needleDb = db;
        peakLed = lit;
        lamps = lampsOn;
        repaint();
    }
}

// The scale is linear in amplitude, not in dB: -20 maps to -46 degrees, 0 to about 17 and +3 to
// +46. The clamp lets the needle rest slightly past either end, at about -49 and +58 degrees, so
// the idle -40 dB still gives a drawable angle.
float VUMeter::angleFor (float vuDb)
{
    const float v = juce::jlimit (-24.0f, 4.0f, vuDb);
    return (std::pow (10.0f, v / 20.0f) - 0.1f) / (std::pow (10.0f, 0.15f) - 0.1f) * 92.0f - 46.0f;
}

void VUMeter::paint (juce::Graphics& g)
{
    const float W = (float) getWidth(), H = (float) getHeight();
    g.setGradientFill (juce::ColourGradient (juce::Colour (lamps ? 0xfffff6dc : 0xfff1eee6), 0.0f, 0.0f,
                                             juce::Colour (lamps ? 0xffefd9a2 : 0xffd6d1c3), 0.0f, H, false));
    g.fillRoundedRectangle (0.0f, 0.0f, W, H, 6.0f);

    // The pivot lies below the component, at 1.32 H, which flattens the arc. An upright needle
    // runs from about 0.996 H at the bottom edge up to 0.27 H.
    const float cx = 0.5f * W, cy = 1.32f * H;
    const float R = 1.08f * H, Ra = 0.84f * R;
    auto at = [&] (float degrees, float r) {
        const float a = radians (degrees);
        return juce::Point<float> (cx + r * std::sin (a), cy - r * std::cos (a));
    };

    juce::Path arc;
    arc.addCentredArc (cx, cy, Ra, Ra, 0.0f, radians (angleFor (-20.0f)), radians (angleFor (0.0f)), true);
    g.setColour (juce::Colour (kInk));
    g.strokePath (arc, juce::PathStrokeType (1.0f));
    juce::Path red;
    red.addCentredArc (cx, cy, Ra + 1.5f, Ra + 1.5f, 0.0f, radians (angleFor (0.0f)), radians (angleFor (3.0f)), true);
    g.setColour (juce::Colour (kScaleRed));
    g.strokePath (red, juce::PathStrokeType (3.0f));

    static constexpr int ticks[] = { -20, -10, -7, -5, -3, -2, -1, 0, 1, 2, 3 };
    g.setFont (mono (kSmallestText, true));
    for (int v : ticks)
    {
        const bool major = v == -20 || v == -10 || v == -7 || v == -5 || v == -3 || v == 0 || v == 3;
        const auto colour = juce::Colour (v > 0 ? kScaleRed : kInk);
        const float theta = angleFor ((float) v);
        g.setColour (colour);
        g.drawLine (juce::Line<float> (at (theta, Ra), at (theta, Ra + (major ? 6.0f : 4.0f))), major ? 1.2f : 0.8f);
        if (major && getWidth() >= 111)
        {
            const auto p = at (theta, Ra + 12.0f);
            const juce::String text = v == 3 ? "+3" : juce::String (std::abs (v));
            g.drawText (text, (int) std::floor (p.x - 10.0f), (int) std::floor (p.y - 5.0f), 20, 10,
                        juce::Justification::centred, false);
        }
    }

    g.setFont (mono (kSmallestText, true));
    g.setColour (juce::Colour (kFaintInk));
    g.drawText ("VU", (int) (cx - 15.0f), (int) (0.62f * H), 30, 10, juce::Justification::centred, false);
    g.setColour (juce::Colour (kInk));
    g.drawText (title, 7, 4, getWidth() / 2, 10, juce::Justification::centredLeft, true);
    if (getWidth() >= 120)
    {
        g.setFont (mono (kSmallestText, true));
        g.setColour (juce::Colour (kFaintInk));
        // The text ends 14 pixels from the right edge, clear of the peak lamp, which starts at
        // 12.4.
        g.drawText (subtitle, getWidth() - 70, 4, 56, 10, juce::Justification::centredRight, true);
    }

    g.setColour (juce::Colour (peakLed ? 0xffff2a1a : 0xff4a3a35));
    g.fillEllipse (W - 12.4f, 5.6f, 6.8f, 6.8f);

    const float theta = angleFor (needleDb);
    g.setColour (juce::Colour (0xff1b1612));
    g.drawLine (juce::Line<float> (at (theta, 0.3f * R), at (theta, 0.97f * R)), 1.3f);

    // Drawn after the needle to cover its foot. The circle's centre is 2 pixels below the bottom
    // edge, so just its top 10 pixels show.
    g.setColour (juce::Colour (0xff1d1c1f));
    g.fillEllipse (0.5f * W - 12.0f, H - 10.0f, 24.0f, 24.0f);

    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha ((juce::uint8) 0x59), 0.0f, 0.0f,
                                             juce::Colours::white.withAlpha ((juce::uint8) 0), 0.0f, H / 2.0f, false));
    g.fillRoundedRectangle (0.0f, 0.0f, W, H / 2.0f, 6.0f);
}

//==============================================================================
BarMeter::BarMeter()
{
    setInterceptsMouseClicks (false, false);
}

BarMeter::~BarMeter() = default;

void BarMeter::setDb (float db)
{
    // Both scales give 0..1: a reduction of -6 dB is 0.5, and so is a level of -30 dB.
    float target = gainReduction ? db / -12.0f : (db + 60.0f) / 60.0f;
    // NaN has to be caught here: clamping would let it through, and the smoothing below would then
    // keep it in value for good.
    target = std::isnan (target) ? 0.0f : juce::jlimit (0.0f, 1.0f, target);
    // A fall closes 15% of the gap per call: from 1 towards 0 it goes 0.85, 0.72, 0.61.
    value = target > value ? target : 0.85f * value + 0.15f * target;
    repaint();
}

void BarMeter::paint (juce::Graphics& g)
{
    const float W = (float) getWidth(), H = (float) getHeight();
    g.setColour (juce::Colour (kDarkBackground));
    g.fillRoundedRectangle (0.0f, 0.0f, W, H, 2.0f);
    g.setColour (Col::line);
    g.drawRoundedRectangle (0.5f, 0.5f, W - 1.0f, H - 1.0f, 2.0f, 1.0f);

    if (! (value > 0.001f))
        return;
    const float v = juce::jmin (value, 1.0f);

    if (gainReduction)
    {
        const float h = v * H;
        // This gradient spans the filled part, so the tip is orange at any depth. The level
        // gradients below span the whole component, so a colour there stands for a fixed level.
        g.setGradientFill (juce::ColourGradient (Col::yellow, 0.0f, 0.0f, juce::Colour (0xffff7a1a), 0.0f, h, false));
        g.fillRoundedRectangle (0.0f, 0.0f, W, h, 2.0f);
    }
    else if (! horizontal)
    {
        juce::ColourGradient grad (Col::red, 0.0f, 0.0f, juce::Colour (kMeterGreen), 0.0f, H, false);
        // Stops count from the top: 0.2 down is 80% of the bar, or -12 dB, and 0.35 down is -21
        // dB. The horizontal bar mirrors them at 0.8 and 0.65.
        grad.addColour (0.2, Col::yellow);
        grad.addColour (0.35, juce::Colour (kMeterGreen));
        g.setGradientFill (grad);
        g.fillRoundedRectangle (0.0f, (1.0f - v) * H, W, v * H, 2.0f);
    }
    else
    {
        juce::ColourGradient grad (juce::Colour (kMeterGreen), 0.0f, 0.0f, Col::red, W, 0.0f, false);
        grad.addColour (0.65, juce::Colour (kMeterGreen));
        grad.addColour (0.8, Col::yellow);
        g.setGradientFill (grad);
        g.fillRoundedRectangle (0.0f, 0.0f, v * W, H, 2.0f);
    }
}

//==============================================================================
SpectrumView::SpectrumView (MixerEngine& e) : engine (&e)
{
    // -100 dB is the bottom edge of the graph, so the curve starts flat.
    std::fill (std::begin (bins), std::end (bins), -100.0f);
    setInterceptsMouseClicks (false, false);
}

SpectrumView::~SpectrumView() = default;

bool SpectrumView::analyse()
{
    auto& ring = engine->spectrumFifo;
    const int n = ring.numReady();
    if (n <= 0)
        return false;
    // historyPos carries on between blocks and wraps, so a long backlog simply overwrites older
    // samples and the newest 4096 remain.
    ring.read (n, [this] (const float* src, int count) {
        for (int i = 0; i < count; ++i)
        {
            history[historyPos] = src[i];
            historyPos = (historyPos + 1) % kFftSize;
        }
    });

    // After the writes historyPos points at the oldest sample; starting there puts the history in
    // time order, which the window needs.
    for (int i = 0; i < kFftSize; ++i)
        fftData[i] = history[(historyPos + i) % kFftSize];
    // The transform works in place and needs twice kFftSize floats, though just the first half
    // holds input.
    std::fill (fftData + kFftSize, fftData + 2 * kFftSize, 0.0f);
    window.multiplyWithWindowingTable (fftData, (size_t) kFftSize);
    fft.performFrequencyOnlyForwardTransform (fftData, false);

    const double sr = engine->sampleRate.load();
    for (int j = 0; j < kNumBins; ++j)
    {
        // 140 bands of equal ratio cover 20 Hz to 20 kHz, each about 5% wide; band 70 starts at
        // 632 Hz.
        const double f0 = 20.0 * std::pow (1000.0, (double) j / kNumBins);
        const double f1 = 20.0 * std::pow (1000.0, (double) (j + 1) / kNumBins);
        // FFT bin 0 (DC) is skipped, and narrow low bands still get one bin. At 48 kHz band 0
        // reads bin 1 and band 70 reads bins 53 to 56. A band wholly above half the sample rate
        // gets an empty range and reads as silence.
        const int k0 = juce::jmax (1, (int) (f0 / sr * kFftSize));
        const int k1 = juce::jmin (kFftSize / 2, juce::jmax (k0 + 1, (int) std::ceil (f1 / sr * kFftSize)));
        float m = 0.0f;
        for (int k = k0; k < k1; ++k)
            m = juce::jmax (m, fftData[k]);
        const float a = 4.0f * m / (float) kFftSize;
        float db = a > 1.0e-6f ? 20.0f * std::log10 (a) : -120.0f;
        // Tilts the display up by 4.5 dB per octave above 1 kHz: 2 kHz gains 4.5 dB, 4 kHz gains
        // 9. Lower bands are unchanged.
        db += 4.5f * (float) std::log2 (juce::jmax (1.0, (f0 + f1) / 2000.0));
        // Instant rise, slow fall.
        bins[j] = bins[j] < db ? db : bins[j] - 1.2f;
    }
    repaint();
    return true;
}

void SpectrumView::paint (juce::Graphics& g)
{
    const float W = (float) getWidth(), H = (float) getHeight();
    g.setColour (juce::Colour (kDarkBackground));
    g.fillRoundedRectangle (0.0f, 0.0f, W, H, 6.0f);
    g.setFont (mono (kSmallestText, false));

    static constexpr int freqs[] = { 50, 100, 200, 500, 1000, 2000, 5000, 10000 };
    for (int f : freqs)
    {
        // The same logarithmic axis as the bands, three decades over the width: 200 Hz falls at a
        // third. Changing one without the other would mislabel the curve.
        const int x = (int) (std::log10 (f / 20.0) / 3.0 * W);
        if (H > 0.0f)
        {
            g.setColour (juce::Colour (kGridLine));
            g.fillRect (x, 0, 1, getHeight());
        }
        g.setColour (quietText());
        const juce::String text = f >= 1000 ? juce::String (f / 1000) + "k" : juce::String (f);
        g.drawText (text, x + 2, getHeight() - 11, 30, 10, juce::Justification::centredLeft, false);
    }
    for (int db : { -20, -40, -60, -80 })
    {
        const int y = (int) (H * (-db / 100.0f));
        if (W > 0.0f)
        {
            g.setColour (juce::Colour (kGridLine));
            g.fillRect (0, y, getWidth(), 1);
        }
        g.setColour (quietText());
        g.drawText (juce::String (db), 2, y - 10, 30, 10, juce::Justification::centredLeft, false);
    }

    // Maps 0 dB to the top and -100 to the bottom, clamping beyond: silent bands fall below -100
    // and tilted ones can pass 0.
    auto yOf = [H] (float v) { return v > 0.0f ? 0.0f : (v < -100.0f ? H : H * (-v / 100.0f)); };
    juce::Path curve;
    curve.startNewSubPath (0.0f, H);
    for (int j = 0; j < kNumBins; ++j)
        curve.lineTo ((float) j * W / kNumBins, yOf (bins[j]));
    curve.lineTo (W, H);
    curve.closeSubPath();
    g.setGradientFill (juce::ColourGradient (Col::cyan.withAlpha ((juce::uint8) 0xd9), 0.0f, 0.0f,
                                             Col::cyan.withAlpha ((juce::uint8) 0x0d), 0.0f, H, false));
    g.fillPath (curve);
    g.setColour (juce::Colour (0xff7fdcff));
    g.strokePath (curve, juce::PathStrokeType (1.2f));
}

} // namespace vx
