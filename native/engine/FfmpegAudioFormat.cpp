/*
 * Lets JUCE read compressed audio by wrapping an input stream as the byte source of an
 * FFmpeg-based decoder and presenting the result as a float reader. createReaderFor builds the
 * reader and hands it out only after open() has succeeded, since open() fills in the rate, channel
 * count and length that callers rely on. Reads then go from readSamples through the decoder back
 * to the JUCE stream, so all of them share that stream's one position.
 */
#include "engine/FfmpegAudioFormat.h"

#include "decoder/FfmpegStream.h"

extern "C"
{
#include <libavutil/log.h>
}

namespace vx
{

namespace
{
// A JUCE stream as the decoder's byte source, from the stream's position at opening.
class InputStreamSource final : public ByteSource
{
public:
    explicit InputStreamSource (juce::InputStream& s) : in (s), base (s.getPosition()) {}

    int read (uint8_t* buffer, int size) override { return std::max (0, in.read (buffer, size)); }
    // Positions count from base: with base 100, a seek to 40 goes to byte 140 and position() then
    // gives 40.
    bool seek (int64_t position) override { return in.setPosition (base + position); }
    int64_t position() override { return in.getPosition() - base; }
    int64_t size() override
    {
        const auto total = in.getTotalLength();
        return total >= 0 ? total - base : -1;
    }

private:
    juce::InputStream& in;
    const juce::int64 base;
};

class FfmpegReader final : public juce::AudioFormatReader
{
public:
    explicit FfmpegReader (juce::InputStream* in)
        : juce::AudioFormatReader (in, FfmpegAudioFormat::kFormatName), source (*in),
          stream (source, FfmpegStream::Options { { "mp3", "aac", "mov" }, -1, {} })
    {
    }

    bool open()
    {
        if (! stream.open())
            return false;
        sampleRate = stream.sampleRate();
        numChannels = (unsigned int) stream.channels();
        bitsPerSample = 32;
        usesFloatingPointData = true;
        lengthInSamples = stream.length();
        return true;
    }

    // JUCE passes float destinations as int pointers when usesFloatingPointData is set, hence the
    // cast. Null channels stay null in dest, and channels from kMaxChannels up are not written.
    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override
    {
        float* dest[FfmpegStream::kMaxChannels] {};
        numDestChannels = std::min (numDestChannels, FfmpegStream::kMaxChannels);
        for (int ch = 0; ch < numDestChannels; ++ch)
            if (destChannels[ch] != nullptr)
                dest[ch] = reinterpret_cast<float*> (destChannels[ch]) + startOffsetInDestBuffer;
        stream.read (dest, numDestChannels, startSampleInFile, numSamples);
        return true;
    }

private:
    // Declared before stream, which is constructed with it and must be destroyed first.
    InputStreamSource source;
    FfmpegStream stream;
};

} // namespace

FfmpegAudioFormat::FfmpegAudioFormat() : juce::AudioFormat (kFormatName, juce::StringArray { ".mp3", ".m4a", ".aac" }) {}

juce::AudioFormatReader* FfmpegAudioFormat::createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails)
{
    if (sourceStream == nullptr)
        return nullptr;

    auto reader = std::make_unique<FfmpegReader> (sourceStream);
    if (reader->open())
        return reader.release();

    // The base class destructor deletes input, so it must be cleared before the unique_ptr
    // destroys the reader.
    if (! deleteStreamIfOpeningFails)
        reader->input = nullptr; // the caller keeps the stream and tries the next format
    return nullptr;
}

void registerAudioFileFormats (juce::AudioFormatManager& manager)
{
    if (manager.getNumKnownFormats() == 0)
        manager.registerBasicFormats();

    // A second registration on the same manager would add a duplicate format, so repeated calls
    // end here.
    for (int i = 0; i < manager.getNumKnownFormats(); ++i)
        if (manager.getKnownFormat (i)->getFormatName() == FfmpegAudioFormat::kFormatName)
            return;

    // FFmpeg's informational messages ("Estimating duration from bitrate", ...) would only clutter
    // the product's log; its errors still show.
    av_log_set_level (AV_LOG_ERROR);
    // The manager takes ownership of the format; false keeps it from becoming the default one.
    manager.registerFormat (new FfmpegAudioFormat(), false);
}

} // namespace vx
