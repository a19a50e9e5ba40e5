// The four effect returns: REVERB, DELAY, HARMONY and CHORUS run in place on their input buses
// before their bus channels' strips.
#include "engine/MixerEngine.h"
#include "engine/StripDsp.h"

#include <cmath>

namespace vx
{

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
    const bool panicOn = panic.load();
    juce::AudioBuffer<float>* inputs[4] = { &reverbBus, &delayBus, &harmonyBus, &chorusBus };
    void (MixerEngine::*steps[4]) (int, bool) noexcept = { &MixerEngine::reverbReturn, &MixerEngine::delayReturn,
                                                            &MixerEngine::harmonyReturn, &MixerEngine::chorusReturn };
    for (int i = 0; i < 4; ++i)
    {
        // The sends of many channels can add up past the float range, and a loud input can
        // overflow inside a tank. A NaN or an infinity would stay in the return's state for
        // good: the block is dropped, before and after the effect, and that return starts afresh.
        if (dropNonFinite (*inputs[i], n))
            resetReturn (i);
        (this->*steps[i]) (n, panicOn);
        if (dropNonFinite (*inputs[i], n))
            resetReturn (i);
    }
}

void MixerEngine::reverbReturn (int n, bool panicOn) noexcept
{
    const float sr = (float) rate;
    float* l = reverbBus.getWritePointer (0);
    float* r = reverbBus.getWritePointer (1);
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
    // The tank keeps running while the return is off; only its output is muted.
    const float gain = (fxRack.on (fx::reverbEnabled) && ! panicOn) ? fxRack.get (fx::reverbMix) / 100.0f * 0.6f : 0.0f;
    juce::FloatVectorOperations::multiply (l, gain, n);
    juce::FloatVectorOperations::multiply (r, gain, n);
}

void MixerEngine::delayReturn (int n, bool panicOn) noexcept
{
    float* l = delayBus.getWritePointer (0);
    float* r = delayBus.getWritePointer (1);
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
        l[i] = ol * wet;
        r[i] = orr * wet;
    }
}

void MixerEngine::harmonyReturn (int n, bool panicOn) noexcept
{
    float* l = harmonyBus.getWritePointer (0);
    float* r = harmonyBus.getWritePointer (1);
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
        l[i] = hl * wet;
        r[i] = hr * wet;
    }
}

void MixerEngine::chorusReturn (int n, bool panicOn) noexcept
{
    chorus.setRate (fxRack.get (fx::chorusRate));
    chorus.setDepth (fxRack.get (fx::chorusDepth) / 100.0f);
    chorus.setCentreDelay (12.0f);
    chorus.setFeedback (0.0f);
    chorus.setMix (1.0f);
    float* chans[2] = { chorusBus.getWritePointer (0), chorusBus.getWritePointer (1) };
    juce::dsp::AudioBlock<float> block (chans, 2, (size_t) n);
    chorus.process (juce::dsp::ProcessContextReplacing<float> (block));
    const float gain = (fxRack.on (fx::chorusEnabled) && ! panicOn) ? fxRack.get (fx::chorusMix) / 100.0f : 0.0f;
    juce::FloatVectorOperations::multiply (chans[0], gain, n);
    juce::FloatVectorOperations::multiply (chans[1], gain, n);
}

} // namespace vx
