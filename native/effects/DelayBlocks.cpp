/*
 * Runs echo, pitch shifting, harmony voices and a reverb network on ring buffers that are written
 * at a moving index and read back at fractional delays. prepare() has to come first, as it sizes
 * the buffers and stores the sample rate; until then the process methods give silence and
 * shiftPair returns false. The echo has a per-sample path and a chunked path that share lines,
 * filters and wow phase. The harmonizer feeds one line its voices read and, at a lower rate, a
 * ring from which analyse() sets their target shifts. The reverb sends its input through pre-delay
 * and diffusers into eight lines that feed one another.
 */
#include "effects/DelayBlocks.h"

#include <algorithm>

namespace vx
{

namespace
{
constexpr float kTanh16 = 0.9216685f; // tanh 1.6: a full-scale echo stays at full scale
} // namespace

//==============================================================================
namespace
{
// Size of the phase buffer on shiftPair's stack, and so the upper limit of its chunk.
constexpr int kShiftChunk = 64;

// The taps of a shifter pair for a chunk whose input is already in both lines: sample i's
// newest sample sits at newest0 + i, its phase in phase[i].
VX_KERNEL void readTwoTapPair (const float* VX_RESTRICT bufL, const float* VX_RESTRICT bufR, int mask, int newest0,
                               const float* VX_RESTRICT phase, int window, float* VX_RESTRICT outL,
                               float* VX_RESTRICT outR, int m) noexcept
{
    const float w = (float) window;
    for (int i = 0; i < m; ++i)
    {
        const float phaseA = phase[i];
        const float shifted = phaseA + 0.5f;
        const float phaseB = shifted >= 1.0f ? shifted - 1.0f : shifted;
        // Both taps lie at least 2 samples back: whole and fraction by integer conversion.
        const float delayA = phaseA * w + 2.0f, delayB = phaseB * w + 2.0f;
        const int wholeA = (int) delayA, wholeB = (int) delayB;
        const float fracA = delayA - (float) wholeA, fracB = delayB - (float) wholeB;
        const int newest = newest0 + i;
        // A Hann curve over the phase: 0 at phase 0, where tap A jumps between the ends of the
        // window, and 1 at phase 0.5. Tap B runs half a cycle away, where the cosine has the
        // opposite sign, so its weight is simply the remainder to 1.
        const float weightA = 0.5f - 0.5f * cosCycleApprox (phaseA);
        const float weightB = 1.0f - weightA;
        outL[i] = readSplit (bufL, mask, newest, wholeA, fracA) * weightA + readSplit (bufL, mask, newest, wholeB, fracB) * weightB;
        outR[i] = readSplit (bufR, mask, newest, wholeA, fracA) * weightA + readSplit (bufR, mask, newest, wholeB, fracB) * weightB;
    }
}
} // namespace

bool shiftPair (PitchShifter& left, PitchShifter& right, const float* inL, const float* inR, float* outL,
                float* outR, int n, float ratio) noexcept
{
    // On false neither the shifters nor the outputs have been touched, so the caller still has to
    // produce these n samples some other way.
    if (left.line.empty() || left.mask != right.mask || left.window != right.window
        || left.writeIndex != right.writeIndex || left.phase != right.phase)
        return false;
    // A chunk's input goes in before its reads; the taps reach back at most window + 3 samples,
    // so a chunk shorter than the rest of the line never overwrites what one of its steps reads.
    const int chunk = std::clamp (left.mask - left.window - 4, 1, kShiftChunk);
    // Phase change per sample. At ratio 2 it is -1 / window, so each tap's delay shrinks by one
    // sample per sample and the tap moves through the line at double speed; at ratio 0.5 the delay
    // grows by half a sample per sample.
    const float inc = (1.0f - ratio) / (float) left.window;
    float phases[kShiftChunk];
    float phase = left.phase;
    for (int start = 0; start < n; start += chunk)
    {
        const int m = std::min (chunk, n - start);
        // Must be taken before writeBlock moves the index: it is where the chunk's first input
        // sample lands.
        const int newest0 = left.writeIndex;
        left.writeBlock (inL + start, m);
        right.writeBlock (inR + start, m);
        // advanceShiftPhase with the wrap as comparisons: a step is below one cycle, so the
        // phase lies in (-1, 2) before it, and the result is the same.
        for (int i = 0; i < m; ++i)
        {
            phase += inc;
            phase = phase >= 1.0f ? phase - 1.0f : phase;
            phase = phase < 0.0f ? phase + 1.0f : phase;
            phases[i] = phase;
        }
        readTwoTapPair (left.line.data(), right.line.data(), left.mask, newest0, phases, left.window,
                        outL + start, outR + start, m);
    }
    // Both shifters get the same phase, and their write indexes moved by the same amount, so the
    // pair is still in step for the next call.
    left.phase = right.phase = phase;
    return true;
}

//==============================================================================
void StereoDelay::prepare (double rate)
{
    sampleRate = rate;
    // 4.2 s leaves room beyond the 4 s limit on the delay for the interpolation neighbour. At 48
    // kHz this asks for about 201600 samples and gives 262144.
    const int len = nextPow2 ((int) (4.2 * rate));
    leftLine.assign ((size_t) len, 0.0f);
    rightLine.assign ((size_t) len, 0.0f);
    leftMask = rightMask = len - 1;
    // Equal masks and equal write indexes are what processBlock tests before it takes its chunked
    // path, so the two lines have to be set up alike.
    leftWrite = rightWrite = 0;
    tone.clearState();
    lowCut.clearState();
}

void StereoDelay::reset() noexcept
{
    std::fill (leftLine.begin(), leftLine.end(), 0.0f);
    std::fill (rightLine.begin(), rightLine.end(), 0.0f);
    leftWrite = rightWrite = 0;
    tone.clearState();
    lowCut.clearState();
}

// Reads both lines, filters and optionally saturates the echoes, then writes them back with the
// new input. Reading comes before writing, and the filtered signal is both the output and the
// feedback, so an echo is filtered again on each trip.
void StereoDelay::process (float in, float& outL, float& outR, float timeSeconds, float feedback,
                           float toneHz, int mode) noexcept
{
    if (leftLine.empty() || rightLine.empty())
    {
        outL = outR = 0.0f;
        return;
    }

    tone.set (Biquad::LowPass, sampleRate, toneHz, 0.0, 0.707);
    lowCut.set (Biquad::HighPass, sampleRate, 140.0, 0.0, 0.707);

    const float sr = (float) sampleRate;
    float d = timeSeconds * sr;
    if (mode == 1)
    {
        // A 0.55 Hz sine moves the tape delay by up to 0.0018 s either way, about 86 samples at 48
        // kHz. The phase advances only in tape mode.
        wowPhase += 0.55f / sr;
        if (wowPhase > 1.0f)
            wowPhase -= 1.0f;
        d += sinCycleApprox (wowPhase) * 0.0018f * sr;
    }
    // Applied after the wow, so modulation cannot push the read position past the written samples
    // or beyond the length of the line.
    d = std::clamp (d, 1.0f, 4.0f * sr);

    // Position (write - 1 - d): read d samples behind the sample before the write index.
    const float rawL = readBehind (leftLine.data(), leftMask, leftWrite - 1, d);
    const float rawR = readBehind (rightLine.data(), rightMask, rightWrite - 1, d);

    float yL = tone.process (lowCut.process (rawL, 0), 0);
    float yR = tone.process (lowCut.process (rawR, 1), 1);

    if (mode == 1)
    {
        // The division brings an input of 1.0 back to about 1.0, but quiet signals grow by roughly
        // 1.6 / 0.92 = 1.74. That gain sits inside the feedback loop and adds to what feedback
        // does.
        yL = tanhApprox (1.6f * yL) / kTanh16;
        yR = tanhApprox (1.6f * yR) / kTanh16;
    }

    if (mode == 2)
    {
        // Input enters on the left only and crosses over each pass: echoes alternate L, R, L ...
        leftLine[(size_t) leftWrite] = yR * feedback + in;
        // The right line gets no input of its own, just the left echo. An impulse is heard left
        // after one delay, right after two at feedback times the level, then left again.
        rightLine[(size_t) rightWrite] = yL * feedback;
    }
    else
    {
        leftLine[(size_t) leftWrite] = yL * feedback + in;
        rightLine[(size_t) rightWrite] = yR * feedback + in;
    }
    leftWrite = (leftWrite + 1) & leftMask;
    rightWrite = (rightWrite + 1) & rightMask;

    outL = yL;
    outR = yR;
}

namespace
{
// Upper limit of a chunk and size of processBlock's two stack buffers.
constexpr int kDelayChunk = 64;

// A chunk's reads, all `whole + frac` samples behind the sample before the chunk's first write.
VX_KERNEL void readDelayChunk (const float* VX_RESTRICT line, int mask, int newest0, const float* VX_RESTRICT delay,
                               float* VX_RESTRICT out, int m) noexcept
{
    for (int i = 0; i < m; ++i)
    {
        const int whole = (int) delay[i]; // the delay is at least 1 sample
        out[i] = readSplit (line, mask, newest0 + i, whole, delay[i] - (float) whole);
    }
}

VX_KERNEL void saturateTape (float* l, float* r, int m) noexcept
{
    for (int i = 0; i < m; ++i)
    {
        l[i] = tanhApprox (1.6f * l[i]) / kTanh16;
        r[i] = tanhApprox (1.6f * r[i]) / kTanh16;
    }
}
} // namespace

// Gives each chunk the stages of process() in the same order: delays, reads, filters, saturation,
// write-back. Lines that are empty or out of step, and delays too short to chunk, go through
// process() sample by sample.
void StereoDelay::processBlock (const float* in, float* outL, float* outR, int n, float timeSeconds, float feedback,
                                float toneHz, int mode) noexcept
{
    if (leftLine.empty() || rightLine.empty() || leftMask != rightMask || leftWrite != rightWrite)
    {
        for (int i = 0; i < n; ++i)
            process (in[i], outL[i], outR[i], timeSeconds, feedback, toneHz, mode);
        return;
    }
    tone.set (Biquad::LowPass, sampleRate, toneHz, 0.0, 0.707);
    lowCut.set (Biquad::HighPass, sampleRate, 140.0, 0.0, 0.707);
    const float sr = (float) sampleRate;
    const bool tape = mode == 1;
    // The shortest delay the chunk can see: the wow swings at most 0.0018 s either way.
    const float shortest = std::clamp (timeSeconds * sr - (tape ? 0.0018f * sr + 1.0f : 0.0f), 1.0f, 4.0f * sr);
    // With a chunk no longer than the delay, its last sample still reads from before the chunk's
    // first write. A longer chunk would need feedback that has not been computed yet.
    const int chunk = std::min (kDelayChunk, (int) shortest);
    if (chunk < 2)
    {
        for (int i = 0; i < n; ++i)
            process (in[i], outL[i], outR[i], timeSeconds, feedback, toneHz, mode);
        return;
    }

    float delay[kDelayChunk], back[kDelayChunk];
    for (int start = 0; start < n; start += chunk)
    {
        const int m = std::min (chunk, n - start);
        // The output arrays double as work buffers for the echoes. The input must not overlap
        // them, because x is still needed after they have been filled.
        float* yL = outL + start;
        float* yR = outR + start;
        const float* x = in + start;
        for (int i = 0; i < m; ++i)
        {
            float d = timeSeconds * sr;
            if (tape)
            {
                wowPhase += 0.55f / sr;
                if (wowPhase > 1.0f)
                    wowPhase -= 1.0f;
                d += sinCycleApprox (wowPhase) * 0.0018f * sr;
            }
            delay[i] = std::clamp (d, 1.0f, 4.0f * sr);
        }
        // Both reads have to finish before writeRing moves the write indexes, as the positions are
        // counted from the sample before the chunk.
        readDelayChunk (leftLine.data(), leftMask, leftWrite - 1, delay, yL, m);
        readDelayChunk (rightLine.data(), rightMask, rightWrite - 1, delay, yR, m);
        lowCut.processBlock (yL, yR, m);
        tone.processBlock (yL, yR, m);
        if (tape)
            saturateTape (yL, yR, m);

        // Input enters on the left only in ping-pong and crosses over each pass.
        const bool pingPong = mode == 2;
        // Ping-pong takes the left line's feedback from yR and the right line's from yL, so both
        // echoes must stay unchanged until both lines are written. back is reused, hence the left
        // write before the second fill.
        for (int i = 0; i < m; ++i)
            back[i] = (pingPong ? yR[i] : yL[i]) * feedback + x[i];
        writeRing (leftLine.data(), leftMask, leftWrite, back, m);
        for (int i = 0; i < m; ++i)
            back[i] = pingPong ? yL[i] * feedback : yR[i] * feedback + x[i];
        writeRing (rightLine.data(), rightMask, rightWrite, back, m);
    }
}

//==============================================================================
void Harmonizer::prepare (double rate)
{
    sampleRate = rate;
    inputLine.assign ((size_t) nextPow2 ((int) (0.2 * rate)), 0.0f);
    inputMask = (int) inputLine.size() - 1;
    inputWrite = 0;
    // The 45 ms sweep of the voices' taps, 2160 samples at 48 kHz. It has to stay well below the
    // 0.2 s input line the taps read from.
    window = (int) std::lround (0.045 * rate);
    const float sr = (float) rate;
    // One-pole coefficients applied once per sample: the shift covers about 63 % of a step in 25
    // ms, the humanize offset in 150 ms.
    shiftSmoothing = 1.0f - std::exp (-1.0f / (0.025f * sr));
    humanizeSmoothing = 1.0f - std::exp (-1.0f / (0.15f * sr));
    // Brings the analysis rate near 16 kHz: 48000 gives 3 and exactly 16000, 44100 also gives 3
    // and 14700. Low rates that round to 0 or 1 use 1, which also keeps the division below valid.
    decimation = (int) std::lround (rate / 16000.0);
    if (decimation < 2)
        decimation = 1;
    analysisRate = rate / decimation;

    auto resetVoice = [] (Voice& v, float phase, int steps, float gl, float gr)
    {
        v.phase = phase;
        v.currentShift = v.targetShift = 0.0f;
        v.currentHumanize = v.heldHumanize = 0.0f;
        v.humanizeCounter = 0;
        v.steps = steps;
        v.on = true;
        v.leftGain = gl;
        v.rightGain = gr;
    };
    // The voices start a quarter cycle apart, so their four taps are spread evenly over the sweep,
    // and their gains mirror each other to lean left and right.
    resetVoice (voice1, 0.0f, 2, 0.8f, 0.4f);
    resetVoice (voice2, 0.25f, 4, 0.4f, 0.8f);
}

void Harmonizer::reset() noexcept
{
    std::fill (inputLine.begin(), inputLine.end(), 0.0f);
    inputWrite = 0;
    for (Voice* v : { &voice1, &voice2 })
    {
        // With targets at 0 the voices sound in unison with the input until analyse() next accepts
        // a pitch.
        v->currentShift = v->targetShift = 0.0f;
        v->currentHumanize = v->heldHumanize = 0.0f;
        v->humanizeCounter = 0;
    }
    voice1.phase = 0.0f;
    voice2.phase = 0.25f;

    ring.fill (0.0f);
    ringWrite = 0;
    decimationCount = 0;
    hopCount = 0;
    decimationSum = 0.0f;
}

// Changes the steps but not the target shifts: a sounding voice moves to its new interval when
// analyse() next accepts a pitch.
void Harmonizer::configure (int newKey, bool newMinor, int interval1, int interval2) noexcept
{
    const int i1 = std::clamp (interval1, 0, kNumIntervals - 1);
    const int i2 = std::clamp (interval2, 0, kNumIntervals - 1);
    key = std::clamp (newKey, 0, 11);
    minor = newMinor;
    voice1.steps = kIntervalSteps[i1];
    // Choices 0 and 1 both have 0 steps, so this flag is what separates "off" from "unison".
    voice1.on = i1 > 0;
    voice2.steps = kIntervalSteps[i2];
    voice2.on = i2 > 0;
}

int Harmonizer::settingsKey (int k, bool isMinor, int interval1, int interval2) noexcept
{
    // Mixed radix: 12 keys x 2 scales x 13 x 13 intervals, every combination its own value.
    const int kk = std::clamp (k, 0, 11);
    const int i1 = std::clamp (interval1, 0, kNumIntervals - 1);
    const int i2 = std::clamp (interval2, 0, kNumIntervals - 1);
    // The clamps match those in configure(), so settings it treats alike share a value. Results
    // run from 0 to ((11 * 2 + 1) * 13 + 12) * 13 + 12 = 4055.
    return ((kk * 2 + (isMinor ? 1 : 0)) * kNumIntervals + i1) * kNumIntervals + i2;
}

int Harmonizer::nearestDegree (int pitchClass, bool isMinor) noexcept
{
    const int* t = isMinor ? MIN : MAJ;
    int best = 0, bestDist = 100;
    for (int k = 0; k < 7; ++k)
    {
        const int a = std::abs (pitchClass - t[k]);
        // Distance round the octave, so 11 is 1 away from 0. In minor, 11 is equally far from 0
        // and 10, and the strict comparison keeps the first one found, degree 0.
        const int dist = std::min (a, 12 - a);
        if (dist < bestDist)
        {
            bestDist = dist;
            best = k;
        }
    }
    return best;
}

int Harmonizer::harmonyShift (int degree, int steps, bool isMinor) noexcept
{
    const int* t = isMinor ? MIN : MAJ;
    const int s = degree + steps;
    // Steps that leave the scale carry whole octaves. In major, degree 5 plus 2 steps gives 0 + 12
    // - 9 = 3 semitones; degree 1 minus 2 steps gives 11 - 12 - 2 = -3.
    return t[posMod (s, 7)] + 12 * floorDiv (s, 7) - t[degree];
}

// Finds the period by comparing the frame with delayed copies of itself, as the YIN method does,
// then turns the note into a target shift for each voice. An early return leaves the targets
// alone, so the harmony holds through silence and unpitched sound.
void Harmonizer::analyse() noexcept
{
    // ringWrite points at the oldest sample, so this lays the ring out in time order and the lag
    // loops need no wrapping.
    for (int k = 0; k < kRing; ++k)
        frame[(size_t) k] = ring[(size_t) ((ringWrite + k) & (kRing - 1))];

    double energy = 0.0;
    for (int j = 0; j < kWindow; ++j)
        energy += (double) frame[(size_t) j] * frame[(size_t) j];
    if (std::sqrt (energy / kWindow) < 0.004)
        return; // silence: the voices keep their targets

    int tauMin = (int) (analysisRate / 1000.0);
    if (tauMin < 3)
        tauMin = 2;
    // The cap keeps j + tau inside the frame (at most 511 + 511 = 1022) and tau inside diff. At 16
    // kHz the lags run from 16 to 229.
    const int tauMax = std::min ((int) std::ceil (analysisRate / 70.0), kWindow - 1);

    diff[0] = 1.0f;
    double running = 0.0;
    for (int tau = 1; tau <= tauMax; ++tau)
    {
        double d = 0.0;
        for (int j = 0; j < kWindow; ++j)
        {
            const double e = (double) frame[(size_t) j] - frame[(size_t) (j + tau)];
            d += e * e;
        }
        running += d;
        // Difference divided by the mean of the differences so far, which makes the threshold
        // independent of level. Differences 2, 6, 1 become 1, 1.5 and 0.33. An all-zero sum counts
        // as 1, meaning no match.
        diff[(size_t) tau] = running > 0.0 ? (float) (d * tau / running) : 1.0f;
    }

    int tau = -1;
    // Takes the first lag under the threshold rather than the lowest one, since multiples of the
    // period match as well and would give a note that is too low.
    for (int t = tauMin; t < tauMax; ++t)
        if (diff[(size_t) t] < 0.15f)
        {
            tau = t;
            break;
        }
    if (tau < 0)
        return;
    // Walks down to the bottom of the dip. Stopping below tauMax keeps tau + 1 within the computed
    // values.
    while (tau + 1 < tauMax && diff[(size_t) (tau + 1)] < diff[(size_t) tau])
        ++tau;

    // Fits a parabola through the three points for a fractional lag: 0.2, 0.05, 0.1 gives 0.5 *
    // 0.1 / 0.2 = 0.25 towards the lower neighbour. A flat triple keeps the whole lag.
    const float a = diff[(size_t) (tau - 1)], b = diff[(size_t) tau], c = diff[(size_t) (tau + 1)];
    const float den = a + c - 2.0f * b;
    const float offset = den != 0.0f ? 0.5f * (a - c) / den : 0.0f;
    const float f = (float) (analysisRate / (tau + offset));
    if (! trackable (f))
        return;
    detectedFreq = f;

    // 440 Hz is note 69, so 220 Hz is 57. In key 9 that is pitch class 0 and degree 0, and 2 steps
    // in minor give a shift of 3 semitones.
    const int note = (int) std::lround (69.0 + 12.0 * std::log2 (f / 440.0));
    const int degree = nearestDegree (posMod (note - key, 12), minor);
    voice1.targetShift = (float) harmonyShift (degree, voice1.steps, minor);
    voice2.targetShift = (float) harmonyShift (degree, voice2.steps, minor);
}

// Glides the shift and the random detune towards their targets, then advances the sweep and reads
// the taps. The input sample must already be in the line at newest.
float Harmonizer::runVoice (Voice& v, int newest, float humanize) noexcept
{
    v.currentShift += (v.targetShift - v.currentShift) * shiftSmoothing;

    if (++v.humanizeCounter >= (int) (0.25 * sampleRate))
    {
        v.humanizeCounter = 0;
        // A new offset is drawn every quarter second, up to 14 cents either way at humanize 1. A
        // changed humanize amount therefore takes effect at the next draw.
        v.heldHumanize = (2.0f * random.nextFloat() - 1.0f) * humanize * 14.0f;
    }
    v.currentHumanize += (v.heldHumanize - v.currentHumanize) * humanizeSmoothing;

    const float ratio = std::exp2 ((v.currentShift + v.currentHumanize / 100.0f) / 12.0f);
    v.phase = advanceShiftPhase (v.phase, ratio, window);
    return readTwoTap (inputLine.data(), inputMask, newest, v.phase, window);
}

void Harmonizer::process (float in, float& outL, float& outR, float humanize) noexcept
{
    outL = outR = 0.0f;
    if (inputLine.empty())
        return;

    inputLine[(size_t) inputWrite] = in;
    const int newest = inputWrite;
    inputWrite = (inputWrite + 1) & inputMask;

    decimationSum += in;
    if (++decimationCount >= decimation)
    {
        // The mean of the collected samples serves as a simple low-pass before the rate is
        // reduced.
        ring[(size_t) ringWrite] = decimationSum / (float) decimationCount;
        ringWrite = (ringWrite + 1) & (kRing - 1);
        decimationSum = 0.0f;
        decimationCount = 0;
        // Analysis runs on every 256th decimated sample, every 16 ms at 48 kHz, and its whole cost
        // falls within that one call.
        if (hopCount >= 255)
        {
            hopCount = 0;
            analyse();
        }
        else
        {
            ++hopCount;
        }
    }

    for (Voice* v : { &voice1, &voice2 })
    {
        // A voice that is off keeps its phase and shift where they stood and goes on from there
        // when switched back on.
        if (! v->on)
            continue;
        const float y = runVoice (*v, newest, humanize);
        outL += y * v->leftGain;
        outR += y * v->rightGain;
    }
}

//==============================================================================
void Fdn8::prepare (double rate)
{
    sampleRate = rate;
    // 0.35 s leaves room above the 0.34 s cap that setLengths() applies.
    for (auto& l : lines)
        l.allocate ((int) (0.35 * rate) + 64);

    static constexpr double diffuserSeconds[4] = { 0.00477, 0.00359, 0.01273, 0.00931 };
    for (int i = 0; i < 4; ++i)
    {
        int len = (int) (rate * diffuserSeconds[i]);
        // A diffuser needs at least one sample, because processBlock reads at its index without
        // checking for an empty buffer.
        if (len < 2)
            len = 1;
        diffusers[(size_t) i].data.assign ((size_t) len, 0.0f);
        diffusers[(size_t) i].index = 0;
    }

    preDelay.allocate ((int) (0.25 * rate) + 8);
    shimmerLine.allocate ((int) (0.2 * rate));
    shimmerPhase = 0.0f;
    shimmerWindow = std::max (64, (int) (rate * 60.0 * 0.001));
    damp.fill (0.0f);
    modPhase = 0.0f;
    shimmerSample = 0.0f;
}

void Fdn8::reset() noexcept
{
    for (auto& l : lines)
        l.clear();
    for (auto& ap : diffusers)
    {
        std::fill (ap.data.begin(), ap.data.end(), 0.0f);
        ap.index = 0;
    }
    preDelay.clear();
    shimmerLine.clear();
    shimmerPhase = 0.0f;
    damp.fill (0.0f);
    shimmerSample = 0.0f;
}

// Converts with the rate stored by prepare(), which leaves the lengths as sample counts, so a
// changed rate needs this call again.
void Fdn8::setLengths (const float (&ms)[kLines], float scale) noexcept
{
    const float sr = (float) sampleRate;
    for (int i = 0; i < kLines; ++i)
    {
        const float len = ms[i] * scale * 0.001f * sr;
        lengths[(size_t) i] = len < 16.0f ? 16.0f : std::min (len, 0.34f * sr);
    }
    // The gains depend on the lengths as well as the decay time. Without this the next block would
    // keep gains that no longer fit the new lengths.
    cachedDecay = -1.0f;
}

VX_KERNEL void Fdn8::processBlock (const float* inL, const float* inR, float* outL, float* outR, int n,
                                   float decaySeconds, float damping, bool freeze, float shimmer,
                                   float predelaySamples, float diffusion, float modDepthMs) noexcept
{
    if (preDelay.data.empty())
    {
        std::fill_n (outL, n, 0.0f);
        std::fill_n (outR, n, 0.0f);
        return;
    }

    const float sr = (float) sampleRate;
    const int freezeFlag = freeze ? 1 : 0;
    if (decaySeconds != cachedDecay || freezeFlag != cachedFreeze)
    {
        cachedDecay = decaySeconds;
        cachedFreeze = freezeFlag;
        const float t = std::max (decaySeconds, 0.1f);
        // Each pass loses the share of 60 dB that its length takes of the decay time. 4800 samples
        // at 48 kHz and 2 s give 10^-0.15 = 0.71, and the 20 passes in 2 s make 0.001. Freeze uses
        // a gain of 1.
        for (int i = 0; i < kLines; ++i)
            gains[(size_t) i] = freeze ? 1.0f : std::pow (10.0f, -3.0f * lengths[(size_t) i] / (sr * t));
    }

    // Read positions fixed for the block; none is negative, so an integer conversion splits them.
    const float pd = std::clamp (predelaySamples, 0.0f, (float) (preDelay.mask - 1));
    const int pdWhole = (int) pd;
    const float pdFrac = pd - (float) pdWhole;
    // Write positions and damping states are worked on in local copies and stored back after the
    // loop; until then the members are out of date.
    float* data[kLines];
    int mask[kLines], write[kLines], whole[kLines];
    float frac[kLines], state[kLines], gain[kLines];
    for (int i = 0; i < kLines; ++i)
    {
        auto& l = lines[(size_t) i];
        data[i] = l.data.data();
        mask[i] = l.mask;
        write[i] = l.write;
        // One less than the length, since reads count from write - 1, the newest sample before
        // this step's write. The upper limit leaves room for the interpolation neighbour.
        const float delay = std::clamp (lengths[(size_t) i] - 1.0f, 0.0f, (float) (l.mask - 1));
        whole[i] = (int) delay;
        frac[i] = delay - (float) whole[i];
        state[i] = damp[(size_t) i];
        gain[i] = gains[(size_t) i];
    }
    static constexpr float kInject[kLines] = { 0.5f, -0.5f, 0.5f, -0.5f, 0.5f, -0.5f, 0.5f, -0.5f };

    for (int k = 0; k < n; ++k)
    {
        // Pre-delay (0 reads back the sample just written).
        preDelay.data[(size_t) preDelay.write] = freeze ? 0.0f : (inL[k] + inR[k]) * 0.5f;
        const int pdNewest = preDelay.write;
        preDelay.write = (preDelay.write + 1) & preDelay.mask;
        // Freeze writes zeros, but samples already in the pre-delay still come out here and enter
        // the network until it has run empty.
        float x = readSplit (preDelay.data.data(), preDelay.mask, pdNewest, pdWhole, pdFrac);

        // Four all-pass stages in series smear transients. With diffusion 0.5 an impulse leaves a
        // stage as -0.5, then 0.75 and 0.375 at successive buffer lengths.
        for (auto& ap : diffusers)
        {
            const float v = ap.data[(size_t) ap.index];
            const float w = x + diffusion * v;
            ap.data[(size_t) ap.index] = w;
            if (++ap.index >= (int) ap.data.size())
                ap.index = 0;
            x = v - diffusion * w;
        }

        // This is the shifter's output from the previous sample, as the lines have not been read
        // yet. The tanh limits what the loop feeds back.
        if (shimmer > 0.0f)
            x += tanhApprox (shimmerSample) * shimmer * 0.45f;

        modPhase += 0.7f / sr;
        if (modPhase > 1.0f)
            modPhase -= 1.0f;
        const float m = sinCycleApprox (modPhase) * modDepthMs * sr * 0.001f;

        // Lines 0 and 1 swing with the modulation, the other six read where the block put them.
        float s[kLines];
        for (int i = 0; i < 2; ++i)
        {
            // The two lines move in opposite directions, and the clamp is needed again because the
            // swing can exceed a short line's length.
            float delay = lengths[(size_t) i] - 1.0f;
            delay = i == 0 ? delay + m : delay - m;
            delay = std::clamp (delay, 0.0f, (float) (mask[i] - 1));
            const int w = (int) delay;
            s[i] = readSplit (data[i], mask[i], write[i] - 1, w, delay - (float) w);
        }
        for (int i = 2; i < kLines; ++i)
            s[i] = readSplit (data[i], mask[i], write[i] - 1, whole[i], frac[i]);
        for (int i = 0; i < kLines; ++i)
        {
            // One-pole low-pass in each line: damping 0 passes the signal unchanged, and values
            // closer to 1 remove more of the highs per pass.
            state[i] = s[i] + (state[i] - s[i]) * damping;
            s[i] = state[i];
        }

        // Householder reflection for eight lines: lossless, so freeze keeps the energy.
        float sum = 0.0f;
        for (float v : s)
            sum += v;
        // Twice the mean of the eight lines. A single 1 among zeros gives 0.25, so the lines
        // become 0.75 and seven times -0.25, and the squares still add up to 1.
        const float a = 0.25f * sum;
        for (int i = 0; i < kLines; ++i)
        {
            data[i][write[i]] = (s[i] - a) * gain[i] + kInject[i] * x;
            write[i] = (write[i] + 1) & mask[i];
        }

        if (shimmer > 0.0f)
        {
            // Shifts a mix of two lines up an octave for the next sample's input. With shimmer at
            // 0 the line, phase and last sample stay as they are.
            shimmerLine.data[(size_t) shimmerLine.write] = s[0] + s[5];
            const int newest = shimmerLine.write;
            shimmerLine.write = (shimmerLine.write + 1) & shimmerLine.mask;
            shimmerPhase = advanceShiftPhase (shimmerPhase, 2.0f, shimmerWindow);
            shimmerSample = readTwoTap (shimmerLine.data.data(), shimmerLine.mask, newest, shimmerPhase, shimmerWindow);
        }

        // Even lines make the left output and odd lines the right. Input k was read before output
        // k is written, so a channel can be processed in place.
        outL[k] = 0.5f * (s[0] - s[2] + s[4] - s[6]);
        outR[k] = 0.5f * (s[1] - s[3] + s[5] - s[7]);
    }

    for (int i = 0; i < kLines; ++i)
    {
        lines[(size_t) i].write = write[i];
        damp[(size_t) i] = state[i];
    }
}

} // namespace vx
