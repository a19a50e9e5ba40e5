// Damaged and hostile files through whole-file decoding (pads) and the player: none may crash the
// program, hold it past the decoder's deadlines, or replace the sound already loaded.
#include "engine/MixerEngine.h"
#include "engine/SafeDecoder.h"
#include "ui/Text.h"
#include "DecoderFixtures.h"
#include "EncodedFixtures.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
using Clock = std::chrono::steady_clock;
// The player fixture uses 48000 instead, the rate its engine is prepared with.
constexpr int kRate = 44100;
// A tenth of a second at kRate. As 16-bit stereo it takes 4410 x 4 = 17640 bytes.
constexpr int kFrames = 4410;
// Both decodes in run() get these limits and checkBounded() measures against them. The player
// fixture goes by the engine's own playerDeadlines.
const vx::DecoderDeadlines kDeadlines { 3000, 3000, 6000 };

// The clock is steady, so a change of the system time cannot distort a measured wait.
double msSince (Clock::time_point t) { return std::chrono::duration<double, std::milli> (Clock::now() - t).count(); }

//==================================================================================================
// WAV, RF64 and AIFF files written byte by byte, so that any field can lie.
void le16 (juce::MemoryOutputStream& o, int v) { o.writeShort ((short) v); }
// Takes 64 bits so that values such as 4294967295 arrive unchanged, then keeps the low 32 bits:
// 0xffffffff and -1 both become four 0xff bytes.
void le32 (juce::MemoryOutputStream& o, juce::int64 v) { o.writeInt ((int) (uint32_t) v); }

// What wavBytes() writes. Left alone, the fields describe a sound file, and a case changes just
// the ones that are to lie.
struct WavSpec
{
    int channels = 2;
    juce::int64 rate = kRate;
    int bits = 16;
    int blockAlign = -1; // -1: channels x bytes
    int frames = kFrames;
    juce::int64 dataSize = -1; // -1: what the frames take
    bool rf64 = false;
    // Goes into the ds64 chunk, and only when rf64 is set. The data chunk then states 0xffffffff
    // and dataSize is ignored.
    juce::int64 rf64DataSize = 0;
    juce::MemoryBlock before, after; // whole chunks around the data
};

// Wraps a body in an id and a size. A `claimed` of zero or more replaces the size field alone; the
// bytes that follow stay those of the body, which is how a chunk comes to claim gigabytes.
juce::MemoryBlock chunk (const char* id, const juce::MemoryBlock& body, juce::int64 claimed = -1)
{
    juce::MemoryOutputStream o;
    o.write (id, 4);
    le32 (o, claimed >= 0 ? claimed : (juce::int64) body.getSize());
    o.write (body.getData(), body.getSize());
    // RIFF chunks start at even offsets, so an odd body gets a pad byte that its size field does
    // not count.
    if (body.getSize() % 2 != 0)
        o.writeByte (0);
    return o.getMemoryBlock();
}

