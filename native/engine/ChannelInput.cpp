// Stage A of a channel strip: gain, polarity, drive, fixed filters, the reorderable chain of
// gate, EQ, compressor, de-esser and insert slots, mono/stereo result, width, the non-finite
// guard, delay compensation, sync delay and the pre-fader meters.
//
// Touches only its own channel, its slots, the given thread context and read-only engine data,
// so stages of different channels may run on different threads at once.

#include "engine/MixerEngine.h"
#include "engine/Sections.h"
#include "engine/StripDsp.h"

#include <chrono>

namespace vx
{

namespace
{
constexpr double kPi = 3.14159265358979323846;

// Read from a steady clock, so setting the system time cannot distort a measurement. The value has
// meaning only as a difference between two calls.
double nowMicros() noexcept
{
    using namespace std::chrono;
    return (double) duration_cast<nanoseconds> (steady_clock::now().time_since_epoch()).count() * 0.001;
}

// Types whose slot turns a mono source into a real stereo signal.
bool makesStereo (int type) noexcept
{
    // A mono source that passes through one of these types keeps its two sides at the end of
    // stageA; after any other type they are averaged back to one. A new type that widens mono has
    // to be listed here, or its stereo effect is folded away.
    switch (type)
    {
        case 7: case 24: case 25: case 26: case 28: case 30: case 31: case 32:
        case 33: case 34: case 41: case 45: case 47: case 54:
            return true;
        default:
            return false;
    }
}

} // namespace

// Polarity is carried as the sign of the gain, so switching it ramps the gain through zero over
// one block instead of flipping the waveform at once.
float MixerEngine::Channel::inputGainTarget() const noexcept
{
    const float g = dbToGain (params.get (ch::gain));
    return params.on (ch::polarity) ? -g : g;
}

// Needs inL and inR set for this block, as well as pdcTarget and jobMultitrack, which the audio
// callback settles before the input stages start. The work is done in place in the channel's
// buffer, and the envelopes, filters and delay lines carry their state from block to block.
VX_KERNEL void MixerEngine::stageA (Channel& c, int n, ThreadCtx& ctx) noexcept
{
    const double t0 = nowMicros();
    const bool hasIn = c.inL != nullptr;
    publish (c.hasInput, hasIn);
    if (! hasIn || n <= 0)
    {
        publish (c.inputRms, 0.0f);
        publish (c.postFaderRms, 0.0f);
        publish (c.preFaderRms, 0.0f);
        publish (c.gateOpen, false);
        publish (c.dspMicros, 0.0f);
        // A lost input is silence for the ducker key, not its last level.
        c.keyPeak = 0.0f;
        // Later steps read this buffer, which would otherwise still hold the last block that had
        // an input.
        c.buffer.clear();
        return;
    }

    const auto& p = c.params;
    const bool isBus = c.isBus();
    // A mono source leaves R unused until an insert slot runs; up to then the sections work on L
    // alone.
    const bool monoSource = c.inR == nullptr;
    float* L = c.buffer.getWritePointer (0);
    float* R = c.buffer.getWritePointer (1);

    // 2-4: input gain ramp (with polarity), drive, input meter.
    {
        const float g = c.inputGainTarget();
        const float g0 = c.lastInputGain.load (std::memory_order_relaxed);
        // The ramp lands exactly on the target at the last sample: from 0.5 to 1.0 over 4 samples
        // the gains are 0.625, 0.75, 0.875 and 1.0. The next block then starts from that value
        // without a step.
        const float step = (g - g0) / (float) n;
        // Buses get no drive, as their channels have already been through it. A setting of 50
        // gives d = 0.25, and at 0 the samples skip the drive function.
        const float d = isBus ? 0.0f : masterRack.get (ms::warmVintageAnalogDrive) * 0.005f;
        const float w = driveWet (d);

        for (int k = 0; k < n; ++k)
        {
            const float gk = g0 + (float) (k + 1) * step;
            const float x = c.inL[k] * gk;
            L[k] = d > 0.0f ? drive (x, w) : x;
        }
        if (monoSource)
            juce::FloatVectorOperations::clear (R, n);
        else
            for (int k = 0; k < n; ++k)
            {
                const float x = c.inR[k] * (g0 + (float) (k + 1) * step);
                R[k] = d > 0.0f ? drive (x, w) : x;
            }
        publish (c.lastInputGain, g);

        // The input meter reads the left side, after gain and drive but before the filters.
        raisePeak (c.inputPeak, blockPeak (L, n));
        publish (c.inputRms, blockRms (L, n));
    }

    // 5: fixed filters and EQ coefficients.
    const double sr = rate;
    // A filter that is switched off gets identity coefficients, so the two runSection calls below
    // need no condition of their own.
    if (p.on (ch::hpf))
        c.hpfFilter.set (Biquad::HighPass, sr, p.get (ch::hpfFreq), 0.0, 0.707);
    else
        c.hpfFilter.makeIdentity();
    if (p.on (ch::lpf))
        c.lpfFilter.set (Biquad::LowPass, sr, p.get (ch::lpfFreq), 0.0, 0.707);
    else
        c.lpfFilter.makeIdentity();
    const bool eqOn = p.on (ch::eqEnabled);
    // Only the mid band has an adjustable frequency. With the EQ off the bands are set to 0 dB,
    // which is flat, and the chain skips them as well.
    c.eqLowFilter.set (Biquad::LowShelf, sr, 80.0, eqOn ? p.get (ch::eqLow) : 0.0f, 0.707);
    c.eqMidFilter.set (Biquad::Peak, sr, p.get (ch::eqMidFreq), eqOn ? p.get (ch::eqMid) : 0.0f, 1.0);
    c.eqHighFilter.set (Biquad::HighShelf, sr, 12000.0, eqOn ? p.get (ch::eqHigh) : 0.0f, 0.707);

    runSection (c.hpfFilter, L, monoSource ? nullptr : R, n);
    runSection (c.lpfFilter, L, monoSource ? nullptr : R, n);

    // 6: per-block constants of the dynamics.
    c.gateMinGain = 1.0f;
    // These extremes start each block at no reduction, so a section that is off or idle does not
    // show the previous block's value.
    publish (c.compGrMin, 0.0f);
    publish (c.deessMaxRed, 0.0f);

    const bool gateOn = p.on (ch::gateEnabled);
    const bool compOn = p.on (ch::compEnabled);
    const bool deessOn = p.on (ch::deessEnabled);

    const float gateAttack = p.get (ch::gateAttack), gateRelease = p.get (ch::gateRelease);
    const float gateThr = p.get (ch::gateThreshold), gateRange = p.get (ch::gateRange);
    const float gateHoldMs = p.get (ch::gateHold);
    // The floors of 0.1 ms attack and 5 ms release keep the time constants above zero, as the
    // exponents below divide by them. An attack of 1 ms at a rate of 48000 gives exp (-1 / 48),
    // about 0.979 per sample.
    const float gAttackT = gateAttack > 0.1f ? gateAttack * 0.001f : 0.0001f;
    const float gReleaseT = gateRelease > 5.0f ? gateRelease * 0.001f : 0.005f;
    const float gRate = (float) c.gateRate;
    const float gAttackCoef = std::exp (-1.0f / (gAttackT * gRate));
    const float gReleaseCoef = std::exp (-1.0f / (gReleaseT * gRate));
    const float gEnvCoef = std::exp (-1.0f / (gRate * 0.01f));
    const float gOpenThr = dbToGain (gateThr);
    // The gate closes 4 dB below the level that opens it, so a signal hovering around the
    // threshold does not make it chatter.
    const float gCloseThr = dbToGain (gateThr - 4.0f);
    // A range of 20 dB leaves a closed gain of 0.1; from 90 dB upwards the gate closes to full
    // silence.
    const float gClosedGain = gateRange >= 90.0f ? 0.0f : std::pow (10.0f, -gateRange / 20.0f);
    // A hold of 50 ms at a rate of 48000 is 2400 samples.
    const int gHoldSamples = (int) (c.gateRate * gateHoldMs * 0.001);

    const float compAttack = p.get (ch::compAttack), compRelease = p.get (ch::compRelease);
    const float cAttackT = compAttack > 0.05f ? compAttack * 0.001f : 0.00005f;
    const float cReleaseT = compRelease > 5.0f ? compRelease * 0.001f : 0.005f;
    const float cRate = (float) c.compRate;
    const float cAttackCoef = std::exp (-1.0f / (cAttackT * cRate));
    const float cReleaseCoef = std::exp (-1.0f / (cReleaseT * cRate));
    const float cThr = p.get (ch::compThreshold);
    // Gain change in dB for each dB above the threshold: a ratio of 4 gives -0.75, so 8 dB over is
    // turned down by 6 dB. A ratio of 1 gives 0.
    const float cSlope = 1.0f / p.get (ch::compRatio) - 1.0f;
    const float cMakeup = dbToGain (p.get (ch::compMakeup));

    // 7: the processing chain in the channel's order.
    bool stereoSoFar = ! monoSource;
    bool anySlotRan = false, stereoSlotRan = false;
    for (int pos = 0; pos < 12; ++pos)
    {
        // Values 0 to 3 pick the built-in sections and 4 to 11 the eight insert slots; any other
        // value does nothing at that position.
        const int s = c.insertOrder[pos].load (std::memory_order_relaxed);
        if (s == 0) // gate
        {
            if (! gateOn)
            {
                // A disabled gate counts as open, both for the readout and as the state it resumes
                // from when it is enabled again.
                c.gateIsOpen = true;
                continue;
            }
            float env = c.gateEnv, gain = c.gateGain, minGain = c.gateMinGain;
            int hold = c.gateHoldLeft;
            bool open = c.gateIsOpen;
            for (int k = 0; k < n; ++k)
            {
                // Both sides share one detector, the louder of the two, and get the same gain, so
                // gating does not shift the stereo image.
                float level = std::abs (L[k]);
                if (stereoSoFar)
                    level = std::max (level, std::abs (R[k]));
                // The envelope jumps up to a louder sample at once and decays with a time constant
                // of 10 ms, which carries it across the zero crossings of the waveform.
                env = level > env ? level : env * gEnvCoef;
                if (env > gOpenThr)
                {
                    open = true;
                    hold = gHoldSamples;
                }
                else if (env < gCloseThr)
                {
                    // The hold runs down only while the envelope is below the closing threshold.
                    // Between the two thresholds nothing changes: opening at -40 dB and closing at
                    // -44 dB, a gate at -42 dB stays as it was.
                    if (hold < 1)
                        open = false;
                    else
                        --hold;
                }
                const float target = open ? 1.0f : gClosedGain;
                // One-pole glide towards the target, at the attack rate while the gain rises and
                // at the release rate while it falls.
                gain = (gain - target) * (gain < target ? gAttackCoef : gReleaseCoef) + target;
                minGain = std::min (minGain, gain);
                L[k] *= gain;
                if (stereoSoFar)
                    R[k] *= gain;
            }
            c.gateEnv = env;
            c.gateGain = gain;
            c.gateMinGain = minGain;
            c.gateHoldLeft = hold;
            c.gateIsOpen = open;
        }
        else if (s == 1) // EQ
        {
            if (! eqOn)
                continue;
            float* r = stereoSoFar ? R : nullptr;
            runSection (c.eqLowFilter, L, r, n);
            runSection (c.eqMidFilter, L, r, n);
            runSection (c.eqHighFilter, L, r, n);
        }
        else if (s == 2) // compressor
        {
            if (! compOn)
                continue;
            float env = c.compEnvDb, grDb = c.compGrDb, grMin = c.compGrMin.load (std::memory_order_relaxed);
            for (int k = 0; k < n; ++k)
            {
                float level = std::abs (L[k]);
                if (stereoSoFar)
                    level = std::max (level, std::abs (R[k]));
                const float ldB = toDbFast (level);
                // The smoothing works on the level in dB, so attack and release times describe how
                // fast the level in dB is followed.
                env = (env - ldB) * (env < ldB ? cAttackCoef : cReleaseCoef) + ldB;
                const float over = env - cThr;
                float gain = 1.0f;
                if (over < -2.0f)
                {
                    grDb = 0.0f;
                    grMin = std::min (grMin, 0.0f);
                }
                else
                {
                    // Soft knee of 4 dB centred on the threshold. With a slope of -0.75 it gives 0
                    // dB at 2 dB below, -0.375 dB at the threshold and -1.5 dB at 2 dB above,
                    // where it meets the straight line (-0.75 * 2) without a jump.
                    const float r = over <= 2.0f ? cSlope * (over + 2.0f) * (over + 2.0f) / 8.0f : cSlope * over;
                    grDb = r;
                    grMin = std::min (grMin, r);
                    gain = dbToGainFast (r);
                }
                // Makeup also applies below the knee, where the gain is 1, so quiet passages are
                // raised by the full makeup.
                L[k] *= gain * cMakeup;
                if (stereoSoFar)
                    R[k] *= gain * cMakeup;
            }
            c.compEnvDb = env;
            c.compGrDb = grDb;
            publish (c.compGrMin, grMin);
        }
        else if (s == 3) // de-esser
        {
            if (! deessOn)
                continue;
            const float dRate = (float) c.deessRate;
            // Coefficient of a one-pole low-pass at the de-esser frequency. What remains after
            // subtracting its output is the high band, which serves as detector and as the part to
            // turn down.
            const float split = std::exp (-2.0f * (float) kPi * p.get (ch::deessFreq) / dRate);
            const float fastCoef = std::exp (-1.0f / (dRate * 0.0005f));
            const float slowCoef = std::exp (-1.0f / (dRate * 0.06f));
            const float thr = p.get (ch::deessThreshold), range = p.get (ch::deessRange);
            float lowL = c.deessLowL, lowR = c.deessLowR, env = c.deessEnv, maxRed = c.deessMaxRed.load (std::memory_order_relaxed);
            for (int k = 0; k < n; ++k)
            {
                lowL = L[k] * (1.0f - split) + lowL * split;
                float det = std::abs (L[k] - lowL);
                if (stereoSoFar)
                {
                    lowR = R[k] * (1.0f - split) + lowR * split;
                    det = std::max (det, std::abs (R[k] - lowR));
                }
                env = (env - det) * (det > env ? fastCoef : slowCoef) + det;
                // Each dB over the threshold takes 0.75 dB off, up to the range: 8 dB over asks
                // for 6 dB, which a range of 4 limits to 4.
                const float red = std::clamp ((toDb (env) - thr) * 0.75f, 0.0f, range);
                maxRed = std::max (maxRed, red);
                if (red > 0.0f)
                {
                    const float g = redToGain (red);
                    // Only the high band is scaled and the low band is added back unchanged. With
                    // a gain of 1 the two add up to the input again, so skipping this step at zero
                    // reduction causes no jump.
                    L[k] = (L[k] - lowL) * g + lowL;
                    if (stereoSoFar)
                        R[k] = (R[k] - lowR) * g + lowR;
                }
            }
            c.deessLowL = lowL;
            c.deessLowR = lowR;
            c.deessEnv = env;
            publish (c.deessMaxRed, maxRed);
        }
        else if (s >= 4 && s <= 11) // insert slot
        {
            InsertSlot& slot = c.inserts[s - 4];
            const int type = slot.type.load (std::memory_order_relaxed);
            if (! slot.on.load (std::memory_order_relaxed) || type == 0)
                continue;
            // Slots work on two sides, so a source that is still mono enters the first one with L
            // on both. Sections later in the order then process L and R.
            if (! stereoSoFar)
                juce::FloatVectorOperations::copy (R, L, n);
            runInsert (slot, L, R, n, ctx);
            stereoSoFar = true;
            anySlotRan = true;
            stereoSlotRan = stereoSlotRan || makesStereo (type);
        }
    }

    // 8: mono or stereo result.
    bool isStereo = true;
    // When no widening slot has run, a mono source goes back to one signal. After a slot the two
    // sides are averaged, 0.4 and 0.2 becoming 0.3; without one, R still holds the zeros from the
    // input step and is simply overwritten with L.
    if (monoSource && ! stereoSlotRan)
    {
        if (anySlotRan)
        {
            juce::FloatVectorOperations::add (L, R, n);
            juce::FloatVectorOperations::multiply (L, 0.5f, n);
        }
        juce::FloatVectorOperations::copy (R, L, n);
        isStereo = false;
    }
    publish (c.stereo, isStereo);

    // 9: width.
    if (isStereo)
    {
        const float w = p.get (ch::width) / 100.0f;
        // A width of 100 leaves the signal alone, 0 makes it mono and 200 doubles the side part.
        // At 50, L = 0.8 and R = 0.4 give mid 0.6 and side 0.1, so 0.7 and 0.5.
        if (std::abs (w - 1.0f) > 0.001f)
            for (int k = 0; k < n; ++k)
            {
                const float mid = (L[k] + R[k]) * 0.5f;
                const float side = (L[k] - R[k]) * 0.5f * w;
                L[k] = mid + side;
                R[k] = mid - side;
            }
    }

    // 10: non-finite guard. Every sample is checked (a NaN inside the block is as harmful as
    // one at its edges), and the states the bad samples went through are cleared too, so the
    // next clean block comes out clean instead of the channel staying silent.
    if (anyNonFinite (L, n) || anyNonFinite (R, n))
    {
        // One bad side silences both. This has to come before the delay lines, which would
        // otherwise store the bad samples and play them back in later blocks.
        juce::FloatVectorOperations::clear (L, n);
        juce::FloatVectorOperations::clear (R, n);
        c.clearInputState();
        nanResetCount.fetch_add (1);
    }

    // 11: delay compensation, input channels only. The lines are written in every block, so
    // switching compensation on delays recent audio rather than replaying what was left in them.
    if (isBus)
    {
        publish (c.pdcDelay, 0);
    }
    else
    {
        // Each channel waits for what it lacks to the slowest one: with a target of 256 and 100
        // samples of its own latency it is delayed by 156. With compensation off the target is 0,
        // and the clamp turns the negative difference into no delay.
        int d = p.on (ch::pdcBypass) ? 0 : pdcTarget - c.insertLatency();
        d = std::clamp (d, 0, kPdcMaxDelay);
        publish (c.pdcDelay, d);
        auto& lineL = c.pdcLineL;
        auto& lineR = c.pdcLineR;
        if (d > 0)
            for (int k = 0; k < n; ++k)
            {
                lineL.push (L[k]);
                lineR.push (R[k]);
                // The sample has been pushed already, so tap 1 is the current one and a delay of d
                // reads at d + 1.
                L[k] = lineL.tap (d + 1);
                R[k] = lineR.tap (d + 1);
            }
        else
        {
            lineL.pushBlock (L, n);
            lineR.pushBlock (R, n);
        }
    }

    // 12: sync delay with a 20 ms crossfade on changes.
    {
        const int lineLen = (int) c.syncLineL.data.size();
        int target = (int) std::lround (p.get (ch::syncDelay) * 0.001 * rate);
        // Two less than the line's length, because the reads below add 1 to the delay. A line
        // without data gives a delay of 0.
        target = std::clamp (target, 0, std::max (0, lineLen - 2));
        // At least one sample, as the crossfade divides by this length.
        const int fadeLen = std::max (1, (int) (rate * 0.02));
        if (target != c.syncCurrent)
        {
            // The target is worked out afresh in each block, so a change held back here is taken
            // up by the first block that begins after the crossfade has ended.
            if (c.syncFadeLeft > 0)
                target = c.syncCurrent; // the change waits for the running crossfade
            else
            {
                c.syncPrevious = c.syncCurrent;
                c.syncCurrent = target;
                c.syncFadeLeft = fadeLen;
            }
        }
        publish (c.syncDelaySamples, c.syncCurrent);

        auto& sl = c.syncLineL;
        auto& sr2 = c.syncLineR;
        // With no delay and no crossfade the audio passes untouched, but the lines are still
        // filled, so a delay set later finds recent audio in them.
        if (c.syncFadeLeft == 0 && c.syncCurrent == 0)
        {
            sl.pushBlock (L, n);
            sr2.pushBlock (R, n);
        }
        else
        {
            const int prev = c.syncPrevious + 1, cur = c.syncCurrent + 1;
            int fadeLeft = c.syncFadeLeft;
            for (int k = 0; k < n; ++k)
            {
                sl.push (L[k]);
                sr2.push (R[k]);
                if (fadeLeft > 0)
                {
                    // The weight of the old position falls from 1 towards 0, over 960 samples at a
                    // rate of 48000. The fade may span several blocks, which is why the count is
                    // kept in the channel.
                    const float f = (float) fadeLeft / (float) fadeLen;
                    L[k] = sl.tap (prev) * f + sl.tap (cur) * (1.0f - f);
                    R[k] = sr2.tap (prev) * f + sr2.tap (cur) * (1.0f - f);
                    --fadeLeft;
                }
                else if (cur > 1)
                {
                    L[k] = sl.tap (cur);
                    R[k] = sr2.tap (cur);
                }
            }
            c.syncFadeLeft = fadeLeft;
        }
    }

    // 13: pre-fader meter and ducker key.
    const float peak = blockPeak (L, n);
    raisePeak (c.preFaderPeak, peak);
    publish (c.preFaderRms, blockRms (L, n));
    c.keyPeak = peak;

    // 14: multitrack (the writer's own thread writes the file).
    if (jobMultitrack && c.multitrackWriter != nullptr)
        c.multitrackWriter->write (c.buffer.getArrayOfReadPointers(), n);

    // 15: readouts.
    publish (c.gateOpen, c.gateIsOpen);
    publish (c.gateGr, toDb (c.gateMinGain));
    // The compressor's value is already a negative gain in dB, while the de-esser counts its
    // reduction as a positive number; the sign change below makes both readouts agree.
    publish (c.compGr, compOn ? c.compGrMin.load (std::memory_order_relaxed) : 0.0f);
    publish (c.deessGr, deessOn ? -c.deessMaxRed.load (std::memory_order_relaxed) : 0.0f);

    // The time covers the whole stage, including its insert slots and the hand-over to the
    // multitrack writer.
    publish (c.dspMicros, (float) (nowMicros() - t0));
}

} // namespace vx
