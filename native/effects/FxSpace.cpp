/*
 * Adds reverb or echo to a stereo block in place, reading its settings from a raw float array on
 * each process call. The plate, hall and gated reverbs send the input through a network given
 * eight line lengths and differ in those lengths, in their constants and in how they treat the wet
 * signal. The non-linear reverb sums weighted taps of its own mono ring, and the echo feeds a mono
 * sum to a stereo delay. prepare comes before process because it sets everything up for the sample
 * rate. Envelopes, ring positions and the hall's room type carry over between blocks.
 */
#include "effects/FxSpace.h"

#include <algorithm>
#include <cmath>

namespace vx
{

namespace
{
// Selector parameters arrive as floats; rounding makes 1.9999 pick 2, where a plain cast would
// give 1.
inline int nearest (float x) noexcept { return (int) std::lround (x); }

constexpr float kHallMs[8] = { 29.7f, 37.1f, 41.1f, 43.7f, 53.3f, 59.9f, 67.7f, 73.1f };
constexpr float kPlateMs[8] = { 13.1f, 17.9f, 19.3f, 23.1f, 27.7f, 29.3f, 31.9f, 37.7f };
constexpr float kGateMs[8] = { 11.3f, 13.7f, 17.9f, 19.1f, 23.3f, 26.9f, 29.3f, 31.1f };

// The values index `scale` in FxHall::process, so the two orders must match.
enum HallType { kHall = 0, kRoom = 1, kVocal = 2, kHalo = 3 };
} // namespace

//==============================================================================
void FxPlate::prepare (double sampleRate, int)
{
    sr = sampleRate;
    fdn.prepare (sr);
    fdn.setLengths (kPlateMs); // also invalidates the cached decay
}

void FxPlate::reset() noexcept
{
    fdn.reset();
}

void FxPlate::process (float* left, float* right, int n, const float* p, const float*, const float*,
                       const FxContext&)
{
    // Maps 0 to 100 onto 0.05 to 0.65, so some damping remains at the bottom of the control.
    const float damping = p[2] / 100.0f * 0.6f + 0.05f;
    const bool freeze = p[4] >= 0.5f;
    const float shimmer = p[3] / 100.0f;
    const float predelay = (float) sr * p[1] * 0.001f;
    const float mix = p[5] / 100.0f;
    constexpr int kChunk = 256;
    // The wet signal needs its own buffers because l and r still hold the dry input for the mix
    // below. Working in chunks keeps them a fixed size on the stack, whatever n is.
    float wetL[kChunk], wetR[kChunk];
    for (int start = 0; start < n; start += kChunk)
    {
        const int m = std::min (kChunk, n - start);
        float* l = left + start;
        float* r = right + start;
        fdn.processBlock (l, r, wetL, wetR, m, p[0], damping, freeze, shimmer, predelay, 0.7f, 0.25f);
        for (int i = 0; i < m; ++i)
        {
            l[i] = l[i] * (1.0f - mix) + wetL[i] * mix;
            r[i] = r[i] * (1.0f - mix) + wetR[i] * mix;
        }
    }
}

//==============================================================================
void FxHall::prepare (double sampleRate, int)
{
    sr = sampleRate;
    fdn.prepare (sr);
    // No clamped type equals -1, so the next process call sets the line lengths for the new rate.
    cachedType = -1;
}

void FxHall::reset() noexcept
{
    fdn.reset(); // the lengths of the cached room type stay
}

void FxHall::process (float* left, float* right, int n, const float* p, const float*, const float*,
                      const FxContext&)
{
    static constexpr float scale[4] = { 1.6f, 0.55f, 1.0f, 2.2f };
    const int type = std::clamp (nearest (p[0]), 0, 3);
    if (type != cachedType)
    {
        cachedType = type;
        // Runs only when the type changes. The shortest base length, 29.7, is scaled to about 16.3
        // for kRoom and 47.5 for kHall.
        fdn.setLengths (kHallMs, scale[type]);
    }

    const float extra = type == kVocal ? 0.12f : (type == kHalo ? -0.1f : 0.0f);
    // With p[3] at 100, kVocal reaches 0.7 + 0.1 + 0.12 = 0.92; at 0, kHalo lands on 0. The clamp
    // therefore acts only on values outside 0 to 100.
    const float damping = std::clamp (p[3] / 100.0f * 0.7f + 0.1f + extra, 0.0f, 0.95f);
    const float diffusion = type == kRoom ? 0.5f : 0.65f;
    const float mod = type == kHalo ? 0.8f : 0.3f;
    const float shimmer = type == kHalo ? 0.25f : 0.0f;
    const float predelay = (float) sr * p[2] * 0.001f;
    const float width = p[4] / 100.0f;
    const float mix = p[5] / 100.0f;

    for (int i = 0; i < n; ++i)
    {
        float wl, wr;
        fdn.process (left[i], right[i], wl, wr, p[1], damping, false, shimmer, predelay, diffusion, mod);
        // Scales only the wet side signal: width 0 makes the reverb mono, 1 returns wl and wr
        // unchanged.
        const float mid = (wl + wr) * 0.5f, side = (wl - wr) * 0.5f * width;
        left[i] = left[i] * (1.0f - mix) + (mid + side) * mix;
        right[i] = right[i] * (1.0f - mix) + (mid - side) * mix;
    }
}

//==============================================================================
void FxGateVerb::prepare (double sampleRate, int)
{
    sr = sampleRate;
    fdn.prepare (sr);
    envelope = 0.0f;
    holdCounter = 0;
    gateGain = 0.0f;
    fdn.setLengths (kGateMs);
}

void FxGateVerb::reset() noexcept
{
    fdn.reset();
    envelope = 0.0f;
    holdCounter = 0;
    gateGain = 0.0f;
}

void FxGateVerb::process (float* left, float* right, int n, const float* p, const float*, const float*,
                          const FxContext&)
{
    const float rate = (float) sr;
    const float decay = p[0] / 100.0f * 3.0f + 1.0f;
    const int hold = (int) (p[1] * 0.001f * rate);
    const float mix = p[2] / 100.0f;
    const float fast = std::exp (-1.0f / (rate * 0.001f));
    const float envRelease = std::exp (-1.0f / (rate * 0.03f));
    const float gateClose = std::exp (-1.0f / (rate * 0.006f));

    for (int i = 0; i < n; ++i)
    {
        const float level = std::max (std::abs (left[i]), std::abs (right[i]));
        envelope = level + (envelope - level) * (level > envelope ? fast : envRelease);
        // The hold is reloaded on each sample above the threshold, so it counts down only once the
        // envelope has dropped below. 200 ms at 48 kHz is 9600 samples; a hold of 0 never opens
        // the gate.
        if (envelope > 0.03f)
            holdCounter = hold;
        float open = 0.0f;
        if (holdCounter > 0)
        {
            open = 1.0f;
            --holdCounter;
        }
        // Opens with a 1 ms time constant and closes with 6 ms, which cuts the tail quickly but
        // without a step.
        gateGain = open + (gateGain - open) * (open > gateGain ? fast : gateClose);

        float wl, wr;
        // The network runs on while the gate is shut, so its tail keeps decaying and is heard
        // again if the gate reopens early.
        fdn.process (left[i], right[i], wl, wr, decay, 0.2f, false, 0.0f, 0.0f, 0.7f, 0.1f);
        left[i] = left[i] * (1.0f - mix) + wl * gateGain * mix;
        right[i] = right[i] * (1.0f - mix) + wr * gateGain * mix;
    }
}

//==============================================================================
void FxNonLin::prepare (double sampleRate, int)
{
    sr = sampleRate;
    // The length must be a power of two, because `mask` wraps the write position with a bitwise
    // and.
    line.assign ((size_t) nextPow2 ((int) (0.65 * sr)), 0.0f);
    mask = (int) line.size() - 1;
    write = 0;
    auto size = [this] (double seconds)
    {
        const int len = (int) (sr * seconds);
        // At least one entry, since the allpass reads its buffer before checking the index.
        // Unequal times, 340 and 427 samples at 48 kHz, make the two sides differ.
        return len < 2 ? 1 : len;
    };
    apL.data.assign ((size_t) size (0.0071), 0.0f);
    apR.data.assign ((size_t) size (0.0089), 0.0f);
    apL.index = apR.index = 0;
}

void FxNonLin::reset() noexcept
{
    std::fill (line.begin(), line.end(), 0.0f);
    write = 0;
    for (Allpass* ap : { &apL, &apR })
    {
        std::fill (ap->data.begin(), ap->data.end(), 0.0f);
        ap->index = 0;
    }
}

void FxNonLin::process (float* left, float* right, int n, const float* p, const float*, const float*,
                        const FxContext&)
{
    // Before prepare the line and both allpass buffers are empty, and indexing them would be out
    // of bounds.
    if (line.empty())
        return;
    constexpr int kTaps = 24;
    const int shape = nearest (p[1]);
    const float mix = p[2] / 100.0f;
    const float lengthSamples = std::max (0.0f, p[0]) * 0.001f * (float) sr;
    const float maxDelay = (float) (mask - 1);

    float delay[kTaps], weight[kTaps];
    for (int k = 0; k < kTaps; ++k)
    {
        // Shape 0 falls as a square, 1 stays flat and other values rise as a square. At k = 12
        // both curves give 0.25, a weight of 0.0625; the rising curve starts with a silent tap.
        float w = 0.6f;
        if (shape == 0)
            w = ((float) (kTaps - k) / kTaps) * ((float) (kTaps - k) / kTaps);
        else if (shape != 1)
            w = ((float) k / kTaps) * ((float) k / kTaps);
        weight[k] = w * 0.25f;
        // Taps are evenly spaced: 240 ms at 48 kHz is 11520 samples, so they sit at 480, 960 and
        // on up to 11520. The cap keeps long settings inside the ring.
        delay[k] = std::min ((float) (k + 1) / kTaps * lengthSamples, maxDelay);
    }

    auto allpass = [] (Allpass& ap, float x)
    {
        // Reading the slot before overwriting it makes the delay equal to the buffer's size. An
        // impulse of 1 gives -0.6 at once and 1 - 0.6 * 0.6 = 0.64 one buffer length later.
        const float v = ap.data[(size_t) ap.index];
        const float w = x + 0.6f * v;
        ap.data[(size_t) ap.index] = w;
        if (++ap.index >= (int) ap.data.size())
            ap.index = 0;
        return v - 0.6f * w;
    };

    for (int i = 0; i < n; ++i)
    {
        line[(size_t) write] = (left[i] + right[i]) * 0.5f;
        const int newest = write;
        write = (write + 1) & mask;
        float sumL = 0.0f, sumR = 0.0f;
        for (int k = 0; k < kTaps; k += 2)
        {
            // Even taps feed the left and odd ones the right, so each side gets twelve interleaved
            // echoes of the same mono input.
            sumL += readBehind (line.data(), mask, newest, delay[k]) * weight[k];
            sumR += readBehind (line.data(), mask, newest, delay[k + 1]) * weight[k + 1];
        }
        const float yl = allpass (apL, sumL), yr = allpass (apR, sumR);
        left[i] = left[i] * (1.0f - mix) + yl * mix;
        right[i] = right[i] * (1.0f - mix) + yr * mix;
    }
}

//==============================================================================
float FxEcho::echoSeconds (float timeMs, float sync, float tempo) noexcept
{
    static constexpr float beats[6] = { 0.0f, 1.0f, 0.5f, 0.75f, 0.25f, 2.0f };
    const int s = std::min (nearest (sync), 5);
    float seconds;
    if (s <= 0)
        seconds = timeMs * 0.001f;
    else
        seconds = (tempo > 30.0f ? 60.0f / tempo : 2.0f) * beats[s];
    return std::min (seconds, 4.0f);
}

void FxEcho::prepare (double sampleRate, int)
{
    sr = sampleRate;
    delay.prepare (sr);
}

void FxEcho::reset() noexcept
{
    delay.reset();
}

void FxEcho::process (float* left, float* right, int n, const float* p, const float*, const float*,
                      const FxContext& ctx)
{
    const float seconds = echoSeconds (p[0], p[1], ctx.tempo);
    const float feedback = p[2] / 100.0f;
    const float tone = p[3];
    const int mode = nearest (p[4]);
    const float mix = p[5] / 100.0f;
    constexpr int kChunk = 256;
    float mono[kChunk], wetL[kChunk], wetR[kChunk];
    for (int start = 0; start < n; start += kChunk)
    {
        const int m = std::min (kChunk, n - start);
        float* l = left + start;
        float* r = right + start;
        for (int i = 0; i < m; ++i)
            mono[i] = (l[i] + r[i]) * 0.5f;
        delay.processBlock (mono, wetL, wetR, m, seconds, feedback, tone, mode);
        for (int i = 0; i < m; ++i)
        {
            // The dry signal falls only to half at full mix, unlike in the reverbs, so the source
            // stays audible under its echoes.
            l[i] = l[i] * (1.0f - 0.5f * mix) + wetL[i] * mix;
            r[i] = r[i] * (1.0f - 0.5f * mix) + wetR[i] * mix;
        }
    }
}

} // namespace vx
