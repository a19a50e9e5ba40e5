#pragma once
// Puts a sound file on a sample pad: decoded by the decoder process, resampled to the engine's
// rate and swapped into the pad under the engine lock. Message thread.

#include <juce_core/juce_core.h>

namespace vx
{

class MixerEngine;

// Empty on success, else the error text in the interface language; the pad is then unchanged.
// Sets the pad's sample, length, region, name and path; stops it first. `pad` is 0..31.
juce::String loadPadFile (MixerEngine& engine, int pad, const juce::File& file);

// loadPadFile, and on success the pad's icon from SoundLib::iconFor.
juce::String assignSoundToPad (MixerEngine& engine, int pad, const juce::File& file);

// A pad entry's settings as the project file and a pad kit carry them ("gain", "loop", "choke",
// "velocity", "note", "mode", "start", "end", "icon"): a value of the wrong type takes its
// default and numbers are limited to their ranges. Its sound is not touched. Defined with the
// project reader.
void readPadSettings (MixerEngine& engine, int pad, const juce::var& entry);

// A document's "padsLevel" read by the same rules; `current` when it has none.
float readPadsLevel (const juce::var& document, float current);

} // namespace vx
