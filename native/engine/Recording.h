#pragma once
// Files of the recorders: the multitrack file names and the stereo 24-bit WAV writers that the
// master recorder, the multitrack recorder and retrospective takes write through. All of this
// runs on the message thread (or a worker); only the returned writers' `write` is for the
// audio path.

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace vx
{

// Samples each threaded writer buffers between the audio thread and the recorder thread.
constexpr int kRecorderBufferSamples = 32768;
// Buffer of the file output stream under each writer, in bytes.
constexpr int kRecorderStreamBytes = 32768;

// "%02d " of the 1-based channel number, then the channel name made file-legal, then ".wav":
// channel index 2 named "MIC 1" gives "03 MIC 1.wav".
juce::String multitrackFileName (int channelIndex, const juce::String& channelName);

// A stereo 24-bit WAV writer on `file`, without metadata. The file is written from its start:
// an existing file of that name is replaced, not appended to. Null when the file cannot be
// opened or the writer cannot be made.
std::unique_ptr<juce::AudioFormatWriter> createWavWriter (const juce::File& file, double sampleRate);

// The same writer behind a threaded writer that buffers kRecorderBufferSamples samples and is
// drained to disk by `thread` (the engine's "VelmoMixer Recorder"). Deleting it writes out what
// it buffered and closes the file.
std::unique_ptr<juce::AudioFormatWriter::ThreadedWriter> createRecorderWriter (const juce::File& file, double sampleRate,
                                                                               juce::TimeSliceThread& thread);

// The multitrack file of one channel: folder/multitrackFileName (channelIndex, channelName),
// the folder and its parents created when missing. Null when the file cannot be made; the
// engine then skips that channel.
std::unique_ptr<juce::AudioFormatWriter::ThreadedWriter> createMultitrackWriter (const juce::File& folder, int channelIndex,
                                                                                 const juce::String& channelName,
                                                                                 double sampleRate, juce::TimeSliceThread& thread);

} // namespace vx