// Header fields come from the spec as they are, while the samples are 16-bit whatever `bits` says.
// A wrong field therefore contradicts real data and not an empty file.
juce::MemoryBlock wavBytes (const WavSpec& s)
{
    const int bytes = s.bits / 8;
    juce::MemoryOutputStream fmt;
    le16 (fmt, 1);
    le16 (fmt, s.channels);
    le32 (fmt, s.rate);
    // The product is computed in 64 bits, as rate is 64 bits wide, and le32 cuts it down. Extreme
    // rates and channel counts do not overflow here.
    le32 (fmt, s.rate * s.channels * bytes);
    // Only the low 16 bits are kept: 0x8000 channels x 2 bytes is 65536 and is written as 0,
    // 0xffff channels give 0xfffe.
    le16 (fmt, s.blockAlign >= 0 ? s.blockAlign : s.channels * bytes);
    le16 (fmt, s.bits);

    juce::MemoryOutputStream data;
    // Keeps the data small when the header claims 65535 channels, and present when it claims none:
    // at most 4410 x 8 x 2 = 70560 bytes for the default frames.
    const int channels = std::clamp (s.channels, 1, 8);
    for (int i = 0; i < s.frames; ++i)
        for (int ch = 0; ch < channels; ++ch)
            le16 (data, (int) (12000 * std::sin (0.05 * i + ch)));

    juce::MemoryOutputStream o;
    o.write (s.rf64 ? "RF64" : "RIFF", 4);
    le32 (o, s.rf64 ? 0xffffffff : 0);
    o.write ("WAVE", 4);
    // The ds64 body is 8 + 8 + 8 + 4 = 28 bytes: RIFF size, data size, sample count and an empty
    // table. It has to be the first chunk after WAVE.
    if (s.rf64)
    {
        juce::MemoryOutputStream ds;
        ds.writeInt64 (0);
        ds.writeInt64 (s.rf64DataSize);
        ds.writeInt64 (s.frames);
        le32 (ds, 0);
        o << chunk ("ds64", ds.getMemoryBlock());
    }
    o << chunk ("fmt ", fmt.getMemoryBlock()) << s.before
      << chunk ("data", data.getMemoryBlock(), s.rf64 ? 0xffffffff : s.dataSize) << s.after;
    auto b = o.getMemoryBlock();
    if (! s.rf64)
    {
        // The outer size is filled in last, when all chunks are known, and it is true even if a
        // chunk inside lies. The plain file has 44 + 17640 = 17684 bytes and states 17676. The
        // copy uses the machine's byte order, so it needs a little-endian one.
        const auto riffSize = (uint32_t) b.getSize() - 8;
        std::memcpy (static_cast<char*> (b.getData()) + 4, &riffSize, 4);
    }
    return b;
}

// `frames` is what the COMM chunk claims and `realFrames` what the sound chunk holds, so the two
// can disagree.
juce::MemoryBlock aiffBytes (int channels, uint32_t frames, int realFrames)
{
    juce::MemoryOutputStream comm;
    comm.writeShortBigEndian ((short) channels);
    comm.writeIntBigEndian ((int) frames);
    comm.writeShortBigEndian (16);
    // 80-bit float: the exponent 0x400e is 16383 + 15, so the top 16 bits of the mantissa, 0xac44,
    // read as the integer 44100.
    const uint8_t rate44100[10] = { 0x40, 0x0e, 0xac, 0x44, 0, 0, 0, 0, 0, 0 };
    comm.write (rate44100, 10);
    // The sound chunk begins with two 32-bit fields, offset and block size, both zero here: the
    // samples follow directly.
    juce::MemoryOutputStream ssnd;
    ssnd.writeIntBigEndian (0);
    ssnd.writeIntBigEndian (0);
    for (int i = 0; i < realFrames * std::clamp (channels, 1, 2); ++i)
        ssnd.writeShortBigEndian ((short) (9000 * std::sin (0.03 * i)));

    // Unlike chunk(), this adds no pad byte. COMM is 18 bytes and the sound chunk 8 plus whole
    // 16-bit samples, so both are even; an odd body would need one.
    auto big = [] (const char* id, const juce::MemoryBlock& body) {
        juce::MemoryOutputStream o;
        o.write (id, 4);
        o.writeIntBigEndian ((int) body.getSize());
        o << body;
        return o.getMemoryBlock();
    };
    juce::MemoryOutputStream o;
    const auto c = big ("COMM", comm.getMemoryBlock()), d = big ("SSND", ssnd.getMemoryBlock());
    o.write ("FORM", 4);
    o.writeIntBigEndian ((int) (4 + c.getSize() + d.getSize()));
    o.write ("AIFF", 4);
    o << c << d;
    return o.getMemoryBlock();
}

// A length beyond the end gives the whole block, never a read past it.
juce::MemoryBlock cut (const juce::MemoryBlock& b, size_t n) { return juce::MemoryBlock (b.getData(), std::min (n, b.getSize())); }

juce::MemoryBlock joined (const juce::MemoryBlock& a, const juce::MemoryBlock& b)
{
    juce::MemoryBlock r (a);
    r.append (b.getData(), b.getSize());
    return r;
}

