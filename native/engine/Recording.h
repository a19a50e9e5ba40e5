#pragma once
// Files of the recorders: the multitrack file names and the stereo 24-bit WAV writers that the
// master recorder, the multitrack recorder and retrospective takes write through. All of this
// runs on the message thread (or a worker); only the writers' `write` is for the audio path.

#include <juce_audio_formats/juce_audio_formats.h>

#include "engine/Feeds.h"

#include <atomic>
#include <memory>

namespace vx
{

// Samples each recorder writer queues between the audio thread and the recorder thread.
constexpr int kRecorderBufferSamples = 32768;
// Buffer of the file output stream under each writer, in bytes.
constexpr int kRecorderStreamBytes = 32768;

// A stereo file writer fed through a lock-free ring. The audio thread (or, for a multitrack
// file, the DSP worker running that channel's input stage; one thread per block) queues blocks
// with `write`, which neither locks nor wakes anyone; the recorder thread ("VelmoMixer
// Recorder") finds them when it polls, every few milliseconds, and writes them to the file. A
// block that does not fit is dropped whole and counted. Deleting the writer writes out what is
// queued and finishes the file.
class RecorderWriter : private juce::TimeSliceClient
{
public:
    RecorderWriter (std::unique_ptr<juce::AudioFormatWriter> fileWriter, juce::TimeSliceThread& recorderThread);
    ~RecorderWriter() override;

    // Queues n frames of data[0] (left) and data[1] (right). False when the ring cannot take
    // them all: the block is dropped. Never blocks, never allocates.
    bool write (const float* const* data, int numSamples) noexcept;

    // Blocks dropped so far (any thread).
    int droppedBlocks() const noexcept { return dropped.load(); }
    // Blocks dropped since the previous call; for the one thread that reports the drops.
    int takeNewDrops() noexcept;

private:
    struct Frame
    {
        float left, right;
    };

    int useTimeSlice() override;
    int drain(); // recorder thread: writes what is queued; the frames written

    SpscRing<Frame, kRecorderBufferSamples + 1> ring;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    juce::TimeSliceThread& thread;
    juce::AudioBuffer<float> scratch; // recorder thread
    std::atomic<int> dropped { 0 };
    int reported = 0;

    JUCE_DECLARE_NON_COPYABLE (RecorderWriter)
};

// "%02d " of the 1-based channel number, then the channel name made file-legal, then ".wav":
// channel index 2 named "MIC 1" gives "03 MIC 1.wav".
juce::String multitrackFileName (int channelIndex, const juce::String& channelName);

// A stereo 24-bit WAV writer on `file`, without metadata. The file is written from its start:
// an existing file of that name is replaced, not appended to. Null when the file cannot be
// opened or the writer cannot be made.
std::unique_ptr<juce::AudioFormatWriter> createWavWriter (const juce::File& file, double sampleRate);

// The same writer behind a recorder writer drained to disk by `thread` (the engine's
// "VelmoMixer Recorder"). Deleting it writes out what it queued and closes the file.
std::unique_ptr<RecorderWriter> createRecorderWriter (const juce::File& file, double sampleRate,
                                                      juce::TimeSliceThread& thread);

// The multitrack file of one channel: folder/multitrackFileName (channelIndex, channelName),
// the folder and its parents created when missing. Null when the file cannot be made; the
// engine then skips that channel.
std::unique_ptr<RecorderWriter> createMultitrackWriter (const juce::File& folder, int channelIndex,
                                                        const juce::String& channelName, double sampleRate,
                                                        juce::TimeSliceThread& thread);

} // namespace vx
