#pragma once
// The sound library of the sample pads: the 23 built-in sounds, synthesised in code and written
// once as WAV files, the built-in and user sound folders, and the icon shown for a sound file.
// Static functions only; the one piece of state is the built-in table.

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

namespace vx
{

class SoundLib
{
public:
    SoundLib() = delete;

    // One built-in sound. `name` is also its file name (before ".wav") and the key of synth.
    struct Def
    {
        juce::String name, label, icon;
        double seconds = 0.0; // buffer length: int(48000 x seconds) samples per channel
    };

    static constexpr double kRate = 48000.0;

    // The built-in table, in library order.
    static const juce::Array<Def>& builtIns();

    // The sound of a built-in name (exact, case-sensitive): 2 channels at 48000 Hz, peak 0.89.
    // Any other name gives 0.5 s of silence. The rate argument is not used.
    static juce::AudioBuffer<float> synth (const juce::String& name, double sampleRate = kRate);

    // Writes every built-in file that is missing, as 24-bit stereo 48 kHz WAV. Existing files are
    // never read or rewritten; a sound that cannot be written stays missing until the next call.
    static void ensureBuiltIns();

    // The user media folder's "Sounds/Built-in" and "Sounds/User"; created when asked for.
    static juce::File builtInDir();
    static juce::File userDir();

    // The existing built-in files in table order, then the user folder's sound files (searched
    // recursively, extensions in any case) sorted by full path, ignoring case.
    static juce::Array<juce::File> all();

    // The icon of the built-in sound whose name equals the file's name without extension
    // (case-sensitive), else "music".
    static juce::String iconFor (const juce::File& file);

    // The file names the library lists, matched ignoring case.
    static constexpr const char* kFilePattern = "*.wav;*.aif;*.aiff;*.flac;*.mp3;*.m4a;*.ogg";
};

} // namespace vx
