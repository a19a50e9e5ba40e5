#pragma once
// Analysis and utility inserts: lip-sync delay, test tone, gain/mono utility, output router,
// tempo detector, VU meter and spectrum feed.

#include "effects/Effect.h"
#include <atomic>

namespace vx
{

class FxSampleDelay : public Effect // id 35
{
public:
    void prepare (double sampleRate, int maxBlock) override;
    void process (float* left, float* right, int n, const float* params,
                  const float* scLeft, const float* scRight, const FxContext& ctx) override;

private:
    double sr = 48000.0;
};

class FxTestTone : public Effect // id 42
{
public:
    void prepare (double sampleRate, int maxBlock) override;
    void process (float* left, float* right, int n, const float* params,
                  const float* scLeft, const float* scRight, const FxContext& ctx) override;

private:
    double sr = 48000.0;
};

class FxUtility : public Effect // id 43
{
public:
    void prepare (double sampleRate, int maxBlock) override;
    void process (float* left, float* right, int n, const float* params,
                  const float* scLeft, const float* scRight, const FxContext& ctx) override;

private:
    double sr = 48000.0;
};

class FxOutputRouter : public Effect // id 44
{
public:
    void prepare (double sampleRate, int maxBlock) override;
    void process (float* left, float* right, int n, const float* params,
                  const float* scLeft, const float* scRight, const FxContext& ctx) override;

private:
    double sr = 48000.0;
};

class FxTempoDetect : public Effect // id 50
{
public:
    void prepare (double sampleRate, int maxBlock) override;
    void process (float* left, float* right, int n, const float* params,
                  const float* scLeft, const float* scRight, const FxContext& ctx) override;

private:
    double sr = 48000.0;
};

class FxVUMeter : public Effect // id 51
{
public:
    void prepare (double sampleRate, int maxBlock) override;
    void process (float* left, float* right, int n, const float* params,
                  const float* scLeft, const float* scRight, const FxContext& ctx) override;

    // Peak of the last block in dBFS, shown by the editor beside the readout.
    std::atomic<float> peakDb { -120.0f };

private:
    double sr = 48000.0;
};

class FxSpectrum : public Effect // id 52
{
public:
    void prepare (double sampleRate, int maxBlock) override;
    void process (float* left, float* right, int n, const float* params,
                  const float* scLeft, const float* scRight, const FxContext& ctx) override;

    // Mono feed for the spectrum display; writeIndex is where the next sample goes.
    static constexpr int kRingSize = 4096;
    float ring[kRingSize] = {};
    std::atomic<int> writeIndex { 0 };

private:
    double sr = 48000.0;
};

} // namespace vx
