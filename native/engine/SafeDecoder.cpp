/*
 * Decodes audio files in a separate velmo-decode process, sending requests to its stdin and
 * reading a header and then chunks of float frames from its stdout. startDecoder spawns the
 * process and checks its header; after that, decodeWholeFile makes one request for the entire
 * file, while openDecoderStream keeps the process alive behind a DecoderStreamReader. The reader
 * serves short reads from a cache and asks for the following stretch in advance. Answers carry no
 * request id, so at most one request may be outstanding, and its answer must be taken before the
 * next request is sent. Once a stream fails, its process is killed and later reads give silence
 * and false.
 */
#include "engine/SafeDecoder.h"
#include "decoder/DecodeProtocol.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>

namespace vx
{

namespace
{
using Clock = std::chrono::steady_clock;
// 8192 stereo float frames take 65536 bytes, a sixteenth of this. The size is only requested: a
// smaller pipe makes the decoder wait for the reader but changes no result.
constexpr int kPipeBytes = 1 << 20; // room for a read-ahead's worth of frames in flight
// Also the largest read served through the cache, which is sized to hold two of these stretches.
constexpr int kAheadFrames = 8192;  // asked for ahead of a sequential reader

Clock::time_point after (int ms) { return Clock::now() + std::chrono::milliseconds (ms); }
} // namespace

// A non-empty VX_DECODER names the program to run; otherwise it is looked up beside the running
// executable.
juce::File decoderExecutable()
{
    if (const char* custom = std::getenv ("VX_DECODER"); custom != nullptr && *custom != 0)
        return juce::File (juce::String::fromUTF8 (custom));
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("velmo-decode");
}

// One running velmo-decode and the two pipes to it. Every wait has a deadline; the destructor
// kills the process and reaps it.
class DecoderProcess
{
public:
    ~DecoderProcess() { stop(); }

