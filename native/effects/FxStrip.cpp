#include "effects/FxStrip.h"

#include <algorithm>
#include <cmath>

namespace vx
{

namespace
{
constexpr double kTwoPi = 6.283185307179586476925;

inline float coefFor (float seconds, double sampleRate) noexcept
{
    return smoothCoef (seconds, (float) sampleRate);
}

inline float peakOf (float a, float b) noexcept { return std::max (std::abs (a), std::abs (b)); }
} // namespace

//==============================================================================
void FxChannelStrip::prepare (double sampleRate, int)
{
    sr = compRate = essRate = sampleRate;
    gate.sampleRate = sampleRate;
    gate.clearState(); // open state and hold survive a prepare
    clearStages();
}

void FxChannelStrip::reset() noexcept
{
    gate.reset(); // after bad audio the gate comes fully to rest
    clearStages();
}

void FxChannelStrip::clearStages() noexcept
{
    compEnvDb = -120.0f;
    compGainDb = 0.0f;
    essLowL = essLowR = 0.0f;
    essEnvelope = 0.0f;
    highPass.clearState();
    body.clearState();
    presence.clearState();
}

void FxChannelStrip::process (float* left, float* right, int n, const float* p,
                              const float*, const float*, const FxContext&)
{
    highPass.set (Biquad::HighPass, sr, p[0], 0.0, 0.707);
    body.set (Biquad::LowShelf, sr, 150.0, p[4], 0.7);
    presence.set (Biquad::Peak, sr, 4000.0, p[5], 0.8);
    const float output = dbToGain (p[7]);
    compBlockMinDb = 0.0f;

    // -90 (the control's bottom) switches the gate off, 0 (the top) the de-esser.
    const bool gateOn = p[1] > -89.0f;
    const bool essOn = p[6] < 0.0f;

    const float compUp = coefFor (0.008f, compRate), compDown = coefFor (0.120f, compRate);
    const float essC = (float) std::exp (-kTwoPi * 6500.0 / essRate);
    const float essUp = coefFor (0.0005f, essRate), essDown = coefFor (0.060f, essRate);

    for (int i = 0; i < n; ++i)
    {
        float l = highPass.process (left[i], 0);
        float r = highPass.process (right[i], 1);

        if (gateOn)
            gate.process (&l, &r, p[1], 30.0f, 2.0f, 80.0f, 150.0f);

        const float level = toDb (peakOf (l, r));
        compEnvDb = smoothToward (compEnvDb, level, level > compEnvDb ? compUp : compDown);
        compGainDb = softKneeGain (compEnvDb, p[2], 6.0f, p[3]);
        compBlockMinDb = std::min (compBlockMinDb, compGainDb);
        const float g = dbToGain (compGainDb); // no makeup: OUTPUT serves
        l *= g;
        r *= g;

        l = presence.process (body.process (l, 0), 0);
        r = presence.process (body.process (r, 1), 1);

        if (essOn)
        {
            essLowL = l * (1.0f - essC) + essLowL * essC;
            essLowR = r * (1.0f - essC) + essLowR * essC;
            const float highL = l - essLowL, highR = r - essLowR;
            const float detector = peakOf (highL, highR);
            essEnvelope = smoothToward (essEnvelope, detector, detector > essEnvelope ? essUp : essDown);
            const float red = std::max (0.0f, std::min ((toDb (essEnvelope) - p[6]) * 0.75f, 10.0f));
            if (red > 0.0f)
            {
                const float eg = redToGain (red);
                l = highL * eg + essLowL;
                r = highR * eg + essLowR;
            }
        }

        left[i] = l * output;
        right[i] = r * output;
    }
    setReadout (compBlockMinDb);
}

//==============================================================================
FxMasterBus::FxMasterBus()
{
    // Usable before the first prepare, at the 48 kHz look-ahead.
    buildRings();
}

void FxMasterBus::buildRings()
{
    delayL.assign ((size_t) lookahead, 0.0f);
    delayR.assign ((size_t) lookahead, 0.0f);
    wantedGain.assign ((size_t) lookahead, 1.0f);
    ringPos = 0;
    limGain = 1.0f;
    limFallCoef = std::exp (-1.0f / ((float) lookahead * 0.3f));
}

void FxMasterBus::prepare (double sampleRate, int)
{
    sr = compRate = sampleRate;
    compEnvDb = -120.0f;
    compGainDb = 0.0f;

    // 1.5 ms of look-ahead, but never fewer than 8 samples.
    const auto wanted = (int) std::lround (sampleRate * 0.0015);
    lookahead = wanted < 9 ? 8 : wanted;
    buildRings();

    lowShelf.clearState();
    highShelf.clearState();
    sideHighPass.clearState();
}

void FxMasterBus::process (float* left, float* right, int n, const float* p,
                           const float*, const float*, const FxContext&)
{
    lowShelf.set (Biquad::LowShelf, sr, 100.0, p[0], 0.7);
    highShelf.set (Biquad::HighShelf, sr, 9000.0, p[1], 0.7);
    sideHighPass.set (Biquad::HighPass, sr, 150.0, 0.0, 0.707);
    const float width = p[4] / 100.0f;
    const float ceiling = dbToGain (p[5]);
    const float makeup = dbToGain (p[6]);
    const float riseCoef = coefFor (0.08f, sr);
    const float compUp = coefFor (0.030f, compRate), compDown = coefFor (0.200f, compRate);
    compBlockMinDb = 0.0f;

    for (int i = 0; i < n; ++i)
    {
        float l = highShelf.process (lowShelf.process (left[i], 0), 0);
        float r = highShelf.process (lowShelf.process (right[i], 1), 1);

        const float level = toDb (peakOf (l, r));
        compEnvDb = smoothToward (compEnvDb, level, level > compEnvDb ? compUp : compDown);
        compGainDb = softKneeGain (compEnvDb, p[2], 6.0f, p[3]);
        compBlockMinDb = std::min (compBlockMinDb, compGainDb);
        const float g = dbToGain (compGainDb) * makeup;
        l *= g;
        r *= g;

        // The side below 150 Hz goes at every width: a mono bass.
        const float side = sideHighPass.process ((l - r) * 0.5f, 0);
        const float mid = (l + r) * 0.5f;
        l = mid + width * side;
        r = mid - width * side;

        const float dl = delayL[(size_t) ringPos], dr = delayR[(size_t) ringPos];
        delayL[(size_t) ringPos] = l;
        delayR[(size_t) ringPos] = r;
        const float peak = peakOf (l, r);
        wantedGain[(size_t) ringPos] = peak > ceiling ? ceiling / peak : 1.0f;
        if (++ringPos >= lookahead)
            ringPos = 0;

        // The gain starts falling as a peak enters the ring, so it is down when the peak leaves.
        const float target = juce::FloatVectorOperations::findMinimum (wantedGain.data(), lookahead);
        limGain = (limGain - target) * (target < limGain ? limFallCoef : riseCoef) + target;

        left[i] = std::clamp (dl * limGain, -ceiling, ceiling);
        right[i] = std::clamp (dr * limGain, -ceiling, ceiling);
    }
    setReadout (compBlockMinDb);
}

void FxMasterBus::reset() noexcept
{
    compEnvDb = -120.0f;
    compGainDb = 0.0f;
    std::fill (delayL.begin(), delayL.end(), 0.0f);
    std::fill (delayR.begin(), delayR.end(), 0.0f);
    std::fill (wantedGain.begin(), wantedGain.end(), 1.0f);
    ringPos = 0;
    limGain = 1.0f;
    lowShelf.clearState();
    highShelf.clearState();
    sideHighPass.clearState();
}

int FxMasterBus::latency() const { return lookahead; }

} // namespace vx
