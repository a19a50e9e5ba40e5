#pragma once
// Whole-chain inserts: the vocal channel strip and the master bus with its look-ahead limiter.

#include "effects/DspBlocks.h"
#include "effects/Effect.h"

#include <vector>

namespace vx
{

// HPF, gate, compressor, body and presence EQ, de-esser and output gain in one insert.
class FxChannelStrip : public Effect // id 53
{
public:
    void prepare (double sampleRate, int maxBlock) override;
    void process (float* left, float* right, int n, const float* params,
                  const float* scLeft, const float* scRight, const FxContext& ctx) override;
    void reset() noexcept override;

private:
    void clearStages() noexcept;
    double sr = 48000.0;
    Biquad highPass, body, presence;
    Gate gate;
    float compEnvDb = -120.0f;
    float compGainDb = 0.0f;
    float compBlockMinDb = 0.0f;
    double compRate = 48000.0;
    float essLowL = 0.0f, essLowR = 0.0f; // de-esser split states
    float essEnvelope = 0.0f;
    double essRate = 48000.0;
};

// A section's outputs over four samples and its state after them, each as the response to one of
// the four inputs or the two state entries before (transposed direct form II, as
// Biquad::process), for a high-pass run four samples a step. Rows of four (the state's last two
// entries 0), so that each row loads as one vector.
struct SideHighPass4
{
    double out[6][4] = {}, state[6][4] = {};
    double b0 = 0.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0; // the section they were made for

    // Recomputes the responses when q's coefficients differ from the last ones.
    void update (const Biquad& q) noexcept;
};

// Tilt EQ, glue compressor, width with a mono bass, and a look-ahead limiter that holds the
// ceiling; reports the look-ahead as its latency.
class FxMasterBus : public Effect // id 54
{
public:
    FxMasterBus();

    void prepare (double sampleRate, int maxBlock) override;
    void process (float* left, float* right, int n, const float* params,
                  const float* scLeft, const float* scRight, const FxContext& ctx) override;
    void reset() noexcept override;
    int latency() const override;

private:
    void buildForRate(); // the rings and the coefficients for `lookahead` and the rate

    double sr = 48000.0;
    Biquad lowShelf, highShelf, sideHighPass;
    SideHighPass4 sideSteps; // sideHighPass four samples a step
    float compEnvDb = -120.0f;
    float compGainDb = 0.0f;
    float compBlockMinDb = 0.0f;
    double compRate = 48000.0;
    std::vector<float> delayL, delayR; // `lookahead` entries each
    SlidingMinimum wantedGain;          // lowest gain wanted over the last `lookahead` samples
    // Per-block values that change only with the rate or their control: exp and pow cost as much
    // as a sixth of a 128-sample block here.
    float compUp = 0.0f, compDown = 0.0f, limRiseCoef = 0.0f;
    float ceilingDb = 1.0e9f, ceilingGain = 1.0f, makeupDb = 1.0e9f, makeupGain = 1.0f;
    int lookahead = 72; // samples; the 48 kHz value until prepared
    int ringPos = 0;
    float limGain = 1.0f;
    float limFallCoef = 0.0f;
};

} // namespace vx
