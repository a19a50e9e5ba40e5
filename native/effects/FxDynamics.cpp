/*
 * Processes stereo blocks in place: each effect follows a level, derives a gain or a filter
 * position from it and applies that to the audio. prepare stores the sample rate and clears
 * running state, and process derives its time coefficients from that rate, so prepare must come
 * first. Controls arrive in p in the order of the catalogue's parameter lists and hold for a whole
 * block, while envelopes and gains carry over between blocks. Each block ends by publishing a
 * readout, whose sign and unit differ between effects.
 */
#include "effects/FxDynamics.h"

#include <algorithm>
#include <cmath>

namespace vx
{

namespace
{
constexpr double kTwoPi = 6.283185307179586476925;

// Smoothing coefficient for a time in seconds, with the rate as a float like every envelope here.
inline float coefFor (float seconds, double sampleRate) noexcept
{
    return smoothCoef (seconds, (float) sampleRate);
}

// A time from a millisecond control: the control's value above its floor, else the floor itself.
inline float msTime (float ms, float floorMs) noexcept
{
    // The floor keeps a smoothing time from reaching zero. A NaN fails the comparison and also
    // lands on the floor.
    return (ms > floorMs ? ms : floorMs) * 0.001f;
}

// Taking the louder channel gives one level for both, so left and right get the same gain and the
// stereo image does not shift.
inline float peakOf (float a, float b) noexcept { return std::max (std::abs (a), std::abs (b)); }

// A readout in positive dB of reduction; + 0 keeps a unity gain from showing as -0.
inline float reductionOf (float gain) noexcept { return -toDb (gain) + 0.0f; }
} // namespace

//==============================================================================
void FxExpander::prepare (double sampleRate, int)
{
    sr = sampleRate;
    reset();
}

// Starts at unity gain with an empty envelope, so silence after a reset fades down over the
// RELEASE time instead of starting closed.
void FxExpander::reset() noexcept
{
    envelope = 0.0f;
    gain = 1.0f;
}

void FxExpander::process (float* left, float* right, int n, const float* p,
                          const float* scLeft, const float* scRight, const FxContext&)
{
    // Each side falls back to its own input when no sidechain is given. The detector then still
    // sees the unprocessed signal, because sample i is read before the gain is written over it.
    const float* keyL = scLeft != nullptr ? scLeft : left;
    const float* keyR = scRight != nullptr ? scRight : right;

    const float attack = coefFor (msTime (p[2], 0.01f), sr);
    const float release = coefFor (msTime (p[3], 0.01f), sr);
    const float envUp = coefFor (0.001f, sr), envDown = coefFor (0.060f, sr);
    // A ratio of 1 gives slope 0 and no expansion. At THRESH -45 and RATIO 3, a level of -55 dB is
    // 10 dB under and asks for 20 dB of reduction.
    const float thresh = p[0], slope = p[1] - 1.0f, range = p[4];

    float most = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        const float x = peakOf (keyL[i], keyR[i]);
        envelope = smoothToward (envelope, x, x > envelope ? envUp : envDown);

        // The inner max stops levels above the threshold from producing a boost; the outer min
        // caps the cut at RANGE.
        const float red = std::min (std::max (thresh - toDb (envelope), 0.0f) * slope, range);
        const float target = redToGain (red);
        // For an expander, closing is the release and opening is the attack, the reverse of the
        // ducker below, where a falling gain uses the attack.
        gain = smoothToward (gain, target, target < gain ? release : attack);

        left[i] *= gain;
        right[i] *= gain;
        most = std::max (most, reductionOf (gain));
    }
    setReadout (most);
}

//==============================================================================
void FxCompander::prepare (double sampleRate, int)
{
    sr = compRate = sampleRate;
    reset();
}

void FxCompander::reset() noexcept
{
    // The compressor side smooths its level in dB, so it starts from a very low level instead of
    // 0, which would mean full scale. The expander side smooths plain amplitude and starts from 0.
    levelEnvDb = -120.0f;
    gainChangeDb = 0.0f;
    expEnvelope = 0.0f;
    expGain = 1.0f;
}

