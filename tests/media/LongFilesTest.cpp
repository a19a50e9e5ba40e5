// Files of hours and sparse files of gigabytes: the length comes from the container's header
// where it states one, so that such a file opens at once for the player and is refused at once
// for a pad; where the header states none, the packets are counted through a bounded stretch.
#include "decoder/FfmpegStream.h"
#include "decoder/HeaderChecks.h"
#include "engine/MixerEngine.h"
#include "engine/SafeDecoder.h"
#include "DecoderFixtures.h"
#include "EncodedFixtures.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

extern "C"
{
#include <libavutil/log.h>
}

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
constexpr int64_t kMB = 1 << 20;
constexpr int64_t kGB = 1 << 30;
// A virtual file ends for a reader that has taken this much: one that walks through the whole
// file stops here instead of running for minutes, and sees a file of this size.
constexpr int64_t kGiveUpBytes = 96 * kMB;

// A file of `total` bytes that begins with `start`; after it come zeros (as a sparse file
// reads), or `start` again and again. It counts the bytes read.
struct VirtualFile final : vx::ByteSource
{
    VirtualFile (juce::MemoryBlock startBytes, int64_t totalBytes, bool repeat = false)
        : start (std::move (startBytes)), total (totalBytes), repeating (repeat)
    {
    }

    int read (uint8_t* out, int size) override
    {
        if (pos < 0 || pos >= total || bytesRead >= kGiveUpBytes)
            return 0;
        const auto* bytes = static_cast<const uint8_t*> (start.getData());
        const auto length = (int64_t) start.getSize();
        const int n = (int) std::min<int64_t> (size, total - pos);
        for (int i = 0; i < n;)
        {
            const int64_t at = repeating ? (pos + i) % length : pos + i;
            const int run = (int) std::min<int64_t> (n - i, at < length ? length - at : n - i);
            if (at < length)
                std::memcpy (out + i, bytes + at, (size_t) run);
            else
                std::memset (out + i, 0, (size_t) run);
            i += run;
        }
        pos += n;
        bytesRead += n;
        return n;
    }
    bool seek (int64_t p) override { return (pos = p) >= 0; }
    int64_t position() override { return pos; }
    int64_t size() override { return total; }

    juce::MemoryBlock start;
    int64_t total;
    bool repeating;
    int64_t pos = 0, bytesRead = 0;
};

// 48 kHz stereo 16-bit PCM: a RIFF header whose data runs to the end of the file (size
// 0xffffffff), or an RF64 header stating `dataBytes` in its ds64 chunk.
juce::MemoryBlock wavHeader (bool rf64, int64_t dataBytes)
{
    juce::MemoryOutputStream o;
    o.write (rf64 ? "RF64" : "RIFF", 4);
    o.writeInt (-1);
    o.write ("WAVE", 4);
    if (rf64)
    {
        o.write ("ds64", 4);
        o.writeInt (28);
        o.writeInt64 (dataBytes + 72);
        o.writeInt64 (dataBytes);
        o.writeInt64 (dataBytes / 4);
        o.writeInt (0);
    }
    o.write ("fmt ", 4);
    o.writeInt (16);
    o.writeShort (1);
    o.writeShort (2);
    o.writeInt (48000);
    o.writeInt (48000 * 4);
    o.writeShort (4);
    o.writeShort (16);
    o.write ("data", 4);
    o.writeInt (-1);
    return o.getMemoryBlock();
}

// A stereo 16-bit AIFF header with the 80-bit rate given, and a sound chunk of `soundBytes`.
juce::MemoryBlock aiffHeader (const uint8_t (&rate)[10], int64_t soundBytes)
{
    juce::MemoryOutputStream o;
    o.write ("FORM", 4);
    o.writeIntBigEndian ((int) (4 + 26 + 16 + soundBytes));
    o.write ("AIFF", 4);
    o.write ("COMM", 4);
    o.writeIntBigEndian (18);
    o.writeShortBigEndian (2);
    o.writeIntBigEndian ((int) (soundBytes / 4));
    o.writeShortBigEndian (16);
    o.write (rate, 10);
    o.write ("SSND", 4);
    o.writeIntBigEndian ((int) (8 + soundBytes));
    o.writeIntBigEndian (0);
    o.writeIntBigEndian (0);
    return o.getMemoryBlock();
}

constexpr uint8_t kRate44100[10] = { 0x40, 0x0e, 0xac, 0x44, 0, 0, 0, 0, 0, 0 };

