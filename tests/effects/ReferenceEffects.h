/*
 * Renders reference outputs one sample at a time, in place, for comparison with faster versions. A
 * renderer must be prepared before it processes, since prepare sizes the buffers for the sample
 * rate; reset then silences it without a new rate. Delays go through Line, a power-of-two ring,
 * and readBehind, which counts back from an index the caller names: the sample just pushed, or the
 * one before when the read precedes the push. Phases, filter states and rings live in the objects,
 * so consecutive blocks continue one another.
 */
#pragma once
// Straightforward per-sample renderings of the chorus, transposer, echo, plate, hall and master
// bus, written the way the algorithms read: every delay read splits its position with floor, the
// limiter scans its whole gain ring each sample, every filter runs even where it is flat. The
// library's versions are organised for speed; the equivalence tests hold them to these.

#include "effects/DelayBlocks.h"
#include "effects/DspBlocks.h"
#include "effects/FastMath.h"
#include "effects/FxSpace.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace fxref
{
using vx::Biquad;

// Linear interpolation between two neighbours: a delay of 2.25 gives 0.75 of the sample 2 back
// plus 0.25 of the one 3 back. mask must be the buffer size minus 1 with a power-of-two size, so
// that negative indices wrap correctly. The delay must not be negative, and callers keep it at or
// below mask - 1 so that the older neighbour does not wrap round to the newest sample.
inline float readBehind (const std::vector<float>& buf, int mask, int newest, float delay)
{
    const int whole = (int) std::floor (delay);
    const float frac = delay - (float) whole;
    const int i = newest - whole;
    const float a = buf[(size_t) (i & mask)];
    const float b = buf[(size_t) ((i - 1) & mask)];
    return a + (b - a) * frac;
}

struct Line
{
    std::vector<float> data;
    int mask = 0, write = 0;
    // The size is rounded up to a power of two so that push and readBehind can wrap with a mask:
    // 2880 samples become 4096, with mask 4095. It has to run before the first push, because data
    // starts empty.
    void allocate (int minSamples)
    {
        data.assign ((size_t) vx::nextPow2 (std::max (1, minSamples)), 0.0f);
        mask = (int) data.size() - 1;
        write = 0;
    }
    void clear()
    {
        std::fill (data.begin(), data.end(), 0.0f);
        write = 0;
    }
    // Returns the index just written. Passed to readBehind as the newest index, it makes a delay
    // of 0 mean x itself.
    int push (float x)
    {
        const int at = write;
        data[(size_t) at] = x;
        write = (write + 1) & mask;
        return at;
    }
};

// The common shape: prepare, reset and an in-place block with the slot's parameters.
struct Reference
{
    virtual ~Reference() = default;
    virtual void prepare (double rate) = 0;
    virtual void reset() = 0;
    virtual void process (float* l, float* r, int n, const float* p, const vx::FxContext& ctx) = 0;
};

//==============================================================================
struct Chorus : Reference
{
    double sr = 48000.0;
    Line lineL, lineR;
    float phase = 0.0f;

    void prepare (double rate) override
    {
        sr = rate;
        lineL.allocate ((int) (0.06 * sr));
        lineR.allocate ((int) (0.06 * sr));
        phase = 0.0f;
    }
    // The sweep phase is left where it is; only prepare sets it back to 0.
    void reset() override
    {
        lineL.clear();
        lineR.clear();
    }
    void process (float* left, float* right, int n, const float* p, const vx::FxContext&) override
    {
        static constexpr float baseMs[4] = { 12.0f, 15.1f, 18.2f, 21.3f };
        const float rate = (float) sr;
        // Choices 0, 1 and 2 give 2, 3 and 4 voices, and the clamp keeps the loop inside the
        // four-entry table.
        const int voices = 2 + std::clamp ((int) std::lround (p[2]), 0, 2);
        const float depthMs = p[1] / 100.0f * 6.0f;
        // Full width puts the right channel's sweep a quarter cycle ahead of the left; at 0 both
        // channels use identical delays.
        const float offset = p[3] / 100.0f * 0.25f;
        const float mix = p[4] / 100.0f;
        const float dry = 1.0f - 0.5f * mix;
        const float inc = p[0] / rate;
        const float msToSamples = 0.001f * rate;
        const float maxDelay = (float) (lineL.mask - 1);
        for (int i = 0; i < n; ++i)
        {
            phase += inc;
            phase = phase > 1.0f ? phase - 1.0f : phase;
            const int newestL = lineL.push (left[i]);
            const int newestR = lineR.push (right[i]);
            float wetL = 0.0f, wetR = 0.0f;
            for (int k = 0; k < voices; ++k)
            {
                // Voices are spread evenly over the cycle: four of them sit at 0, 0.25, 0.5 and
                // 0.75.
                const float pl = phase + (float) k / (float) voices;
                // At full depth the first voice swings 6 ms around 12 ms, which is 288 to 864
                // samples at 48 kHz.
                const float dl = std::clamp ((baseMs[k] + depthMs * vx::sinCycleApprox (pl)) * msToSamples, 0.0f, maxDelay);
                const float dr = std::clamp ((baseMs[k] + depthMs * vx::sinCycleApprox (pl + offset)) * msToSamples, 0.0f, maxDelay);
                wetL += readBehind (lineL.data, lineL.mask, newestL, dl);
                wetR += readBehind (lineR.data, lineR.mask, newestR, dr);
            }
            // Dividing by the voice count keeps the wet level the same whichever count is chosen.
            // Dry drops only to one half at full mix.
            left[i] = left[i] * dry + wetL / (float) voices * mix;
            right[i] = right[i] * dry + wetR / (float) voices * mix;
        }
    }
};

//==============================================================================
// The two-tap shifter: each tap with its own Hann weight from its own cosine.
struct Shifter
{
    Line line;
    float phase = 0.0f;
    // In samples. The owner sets it and must give the line more room than window + 3, the furthest
    // a tap can read.
    int window = 64;

    // Shifts pitch by letting the read delay drift. At ratio 2 the phase falls by 1 / window per
    // sample, so the delay shrinks by one sample each time and the tap reads at double speed. The
    // delay has to jump when the phase wraps; the tap's Hann weight is 0 at that point while the
    // other tap, half a cycle away, has weight 1. The two weights add up to 1 throughout.
    float process (float in, float ratio)
    {
        const int newest = line.push (in);
        phase += (1.0f - ratio) / (float) window;
        // Subtracting the floor wraps both ways: 1.1 becomes 0.1, and -0.1 becomes 0.9.
        phase -= std::floor (phase);
        float phaseB = phase + 0.5f;
        if (phaseB >= 1.0f)
            phaseB -= 1.0f;
        const float w = (float) window;
        const float a = readBehind (line.data, line.mask, newest, phase * w + 2.0f);
        const float b = readBehind (line.data, line.mask, newest, phaseB * w + 2.0f);
        return a * (0.5f - 0.5f * vx::cosCycleApprox (phase))
               + b * (0.5f - 0.5f * vx::cosCycleApprox (phaseB));
    }
};

struct Transposer : Reference
{
    double sr = 48000.0;
    Shifter shiftL, shiftR;

    void prepare (double rate) override
    {
        sr = rate;
        for (Shifter* s : { &shiftL, &shiftR })
        {
            s->line.allocate ((int) (0.2 * sr));
            s->phase = 0.0f;
            // 45 ms is 2160 samples at 48 kHz, well inside the 0.2 s line.
            s->window = std::max (64, (int) (sr * 45.0 * 0.001));
        }
    }
    void reset() override
    {
        for (Shifter* s : { &shiftL, &shiftR })
        {
            s->line.clear();
            s->phase = 0.0f;
        }
    }
    void process (float* left, float* right, int n, const float* p, const vx::FxContext& ctx) override
    {
        const float shift = std::clamp (p[0] + p[1] / 100.0f + (float) ctx.transpose, -24.0f, 24.0f);
        // A neutral shift leaves the audio untouched, bit for bit, yet still feeds both lines.
        // Without that, a later shift would replay whatever they held before. The phases stay
        // where they were.
        if (std::abs (shift) < 0.001f)
        {
            for (int i = 0; i < n; ++i)
            {
                shiftL.line.push (left[i]);
                shiftR.line.push (right[i]);
            }
            return;
        }
        // Twelve semitones double the ratio: a shift of 12 gives 2 and -12 gives 0.5.
        const float ratio = std::exp2 (shift / 12.0f);
        const float mix = p[2] / 100.0f;
        for (int i = 0; i < n; ++i)
        {
            const float l = shiftL.process (left[i], ratio);
            const float r = shiftR.process (right[i], ratio);
            left[i] = left[i] * (1.0f - mix) + l * mix;
            right[i] = right[i] * (1.0f - mix) + r * mix;
        }
    }
};

//==============================================================================
struct Echo : Reference
{
    double sr = 48000.0;
    Line left, right;
    Biquad tone, lowCut;
    // Neither prepare nor reset touches this phase, so the wow carries on from where it was.
    float wowPhase = 0.0f;

    void prepare (double rate) override
    {
        sr = rate;
        left.allocate ((int) (4.2 * rate));
        right.allocate ((int) (4.2 * rate));
        tone.clearState();
        lowCut.clearState();
    }
    void reset() override
    {
        left.clear();
        right.clear();
        tone.clearState();
        lowCut.clearState();
    }
    // Produces one wet pair. Both lines are read before either is written, so an echo arrives d +
    // 1 calls after its input. The filtered and, in mode 1, saturated signal is what goes back
    // into the lines, so each repeat is coloured again.
    void sample (float in, float& outL, float& outR, float seconds, float feedback, float toneHz, int mode)
    {
        tone.set (Biquad::LowPass, sr, toneHz, 0.0, 0.707);
        lowCut.set (Biquad::HighPass, sr, 140.0, 0.0, 0.707);
        const float rate = (float) sr;
        float d = seconds * rate;
        if (mode == 1)
        {
            wowPhase += 0.55f / rate;
            if (wowPhase > 1.0f)
                wowPhase -= 1.0f;
            // The wow swings the delay by 1.8 ms, about 86 samples at 48 kHz, at 0.55 Hz.
            d += vx::sinCycleApprox (wowPhase) * 0.0018f * rate;
        }
        // The 4 s limit stays within the 4.2 s asked of the lines, whatever the wow adds.
        d = std::clamp (d, 1.0f, 4.0f * rate);
        float yL = tone.process (lowCut.process (readBehind (left.data, left.mask, left.write - 1, d), 0), 0);
        float yR = tone.process (lowCut.process (readBehind (right.data, right.mask, right.write - 1, d), 1), 1);
        if (mode == 1)
        {
            // The divisor is tanh (1.6), so an input of 1 comes out as 1. Quiet signals gain about
            // 1.74, and the output cannot pass about 1.085.
            yL = vx::tanhApprox (1.6f * yL) / 0.9216685f;
            yR = vx::tanhApprox (1.6f * yR) / 0.9216685f;
        }
        if (mode == 2)
        {
            // Ping-pong: the input enters on the left only and each side feeds the other, so
            // repeats alternate between the channels.
            left.push (yR * feedback + in);
            right.push (yL * feedback);
        }
        else
        {
            left.push (yL * feedback + in);
            right.push (yR * feedback + in);
        }
        outL = yL;
        outR = yR;
    }
    void process (float* l, float* r, int n, const float* p, const vx::FxContext& ctx) override
    {
        const float seconds = vx::FxEcho::echoSeconds (p[0], p[1], ctx.tempo);
        const int mode = (int) std::lround (p[4]);
        const float mix = p[5] / 100.0f;
        for (int i = 0; i < n; ++i)
        {
            float wl, wr;
            sample ((l[i] + r[i]) * 0.5f, wl, wr, seconds, p[2] / 100.0f, p[3], mode);
            // Full mix still keeps half of the dry signal, while the wet part is at full level.
            l[i] = l[i] * (1.0f - 0.5f * mix) + wl * mix;
            r[i] = r[i] * (1.0f - 0.5f * mix) + wr * mix;
        }
    }
};

//==============================================================================
// The eight-line network, every line read with an interpolated floor split.
struct Network
{
    Line lines[8], preDelay, shimmerLine;
    // In samples. setLengths fills them and needs the rate, so it must follow prepare.
    float lengths[8] {};
    float damp[8] {}, gains[8] {};
    std::vector<float> diffusers[4];
    int diffuserIndex[4] {};
    double sr = 48000.0;
    float modPhase = 0.0f, shimmerSample = 0.0f, shimmerPhase = 0.0f;
    int shimmerWindow = 64;
    // -1 marks the gains as stale; process then computes them again on its next call.
    float cachedDecay = -1.0f;
    int cachedFreeze = -1;

    void prepare (double rate)
    {
        sr = rate;
        for (auto& l : lines)
            l.allocate ((int) (0.35 * rate) + 64);
        static constexpr double seconds[4] = { 0.00477, 0.00359, 0.01273, 0.00931 };
        for (int i = 0; i < 4; ++i)
        {
            diffusers[i].assign ((size_t) std::max (1, (int) (rate * seconds[i])), 0.0f);
            diffuserIndex[i] = 0;
        }
        preDelay.allocate ((int) (0.25 * rate) + 8);
        shimmerLine.allocate ((int) (0.2 * rate));
        shimmerWindow = std::max (64, (int) (rate * 60.0 * 0.001));
        clearMotion();
        modPhase = 0.0f;
    }
    void clearMotion()
    {
        std::fill (std::begin (damp), std::end (damp), 0.0f);
        shimmerSample = shimmerPhase = 0.0f;
    }
    // Silences the network but keeps the lengths, the gains and the modulation phase, so it can
    // run on without a new setLengths.
    void reset()
    {
        for (auto& l : lines)
            l.clear();
        for (int i = 0; i < 4; ++i)
        {
            std::fill (diffusers[i].begin(), diffusers[i].end(), 0.0f);
            diffuserIndex[i] = 0;
        }
        preDelay.clear();
        shimmerLine.clear();
        clearMotion();
    }
    void setLengths (const float (&ms)[8], float scale = 1.0f)
    {
        for (int i = 0; i < 8; ++i)
        {
            const float len = ms[i] * scale * 0.001f * (float) sr;
            // The upper limit stays below the 0.35 s given to the lines, which leaves space for
            // modulation and interpolation.
            lengths[i] = len < 16.0f ? 16.0f : std::min (len, 0.34f * (float) sr);
        }
        // The gains depend on the lengths, so a new set must force them to be recomputed. The line
        // contents stay, and a ringing tail goes on at the new lengths.
        cachedDecay = -1.0f;
    }
    void process (float inL, float inR, float& outL, float& outR, float decay, float damping, bool freeze,
                  float shimmer, float predelay, float diffusion, float modDepthMs)
    {
        const float rate = (float) sr;
        if (decay != cachedDecay || (freeze ? 1 : 0) != cachedFreeze)
        {
            cachedDecay = decay;
            cachedFreeze = freeze ? 1 : 0;
            // Each gain makes its line lose 60 dB in decay seconds, however long the line is. For
            // 4800 samples at 48 kHz and a decay of 2 s it is 10^-0.15, about 0.708: 3 dB per pass
            // and 20 passes in 2 s. The floor of 0.1 s prevents a division by zero. Freeze sets
            // the gains to 1.
            for (int i = 0; i < 8; ++i)
                gains[i] = freeze ? 1.0f : std::pow (10.0f, -3.0f * lengths[i] / (rate * std::max (decay, 0.1f)));
        }
        // Freeze shuts new input out, but what is already in the pre-delay still drains into the
        // network.
        const int pdNewest = preDelay.push (freeze ? 0.0f : (inL + inR) * 0.5f);
        float x = readBehind (preDelay.data, preDelay.mask, pdNewest, std::clamp (predelay, 0.0f, (float) (preDelay.mask - 1)));
        // Four all-pass stages in series smear the input in time without colouring its spectrum.
        // With diffusion 0.7 an impulse of 1 leaves a stage first as -0.7, then as 0.51 one buffer
        // length later. The slot is read before it is overwritten, which makes the delay exactly
        // the buffer length.
        for (int k = 0; k < 4; ++k)
        {
            auto& buf = diffusers[k];
            int& at = diffuserIndex[k];
            const float v = buf[(size_t) at];
            const float w = x + diffusion * v;
            buf[(size_t) at] = w;
            at = (at + 1) % (int) buf.size();
            x = v - diffusion * w;
        }
        // This is the shifted sample of the previous call, as the current one is not known until
        // the lines have been read. tanh bounds what the octave loop can add.
        if (shimmer > 0.0f)
            x += vx::tanhApprox (shimmerSample) * shimmer * 0.45f;
        modPhase += 0.7f / rate;
        if (modPhase > 1.0f)
            modPhase -= 1.0f;
        const float m = vx::sinCycleApprox (modPhase) * modDepthMs * rate * 0.001f;
        float s[8], sum = 0.0f;
        for (int i = 0; i < 8; ++i)
        {
            const float delay = lengths[i] - 1.0f + (i == 0 ? m : (i == 1 ? -m : 0.0f));
            const float r = readBehind (lines[i].data, lines[i].mask, lines[i].write - 1,
                                        std::clamp (delay, 0.0f, (float) (lines[i].mask - 1)));
            // One-pole low-pass inside the loop: 0 passes r unchanged, and values nearer 1 hold on
            // to more of the previous output, so highs die sooner.
            damp[i] = r + (damp[i] - r) * damping;
            s[i] = damp[i];
            sum += s[i];
        }
        // Subtracting a quarter of the sum mixes the eight lines without changing their total
        // energy. A single 1 becomes 0.75 and seven times -0.25, whose squares again add up to 1.
        // Decay therefore comes from the gains and the damping alone. All lines must have been
        // read before this loop, since it needs the full sum.
        for (int i = 0; i < 8; ++i)
            lines[i].push ((s[i] - 0.25f * sum) * gains[i] + ((i & 1) == 0 ? 0.5f : -0.5f) * x);
        if (shimmer > 0.0f)
        {
            const int newest = shimmerLine.push (s[0] + s[5]);
            // The same two-tap method as Shifter with the ratio fixed at 2, an octave up.
            shimmerPhase += (1.0f - 2.0f) / (float) shimmerWindow;
            shimmerPhase -= std::floor (shimmerPhase);
            float phaseB = shimmerPhase + 0.5f;
            if (phaseB >= 1.0f)
                phaseB -= 1.0f;
            const float w = (float) shimmerWindow;
            const float a = readBehind (shimmerLine.data, shimmerLine.mask, newest, shimmerPhase * w + 2.0f);
            const float b = readBehind (shimmerLine.data, shimmerLine.mask, newest, phaseB * w + 2.0f);
            shimmerSample = a * (0.5f - 0.5f * vx::cosCycleApprox (shimmerPhase))
                            + b * (0.5f - 0.5f * vx::cosCycleApprox (phaseB));
        }
        // Left takes the even lines and right the odd ones, so the two outputs share no line
        // directly.
        outL = 0.5f * (s[0] - s[2] + s[4] - s[6]);
        outR = 0.5f * (s[1] - s[3] + s[5] - s[7]);
    }
};

struct Plate : Reference
{
    Network net;
    void prepare (double rate) override
    {
        // The order matters: setLengths uses the rate that prepare stores.
        net.prepare (rate);
        net.setLengths ({ 13.1f, 17.9f, 19.3f, 23.1f, 27.7f, 29.3f, 31.9f, 37.7f });
    }
    void reset() override { net.reset(); }
    void process (float* l, float* r, int n, const float* p, const vx::FxContext&) override
    {
        const float mix = p[5] / 100.0f;
        for (int i = 0; i < n; ++i)
        {
            float wl, wr;
            // The damping control covers 0.05 to 0.65, so the loop is never entirely undamped.
            // Pre-delay is converted from milliseconds to samples.
            net.process (l[i], r[i], wl, wr, p[0], p[2] / 100.0f * 0.6f + 0.05f, p[4] >= 0.5f, p[3] / 100.0f,
                         (float) net.sr * p[1] * 0.001f, 0.7f, 0.25f);
            l[i] = l[i] * (1.0f - mix) + wl * mix;
            r[i] = r[i] * (1.0f - mix) + wr * mix;
        }
    }
};

struct Hall : Reference
{
    Network net;
    int type = -1;
    void prepare (double rate) override
    {
        net.prepare (rate);
        // An impossible type makes the next block set the lengths again for the new rate.
        type = -1;
    }
    void reset() override { net.reset(); }
    void process (float* l, float* r, int n, const float* p, const vx::FxContext&) override
    {
        static constexpr float scale[4] = { 1.6f, 0.55f, 1.0f, 2.2f };
        const int t = std::clamp ((int) std::lround (p[0]), 0, 3);
        // Lengths are recomputed only when the type changes, because that also makes the line
        // gains stale. reset leaves type alone, as the lengths survive it.
        if (t != type)
        {
            type = t;
            net.setLengths ({ 29.7f, 37.1f, 41.1f, 43.7f, 53.3f, 59.9f, 67.7f, 73.1f }, scale[t]);
        }
        const float extra = t == 2 ? 0.12f : (t == 3 ? -0.1f : 0.0f);
        // The offset darkens type 2 and brightens type 3. Full damping gives 0.92 for type 2, and
        // zero damping gives 0 for type 3.
        const float damping = std::clamp (p[3] / 100.0f * 0.7f + 0.1f + extra, 0.0f, 0.95f);
        const float width = p[4] / 100.0f, mix = p[5] / 100.0f;
        for (int i = 0; i < n; ++i)
        {
            float wl, wr;
            net.process (l[i], r[i], wl, wr, p[1], damping, false, t == 3 ? 0.25f : 0.0f, (float) net.sr * p[2] * 0.001f,
                         t == 1 ? 0.5f : 0.65f, t == 3 ? 0.8f : 0.3f);
            // Width scales the difference between the channels: 0 makes the wet signal mono and
            // 100 returns wl and wr unchanged.
            const float mid = (wl + wr) * 0.5f, side = (wl - wr) * 0.5f * width;
            l[i] = l[i] * (1.0f - mix) + (mid + side) * mix;
            r[i] = r[i] * (1.0f - mix) + (mid - side) * mix;
        }
    }
};

//==============================================================================
struct MasterBus : Reference
{
    double sr = 48000.0;
    Biquad lowShelf, highShelf, sideHighPass;
    float envDb = -120.0f;
    // Three rings of lookahead entries sharing pos: the delayed audio of both channels, and the
    // gain that each sample still in the delay asks for.
    std::vector<float> delayL, delayR, wanted;
    int lookahead = 72, pos = 0;
    float gain = 1.0f, fallCoef = 0.0f;

    void prepare (double rate) override
    {
        sr = rate;
        // 1.5 ms is 72 samples at 48 kHz; very low rates get at least 8.
        const auto n = (int) std::lround (rate * 0.0015);
        lookahead = n < 9 ? 8 : n;
        // The time constant is 0.3 of the lookahead, so about 96% of a gain drop is complete when
        // the peak leaves the delay.
        fallCoef = std::exp (-1.0f / ((float) lookahead * 0.3f));
        lowShelf.reset();
        highShelf.reset();
        sideHighPass.reset();
        reset();
    }
    void reset() override
    {
        envDb = -120.0f;
        delayL.assign ((size_t) lookahead, 0.0f);
        delayR.assign ((size_t) lookahead, 0.0f);
        // A wanted gain of 1 means no reduction, so silence starts with the limiter open.
        wanted.assign ((size_t) lookahead, 1.0f);
        pos = 0;
        gain = 1.0f;
        lowShelf.clearState();
        highShelf.clearState();
        sideHighPass.clearState();
    }
    void process (float* left, float* right, int n, const float* p, const vx::FxContext&) override
    {
        lowShelf.set (Biquad::LowShelf, sr, 100.0, p[0], 0.7);
        highShelf.set (Biquad::HighShelf, sr, 9000.0, p[1], 0.7);
        sideHighPass.set (Biquad::HighPass, sr, 150.0, 0.0, 0.707);
        const float width = p[4] / 100.0f, ceiling = vx::dbToGain (p[5]), makeup = vx::dbToGain (p[6]);
        const float riseCoef = vx::smoothCoef (0.08f, (float) sr);
        const float up = vx::smoothCoef (0.030f, (float) sr), down = vx::smoothCoef (0.200f, (float) sr);
        for (int i = 0; i < n; ++i)
        {
            float l = highShelf.process (lowShelf.process (left[i], 0), 0);
            float r = highShelf.process (lowShelf.process (right[i], 1), 1);
            // One level, the louder channel's, drives a common gain, so compression does not shift
            // the stereo image. It is measured after the shelves and therefore reacts to their
            // boosts.
            const float level = vx::toDb (std::max (std::abs (l), std::abs (r)));
            envDb = vx::smoothToward (envDb, level, level > envDb ? up : down);
            const float g = vx::dbToGain (vx::softKneeGain (envDb, p[2], 6.0f, p[3])) * makeup;
            l *= g;
            r *= g;
            // The side signal loses its content below about 150 Hz, which keeps the low end mono
            // at any width. There is a single side signal, so only filter channel 0 is used.
            const float side = sideHighPass.process ((l - r) * 0.5f, 0);
            const float mid = (l + r) * 0.5f;
            l = mid + width * side;
            r = mid - width * side;
            // The slot at pos holds the sample from lookahead calls ago, so it must be read before
            // the new one replaces it.
            const float dl = delayL[(size_t) pos], dr = delayR[(size_t) pos];
            delayL[(size_t) pos] = l;
            delayR[(size_t) pos] = r;
            const float peak = std::max (std::abs (l), std::abs (r));
            // With a ceiling of 0.9, a peak of 1.8 asks for a gain of 0.5.
            wanted[(size_t) pos] = peak > ceiling ? ceiling / peak : 1.0f;
            pos = pos + 1 < lookahead ? pos + 1 : 0;
            // The smallest gain among the last lookahead samples is the target, so the gain starts
            // to fall as soon as a peak enters the delay and is not released before the peak comes
            // out.
            const float target = *std::min_element (wanted.begin(), wanted.end());
            // The gain falls with the fast coefficient and recovers with the slow one.
            gain = (gain - target) * (target < gain ? fallCoef : riseCoef) + target;
            // The clamp catches the few percent of a drop that the smoothing has not reached, so
            // the output cannot exceed the ceiling.
            left[i] = std::clamp (dl * gain, -ceiling, ceiling);
            right[i] = std::clamp (dr * gain, -ceiling, ceiling);
        }
    }
};
} // namespace fxref
