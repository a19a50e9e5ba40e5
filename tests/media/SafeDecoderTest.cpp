/*
 * Compares audio decoded in a separate process with what the in-process readers give, then checks
 * that over-long, unanswerable and misleading input is refused. Tests write their input into the
 * fixture's temporary folder. Three of the four send it down two routes: decoding the whole file
 * in one call, and opening a stream that can be read from any position. A refusal is judged by its
 * short error text, and where the cause matters by the separate detail string. Socket use is
 * measured by listing a process's descriptors under /proc, so the tests depend on Linux.
 */
#include "engine/SafeDecoder.h"
#include "decoder/FfmpegStream.h"
#include "DecoderFixtures.h"
#include "EncodedFixtures.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
using Clock = std::chrono::steady_clock;
constexpr int kRate = 44100;

double msSince (Clock::time_point t) { return std::chrono::duration<double, std::milli> (Clock::now() - t).count(); }

// Largest absolute sample difference over the first n frames of the two spans, taken across the
// given channels. Both spans must lie inside their buffers, because getSample does no range check
// in a release build; callers trim n first.
float worstDifference (const juce::AudioBuffer<float>& a, int aStart, const juce::AudioBuffer<float>& b, int bStart, int channels, int n)
{
    float worst = 0.0f;
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < n; ++i)
            worst = std::max (worst, std::abs (a.getSample (ch, aStart + i) - b.getSample (ch, bStart + i)));
    return worst;
}

// Each entry in /proc/<pid>/fd is a symbolic link, and for a socket its target reads like
// "socket:[12345]". JUCE resolves that text as a path beside the link, so the match has to be on
// part of the full path.
int socketCount (int pid)
{
    int n = 0;
    for (auto& f : juce::File ("/proc/" + juce::String (pid) + "/fd").findChildFiles (juce::File::findFiles, false))
        if (f.getLinkedTarget().getFullPathName().contains ("socket:"))
            ++n;
    return n;
}

// GoogleTest constructs a new fixture for each test, so each one works with its own TempFolder
// object.
class SafeDecoder : public ::testing::Test
{
protected:
    // Writes a test tone in the format its extension names and returns the file. mp3 and m4a go
    // through the encoder, the rest through JUCE's writers, with the bit depth read from the name:
    // "tone24.flac" gets 24 bits, "tone.flac" 16.
    juce::File made (const juce::String& name, int channels = 2, int frames = kRate)
    {
        const auto file = folder / name;
        const auto ext = file.getFileExtension().substring (1);
        juce::String error;
        if (ext == "mp3" || ext == "m4a")
            error = vxtest::encodeFile (file, { ext == "mp3" ? "libmp3lame" : "aac", kRate, channels, frames, 160000 },
                                        [tone = vxtest::testTone (channels, frames, kRate)] (int ch, int i) { return tone.getSample (ch, i); });
        else
            error = vxtest::writeWithJuce (ext, file, vxtest::testTone (channels, frames, kRate), kRate, name.contains ("24") ? 24 : 16);
        // EXPECT rather than ASSERT, since a fatal assertion can only be used in a function
        // returning void. The file is returned even when writing failed.
        EXPECT_TRUE (error.isEmpty()) << error;
        return file;
    }

    vxtest::TempFolder folder;
};
} // namespace

