#include "integration/WebRemoteConnection.h"

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>

namespace vx
{

namespace
{
constexpr int lingerMs = 500;          // reading what a client still sends after its reply
constexpr size_t lingerBytes = 64 * 1024;
constexpr int readsPerStep = 4;        // so that one busy client cannot keep the others waiting
constexpr int writesPerStep = 16;

size_t countLineEnds (const std::string& s)
{
    size_t n = 0;
    for (size_t pos = s.find ("\r\n"); pos != std::string::npos; pos = s.find ("\r\n", pos + 2))
        ++n;
    return n;
}

bool wouldBlock() noexcept
{
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
}
} // namespace

RemoteConnection::RemoteConnection (std::unique_ptr<juce::StreamingSocket> s, const Timing& t, juce::int64 now)
    : peer (s->getHostName()), opened (now), owned (std::move (s)), socket (*owned), timing (t),
      deadline (now + t.headDeadlineMs)
{
}

RemoteConnection::RemoteConnection (juce::StreamingSocket& s, const Timing& t, juce::int64 now)
    : peer (s.getHostName()), opened (now), socket (s), timing (t), deadline (now + t.headDeadlineMs)
{
}

RemoteConnection::~RemoteConnection() { finish(); }

int RemoteConnection::fd() const { return socket.getRawSocketHandle(); }

short RemoteConnection::events() const
{
    switch (phase)
    {
        case Phase::head:
        case Phase::linger: return POLLIN;
        case Phase::reply:  return POLLOUT;
        case Phase::done:   break;
    }
    return 0;
}

void RemoteConnection::step (short revents, juce::int64 now, const Answer& answer)
{
    switch (phase)
    {
        case Phase::head:
            if (revents != 0)
                readHead (now, answer);
            // Out of time: a head cut short is served on what arrived, nothing at all gets no reply.
            if (phase == Phase::head && now >= deadline)
            {
                if (in.empty())
                    finish();
                else
                    reply (answer (in, false), now);
            }
            break;
        case Phase::reply:
            if (revents != 0)
                writeReply (now);
            if (phase == Phase::reply && now >= deadline)
                finish();
            break;
        case Phase::linger:
            if (revents != 0)
                drain();
            if (phase == Phase::linger && now >= deadline)
                finish();
            break;
        case Phase::done:
            break;
    }
}

void RemoteConnection::readHead (juce::int64 now, const Answer& answer)
{
    const size_t maxBytes = (size_t) std::max (1, timing.maxHeadBytes);
    const size_t maxLines = (size_t) std::max (1, timing.maxHeadLines);
    char chunk[4096];
    for (int i = 0; i < readsPerStep; ++i)
    {
        const auto want = std::min (sizeof (chunk), maxBytes + 1 - in.size());
        const auto n = ::recv (fd(), chunk, want, MSG_DONTWAIT);
        if (n < 0)
        {
            if (! wouldBlock())
                finish();
            return;
        }
        if (n == 0)
        {
            // The client has sent all it will.
            if (in.empty())
                finish();
            else
                reply (answer (in, false), now);
            return;
        }
        in.append (chunk, (size_t) n);
        if (const auto end = in.find ("\r\n\r\n"); end != std::string::npos)
        {
            in.resize (end);
            return reply (answer (in, end + 4 > maxBytes || countLineEnds (in) + 1 > maxLines), now);
        }
        // Refused while the client is still sending, long before a flood of headers has ended.
        if (in.size() > maxBytes || countLineEnds (in) > maxLines)
            return reply (answer (in, true), now);
    }
}

void RemoteConnection::reply (std::string bytes, juce::int64 now)
{
    out = std::move (bytes);
    sent = 0;
    phase = Phase::reply;
    deadline = now + timing.replyDeadlineMs;
    writeReply (now);
}

void RemoteConnection::writeReply (juce::int64 now)
{
    for (int i = 0; i < writesPerStep && sent < out.size(); ++i)
    {
        const auto n = ::send (fd(), out.data() + sent, out.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0)
        {
            if (! wouldBlock())
                finish();
            return;
        }
        sent += (size_t) n;
    }
    if (sent < out.size())
        return;
    // No more sending; closing with unread input would reset the connection before the client
    // has read the reply, so what it still sends is read away for a moment.
    ::shutdown (fd(), SHUT_WR);
    phase = Phase::linger;
    deadline = now + lingerMs;
}

void RemoteConnection::drain()
{
    char sink[4096];
    for (int i = 0; i < readsPerStep; ++i)
    {
        const auto n = ::recv (fd(), sink, sizeof (sink), MSG_DONTWAIT);
        if (n < 0 && wouldBlock())
            return;
        if (n <= 0)
            return finish();
        drained += (size_t) n;
        if (drained >= lingerBytes)
            return finish();
    }
}

void RemoteConnection::finish()
{
    socket.close();
    phase = Phase::done;
}

} // namespace vx
