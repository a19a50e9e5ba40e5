#pragma once
// EQ and colour inserts: equalisers, tape, warmer and stereo widener.

#include "effects/DspBlocks.h"
#include "effects/Effect.h"

#include <algorithm>
#include <vector>

namespace vx
{

namespace eq
{
// Mono delay line of power-of-two length with a fractional read behind the newest sample.
struct DelayLine
{
    std::vector<float> data;
    int mask = 0;
    int write = 0;

    // Smallest power of two not below minLength, cleared.
    void prepare (int minLength);
    // Zeroed and the write index back to 0, without allocating.
    void clear() noexcept
    {
        std::fill (data.begin(), data.end(), 0.0f);
        write = 0;
    }
    void push (float x) noexcept
    {
        data[(size_t) write] = x;
        write = (write + 1) & mask;
    }
    // The value d samples behind the sample pushed last, linearly interpolated.
    float readBehind (double d) const noexcept;
};
} // namespace eq

class FxConsoleEQ : public Effect // id 36
{
public:
    void prepare (double sampleRate, int maxBlock) override;
    void process (float* left, float* right, int n, const float* params,
                  const float* scLeft, const float* scRight, const FxContext& ctx) override;
    void reset() noexcept override;

private:
    double sr = 48000.0;
    Biquad lowShelf, mid, highShelf;
};

class FxPassiveEQ : public Effect // id 37
{
public:
    void prepare (double sampleRate, int maxBlock) override;
    void process (float* left, float* right, int n, const float* params,
                  const float* scLeft, const float* scRight, const FxContext& ctx) override;
    void reset() noexcept override;

private:
    double sr = 48000.0;
    Biquad lowBoost, lowCut, highBoost, highCut;
};

class FxBassContour : public Effect // id 38
{
public:
    void prepare (double sampleRate, int maxBlock) override;
    void process (float* left, float* right, int n, const float* params,
                  const float* scLeft, const float* scRight, const FxContext& ctx) override;
    void reset() noexcept override;

private:
    double sr = 48000.0;
    Biquad bass, tighten, harmLowPass, harmHighPass; // the harmonics pair runs on one mono channel
};

class FxTape : public Effect // id 39
{
public:
    void prepare (double sampleRate, int maxBlock) override;
    void process (float* left, float* right, int n, const float* params,
                  const float* scLeft, const float* scRight, const FxContext& ctx) override;
    void reset() noexcept override;
    int latency() const override;

private:
    double sr = 48000.0;
    Biquad bump, tone;
    eq::DelayLine lines[2];
    float wowPhase = 0.0f, flutterPhase = 0.0f;
};

class FxWarmer : public Effect // id 40
{
public:
    void prepare (double sampleRate, int maxBlock) override;
    void process (float* left, float* right, int n, const float* params,
                  const float* scLeft, const float* scRight, const FxContext& ctx) override;
    void reset() noexcept override;

private:
    double sr = 48000.0;
    Biquad tone;
};

class FxWidener : public Effect // id 41
{
public:
    void prepare (double sampleRate, int maxBlock) override;
    void process (float* left, float* right, int n, const float* params,
                  const float* scLeft, const float* scRight, const FxContext& ctx) override;
    void reset() noexcept override;

private:
    double sr = 48000.0;
    Biquad side1, side2; // in series on the mono side signal
    eq::DelayLine line;
};

class FxParamEQ : public Effect // id 48
{
public:
    void prepare (double sampleRate, int maxBlock) override;
    void process (float* left, float* right, int n, const float* params,
                  const float* scLeft, const float* scRight, const FxContext& ctx) override;
    void reset() noexcept override;

private:
    double sr = 48000.0;
    Biquad highPass, lowShelf, mid1, mid2, highShelf;
};

} // namespace vx
