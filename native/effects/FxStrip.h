#pragma once
// Whole-chain inserts: the vocal channel strip and the master bus with its look-ahead limiter.

#include "effects/Effect.h"

namespace vx
{

class FxChannelStrip : public Effect // id 53
{
public:
    void prepare (double sampleRate, int maxBlock) override;
    void process (float* left, float* right, int n, const float* params,
                  const float* scLeft, const float* scRight, const FxContext& ctx) override;

private:
    double sr = 48000.0;
};

class FxMasterBus : public Effect // id 54
{
public:
    void prepare (double sampleRate, int maxBlock) override;
    void process (float* left, float* right, int n, const float* params,
                  const float* scLeft, const float* scRight, const FxContext& ctx) override;
    int latency() const override;

private:
    double sr = 48000.0;
    int lookahead = 72; // samples; the 48 kHz value until prepared
};

} // namespace vx
