/*
 * Implements modulation effects: delay lines, all-pass stages, panning or a band-pass moved over
 * time. Except in the wah, which follows a signal level, a phase counted in cycles advances by
 * rate / sample rate per sample and drives the movement through a sine approximation. That phase
 * carries over between blocks, so the motion has no jump at a block edge. prepare sets the sample
 * rate and sizes the delay lines; the effects built on such lines return the block unchanged while
 * those are empty. The resets defined here clear audio memory or the envelope but leave the
 * oscillator phase running.
 */
#include "effects/FxModulation.h"

#include "effects/DelayBlocks.h"

#include <algorithm>
#include <cmath>

namespace vx
{

namespace
{
constexpr float kPi = 3.14159265358979323846f;

// A single subtraction does the wrap, so inc must not exceed 1. For example, 0.9 + 0.25 becomes
// 0.15.
inline float advance (float phase, float inc) noexcept
{
    phase += inc;
    return phase > 1.0f ? phase - 1.0f : phase;
}

// Takes cycles, not radians. Callers add offsets to the phase, so the argument can pass 1; in the
// chorus it can reach 2.
inline float sinCycle (float phase) noexcept { return sinCycleApprox (phase); }

inline int nearest (float x) noexcept { return (int) std::lround (x); }

// Also the size of the stack arrays used by the chorus, so a chunk must never be longer than this.
constexpr int kModChunk = 64; // samples per chunk of the block-wise loops
} // namespace

// Returns the beats per modulation cycle. Entry 0 means not synced and yields 0, so a caller must
// not divide by it.
float syncBeats (int sync) noexcept
{
    static constexpr float b[5] = { 0.0f, 1.0f, 0.5f, 2.0f, 4.0f };
    return b[std::clamp (sync, 0, 4)];
}

// The request is raised to at least 1 so the buffer is never empty after prepare, which is how
// process tells whether it may run. 60 ms at 48 kHz is 2880 samples and gives a length of 4096.
void ModLine::prepare (int minSamples)
{
    data.assign ((size_t) nextPow2 (std::max (1, minSamples)), 0.0f);
    mask = (int) data.size() - 1;
    write = 0;
}

//==============================================================================
void FxChorus::prepare (double sampleRate, int)
{
    sr = sampleRate;
    lineL.prepare ((int) (0.06 * sr));
    lineR.prepare ((int) (0.06 * sr));
    phase = 0.0f;
}

// The phase is left alone, since no input sample ever reaches it.
void FxChorus::reset() noexcept
{
    lineL.clear();
    lineR.clear();
}

namespace
{
// One chorus voice of one channel over a chunk: its delay curve from the oscillator's phases,
// then interpolated reads behind the newest sample of each step, added to `wet`. Delays are
// never negative, so whole and fraction come from an integer conversion.
VX_KERNEL void addChorusVoice (const float* VX_RESTRICT buf, int mask, int newest0, const float* VX_RESTRICT phase,
                               float voiceOffset, float channelOffset, float baseMs, float depthMs,
                               float msToSamples, float maxDelay, float* VX_RESTRICT wet, int m) noexcept
{
    float delay[kModChunk];
    // With a 12 ms base and 6 ms depth the delay moves between 6 and 18 ms, or 288 and 864 samples
    // at 48 kHz. The lower clamp at 0 is what makes the integer conversion below act as a floor.
    for (int i = 0; i < m; ++i)
        delay[i] = std::clamp ((baseMs + depthMs * sinCycle ((phase[i] + voiceOffset) + channelOffset)) * msToSamples,
                               0.0f, maxDelay);
    for (int i = 0; i < m; ++i)
    {
        // A delay of 300.25 splits into 300 whole samples and a fraction of 0.25. newest0 + i can
        // run past the end of the buffer, so the mask goes along to wrap it.
        const int whole = (int) delay[i];
        wet[i] += readSplit (buf, mask, newest0 + i, whole, delay[i] - (float) whole);
    }
}
} // namespace

void FxChorus::process (float* left, float* right, int n, const float* p, const float*, const float*, const FxContext&)
{
    if (lineL.empty())
        return;
    // Must stay in ascending order: the chunk length below takes the last active voice as the
    // longest delay.
    static constexpr float baseMs[4] = { 12.0f, 15.1f, 18.2f, 21.3f };
    const float rate = (float) sr;
    const int voices = 2 + std::clamp (nearest (p[2]), 0, 2);
    // At most 6 ms, half the shortest base delay, so the sweep never reaches zero delay.
    const float depthMs = p[1] / 100.0f * 6.0f;
    // Shifts the right channel's sweep by up to a quarter cycle; at 0 both channels move together.
    const float offset = p[3] / 100.0f * 0.25f;
    const float mix = p[4] / 100.0f;
    const float dry = 1.0f - 0.5f * mix;
    const float inc = p[0] / rate;
    const float msToSamples = 0.001f * rate;
    const float maxDelay = (float) (lineL.mask - 1);

    // A chunk's input goes into the lines before its reads: a read reaches back at least as far
    // as the sample written in its own step, and the chunk is kept short enough that no later
    // write of the chunk lands where an earlier step reads.
    const float longest = std::min (maxDelay, (baseMs[voices - 1] + depthMs) * msToSamples);
    // At 48 kHz with four voices at full depth, the longest delay is 27.3 ms or 1310 samples, and
    // 4095 - 2 - 1310 leaves far more than 64. The lower bound of 1 keeps the loop moving when the
    // line is nearly used up.
    const int chunk = std::clamp (lineL.mask - 2 - (int) longest, 1, kModChunk);

    float phases[kModChunk], wetL[kModChunk], wetR[kModChunk];
    for (int start = 0; start < n; start += chunk)
    {
        const int m = std::min (chunk, n - start);
        float* l = left + start;
        float* r = right + start;
        // Must be read before the push: write is the slot that the chunk's first sample is about
        // to take, which makes it the newest sample for step 0.
        const int newestL = lineL.write, newestR = lineR.write;
        lineL.pushBlock (l, m);
        lineR.pushBlock (r, m);
        // Stored once per chunk so that all voices and both channels follow the same oscillator,
        // each with its own offset.
        for (int i = 0; i < m; ++i)
        {
            phase = advance (phase, inc);
            phases[i] = phase;
        }
        std::fill_n (wetL, m, 0.0f);
        std::fill_n (wetR, m, 0.0f);
        for (int k = 0; k < voices; ++k)
        {
            // Spreads the voices evenly over the cycle: three voices sit at 0, 1/3 and 2/3.
            const float voiceOffset = (float) k / (float) voices;
            addChorusVoice (lineL.data.data(), lineL.mask, newestL, phases, voiceOffset, 0.0f, baseMs[k], depthMs,
                            msToSamples, maxDelay, wetL, m);
            addChorusVoice (lineR.data.data(), lineR.mask, newestR, phases, voiceOffset, offset, baseMs[k], depthMs,
                            msToSamples, maxDelay, wetR, m);
        }
        // l and r still hold the input here, as the voices were summed in separate buffers.
        // Dividing by the voice count keeps the wet level from growing with more voices.
        for (int i = 0; i < m; ++i)
        {
            l[i] = l[i] * dry + wetL[i] / (float) voices * mix;
            r[i] = r[i] * dry + wetR[i] / (float) voices * mix;
        }
    }
}

//==============================================================================
void FxPhaser::prepare (double sampleRate, int)
{
    sr = sampleRate;
    std::fill (std::begin (stateL), std::end (stateL), 0.0f);
    std::fill (std::begin (stateR), std::end (stateR), 0.0f);
    phase = 0.0f;
    feedbackL = feedbackR = 0.0f;
}

void FxPhaser::reset() noexcept
{
    std::fill (std::begin (stateL), std::end (stateL), 0.0f);
    std::fill (std::begin (stateR), std::end (stateR), 0.0f);
    feedbackL = feedbackR = 0.0f;
}

void FxPhaser::process (float* left, float* right, int n, const float* p, const float*, const float*, const FxContext&)
{
    // Choices 0, 1 and 2 select 4, 6 and 8 stages; stateL and stateR need room for the largest.
    const int choice = nearest (p[3]);
    const int stages = choice <= 0 ? 4 : (choice == 1 ? 6 : 8);
    const float depth = p[1] / 100.0f;
    const float feedback = p[2] / 100.0f;
    const float mix = p[4] / 100.0f;
    const float rate = (float) sr;
    const float inc = p[0] / rate;
    // The tangent below grows without bound towards half the sample rate, so fc is held short of
    // it.
    const float maxFc = 0.45f * rate;

    // Processes one sample of one channel: the last output is fed back into the input, the sum
    // passes through the stages in series, and the result is mixed with the dry input.
    auto channel = [&] (float in, float q, float* s, float& fbSample)
    {
        // The sweep is exponential, so it covers equal musical intervals in equal steps. At full
        // depth fc runs from 200 Hz up 4.5 octaves to about 4525 Hz.
        const float fc = std::min (200.0f * std::exp2 ((0.5f * sinCycle (q) + 0.5f) * depth * 4.5f), maxFc);
        const float t = std::tan (kPi * fc / rate);
        const float a = (t - 1.0f) / (t + 1.0f);
        float x = in + feedback * fbSample;
        float y = x;
        for (int k = 0; k < stages; ++k)
        {
            // First-order all-pass with one state per stage: it changes phase but not level. y has
            // to be computed before s[k] is overwritten, as it needs the state of the previous
            // sample.
            y = s[k] - a * x;
            s[k] = x + a * y;
            x = y;
        }
        // Taken before the dry mix and used in the next sample. The stages have unit gain, so the
        // loop only dies away while p[2] stays below 100 in size.
        fbSample = y;
        // At full mix, dry and shifted signal are equally strong, so frequencies where they are in
        // opposite phase cancel and form the notches.
        return in * (1.0f - 0.5f * mix) + y * mix * 0.5f;
    };

    for (int i = 0; i < n; ++i)
    {
        phase = advance (phase, inc);
        left[i] = channel (left[i], phase, stateL, feedbackL);
        right[i] = channel (right[i], phase + 0.25f, stateR, feedbackR);
    }
}

//==============================================================================
void FxFlanger::prepare (double sampleRate, int)
{
    sr = sampleRate;
    lineL.prepare ((int) (0.05 * sr));
    lineR.prepare ((int) (0.05 * sr));
    phase = 0.0f;
}

void FxFlanger::reset() noexcept
{
    lineL.clear();
    lineR.clear();
}

void FxFlanger::process (float* left, float* right, int n, const float* p, const float*, const float*, const FxContext&)
{
    if (lineL.empty())
        return;
    const float rate = (float) sr;
    const float depthMs = p[1] / 100.0f * 5.0f;
    const float baseMs = p[3];
    const float feedback = p[2] / 100.0f;
    const float mix = p[4] / 100.0f;
    const float inc = p[0] / rate;
    const float maxDelay = (float) (lineL.mask - 1);

    auto channel = [&] (ModLine& line, float in, float q)
    {
        const float d = std::clamp (((0.5f * sinCycle (q) + 0.5f) * depthMs + baseMs) * 0.001f * rate, 0.0f, maxDelay);
        // Reads before this step's push, so d counts from the previous sample and the real delay
        // is d + 1. That order lets the value read go into the sample stored next.
        const float read = readBehind (line.data.data(), line.mask, line.write - 1, d);
        // The factor 0.95 keeps the loop gain below 1 even with feedback at 100 percent.
        line.push (in + feedback * 0.95f * read);
        return in * (1.0f - 0.5f * mix) + read * mix * 0.7f;
    };

    for (int i = 0; i < n; ++i)
    {
        phase = advance (phase, inc);
        left[i] = channel (lineL, left[i], phase);
        right[i] = channel (lineR, right[i], phase + 0.25f);
    }
}

//==============================================================================
void FxAutoPan::prepare (double sampleRate, int)
{
    sr = sampleRate;
    phase = 0.0f;
}

void FxAutoPan::process (float* left, float* right, int n, const float* p, const float*, const float*,
                         const FxContext& ctx)
{
    // Only the upper end needs a limit, because zero and below select the free rate.
    const int s = std::min (nearest (p[2]), 4);
    // At 120 BPM, choice 2 is half a beat, so 120 / 60 / 0.5 gives 4 Hz.
    const float rateHz = s <= 0 ? p[0] : ctx.tempo / 60.0f / syncBeats (s);
    const float inc = rateHz / (float) sr;
    const float depth = p[1] / 100.0f;
    for (int i = 0; i < n; ++i)
    {
        phase = advance (phase, inc);
        const float turn = (depth * sinCycle (phase) + 1.0f) * 0.125f; // the pan angle in cycles
        // The angle swings around 0.125 cycles, or 45 degrees, where sine and cosine times 1.4142
        // are both 1 and the signal is unchanged. At the ends one side is silent and the other 3
        // dB louder, so the summed power of the two gains stays constant.
        left[i] *= cosCycleApprox (turn) * 1.4142f;
        right[i] *= sinCycleApprox (turn) * 1.4142f;
    }
}

//==============================================================================
void FxAutoWah::prepare (double sampleRate, int)
{
    sr = sampleRate;
    envelope = 0.0f;
    wah.clearState();
    counter = 0;
}

void FxAutoWah::reset() noexcept
{
    envelope = 0.0f;
    counter = 0;
    // Also forgets the tuning, so the first sample retunes for the resting envelope instead of
    // playing up to 15 samples through a filter tuned to what the non-finite block left.
    wah.reset();
}

void FxAutoWah::process (float* left, float* right, int n, const float* p, const float* scLeft,
                         const float* scRight, const FxContext&)
{
    const float rate = (float) sr;
    // Per-sample decay factors for time constants of 5 ms and 120 ms. After 120 ms of silence the
    // envelope has dropped to about 37 percent.
    const float attack = std::exp (-1.0f / (rate * 0.005f));
    const float release = std::exp (-1.0f / (rate * 0.12f));
    // At full sensitivity the factor is 8, so an envelope of 0.125 already opens the sweep
    // completely.
    const float sens = p[0] / 100.0f * 8.0f;
    // Interpolating logarithms moves the filter by equal ratios: halfway between 200 and 3200 Hz
    // is 800 Hz. The floor of 1 keeps the logarithm defined for zero or negative settings.
    const float logLow = std::log (std::max (p[1], 1.0f)), logHigh = std::log (std::max (p[2], 1.0f));
    const float mix = p[4] / 100.0f;
    // Without a key the input itself is followed. keyL then points at left, so a sample's level
    // must be taken before its output is written.
    const float* keyL = scLeft != nullptr ? scLeft : left;
    const float* keyR = scRight != nullptr ? scRight : right;

    for (int i = 0; i < n; ++i)
    {
        // The louder channel drives one shared envelope, so both sides sweep together.
        const float level = std::max (std::abs (keyL[i]), std::abs (keyR[i]));
        envelope = level + (envelope - level) * (level > envelope ? attack : release);

        // Every 16th sample; a fresh object also tunes on its first sample rather than
        // passing 15 samples through the unset filter at double level.
        const bool due = counter >= 15;
        counter = due ? 0 : counter + 1;
        if (due || wah.setType < 0)
        {
            const float amount = std::min (1.0f, sens * envelope);
            const float fc = std::exp (logLow + (logHigh - logLow) * amount);
            wah.set (Biquad::BandPass, sr, fc, 0.0, p[3]);
        }

        left[i] = left[i] * (1.0f - mix) + 2.0f * wah.process (left[i], 0) * mix;
        right[i] = right[i] * (1.0f - mix) + 2.0f * wah.process (right[i], 1) * mix;
    }
    setReadout (envelope);
}

//==============================================================================
void FxDimension::prepare (double sampleRate, int)
{
    sr = sampleRate;
    line1.prepare ((int) (0.05 * sr));
    line2.prepare ((int) (0.05 * sr));
    phase = 0.0f;
}

void FxDimension::reset() noexcept
{
    line1.clear();
    line2.clear();
}

void FxDimension::process (float* left, float* right, int n, const float* p, const float*, const float*,
                           const FxContext&)
{
    if (line1.empty())
        return;
    // Rate in Hz and depth in ms for the four modes; both tables are indexed by mode and must keep
    // the same length.
    static constexpr float rates[4] = { 0.25f, 0.5f, 0.5f, 0.75f };
    static constexpr float depths[4] = { 0.6f, 1.0f, 1.6f, 2.2f };
    const int mode = std::clamp (nearest (p[0]), 0, 3);
    const float rate = (float) sr;
    const float inc = rates[mode] / rate;
    const float d = depths[mode];
    const float r = p[1] / 100.0f;
    const float dry = 1.0f - 0.4f * r;
    const float msToSamples = 0.001f * rate;

    for (int i = 0; i < n; ++i)
    {
        phase = advance (phase, inc);
        const float s = sinCycle (phase);
        const float m = (left[i] + right[i]) * 0.5f;
        const int n1 = line1.push (m);
        const int n2 = line2.push (m);
        // The two lines hold the same mono signal but sweep in opposite directions around 7 ms. At
        // the deepest mode the delays stay between 4.8 and 9.2 ms, well inside the 50 ms lines, so
        // no clamp is needed.
        const float a = readBehind (line1.data.data(), line1.mask, n1, (7.0f + d * s) * msToSamples);
        const float b = readBehind (line2.data.data(), line2.mask, n2, (7.0f - d * s) * msToSamples);
        // Each side gets its own line minus 0.3 of the other, which makes the wet parts differ
        // more and widens the image. When both delays meet, a equals b and the two sides receive
        // the same wet signal.
        left[i] = left[i] * dry + (a - 0.3f * b) * r * 0.6f;
        right[i] = right[i] * dry + (b - 0.3f * a) * r * 0.6f;
    }
}

} // namespace vx
