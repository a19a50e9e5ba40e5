// Program, talkback and monitor outputs: the program pair gated by ON AIR and PANIC, the
// talkback signal from one device input, the monitor pair (master, aux or PFL) dimmed while
// talking, and the talkback pair. Every gain change ramps linearly over one block.

#include "engine/MixerEngine.h"
#include "engine/StripDsp.h"

namespace vx
{

namespace
{
// The device output channel at `index`, or null when the device has none there.
float* outputChannel (float* const* out, int numOut, int index) noexcept
{
    return index >= 0 && index < numOut ? out[index] : nullptr;
}
} // namespace

void MixerEngine::programOutput (BlockState& b) noexcept
{
    const int n = b.n;
    const float target = ! panic.load() && masterRack.on (ms::onAir) ? 1.0f : 0.0f;
    const int pair = masterRack.whole (ms::progOut);
    const float g0 = programGain;
    const float step = (target - g0) / (float) std::max (n, 1);
    for (int side = 0; side < 2; ++side)
        if (float* dst = outputChannel (b.out, b.numOut, 2 * pair + side))
        {
            const float* src = masterBus.getReadPointer (side);
            for (int i = 0; i < n; ++i)
                dst[i] = src[i] * (g0 + (float) (i + 1) * step);
        }
    programGain = target;
}

void MixerEngine::talkbackSignal (BlockState& b) noexcept
{
    const int n = b.n;
    const bool active = masterRack.on (ms::talkOn) && ! panic.load();
    const int k = masterRack.whole (ms::talkInput);
    const float* src = k >= 0 && k < b.numIn ? b.in[k] : nullptr;
    const float target = active && src != nullptr ? 1.0f : 0.0f;

    if (target < 1.0f && talkGain <= 0.0001f)
    {
        clearForBlock (talkBuffer, n);
        b.talkExists = false;
        return;
    }
    talkBuffer.setSize (talkBuffer.getNumChannels(), n, false, false, true); // within its allocation

    talkFilter.set (Biquad::HighPass, rate, 110.0, 0.0, 0.707);
    const float level = dbToGain (masterRack.get (ms::talkLevel));
    const float step = (float) (1.0 / (rate * 0.01)); // a full fade takes 10 ms
    float* dst = talkBuffer.getWritePointer (0);
    float g = talkGain;
    for (int i = 0; i < n; ++i)
    {
        g = g < target ? std::min (target, g + step) : std::max (target, g - step);
        const float s = src != nullptr ? src[i] : 0.0f;
        dst[i] = g * (talkFilter.process (s, 0) * level);
    }
    talkGain = g;
    // A NaN or an infinity from the talk input would stay in the filter for good: the block is
    // dropped and the filter starts afresh, so the next clean block is heard.
    if (dropNonFinite (talkBuffer, n))
        talkFilter.clearState();
    b.talkExists = true;
}

void MixerEngine::monitorOutput (BlockState& b) noexcept
{
    const int n = b.n;
    const int pair = masterRack.whole (ms::monOut);
    if (pair < 0 || 2 * pair >= b.numOut)
        return;

    const juce::AudioBuffer<float>* src = &masterBus;
    if (b.anySolo && b.soloMode == 0)
        src = &pflBus;
    else if (masterRack.whole (ms::monitorSource) == 1)
        src = &auxBus;

    const bool talking = masterRack.on (ms::talkOn) && ! panic.load();
    const float gainTarget = panic.load() ? 0.0f : 1.0f;
    const float talkDim = masterRack.get (ms::talkDim);
    const float dimTarget = ! talking ? 1.0f : (talkDim >= 90.0f ? 0.0f : std::pow (10.0f, -talkDim / 20.0f));
    const float* talk = b.talkExists && masterRack.on (ms::talkToMon) ? talkBuffer.getReadPointer (0) : nullptr;

    const float r0 = monitorGain, d0 = monitorDim;
    const float rStep = (gainTarget - r0) / (float) std::max (n, 1);
    const float dStep = (dimTarget - d0) / (float) std::max (n, 1);
    for (int side = 0; side < 2; ++side)
        if (float* dst = outputChannel (b.out, b.numOut, 2 * pair + side))
        {
            const float* s = src->getReadPointer (side);
            for (int i = 0; i < n; ++i)
            {
                const float r = r0 + (float) (i + 1) * rStep;
                const float d = d0 + (float) (i + 1) * dStep;
                dst[i] = d * (r * s[i]) + (talk != nullptr ? talk[i] : 0.0f);
            }
            // The aux and PFL sums of many loud channels can pass the float range; such a
            // block is not sent to the headphones.
            if (anyNonFinite (dst, n))
            {
                juce::FloatVectorOperations::clear (dst, n);
                nanResetCount.fetch_add (1);
            }
        }
    monitorGain = gainTarget;
    monitorDim = dimTarget;
}

void MixerEngine::talkbackOutput (BlockState& b) noexcept
{
    const int pair = masterRack.whole (ms::talkOut);
    if (! b.talkExists || pair < 0)
        return;
    const float* talk = talkBuffer.getReadPointer (0);
    for (int side = 0; side < 2; ++side)
        if (float* dst = outputChannel (b.out, b.numOut, 2 * pair + side))
            juce::FloatVectorOperations::add (dst, talk, b.n);
}

} // namespace vx
