/*
 * Implements stereo inserts that work in place on left and right: some change, replace or send on
 * the signal, while the tempo, level and spectrum ones only measure it and leave the audio
 * untouched. Controls arrive as plain floats in p, with switches and selectors turned into bools
 * and clamped integers first. Whatever must outlast a block lives in members, so delays, phases
 * and averages run on across block boundaries; prepare sets the rate they are scaled by and has to
 * come first. Ring buffers have power-of-two lengths, which lets a bit mask wrap any index,
 * negative ones included. Measurements leave through setReadout or through atomics that another
 * thread may read.
 */
#include "effects/FxUtility.h"

#include "effects/DspBlocks.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace vx
{

namespace
{
constexpr double kTwoPi = 6.283185307179586476925;

// Switches come as floats: 0.5 and above is on, and a NaN reads as off.
bool isOn (float v) noexcept { return v >= 0.5f; }
} // namespace

//==============================================================================
void FxSampleDelay::prepare (double sampleRate, int)
{
    sr = sampleRate;
    // Room for 500 ms plus 1000 samples at any rate.
    const int wanted = (int) (sr * 0.5) + 1100;
    // The length must be a power of two for the mask to wrap. At 48 kHz, 25100 samples are wanted,
    // so len becomes 32768 and mask 32767.
    int len = 1;
    while (len < wanted)
        len <<= 1;
    for (auto& line : lines)
    {
        line.data.assign ((size_t) len, 0.0f);
        line.mask = len - 1;
        line.write = 0;
    }
}

void FxSampleDelay::reset() noexcept
{
    for (auto& line : lines)
    {
        std::fill (line.data.begin(), line.data.end(), 0.0f);
        line.write = 0;
    }
}

void FxSampleDelay::process (float* left, float* right, int n, const float* p, const float*, const float*,
                             const FxContext&)
{
    if (lines[0].data.empty())
        return; // not prepared: nothing to delay with

    // Milliseconds and samples add up: 10 ms plus 5 samples at 48 kHz gives 485. The
    // self-comparison below fails only for NaN, which then means no delay instead of an undefined
    // cast to int.
    const double wanted = (double) p[0] * 0.001 * sr + (double) p[1];
    // The line holds mask + 1 samples; a value outside 0..mask cannot be delayed by.
    const int d = wanted == wanted ? (int) std::clamp (std::round (wanted), 0.0, (double) lines[0].mask) : 0;

    float* chans[2] = { left, right };
    for (int c = 0; c < 2; ++c)
    {
        Line& line = lines[c];
        float* data = line.data.data();
        float* x = chans[c];
        int w = line.write;
        const int mask = line.mask;
        for (int i = 0; i < n; ++i)
        {
            data[w] = x[i];
            w = (w + 1) & mask;
            // At d = mask the index comes round to w, the slot overwritten next, so the longest
            // delay reads the oldest sample held.
            x[i] = data[(w - 1 - d) & mask]; // d = 0 reads back the sample just written
        }
        line.write = w;
    }
    setReadout ((float) d);
}

//==============================================================================
FxTestTone::FxTestTone()
{
    random.setSeedRandomly();
}

void FxTestTone::prepare (double sampleRate, int)
{
    sr = sampleRate;
    phase = 0.0;
    sweepFreq = 20.0;
    b0 = b1 = b2 = b3 = b4 = b5 = b6 = 0.0f;
}

void FxTestTone::process (float* left, float* right, int n, const float* p, const float*, const float*,
                          const FxContext&)
{
    // Negative selectors become 0; anything above 4 lands in the default case, the sweep.
    const int signal = std::max (nearestEven (p[0]), 0);
    const float level = dbToGain (p[1]);

    auto sineStep = [this] (double f)
    {
        // Phase counts cycles, not radians, and every sine signal shares it, so a change of
        // frequency bends the wave without a jump. At 48 kHz, 1000 Hz advances it by 1/48 a
        // sample.
        phase += f / sr;
        if (phase > 1.0)
            phase -= 1.0;
        return (float) std::sin (kTwoPi * phase);
    };

    // Logarithmic 20 Hz .. 20 kHz in 10 seconds, then again.
    const double sweepStep = std::pow (1000.0, 1.0 / (10.0 * sr));

    for (int i = 0; i < n; ++i)
    {
        float y;
        switch (signal)
        {
            case 0: y = sineStep (1000.0); break;
            case 1: y = sineStep (440.0); break;
            case 2: y = sineStep (100.0); break;
            case 3:
            {
                const float w = 2.0f * random.nextFloat() - 1.0f;
                // Pink noise: one white sample feeds several one-pole filters with different decay
                // times, whose sum falls off towards high frequencies.
                b0 = 0.99886f * b0 + 0.0555179f * w;
                b1 = 0.99332f * b1 + 0.0750759f * w;
                b2 = 0.969f * b2 + 0.153852f * w;
                b3 = 0.8665f * b3 + 0.3104856f * w;
                b4 = 0.55f * b4 + 0.5329522f * w;
                b5 = -0.7616f * b5 - 0.016898f * w;
                y = (b0 + b1 + b2 + b3 + b4 + b5 + b6 + 0.5362f * w) * 0.11f;
                // Set after y is summed, so this term enters one sample late.
                b6 = 0.115926f * w;
                break;
            }
            case 4: y = (2.0f * random.nextFloat() - 1.0f) * 0.7f; break;
            default:
            {
                const double next = sweepFreq * sweepStep;
                sweepFreq = next > 20000.0 ? 20.0 : next;
                y = sineStep (sweepFreq);
                break;
            }
        }
        left[i] = right[i] = y * level;
    }
}

//==============================================================================
void FxUtility::prepare (double, int) {}

void FxUtility::process (float* left, float* right, int n, const float* p, const float*, const float*,
                         const FxContext&)
{
    const float g = dbToGain (p[0]);
    // Polarity refers to the input channels, before the swap.
    const float gl = isOn (p[3]) ? -g : g;
    // With mono on as well, inverting one side turns the sum into half the difference of the
    // channels.
    const float gr = isOn (p[4]) ? -g : g;
    const bool swap = isOn (p[2]), mono = isOn (p[1]);
    for (int i = 0; i < n; ++i)
    {
        float l = left[i] * gl, r = right[i] * gr;
        if (swap)
            std::swap (l, r);
        if (mono)
            l = r = (l + r) * 0.5f;
        left[i] = l;
        right[i] = r;
    }
}

//==============================================================================
void FxOutputRouter::prepare (double, int) {}

void FxOutputRouter::process (float* left, float* right, int n, const float* p, const float*, const float*,
                              const FxContext& ctx)
{
    // Selects a channel pair: k = 3 writes bus channels 6 and 7. If the bus lacks either one,
    // nothing is sent.
    const int k = std::clamp (nearestEven (p[0]), 0, 7);
    const float level = dbToGain (p[1]);

    if (auto* bus = ctx.router; bus != nullptr && n > 0 && 2 * k + 1 < bus->getNumChannels())
    {
        // Never past the bus's own length, whatever block the caller hands in.
        const int m = std::min (n, bus->getNumSamples());
        // Must be read before getWritePointer, which marks the buffer as no longer clear. A clear
        // bus can be overwritten; otherwise the signal is added to what other writers left there.
        const bool wasClear = bus->hasBeenCleared();
        float* dl = bus->getWritePointer (2 * k);
        float* dr = bus->getWritePointer (2 * k + 1);
        if (wasClear)
        {
            juce::FloatVectorOperations::copyWithMultiply (dl, left, level, m);
            juce::FloatVectorOperations::copyWithMultiply (dr, right, level, m);
        }
        else
        {
            juce::FloatVectorOperations::addWithMultiply (dl, left, level, m);
            juce::FloatVectorOperations::addWithMultiply (dr, right, level, m);
        }
    }

    // Has to follow the send, which reads these same buffers. It silences the insert's output even
    // when no bus took the signal.
    if (isOn (p[2]))
    {
        juce::FloatVectorOperations::clear (left, n);
        juce::FloatVectorOperations::clear (right, n);
    }
}

//==============================================================================
void FxTempoDetect::prepare (double sampleRate, int)
{
    sr = sampleRate;
    reset();
}

void FxTempoDetect::reset() noexcept
{
    frameEnergy = 0.0f;
    // Zero is the log energy of a full-scale frame, so the first frame after a reset doesn't
    // register as an onset; starting from the silence value of -9 would make it a huge one.
    prevLogEnergy = 0.0f;
    frameCounter = 0;
    writePos = 0;
    filled = 0;
    sinceEstimate = 0;
    std::fill (std::begin (onsets), std::end (onsets), 0.0f);
    tempo = 0.0f;
}

void FxTempoDetect::estimate (const float* p)
{
    // A lag of that many frames between beats means v / lag BPM. At 48 kHz v is 5625, so limits of
    // 60 and 180 BPM search lags 31 to 93.
    const double v = sr / kFrame * 60.0; // frames per minute
    const int longest = std::min ((int) (v / std::max (p[0], 30.0f)), 256);
    int shortest = (int) (v / std::max (p[1], p[0] + 1.0f));
    if (shortest < 3)
        shortest = 2;

    // May be -1 when the ring has just wrapped; the mask below turns that into the last slot.
    const int newest = writePos - 1;
    int bestLag = -1;
    double bestScore = 0.0;
    for (int lag = shortest; lag <= longest; ++lag)
    {
        double score = 0.0;
        for (int j = 0; j < filled - lag; ++j)
            score += (double) onsets[(newest - j) & (kFrames - 1)] * onsets[(newest - j - lag) & (kFrames - 1)];
        // Starting from 0 with a strict comparison, silence finds no lag and keeps the old tempo,
        // and a tie goes to the shorter lag, the faster tempo.
        if (score > bestScore)
        {
            bestScore = score;
            bestLag = lag;
        }
    }
    if (bestLag > 0)
    {
        const float t = (float) (v / bestLag);
        // The first estimate is taken whole, later ones move the value by 40 %: 120 followed by
        // 130 gives 124.
        tempo = tempo <= 0.0f ? t : 0.6f * tempo + 0.4f * t;
    }
}

void FxTempoDetect::process (float* left, float* right, int n, const float* p, const float*, const float*,
                             const FxContext&)
{
    for (int i = 0; i < n; ++i)
    {
        const float x = (left[i] + right[i]) * 0.5f;
        frameEnergy += x * x;
        if (frameCounter != kFrame - 1)
        {
            ++frameCounter;
            continue;
        }
        frameCounter = 0;

        const float e = std::log10 (frameEnergy / kFrame + 1.0e-9f);
        // Only rises in level count. The log makes a tenfold energy increase score 1 at any
        // loudness, and the small offset above keeps silence finite.
        const float onset = std::max (e - prevLogEnergy, 0.0f);
        prevLogEnergy = e;
        frameEnergy = 0.0f;

        onsets[writePos] = onset;
        writePos = (writePos + 1) & (kFrames - 1);
        // Taken before this frame is counted, so the first estimate comes at frame 300, 3.2 s at
        // 48 kHz. After that the counter passes 92 on every 94th frame.
        const int filledBefore = filled;
        filled = std::min (filled, kFrames - 1) + 1;

        // About once a second, once some three seconds of onsets are there.
        if (sinceEstimate++ > 92 && filledBefore > 298)
        {
            sinceEstimate = 0;
            estimate (p);
        }
    }
    setReadout (tempo);
}

//==============================================================================
void FxVUMeter::prepare (double sampleRate, int)
{
    sr = sampleRate;
    reset();
}

void FxVUMeter::reset() noexcept
{
    meanSquare = 0.0; // a NaN here would show on the meter for good
}

void FxVUMeter::process (float* left, float* right, int n, const float*, const float*, const float*,
                         const FxContext&)
{
    // A per-sample factor, so the meter's speed doesn't depend on block size: after 300 ms, about
    // 37 % of a level change is still to come.
    const double c = std::exp (-1.0 / (0.3 * sr)); // 300 ms
    float peak = 0.0f;
    double ms = meanSquare;
    for (int i = 0; i < n; ++i)
    {
        peak = std::max ({ peak, std::abs (left[i]), std::abs (right[i]) });
        // The level is that of the mono mix, unlike the per-channel peak: a full-scale sine on one
        // side alone reads about -6 dB, and opposite channels cancel.
        const double m = ((double) left[i] + right[i]) * 0.5;
        ms = (ms - m * m) * c + m * m;
    }
    meanSquare = ms;
    // A full-scale sine on both channels has a mean square of 0.5: it reads 0 dB.
    setReadout ((float) (10.0 * std::log10 (2.0 * meanSquare + 1.0e-12)));
    peakDb.exchange (toDb (peak));
}

//==============================================================================
void FxSpectrum::prepare (double, int)
{
    reset();
}

void FxSpectrum::reset() noexcept
{
    // The display would otherwise draw the non-finite samples until they are overwritten.
    for (auto& sample : ring)
        sample.store (0.0f, std::memory_order_relaxed);
    writeIndex.store (0);
}

void FxSpectrum::latest (float* out) const noexcept
{
    // The next slot to be written holds the oldest sample, so reading forward from it gives time
    // order.
    const int w = writeIndex.load();
    for (int i = 0; i < kRingSize; ++i)
        out[i] = ring[(w + i) & (kRingSize - 1)].load (std::memory_order_relaxed);
}

void FxSpectrum::process (float* left, float* right, int n, const float*, const float*, const float*,
                          const FxContext&)
{
    int idx = writeIndex.load (std::memory_order_relaxed);
    for (int i = 0; i < n; ++i)
    {
        ring[idx].store ((left[i] + right[i]) * 0.5f, std::memory_order_relaxed);
        idx = (idx + 1) & (kRingSize - 1);
    }
    // Published once, after the block's samples are stored, so a reader that sees the new index
    // also sees those samples.
    writeIndex.exchange (idx);
}

} // namespace vx
