// What the effect editor shows of the running effect: the readout line, the gain-reduction and
// VU bars and the spectrum analyser. The audio thread publishes the values; the editor's timer
// only reads them.
#include "panels/EffectEditor.h"

#include "panels/PanelText.h"
#include "ui/Look.h"
#include "ui/Palette.h"
#include "ui/Text.h"

#include <algorithm>
#include <cmath>

namespace vx
{

namespace
{
const juce::Colour kMeterBack { 0xff07090c };
const juce::Colour kBarBack { 0xff1b1f27 };

// The readout line by type: a caption in both languages, the value with `decimals`, a unit.
struct ReadoutRow
{
    std::initializer_list<int> types;
    const char* indonesian;
    const char* english;
    int decimals;
    const char* unit;
};
const ReadoutRow kReadouts[] = {
    { { 8, 9, 10, 11, 13, 15, 18 }, "GR ", "GR ", 1, " dB" },
    { { 12 }, "Gain ", "Gain ", 1, " dB" },
    { { 14 }, "Posisi ", "Position ", 0, "%" },
    { { 16 }, "Reduksi ", "Reduction ", 1, " dB" },
    { { 17 }, "Listrik ", "Mains ", 0, " Hz" },
    { { 19 }, "Notch aktif: ", "Active notches: ", 0, "" },
    { { 20 }, "Koreksi ", "Correction ", 2, " st" },
    { { 22 }, "", "", 2, " st" },
    { { 35 }, "", "", 0, " smp" },
    { { 50 }, "", "", 1, " BPM" },
    { { 51 }, "VU ", "VU ", 1, " dB" },
};
constexpr int kTempoType = 50;
constexpr int kVuType = 51;
constexpr int kLoudnessType = 12;

// The analyser's grid, in hertz.
constexpr int kGridHz[] = { 50, 100, 200, 500, 1000, 2000, 5000, 10000 };
} // namespace

juce::String EffectEditor::readoutText (int t, float v)
{
    for (const auto& row : kReadouts)
    {
        if (std::find (row.types.begin(), row.types.end(), t) == row.types.end())
            continue;
        // The tempo detector reports 0 until it has found a tempo.
        if (t == kTempoType && ! (v > 0.0f))
            return "...";
        return langText (row.indonesian, row.english) + fmt::fixed (v, row.decimals) + row.unit;
    }
    return {};
}

int EffectEditor::spectrumX (juce::Rectangle<float> area, double hz)
{
    return (int) (area.getX() + area.getWidth() * std::log (hz / 20.0) / std::log (1000.0));
}

//==============================================================================
void EffectEditor::timerCallback()
{
    // Another type now runs in the slot: this editor's readouts would describe the wrong effect.
    if (slot.type.load() != type)
        return;

    // The effect object is swapped on the message thread only, so reading it here is safe.
    const Effect* effect = slot.effect.get();
    const float v = effect != nullptr ? effect->readout.load() : 0.0f;
    readoutLabel.setText (readoutText (type, v), juce::dontSendNotification);

    if (meterH > 0)
    {
        meterLevel = type == kVuType && v <= meterLevel ? meterLevel + (v - meterLevel) * 0.35f : v;
        grSmooth += (std::abs (v) - grSmooth) * 0.3f;
        if (const auto* vu = dynamic_cast<const FxVUMeter*> (effect))
        {
            const float peak = vu->peakDb.load();
            peakHold = peakHold < peak ? peak : peakHold - 0.6f;
        }
        repaint (meterArea.getIntersection (getLocalBounds()));
    }
    if (specH > 0)
    {
        if (const auto* feed = dynamic_cast<const FxSpectrum*> (effect))
            analyseSpectrum (*feed);
        repaint (specArea);
    }
    if (tapeH > 0 && slot.on.load())
    {
        reelAngle += 0.21f;
        repaint (tapeArea);
    }
    // MIDI, the web remote and presets move parameters too.
    for (auto* knob : knobs)
        knob->sync();
}

void EffectEditor::analyseSpectrum (const FxSpectrum& feed)
{
    // The latest 4096 samples, oldest first, under a Hann window; the transform works in place
    // in twice that room.
    std::vector<float> work ((size_t) fftSize * 2, 0.0f);
    feed.latest (work.data());
    for (int i = 0; i < fftSize; ++i)
        work[(size_t) i] *= (float) (0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / fftSize));
    fft.performFrequencyOnlyForwardTransform (work.data());

    // A full-scale sine gives a bin of fftSize / 4 under the window: 0 dB. Levels rise at once
    // and fall slowly.
    const int bins = fftSize / 2;
    spectrum.resize ((size_t) bins, 0.0f);
    for (int i = 0; i < bins; ++i)
    {
        const float s = work[(size_t) i] / 1024.0f;
        const float level = s > 1.0e-6f ? 20.0f * std::log10 (s) : -120.0f;
        float& stored = spectrum[(size_t) i];
        stored = stored < level || stored == 0.0f ? level : 0.8f * stored + 0.2f * level;
    }
}