// A real FLAC file of one second whose STREAMINFO claims `frames` samples.
juce::MemoryBlock flacClaiming (const vxtest::TempFolder& folder, int64_t frames)
{
    const auto file = folder / "second.flac";
    EXPECT_TRUE (vxtest::writeWithJuce ("flac", file, vxtest::testTone (2, 44100, 44100), 44100).isEmpty());
    return vxtest::withFlacTotalSamples (vxtest::bytesOf (file), frames);
}

struct Opened
{
    bool ok = false;
    vx::FfmpegStream::Failure failure = vx::FfmpegStream::Failure::none;
    int64_t length = -1;
    int64_t bytesRead = 0;
};

Opened openVirtual (VirtualFile file, int64_t maxSeconds)
{
    av_log_set_level (AV_LOG_QUIET); // the damage is meant
    vx::FfmpegStream::Options options;
    options.maxSeconds = maxSeconds;
    vx::FfmpegStream stream (file, options);
    Opened o;
    o.ok = stream.open();
    o.failure = stream.failure();
    o.length = o.ok ? stream.length() : -1;
    o.bytesRead = file.bytesRead;
    return o;
}

juce::File sparseFile (const juce::File& file, const juce::MemoryBlock& header, int64_t size)
{
    vxtest::writeBytes (file, header);
    EXPECT_EQ (::truncate (file.getFullPathName().toRawUTF8(), (off_t) size), 0);
    return file;
}
} // namespace

// Headers that state hours or days of audio in a file of gigabytes: the length is the header's,
// a few kilobytes are read to learn it, and the ten-minute limit refuses the file at once.
TEST (LongFiles, TheHeaderStatesTheLengthOfHugeFiles)
{
    vxtest::TempFolder folder;
    const int64_t tb = 1024 * kGB, rf64Bytes = 5 * kGB, aiffBytes = 0x7fff0000;
    const int64_t flacFrames = 8LL * 3600 * 44100;
    struct Case
    {
        const char* name;
        juce::MemoryBlock start;
        int64_t total, frames;
    };
    const auto riff = wavHeader (false, 0), rf64 = wavHeader (true, rf64Bytes), aiff = aiffHeader (kRate44100, aiffBytes);
    const Case cases[] = {
        { "RIFF data to the end of 1 TB", riff, tb, (tb - (int64_t) riff.getSize()) / 4 },
        { "RF64 of 5 GB", rf64, (int64_t) rf64.getSize() + rf64Bytes, rf64Bytes / 4 },
        { "RF64 stating 5 GB in a file cut at 3 GB", rf64, 3 * kGB, (3 * kGB - (int64_t) rf64.getSize()) / 4 },
        { "AIFF of 2 GB", aiff, (int64_t) aiff.getSize() + aiffBytes, aiffBytes / 4 },
        { "FLAC stating 8 hours", flacClaiming (folder, flacFrames), 2 * kGB, flacFrames },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto player = openVirtual (VirtualFile (c.start, c.total), -1);
        ASSERT_TRUE (player.ok);
        EXPECT_EQ (player.length, c.frames);
        EXPECT_LT (player.bytesRead, 8 * kMB);

        const auto pad = openVirtual (VirtualFile (c.start, c.total), 600);
        EXPECT_FALSE (pad.ok);
        EXPECT_EQ (pad.failure, vx::FfmpegStream::Failure::tooLong);
        EXPECT_LT (pad.bytesRead, 8 * kMB);
    }
}

// MP3 without a frame-count header states no length: the packets are counted through a bounded
// stretch and the rest estimated at the same bytes per sample; the limit still refuses it.
TEST (LongFiles, AnUnstatedLengthIsCountedThroughABoundedStretch)
{
    vxtest::TempFolder folder;
    const auto file = folder / "second.mp3";
    const auto tone = vxtest::testTone (2, 44100, 44100);
    ASSERT_TRUE (vxtest::encodeFile (file, { "libmp3lame", 44100, 2, 44100, 128000, -1, false },
                                     [&tone] (int ch, int i) { return tone.getSample (ch, i); })
                     .isEmpty());
    const auto once = vxtest::bytesOf (file);
    const auto single = openVirtual (VirtualFile (once, (int64_t) once.getSize()), -1);
    ASSERT_TRUE (single.ok);

    // The same second over and over, for about nine hours.
    const int64_t copies = 512 * kMB / (int64_t) once.getSize();
    const auto player = openVirtual (VirtualFile (once, copies * (int64_t) once.getSize(), true), -1);
    ASSERT_TRUE (player.ok);
    EXPECT_NEAR ((double) player.length, (double) (copies * single.length), 0.01 * (double) (copies * single.length));
    EXPECT_LT (player.bytesRead, 40 * kMB);

    const auto pad = openVirtual (VirtualFile (once, copies * (int64_t) once.getSize(), true), 600);
    EXPECT_EQ (pad.failure, vx::FfmpegStream::Failure::tooLong);
    EXPECT_LT (pad.bytesRead, 40 * kMB);
}

