// Stage B of a channel strip: the sidechain key copy, pre-fader feeds (monitor send, PFL,
// pre-fader sends), pan / balance / binaural, the fader ramp with mute, solo, ducker and VCA,
// and the post-fader sums (master, groups, direct out, sends, record mix). The output strip
// works on its own channel only; the sums add into the engine-wide buses on the audio thread.

#include "engine/MixerEngine.h"
#include "engine/StripDsp.h"

namespace vx
{

namespace
{
constexpr float kPi = 3.14159265358979f;

float lawGain (int law, float x) noexcept
{
    switch (law)
    {
        case 0: return std::min (2.0f * x, 1.0f);                          // 0 dB centre
        case 2: return std::sqrt (std::sin (x * kPi * 0.5f) * x);          // -4.5 dB
        case 3: return x;                                                  // -6 dB, linear
        default: return std::sin (x * kPi * 0.5f);                         // -3 dB, constant power
    }
}

float clamp01 (float x) noexcept { return std::clamp (x, 0.0f, 1.0f); }

// A send level in per cent as a gain of at most 1, so that the pre-fader feeds of a finite
// stage-A output stay finite whatever was stored (a NaN is no level: inactive).
float atMostFull (float percent) noexcept { return std::min (percent / 100.0f, 1.0f); }
} // namespace

MixerEngine::PanGains MixerEngine::panGains (float pan, int law, int panMode, bool stereo) noexcept
{
    const float a = pan / 100.0f;
    if (stereo && panMode == 1)
    {
        if (a >= 0.0f)
            return { lawGain (law, clamp01 (1.0f - a)), 1.0f, 0.0f, lawGain (law, clamp01 (a)) };
        return { 1.0f, lawGain (law, clamp01 (1.0f + a)), lawGain (law, clamp01 (-a)), 0.0f };
    }
    if (stereo)
        return { a > 0.0f ? 1.0f - a : 1.0f, a < 0.0f ? 1.0f + a : 1.0f, 0.0f, 0.0f };
    const float p = (a + 1.0f) * 0.5f;
    return { lawGain (law, clamp01 (1.0f - p)), lawGain (law, clamp01 (p)), 0.0f, 0.0f };
}

bool MixerEngine::sendAllowed (int busIndex, int dest) noexcept
{
    if (dest < 1 || dest > 7)
        return false;
    if (busIndex < 0)
        return true;                          // input channels: every destination
    if (busIndex < 2)
        return dest <= 4 || dest == 7;        // groups: effect returns and the monitor
    return dest == 7;                         // effect returns: the monitor only
}

void MixerEngine::pushSpectrum (const float* left, const float* right, int n) noexcept
{
    vx::pushSpectrum (spectrumFifo, left, right, n);
}

void MixerEngine::stageB (Channel& c, int n, bool anySolo, bool pflMode) noexcept
{
    outputStrip (c, n, anySolo, pflMode);
    outputKey (c, n);
    outputSums (c, n, pflMode, true);
}

VX_KERNEL void MixerEngine::outputStrip (Channel& c, int n, bool anySolo, bool pflMode) noexcept
{
    if (! c.hasInput.load (std::memory_order_relaxed) || n <= 0)
        return;

    const auto& p = c.params;
    const bool isInput = ! c.isBus();
    float* L = c.buffer.getWritePointer (0);
    float* R = c.buffer.getWritePointer (1);

    // 2: the stage-A output, kept for the sidechain key and the pre-fader feeds. The key itself
    // is written with the sums: other channels' input stages may still be reading it.
    c.preFader.copyFrom (0, 0, L, n);
    c.preFader.copyFrom (1, 0, R, n);

    // 3: fader gain with mute, solo in place, ducker and VCA.
    const bool muted = p.on (ch::mute);
    const bool soloOn = p.on (ch::solo);
    float e = 0.0f;
    if (! muted && ! (anySolo && ! pflMode && isInput && ! soloOn))
        e = dbToGain (p.get (ch::fader));
    if (p.on (ch::duckTarget))
        e *= duckGain;
    const int vca = p.whole (ch::vca);
    if (vca >= 1 && vca <= 4)
        e *= masterRack.on (ms::vcaMute (vca)) ? 0.0f : dbToGain (masterRack.get (ms::vcaFader (vca)));

    // 6: sends.
    juce::AudioBuffer<float>* destBuffers[8] = { nullptr, &reverbBus, &delayBus, &harmonyBus, &chorusBus,
                                                 &grpABus, &grpBBus, &auxBus };
    c.numOutSends = 0;
    for (int k = 0; k < 8; ++k)
    {
        const int d = p.whole (ch::sendDest (k));
        const float level = p.on (ch::sendMute (k)) ? 0.0f : atMostFull (p.get (ch::sendLevel (k)));
        if (level > 0.0f && sendAllowed (c.busIndex, d))
            c.outSends[c.numOutSends++] = { destBuffers[d], level, p.on (ch::sendPre (k)) };
    }
    c.outMuted = muted;
    c.outSoloOn = soloOn;
    c.outMonitor = atMostFull (p.get (ch::monSend));

    // 4, 5, 8.1-8.2: pan and fader ramp, in place in `buffer`.
    const float pan = p.get (ch::pan);
    const int panMode = p.whole (ch::panMode);
    const float g0 = c.lastFaderGain;
    const float step = (e - g0) / (float) n;
    if (panMode == 2)
    {
        const float a = pan / 100.0f;
        const float theta = std::abs (a) * kPi * 0.5f;
        const float s = std::sin (theta);
        c.binauralFilter.set (Biquad::LowPass, rate, 20000.0 * std::pow (0.075, (double) s), 0.0, 0.6);
        const float farGain = (1.0f - 0.45f * s) * 0.7071f;
        const float nearGain = (1.0f + 0.35f * s) * 0.7071f;
        const float delayTarget = (float) ((theta + s) * 0.0875 / 343.0 * rate);
        const bool srcRight = a >= 0.0f;
        const bool stereoSrc = c.stereo.load (std::memory_order_relaxed);
        float delay = c.binauralDelay;
        auto& line = c.binauralLine;
        const float maxDelay = (float) (line.data.size() - 3);
        for (int k = 0; k < n; ++k)
        {
            const float m = stereoSrc ? (L[k] + R[k]) * 0.5f : L[k];
            delay += (delayTarget - delay) * 0.002f;
            line.push (m);
            const float delayed = line.readBack (std::clamp (delay, 0.0f, maxDelay));
            const float farEar = c.binauralFilter.process (delayed, 0) * farGain;
            const float nearEar = m * nearGain;
            const float gk = g0 + (float) (k + 1) * step;
            L[k] = gk * (srcRight ? farEar : nearEar);
            R[k] = gk * (srcRight ? nearEar : farEar);
        }
        c.binauralDelay = delay;
    }
    else
    {
        const auto g = panGains (pan, masterRack.whole (ms::panLaw), panMode, c.stereo.load (std::memory_order_relaxed));
        for (int k = 0; k < n; ++k)
        {
            const float gk = g0 + (float) (k + 1) * step;
            const float l = L[k], r = R[k];
            L[k] = gk * (l * g.gL + r * g.cL);
            R[k] = gk * (r * g.gR + l * g.cR);
        }
    }
    c.lastFaderGain = e;

    // Guard of what leaves the channel: the fader, VCA and ducker can lift a large finite
    // stage-A output past the float range, and a non-finite gain makes NaN of any block. Such a
    // block reaches no sum (master, groups, direct out, sends, record mix); the output states it
    // went through start afresh, so the next block is clean.
    if (anyNonFinite (L, n) || anyNonFinite (R, n))
    {
        juce::FloatVectorOperations::clear (L, n);
        juce::FloatVectorOperations::clear (R, n);
        c.binauralFilter.clearState();
        c.binauralLine.clear();
        c.binauralDelay = 0.0f;
        if (! std::isfinite (c.lastFaderGain))
            c.lastFaderGain = 0.0f;
        nanResetCount.fetch_add (1);
    }

    // A fader that stays shut adds nothing to the post-fader sums.
    c.outSilent = g0 == 0.0f && e == 0.0f;

    // 10: post-fader meter.
    raisePeak (c.postFaderPeak, blockPeak (L, n));
    publish (c.postFaderRms, blockRms (L, n));
}

void MixerEngine::outputKey (Channel& c, int n) noexcept
{
    // 2: sidechain key. No input: the key that sidechains read is silence, not the last block heard.
    if (! c.hasInput.load (std::memory_order_relaxed))
        c.keyBuffer.clear();
    else if (n > 0)
    {
        c.keyBuffer.copyFrom (0, 0, c.preFader, 0, 0, n);
        c.keyBuffer.copyFrom (1, 0, c.preFader, 1, 0, n);
    }
}

void MixerEngine::outputDirect (Channel& c, int n) noexcept
{
    const int direct = c.params.whole (ch::directOut);
    if (! c.hasInput.load (std::memory_order_relaxed) || n <= 0 || c.outSilent || direct < 0
        || 2 * direct + 1 >= routerBus.getNumChannels())
        return;
    routerBus.addFrom (2 * direct, 0, c.buffer, 0, 0, n);
    routerBus.addFrom (2 * direct + 1, 0, c.buffer, 1, 0, n);
}

void MixerEngine::outputSums (Channel& c, int n, bool pflMode, bool withDirectOut) noexcept
{
    if (! c.hasInput.load (std::memory_order_relaxed) || n <= 0)
        return;

    const auto& p = c.params;
    const bool isInput = ! c.isBus();

    // 7: pre-fader feeds from the stage-A output.
    const auto& pre = c.preFader;
    const float mon = c.outMonitor;
    if (mon > 0.0f)
    {
        auxBus.addFrom (0, 0, pre, 0, 0, n, mon);
        auxBus.addFrom (1, 0, pre, 1, 0, n, mon);
    }
    if (pflMode && c.outSoloOn)
    {
        pflBus.addFrom (0, 0, pre, 0, 0, n);
        pflBus.addFrom (1, 0, pre, 1, 0, n);
    }
    if (! c.outMuted)
        for (int k = 0; k < c.numOutSends; ++k)
            if (c.outSends[k].pre)
            {
                c.outSends[k].dest->addFrom (0, 0, pre, 0, 0, n, c.outSends[k].level);
                c.outSends[k].dest->addFrom (1, 0, pre, 1, 0, n, c.outSends[k].level);
            }

    // 8.3: post-fader sums.
    const bool silent = c.outSilent;
    const auto& post = c.buffer;
    auto addPair = [&] (juce::AudioBuffer<float>& dest, int chL, float gain) {
        if (silent)
            return;
        dest.addFrom (chL, 0, post, 0, 0, n, gain);
        dest.addFrom (chL + 1, 0, post, 1, 0, n, gain);
    };
    if (! isInput || p.on (ch::outMaster))
        addPair (masterBus, 0, 1.0f);
    if (isInput && p.on (ch::outGrpA))
        addPair (grpABus, 0, 1.0f);
    if (isInput && p.on (ch::outGrpB))
        addPair (grpBBus, 0, 1.0f);
    if (withDirectOut)
        outputDirect (c, n);
    for (int k = 0; k < c.numOutSends; ++k)
        if (! c.outSends[k].pre)
            addPair (*c.outSends[k].dest, 0, c.outSends[k].level);
    if (isInput && p.on (ch::recEnable))
        addPair (mixBus, 0, 1.0f);

    // 11: spectrum feed of a chosen input channel.
    if (isInput)
    {
        const int src = spectrumSource.load (std::memory_order_relaxed);
        if (src >= 0 && src < numChannels.load (std::memory_order_relaxed) && src < kMaxChannels
            && channels[(size_t) src].get() == &c)
            pushSpectrum (c.buffer.getReadPointer (0), c.buffer.getReadPointer (1), n);
    }
}

} // namespace vx