void FxCompander::process (float* left, float* right, int n, const float* p,
                           const float*, const float*, const FxContext&)
{
    const float makeup = dbToGain (p[3]);
    const float mix = p[4] / 100.0f, dry = 1.0f - mix;
    const float compUp = coefFor (0.005f, compRate), compDown = coefFor (0.120f, compRate);
    const float expUp = coefFor (0.002f, sr), expDown = coefFor (0.150f, sr);
    const float gainFall = coefFor (0.120f, sr), gainRise = coefFor (0.003f, sr);
    blockMinDb = 0.0f;

    for (int i = 0; i < n; ++i)
    {
        const float x = peakOf (left[i], right[i]);

        const float level = toDb (x);
        levelEnvDb = smoothToward (levelEnvDb, level, level > levelEnvDb ? compUp : compDown);
        // The level is already smoothed, so the gain change follows it directly without a second
        // smoothing. The knee is fixed at 6 dB.
        gainChangeDb = softKneeGain (levelEnvDb, p[0], 6.0f, p[1]);
        blockMinDb = std::min (blockMinDb, gainChangeDb);
        const float comp = dbToGain (gainChangeDb);

        // 1:2 downward expansion below EXP THR, at most 40 dB.
        expEnvelope = smoothToward (expEnvelope, x, x > expEnvelope ? expUp : expDown);
        // Each dB below EXP THR takes away one more: at -55, an envelope of -60 dB is cut by 5 dB
        // and lands near -65.
        const float depth = std::min (std::max (p[2] - toDb (expEnvelope), 0.0f), 40.0f);
        const float target = redToGain (depth);
        // The gain returns in 3 ms but sinks over 120 ms, so onsets are let through quickly and
        // tails fade.
        expGain = smoothToward (expGain, target, expGain > target ? gainFall : gainRise);

        const float g = comp * expGain * makeup;
        // MAKEUP sits only on the wet part, so at MIX 0 the input passes at its own level.
        left[i] = left[i] * dry + left[i] * g * mix;
        right[i] = right[i] * dry + right[i] * g * mix;
    }
    // Reports only the compressor's deepest gain change, as zero or a negative dB value; the
    // expander's cut is not part of it.
    setReadout (blockMinDb);
}

//==============================================================================
void FxMultiband::prepare (double sampleRate, int)
{
    sr = sampleRate;
    for (auto& b : bands)
        b.rate = sampleRate;
    // Old crossover states would ring into the first block at the new rate.
    reset();
}

void FxMultiband::reset() noexcept
{
    for (auto& b : bands)
    {
        b.levelEnvDb = -120.0f;
        b.gainChangeDb = 0.0f;
    }
    split1.reset();
    split2.reset();
}

void FxMultiband::process (float* left, float* right, int n, const float* p,
                           const float*, const float*, const FxContext&)
{
    const float f1 = p[0];
    // Keeps the upper crossover at least 1.5 times the lower one, so the mid band cannot vanish or
    // turn inside out. At LO/MID 600 the floor is 900, below the 1000 where MID/HI starts, so it
    // acts only on values outside the catalogue's ranges.
    const float f2 = std::max (1.5f * f1, p[1]);
    split1.set (sr, f1);
    split2.set (sr, f2);
    const float makeup = dbToGain (p[6]);
    const float thresh = p[2], ratio = p[3];

    float up[3], down[3];
    for (int b = 0; b < 3; ++b)
    {
        up[b] = coefFor (msTime (p[4], 0.05f), bands[b].rate);
        down[b] = coefFor (msTime (p[5], 5.0f), bands[b].rate);
        bands[b].blockMinDb = 0.0f;
    }

    float* const ch[2] = { left, right };
    for (int i = 0; i < n; ++i)
    {
        float band[3][2]; // [low, mid, high][L, R]
        for (int c = 0; c < 2; ++c)
        {
            const float x = ch[c][i];
            band[0][c] = split1.low (x, c);
            // The second split works on what the first one left over, which makes the order low,
            // then rest, then mid and high. The channel index keeps left and right filter states
            // apart.
            const float rest = split1.high (x, c);
            band[1][c] = split2.low (rest, c);
            band[2][c] = split2.high (rest, c);
        }

        float g[3];
        for (int b = 0; b < 3; ++b)
        {
            Band& s = bands[b];
            // Each band has its own detector but shares it between the channels, so a loud bass
            // note turns down only the bass, equally on both sides.
            const float level = toDb (peakOf (band[b][0], band[b][1]));
            s.levelEnvDb = smoothToward (s.levelEnvDb, level, level > s.levelEnvDb ? up[b] : down[b]);
            s.gainChangeDb = softKneeGain (s.levelEnvDb, thresh, 6.0f, ratio);
            s.blockMinDb = std::min (s.blockMinDb, s.gainChangeDb);
            g[b] = dbToGain (s.gainChangeDb);
        }

        for (int c = 0; c < 2; ++c)
            ch[c][i] = (band[0][c] * g[0] + band[1][c] * g[1] + band[2][c] * g[2]) * makeup;
    }
    // The values are zero or negative, so the smallest is the band with the most reduction.
    setReadout (std::min ({ bands[0].blockMinDb, bands[1].blockMinDb, bands[2].blockMinDb }));
}