// MP4 states its length in the sample tables that opening reads anyway: the audio data is not
// read through to learn it.
TEST (LongFiles, Mp4IsNotReadThroughForItsLength)
{
    vxtest::TempFolder folder;
    const auto file = folder / "minute.m4a";
    const int frames = 60 * 44100;
    ASSERT_TRUE (vxtest::encodeFile (file, { "aac", 44100, 2, frames, 128000 }, [] (int ch, int i) {
                     return 0.3f * (float) std::sin (0.01 * i * (ch + 1));
                 }).isEmpty());
    const auto bytes = vxtest::bytesOf (file);
    const auto opened = openVirtual (VirtualFile (bytes, (int64_t) bytes.getSize()), -1);
    ASSERT_TRUE (opened.ok);
    EXPECT_NEAR ((double) opened.length, (double) frames, 1024.0);
    EXPECT_LT (opened.bytesRead, (int64_t) bytes.getSize() / 4);
}

// Rates that are no number, or beyond any integer, are refused with a reason that names them,
// before anything converts them.
TEST (LongFiles, AiffRatesBeyondAnyIntegerAreRefusedBeforeAConversion)
{
    struct Case
    {
        const char* name;
        uint8_t rate[10];
    };
    const Case cases[] = {
        { "-inf", { 0xff, 0xff, 0, 0, 0, 0, 0, 0, 0, 0 } },
        { "+inf", { 0x7f, 0xff, 0, 0, 0, 0, 0, 0, 0, 0 } },
        { "NaN", { 0x7f, 0xff, 0xc0, 0, 0, 0, 0, 0, 0, 1 } },
        { "1e4000", { 0x73, 0xe6, 0x80, 0, 0, 0, 0, 0, 0, 0 } },
        { "-1e4000", { 0xf3, 0xe6, 0x80, 0, 0, 0, 0, 0, 0, 0 } },
        { "-2^70", { 0xc0, 0x45, 0x80, 0, 0, 0, 0, 0, 0, 0 } },
        { "-44100", { 0xc0, 0x0e, 0xac, 0x44, 0, 0, 0, 0, 0, 0 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        VirtualFile file (aiffHeader (c.rate, 4000), 54 + 4000);
        const auto facts = vx::checkAiffHeader (file, 0);
        EXPECT_NE (facts.problem.find ("sample rate"), std::string::npos) << facts.problem;
        EXPECT_EQ (facts.problem.find ("9223372036854775"), std::string::npos) << facts.problem;
    }
    VirtualFile fine (aiffHeader (kRate44100, 4000), 54 + 4000);
    const auto facts = vx::checkAiffHeader (fine, 0);
    EXPECT_EQ (facts.problem, "");
    EXPECT_EQ (facts.dataBytes, 4000);
}

// Sparse files on disk through the decoder process: a WAV of a terabyte and an RF64 file of
// 5 GB load into the player within its open deadline, and a pad refuses them as too long.
TEST (LongFiles, SparseFilesOfGigabytesOpenForThePlayerAndAreTooLongForAPad)
{
    vxtest::TempFolder folder;
    vx::MixerEngine e;
    e.prepare (48000, 128);
    struct Case
    {
        const char* name;
        juce::MemoryBlock header;
        int64_t size, frames;
    };
    const auto riff = wavHeader (false, 0), rf64 = wavHeader (true, 5 * kGB);
    const Case cases[] = {
        { "terabyte.wav", riff, 1024 * kGB, (1024 * kGB - (int64_t) riff.getSize()) / 4 },
        { "five-gigabytes.wav", rf64, (int64_t) rf64.getSize() + 5 * kGB, 5 * kGB / 4 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = sparseFile (folder / c.name, c.header, c.size);
        ASSERT_TRUE (e.loadPlayerFile (file));
        EXPECT_EQ (e.player.getTotalLength(), c.frames);
        EXPECT_TRUE (e.playerError().isEmpty());

        const auto pad = vx::decodeWholeFile (file, 2, 600);
        EXPECT_EQ (pad.error, juce::String (vx::decoderText::tooLong)) << pad.detail;
        EXPECT_EQ (pad.audio.getNumSamples(), 0);
    }
}