    // Call once per object, since it overwrites the pid and the descriptors. On failure problem()
    // holds the reason.
    bool start (const juce::File& program, const juce::StringArray& args)
    {
        // Close-on-exec keeps these four descriptors out of every spawned child; only the copies
        // made by dup2 below, which lose the flag, reach the decoder as stdin and stdout.
        int toChild[2] = { -1, -1 }, fromChild[2] = { -1, -1 };
        if (::pipe2 (toChild, O_CLOEXEC) != 0)
            return note ("no pipe");
        if (::pipe2 (fromChild, O_CLOEXEC) != 0)
        {
            ::close (toChild[0]);
            ::close (toChild[1]);
            return note ("no pipe");
        }
        ::fcntl (fromChild[0], F_SETPIPE_SZ, kPipeBytes);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_adddup2 (&actions, toChild[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2 (&actions, fromChild[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawnattr_t attr;
        posix_spawnattr_init (&attr);
        // The child starts with no signal blocked and with default handling, whatever the calling
        // thread had set up.
        sigset_t none, all;
        sigemptyset (&none);
        sigfillset (&all);
        posix_spawnattr_setsigmask (&attr, &none);
        posix_spawnattr_setsigdefault (&attr, &all);
        posix_spawnattr_setflags (&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

        std::vector<std::string> strings { program.getFullPathName().toStdString() };
        for (auto& a : args)
            strings.push_back (a.toStdString());
        // Pointers are taken only after `strings` is complete: another push_back could reallocate
        // it and leave them dangling.
        std::vector<char*> argv;
        for (auto& s : strings)
            argv.push_back (s.data());
        argv.push_back (nullptr);
        char* env[] = { nullptr }; // the decoder needs nothing from the program's environment

        const int spawned = ::posix_spawn (&pid, argv[0], &actions, &attr, argv.data(), env);
        posix_spawn_file_actions_destroy (&actions);
        posix_spawnattr_destroy (&attr);
        ::close (toChild[0]);
        ::close (fromChild[1]);
        // Stored before the result is checked, so that stop() closes them after a failed spawn
        // too. With the child's ends closed above, the decoder's death shows up as end of file in
        // receive and as a broken pipe in send.
        input = toChild[1];
        output = fromChild[0];
        if (spawned != 0)
        {
            // posix_spawn returns the error number itself, and pid has no defined value after a
            // failure; -1 keeps stop() from signalling a foreign process.
            pid = -1;
            return note ("cannot start " + program.getFullPathName() + ": " + juce::String (std::strerror (spawned)));
        }
        return true;
    }

    // Reads exactly n bytes before the deadline.
    bool receive (void* data, size_t n, Clock::time_point deadline)
    {
        auto* p = static_cast<char*> (data);
        while (n > 0)
        {
            // Recomputed on each pass, so many small reads share one deadline instead of each
            // restarting it.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - Clock::now()).count();
            if (left <= 0)
                return note ("the decoder did not answer in time");
            pollfd pfd { output, POLLIN, 0 };
            const int ready = ::poll (&pfd, 1, (int) std::min<long long> (left, 1000));
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0)
                continue;
            // poll has reported the pipe ready, so this returns what is there, possibly fewer than
            // n bytes, without blocking.
            const ssize_t r = ::read (output, p, n);
            if (r < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (r <= 0)
                return note (ended());
            p += r;
            n -= (size_t) r;
        }
        return true;
    }

    // Writes a request; a decoder that is gone must not raise SIGPIPE in the program.
    bool send (const void* data, size_t n)
    {
        sigset_t pipeSignal, previous;
        sigemptyset (&pipeSignal);
        sigaddset (&pipeSignal, SIGPIPE);
        // Remembers whether a SIGPIPE was already pending, so that the clean-up below takes away
        // only one raised here and not somebody else's.
        sigset_t pendingBefore;
        sigpending (&pendingBefore);
        pthread_sigmask (SIG_BLOCK, &pipeSignal, &previous);
        bool ok = true;
        auto* p = static_cast<const char*> (data);
        while (n > 0)
        {
            const ssize_t w = ::write (input, p, n);
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
            {
                ok = false;
                break;
            }
            p += w;
            n -= (size_t) w;
        }
        if (! ok && ! sigismember (&pendingBefore, SIGPIPE))
        {
            const timespec zero { 0, 0 };
            // Must come before the old mask is restored, or the pending signal would be delivered
            // at that moment.
            sigtimedwait (&pipeSignal, nullptr, &zero); // the SIGPIPE this write raised
        }
        pthread_sigmask (SIG_SETMASK, &previous, nullptr);
        return ok || note (ended());
    }

    // May be called repeatedly: each descriptor and the pid are reset to -1 once released. After
    // it problem() can still be read.
    void stop()
    {
        if (input >= 0)
            ::close (input);
        if (output >= 0)
            ::close (output);
        input = output = -1;
        if (pid > 0)
        {
            ::kill (pid, SIGKILL);
            int status = 0;
            while (::waitpid (pid, &status, 0) < 0 && errno == EINTR) {}
            pid = -1;
        }
    }

    int processId() const { return pid; }
    const juce::String& problem() const { return why; }

private:
    // Keeps the first reason, since later failures are usually consequences of it. Returns false
    // so that callers can fail in one statement.
    bool note (const juce::String& text)
    {
        if (why.isEmpty())
            why = text;
        return false;
    }

    // Why the decoder's output ended: its exit, when it has exited already.
    juce::String ended()
    {
        int status = 0;
        // The pipe can close slightly before the process can be reaped, so it is polled 20 times
        // at 500 microseconds, about 10 ms in all.
        for (int i = 0; i < 20 && pid > 0; ++i)
        {
            const pid_t r = ::waitpid (pid, &status, WNOHANG);
            if (r == pid)
            {
                // Already reaped: the system may reuse the number, so stop() must not kill or wait
                // for it.
                pid = -1;
                if (WIFSIGNALED (status))
                    return "the decoder stopped with signal " + juce::String (WTERMSIG (status));
                return "the decoder exited with status " + juce::String (WEXITSTATUS (status));
            }
            ::usleep (500);
        }
        return "the decoder's output ended";
    }

    pid_t pid = -1;
    int input = -1, output = -1;
    juce::String why;
};

namespace
{
// The outcome of startDecoder. A null process means failure, with `error` as the general text and
// `detail` as the specific reason; on success `error` is empty.
struct Opened
{
    std::unique_ptr<DecoderProcess> process;
    decode::Header header;
    juce::String error, detail;
};

// Spawns the decoder and reads its header. A maxSeconds of 0 or less passes no limit.
Opened startDecoder (const juce::File& file, int maxSeconds, Clock::time_point deadline)
{
    Opened o;
    // Preset so that every early return carries it; only tooLong replaces it, and success clears
    // it.
    o.error = decoderText::unrecognised;
    o.process = std::make_unique<DecoderProcess>();
    juce::StringArray args { file.getFullPathName() };
    if (maxSeconds > 0)
        args.addArray ({ "--max-seconds", juce::String (maxSeconds) });
    if (! o.process->start (decoderExecutable(), args) || ! o.process->receive (&o.header, sizeof o.header, deadline))
    {
        // Copied out first, because the reset destroys the process object that holds the text.
        o.detail = o.process->problem();
        o.process.reset();
        return o;
    }

    auto& h = o.header;
    if (h.magic != decode::kHeaderMagic)
    {
        o.detail = "not a decoder";
        o.process.reset();
        return o;
    }
    if (h.status != decode::Status::ok)
    {
        // The length comes from the other process, so it is clamped before allocating. The string
        // starts as zeros, so a message cut short still ends properly at c_str().
        std::string text ((size_t) std::clamp (h.errorLength, 0, decode::kMaxErrorText), '\0');
        o.process->receive (text.data(), text.size(), deadline);
        o.detail = juce::String::fromUTF8 (text.c_str());
        if (h.status == decode::Status::tooLong)
            o.error = decoderText::tooLong;
        o.process.reset();
        return o;
    }
    // The decoder checks these already; the program does not trust a process it cannot vouch for.
    if (h.channels < 1 || h.channels > 64 || h.sampleRate < 8000 || h.sampleRate > 384000 || h.length < 0)
    {
        o.detail = "header out of bounds";
        o.process.reset();
        return o;
    }
    o.error.clear();
    return o;
}

// Receives the chunks that answer one request into dest (planar, `frames` long each); false and
// the process's problem() on failure.
bool receiveFrames (DecoderProcess& p, std::vector<float>& scratch, float* const* dest, int channels, juce::int64 frames,
                    Clock::time_point deadline, juce::String& why)
{
    // An answer is a run of chunks, each a header followed by interleaved floats. A chunk of 0
    // frames ends it, and a negative count announces an error text of that many bytes.
    juce::int64 at = 0;
    for (;;)
    {
        decode::Chunk c;
        if (! p.receive (&c, sizeof c, deadline))
            return (why = p.problem()), false;
        if (c.frames == 0)
            break;
        if (c.frames < 0)
        {
            // Widened before negating, because the lowest int has no positive counterpart.
            std::string text ((size_t) std::min (-(juce::int64) c.frames, (juce::int64) decode::kMaxErrorText), '\0');
            p.receive (text.data(), text.size(), deadline);
            return (why = juce::String::fromUTF8 (text.c_str())), false;
        }
        // Checked before anything is stored: this bounds both the scratch size and the writes into
        // dest.
        if (c.channels != channels || c.frames > decode::kChunkFrames || at + c.frames > frames)
            return (why = "the decoder sent more than was asked"), false;
        const size_t n = (size_t) c.frames * (size_t) channels;
        scratch.resize (std::max (scratch.size(), n));
        if (! p.receive (scratch.data(), sizeof (float) * n, deadline))
            return (why = p.problem()), false;
        // With 2 channels, frame 3 of channel 1 is scratch[7]. A null destination is skipped, but
        // its samples have still been read, which keeps the pipe in step.
        for (int ch = 0; ch < channels; ++ch)
            if (float* d = dest[ch]; d != nullptr)
                for (int i = 0; i < c.frames; ++i)
                    d[at + i] = scratch[(size_t) (i * channels + ch)];
        at += c.frames;
    }
    if (at != frames)
        return (why = "the decoder sent fewer frames than were asked"), false;
    return true;
}
} // namespace

// Decodes the file into memory in one request. The process ends with `o` on every return path.
DecodedAudio decodeWholeFile (const juce::File& file, int maxChannels, int maxSeconds, const DecoderDeadlines& deadlines)
{
    DecodedAudio d;
    const auto deadline = after (deadlines.wholeMs);
    // Opening has its own limit but also counts against the whole: with 2000 ms for opening and
    // 1500 ms overall, it gets 1500.
    auto o = startDecoder (file, maxSeconds, std::min (deadline, after (deadlines.openMs)));
    if (o.process == nullptr)
    {
        d.error = o.error;
        d.detail = o.detail;
        return d;
    }

    // A maxChannels of 2 gives 2 channels from a six-channel file and 1 from a mono file; 0 is
    // raised to 1.
    const int channels = std::clamp (maxChannels, 1, o.header.channels);
    const auto frames = o.header.length;
    try
    {
        d.audio.setSize (channels, (int) std::min<juce::int64> (frames, std::numeric_limits<int>::max()));
    }
    catch (const std::bad_alloc&)
    {
        d.error = decoderText::unrecognised;
        d.detail = "out of memory for the decoded audio";
        return d;
    }
    const decode::Request r { 0, decode::kToTheEnd, channels };
    std::vector<float> scratch;
    juce::String why;
    if (! o.process->send (&r, sizeof r)
        || ! receiveFrames (*o.process, scratch, d.audio.getArrayOfWritePointers(), channels, d.audio.getNumSamples(), deadline, why))
    {
        // Partly received audio is discarded, so a result with an error holds no samples.
        d.audio.setSize (0, 0);
        d.error = decoderText::unrecognised;
        // `why` stays empty when the send failed; the process has the reason then.
        d.detail = why.isNotEmpty() ? why : o.process->problem();
        return d;
    }
    d.sampleRate = o.header.sampleRate;
    d.fileChannels = o.header.channels;
    return d;
}

// `detail` may be null and is written only on failure.
std::unique_ptr<DecoderStreamReader> openDecoderStream (const juce::File& file, juce::String& error, juce::String* detail,
                                                        const DecoderDeadlines& deadlines)
{
    auto o = startDecoder (file, -1, after (deadlines.openMs));
    if (o.process == nullptr)
    {
        error = o.error;
        if (detail != nullptr)
            *detail = o.detail;
        return nullptr;
    }
    const auto h = o.header;
    std::unique_ptr<DecoderStreamReader> reader (new DecoderStreamReader (std::move (o.process), deadlines.readMs));
    reader->sampleRate = h.sampleRate;
    reader->numChannels = (unsigned int) h.channels;
    reader->lengthInSamples = h.length;
    reader->bitsPerSample = 32;
    reader->usesFloatingPointData = true;
    // Room for one full chunk, so receiveFrames need not allocate during reads.
    reader->interleaved.reserve ((size_t) decode::kChunkFrames * (size_t) h.channels);
    // Room for a kept tail and an arriving stretch, each at most kAheadFrames long.
    reader->cache.setSize (h.channels, 2 * kAheadFrames);
    error.clear();
    return reader;
}

DecoderStreamReader::DecoderStreamReader (std::unique_ptr<DecoderProcess> p, int ms)
    : juce::AudioFormatReader (nullptr, kFormatName), process (std::move (p)), readMs (ms)
{
}

// Defined here because deleting through the unique_ptr needs the complete DecoderProcess.
DecoderStreamReader::~DecoderStreamReader() = default;

int DecoderStreamReader::processId() const { return process != nullptr ? process->processId() : -1; }

juce::String DecoderStreamReader::failureDetail() const { return failed.load() ? detail : juce::String(); }

// The pipe may be in the middle of an answer and cannot be brought back in step, so the process is
// ended for good. `detail` is written before `failed` is set, which lets failureDetail() read it
// from another thread. onLost runs on the reading thread.
void DecoderStreamReader::fail (const juce::String& why)
{
    detail = why;
    process->stop();
    failed.store (true);
    if (onLost)
        onLost();
}

// Call only while askedStart is negative. The request is recorded only once it has been sent.
bool DecoderStreamReader::ask (juce::int64 start, int frames, int channels)
{
    const decode::Request r { start, frames, channels };
    if (! process->send (&r, sizeof r))
        return false;
    askedStart = start;
    askedFrames = frames;
    askedChannels = channels;
    return true;
}

bool DecoderStreamReader::takeAnswer (float* const* dest)
{
    juce::String why;
    const bool ok = receiveFrames (*process, interleaved, dest, askedChannels, askedFrames, after (readMs), why);
    // Nothing is outstanding any more, whether the answer was complete or not.
    askedStart = -1;
    if (! ok)
        detail = why.isNotEmpty() ? why : process->problem();
    return ok;
}

// Makes [start, start + frames) of `channels` channels present in the cache.
bool DecoderStreamReader::fillCache (juce::int64 start, int frames, int channels)
{
    // A seek needs all three rounds: take the outdated read-ahead, ask for the new position, take
    // that answer. The check after the loop then sees the result of the last round.
    for (int round = 0; round < 3; ++round)
    {
        if (channels == cacheChannels && start >= cacheStart && start + frames <= cacheStart + cacheCount)
            return true;
        if (askedStart < 0)
        {
            // Nothing on the way: ask for the frames wanted and the stretch after them.
            if (! ask (start, (int) std::min<juce::int64> (kAheadFrames, lengthInSamples - start), channels))
                return false;
            continue;
        }
        // Take what was asked for; keep what the cache holds just before it when it continues it.
        const juce::int64 end = cacheStart + cacheCount;
        // With 0 to 8192 cached, the next 8192 on the way and a read of 4096 from 6000, keepFrom
        // becomes 6000 and keep 2192. The cache then covers 6000 to 16384, enough for the read's
        // end at 10096.
        juce::int64 keepFrom = askedStart;
        if (askedStart == end && askedChannels == cacheChannels)
            keepFrom = std::max ({ cacheStart, std::min (start, end), end - kAheadFrames });
        const int keep = (int) (askedStart - keepFrom);
        // The ranges can overlap, hence memmove. When keepFrom equals cacheStart the kept frames
        // are at the front already.
        if (keep > 0 && keepFrom > cacheStart)
            for (int ch = 0; ch < cacheChannels; ++ch)
                std::memmove (cache.getWritePointer (ch), cache.getReadPointer (ch, (int) (keepFrom - cacheStart)), sizeof (float) * (size_t) keep);
        // startDecoder refuses more than 64 channels, so askedChannels fits.
        float* dest[64] {};
        for (int ch = 0; ch < askedChannels; ++ch)
            dest[ch] = cache.getWritePointer (ch, keep);
        cacheChannels = askedChannels;
        cacheStart = keepFrom;
        // Counts only the kept frames until the answer is in, so a failed answer leaves no
        // half-written frames marked as valid.
        cacheCount = keep;
        const int arriving = askedFrames;
        if (! takeAnswer (dest))
            return false;
        cacheCount = keep + arriving;
    }
    return channels == cacheChannels && start >= cacheStart && start + frames <= cacheStart + cacheCount;
}

bool DecoderStreamReader::readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                       juce::int64 startSampleInFile, int numSamples)
{
    // Silences whatever lies past the end and shortens numSamples to match; a read entirely past
    // the end therefore succeeds with silence.
    clearSamplesBeyondAvailableLength (destChannels, numDestChannels, startOffsetInDestBuffer, startSampleInFile, numSamples, lengthInSamples);
    if (numSamples <= 0)
        return true;

    const int channels = std::min (numDestChannels, (int) numChannels);
    // The int buffers carry float bits, as usesFloatingPointData announces.
    float* dest[64] {};
    for (int ch = 0; ch < channels; ++ch)
        if (destChannels[ch] != nullptr)
            dest[ch] = reinterpret_cast<float*> (destChannels[ch]) + startOffsetInDestBuffer;

    if (! failed.load() && channels > 0)
    {
        if (numSamples <= kAheadFrames)
        {
            if (fillCache (startSampleInFile, numSamples, channels))
            {
                const int from = (int) (startSampleInFile - cacheStart);
                for (int ch = 0; ch < channels; ++ch)
                    if (dest[ch] != nullptr)
                        juce::FloatVectorOperations::copy (dest[ch], cache.getReadPointer (ch, from), numSamples);
                // The next stretch is decoded while the caller works with this one.
                const juce::int64 end = cacheStart + cacheCount;
                // Near the end only the rest is requested: with 10000 frames in the file and `end`
                // at 8192, that is 1808. At the end nothing is asked.
                if (askedStart < 0 && end < lengthInSamples && ! ask (end, (int) std::min<juce::int64> (kAheadFrames, lengthInSamples - end), channels))
                    fail (process->problem());
                return ! failed.load();
            }
        }
        // A long read goes straight to the caller, once what is on the way has arrived.
        else if ((askedStart < 0 || fillCache (askedStart, askedFrames, askedChannels)) && ask (startSampleInFile, numSamples, channels)
                 && takeAnswer (dest))
        {
            return true;
        }
        // takeAnswer leaves its reason in `detail`; if a send failed instead, the process has it.
        fail (detail.isNotEmpty() ? detail : process->problem());
    }
    // Overwrites anything a broken answer left behind, so a failed read always delivers silence.
    for (int ch = 0; ch < numDestChannels; ++ch)
        if (destChannels[ch] != nullptr)
            juce::FloatVectorOperations::clear (reinterpret_cast<float*> (destChannels[ch]) + startOffsetInDestBuffer, numSamples);
    return false;
}

} // namespace vx
