#include "engine/Recording.h"

namespace vx
{

juce::String multitrackFileName (int channelIndex, const juce::String& channelName)
{
    return juce::String::formatted ("%02d ", channelIndex + 1) + juce::File::createLegalFileName (channelName) + ".wav";
}

std::unique_ptr<juce::AudioFormatWriter> createWavWriter (const juce::File& file, double sampleRate)
{
    if (! (sampleRate > 0.0))
        return nullptr;

    auto stream = std::make_unique<juce::FileOutputStream> (file, kRecorderStreamBytes);
    if (! stream->openedOk())
        return nullptr;

    // FileOutputStream opens at the end of an existing file; a take recorded again into the
    // same folder must replace the old file, not follow it.
    if (! stream->setPosition (0) || stream->truncate().failed())
        return nullptr;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, 2, 24, {}, 0));
    if (writer != nullptr)
        stream.release(); // the writer owns the stream only when it was made
    return writer;
}

std::unique_ptr<juce::AudioFormatWriter::ThreadedWriter> createRecorderWriter (const juce::File& file, double sampleRate,
                                                                               juce::TimeSliceThread& thread)
{
    auto writer = createWavWriter (file, sampleRate);
    if (writer == nullptr)
        return nullptr;
    return std::make_unique<juce::AudioFormatWriter::ThreadedWriter> (writer.release(), thread, kRecorderBufferSamples);
}

std::unique_ptr<juce::AudioFormatWriter::ThreadedWriter> createMultitrackWriter (const juce::File& folder, int channelIndex,
                                                                                 const juce::String& channelName,
                                                                                 double sampleRate, juce::TimeSliceThread& thread)
{
    if (! folder.createDirectory()) // also true when it exists already
        return nullptr;
    return createRecorderWriter (folder.getChildFile (multitrackFileName (channelIndex, channelName)), sampleRate, thread);
}

} // namespace vx
