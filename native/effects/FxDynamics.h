/*
 * Declares stereo dynamics effects that share the Effect interface. prepare takes the sample rate
 * and the block size, process rewrites left and right in place from a flat parameter array and the
 * key pointers, and reset is noexcept. State that has to outlive a block, such as envelopes, gains
 * and filter memory, sits in private members, so one object serves one stereo stream. The members
 * start at rest: linear gains at 1, dB gains at 0 and dB envelopes at -120.
 */
#pragma once
// Dynamics inserts: expander, compressors, loudness target, ducker, dynamic filter, de-esser, gate.
// Each follows its detector (own input or the key signal) with an envelope, turns it into a gain
// and reports the block's extreme value as its readout. None adds latency.

#include "effects/DspBlocks.h"
#include "effects/Effect.h"

namespace vx
{

class FxExpander : public Effect // id 8, keyed
{
public:
    void prepare (double sampleRate, int maxBlock) override;
    void process (float* left, float* right, int n, const float* params,
                  const float* scLeft, const float* scRight, const FxContext& ctx) override;
    void reset() noexcept override;

private:
    double sr = 48000.0;
    float envelope = 0.0f; // linear
    // Linear factor, so the starting value of 1 is unity gain.
    float gain = 1.0f;
};

class FxCompander : public Effect // id 9
{
public:
    void prepare (double sampleRate, int maxBlock) override;
    void process (float* left, float* right, int n, const float* params,
                  const float* scLeft, const float* scRight, const FxContext& ctx) override;
    void reset() noexcept override;

private:
    double sr = 48000.0;
    // Kept in dB, where silence has no finite value. The start of -120 dB equals a linear level of
    // 0.000001.
    float levelEnvDb = -120.0f;
    float gainChangeDb = 0.0f;
    float blockMinDb = 0.0f;
    double compRate = 48000.0;
    // This envelope is linear while levelEnvDb is in dB, so the two cannot be compared or
    // exchanged without a conversion.
    float expEnvelope = 0.0f; // linear
    float expGain = 1.0f;
};

class FxMultiband : public Effect // id 10
{
public:
    void prepare (double sampleRate, int maxBlock) override;
    void process (float* left, float* right, int n, const float* params,
                  const float* scLeft, const float* scRight, const FxContext& ctx) override;
    void reset() noexcept override;

private:
    // Compressor state of one band. Each band has its own copy, so a loud low band need not pull
    // down the gain of the others.
    struct Band
    {
        float levelEnvDb = -120.0f;
        float gainChangeDb = 0.0f;
        float blockMinDb = 0.0f;
        double rate = 48000.0;
    };

    double sr = 48000.0;
    // Two split points are what it takes to get the three bands below.
    LR4 split1, split2;
    Band bands[3]; // low, mid, high
};

class FxTubeComp : public Effect // id 11
{
public:
    void prepare (double sampleRate, int maxBlock) override;
    void process (float* left, float* right, int n, const float* params,
                  const float* scLeft, const float* scRight, const FxContext& ctx) override;
    void reset() noexcept override;

private:
    double sr = 48000.0;
    // All three reductions are in dB and start at 0, which means no reduction.
    float fastRedDb = 0.0f;
    float slowRedDb = 0.0f;
    float reductionDb = 0.0f;
};

class FxLoudness : public Effect // id 12
{
public:
    void prepare (double sampleRate, int maxBlock) override;
    void process (float* left, float* right, int n, const float* params,
                  const float* scLeft, const float* scRight, const FxContext& ctx) override;
    void reset() noexcept override;

private:
    double sr = 48000.0;
    Biquad shelf;    // weighting: +4 dB above 1.5 kHz
    Biquad highPass; // weighting: 38 Hz
    // A power, not an amplitude: 0.000001 is -60 dB by 10 * log10. Starting above zero keeps a
    // logarithm of it finite.
    double meanSquare = 1.0e-6;
    float gainDb = 0.0f;
};

class FxCompSC : public Effect // id 13, keyed
{
public:
    void prepare (double sampleRate, int maxBlock) override;
    void process (float* left, float* right, int n, const float* params,
                  const float* scLeft, const float* scRight, const FxContext& ctx) override;
    void reset() noexcept override;

private:
    double sr = 48000.0;
    float levelEnvDb = -120.0f;
    float gainChangeDb = 0.0f;
    float blockMinDb = 0.0f;
    double compRate = 48000.0;
};

class FxDynFilter : public Effect // id 14, keyed
{
public:
    void prepare (double sampleRate, int maxBlock) override;
    void process (float* left, float* right, int n, const float* params,
                  const float* scLeft, const float* scRight, const FxContext& ctx) override;
    void reset() noexcept override;

private:
    double sr = 48000.0;
    float keyEnvelope = 0.0f;
    int counter = 0;
    Biquad section1, section2; // in series: 24 dB per octave
    float position = 0.0f;     // 0 at REST, 1 at ACTIVE
};

class FxDucker : public Effect // id 15, keyed
{
public:
    void prepare (double sampleRate, int maxBlock) override;
    void process (float* left, float* right, int n, const float* params,
                  const float* scLeft, const float* scRight, const FxContext& ctx) override;
    void reset() noexcept override;

private:
    double sr = 48000.0;
    float keyEnvelope = 0.0f;
    float gain = 1.0f;
    int holdCounter = 0;
};

class FxDeesser : public Effect // id 46
{
public:
    void prepare (double sampleRate, int maxBlock) override;
    void process (float* left, float* right, int n, const float* params,
                  const float* scLeft, const float* scRight, const FxContext& ctx) override;
    void reset() noexcept override;

private:
    double sr = 48000.0;
    // One state per channel: a recursive filter's memory cannot be shared between left and right
    // without mixing them.
    float lowL = 0.0f, lowR = 0.0f; // split low-pass states
    float envelope = 0.0f;
    float blockMaxRed = 0.0f;
    Biquad listen;
    double splitRate = 48000.0;
};

class FxGate : public Effect // id 49
{
public:
    void prepare (double sampleRate, int maxBlock) override;
    void process (float* left, float* right, int n, const float* params,
                  const float* scLeft, const float* scRight, const FxContext& ctx) override;
    void reset() noexcept override;

private:
    double sr = 48000.0;
    // The class has no envelope or gain member of its own, so what the gate remembers between
    // blocks lives in this object.
    Gate gate;
};

} // namespace vx