// A FLAC file with its STREAMINFO block twice.
juce::MemoryBlock withSecondStreamInfo (const juce::MemoryBlock& flac)
{
    // Relies on the fixed start of a FLAC file: 4 bytes of marker, then STREAMINFO as a 4-byte
    // block header and 34 bytes of content. That makes 38 bytes from offset 4, and the rest begins
    // at 42. The input must be at least that long.
    const auto* p = static_cast<const uint8_t*> (flac.getData());
    juce::MemoryBlock r (p, 4);
    juce::MemoryBlock info (p + 4, 38);
    static_cast<uint8_t*> (info.getData())[0] &= 0x7f; // not the last block any more
    r.append (info.getData(), info.getSize());
    r.append (info.getData(), info.getSize());
    r.append (p + 4 + 38, flac.getSize() - 42);
    return r;
}

// `either` leaves open whether the file loads. The time limits, the permitted messages and the
// agreement of pad and stream are still checked.
enum class Expect { loads, refused, either };

struct Case
{
    juce::String name;
    juce::MemoryBlock bytes;
    juce::String extension;
    // The default serves mutants(), where nobody can say beforehand which damage is fatal.
    Expect expect = Expect::either;
    int frames = -1; // when it loads: the length it must have, -1 any
};

// Results of both ways of decoding one file. If the stream does not open, streamLength stays -1
// and readMs stays 0, which passes the time check.
struct Outcome
{
    bool wholeLoaded = false, streamLoaded = false;
    juce::String wholeError, streamError, detail;
    juce::int64 wholeLength = -1, streamLength = -1;
    int channels = 0;
    double wholeMs = 0.0, openMs = 0.0, readMs = 0.0;
};

// Decodes a file as a pad would, and streams it as the player would (to its end, reading at most
// a minute of it).
Outcome run (const juce::File& file)
{
    // Holds no expectations: it runs on worker threads, and the tests judge the outcomes
    // afterwards on their own thread, where SCOPED_TRACE can name the case.
    Outcome o;
    auto t = Clock::now();
    const auto whole = vx::decodeWholeFile (file, 2, 600, kDeadlines);
    o.wholeMs = msSince (t);
    o.wholeLoaded = whole.error.isEmpty();
    o.wholeError = whole.error;
    o.wholeLength = whole.audio.getNumSamples();
    o.channels = (int) whole.fileChannels;
    o.detail = whole.detail;

    t = Clock::now();
    auto reader = vx::openDecoderStream (file, o.streamError, nullptr, kDeadlines);
    o.openMs = msSince (t);
    o.streamLoaded = reader != nullptr;
    if (reader != nullptr)
    {
        o.streamLength = reader->lengthInSamples;
        t = Clock::now();
        juce::AudioBuffer<float> block (2, 8192);
        // The cap is 60 x 44100 = 2646000 samples, about 323 blocks, so a header claiming hours
        // cannot stretch the test. The last block may reach past the end of the file, and a failed
        // reader ends the loop early.
        for (juce::int64 at = 0; at < std::min<juce::int64> (reader->lengthInSamples, 60 * kRate) && ! reader->hasFailed(); at += 8192)
            reader->read (&block, 0, 8192, at, true, true);
        o.readMs = msSince (t);
    }
    return o;
}

// Runs every case on a few threads at once: each decode is a process of its own.
std::vector<Outcome> runAll (const std::vector<juce::File>& files)
{
    // Sized before the threads start, so the vector never moves and each worker writes only its
    // own elements without a lock.
    std::vector<Outcome> out (files.size());
    std::atomic<size_t> next { 0 };
    std::vector<std::thread> workers;
    for (int w = 0; w < 8; ++w)
        workers.emplace_back ([&] {
            // fetch_add hands out each index once. A worker that draws an index past the end
            // stops.
            for (size_t i; (i = next.fetch_add (1)) < files.size();)
                out[i] = run (files[i]);
        });
    // The workers refer to the locals of this function, so they must all have ended before it
    // returns.
    for (auto& w : workers)
        w.join();
    return out;
}

