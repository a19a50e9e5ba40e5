#pragma once
// Analysis and utility inserts: lip-sync delay, test tone, gain/mono utility, output router,
// tempo detector, VU meter and spectrum feed.

#include "effects/Effect.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <vector>

namespace vx
{

class FxSampleDelay : public Effect // id 35
{
public:
    void prepare (double sampleRate, int maxBlock) override;
    void process (float* left, float* right, int n, const float* params,
                  const float* scLeft, const float* scRight, const FxContext& ctx) override;
    void reset() noexcept override;

private:
    struct Line
    {
        std::vector<float> data;
        int mask = 0;
        int write = 0;
    };
    Line lines[2];
    double sr = 48000.0;
};

// Keeps the default reset(): the generator never sees the input, so nothing in it can turn
// non-finite, and a sweep in progress runs on.
class FxTestTone : public Effect // id 42
{
public:
    FxTestTone();
    void prepare (double sampleRate, int maxBlock) override;
    void process (float* left, float* right, int n, const float* params,
                  const float* scLeft, const float* scRight, const FxContext& ctx) override;

private:
    double sr = 48000.0;
    double phase = 0.0;
    double sweepFreq = 20.0;
    juce::Random random;
    float b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0; // pink-noise filter states
};

class FxUtility : public Effect // id 43
{
public:
    void prepare (double sampleRate, int maxBlock) override;
    void process (float* left, float* right, int n, const float* params,
                  const float* scLeft, const float* scRight, const FxContext& ctx) override;
};

class FxOutputRouter : public Effect // id 44
{
public:
    void prepare (double sampleRate, int maxBlock) override;
    void process (float* left, float* right, int n, const float* params,
                  const float* scLeft, const float* scRight, const FxContext& ctx) override;
};

class FxTempoDetect : public Effect // id 50
{
public:
    void prepare (double sampleRate, int maxBlock) override;
    void process (float* left, float* right, int n, const float* params,
                  const float* scLeft, const float* scRight, const FxContext& ctx) override;
    void reset() noexcept override;

private:
    static constexpr int kFrame = 512;
    static constexpr int kFrames = 512;

    void estimate (const float* params);

    double sr = 48000.0;
    float frameEnergy = 0.0f;
    float prevLogEnergy = 0.0f;
    int frameCounter = 0;
    int writePos = 0;
    int filled = 0;
    int sinceEstimate = 0;
    float onsets[kFrames] = {};
    float tempo = 0.0f; // BPM, 0 = no estimate yet
};

class FxVUMeter : public Effect // id 51
{
public:
    void prepare (double sampleRate, int maxBlock) override;
    void process (float* left, float* right, int n, const float* params,
                  const float* scLeft, const float* scRight, const FxContext& ctx) override;
    void reset() noexcept override;

    // Peak of the last block in dBFS, shown by the editor beside the readout.
    std::atomic<float> peakDb { -120.0f };

private:
    double sr = 48000.0;
    double meanSquare = 0.0;
};

class FxSpectrum : public Effect // id 52
{
public:
    void prepare (double sampleRate, int maxBlock) override;
    void process (float* left, float* right, int n, const float* params,
                  const float* scLeft, const float* scRight, const FxContext& ctx) override;
    void reset() noexcept override;

    // Mono feed for the spectrum display; writeIndex is where the next sample goes. The editor
    // copies the ring while the audio thread writes it, without a lock: every element is an
    // atomic read and written relaxed, so a copy may mix samples of two blocks (a display
    // matter) but never races.
    static constexpr int kRingSize = 4096;
    std::atomic<float> ring[kRingSize] {};
    std::atomic<int> writeIndex { 0 };

    // The latest kRingSize samples into `out`, oldest first. Any thread.
    void latest (float* out) const noexcept;
};

} // namespace vx
