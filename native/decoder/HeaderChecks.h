#pragma once
// Checks of the WAV/RF64, AIFF and FLAC headers made before FFmpeg parses them: the fields that
// broke readers in the past (channel counts read as negative, absurd rates, negative 64-bit sizes,
// a second STREAMINFO) are bounded here, and every chunk walk stays inside the file.
// They also keep what the header states about the length, so that a long file need not be read
// through to learn it.

#include "decoder/FfmpegStream.h"

#include <cstdint>
#include <string>

namespace vx
{
struct HeaderFacts
{
    std::string problem;    // empty when the header is acceptable, else what is wrong
    int64_t dataBytes = -1; // WAV, AIFF: the bytes of sample data the header states, cut at the file's end
    int64_t frames = -1;    // FLAC: the total sample count of STREAMINFO, when it states one
};

HeaderFacts checkWavHeader (ByteSource& source, int64_t start);
HeaderFacts checkAiffHeader (ByteSource& source, int64_t start);
HeaderFacts checkFlacHeader (ByteSource& source, int64_t start);
} // namespace vx