// Holds for every file, loaded or not. One second over the deadline is tolerated. An error must be
// one of the two texts about the file itself; any other, such as couldNotLoad, fails the check.
void checkBounded (const Outcome& o)
{
    EXPECT_LT (o.wholeMs, kDeadlines.wholeMs + 1000.0);
    EXPECT_LT (o.openMs, kDeadlines.openMs + 1000.0);
    EXPECT_LT (o.readMs, 20000.0);
    for (auto& e : { o.wholeError, o.streamError })
        EXPECT_TRUE (e.isEmpty() || e == vx::decoderText::unrecognised || e == vx::decoderText::tooLong) << e;
}

// A short valid file written by JUCE's writers or FFmpeg's encoders.
juce::File base (const vxtest::TempFolder& folder, const juce::String& name, int channels = 2)
{
    // The extension in the name picks the writer. The tone has 4 x 4410 = 17640 frames, 0.4
    // seconds, which is why the FLAC case below expects kFrames * 4.
    const auto file = folder / name;
    const auto ext = file.getFileExtension().substring (1);
    const auto tone = vxtest::testTone (channels, kFrames * 4, kRate);
    juce::String error;
    if (ext == "mp3" || ext == "m4a")
        error = vxtest::encodeFile (file, { ext == "mp3" ? "libmp3lame" : "aac", kRate, channels, tone.getNumSamples(), 128000 },
                                    [&tone] (int ch, int i) { return tone.getSample (ch, i); });
    else
        error = vxtest::writeWithJuce (ext, file, tone, kRate);
    // ASSERT_TRUE cannot be used in a function that returns a value, so after a failed write the
    // file is still returned and the cases built on it fail too.
    EXPECT_TRUE (error.isEmpty()) << error;
    return file;
}

