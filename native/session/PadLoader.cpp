// Loading a sound file onto a sample pad.
#include "session/PadLoader.h"

#include "engine/MixerEngine.h"
#include "engine/SafeDecoder.h"
#include "session/SoundLib.h"
#include "ui/Text.h"

#include <cmath>
#include <limits>
#include <new>

namespace vx
{

namespace
{
constexpr int kMaxSeconds = 600;
constexpr int kPadNameLength = 18;

// One channel through a fresh 5-point Lagrange interpolator (also at equal rates, which delays
// the sound by two samples); zeros are fed once the input is used up.
void resample (const float* in, int inLength, float* out, int outLength, double ratio)
{
    juce::LagrangeInterpolator interpolator;
    interpolator.reset();
    interpolator.process (ratio, in, out, outLength, inLength, 0);
}

// The decoded file at the engine's rate, two channels (a mono file on both). Empty channels
// mean an empty sound; a null result (with `error`) means the file cannot be used.
std::unique_ptr<juce::AudioBuffer<float>> resampledSound (const DecodedAudio& d, double engineRate, juce::String& error)
{
    error = decoderText::unrecognised;
    if (d.sampleRate <= 0.0 || engineRate <= 0.0 || d.audio.getNumChannels() < 1)
        return nullptr;

    // In double: 22050 frames at 44.1 kHz become 24000 at 48 kHz, where a float ratio gives 24001.
    const double ratio = d.sampleRate / engineRate;
    const int inLength = d.audio.getNumSamples();
    const double outLength = std::ceil (inLength / ratio);
    if (outLength > (double) std::numeric_limits<int>::max())
        return nullptr;

    const int n = (int) outLength;
    auto sound = std::make_unique<juce::AudioBuffer<float>> (2, n);
    if (n > 0)
    {
        resample (d.audio.getReadPointer (0), inLength, sound->getWritePointer (0), n, ratio);
        if (d.audio.getNumChannels() > 1)
            resample (d.audio.getReadPointer (1), inLength, sound->getWritePointer (1), n, ratio);
        else
            sound->copyFrom (1, 0, *sound, 0, 0, n);
    }
    error.clear();
    return sound;
}
} // namespace

juce::String loadPadFile (MixerEngine& engine, int pad, const juce::File& file)
{
    juce::AudioBuffer<float> sound;
    int length = 0;
    try
    {
        const auto decoded = decodeWholeFile (file, 2, kMaxSeconds);
        if (decoded.error.isNotEmpty())
            return T (decoded.error.toRawUTF8());
        juce::String error;
        auto resampled = resampledSound (decoded, engine.sampleRate.load(), error);
        if (resampled == nullptr)
            return T (error.toRawUTF8());
        length = resampled->getNumSamples();
        sound = std::move (*resampled);
    }
    catch (const std::bad_alloc&)
    {
        // A file too large to hold costs the load, never the program; the pad is not touched yet.
        return T (decoderText::unrecognised);
    }

    auto& p = engine.pads[pad];
    {
        const juce::SpinLock::ScopedLockType sl (engine.lock);
        p.playing = false;
        // A press queued before the load must not start the new sound.
        p.command = MixerEngine::Pad::None;
        std::swap (p.sample, sound); // moves pointers only: nothing is freed under the lock
        p.length = length;
        p.position = 0;
        p.start = 0.0f;
        p.end = 1.0f;
    }
    sound = {}; // the previous sample, freed outside the lock

    p.path = file.getFullPathName();
    p.name = file.getFileNameWithoutExtension().toUpperCase().substring (0, kPadNameLength);
    return {};
}

juce::String assignSoundToPad (MixerEngine& engine, int pad, const juce::File& file)
{
    auto error = loadPadFile (engine, pad, file);
    if (error.isEmpty())
        engine.pads[pad].icon = SoundLib::iconFor (file);
    return error;
}

} // namespace vx