// Every accepted format decodes through the decoder process to the samples and the exact length
// the in-process readers give, whole and read in pieces at any position (the player seeks).
TEST_F (SafeDecoder, ValidFilesDecodeAsTheInProcessReadersDo)
{
    for (auto* name : { "tone.wav", "tone24.wav", "tone.aiff", "tone.flac", "tone24.flac", "tone.ogg", "tone.mp3", "tone.m4a", "mono.wav" })
    {
        SCOPED_TRACE (name);
        const auto file = made (name, juce::String (name).startsWith ("mono") ? 1 : 2);
        double rate = 0.0;
        const auto today = vxtest::decodeInProcess (file, &rate);
        ASSERT_GT (today.getNumSamples(), 0);

        const auto whole = vx::decodeWholeFile (file, 64, -1);
        ASSERT_TRUE (whole.error.isEmpty()) << whole.detail;
        EXPECT_EQ (whole.sampleRate, rate);
        ASSERT_EQ (whole.audio.getNumChannels(), today.getNumChannels());
        ASSERT_EQ (whole.audio.getNumSamples(), today.getNumSamples());
        // The tolerance is far below one 16-bit step (1/32768, about 3.1e-5), so a sample off by a
        // single 16-bit step fails.
        EXPECT_LE (worstDifference (whole.audio, 0, today, 0, today.getNumChannels(), today.getNumSamples()), 1.0e-6f);

        juce::String error, detail;
        auto reader = vx::openDecoderStream (file, error, &detail);
        ASSERT_NE (reader, nullptr) << detail;
        EXPECT_EQ (reader->lengthInSamples, today.getNumSamples());
        EXPECT_EQ (socketCount (reader->processId()), 0); // the decoder holds nothing of the program's
        const int length = today.getNumSamples();
        struct Span { int start, count; };
        // The order matters: a jump to the middle, a jump back, a read that carries on exactly
        // where the last ended (1000 + 3000 = 4000), a return to the start, and a span that runs
        // over the end.
        for (auto s : { Span { length / 2, 4096 }, Span { 1000, 3000 }, Span { 4000, 2000 }, Span { 0, 100 }, Span { length - 300, 1000 } })
        {
            juce::AudioBuffer<float> got (today.getNumChannels(), s.count);
            ASSERT_TRUE (reader->read (&got, 0, s.count, s.start, true, true));
            // For the last span only 300 of the 1000 frames exist, so 300 are compared and the
            // other 700 must be silent. For a span wholly inside the file the silent part is empty
            // and its magnitude is 0.
            const int inside = std::min (s.count, length - s.start);
            EXPECT_LE (worstDifference (got, 0, today, s.start, today.getNumChannels(), inside), 1.0e-6f) << "from " << s.start;
            EXPECT_EQ (got.getMagnitude (inside, s.count - inside), 0.0f); // silence past the end
        }
        // Straight through in the read-ahead's pieces, as the player reads.
        juce::AudioBuffer<float> through (today.getNumChannels(), length);
        for (int at = 0; at < length; at += 2000)
            reader->read (&through, at, std::min (2000, length - at), at, true, true);
        EXPECT_LE (worstDifference (through, 0, today, 0, today.getNumChannels(), length), 1.0e-6f);
        // Checked after all the reads, so running past the end must not have counted as a failure.
        EXPECT_FALSE (reader->hasFailed());
    }
}

// The ten-minute limit of the pads is applied from the counted length, before decoding: exactly
// 600 s loads, one sample more is refused.
TEST_F (SafeDecoder, RefusesFilesLongerThanTheLimit)
{
    // The low rate and single channel keep ten minutes down to 4,800,000 samples; the refused file
    // has 4,800,001.
    const int rate = 8000;
    for (int extra : { 0, 1 })
    {
        const auto file = folder / ("long" + juce::String (extra) + ".wav");
        juce::AudioBuffer<float> silence (1, 600 * rate + extra);
        silence.clear();
        ASSERT_TRUE (vxtest::writeWithJuce ("wav", file, silence, rate).isEmpty());
        const auto d = vx::decodeWholeFile (file, 2, 600);
        if (extra == 0)
        {
            EXPECT_TRUE (d.error.isEmpty()) << d.detail;
            EXPECT_EQ (d.audio.getNumSamples(), 600 * rate);
        }
        else
        {
            EXPECT_EQ (d.error, juce::String (vx::decoderText::tooLong));
            EXPECT_EQ (d.audio.getNumSamples(), 0);
        }
    }
}

// A decoder that never answers, or crashes, costs its file within the deadline.
TEST_F (SafeDecoder, ADecoderThatHangsOrCrashesCostsOnlyItsFile)
{
    // A valid file, so that a refusal can only come from the fake decoder.
    const auto file = made ("fine.wav");
    struct Case { const char* name; const char* body; const char* reason; };
    // exec makes the shell become the sleep, so ending that one process leaves no child behind.
    // The last program also stays alive after printing, so its reason has to come from what it
    // said and not from its exit.
    const Case cases[] = {
        { "hangs", "exec sleep 30", "in time" },
        { "crashes", "kill -SEGV $$", "signal 11" },
        { "talks nonsense", "echo this is not a decoder but a program that says something else; exec sleep 30", "not a decoder" },
    };
    const vx::DecoderDeadlines deadlines { 400, 400, 800 };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        vxtest::ScopedDecoder fake (vxtest::fakeDecoder (folder / (juce::String (c.name).replace (" ", "_") + ".sh"), c.body));
        auto t = Clock::now();
        juce::String error, detail;
        EXPECT_EQ (vx::openDecoderStream (file, error, &detail, deadlines), nullptr);
        // The 400 ms deadline plus 300 ms of slack for starting and ending a process, far short of
        // the 30 s sleep.
        EXPECT_LT (msSince (t), 400 + 300);
        // All three faults give the same error text; only the detail tells them apart.
        EXPECT_EQ (error, juce::String (vx::decoderText::unrecognised));
        EXPECT_TRUE (detail.contains (c.reason)) << detail;

        t = Clock::now();
        const auto d = vx::decodeWholeFile (file, 2, 600, deadlines);
        EXPECT_LT (msSince (t), 400 + 300);
        EXPECT_EQ (d.error, juce::String (vx::decoderText::unrecognised));
    }
}

