#pragma once
// One audio file decoded by FFmpeg's own demuxers and decoders, restricted to the formats the
// program reads. Free of JUCE, so that the decoder process links FFmpeg and little else; the
// program's in-process MP3/M4A reader wraps the same class.
//
// What it guards against, because files come from anywhere: the container is chosen by content
// among the allowed demuxers only (never FFmpeg's full probe), no URL is ever opened (no nested
// opens of manifests or playlists, no network), WAV, AIFF and FLAC headers are checked before
// FFmpeg parses them, channel counts and rates are bounded, and the real end of the data is
// remembered so that reads past it never reopen the container.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vx
{

// Where the bytes come from: a file the decoder process opened, or a stream of the program.
struct ByteSource
{
    virtual ~ByteSource() = default;
    virtual int read (uint8_t* buffer, int size) = 0; // bytes read; 0 at the end or on an error
    virtual bool seek (int64_t position) = 0;
    virtual int64_t position() = 0;
    virtual int64_t size() = 0; // -1 when unknown
};

class FfmpegStream
{
public:
    static constexpr int kMinChannels = 1, kMaxChannels = 64;
    static constexpr int kMinRate = 8000, kMaxRate = 384000;

    // FFmpeg's names of every demuxer the program accepts a file through.
    static const std::vector<std::string>& allDemuxers();

    struct Options
    {
        std::vector<std::string> demuxers = allDemuxers(); // chosen by content among these
        int64_t maxSeconds = -1;                            // > 0: longer files are refused before decoding
        std::function<bool()> interrupted;                  // polled by FFmpeg during long work
    };

    enum class Failure
    {
        none,
        unrecognised, // not one of the accepted formats, damaged, or out of bounds
        tooLong       // longer than Options::maxSeconds
    };

    FfmpegStream (ByteSource& source, Options options);
    ~FfmpegStream();
    FfmpegStream (const FfmpegStream&) = delete;
    FfmpegStream& operator= (const FfmpegStream&) = delete;

    // Opens the file and learns its length: from the header where the container states it
    // (WAV, RF64 and AIFF PCM, FLAC, MP4, Ogg Vorbis), else by counting the packets (encoder
    // delay and padding that the file declares left out) through a bounded stretch of the file
    // and estimating the rest. False: failure() and error() say why.
    bool open();
    Failure failure() const { return failureKind; }
    const std::string& error() const { return errorText; }

    int channels() const { return numChannels; }
    int sampleRate() const { return rate; }
    int64_t length() const { return lengthInFrames; }
    const char* demuxerName() const;

    // Reads n frames from `start` into the first numDest planar channels (null ones skipped).
    // Frames past the end, or ones the decoder could not recover, are silent.
    void read (float* const* dest, int numDest, int64_t start, int n);

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
    Failure failureKind = Failure::none;
    std::string errorText;
    int numChannels = 0, rate = 0;
    int64_t lengthInFrames = 0;
};

} // namespace vx