//==============================================================================
void FxTubeComp::prepare (double sampleRate, int)
{
    sr = sampleRate;
    reset();
}

void FxTubeComp::reset() noexcept
{
    fastRedDb = 0.0f;
    slowRedDb = 0.0f;
    reductionDb = 0.0f;
}

void FxTubeComp::process (float* left, float* right, int n, const float* p,
                          const float*, const float*, const FxContext&)
{
    const float g0 = dbToGain (p[1]);
    const float w = p[2] / 100.0f;
    const float mix = p[3] / 100.0f, dry = 1.0f - mix;
    const float push = 0.4f * p[0]; // PEAK RED moves the signal up to 40 dB against 0 dB
    const float fastUp = coefFor (0.010f, sr), fastDown = coefFor (0.060f, sr);
    const float slowUp = coefFor (0.300f, sr), slowDown = coefFor (1.5f, sr);

    float most = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        const float level = toDb (peakOf (left[i], right[i])) + push;
        // PEAK RED 40 adds 16 dB, so a peak at -10 dB counts as +6 and asks for 0.75 * 6 = 4.5 dB
        // of reduction.
        const float desired = level > 0.0f ? 0.75f * level : 0.0f; // 4:1 above 0 dB
        fastRedDb = smoothToward (fastRedDb, desired, fastRedDb < desired ? fastUp : fastDown);
        // Follows the fast stage just updated above, not the level itself, so short peaks hardly
        // charge it while long loud passages do. It then takes 1.5 s to let go.
        slowRedDb = smoothToward (slowRedDb, fastRedDb, fastRedDb > slowRedDb ? slowUp : slowDown);
        // The slow memory holds the reduction after loud passages: the opto's programme-dependent release.
        reductionDb = std::max (0.6f * slowRedDb, fastRedDb);
        most = std::max (most, reductionDb);

        const float g = redToGain (reductionDb) * g0;
        for (float* s : { left + i, right + i })
        {
            // The squared term adds even harmonics and the cubed one odd harmonics. At WARMTH 30,
            // a sample of 0.5 becomes 0.5 + 0.01875 - 0.003 = 0.51575.
            float y = *s * g;
            if (w > 0.0f)
                y = y + 0.25f * w * y * y - 0.08f * w * y * y * y;
            *s = *s * dry + y * mix;
        }
    }
    setReadout (most);
}

//==============================================================================
void FxLoudness::prepare (double sampleRate, int)
{
    sr = sampleRate;
    // An approximation of the BS.1770 weighting; the filters' setting includes the rate, so a
    // rate change recomputes them.
    shelf.set (Biquad::HighShelf, sr, 1500.0, 4.0, 0.707);
    highPass.set (Biquad::HighPass, sr, 38.0, 0.0, 0.5);
    reset();
}

