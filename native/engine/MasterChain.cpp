// The master ducker (before the input stages, from the key channels' previous block) and the
// master chain on masterBus: drive, EQ, bus compressor, imager, master inserts, look-ahead or
// live limiter, fader with dim, mono.

#include "engine/MixerEngine.h"
#include "engine/Sections.h"
#include "engine/StripDsp.h"

namespace vx
{

void MixerEngine::updateDucker (BlockState& b) noexcept
{
    float key = 0.0f;
    for (int i = 0; i < b.live; ++i)
    {
        const auto& c = *channels[(size_t) i];
        if (c.params.on (ch::duckKey))
            key = std::max (key, c.keyPeak);
    }

    const auto& m = masterRack;
    const double blockSeconds = b.n / rate;
    const float attack = m.get (ms::duckAttack), release = m.get (ms::duckRelease);
    const double attackSeconds = attack > 1.0f ? attack * 0.001 : 0.001;
    const double releaseSeconds = release > 20.0f ? release * 0.001 : 0.02;
    const float target = m.on (ms::duckEnabled) && toDb (key) > m.get (ms::duckThreshold) ? 1.0f : 0.0f;
    const double t = target > duckEnv ? attackSeconds : releaseSeconds;
    duckEnv = (float) ((duckEnv - target) * std::exp (-blockSeconds / t) + target);

    duckGain = dbToGain (-m.get (ms::duckAmount) * duckEnv);
    duckGainDb = toDb (duckGain);
}

VX_KERNEL void MixerEngine::runMasterChain (BlockState& b) noexcept
{
    const int n = b.n;
    if (n <= 0)
        return;
    float* x = masterBus.getWritePointer (0);
    float* y = masterBus.getWritePointer (1);
    const auto& m = masterRack;
    const double sr = rate;

    // A NaN or infinity from a channel, bus, pad or the player would poison every state of the
    // chain for good: such a block is dropped before it reaches them.
    if (anyNonFinite (x, n) || anyNonFinite (y, n))
    {
        juce::FloatVectorOperations::clear (x, n);
        juce::FloatVectorOperations::clear (y, n);
        nanResetCount.fetch_add (1);
    }

    // Block set-up.
    const float driveAmount = m.get (ms::warmVintageAnalogDrive) / 100.0f;
    const float driveMix = driveWet (driveAmount);

    const bool eqOn = m.on (ms::eqEnabled);
    masterEq[0].set (Biquad::LowShelf, sr, 100.0, eqOn ? m.get (ms::eqLow) : 0.0f, 0.707);
    masterEq[1].set (Biquad::Peak, sr, 400.0, eqOn ? m.get (ms::eqLowMid) : 0.0f, 0.8);
    masterEq[2].set (Biquad::Peak, sr, 3000.0, eqOn ? m.get (ms::eqHighMid) : 0.0f, 0.8);
    masterEq[3].set (Biquad::HighShelf, sr, 10000.0, eqOn ? m.get (ms::eqHigh) : 0.0f, 0.707);

    const bool compOn = m.on (ms::compBussEnabled);
    const float makeup = compOn ? dbToGain (m.get (ms::compMakeup)) : 1.0f;
    const float compAttack = m.get (ms::compAttack), compRelease = m.get (ms::compRelease);
    const float attackSeconds = compAttack > 0.05f ? compAttack * 0.001f : 5.0e-5f;
    const float releaseSeconds = compRelease > 5.0f ? compRelease * 0.001f : 0.005f;
    const float compRateF = (float) masterCompRate;
    const float compAttackCoef = std::exp (-1.0f / (attackSeconds * compRateF));
    const float compReleaseCoef = std::exp (-1.0f / (releaseSeconds * compRateF));
    const float compThreshold = m.get (ms::compThreshold);
    const float compRatio = m.get (ms::compRatio);

    const bool imagerOn = m.on (ms::imagerEnabled);
    const float width = imagerOn ? m.get (ms::stereoWidth) / 100.0f : 1.0f;
    const double corner = imagerOn ? m.get (ms::bassMonoFreq) : 10.0;
    imagerHp[0].set (Biquad::HighPass, sr, corner, 0.0, 0.707);
    imagerHp[1].set (Biquad::HighPass, sr, corner, 0.0, 0.707);

    const bool limOn = m.on (ms::limiterEnabled);
    const bool live = m.on (ms::liveMode);
    const float ceiling = dbToGain (m.get (ms::limiterCeiling));
    const float limRelease = m.get (ms::limiterRelease);
    const float releaseCoef = std::exp (-1.0f / ((float) sr * (limRelease > 1.0f ? limRelease * 0.001f : 0.001f)));

    float faderTarget = dbToGain (m.get (ms::masterFader));
    if (m.on (ms::dim))
        faderTarget *= 0.1f;
    const bool mono = m.on (ms::mono);

    float lowestGr = 0.0f;
    float lowestLimGain = 1.0f;

    // First pass: drive, EQ, compressor with makeup, imager, each over the whole block (the
    // same operations on every sample as one loop through all of them would do). Sections at
    // 0 dB with their state died away are skipped; the imager's filters always run, at 10 Hz
    // while it is off.
    if (driveAmount > 0.0f)
        for (int i = 0; i < n; ++i)
        {
            x[i] = drive (x[i], driveMix);
            y[i] = drive (y[i], driveMix);
        }
    Biquad* eq[4] = { &masterEq[0], &masterEq[1], &masterEq[2], &masterEq[3] };
    runCascadeStereo (eq, 4, x, y, n);
    if (compOn)
    {
        float env = masterCompEnvDb;
        forEachLevelChunk (x, y, n, [&] (float* cl, float* cr, float* work, int m) {
            for (int i = 0; i < m; ++i)
            {
                const float ldB = work[i];
                env = (env - ldB) * (env < ldB ? compAttackCoef : compReleaseCoef) + ldB;
                work[i] = env;
            }
            for (int i = 0; i < m; ++i)
            {
                const float gr = softKneeGain (work[i], compThreshold, 6.0f, compRatio);
                lowestGr = std::min (lowestGr, gr);
                const float g = dbToGainFast (gr);
                cl[i] = cl[i] * g * makeup;
                cr[i] = cr[i] * g * makeup;
            }
        });
        masterCompEnvDb = env;
    }
    for (int i = 0; i < n; ++i)
    {
        const float l = x[i], r = y[i];
        const float mid = (l + r) * 0.5f;
        float side = (l - r) * 0.5f;
        side = imagerHp[1].process (imagerHp[0].process (side, 0), 0) * width;
        x[i] = mid + side;
        y[i] = mid - side;
    }

    // Master inserts.
    for (auto& slot : masterInserts)
        runInsert (slot, x, y, n, threads[0]);

    // An insert (or the first pass) that produced non-finite samples: drop the block and
    // clear what it went through, so that the limiter never sees it and the chain recovers.
    if (anyNonFinite (x, n) || anyNonFinite (y, n))
    {
        juce::FloatVectorOperations::clear (x, n);
        juce::FloatVectorOperations::clear (y, n);
        for (auto& f : masterEq)
            f.clearState();
        for (auto& f : imagerHp)
            f.clearState();
        masterCompEnvDb = -120.0f;
        for (auto& slot : masterInserts)
            slot.clearState();
        nanResetCount.fetch_add (1);
    }

    // Second pass: limiter, fader and dim ramp, mono.
    const int len = limLength;
    float* ringL = limRingL.data();
    float* ringR = limRingR.data();
    const float g0 = masterGain;
    const float faderStep = (faderTarget - g0) / (float) n;
    for (int i = 0; i < n; ++i)
    {
        float l = x[i], r = y[i];
        const float peak = std::max (std::abs (l), std::abs (r));
        const float demand = peak > ceiling ? ceiling / peak : 1.0f;
        if (limOn && live)
        {
            limLiveGain = demand < limLiveGain ? demand : (limLiveGain - demand) * releaseCoef + demand;
            // The look-ahead rings keep running, so leaving live mode does not replay old audio.
            ringL[limIndex] = l;
            ringR[limIndex] = r;
            limLowestDemand.push (demand);
            limIndex = limIndex + 1 < len ? limIndex + 1 : 0;
            l = std::clamp (l * limLiveGain, -ceiling, ceiling);
            r = std::clamp (r * limLiveGain, -ceiling, ceiling);
            lowestLimGain = std::min (lowestLimGain, limLiveGain);
        }
        else
        {
            const float dl = ringL[limIndex], dr = ringR[limIndex];
            ringL[limIndex] = l;
            ringR[limIndex] = r;
            limIndex = limIndex + 1 < len ? limIndex + 1 : 0;
            const float lowest = limLowestDemand.push (demand);
            limSmoothed = (limSmoothed - lowest) * (limSmoothed > lowest ? limAttackCoef : releaseCoef) + lowest;
            l = dl;
            r = dr;
            if (limOn)
            {
                l = std::clamp (l * limSmoothed, -ceiling, ceiling);
                r = std::clamp (r * limSmoothed, -ceiling, ceiling);
                lowestLimGain = std::min (lowestLimGain, limSmoothed);
            }
        }

        const float gi = g0 + (float) (i + 1) * faderStep;
        l *= gi;
        r *= gi;
        if (mono)
            l = r = (l + r) * 0.5f;
        x[i] = l;
        y[i] = r;
    }
    masterGain = faderTarget;

    masterCompGr = compOn ? lowestGr : 0.0f;
    masterLimiterGr = limOn ? toDb (lowestLimGain) : 0.0f;
}

} // namespace vx
