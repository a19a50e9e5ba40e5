#pragma once
// Reading MP3, M4A and AAC files through the system's FFmpeg libraries, beside JUCE's own WAV,
// AIFF, FLAC and Ogg readers. Reading only: the recorders write WAV.

#include <juce_audio_formats/juce_audio_formats.h>

namespace vx
{

class FfmpegAudioFormat final : public juce::AudioFormat
{
public:
    static constexpr const char* kFormatName = "MP3/M4A/AAC file";

    FfmpegAudioFormat();

    juce::Array<int> getPossibleSampleRates() override { return {}; }
    juce::Array<int> getPossibleBitDepths() override { return {}; }
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }
    bool isCompressed() override { return true; }

    // A reader over the stream, or null when it holds no MP3, MP4/M4A or ADTS AAC audio. The
    // reader owns the stream; on failure the stream is deleted only when asked to.
    // Lengths leave out the encoder delay and padding that the file declares. MP4 states its
    // length in its header; MP3 and ADTS are counted through their packets once (without
    // decoding), the first 32 MB of them at most.
    juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails) override;

    using juce::AudioFormat::createWriterFor;
    juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                              const juce::StringPairArray&, int) override
    {
        return nullptr;
    }
};

// Registers JUCE's basic formats (when the manager has none yet) and the FFmpeg reader after
// them, once. Every place that opens the user's audio files calls this on its manager.
void registerAudioFileFormats (juce::AudioFormatManager& manager);

} // namespace vx
