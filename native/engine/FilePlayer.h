#pragma once
// The file player's stream. The player thread ("VelmoMixer Player") reads the file through its
// reader, resamples it to the device rate and queues it in a lock-free ring of stereo chunks;
// the audio thread only reads that ring and a few atomics (play, position, end of stream). So
// the audio thread never locks, never waits and never touches an object another thread may
// free: the reader and the resampler belong to the player thread's side, and loading a file
// replaces them under a lock that only the message and player threads take.
//
// Every seek or load starts a new epoch; chunks carry the epoch they were made for, and the
// audio thread drops chunks of an older epoch unplayed, so no flush of the ring is ever needed.

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include "engine/Feeds.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace vx
{

class FilePlayer : private juce::TimeSliceClient
{
public:
    static constexpr int kChunkFrames = 512;
    static constexpr int kReadAheadFrames = 32768;
    // The length of the fade when playback is stopped mid-stream, as the block after a stop.
    static constexpr int kStopFadeFrames = 256;

    explicit FilePlayer (juce::TimeSliceThread& playerThread);
    ~FilePlayer() override;

    // While the callback is not running: the device rate. The stream is read again from the
    // position it stood at.
    void prepare (double deviceRate);

    // Message thread: replaces the stream (null: nothing loaded); the new one stands stopped at
    // position 0. The previous reader is destroyed on the calling thread after the player thread
    // has let go of it.
    void load (std::unique_ptr<juce::AudioFormatReader> reader);
    bool isLoaded() const noexcept { return loaded.load(); }

    // Any thread but the audio thread.
    void start() noexcept;
    void stop() noexcept;
    void setPosition (double seconds);
    void setNextReadPosition (juce::int64 deviceFrames);

    // Readouts, any thread. Positions and lengths are in device-rate frames.
    bool isPlaying() const noexcept { return (transport.load() & 1u) != 0; }
    // Played to its end (or to where its reader failed) in the current epoch.
    bool hasStreamFinished() const noexcept;
    // The reader failed (returned false) in the current epoch; the stream ended there.
    bool readFailed() const noexcept { return failedEpoch.load() == epochOf (transport.load()); }
    juce::int64 getNextReadPosition() const noexcept;
    juce::int64 getTotalLength() const noexcept { return lengthFrames.load(); }
    double getCurrentPosition() const noexcept;
    double getLengthInSeconds() const noexcept;
    // Blocks that wanted audio the read-ahead did not have yet.
    int starvedBlocks() const noexcept { return starved.load(); }

    // Audio thread: writes the next n frames into channels 0 and 1 of `cleared` (a buffer
    // cleared for the block) while playing; frames the read-ahead does not have yet stay silent. With `loop` on the stream goes
    // on from its start after its end, and a stream that had finished starts again.
    void render (juce::AudioBuffer<float>& cleared, int n, bool loop) noexcept;

private:
    struct Chunk
    {
        std::uint32_t epoch = 0;
        int frames = 0;
        juce::int64 start = 0; // device frame of the first frame
        bool last = false;     // the stream ends after this chunk
        bool failed = false;   // ... because the reader failed
        float left[kChunkFrames] {};
        float right[kChunkFrames] {};
    };
    using ChunkRing = SpscRing<Chunk, kReadAheadFrames / kChunkFrames + 1>;

    // Transport word: epoch in the high 32 bits, bit 0 playing. Changed by compare-and-swap so
    // the audio thread's stop at the end of the stream never undoes a seek or a start.
    static std::uint32_t epochOf (std::uint64_t word) noexcept { return (std::uint32_t) (word >> 32); }
    static std::uint64_t word (std::uint32_t epoch, bool playing) noexcept
    {
        return ((std::uint64_t) epoch << 32) | (playing ? 1u : 0u);
    }
    // Played position with the low 24 bits of its epoch, so a readout never mixes a seek with
    // the position of the epoch before it.
    static std::uint64_t packPlayed (std::uint32_t epoch, juce::int64 frames) noexcept
    {
        return ((std::uint64_t) (epoch & 0xffffffu) << 40) | ((std::uint64_t) frames & ((1ull << 40) - 1));
    }

    int useTimeSlice() override;

    // Player side, under sourceLock.
    void configure (double deviceRate);
    void restartEpoch (juce::int64 deviceFrame, bool keepPlaying);
    void rewindSource (juce::int64 deviceFrame);
    void fillChunk (Chunk& c);
    bool readSource (int frames);

    // Audio side.
    bool nextChunk (std::uint32_t epoch) noexcept;
    void endOfStream (std::uint64_t seenWord) noexcept;

    juce::TimeSliceThread& thread;
    ChunkRing ring;

    std::atomic<std::uint64_t> transport { 0 };
    std::atomic<juce::int64> seekPosition { 0 };
    std::atomic<std::uint64_t> played { 0 };
    std::atomic<juce::int64> lengthFrames { 0 };
    std::atomic<std::uint32_t> finishedEpoch { 0xffffffffu };
    std::atomic<std::uint32_t> failedEpoch { 0xffffffffu };
    std::atomic<double> outRate { 48000.0 };
    std::atomic<bool> loaded { false };
    std::atomic<bool> loopWanted { false };
    std::atomic<int> starved { 0 };

    // Player side: only under sourceLock.
    juce::CriticalSection sourceLock;
    std::unique_ptr<juce::AudioFormatReader> reader;
    double fileRate = 48000.0;
    double ratio = 1.0;                 // file frames per device frame
    juce::int64 fileLength = 0;         // file frames
    juce::int64 totalOut = 0;           // device frames
    juce::int64 sourcePos = 0;          // next file frame to read
    juce::int64 outPos = 0;             // next device frame to make
    std::uint32_t producerEpoch = 0;
    bool atEnd = false;
    bool brokenStream = false;
    juce::AudioBuffer<float> source;    // file frames read but not yet resampled
    int sourceCount = 0;
    juce::LagrangeInterpolator resampler[2];

    // Audio side only.
    Chunk current;
    int currentOffset = 0;
    bool currentValid = false;
    bool wasPlaying = false;

    JUCE_DECLARE_NON_COPYABLE (FilePlayer)
};

} // namespace vx
