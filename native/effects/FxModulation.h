#pragma once
// Modulation inserts: phaser, flanger, auto pan, auto wah and the choruses.

#include "effects/Effect.h"

namespace vx
{

class FxPhaser : public Effect // id 24
{
public:
    void prepare (double sampleRate, int maxBlock) override;
    void process (float* left, float* right, int n, const float* params,
                  const float* scLeft, const float* scRight, const FxContext& ctx) override;

private:
    double sr = 48000.0;
};

class FxFlanger : public Effect // id 25
{
public:
    void prepare (double sampleRate, int maxBlock) override;
    void process (float* left, float* right, int n, const float* params,
                  const float* scLeft, const float* scRight, const FxContext& ctx) override;

private:
    double sr = 48000.0;
};

class FxAutoPan : public Effect // id 26
{
public:
    void prepare (double sampleRate, int maxBlock) override;
    void process (float* left, float* right, int n, const float* params,
                  const float* scLeft, const float* scRight, const FxContext& ctx) override;

private:
    double sr = 48000.0;
};

class FxAutoWah : public Effect // id 27
{
public:
    void prepare (double sampleRate, int maxBlock) override;
    void process (float* left, float* right, int n, const float* params,
                  const float* scLeft, const float* scRight, const FxContext& ctx) override;

private:
    double sr = 48000.0;
};

class FxDimension : public Effect // id 28
{
public:
    void prepare (double sampleRate, int maxBlock) override;
    void process (float* left, float* right, int n, const float* params,
                  const float* scLeft, const float* scRight, const FxContext& ctx) override;

private:
    double sr = 48000.0;
};

class FxChorus : public Effect // id 45
{
public:
    void prepare (double sampleRate, int maxBlock) override;
    void process (float* left, float* right, int n, const float* params,
                  const float* scLeft, const float* scRight, const FxContext& ctx) override;

private:
    double sr = 48000.0;
};

} // namespace vx