// Damage with a known result. To add a case, choose `refused` or `loads` only if pad and player
// must both behave so, and give frames only where the length is certain.
std::vector<Case> namedCases (const vxtest::TempFolder& folder)
{
    std::vector<Case> cases;
    auto add = [&] (const juce::String& name, juce::MemoryBlock b, Expect e, int frames = -1, const juce::String& ext = "wav") {
        cases.push_back ({ name, std::move (b), ext, e, frames });
    };
    // Starts from a good spec, lets the case change it and returns the bytes.
    auto spec = [] (auto change) { WavSpec s; change (s); return wavBytes (s); };
    add ("plain", spec ([] (WavSpec&) {}), Expect::loads, kFrames);
    add ("channels 0x8000", spec ([] (WavSpec& s) { s.channels = 0x8000; }), Expect::refused);
    add ("channels 0xffff", spec ([] (WavSpec& s) { s.channels = 0xffff; }), Expect::refused);
    add ("channels 0", spec ([] (WavSpec& s) { s.channels = 0; }), Expect::refused);
    add ("rate 2147483647", spec ([] (WavSpec& s) { s.rate = 2147483647; }), Expect::refused);
    add ("rate 4294967295", spec ([] (WavSpec& s) { s.rate = 4294967295LL; }), Expect::refused);
    add ("rate 0", spec ([] (WavSpec& s) { s.rate = 0; }), Expect::refused);
    add ("block align 0", spec ([] (WavSpec& s) { s.blockAlign = 0; }), Expect::refused);
    add ("block align odd", spec ([] (WavSpec& s) { s.blockAlign = 3; }), Expect::either);
    // The block align is set by hand because 0 bits would make the computed one 0, and this would
    // repeat the case "block align 0".
    add ("bits 0", spec ([] (WavSpec& s) { s.bits = 0; s.blockAlign = 4; }), Expect::either);
    // 0x80000000 read as a signed 32-bit number is INT_MIN, the one value whose negation
    // overflows; the channel count multiplies it further.
    add ("INT_MIN rate with 0xffff channels", spec ([] (WavSpec& s) { s.rate = 0x80000000LL; s.channels = 0xffff; }), Expect::refused);
    add ("negative RF64 data size", spec ([] (WavSpec& s) { s.rf64 = true; s.rf64DataSize = std::numeric_limits<juce::int64>::min() + 4; }), Expect::refused);
    add ("RF64 data size -1", spec ([] (WavSpec& s) { s.rf64 = true; s.rf64DataSize = -1; }), Expect::refused);
    add ("RF64", spec ([] (WavSpec& s) { s.rf64 = true; s.rf64DataSize = kFrames * 4; }), Expect::loads, kFrames);
    // The claim reaches far beyond the file, but 17640 bytes follow, so the length has to come
    // from where the file ends.
    add ("data claims 2 GB", spec ([] (WavSpec& s) { s.dataSize = 0x7ffffff0; }), Expect::loads, kFrames);
    add ("data claims 4 GB", spec ([] (WavSpec& s) { s.dataSize = 0xfffffff0LL; }), Expect::loads, kFrames);
    // Skipping the claimed size leads past the end of the file, so the data chunk behind it is
    // never reached. In the next case the data comes first and the same claim does no harm.
    add ("cue claiming 2 GB before the data",
         spec ([] (WavSpec& s) { s.before = chunk ("cue ", juce::MemoryBlock (28, true), 0x7ffffff0); }), Expect::refused);
    add ("cue claiming 2 GB after the data",
         spec ([] (WavSpec& s) { s.after = chunk ("cue ", juce::MemoryBlock (28, true), 0x7ffffff0); }), Expect::loads, kFrames);
    {
        juce::MemoryOutputStream adtl;
        adtl.write ("adtl", 4);
        adtl << chunk ("labl", juce::MemoryBlock (40, true));
        adtl << chunk ("note", juce::MemoryBlock (40, true));
        const auto whole = spec ([&] (WavSpec& s) { s.after = chunk ("LIST", adtl.getMemoryBlock()); });
        // The LIST body is 4 + 2 x (8 + 40) = 100 bytes, so size - 100 is where it starts. The
        // cuts fall after "adtl" (4), after the labl header (12), inside the labl body (20) and
        // after the note header (60). The sound lies before all of them.
        for (int cutAt : { 4, 12, 20, 60 }) // an interrupted copy, inside the LIST/adtl chunk
            add ("LIST/adtl cut after " + juce::String (cutAt), cut (whole, whole.getSize() - 100 + (size_t) cutAt), Expect::loads, kFrames);
    }
    // 12 bytes of RIFF header and 8 + 16 of fmt chunk make 36: the format is complete, but no data
    // chunk follows.
    add ("fmt only", cut (spec ([] (WavSpec&) {}), 36), Expect::refused);
    add ("empty data", spec ([] (WavSpec& s) { s.frames = 0; }), Expect::either);
    add ("empty file", juce::MemoryBlock(), Expect::refused);
    add ("text", juce::MemoryBlock ("not audio at all\n", 17), Expect::refused);
    add ("AIFF channels 0x8000", aiffBytes (0x8000, kFrames, kFrames), Expect::refused, -1, "aiff");
    add ("AIFF channels 0", aiffBytes (0, kFrames, kFrames), Expect::refused, -1, "aiff");
    // As a signed 32-bit number this count is negative, and the next one is -1. Only 4410 frames
    // are really there.
    add ("AIFF frames 2^31", aiffBytes (2, 0x80000000u, kFrames), Expect::either, -1, "aiff");
    add ("AIFF frames 2^32-1", aiffBytes (2, 0xffffffffu, kFrames), Expect::either, -1, "aiff");
    add ("AIFF", aiffBytes (2, kFrames, kFrames), Expect::loads, kFrames, "aiff");

    // The claim of 599 seconds further down is 26415900 frames, one second under the 600 that
    // run() allows, so the limit itself does not catch it.
    const auto flac = vxtest::bytesOf (base (folder, "named.flac"));
    add ("FLAC with a second STREAMINFO", withSecondStreamInfo (flac), Expect::refused, -1, "flac");
    // More than its bytes could hold: counted, not believed (nor refused as too long).
    add ("FLAC claiming 9:59 in a few KB", vxtest::withFlacTotalSamples (flac, 599LL * kRate), Expect::loads, kFrames * 4, "flac");
    const auto stereoOgg = vxtest::bytesOf (base (folder, "stereo.ogg")), monoOgg = vxtest::bytesOf (base (folder, "mono.ogg", 1));
    // No length is given for the chained files. The test finds them by the start of their name and
    // reads the expected channels from it, so renaming them switches that check off or changes it.
    add ("chained Ogg, stereo then mono", joined (stereoOgg, monoOgg), Expect::loads, -1, "ogg");
    add ("chained Ogg, mono then stereo", joined (monoOgg, stereoOgg), Expect::loads, -1, "ogg");
    return cases;
}