void FxLoudness::reset() noexcept
{
    // A NaN in the mean square would hold the gain where it is for good.
    shelf.clearState();
    highPass.clearState();
    // This start value reads as about -60.7, under the -55 limit in process, so the gain waits for
    // real signal after a reset.
    meanSquare = 1.0e-6;
    gainDb = 0.0f;
}

void FxLoudness::process (float* left, float* right, int n, const float* p,
                          const float*, const float*, const FxContext&)
{
    // Measure on weighted copies; the audio itself only receives the gain.
    const double msCoef = std::exp (-1.0 / (3.0 * sr));
    for (int i = 0; i < n; ++i)
    {
        const double l = shelf.process (highPass.process (left[i], 0), 0);
        const double r = shelf.process (highPass.process (right[i], 1), 1);
        const double power = l * l + r * r;
        meanSquare = (meanSquare - power) * msCoef + power;
    }

    // The small addend keeps the logarithm away from zero. A mean square of 0.01 gives -20 - 0.691
    // = -20.7.
    const double loudness = 10.0 * std::log10 (meanSquare + 1.0e-12) - 0.691;
    if (loudness > -55.0) // at or below, silence: the gain holds
    {
        // Boost stops at MAX GAIN and cut at 24 dB: with TARGET -16 and a loudness of -30, the
        // wanted 14 dB is held to a MAX GAIN of 12.
        const float wanted = std::max (-24.0f, std::min ((float) (p[0] - loudness), p[1]));
        // The step depends on the block length, so two blocks of n samples move the gain as far as
        // one of 2n towards the same goal. SPEED is the time constant in seconds.
        const float a = (float) std::exp (-(double) n / (sr * p[2]));
        gainDb = (wanted - gainDb) * (1.0f - a) + gainDb;
    }

    const float g = dbToGain (gainDb);
    juce::FloatVectorOperations::multiply (left, g, n);
    juce::FloatVectorOperations::multiply (right, g, n);
    setReadout (gainDb);
}

//==============================================================================
void FxCompSC::prepare (double sampleRate, int)
{
    sr = compRate = sampleRate;
    reset();
}

void FxCompSC::reset() noexcept
{
    levelEnvDb = -120.0f;
    gainChangeDb = 0.0f;
}

void FxCompSC::process (float* left, float* right, int n, const float* p,
                        const float* scLeft, const float* scRight, const FxContext&)
{
    const float* keyL = scLeft != nullptr ? scLeft : left;
    const float* keyR = scRight != nullptr ? scRight : right;

    const float makeup = dbToGain (p[4]);
    const float color = p[6] / 100.0f;
    const float attack = coefFor (msTime (p[2], 0.05f), compRate);
    const float release = coefFor (msTime (p[3], 5.0f), compRate);
    blockMinDb = 0.0f;

    for (int i = 0; i < n; ++i)
    {
        const float level = toDb (peakOf (keyL[i], keyR[i]));
        levelEnvDb = smoothToward (levelEnvDb, level, level > levelEnvDb ? attack : release);
        gainChangeDb = softKneeGain (levelEnvDb, p[0], p[5], p[1]); // KNEE 0 is a hard knee
        blockMinDb = std::min (blockMinDb, gainChangeDb);
        // The colour below is driven by this gain before MAKEUP, so it depends on the compression
        // and not on the output level. At a gain of 0.8 the amount is 3 * 0.2 = 0.6 of full.
        const float G = dbToGain (gainChangeDb);
        const float g = G * makeup;
        // Odd harmonics that grow with the reduction, full at a third of the gain lost.
        const float k = -0.15f * color * std::min (3.0f * (1.0f - G), 1.0f);

        for (float* s : { left + i, right + i })
        {
            float y = *s * g;
            if (color > 0.0f)
                y = y + k * y * y * y;
            *s = y;
        }
    }
    setReadout (blockMinDb);
}

//==============================================================================
void FxDynFilter::prepare (double sampleRate, int)
{
    sr = sampleRate;
    keyEnvelope = 0.0f;
    counter = 0;
    position = 0.0f;
    // The sections keep their coefficients; the next recomputation (at most 16 samples away)
    // brings them to the new rate.
    section1.clearState();
    section2.clearState();
}

