#include "decoder/HeaderChecks.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

namespace vx
{
namespace
{
constexpr int kMaxChunks = 4096; // a walk through more chunks than this is not a sound file

bool readAt (ByteSource& s, int64_t at, uint8_t* out, int n)
{
    if (at < 0 || ! s.seek (at))
        return false;
    int got = 0;
    while (got < n)
    {
        const int r = s.read (out + got, n - got);
        if (r <= 0)
            return false;
        got += r;
    }
    return true;
}

uint32_t le32 (const uint8_t* p) { return (uint32_t) p[0] | (uint32_t) p[1] << 8 | (uint32_t) p[2] << 16 | (uint32_t) p[3] << 24; }
uint16_t le16 (const uint8_t* p) { return (uint16_t) (p[0] | p[1] << 8); }
uint32_t be32 (const uint8_t* p) { return (uint32_t) p[0] << 24 | (uint32_t) p[1] << 16 | (uint32_t) p[2] << 8 | (uint32_t) p[3]; }
uint16_t be16 (const uint8_t* p) { return (uint16_t) (p[0] << 8 | p[1]); }
uint64_t le64 (const uint8_t* p) { return (uint64_t) le32 (p) | (uint64_t) le32 (p + 4) << 32; }

bool is (const uint8_t* p, const char* tag) { return std::memcmp (p, tag, 4) == 0; }

std::string checkBounds (long long channels, double rate)
{
    if (channels < FfmpegStream::kMinChannels || channels > FfmpegStream::kMaxChannels)
        return "channel count " + std::to_string (channels) + " outside 1-64";
    // Tested before any conversion: an infinite, NaN or huge rate has no integer value.
    if (! std::isfinite (rate))
        return "sample rate not a finite number";
    if (! (rate >= FfmpegStream::kMinRate && rate <= FfmpegStream::kMaxRate))
        return "sample rate " + (std::abs (rate) < 1.0e15 ? std::to_string ((long long) rate) : std::string ("beyond 10^15"))
               + " outside 8-384 kHz";
    return {};
}

// The bytes from `from` to `end` that the file holds (all of them when its size is unknown).
int64_t bytesInFile (ByteSource& s, int64_t from, int64_t end)
{
    const int64_t size = s.size();
    return std::max<int64_t> (0, (size >= 0 ? std::min (end, size) : end) - from);
}

// The 80-bit extended float of AIFF's COMM chunk.
double extendedToDouble (const uint8_t* p)
{
    const int exponent = ((p[0] & 0x7f) << 8) | p[1];
    uint64_t mantissa = 0;
    for (int i = 0; i < 8; ++i)
        mantissa = mantissa << 8 | p[2 + i];
    if (exponent == 0 && mantissa == 0)
        return 0.0;
    if (exponent == 0x7fff)
        return (p[0] & 0x80) != 0 ? -HUGE_VAL : HUGE_VAL;
    const double v = std::ldexp ((double) mantissa, exponent - 16383 - 63);
    return (p[0] & 0x80) != 0 ? -v : v;
}
// Walks the chunks that follow a RIFF or FORM header, staying inside the file, until `visit`
// (id, length, where the body starts) gives a verdict; none when the walk ran out of chunks.
template <typename Visit>
std::optional<std::string> walkChunks (ByteSource& s, int64_t at, bool bigEndian, Visit&& visit)
{
    const int64_t size = s.size();
    for (int chunk = 0; chunk < kMaxChunks; ++chunk)
    {
        uint8_t c[8];
        if (! readAt (s, at, c, 8))
            break;
        const uint32_t length = bigEndian ? be32 (c + 4) : le32 (c + 4);
        if (auto verdict = visit (c, length, at + 8))
            return verdict;
        at += 8 + (int64_t) length + (length & 1);
        if (size >= 0 && at >= size)
            break;
    }
    return std::nullopt;
}
} // namespace

HeaderFacts checkWavHeader (ByteSource& s, int64_t start)
{
    HeaderFacts facts;
    uint8_t h[12];
    if (! readAt (s, start, h, 12))
        return { "WAV header cut short" };
    const bool rf64 = is (h, "RF64") || is (h, "BW64");
    if (! (is (h, "RIFF") || rf64) || ! is (h + 8, "WAVE"))
        return { "not a WAV header" };

    bool haveFormat = false;
    int64_t rf64DataSize = 0;
    auto verdict = walkChunks (s, start + 12, false, [&] (const uint8_t* id, uint32_t length, int64_t body) -> std::optional<std::string> {
        if (is (id, "ds64"))
        {
            uint8_t d[24];
            if (length < 24 || ! readAt (s, body, d, 24))
                return "RF64 size chunk cut short";
            // 64-bit sizes above 2^63 read as negative in signed arithmetic.
            for (int i = 0; i < 3; ++i)
                if ((int64_t) le64 (d + 8 * i) < 0)
                    return "negative RF64 size";
            rf64DataSize = (int64_t) le64 (d + 8);
        }
        else if (is (id, "fmt "))
        {
            uint8_t f[16];
            if (length < 16 || ! readAt (s, body, f, 16))
                return "WAV format chunk cut short";
            if (auto why = checkBounds (le16 (f + 2), le32 (f + 4)); ! why.empty())
                return why;
            if (le16 (f + 12) == 0)
                return "WAV block size 0";
            haveFormat = true;
        }
        else if (is (id, "data"))
        {
            if (! haveFormat)
                return "WAV data before its format";
            // RF64 states the size in its ds64 chunk; in RIFF 0 and 0xffffffff mean "to the end
            // of the file", as streaming writers leave them. The data is read as far as it goes.
            const int64_t stated = rf64 ? rf64DataSize
                                        : (length == 0 || length == 0xffffffffu ? std::numeric_limits<int64_t>::max() - body
                                                                                : (int64_t) length);
            facts.dataBytes = bytesInFile (s, body, body + stated);
            return std::string();
        }
        return std::nullopt;
    });
    facts.problem = verdict ? *verdict : "WAV without a format or data chunk in the file";
    return facts;
}

HeaderFacts checkAiffHeader (ByteSource& s, int64_t start)
{
    uint8_t h[12];
    if (! readAt (s, start, h, 12) || ! is (h, "FORM") || ! (is (h + 8, "AIFF") || is (h + 8, "AIFC")))
        return { "not an AIFF header" };

    HeaderFacts facts;
    bool haveCommon = false;
    auto verdict = walkChunks (s, start + 12, true, [&] (const uint8_t* id, uint32_t length, int64_t body) -> std::optional<std::string> {
        if (is (id, "COMM"))
        {
            uint8_t m[18];
            if (length < 18 || ! readAt (s, body, m, 18))
                return "AIFF common chunk cut short";
            // The channel count is signed 16-bit: 0x8000 and above are negative.
            if (auto why = checkBounds ((int16_t) be16 (m), extendedToDouble (m + 8)); ! why.empty())
                return why;
            haveCommon = true;
        }
        else if (is (id, "SSND") && length >= 8 && facts.dataBytes < 0)
        {
            // The sound data starts after the chunk's offset and block size fields, and `offset`
            // bytes further; it is read to the chunk's end.
            uint8_t o[4];
            if (readAt (s, body, o, 4))
                facts.dataBytes = bytesInFile (s, body + 8 + be32 (o), body + length);
        }
        return haveCommon && facts.dataBytes >= 0 ? std::optional<std::string> (std::string()) : std::nullopt;
    });
    if (verdict)
        facts.problem = *verdict;
    else if (! haveCommon)
        facts.problem = "AIFF without a common chunk in the file";
    return facts;
}

HeaderFacts checkFlacHeader (ByteSource& s, int64_t start)
{
    const int64_t size = s.size();
    uint8_t h[4];
    if (! readAt (s, start, h, 4) || ! is (h, "fLaC"))
        return { "not a FLAC header" };

    HeaderFacts facts;
    int64_t at = start + 4;
    for (int block = 0; block < kMaxChunks; ++block)
    {
        uint8_t b[4];
        if (! readAt (s, at, b, 4))
            return { "FLAC metadata cut short" };
        const int type = b[0] & 0x7f;
        const uint32_t length = (uint32_t) b[1] << 16 | (uint32_t) b[2] << 8 | b[3];
        if (type == 0)
        {
            if (block != 0)
                return { "a second FLAC STREAMINFO" };
            uint8_t i[18];
            if (length != 34 || ! readAt (s, at + 4, i, 18))
                return { "FLAC STREAMINFO damaged" };
            const uint32_t rate = (uint32_t) i[10] << 12 | (uint32_t) i[11] << 4 | i[12] >> 4;
            const int channels = ((i[12] >> 1) & 7) + 1;
            if (auto why = checkBounds (channels, rate); ! why.empty())
                return { why };
            // 36 bits; 0 when the encoder did not know the length.
            const int64_t total = (int64_t) (i[13] & 0x0f) << 32 | (int64_t) be32 (i + 14);
            facts.frames = total > 0 ? total : -1;
        }
        else if (block == 0)
        {
            return { "FLAC without STREAMINFO first" };
        }
        else if (type == 127)
        {
            return { "FLAC metadata block of the invalid type" };
        }
        at += 4 + (int64_t) length;
        if ((b[0] & 0x80) != 0)
            return facts;
        if (size >= 0 && at >= size)
            return { "FLAC metadata runs past the file" };
    }
    return { "FLAC metadata without an end" };
}
} // namespace vx