namespace
{
// Serves a memory block to FfmpegStream. It keeps a reference, not a copy, so the block must
// outlive it.
struct MemorySource final : vx::ByteSource
{
    explicit MemorySource (const juce::MemoryBlock& b) : bytes (b) {}
    int read (uint8_t* out, int size) override
    {
        // Cuts the request to what is left: with 100 bytes and pos at 95, asking for 10 gives 5.
        // At or beyond the end it gives 0.
        const int n = (int) std::clamp<int64_t> ((int64_t) bytes.getSize() - pos, 0, size);
        std::memcpy (out, static_cast<const char*> (bytes.getData()) + pos, (size_t) n);
        pos += n;
        return n;
    }
    bool seek (int64_t p) override { return (pos = p) >= 0; }
    int64_t position() override { return pos; }
    int64_t size() override { return (int64_t) bytes.getSize(); }
    const juce::MemoryBlock& bytes;
    int64_t pos = 0;
};
} // namespace

// Streaming manifests, playlists and session descriptions under audio names are refused without
// a connection to the address inside them or a socket opened, in the decoder process and in the
// program's own MP3/M4A reader alike.
TEST_F (SafeDecoder, ManifestsUnderAudioNamesOpenNoSocket)
{
    // A real listener on the loopback address. The port is left at 0, so the kernel picks a free
    // one, which getsockname reads back for the URLs below. The backlog lets a connection complete
    // without an accept call, so an attempt would stay visible to the poll at the end.
    const int listener = ::socket (AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ASSERT_GE (listener, 0);
    sockaddr_in at {};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    socklen_t len = sizeof at;
    ASSERT_EQ (::bind (listener, reinterpret_cast<sockaddr*> (&at), sizeof at), 0);
    ASSERT_EQ (::listen (listener, 8), 0);
    ASSERT_EQ (::getsockname (listener, reinterpret_cast<sockaddr*> (&at), &len), 0);
    const juce::String url = "http://127.0.0.1:" + juce::String (ntohs (at.sin_port));

    struct Case { const char* name; juce::String text; };
    // The session description names port 5004 and not the listener's, so the poll could not notice
    // it being followed; the socket count covers that case.
    const Case cases[] = {
        { "dash.m4a", "<?xml version=\"1.0\"?>\n<MPD xmlns=\"urn:mpeg:dash:schema:mpd:2011\" type=\"static\" mediaPresentationDuration=\"PT10S\" "
                      "minBufferTime=\"PT1S\" profiles=\"urn:mpeg:dash:profile:isoff-on-demand:2011\"><Period><AdaptationSet mimeType=\"audio/mp4\">"
                      "<Representation id=\"a\" bandwidth=\"128000\" codecs=\"mp4a.40.2\"><BaseURL>" + url + "/a.m4a</BaseURL>"
                      "</Representation></AdaptationSet></Period></MPD>\n" },
        { "hls.mp3", "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:10\n#EXTINF:10.0,\n" + url + "/a.ts\n#EXT-X-ENDLIST\n" },
        { "sdp.mp3", "v=0\no=- 0 0 IN IP4 127.0.0.1\ns=x\nc=IN IP4 127.0.0.1\nt=0 0\nm=audio 5004 RTP/AVP 0\na=rtpmap:0 PCMU/8000\n" },
        { "hls.aac", "#EXTM3U\n#EXTINF:10,\n" + url + "/b.aac\n" },
    };
    // Taken after the listener is open, so it includes that socket and is at least 1.
    const int socketsBefore = socketCount (getpid());
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = folder / c.name;
        ASSERT_TRUE (file.replaceWithText (c.text));

        const auto t = Clock::now();
        EXPECT_EQ (vx::decodeWholeFile (file, 2, 600).error, juce::String (vx::decoderText::unrecognised));
        juce::String error;
        EXPECT_EQ (vx::openDecoderStream (file, error), nullptr);
        EXPECT_LT (msSince (t), 2000.0);

        // In this process, with a watch on its sockets while FFmpeg looks at the text.
        std::atomic<bool> done { false };
        std::atomic<int> most { 0 };
        // Keeps the highest count seen while the main thread opens the stream. Only this thread
        // writes the maximum, so a separate load and store are enough.
        std::thread watch ([&] {
            while (! done.load())
                most.store (std::max (most.load(), socketCount (getpid())));
        });
        const auto bytes = vxtest::bytesOf (file);
        MemorySource source (bytes);
        vx::FfmpegStream stream (source, {});
        EXPECT_FALSE (stream.open());
        // Must come before the join, or the watch would loop for ever.
        done.store (true);
        watch.join();
        // Equality also shows that the watch took a count, since the maximum starts at 0 and the
        // listener alone makes the expected value larger.
        EXPECT_EQ (most.load(), socketsBefore);
    }
    // A listening socket becomes readable when a connection is waiting, so a timeout (0) means
    // none arrived. One poll after the loop covers all the cases, because a waiting connection
    // stays queued.
    pollfd pfd { listener, POLLIN, 0 };
    EXPECT_EQ (::poll (&pfd, 1, 200), 0) << "something connected to " << url;
    ::close (listener);
}
