#pragma once
// What the decoder process ("velmo-decode") and the program say to each other over its standard
// input and output. Both ends run on the same machine from the same build: fields are in native
// byte order.
//
//   velmo-decode FILE [--max-seconds N]
//
// The decoder opens FILE and answers with a Header: the stream's channels, rate and exact length,
// or an error (kind and text). Then it reads Requests from its input until that closes. Each
// Request asks for `frames` frames from `start`, of its first `channels` channels (fewer when the
// file has fewer); the answer is one or more Chunks of interleaved float32 frames, ended by an
// end marker. frames = kToTheEnd streams everything from `start` to the end. A Chunk with a
// negative count carries an error text of that many bytes instead of frames and ends the stream.

#include <cstdint>

namespace vx::decode
{
constexpr uint32_t kHeaderMagic = 0x31445856; // "VXD1"
constexpr int32_t kToTheEnd = -1;
constexpr int kChunkFrames = 16384;       // frames per chunk when streaming to the end
constexpr int kMaxErrorText = 4096;

enum class Status : int32_t
{
    ok = 0,
    unrecognised = 1, // not an accepted format, damaged, or out of bounds
    tooLong = 2,      // longer than --max-seconds
    unreadable = 3    // the file could not be opened
};

struct Header
{
    uint32_t magic = kHeaderMagic;
    Status status = Status::ok;
    int32_t channels = 0;
    int32_t sampleRate = 0;
    int64_t length = 0;   // frames
    int32_t errorLength = 0; // bytes of error text that follow, when status is not ok
    int32_t reserved = 0;
};

struct Request
{
    int64_t start = 0;
    int32_t frames = 0;
    int32_t channels = 0;
};

struct Chunk
{
    int32_t frames = 0; // > 0 frames follow, 0 end of the answer, < 0 error text of -frames bytes
    int32_t channels = 0;
};
} // namespace vx::decode
