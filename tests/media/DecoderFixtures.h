#pragma once
// Sound files for the decoder's tests: written with JUCE's writers (WAV, AIFF, FLAC, Ogg) or the
// system's FFmpeg encoders (MP3, M4A), and byte-level tools to damage them.
#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdlib>
#include <functional>

namespace vxtest
{
// Left and right differ, so that a swap or a lost channel shows.
juce::AudioBuffer<float> testTone (int channels, int frames, double rate);

// Writes `audio` with one of JUCE's formats: "wav", "aiff", "flac" or "ogg". Empty on success.
juce::String writeWithJuce (const juce::String& format, const juce::File& file, const juce::AudioBuffer<float>& audio,
                            double rate, int bits = 16);

// The file as decoded today by the program's in-process readers (JUCE's formats and the
// FFmpeg MP3/M4A reader, as the engine registers them).
juce::AudioBuffer<float> decodeInProcess (const juce::File& file, double* rate = nullptr);

juce::MemoryBlock bytesOf (const juce::File& file);
juce::File writeBytes (const juce::File& file, const void* data, size_t size);
inline juce::File writeBytes (const juce::File& file, const juce::MemoryBlock& b) { return writeBytes (file, b.getData(), b.getSize()); }

// The byte offsets where RIFF/RF64 or AIFF chunks (or FLAC metadata blocks) start, after the
// file header; empty for other files.
juce::Array<int> chunkStarts (const juce::MemoryBlock& bytes);

// A FLAC file's bytes with the total sample count of its STREAMINFO replaced.
juce::MemoryBlock withFlacTotalSamples (juce::MemoryBlock flac, juce::int64 frames);

// Points VX_DECODER somewhere else for one scope.
struct ScopedDecoder
{
    explicit ScopedDecoder (const juce::File& program) { setenv ("VX_DECODER", program.getFullPathName().toRawUTF8(), 1); }
    ~ScopedDecoder() { unsetenv ("VX_DECODER"); }
};

// A shell script standing in for the decoder, made executable.
juce::File fakeDecoder (const juce::File& file, const juce::String& body);
} // namespace vxtest