// Every base file cut at its chunk boundaries and at spread offsets, and with one bit of each
// of its first 40 bytes (the headers) flipped.
std::vector<Case> mutants (const vxtest::TempFolder& folder)
{
    std::vector<Case> cases;
    for (auto* name : { "m.wav", "m.aiff", "m.flac", "m.ogg", "m.mp3", "m.m4a" })
    {
        const auto file = base (folder, name);
        const auto bytes = vxtest::bytesOf (file);
        const auto ext = file.getFileExtension().substring (1);
        // A set, because the three lists overlap: an offset that comes up twice makes one case.
        juce::SortedSet<int> cuts;
        for (int start : vxtest::chunkStarts (bytes))
            for (int d : { 0, 4, 8, 9, 30 })
                cuts.add (start + d);
        for (int at : { 1, 4, 8, 12, 16, 24, 40, 64, 100, 256, 1000 })
            cuts.add (at);
        for (int k = 1; k < 8; ++k)
            cuts.add ((int) bytes.getSize() * k / 8);
        // Offsets near the last chunk can lie past the end. They are dropped, as cut() would
        // return the undamaged file.
        for (int at : cuts)
            if (at < (int) bytes.getSize())
                cases.push_back ({ juce::String (name) + " cut at " + juce::String (at), cut (bytes, (size_t) at), ext });
        for (int i = 0; i < 40 && i < (int) bytes.getSize(); ++i)
        {
            auto flipped = bytes;
            // The bit moves along with the byte: byte 0 loses or gains bit 0, byte 9 bit 1. One
            // flip per byte keeps the number of decodes low.
            static_cast<uint8_t*> (flipped.getData())[i] ^= (uint8_t) (1u << (i % 8));
            cases.push_back ({ juce::String (name) + " bit flip at " + juce::String (i), flipped, ext });
        }
    }
    return cases;
}

std::vector<juce::File> write (const vxtest::TempFolder& folder, const std::vector<Case>& cases)
{
    std::vector<juce::File> files;
    // Files are named by index, since case names hold characters such as "/" that would break a
    // path. The order is kept: file i belongs to case i, and so does outcome i.
    for (size_t i = 0; i < cases.size(); ++i)
        files.push_back (vxtest::writeBytes (folder / ("case" + juce::String ((int) i) + "." + cases[i].extension), cases[i].bytes));
    return files;
}

} // namespace

TEST (MalformedFiles, NamedDamageIsRefusedOrReadToItsRealEnd)
{
    vxtest::TempFolder folder;
    const auto cases = namedCases (folder);
    const auto outcomes = runAll (write (folder, cases));
    for (size_t i = 0; i < cases.size(); ++i)
    {
        const auto& c = cases[i];
        const auto& o = outcomes[i];
        SCOPED_TRACE (c.name + ": " + o.detail);
        checkBounded (o);
        // A pad and the player must agree on whether a file loads, also where the case leaves the
        // result open.
        EXPECT_EQ (o.wholeLoaded, o.streamLoaded);
        if (c.expect == Expect::refused)
        {
            EXPECT_FALSE (o.wholeLoaded);
            EXPECT_EQ (o.wholeError, juce::String (vx::decoderText::unrecognised));
            EXPECT_EQ (o.streamError, juce::String (vx::decoderText::unrecognised));
        }
        if (c.expect == Expect::loads)
        {
            EXPECT_TRUE (o.wholeLoaded);
            EXPECT_TRUE (o.streamLoaded);
        }
        // Both lengths are compared, because the pad counts decoded samples while the stream
        // states its length on opening.
        if (o.wholeLoaded && c.frames >= 0)
        {
            EXPECT_EQ (o.wholeLength, c.frames);
            EXPECT_EQ (o.streamLength, c.frames);
        }
        if (c.name.startsWith ("chained Ogg"))
        {
            EXPECT_EQ (o.channels, c.name.contains ("stereo then") ? 2 : 1);
        }
    }
}

