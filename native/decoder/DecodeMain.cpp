// velmo-decode: decodes one audio file a user brought and streams its frames to the program over
// standard output (the exchange is in DecodeProtocol.h). It runs as a child process under CPU-time
// and memory limits, so that a decoder that crashes, spins or swells on a damaged file costs that
// file, not the program.

#include "decoder/DecodeProtocol.h"
#include "decoder/FfmpegStream.h"

// Decodes one file as a conversation: main limits the process, opens the file, lets FfmpegStream
// read it through FdSource and writes a Header, then answers Requests with Chunks. The limits come
// before any byte of the file is read. The CPU limit and the wall-clock deadline are renewed for
// each request, so they bound a single step and not the whole session. The exit code is 0 once no
// further whole request can be read, and 1 after an error.
extern "C"
{
#include <libavutil/log.h>
}

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using namespace vx;
using Clock = std::chrono::steady_clock;

constexpr rlim_t kMemoryBytes = 1024ull << 20; // address space: FFmpeg's libraries take about 150 MB of it
constexpr int kCpuSecondsPerStep = 20;         // CPU time for opening, and for each request after it
// This limit works only when the decoder polls options.interrupted, unlike the CPU limit, which
// the kernel enforces with a signal.
constexpr auto kWallPerStep = std::chrono::seconds (30);

// Keeps its own position and reads with pread, so the descriptor's offset plays no part. It does
// not close the descriptor.
class FdSource final : public ByteSource
{
public:
    FdSource (int f, int64_t s) : fd (f), total (s) {}
    int read (uint8_t* buffer, int size) override
    {
        for (;;)
        {
            const ssize_t r = ::pread (fd, buffer, (size_t) size, pos);
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0)
                return 0;
            pos += r;
            return (int) r;
        }
    }
    bool seek (int64_t p) override
    {
        if (p < 0)
            return false;
        pos = p;
        return true;
    }
    int64_t position() override { return pos; }
    int64_t size() override { return total; }

private:
    int fd;
    int64_t total;
    int64_t pos = 0;
};

bool writeAll (const void* data, size_t n)
{
    auto* p = static_cast<const char*> (data);
    while (n > 0)
    {
        const ssize_t w = ::write (STDOUT_FILENO, p, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        p += w;
        n -= (size_t) w;
    }
    return true;
}

// Returns false when the input closes, even partway through a request; that is how main's loop
// ends.
bool readAll (void* data, size_t n)
{
    auto* p = static_cast<char*> (data);
    while (n > 0)
    {
        const ssize_t r = ::read (STDIN_FILENO, p, n);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        p += r;
        n -= (size_t) r;
    }
    return true;
}

// The CPU budget starts again from what the process has used so far.
void armCpuLimit()
{
    rusage used {};
    ::getrusage (RUSAGE_SELF, &used);
    // Whole seconds only: after 3.7 s of user and 0.6 s of system time the limit is 3 + 0 + 1 + 20
    // = 24 s, which leaves 19.7 s.
    const rlim_t seconds = (rlim_t) used.ru_utime.tv_sec + (rlim_t) used.ru_stime.tv_sec + 1 + kCpuSecondsPerStep;
    rlimit cpu {};
    ::getrlimit (RLIMIT_CPU, &cpu);
    // Only the soft limit moves. The hard limit stays as inherited, because an unprivileged
    // process that lowers it cannot raise it again for the next request.
    cpu.rlim_cur = cpu.rlim_max == RLIM_INFINITY ? seconds : std::min (seconds, cpu.rlim_max);
    ::setrlimit (RLIMIT_CPU, &cpu);
}

// Has to run before the audio file is opened, since it closes every descriptor from 3 up.
void limitProcess()
{
    const rlimit memory { kMemoryBytes, kMemoryBytes };
    ::setrlimit (RLIMIT_AS, &memory);
    const rlimit noCore { 0, 0 };
    ::setrlimit (RLIMIT_CORE, &noCore);
    armCpuLimit();
    // Nothing the program had open is ours to use.
    ::close_range (3, ~0u, 0);
}

// Returns 1 so that main can use it directly as the exit code. The text goes out without a
// terminator, cut to kMaxErrorText bytes; errorLength tells the reader where it ends.
int sendHeaderError (decode::Status status, const std::string& text)
{
    decode::Header h;
    h.status = status;
    h.errorLength = (int32_t) std::min<size_t> (text.size(), decode::kMaxErrorText);
    writeAll (&h, sizeof h);
    writeAll (text.data(), (size_t) h.errorLength);
    return 1;
}

// Answers one request: chunks of interleaved frames, then the end marker.
bool answer (FfmpegStream& stream, const decode::Request& r)
{
    // A request for 6 channels of a stereo file gets 2, and one for 0 gets 1; each Chunk states
    // the count used.
    const int channels = std::clamp (r.channels, 1, stream.channels());
    int64_t at = std::max<int64_t> (0, r.start);
    // A start past the end gives an empty range and so just the end marker. A fixed frame count
    // may run past the length, and stream.read fills that part with silence.
    const int64_t end = r.frames == decode::kToTheEnd ? std::max (at, stream.length()) : at + std::max (0, r.frames);

    std::vector<std::vector<float>> planar ((size_t) channels, std::vector<float> (decode::kChunkFrames));
    std::vector<float*> dest;
    for (auto& p : planar)
        dest.push_back (p.data());
    std::vector<float> interleaved ((size_t) channels * decode::kChunkFrames);

    while (at < end)
    {
        const int n = (int) std::min<int64_t> (decode::kChunkFrames, end - at);
        stream.read (dest.data(), channels, at, n);
        for (int i = 0; i < n; ++i)
            for (int ch = 0; ch < channels; ++ch)
                interleaved[(size_t) (i * channels + ch)] = planar[(size_t) ch][(size_t) i];
        const decode::Chunk c { n, channels };
        iovec parts[2] = { { const_cast<decode::Chunk*> (&c), sizeof c }, { interleaved.data(), sizeof (float) * (size_t) n * (size_t) channels } };
        size_t total = parts[0].iov_len + parts[1].iov_len;
        const ssize_t w = ::writev (STDOUT_FILENO, parts, 2);
        // An interrupted call has sent nothing, so it counts as a short write of 0 bytes and the
        // whole chunk goes out below.
        if (w < 0 && errno != EINTR)
            return false;
        // A short write: send the rest plainly.
        size_t sent = w > 0 ? (size_t) w : 0;
        if (sent < parts[0].iov_len && ! writeAll (reinterpret_cast<const char*> (&c) + sent, parts[0].iov_len - sent))
            return false;
        // The Chunk takes 8 bytes: if 108 were sent, the samples resume at byte 100; if only 3
        // were, the line above sends the other 5 and the samples start at 0.
        const size_t dataSent = sent > parts[0].iov_len ? sent - parts[0].iov_len : 0;
        if (sent < total && ! writeAll (reinterpret_cast<const char*> (interleaved.data()) + dataSent, parts[1].iov_len - dataSent))
            return false;
        at += n;
    }
    const decode::Chunk endMarker { 0, channels };
    return writeAll (&endMarker, sizeof endMarker);
}
} // namespace

