#pragma once
// Compressed test files made on the spot with the system's FFmpeg encoders, so the reader is
// checked against what real encoders and muxers write (delay, padding, headers).
#include <juce_core/juce_core.h>

#include <functional>

namespace vxtest
{
struct EncodeSpec
{
    const char* encoder;  // "libmp3lame", "aac", ...
    int sampleRate;
    int channels;
    int numSamples;
    int bitRate = 160000; // ignored when vbrQuality >= 0
    int vbrQuality = -1;  // LAME's VBR quality 0..9, -1 for constant bit rate
    bool xingHeader = true; // MP3 only: the frame-count header that makes the length exact
};

// Encodes signal (channel, sample index) into `file`; the container follows the file's extension
// (.mp3, .m4a, .aac). Returns an empty string, or what went wrong (a missing encoder says so).
juce::String encodeFile (const juce::File& file, const EncodeSpec& spec, const std::function<float (int, int)>& signal);
} // namespace vxtest