TEST (MalformedFiles, CutsAndBitFlipsNeverCrashOrHang)
{
    vxtest::TempFolder folder;
    const auto cases = mutants (folder);
    // The flips give at most 6 x 40 = 240 cases, so this also proves that a fair number of cuts
    // was made.
    ASSERT_GT (cases.size(), 250u);
    const auto t = Clock::now();
    const auto outcomes = runAll (write (folder, cases));
    int refused = 0;
    for (size_t i = 0; i < cases.size(); ++i)
    {
        SCOPED_TRACE (cases[i].name + ": " + outcomes[i].detail);
        checkBounded (outcomes[i]);
        // Counted for the printed line only; no particular number of refusals is required.
        refused += outcomes[i].wholeLoaded ? 0 : 1;
    }
    std::cout << cases.size() << " damaged files, " << refused << " refused, in " << msSince (t) / 1000.0 << " s\n";
}

//==================================================================================================
// The decoder processes this process runs.
std::vector<int> decoderChildren()
{
    // Reads Linux's /proc, where each process has a directory named by its id. Only direct
    // children of this process are found.
    std::vector<int> found;
    for (auto& dir : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false))
    {
        // "pid (name) state ppid ..."
        const auto stat = dir.getChildFile ("stat").loadFileAsString();
        // The name may itself contain brackets, so the text is split at the last ") ". From "4242
        // (name) S 4100 ..." that leaves "S 4100 ...", and what follows the first space begins
        // with the parent's id, 4100.
        const auto afterName = stat.fromLastOccurrenceOf (") ", false, false);
        if (stat.contains ("(velmo-decode)") && afterName.fromFirstOccurrenceOf (" ", false, false).getIntValue() == (int) ::getpid())
            found.push_back (dir.getFileName().getIntValue());
    }
    return found;
}

// The player's message as the interface shows it.
juce::String shown (const vx::MixerEngine::PlayerMessage& m) { return m.isEmpty() ? juce::String() : vx::T (m.key) + m.fileName; }

// 240000 frames at the rate the fixture prepares its engine with.
WavSpec fiveSeconds()
{
    WavSpec s;
    s.rate = 48000;
    s.frames = 5 * 48000;
    return s;
}

// Each test starts with a good file loaded but not yet playing, and a thread that keeps rendering.
// Tests learn that sound came out only through soundBlocks, since the buffer belongs to that
// thread.
class PlayerWithDamagedFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        e.prepare (48000, 128);
        good = vxtest::writeBytes (folder / "good.wav", wavBytes (fiveSeconds()));
        ASSERT_TRUE (e.loadPlayerFile (good));
        // The audio callback's part, on a thread of its own as in the program: the transport's
        // stop waits for it.
        audio = std::thread ([this] {
            while (running.load())
            {
                e.renderPlayer (128);
                // Silent blocks are not counted, so the counter stands still while the player is
                // stopped. Only the first channel is looked at.
                if (e.playerBuffer.getMagnitude (0, 0, 128) > 0.0f)
                    soundBlocks.fetch_add (1);
                // 128 samples at 48000 Hz last 2.667 ms, the pace of a real device.
                std::this_thread::sleep_for (std::chrono::microseconds (2667));
            }
        });
    }

    void TearDown() override
    {
        // The flag must be cleared before the join, or the thread would loop for ever; and the
        // thread must end before the engine it renders from is destroyed.
        running.store (false);
        // If loading the good file failed in SetUp, the thread was never started, and joining it
        // would throw.
        if (audio.joinable())
            audio.join();
    }

    // Waits until the player delivers sound (two seconds at most).
    bool pullUntilSound()
    {
        // Compares with the count at the time of the call, so sound from before, such as that of
        // an earlier file, does not count.
        const int before = soundBlocks.load();
        for (int tries = 0; tries < 400 && soundBlocks.load() == before; ++tries)
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        return soundBlocks.load() > before;
    }

    // Declared before the engine and therefore destroyed after it, so the folder outlasts a player
    // that still has one of its files open.
    vxtest::TempFolder folder;
    vx::MixerEngine e;
    juce::File good;
    std::atomic<bool> running { true };
    std::atomic<int> soundBlocks { 0 };
    std::thread audio;
};

