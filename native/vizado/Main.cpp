// velmo-vizado: lists the applications that play audio, taps them and builds aggregate input
// devices, answering one JSON request per line on standard input with one JSON reply per line
// on standard output. Requests are served strictly in order. At end of input, SIGTERM or SIGINT
// every tap and device the program made is destroyed and the program exits with status 0.

#include "vizado/SimWorld.h"
#include "vizado/Vizado.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <ctime>
#include <string>

namespace
{
using namespace vizado;

// A line longer than this is no request of the application's; it is dropped unread.
constexpr size_t kMaxLine = 4u << 20;

int signalPipe[2] = { -1, -1 };

// Signals only note themselves; the request loop runs the clean-up between requests.
void onSignal (int)
{
    const int saved = errno;
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write (signalPipe[1], &c, 1);
    errno = saved;
}

bool signalled (int timeoutMs)
{
    pollfd p { signalPipe[0], POLLIN, 0 };
    for (;;)
    {
        const int r = ::poll (&p, 1, timeoutMs);
        if (r < 0 && errno == EINTR)
            continue; // the handler has written the pipe; the next poll sees it
        return r > 0;
    }
}

bool writeAll (const char* data, size_t size)
{
    while (size > 0)
    {
        const ssize_t n = ::write (STDOUT_FILENO, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t> (n);
    }
    return true;
}

void sleepMs (int64_t ms)
{
    timespec t { static_cast<time_t> (ms / 1000), static_cast<long> ((ms % 1000) * 1000000) };
    while (::nanosleep (&t, &t) != 0 && errno == EINTR) {}
}

class Program
{
public:
    Program() : world (SimWorld::fromEnvironment (static_cast<int32_t> (::getpid()))), vizado (world, static_cast<int32_t> (::getpid())) {}

    [[noreturn]] void run()
    {
        std::string pending;
        bool dropping = false; // inside an overlong line, up to its line feed
        char chunk[65536];
        pollfd fds[2] = { { STDIN_FILENO, POLLIN, 0 }, { signalPipe[0], POLLIN, 0 } };
        for (;;)
        {
            fds[0].revents = fds[1].revents = 0;
            if (::poll (fds, 2, -1) < 0)
            {
                if (errno == EINTR)
                    continue;
                finish();
            }
            if (fds[1].revents != 0)
                finish();
            if (fds[0].revents == 0)
                continue;
            const ssize_t n = ::read (STDIN_FILENO, chunk, sizeof chunk);
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (n <= 0)
            {
                // A last line without its line feed is still a line.
                if (! dropping && ! pending.empty())
                    serve (pending);
                finish();
            }
            size_t from = 0;
            for (size_t i = 0; i < static_cast<size_t> (n); ++i)
            {
                if (chunk[i] != '\n')
                    continue;
                if (! dropping)
                {
                    pending.append (chunk + from, i - from);
                    serve (pending);
                }
                pending.clear();
                dropping = false;
                from = i + 1;
                if (signalled (0))
                    finish();
            }
            if (! dropping)
                pending.append (chunk + from, static_cast<size_t> (n) - from);
            if (pending.size() > kMaxLine)
            {
                pending.clear();
                dropping = true;
            }
        }
    }

private:
    SimWorld world;
    Vizado vizado;
    int64_t requests = 0;

    [[noreturn]] void finish()
    {
        vizado.Cleanup();
        ::_exit (0);
    }

    void serve (const std::string& line)
    {
        const auto request = json::parse (line);
        if (! request || ! request->isObject())
            return;
        const std::string cmd = request->stringOr ("cmd", "");
        const int64_t number = ++requests;
        const auto& hooks = world.hooks();
        const RequestHook* end = RequestHooks::first (hooks.end, cmd, number);
        if (end != nullptr && ! end->reply)
            ::_exit (end->status);
        if (const RequestHook* stall = RequestHooks::first (hooks.stall, cmd, number))
            if (signalled (static_cast<int> (std::min<int64_t> (stall->ms, 1 << 30))))
                finish();
        Reply (vizado.handle (*request), RequestHooks::first (hooks.split, cmd, number));
        if (end != nullptr)
            ::_exit (end->status);
    }

    void Reply (const json::Value& reply, const RequestHook* split)
    {
        const std::string text = json::write (reply) + "\n";
        bool ok;
        if (split != nullptr)
        {
            const size_t at = split->at >= 0 ? std::min<size_t> (static_cast<size_t> (split->at), text.size()) : text.size() / 2;
            ok = writeAll (text.data(), at);
            if (ok)
            {
                sleepMs (split->ms);
                ok = writeAll (text.data() + at, text.size() - at);
            }
        }
        else
            ok = writeAll (text.data(), text.size());
        // Nobody reads the replies any more: the same as the end of input.
        if (! ok)
            finish();
    }
};
} // namespace

int main()
{
    std::setlocale (LC_COLLATE, "");
    std::setlocale (LC_CTYPE, "");
    if (::pipe2 (signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return 1;
    // A reader that went away shows as a failed write, not as a signal that ends the program
    // before its clean-up.
    ::signal (SIGPIPE, SIG_IGN);
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset (&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction (SIGTERM, &sa, nullptr);
    ::sigaction (SIGINT, &sa, nullptr);
    Program().run();
}
