/*
 * Holds the state that each insert carries from one block to the next. Every class follows the
 * same cycle: prepare before the first process, process in place on the two channels, and reset to
 * drop old audio. The stereo shifting effects keep one PitchShifter per channel, whereas a single
 * Biquad serves both channels through a channel index.
 */
#pragma once
// Pitch and voice inserts: pitch corrector, voice changer, transposer, megaphone, bitcrusher, harmonizer.

#include "effects/DelayBlocks.h"
#include "effects/DspBlocks.h"
#include "effects/Effect.h"

#include <array>

namespace vx
{

// Input feeds a decimated mono ring, every full hop triggers analyse(), and the shifters glide
// towards the correction it sets.
class FxPitchCorr : public Effect // id 20
{
public:
    FxPitchCorr();
    void prepare (double sampleRate, int maxBlock) override;
    void process (float* left, float* right, int n, const float* params,
                  const float* scLeft, const float* scRight, const FxContext& ctx) override;
    void reset() noexcept override;

    // The note (fractional MIDI number J) is pulled to: scale 0 (or less) chromatic, 1 major,
    // 2 (or more) minor, in the given key. Ties go to the candidate found first, scanning the
    // octave below, the octave of J and the octave above, each in degree order.
    static int targetNote (double midiNote, int key, int scale) noexcept;

    // 0 after a frame that was too quiet or had no clear period. A frequency outside 60 to 1200 Hz
    // is still reported, though it sets no correction.
    float detectedFrequency() const noexcept { return detectedFreq; }
    int window (int channel) const noexcept { return channel == 0 ? shiftL.window : shiftR.window; }

private:
    void analyse (int key, int scale, float amount) noexcept;

    double sr = 48000.0;
    // These defaults agree with what prepare computes for 48 kHz.
    int decimation = 3;
    double analysisRate = 16000.0;
    // The length must stay a power of two, as indices wrap with & 1023. At 16 kHz it covers 64 ms.
    std::array<float, 1024> ring {};
    std::array<float, 1024> frame {};
    // Indexed by lag, which analyse() caps at 511.
    std::array<float, 512> diff {};
    int ringWrite = 0, decimationCount = 0, hopCount = 0;
    // Counted in decimated samples: 8 ms at 16 kHz, or 384 input samples at 48 kHz.
    int hopLength = 128;
    float decimationSum = 0.0f;
    float detectedFreq = 0.0f;
    PitchShifter shiftL, shiftR;
    // Both in semitones; current approaches target sample by sample.
    float currentCorrection = 0.0f, targetCorrection = 0.0f;
    // Analyses without a usable pitch in a row; a successful one sets it back to 0.
    int missCount = 0;
};

class FxVoiceChanger : public Effect // id 21
{
public:
    void prepare (double sampleRate, int maxBlock) override;
    void process (float* left, float* right, int n, const float* params,
                  const float* scLeft, const float* scRight, const FxContext& ctx) override;
    void reset() noexcept override;

private:
    double sr = 48000.0;
    PitchShifter shiftL, shiftR;
    Biquad presence, body, formant;
    float robotPhase = 0.0f;
};

class FxTransposer : public Effect // id 22
{
public:
    void prepare (double sampleRate, int maxBlock) override;
    void process (float* left, float* right, int n, const float* params,
                  const float* scLeft, const float* scRight, const FxContext& ctx) override;
    void reset() noexcept override;

private:
    double sr = 48000.0;
    PitchShifter shiftL, shiftR;
};

class FxMegaphone : public Effect // id 23
{
public:
    void prepare (double sampleRate, int maxBlock) override;
    void process (float* left, float* right, int n, const float* params,
                  const float* scLeft, const float* scRight, const FxContext& ctx) override;
    void reset() noexcept override;

private:
    double sr = 48000.0;
    // Only channel 0 of each is used, since the input is summed to mono first.
    Biquad highPass, lowPass, tone;
};

class FxBitcrusher : public Effect // id 29
{
public:
    void prepare (double sampleRate, int maxBlock) override;
    void process (float* left, float* right, int n, const float* params,
                  const float* scLeft, const float* scRight, const FxContext& ctx) override;
    void reset() noexcept override;

private:
    // Input samples since the last capture, so the hold is independent of the sample rate.
    int counter = 0;
    float heldL = 0.0f, heldR = 0.0f;
};

class FxHarmonizer : public Effect // id 47
{
public:
    void prepare (double sampleRate, int maxBlock) override;
    void process (float* left, float* right, int n, const float* params,
                  const float* scLeft, const float* scRight, const FxContext& ctx) override;
    void reset() noexcept override;

private:
    Harmonizer harmonizer;
    // Settings code the voices were last configured with; -1 after prepare makes the next process
    // configure them.
    int cacheKey = -1;
};

} // namespace vx
