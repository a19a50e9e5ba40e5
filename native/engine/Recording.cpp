#include "engine/Recording.h"

namespace vx
{

RecorderWriter::RecorderWriter (std::unique_ptr<juce::AudioFormatWriter> fileWriter, juce::TimeSliceThread& recorderThread)
    : writer (std::move (fileWriter)), thread (recorderThread), scratch (2, 4096)
{
    thread.addTimeSliceClient (this);
}

RecorderWriter::~RecorderWriter()
{
    thread.removeTimeSliceClient (this); // waits for a drain in progress
    while (drain() > 0)
    {
    }
    writer.reset(); // finishes the file
}

bool RecorderWriter::write (const float* const* data, int numSamples) noexcept
{
    if (numSamples <= 0)
        return true;
    const float* left = data[0];
    const float* right = data[1];
    const bool queued = ring.write (numSamples, [left, right] (Frame* dest, int offset, int count) {
        for (int i = 0; i < count; ++i)
            dest[i] = { left[offset + i], right[offset + i] };
    });
    if (! queued)
        dropped.fetch_add (1, std::memory_order_relaxed);
    return queued;
}

int RecorderWriter::takeNewDrops() noexcept
{
    const int now = dropped.load (std::memory_order_relaxed);
    const int fresh = now - reported;
    reported = now;
    return fresh;
}

int RecorderWriter::drain()
{
    auto* left = scratch.getWritePointer (0);
    auto* right = scratch.getWritePointer (1);
    const int n = ring.read (scratch.getNumSamples(), [&] (const Frame* src, int count) {
        for (int i = 0; i < count; ++i)
        {
            left[i] = src[i].left;
            right[i] = src[i].right;
        }
        writer->writeFromAudioSampleBuffer (scratch, 0, count);
    });
    return n;
}

int RecorderWriter::useTimeSlice()
{
    // Polled: the audio thread never wakes this thread, it only publishes the ring's index.
    return drain() > 0 ? 0 : 5;
}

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

std::unique_ptr<RecorderWriter> createRecorderWriter (const juce::File& file, double sampleRate, juce::TimeSliceThread& thread)
{
    auto writer = createWavWriter (file, sampleRate);
    if (writer == nullptr)
        return nullptr;
    return std::make_unique<RecorderWriter> (std::move (writer), thread);
}

std::unique_ptr<RecorderWriter> createMultitrackWriter (const juce::File& folder, int channelIndex,
                                                        const juce::String& channelName, double sampleRate,
                                                        juce::TimeSliceThread& thread)
{
    if (! folder.createDirectory()) // also true when it exists already
        return nullptr;
    return createRecorderWriter (folder.getChildFile (multitrackFileName (channelIndex, channelName)), sampleRate, thread);
}

} // namespace vx
