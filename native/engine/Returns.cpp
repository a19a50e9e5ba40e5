// The four effect returns: REVERB, DELAY, HARMONY and CHORUS run in place on their input buses
// before their bus channels' strips.
#include "engine/MixerEngine.h"
#include "engine/StripDsp.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace vx
{

namespace
{
constexpr float kTailFloor = 1.0e-6f; // -120 dBFS

// True when both channels are exact zeros (either sign); a NaN counts as signal.
bool isSilent (const float* l, const float* r, int n) noexcept
{
    std::uint32_t bits = 0;
    for (int i = 0; i < n; ++i)
        bits |= (std::bit_cast<std::uint32_t> (l[i]) | std::bit_cast<std::uint32_t> (r[i])) & 0x7fffffffu;
    return bits == 0;
}

float stereoPeak (const float* l, const float* r, int n) noexcept
{
    float peak = 0.0f;
    for (int i = 0; i < n; ++i)
        peak = std::max (peak, std::max (std::abs (l[i]), std::abs (r[i])));
    return peak;
}

// A return rests once its input has been silent for longer than its longest path and its output
// stayed below -120 dBFS all that time: its bus keeps the silence it holds and its processing
// is skipped until input comes back. `peak` is the output before the return's level.
bool rests (int quietSamples, bool silentInput, int longestPath) noexcept
{
    return silentInput && quietSamples >= longestPath;
}
void countQuiet (int& quietSamples, bool silentInput, float peak, int n) noexcept
{
    quietSamples = silentInput && peak < kTailFloor ? std::min (quietSamples + n, 1 << 30) : 0;
}
} // namespace

void MixerEngine::prepareReturns()
{
    // Prepared for the largest block the engine accepts: JUCE's chorus sizes its internal
    // buffer from the prepared block length.
    reverbPreDelay.resize ((int) (0.25 * rate));
    reverb.setSampleRate (rate);
    reverb.reset();
    returnDelay.prepare (rate);
    harmonizer.prepare (rate);
    chorus.prepare ({ rate, (juce::uint32) kMaxBlock, 2 });
    chorus.reset();
    reverbPreFilter.reset();
    formantHigh.reset();
    formantLow.reset();
    harmonySettingsKey = -1;
    returnQuietSamples.fill (0);
}

void MixerEngine::resetReturn (int index) noexcept
{
    switch (index)
    {
        case 0:
            reverb.reset();
            reverbPreFilter.clearState();
            reverbPreDelay.clear();
            break;
        case 1:
            returnDelay.reset();
            break;
        case 2:
            harmonizer.reset();
            formantHigh.clearState();
            formantLow.clearState();
            break;
        default:
            chorus.reset();
            break;
    }
}

bool MixerEngine::dropNonFinite (juce::AudioBuffer<float>& b, int n) noexcept
{
    if (b.hasBeenCleared() || n <= 0)
        return false;
    bool bad = false;
    for (int c = 0; c < b.getNumChannels() && ! bad; ++c)
        bad = anyNonFinite (b.getReadPointer (c), n);
    if (! bad)
        return false;
    clearForBlock (b, n);
    nanResetCount.fetch_add (1);
    return true;
}

void MixerEngine::processReturns (int n) noexcept
{
    for (int which = 0; which < kNumReturns; ++which)
        processReturn (which, n);
}

juce::AudioBuffer<float>& MixerEngine::returnInput (int which) noexcept
{
    juce::AudioBuffer<float>* inputs[kNumReturns] = { &reverbBus, &delayBus, &harmonyBus, &chorusBus };
    return *inputs[juce::jlimit (0, kNumReturns - 1, which)];
}

bool MixerEngine::returnRests (int which, int n) noexcept
{
    // The longest path from input to output: the lines the signal passes, and 100 ms for the
    // filters, the tank and the chorus line to ring out.
    const int tail = (int) (0.1 * rate);
    int longestPath = tail;
    if (which == 0)
        longestPath += (int) reverbPreDelay.data.size();
    else if (which == 1)
        longestPath += (int) returnDelay.leftLine.size();
    else if (which == 2)
        longestPath += (int) harmonizer.inputLine.size();
    const auto& bus = returnInput (which);
    return rests (returnQuietSamples[(size_t) which], isSilent (bus.getReadPointer (0), bus.getReadPointer (1), n),
                  longestPath);
}

void MixerEngine::processReturn (int which, int n) noexcept
{
    if (which < 0 || which >= kNumReturns)
        return;
    // The sends of many channels can add up past the float range, and a loud input can
    // overflow inside a tank. A NaN or an infinity would stay in the return's state for good:
    // the block is dropped, before and after the effect, and that return starts afresh.
    auto& bus = returnInput (which);
    if (dropNonFinite (bus, n))
        resetReturn (which);
    if (returnRests (which, n))
        return;
    runReturn (which, n);
    if (dropNonFinite (bus, n))
        resetReturn (which);
}

void MixerEngine::runReturn (int which, int n) noexcept
{
    const bool panicOn = panic.load();
    float* l = returnInput (which).getWritePointer (0);
    float* r = returnInput (which).getWritePointer (1);
    const bool silentInput = isSilent (l, r, n);

    if (which == 0) // REVERB
    {
        const float sr = (float) rate;
        const int type = fxRack.whole (fx::reverbType);
        juce::Reverb::Parameters rp;
        float room = fxRack.get (fx::reverbDecayTime) * 0.125f * 0.68f + 0.3f;
        room += type == 1 ? 0.05f : (type == 2 ? -0.12f : 0.0f);
        rp.roomSize = juce::jlimit (0.05f, 0.98f, room);
        rp.damping = juce::jlimit (0.0f, 1.0f, fxRack.get (fx::reverbDamping) / 100.0f - (type == 0 ? 0.1f : 0.0f));
        rp.wetLevel = 1.0f;
        rp.dryLevel = 0.0f;
        rp.width = type == 2 ? 0.7f : 1.0f;
        rp.freezeMode = 0.0f;
        reverb.setParameters (rp);

        reverbPreFilter.set (Biquad::HighPass, rate, 150.0, 0.0, 0.707);
        auto& ring = reverbPreDelay;
        const float back = sr * fxRack.get (fx::reverbPreDelay) * 0.001f;
        for (int i = 0; i < n; ++i)
        {
            ring.push (reverbPreFilter.process ((l[i] + r[i]) * 0.5f, 0));
            const float q = (float) ring.write - 1.0f - back;
            const float fl = std::floor (q);
            const int i0 = (int) fl;
            const float a = ring.data[(size_t) (i0 & ring.mask)];
            const float b = ring.data[(size_t) ((i0 + 1) & ring.mask)];
            l[i] = r[i] = a + (b - a) * (q - fl);
        }
        reverb.processStereo (l, r, n);
        countQuiet (returnQuietSamples[0], silentInput, stereoPeak (l, r, n), n);
        // The tank keeps running while the return is off; only its output is muted.
        const float gain = (fxRack.on (fx::reverbEnabled) && ! panicOn) ? fxRack.get (fx::reverbMix) / 100.0f * 0.6f : 0.0f;
        juce::FloatVectorOperations::multiply (l, gain, n);
        juce::FloatVectorOperations::multiply (r, gain, n);
    }

    else if (which == 1) // DELAY
    {
        float peak = 0.0f;
        float time;
        if (fxRack.on (fx::delayBpmSync))
        {
            const int k = juce::jlimit (0, kNumSubdivs - 1, fxRack.whole (fx::delaySubdivision));
            time = 60.0f / fxRack.get (fx::delayBpm) * kSubdivBeats[k];
        }
        else
            time = fxRack.get (fx::delayTimeMs) * 0.001f;
        float feedback = 0.0f, wet = 0.0f;
        if (! panicOn)
        {
            feedback = std::min (fxRack.get (fx::delayFeedback) / 100.0f, 0.95f);
            wet = fxRack.on (fx::delayEnabled) ? fxRack.get (fx::delayMix) / 100.0f : 0.0f;
        }
        const int mode = fxRack.whole (fx::delayMode);
        const float tone = fxRack.get (fx::delayTone);
        for (int i = 0; i < n; ++i)
        {
            float ol, orr;
            returnDelay.process ((l[i] + r[i]) * 0.5f, ol, orr, time, feedback, tone, mode);
            peak = std::max (peak, std::max (std::abs (ol), std::abs (orr)));
            l[i] = ol * wet;
            r[i] = orr * wet;
        }
        countQuiet (returnQuietSamples[1], silentInput, peak, n);
    }

    else if (which == 2) // HARMONY
    {
        float peak = 0.0f;
        const int i1 = fxRack.whole (fx::harmoniserInterval1);
        const int i2 = fxRack.whole (fx::harmoniserInterval2);
        const int key = fxRack.whole (fx::harmoniserScaleKey);
        const bool minor = fxRack.whole (fx::harmoniserScaleMode) == 1;
        // A key that is unique per combination: intervals reach 12, so digits would collide.
        const int settings = Harmonizer::settingsKey (key, minor, i1, i2);
        if (settings != harmonySettingsKey)
        {
            harmonySettingsKey = settings;
            harmonizer.configure (key, minor, i1, i2);
        }
        const float shift = fxRack.get (fx::harmoniserFormantShift);
        formantHigh.set (Biquad::HighShelf, rate, 2500.0, 0.8 * shift, 0.707);
        formantLow.set (Biquad::LowShelf, rate, 300.0, -0.5 * shift, 0.707);

        const bool off = ! fxRack.on (fx::harmoniserEnabled) || panicOn;
        const float wet = off ? 0.0f : fxRack.get (fx::harmoniserMix) / 100.0f;
        const float humanize = fxRack.get (fx::harmoniserHumanize) / 100.0f;
        for (int i = 0; i < n; ++i)
        {
            float hl = 0.0f, hr = 0.0f;
            if (! off)
                harmonizer.process ((l[i] + r[i]) * 0.5f, hl, hr, humanize);
            hl = formantLow.process (formantHigh.process (hl, 0), 0);
            hr = formantLow.process (formantHigh.process (hr, 1), 1);
            peak = std::max (peak, std::max (std::abs (hl), std::abs (hr)));
            l[i] = hl * wet;
            r[i] = hr * wet;
        }
        countQuiet (returnQuietSamples[2], silentInput, peak, n);
    }

    else // CHORUS
    {
        chorus.setRate (fxRack.get (fx::chorusRate));
        chorus.setDepth (fxRack.get (fx::chorusDepth) / 100.0f);
        chorus.setCentreDelay (12.0f);
        chorus.setFeedback (0.0f);
        chorus.setMix (1.0f);
        float* chans[2] = { l, r };
        juce::dsp::AudioBlock<float> block (chans, 2, (size_t) n);
        chorus.process (juce::dsp::ProcessContextReplacing<float> (block));
        countQuiet (returnQuietSamples[3], silentInput, stereoPeak (l, r, n), n);
        const float gain = (fxRack.on (fx::chorusEnabled) && ! panicOn) ? fxRack.get (fx::chorusMix) / 100.0f : 0.0f;
        juce::FloatVectorOperations::multiply (chans[0], gain, n);
        juce::FloatVectorOperations::multiply (chans[1], gain, n);
    }
}

} // namespace vx
