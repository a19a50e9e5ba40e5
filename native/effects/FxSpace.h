#pragma once
// Space inserts: plate, hall and gated reverbs, the non-linear reverb and the echo.

#include "effects/Effect.h"

namespace vx
{

class FxPlate : public Effect // id 30
{
public:
    void prepare (double sampleRate, int maxBlock) override;
    void process (float* left, float* right, int n, const float* params,
                  const float* scLeft, const float* scRight, const FxContext& ctx) override;

private:
    double sr = 48000.0;
};

class FxHall : public Effect // id 31
{
public:
    void prepare (double sampleRate, int maxBlock) override;
    void process (float* left, float* right, int n, const float* params,
                  const float* scLeft, const float* scRight, const FxContext& ctx) override;

private:
    double sr = 48000.0;
};

class FxGateVerb : public Effect // id 32
{
public:
    void prepare (double sampleRate, int maxBlock) override;
    void process (float* left, float* right, int n, const float* params,
                  const float* scLeft, const float* scRight, const FxContext& ctx) override;

private:
    double sr = 48000.0;
};

class FxNonLin : public Effect // id 33
{
public:
    void prepare (double sampleRate, int maxBlock) override;
    void process (float* left, float* right, int n, const float* params,
                  const float* scLeft, const float* scRight, const FxContext& ctx) override;

private:
    double sr = 48000.0;
};

class FxEcho : public Effect // id 34
{
public:
    void prepare (double sampleRate, int maxBlock) override;
    void process (float* left, float* right, int n, const float* params,
                  const float* scLeft, const float* scRight, const FxContext& ctx) override;

private:
    double sr = 48000.0;
};

} // namespace vx
