#pragma once
// Delay, pitch-shift and reverb blocks embedded by value in the echo, harmonizer and reverb
// inserts and in the engine's DELAY and HARMONY returns. Each process() handles one sample
// and allocates nothing; only prepare() sizes the buffers.

#include "effects/DspBlocks.h"
#include "effects/FastMath.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace vx
{

// Interval choices "off", "unison", "+2nd", "+3rd", "+4th", "+5th", "+6th", "+octave", "-3rd",
// "-4th", "-5th", "-6th", "-octave" as scale steps; "off" switches the voice off instead.
inline constexpr int kNumIntervals = 13;
inline constexpr int kIntervalSteps[kNumIntervals] = { 0, 0, 1, 2, 3, 4, 5, 7, -2, -3, -4, -5, -7 };

// Beats of the DELAY return's subdivisions "1/2", "1/4", "1/4d", "1/4t", "1/8", "1/8d", "1/8t",
// "1/16", "1/16d"; a synced time is 60 / tempo x the entry.
inline constexpr int kNumSubdivs = 9;
inline constexpr float kSubdivBeats[kNumSubdivs] = { 2.0f, 1.0f, 1.5f, 2.0f / 3.0f, 0.5f,
                                                     0.75f, 1.0f / 3.0f, 0.25f, 0.375f };

// Smallest power of two not below n (at least 1).
inline int nextPow2 (int n) noexcept
{
    int p = 1;
    while (p < n)
        p <<= 1;
    return p;
}

// Floor division and positive modulo: note and degree arithmetic must not truncate toward zero.
inline int floorDiv (int a, int b) noexcept
{
    const int q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}
inline int posMod (int a, int b) noexcept
{
    const int m = a % b;
    return m < 0 ? m + b : m;
}

// Writes n samples into a power-of-two ring from index `write` on, as n single writes do, and
// advances `write` past them.
inline void writeRing (float* ring, int mask, int& write, const float* x, int n) noexcept
{
    while (n > 0)
    {
        const int piece = std::min (n, mask + 1 - write);
        std::copy_n (x, piece, ring + write);
        write = (write + piece) & mask;
        x += piece;
        n -= piece;
    }
}

// Reads a power-of-two ring `delay` samples behind the sample at index `newest` (the one most
// recently written), interpolating linearly. Integer and fraction are split before indexing so
// that long lines keep full fractional precision. readSplit takes them split already: a delay
// that is fixed for a block, or one known not to be negative, whose whole part an integer
// conversion gives without a call to floor.
inline float readSplit (const float* buf, int mask, int newest, int whole, float frac) noexcept
{
    const int i = newest - whole;
    const float a = buf[i & mask];
    const float b = buf[(i - 1) & mask];
    return a + (b - a) * frac;
}
inline float readBehind (const float* buf, int mask, int newest, float delay) noexcept
{
    const int whole = (int) std::floor (delay);
    return readSplit (buf, mask, newest, whole, delay - (float) whole);
}

// The cross-faded two-tap pitch shifter read: taps at `phase` and `phase + 0.5`, each
// `tapPhase x window + 2` samples behind the newest sample, Hann-weighted so that the weights
// sum to one and a tap's wrap is hidden while its weight is zero.
inline float readTwoTap (const float* buf, int mask, int newest, float phase, int window) noexcept
{
    float phaseB = phase + 0.5f;
    if (phaseB >= 1.0f)
        phaseB -= 1.0f;
    const float w = (float) window;
    const float a = readBehind (buf, mask, newest, phase * w + 2.0f);
    const float b = readBehind (buf, mask, newest, phaseB * w + 2.0f);
    return a * (0.5f - 0.5f * cosCycleApprox (phase)) + b * (0.5f - 0.5f * cosCycleApprox (phaseB));
}

// Advances a shifter phase for a pitch ratio over a window and wraps it into 0..1.
inline float advanceShiftPhase (float phase, float ratio, int window) noexcept
{
    phase += (1.0f - ratio) / (float) window;
    return phase - std::floor (phase);
}

// One delay-line pitch shifter: the line, its write position, the sweep phase and window.
struct PitchShifter
{
    std::vector<float> line;
    int mask = 0;
    int writeIndex = 0;
    float phase = 0.0f;
    int window = 64;

    // Sizes and zeroes the line (smallest power of two not below lineSamples), phase 0.
    void prepare (int lineSamples, int windowSamples)
    {
        line.assign ((size_t) nextPow2 (std::max (1, lineSamples)), 0.0f);
        mask = (int) line.size() - 1;
        writeIndex = 0;
        phase = 0.0f;
        window = windowSamples;
    }

    // Zeroes the line; write position and phase back to 0, the window kept. Allocates nothing.
    void reset() noexcept
    {
        std::fill (line.begin(), line.end(), 0.0f);
        writeIndex = 0;
        phase = 0.0f;
    }

    // Keeps the line current without producing output (bypassed shifting).
    void write (float in) noexcept
    {
        if (line.empty())
            return;
        line[(size_t) writeIndex] = in;
        writeIndex = (writeIndex + 1) & mask;
    }

    // write() for n samples at once.
    void writeBlock (const float* in, int n) noexcept
    {
        if (! line.empty())
            writeRing (line.data(), mask, writeIndex, in, n);
    }

    // Writes the input, then reads the two taps at the ratio.
    float process (float in, float ratio) noexcept
    {
        if (line.empty())
            return 0.0f;
        line[(size_t) writeIndex] = in;
        const int newest = writeIndex;
        writeIndex = (writeIndex + 1) & mask;
        phase = advanceShiftPhase (phase, ratio, window);
        return readTwoTap (line.data(), mask, newest, phase, window);
    }
};

// Two shifters in step (the same line length, window, write index and phase, as a stereo
// pair that was prepared and reset together keeps them) at one ratio: n samples through both,
// their outputs in outL and outR. The phase and the tap weights are computed once for the pair,
// the second tap's weight as 1 minus the first's (the Hann pair adds up to 1). Returns false,
// doing nothing, when the two are not in step.
bool shiftPair (PitchShifter& left, PitchShifter& right, const float* inL, const float* inR, float* outL,
                float* outR, int n, float ratio) noexcept;

// Stereo feedback delay: digital, tape (wow and soft saturation) or ping-pong.
struct StereoDelay
{
    std::vector<float> leftLine;
    int leftMask = 0;
    int leftWrite = 0;
    std::vector<float> rightLine;
    int rightMask = 0;
    int rightWrite = 0;
    Biquad tone;   // low-pass on the delayed signal
    Biquad lowCut; // 140 Hz high-pass on the delayed signal
    double sampleRate = 48000.0;
    float wowPhase = 0.0f;

    // Lines of at least 4.2 s, zeroed; filter states cleared. Wow phase and cached filter
    // settings are kept.
    void prepare (double rate);

    // What prepare clears, without allocating: lines zeroed, write indexes 0, filter states
    // cleared. The wow phase runs on.
    void reset() noexcept;

    // One mono sample in, one wet stereo sample out. feedback is a gain; mode 0 digital,
    // 1 tape, 2 ping-pong, anything else digital. The time is held between 1 sample and 4 s.
    void process (float in, float& outL, float& outR, float timeSeconds, float feedback, float toneHz,
                  int mode) noexcept;

    // process() for n samples: in[i] in, outL[i] and outR[i] out (none of them overlapping).
    // Wherever the delay is longer than a chunk, a chunk reads only what was written before it:
    // then it is read, filtered and written back a chunk at a time.
    void processBlock (const float* in, float* outL, float* outR, int n, float timeSeconds, float feedback,
                       float toneHz, int mode) noexcept;
};

// Two-voice diatonic harmony generator with its own pitch detector.
struct Harmonizer
{
    static constexpr int MAJ[7] = { 0, 2, 4, 5, 7, 9, 11 };
    static constexpr int MIN[7] = { 0, 2, 3, 5, 7, 8, 10 };
    static constexpr int kRing = 1024;
    static constexpr int kWindow = 512;

    struct Voice
    {
        float phase = 0.0f;
        float currentShift = 0.0f; // semitones
        float targetShift = 0.0f;  // semitones
        float currentHumanize = 0.0f; // cents
        float heldHumanize = 0.0f;    // cents
        int humanizeCounter = 0;
        int steps = 0; // scale steps from the sung degree
        bool on = false;
        float leftGain = 0.0f;
        float rightGain = 0.0f;
    };

    std::vector<float> inputLine;
    int inputMask = 0;
    int inputWrite = 0;
    Voice voice1;
    Voice voice2;
    double sampleRate = 48000.0;
    int window = 2160;
    int decimation = 3;
    double analysisRate = 16000.0;
    std::array<float, kRing> ring {};
    std::array<float, kRing> frame {};
    std::array<float, kWindow> diff {};
    int ringWrite = 0;
    int decimationCount = 0;
    int hopCount = 0;
    float decimationSum = 0.0f;
    float detectedFreq = 0.0f;
    float shiftSmoothing = 0.0f;
    float humanizeSmoothing = 0.0f;
    int key = 0;
    bool minor = false;
    juce::Random random;

    // Sizes the input line, fixes window and decimation, resets the voices to their fixed
    // steps and gains. Keeps the analysis store, key, scale and random state.
    void prepare (double rate);

    // Clears whatever the signal has passed into, without allocating: the input line, the
    // voices' phases, shifts and humanize values (as prepare leaves them), and the analysis
    // ring with its counters, which may hold the very samples that made the owner reset. The
    // configured steps, gains and on flags, the detected frequency, key, scale and random
    // state are kept.
    void reset() noexcept;

    // Applies key (0..11), scale and interval choices (0..12, 0 = voice off) in one go; values
    // outside those ranges are clamped.
    void configure (int newKey, bool newMinor, int interval1, int interval2) noexcept;

    // One value per distinct (key, scale, interval, interval) combination, so owners can skip
    // unchanged settings without ever missing a change. Never -1.
    static int settingsKey (int key, bool minor, int interval1, int interval2) noexcept;

    // One mono sample in; outL/outR receive the sum of the active voices (wet only).
    void process (float in, float& outL, float& outR, float humanize) noexcept;

    // Pitch range the detector accepts, bounds excluded.
    static bool trackable (float hz) noexcept { return hz > 60.0f && hz < 1100.0f; }
    // Scale degree (0..6) nearest to pitch class p (0..11, relative to the key); lower on a tie.
    static int nearestDegree (int pitchClass, bool minor) noexcept;
    // Semitones from scale degree `degree` to the degree `steps` scale steps away.
    static int harmonyShift (int degree, int steps, bool minor) noexcept;

private:
    void analyse() noexcept;
    float runVoice (Voice& v, int newest, float humanize) noexcept;
};

// Eight-line feedback delay network reverb core: input diffusion, pre-delay, line modulation,
// freeze and an octave-up shimmer.
struct Fdn8
{
    static constexpr int kLines = 8;

    struct Ring
    {
        std::vector<float> data;
        int mask = 0;
        int write = 0;
        void allocate (int minSamples)
        {
            data.assign ((size_t) nextPow2 (std::max (1, minSamples)), 0.0f);
            mask = (int) data.size() - 1;
            write = 0;
        }
        void clear() noexcept
        {
            std::fill (data.begin(), data.end(), 0.0f);
            write = 0;
        }
    };
    struct Diffuser
    {
        std::vector<float> data; // exact length
        int index = 0;
    };

    std::array<Ring, kLines> lines;
    std::array<float, kLines> lengths { 16, 16, 16, 16, 16, 16, 16, 16 }; // samples, written by the owner
    std::array<float, kLines> damp {};
    std::array<Diffuser, 4> diffusers;
    Ring preDelay;
    Ring shimmerLine;
    float shimmerPhase = 0.0f;
    int shimmerWindow = 64;
    double sampleRate = 48000.0;
    float modPhase = 0.0f;
    float shimmerSample = 0.0f;
    std::array<float, kLines> gains {};
    float cachedDecay = -1.0f; // owners write -1 after changing the lengths
    int cachedFreeze = -1;

    // Sizes and clears every buffer; keeps the line lengths, gains and caches.
    void prepare (double rate);

    // Clears every buffer, damping state and the shimmer without allocating; keeps the line
    // lengths, gains and caches, and the modulation oscillator runs on.
    void reset() noexcept;

    // Line lengths from eight times in ms (times `scale`): below 16 samples raised to 16,
    // otherwise capped at 0.34 x sample rate. Invalidates the cached decay.
    void setLengths (const float (&ms)[kLines], float scale = 1.0f) noexcept;

    // One stereo sample in, one wet stereo sample out.
    void process (float inL, float inR, float& outL, float& outR, float decaySeconds, float damping,
                  bool freeze, float shimmer, float predelaySamples, float diffusion, float modDepthMs) noexcept
    {
        processBlock (&inL, &inR, &outL, &outR, 1, decaySeconds, damping, freeze, shimmer, predelaySamples,
                      diffusion, modDepthMs);
    }

    // process() for n samples, the settings held for all of them: the read positions of the
    // pre-delay and of the six unmodulated lines are split once.
    void processBlock (const float* inL, const float* inR, float* outL, float* outR, int n, float decaySeconds,
                       float damping, bool freeze, float shimmer, float predelaySamples, float diffusion,
                       float modDepthMs) noexcept;
};

} // namespace vx
