#pragma once
// Space inserts: plate, hall and gated reverbs, the non-linear reverb and the echo.

#include "effects/DelayBlocks.h"
#include "effects/Effect.h"

#include <vector>

namespace vx
{

class FxPlate : public Effect // id 30
{
public:
    void prepare (double sampleRate, int maxBlock) override;
    void process (float* left, float* right, int n, const float* params,
                  const float* scLeft, const float* scRight, const FxContext& ctx) override;
    void reset() noexcept override;

private:
    Fdn8 fdn;
    double sr = 48000.0;
};

class FxHall : public Effect // id 31
{
public:
    void prepare (double sampleRate, int maxBlock) override;
    void process (float* left, float* right, int n, const float* params,
                  const float* scLeft, const float* scRight, const FxContext& ctx) override;
    void reset() noexcept override;

    // The network's line lengths in samples (for the editor and tests).
    const Fdn8& network() const noexcept { return fdn; }

private:
    Fdn8 fdn;
    double sr = 48000.0;
    int cachedType = -1;
};

class FxGateVerb : public Effect // id 32
{
public:
    void prepare (double sampleRate, int maxBlock) override;
    void process (float* left, float* right, int n, const float* params,
                  const float* scLeft, const float* scRight, const FxContext& ctx) override;
    void reset() noexcept override;

private:
    Fdn8 fdn;
    double sr = 48000.0;
    float envelope = 0.0f;
    int holdCounter = 0;
    float gateGain = 0.0f;
};

class FxNonLin : public Effect // id 33
{
public:
    void prepare (double sampleRate, int maxBlock) override;
    void process (float* left, float* right, int n, const float* params,
                  const float* scLeft, const float* scRight, const FxContext& ctx) override;
    void reset() noexcept override;

    int lineLength() const noexcept { return (int) line.size(); }

private:
    struct Allpass
    {
        std::vector<float> data;
        int index = 0;
    };
    double sr = 48000.0;
    std::vector<float> line;
    int mask = 0;
    int write = 0;
    Allpass apL, apR;
};

class FxEcho : public Effect // id 34
{
public:
    void prepare (double sampleRate, int maxBlock) override;
    void process (float* left, float* right, int n, const float* params,
                  const float* scLeft, const float* scRight, const FxContext& ctx) override;
    void reset() noexcept override;

    // Echo time in seconds for the TIME (ms) and SYNC values at a tempo, capped at 4 s.
    static float echoSeconds (float timeMs, float sync, float tempo) noexcept;

private:
    StereoDelay delay;
    double sr = 48000.0;
};

} // namespace vx