int main (int argc, char** argv)
{
    limitProcess();
    av_log_set_level (AV_LOG_QUIET);

    if (argc < 2)
        return sendHeaderError (decode::Status::unreadable, "usage: velmo-decode FILE [--max-seconds N]");
    FfmpegStream::Options options;
    for (int i = 2; i + 1 < argc; i += 2)
        if (std::strcmp (argv[i], "--max-seconds") == 0)
            options.maxSeconds = std::atoll (argv[i + 1]);

    // O_NONBLOCK keeps the open from waiting on a pipe without a writer. The type is then checked
    // on the open descriptor, so it is that of the file actually read.
    const int fd = ::open (argv[1], O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    struct stat info {};
    if (fd < 0 || ::fstat (fd, &info) != 0)
        return sendHeaderError (decode::Status::unreadable, std::string ("cannot open the file: ") + std::strerror (errno));
    // Devices and pipes under an audio name would never end.
    if (! S_ISREG (info.st_mode))
        return sendHeaderError (decode::Status::unreadable, "not a regular file");

    auto deadline = Clock::now() + kWallPerStep;
    // Captures deadline by reference, so the new value set for each request reaches the stream
    // that already holds this function.
    options.interrupted = [&deadline] { return Clock::now() > deadline; };
    FdSource source (fd, (int64_t) info.st_size);
    FfmpegStream stream (source, options);
    if (! stream.open())
        return sendHeaderError (stream.failure() == FfmpegStream::Failure::tooLong ? decode::Status::tooLong : decode::Status::unrecognised,
                                stream.error());

    decode::Header h;
    h.channels = stream.channels();
    h.sampleRate = stream.sampleRate();
    h.length = stream.length();
    if (! writeAll (&h, sizeof h))
        return 1;

    decode::Request r;
    while (readAll (&r, sizeof r))
    {
        armCpuLimit();
        deadline = Clock::now() + kWallPerStep;
        if (r.frames < decode::kToTheEnd)
            return 1;
        if (! answer (stream, r))
            return 1;
    }
    return 0;
}
