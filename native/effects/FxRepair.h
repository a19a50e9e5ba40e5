#pragma once
// Repair inserts: spectral denoiser, hum remover, de-plosive/de-click, feedback killer.

#include "effects/DspBlocks.h"
#include "effects/Effect.h"
#include "effects/RealFft.h"

#include <juce_dsp/juce_dsp.h>

#include <memory>
#include <vector>

namespace vx
{

// Stereo short-time transform of 1024 points at 75 % overlap: input rings, overlap-add
// accumulators and one frame buffer per channel. Sized once on construction.
struct StereoStft
{
    static constexpr int kOrder = 10;
    static constexpr int kSize = 1 << kOrder; // 1024
    static constexpr int kBins = kSize / 2 + 1; // 513
    static constexpr int kHop = kSize / 4;      // 256

    StereoStft();

    // Zeroes rings, accumulators and frames; position and hop counter back to 0; refills the window.
    void reset();
    // The same without touching the window; allocates nothing.
    void clear() noexcept;

    std::unique_ptr<RealFft> fft;
    std::vector<float> window;         // periodic Hann
    std::vector<float> inL, inR;       // input rings
    std::vector<float> outL, outR;     // overlap-add accumulators
    std::vector<float> frameL, frameR; // 2 x kSize: room for kBins complex values
    int pos = 0;
    int hop = 0;
};

class FxDenoise : public Effect // id 16
{
public:
    FxDenoise();
    void prepare (double sampleRate, int maxBlock) override;
    void process (float* left, float* right, int n, const float* params,
                  const float* scLeft, const float* scRight, const FxContext& ctx) override;
    void reset() noexcept override;
    int latency() const override;

private:
    // Analyses the newest window, applies the gains and overlap-adds it; returns the frame's
    // mean reduction in positive dB.
    float processFrame (const float* params);

    StereoStft stft;
    std::vector<float> noise, gains, mag, slow, fast; // one value per bin
    bool started = false;
    int warmFrames = 0; // frames of signal seen while the noise estimate is being seeded
    double sr = 48000.0;
};

class FxHum : public Effect // id 17
{
public:
    void prepare (double sampleRate, int maxBlock) override;
    void process (float* left, float* right, int n, const float* params,
                  const float* scLeft, const float* scRight, const FxContext& ctx) override;
    void reset() noexcept override;

private:
    struct NotchSetting
    {
        int harmonics = -1, depth = 0, q = 0;
        float mains = 0.0f;
        bool operator== (const NotchSetting&) const = default;
    };

    double sr = 48000.0;
    Biquad notch[8];      // notch i sits on harmonic i + 1
    Biquad det50, det60;  // mono band-pass detectors of the Auto mode
    double e50 = 0.0, e60 = 0.0;
    float mains = 50.0f;
    NotchSetting stored;  // harmonics -1: none stored
};

class FxDeplosive : public Effect // id 18
{
public:
    void prepare (double sampleRate, int maxBlock) override;
    void process (float* left, float* right, int n, const float* params,
                  const float* scLeft, const float* scRight, const FxContext& ctx) override;
    void reset() noexcept override;

private:
    double sr = 48000.0;
    Biquad lowPass;
    float lowEnv = 0.0f, highEnv = 0.0f;
    float lowGain = 1.0f;
    float clickAvg = 0.0f;
    int clickCount = 0;
    float prevL = 0.0f, prevR = 0.0f, prev2L = 0.0f, prev2R = 0.0f;
};

class FxFeedback : public Effect // id 19
{
public:
    static constexpr int kOrder = 11;
    static constexpr int kSize = 1 << kOrder; // 2048
    static constexpr int kHop = 512;
    static constexpr int kSlots = 8;

    FxFeedback();
    void prepare (double sampleRate, int maxBlock) override;
    void process (float* left, float* right, int n, const float* params,
                  const float* scLeft, const float* scRight, const FxContext& ctx) override;
    void reset() noexcept override;

private:
    struct Slot
    {
        float freq = 0.0f; // 0 = free
        float depth = 0.0f;
        float age = 0.0f;
        Biquad section;
    };

    void analyse (const float* params);
    void freeSlot (Slot& s);

    std::unique_ptr<RealFft> fft;
    std::vector<float> ring, work, window, prevMag;
    int pos = 0;
    int hop = 0;
    double sr = 48000.0;
    Slot slots[kSlots];
    int candidate = -1;
    int count = 0;
};

} // namespace vx
