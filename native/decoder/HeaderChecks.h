#pragma once
// Checks of the WAV/RF64, AIFF and FLAC headers made before FFmpeg parses them: the fields that
// broke readers in the past (channel counts read as negative, absurd rates, negative 64-bit sizes,
// a second STREAMINFO) are bounded here, and every chunk walk stays inside the file.
// Each returns an empty text when the header is acceptable, else what is wrong.

#include "decoder/FfmpegStream.h"

#include <string>

namespace vx
{
std::string checkWavHeader (ByteSource& source, int64_t start);
std::string checkAiffHeader (ByteSource& source, int64_t start);
std::string checkFlacHeader (ByteSource& source, int64_t start);
} // namespace vx
