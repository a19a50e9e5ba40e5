// Sample pads: presses from any thread, mixing on the audio thread.
#include "engine/MixerEngine.h"

#include <algorithm>

namespace vx
{

// A pad in mode 0 works as a toggle: a press while it plays stops it. startPad raises the playing
// flag at once, so a second press counts as a stop even before the audio thread has run a block.
void MixerEngine::padPress (int index, float velocity)
{
    if (index < 0 || index >= kNumPads)
        return;
    Pad& p = pads[index];
    if (p.mode.load (std::memory_order_relaxed) == 0 && p.playing.load())
    {
        padStop (index);
        return;
    }
    startPad (index, velocity);
}

// Does not look at the mode, so a pad that is already sounding starts over here where padPress
// might stop it.
void MixerEngine::padRetrigger (int index, float velocity)
{
    if (index < 0 || index >= kNumPads)
        return;
    Pad& p = pads[index];
    if (startPad (index, velocity))
        p.position.store ((int) ((float) p.length.load() * p.start.load()));
}

// Returns false for an empty pad or during panic, before the choke group is touched, so a refused
// press silences nothing.
bool MixerEngine::startPad (int index, float velocity)
{
    Pad& p = pads[index];
    if (p.length.load() <= 0 || panic.load())
        return false;

    const int choke = p.choke.load (std::memory_order_relaxed);
    if (choke > 0)
        for (int i = 0; i < kNumPads; ++i)
            if (i != index && pads[i].choke.load (std::memory_order_relaxed) == choke)
                padStop (i);

    // With velocity on, the level follows a curve: 0.5 gives 0.75 * 0.25 + 0.25 * 0.5 = 0.3125,
    // and 1 gives 1. It is stored before the command, so the block that takes the Start reads the
    // new level.
    const float v = juce::jlimit (0.0f, 1.0f, velocity);
    p.level = p.velocity.load (std::memory_order_relaxed) ? 0.75f * v * v + 0.25f * v : 1.0f;
    // The audio thread rewinds to the region start when it takes the command.
    p.command.store (Pad::Start);
    p.playing.store (true);
    return true;
}

void MixerEngine::padStop (int index)
{
    if (index < 0 || index >= kNumPads)
        return;
    pads[index].playing.store (false);
    pads[index].command.store (Pad::Stop);
}

// The sample, length and pending command are cleared under one lock, so no earlier Start outlives
// the audio it was meant for. A zero length then makes startPad refuse.
void MixerEngine::emptyPad (int index)
{
    if (index < 0 || index >= kNumPads)
        return;
    Pad& p = pads[index];
    juce::AudioBuffer<float> old (2, 0); // made before the lock: the swap only moves pointers
    {
        const juce::SpinLock::ScopedLockType sl (lock);
        p.playing = false;
        p.command = Pad::None;
        std::swap (p.sample, old);
        p.length = 0;
        p.position = 0;
    }
    old = {}; // the previous sample, freed outside the lock
    p.path.clear();
    p.name.clear();
    p.icon.clear();
}

void MixerEngine::renderPads (int n) noexcept
{
    clearForBlock (padsBus, n);
    const bool panicOn = panic.load();
    // Panic only zeroes the gain: sounding pads still advance and can reach their end in silence.
    const float b = panicOn ? 0.0f : dbToGain (padsLevel.load (std::memory_order_relaxed));
    float* outL = nullptr; // taken on the first sounding pad, so a silent bus stays flagged clear
    float* outR = nullptr;

    for (auto& p : pads)
    {
        // Reading and clearing in one step means a command stored meanwhile waits for the next
        // block instead of being wiped.
        const int cmd = p.command.exchange (Pad::None);
        const int length = p.length.load();
        const float startFrac = p.start.load();
        // A start wins even when this thread ended the pad meanwhile: the press came later.
        // Stops arrive as their own command, which replaces a pending start.
        if (cmd == Pad::Start)
        {
            p.position.store ((int) ((float) length * startFrac));
            p.playing.store (true);
        }
        if (! p.playing.load())
            continue;

        // The smaller of the two lengths bounds every read.
        const int L = std::min (length, p.sample.getNumSamples());
        if (L < 1 || p.sample.getNumChannels() < 1)
        {
            p.playing = false;
            continue;
        }
        const float g = dbToGain (p.gain.load (std::memory_order_relaxed)) * b * p.level.load();
        if (outL == nullptr)
        {
            outL = padsBus.getWritePointer (0);
            outR = padsBus.getWritePointer (1);
        }
        const float* srcL = p.sample.getReadPointer (0);
        const float* srcR = p.sample.getReadPointer (p.sample.getNumChannels() > 1 ? 1 : 0);

        // For 48000 samples, start 0.25 and end 0.5 play 12000 up to, not including, 24000. An end
        // at or before the start still leaves one sample.
        const int s = (int) ((float) length * startFrac);
        const int first = s < 0 ? 0 : std::min (s, L - 1);
        const int e = std::max (s + 1, (int) ((float) length * p.end.load()));
        const int past = e <= first ? first + 1 : std::min (e, L);
        // A region under four samples gets a fade of 0, which switches off both ramps and their
        // divisions.
        const int fade = std::min ((past - first) / 4, 128);
        int pos = std::max (p.position.load(), first);

        for (int i = 0; i < n; ++i)
        {
            if (pos >= past)
            {
                if (p.loop.load (std::memory_order_relaxed))
                    pos = first;
                else
                {
                    p.playing = false;
                    break;
                }
            }
            float a = 1.0f;
            // Only an edge cut inside the sample is ramped; the sample's own beginning and end
            // keep their level.
            if (first > 0 && pos - first < fade)
                a = (float) (pos - first) / (float) fade;
            if (past < L && past - pos < fade)
                a = std::min (a, (float) (past - pos) / (float) fade);
            outL[i] += srcL[pos] * g * a;
            outR[i] += srcR[pos] * g * a;
            ++pos;
        }
        p.position = pos;
    }
}

} // namespace vx