// A refused file leaves the previous one loaded, still playing, and says why; the message thread
// waits no longer than the decoder's deadline. A file that loads replaces it.
TEST_F (PlayerWithDamagedFiles, KeepsThePreviousFileAndSaysWhy)
{
    const auto cases = namedCases (folder);
    const auto files = write (folder, cases);
    // Starts as true so that the first round loads and plays the good file. Later rounds do so
    // only after a case has replaced it, so several refusals in a row all have to leave the same
    // playback alive.
    bool replaced = true;
    for (size_t i = 0; i < cases.size(); ++i)
    {
        SCOPED_TRACE (cases[i].name);
        if (replaced)
        {
            ASSERT_TRUE (e.loadPlayerFile (good));
            e.playerPlay (true);
        }
        // Proves that the good file sounds before the attempt; without it, the check after a
        // refusal would say little.
        ASSERT_TRUE (pullUntilSound());

        const auto t = Clock::now();
        const bool loaded = e.loadPlayerFile (files[i]);
        // Loading may use up both the open and the read deadline; half a second is added for the
        // rest.
        EXPECT_LT (msSince (t), e.playerDeadlines.openMs + e.playerDeadlines.readMs + 500.0);
        if (cases[i].expect != Expect::either)
        {
            EXPECT_EQ (loaded, cases[i].expect == Expect::loads);
        }
        // Set from what really happened, not from the expectation, as the `either` cases can go
        // both ways.
        replaced = loaded;
        if (loaded)
        {
            EXPECT_EQ (e.playerFile, files[i]);
            EXPECT_TRUE (e.playerError().isEmpty());
            continue;
        }
        EXPECT_EQ (e.playerFile, good);
        // The message is the bare text: a refusal carries no file name, unlike the one for a
        // decoder that died during playback.
        EXPECT_EQ (shown (e.playerError()), vx::T (vx::decoderText::unrecognised));
        EXPECT_TRUE (e.player.isPlaying());
        EXPECT_TRUE (pullUntilSound()); // the previous file plays on
    }
}

// Killing the decoder while the file plays stops the player with a message; the next file plays.
TEST_F (PlayerWithDamagedFiles, ADecoderKilledMidStreamStopsThePlayerCleanly)
{
    e.playerPlay (true);
    ASSERT_TRUE (pullUntilSound());
    const auto decoders = decoderChildren();
    // With more than one decoder running, the kill could hit the wrong one and the test would
    // prove nothing.
    ASSERT_EQ (decoders.size(), 1u); // the player's
    // SIGKILL cannot be caught, so the decoder has no chance to report its end; the player has to
    // notice by itself.
    ASSERT_EQ (::kill (decoders[0], SIGKILL), 0);

    const auto t = Clock::now();
    // Ends as soon as the player stops, or after five seconds, when the check below fails instead
    // of the test hanging.
    while (e.player.isPlaying() && msSince (t) < 5000.0)
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    EXPECT_FALSE (e.player.isPlaying());
    EXPECT_EQ (shown (e.playerError()), vx::T (vx::decoderText::couldNotLoad) + good.getFileName());
    e.playerPlay (true); // nothing left to play from that decoder
    EXPECT_FALSE (e.player.isPlaying());

    // The default spec lasts 0.1 seconds, about 37 blocks of 128 at 48000 Hz: enough for the sound
    // check, which needs one.
    const auto next = vxtest::writeBytes (folder / "next.wav", wavBytes (WavSpec {}));
    ASSERT_TRUE (e.loadPlayerFile (next));
    EXPECT_TRUE (e.playerError().isEmpty());
    e.playerPlay (true);
    EXPECT_TRUE (pullUntilSound());
}
