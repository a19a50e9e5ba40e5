#pragma once
// Modulation inserts: phaser, flanger, auto pan, auto wah and the choruses. Their oscillators
// run freely: reset() clears lines, filters and envelopes but leaves the phases to prepare, so
// Auto Pan, whose only state is its phase, keeps the default reset().

#include "effects/DelayBlocks.h"
#include "effects/DspBlocks.h"
#include "effects/Effect.h"

#include <algorithm>
#include <vector>

namespace vx
{

// Beats per Auto Pan cycle for the SYNC choices "Free", "1/4", "1/8", "1/2", "1 bar" (0 = free).
float syncBeats (int sync) noexcept;

// A mono delay line of power-of-two length.
struct ModLine
{
    std::vector<float> data;
    int mask = 0;
    int write = 0;

    void prepare (int minSamples);
    // Zeroed and the write index back to 0, without allocating.
    void clear() noexcept
    {
        std::fill (data.begin(), data.end(), 0.0f);
        write = 0;
    }
    bool empty() const noexcept { return data.empty(); }
    // Stores n samples as n pushes do.
    void pushBlock (const float* x, int n) noexcept
    {
        writeRing (data.data(), mask, write, x, n);
    }
    // Stores x and returns the index it was written at.
    int push (float x) noexcept
    {
        const int at = write;
        data[(size_t) at] = x;
        write = (write + 1) & mask;
        return at;
    }
};

class FxPhaser : public Effect // id 24
{
public:
    void prepare (double sampleRate, int maxBlock) override;
    void process (float* left, float* right, int n, const float* params,
                  const float* scLeft, const float* scRight, const FxContext& ctx) override;
    void reset() noexcept override;

    // Allpass states per channel; stages above the chosen count keep their values.
    float stateL[8] {};
    float stateR[8] {};

private:
    double sr = 48000.0;
    float phase = 0.0f;
    float feedbackL = 0.0f, feedbackR = 0.0f;
};

class FxFlanger : public Effect // id 25
{
public:
    void prepare (double sampleRate, int maxBlock) override;
    void process (float* left, float* right, int n, const float* params,
                  const float* scLeft, const float* scRight, const FxContext& ctx) override;
    void reset() noexcept override;

private:
    double sr = 48000.0;
    ModLine lineL, lineR;
    float phase = 0.0f;
};

class FxAutoPan : public Effect // id 26
{
public:
    void prepare (double sampleRate, int maxBlock) override;
    void process (float* left, float* right, int n, const float* params,
                  const float* scLeft, const float* scRight, const FxContext& ctx) override;

private:
    double sr = 48000.0;
    float phase = 0.0f;
};

class FxAutoWah : public Effect // id 27
{
public:
    void prepare (double sampleRate, int maxBlock) override;
    void process (float* left, float* right, int n, const float* params,
                  const float* scLeft, const float* scRight, const FxContext& ctx) override;
    void reset() noexcept override;

private:
    double sr = 48000.0;
    float envelope = 0.0f;
    Biquad wah;
    int counter = 0;
};

class FxDimension : public Effect // id 28
{
public:
    void prepare (double sampleRate, int maxBlock) override;
    void process (float* left, float* right, int n, const float* params,
                  const float* scLeft, const float* scRight, const FxContext& ctx) override;
    void reset() noexcept override;

private:
    double sr = 48000.0;
    ModLine line1, line2;
    float phase = 0.0f;
};

class FxChorus : public Effect // id 45
{
public:
    void prepare (double sampleRate, int maxBlock) override;
    void process (float* left, float* right, int n, const float* params,
                  const float* scLeft, const float* scRight, const FxContext& ctx) override;
    void reset() noexcept override;

private:
    double sr = 48000.0;
    ModLine lineL, lineR;
    float phase = 0.0f;
};

} // namespace vx
