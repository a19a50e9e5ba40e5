#pragma once
// Repair inserts: spectral denoiser, hum remover, de-plosive/de-click, feedback killer.

#include "effects/Effect.h"

namespace vx
{

class FxDenoise : public Effect // id 16
{
public:
    void prepare (double sampleRate, int maxBlock) override;
    void process (float* left, float* right, int n, const float* params,
                  const float* scLeft, const float* scRight, const FxContext& ctx) override;
    int latency() const override;

private:
    double sr = 48000.0;
};

class FxHum : public Effect // id 17
{
public:
    void prepare (double sampleRate, int maxBlock) override;
    void process (float* left, float* right, int n, const float* params,
                  const float* scLeft, const float* scRight, const FxContext& ctx) override;

private:
    double sr = 48000.0;
};

class FxDeplosive : public Effect // id 18
{
public:
    void prepare (double sampleRate, int maxBlock) override;
    void process (float* left, float* right, int n, const float* params,
                  const float* scLeft, const float* scRight, const FxContext& ctx) override;

private:
    double sr = 48000.0;
};

class FxFeedback : public Effect // id 19
{
public:
    void prepare (double sampleRate, int maxBlock) override;
    void process (float* left, float* right, int n, const float* params,
                  const float* scLeft, const float* scRight, const FxContext& ctx) override;

private:
    double sr = 48000.0;
};

} // namespace vx
