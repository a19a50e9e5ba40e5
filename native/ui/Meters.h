#pragma once
// What the engine measures, shown: the needle VU meter, the small level and gain-reduction bar,
// and the master spectrum. Owners push values from their timer; each component repaints only
// when what it shows changed. Message thread only.

#include <juce_dsp/juce_dsp.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace vx
{

class MixerEngine;

class VUMeter : public juce::Component
{
public:
    VUMeter (juce::String title, juce::String subtitle);
    ~VUMeter() override;

    // level: linear RMS meter value; peak: linear peak since the previous call; dtSeconds: time
    // since the previous call; lampsOn: the warm-lit face. Repaints only on a visible change.
    void update (float level, float peak, float dtSeconds, bool lampsOn);
    // The same with the millisecond counter given (the other form reads the toolkit's).
    void update (float level, float peak, float dtSeconds, bool lampsOn, juce::uint32 nowMs);

    // Needle angle in degrees clockwise from straight up for a level in VU dB.
    static float angleFor (float vuDb);

    void paint (juce::Graphics&) override;

    juce::String title;
    juce::String subtitle;
    float needle = 0.0f;      // smoothed, linear, 1 = 0 VU
    float needleDb = -40.0f;  // as last painted
    bool peakLed = false;     // as last painted
    bool lamps = true;
    juce::uint32 peakHoldUntil = 0;

private:
    // Where the needle's tip falls, in whole pixels, for a level in VU dB at the current size.
    juce::Point<int> needleTip (float vuDb) const;
    juce::Point<int> paintedTip { -1, -1 };
};

class BarMeter : public juce::Component
{
public:
    BarMeter();
    ~BarMeter() override;

    // Shows a level (dB, -60..0 over the bar) or a gain reduction (dB below 0, 12 dB over the
    // bar): a higher value shows at once, a lower one eases down. Not a number shows empty.
    // Repaints only when the bar's edge moves to another pixel.
    void setDb (float db);

    void paint (juce::Graphics&) override;

    bool horizontal = false;
    bool gainReduction = false; // hangs from the top, yellow to orange
    float value = 0.0f;         // 0..1

private:
    // The bar's length in whole pixels along its direction, -1 when it shows empty.
    int drawnExtent() const;
    int paintedExtent = -1;
};

// The master section's spectrum: the only reader of the engine's spectrum ring.
class SpectrumView : public juce::Component
{
public:
    static constexpr int kFftOrder = 12;
    static constexpr int kFftSize = 1 << kFftOrder;
    static constexpr int kNumBins = 140;

    explicit SpectrumView (MixerEngine& engine);
    ~SpectrumView() override;

    // Drains the ring into the history, transforms the newest 4096 samples and updates the
    // displayed bins. Does nothing when the ring is empty; returns whether it analysed.
    bool analyse();

    void paint (juce::Graphics&) override;

    MixerEngine* engine;
    juce::dsp::FFT fft { kFftOrder };
    juce::dsp::WindowingFunction<float> window { (size_t) kFftSize, juce::dsp::WindowingFunction<float>::hann, true };
    float fftData[2 * kFftSize] {};
    float history[kFftSize] {};
    float bins[kNumBins];
    int historyPos = 0;
};

} // namespace vx