void FxDynFilter::reset() noexcept
{
    keyEnvelope = 0.0f;
    counter = 0;
    position = 0.0f;
    // The sections were tuned for a position that no longer holds: pass signal, as a new
    // object does, until the next recomputation tunes them for the rest position.
    section1.makeIdentity();
    section2.makeIdentity();
    section1.clearState();
    section2.clearState();
}

void FxDynFilter::process (float* left, float* right, int n, const float* p,
                           const float* scLeft, const float* scRight, const FxContext&)
{
    const float* keyL = scLeft != nullptr ? scLeft : left;
    const float* keyR = scRight != nullptr ? scRight : right;

    const float envUp = coefFor (0.001f, sr), envDown = coefFor (0.050f, sr);
    const float attack = coefFor (msTime (p[4], 0.01f), sr);
    const float release = coefFor (msTime (p[5], 0.01f), sr);
    const bool lowPass = p[0] >= 0.5f;
    const int type = lowPass ? Biquad::LowPass : Biquad::HighPass;
    // Working in logarithms moves the cutoff by equal musical steps. Both frequencies must be
    // above zero, which the catalogue's lower limit of 20 ensures.
    const float lnRest = std::log (p[1]), lnActive = std::log (p[2]);

    for (int i = 0; i < n; ++i)
    {
        const float x = peakOf (keyL[i], keyR[i]);
        keyEnvelope = smoothToward (keyEnvelope, x, x > keyEnvelope ? envUp : envDown);
        // The key only decides on or off; the smoothing of position turns that into a glide, so
        // how far the key exceeds THRESH makes no difference.
        const float on = toDb (keyEnvelope) > p[3] ? 1.0f : 0.0f;
        position = smoothToward (position, on, position < on ? attack : release);

        // Retunes on every 16th sample, as exp and the filter design are too costly to run on each
        // one. The count carries across blocks, so the spacing does not depend on block size.
        if (counter >= 15)
        {
            counter = 0;
            // Halfway between REST 20000 and ACTIVE 2500 this gives about 7071 Hz, the geometric
            // mean, not 11250.
            const float fc = std::exp (lnRest + (lnActive - lnRest) * position);
            if ((lowPass && fc > 19000.0f) || (! lowPass && fc < 22.0f))
            {
                // Fully open: the sections pass the signal, their states are kept.
                section1.makeIdentity();
                section2.makeIdentity();
            }
            else
            {
                // Both sections get the same tuning and run in series, which doubles the slope of
                // a single one.
                section1.set (type, sr, fc, 0.0, 0.707);
                section2.set (type, sr, fc, 0.0, 0.707);
            }
        }
        else
        {
            ++counter;
        }

        left[i] = section2.process (section1.process (left[i], 0), 0);
        right[i] = section2.process (section1.process (right[i], 1), 1);
    }
    // Shows how far the filter has moved from REST to ACTIVE in percent, not a reduction in dB.
    setReadout (position * 100.0f);
}

//==============================================================================
void FxDucker::prepare (double sampleRate, int)
{
    sr = sampleRate;
    reset();
}

void FxDucker::reset() noexcept
{
    keyEnvelope = 0.0f;
    gain = 1.0f;
    holdCounter = 0;
}