//==============================================================================
void EffectEditor::paintMeter (juce::Graphics& g)
{
    if (style == 1)
        paintNeedleMeter (g); // the tube plate's own meter
    else if (type == kVuType)
        paintVuBar (g);
    else if (meterH == 30)
        paintGainReductionBar (g);
}

void EffectEditor::paintVuBar (juce::Graphics& g)
{
    const auto box = meterArea.toFloat();
    g.setColour (kMeterBack);
    g.fillRoundedRectangle (box, 3.0f);
    g.setFont (mono (8.5f, true));

    const float x0 = box.getX() + 6.0f, width = juce::jmax (box.getWidth() - 12.0f, 0.0f);
    const float y0 = box.getY() + 8.0f, barH = juce::jmax (box.getHeight() - 28.0f, 0.0f);
    const float segment = width / 43.0f - 2.0f;
    const auto at = [&] (float db) { return x0 + width * juce::jlimit (0.0f, 1.0f, (db + 40.0f) / 43.0f); };

    // Segments for -40 .. +2 dB, lit up to the first one above the level.
    for (int i = 0; i < 43; ++i)
    {
        const float e = (float) (i - 40);
        if (e > meterLevel)
            break;
        g.setColour (e > 0.0f ? Col::red : (e > -6.0f ? Col::yellow : Col::green));
        g.fillRect (at (e) + 1.0f, y0, segment, barH);
    }
    g.setColour (juce::Colours::white);
    g.fillRect (at (peakHold) - 1.0f, y0 - 2.0f, 2.0f, barH + 4.0f);

    struct Mark
    {
        const char* text;
        float db;
    };
    g.setColour (Col::muted);
    for (const auto& m : { Mark { "-40", -40 }, Mark { "-30", -30 }, Mark { "-20", -20 }, Mark { "-10", -10 },
                           Mark { "-6", -6 }, Mark { "-3", -3 }, Mark { "0", 0 }, Mark { "3", 3 } })
        g.drawText (m.text, (int) (at (m.db) - 12.0f), (int) (y0 + barH + 1.0f), 24, 10, juce::Justification::centred);
}

void EffectEditor::paintGainReductionBar (juce::Graphics& g)
{
    const auto box = meterArea;
    g.setColour (kMeterBack);
    g.fillRoundedRectangle (box.toFloat(), 3.0f);
    g.setColour (Col::muted);
    g.setFont (mono (8.5f, true));
    g.drawText (type == kLoudnessType ? "GAIN" : "GR", box.getX() + 6, box.getY(), 34, box.getHeight(),
                juce::Justification::centred);

    const int w = box.getWidth() - 12;
    const juce::Rectangle<int> bar (box.getX() + 40, box.getY() + 6, juce::jmax (w - 34, 0), juce::jmax (box.getHeight() - 12, 0));
    g.setColour (kBarBack);
    g.fillRect (bar);

    // The loudness target's gain grows from the left; a reduction grows leftwards from the right.
    const float filled = juce::jmin (std::abs (meterLevel) / 24.0f, 1.0f) * (float) bar.getWidth();
    auto fill = bar.toFloat();
    if (type == kLoudnessType)
    {
        g.setColour (Col::green);
        g.fillRect (fill.removeFromLeft (filled));
    }
    else
    {
        g.setColour (accent);
        g.fillRect (fill.removeFromRight (filled));
    }

    g.setColour (juce::Colours::black.withAlpha (0.5f));
    for (int k = 1; k < 8; ++k)
        g.fillRect (bar.getX() + k * bar.getWidth() / 8, bar.getY(), 1, bar.getHeight());
}

void EffectEditor::paintSpectrum (juce::Graphics& g)
{
    const auto area = specArea.toFloat();
    g.setColour (kMeterBack);
    g.fillRoundedRectangle (area, 3.0f);
    g.setFont (mono (8.5f, true));

    const int bottom = (int) area.getBottom();
    for (int hz : kGridHz)
    {
        const int x = spectrumX (area, hz);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x0f));
        g.fillRect (x, (int) area.getY(), 1, (int) area.getHeight());
        g.setColour (Col::dim);
        g.drawText (hz >= 1000 ? juce::String (hz / 1000) + "k" : juce::String (hz), x - 14, bottom - 12, 28, 10,
                    juce::Justification::centred);
    }

    if (spectrum.size() < 2)
        return;
    const double rate = engine.sampleRate.load();
    const float base = area.getBottom() - 12.0f, span = area.getHeight() - 16.0f;
    juce::Path curve;
    bool started = false;
    for (int i = 1; i < (int) spectrum.size(); ++i)
    {
        const double hz = i * rate / fftSize;
        if (hz < 20.0 || hz > 20000.0)
            continue;
        const float x = (float) spectrumX (area, hz);
        const float y = base - juce::jlimit (0.0f, 1.0f, (spectrum[(size_t) i] + 90.0f) / 90.0f) * span;
        if (started)
            curve.lineTo (x, y);
        else
            curve.startNewSubPath (x, y);
        started = true;
    }
    g.setColour (accent);
    g.strokePath (curve, juce::PathStrokeType (1.4f));
}

} // namespace vx