void FxDucker::process (float* left, float* right, int n, const float* p,
                        const float* scLeft, const float* scRight, const FxContext&)
{
    const float* keyL = scLeft != nullptr ? scLeft : left;
    const float* keyR = scRight != nullptr ? scRight : right;

    const float duck = redToGain (p[1]);
    // The hold is counted in samples: 300 ms at 48000 Hz is about 14400.
    const int holdLength = (int) ((double) p[3] * 0.001 * sr);
    const float attack = coefFor (msTime (p[2], 0.01f), sr);
    const float release = coefFor (msTime (p[4], 0.01f), sr);
    const float envUp = coefFor (0.001f, sr), envDown = coefFor (0.040f, sr);

    for (int i = 0; i < n; ++i)
    {
        const float x = peakOf (keyL[i], keyR[i]);
        keyEnvelope = smoothToward (keyEnvelope, x, x > keyEnvelope ? envUp : envDown);

        const bool above = toDb (keyEnvelope) > p[0];
        if (above)
            holdCounter = holdLength;
        // The target is chosen before the count drops, and above is tested as well so that a HOLD
        // of 0 still ducks. With a length of 3, the last loud sample leaves 2, the next two
        // samples stay ducked and the third starts the release.
        const float target = (above || holdCounter > 0) ? duck : 1.0f;
        if (holdCounter > 0)
            --holdCounter;

        gain = smoothToward (gain, target, target < gain ? attack : release);
        left[i] *= gain;
        right[i] *= gain;
    }
    // Uses the gain at the end of the block, not the deepest one within it.
    setReadout (reductionOf (gain));
}

//==============================================================================
void FxDeesser::prepare (double sampleRate, int)
{
    sr = splitRate = sampleRate;
    reset();
}

void FxDeesser::reset() noexcept
{
    lowL = lowR = 0.0f;
    envelope = 0.0f;
    listen.clearState();
}

void FxDeesser::process (float* left, float* right, int n, const float* p,
                         const float*, const float*, const FxContext&)
{
    blockMaxRed = 0.0f;
    listen.set (Biquad::HighPass, splitRate, p[0], 0.0, 0.7);

    // This path leaves the split filters and the envelope untouched, so they resume from their old
    // values when LISTEN is switched off.
    if (p[3] >= 0.5f) // LISTEN: only the band being turned down
    {
        listen.processBlock (left, right, n);
        setReadout (0.0f);
        return;
    }

    // One-pole low-pass coefficient for FREQ: 6500 Hz at 48000 gives exp (-0.851), about 0.43.
    const float c = (float) std::exp (-kTwoPi * p[0] / splitRate);
    const float envUp = coefFor (0.0005f, sr), envDown = coefFor (0.060f, sr);
    const float thresh = p[1], range = p[2];

    for (int i = 0; i < n; ++i)
    {
        lowL = left[i] * (1.0f - c) + lowL * c;
        lowR = right[i] * (1.0f - c) + lowR * c;
        // The high band is whatever the low-pass left out, so low and high add up to the input
        // again and an idle de-esser does not colour the sound.
        const float highL = left[i] - lowL, highR = right[i] - lowR;
        const float detector = peakOf (highL, highR);
        envelope = smoothToward (envelope, detector, detector > envelope ? envUp : envDown);

        // A slope of 0.75 matches a 4:1 ratio: at THRESH -30, an envelope of -22 dB is 8 over and
        // gives 6 dB, limited by RANGE.
        const float red = std::max (0.0f, std::min ((toDb (envelope) - thresh) * 0.75f, range));
        blockMaxRed = std::max (blockMaxRed, red);
        // With no reduction the sample is left as it is, since recombining the bands at unity gain
        // would give the same value apart from rounding.
        if (red > 0.0f)
        {
            const float g = redToGain (red);
            left[i] = highL * g + lowL;
            right[i] = highR * g + lowR;
        }
    }
    setReadout (blockMaxRed);
}

//==============================================================================
void FxGate::prepare (double sampleRate, int)
{
    sr = sampleRate;
    // The gate object keeps its own copy of the rate, so it has to be updated together with sr.
    gate.sampleRate = sampleRate;
    gate.clearState(); // open state and hold survive a prepare
}

void FxGate::reset() noexcept
{
    gate.reset();
}

void FxGate::process (float* left, float* right, int n, const float* p,
                      const float*, const float*, const FxContext&)
{
    // Set back to unity for each block, so the readout shows the lowest gain of this block alone.
    gate.lowestGain = 1.0f;
    for (int i = 0; i < n; ++i)
        gate.process (left + i, right + i, p[0], p[1], p[2], p[3], p[4]);
    setReadout (reductionOf (gate.lowestGain));
}

} // namespace vx
