#include "integration/WebRemote.h"

#include "session/SecureRandom.h"

#include <juce_events/juce_events.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>

namespace vx
{

namespace
{
constexpr int listenBacklog = 128;
constexpr int pollSliceMs = 100;      // how often waiting threads look at the stop request
constexpr int lingerMs = 500;         // reading what a client still sends after its reply
constexpr int lingerBytes = 64 * 1024;

// Equal texts take the same time to compare whatever their content, so a reply's timing says
// nothing about how much of a secret was right.
bool sameSecret (const juce::String& a, const juce::String& b) noexcept
{
    const auto* x = a.toRawUTF8();
    const auto* y = b.toRawUTF8();
    const size_t nx = a.getNumBytesAsUTF8(), ny = b.getNumBytesAsUTF8();
    const size_t n = std::max (nx, ny);
    unsigned diff = nx == ny ? 0u : 1u;
    for (size_t i = 0; i < n; ++i)
        diff |= (unsigned) (unsigned char) (i < nx ? x[i] : 0) ^ (unsigned) (unsigned char) (i < ny ? y[i] : 0);
    return diff == 0;
}

// Text from bytes a client sent: valid UTF-8 as it is; each byte that starts no valid sequence
// becomes U+FFFD.
juce::String textFromBytes (const char* p, size_t n)
{
    if (n == 0)
        return {};
    if (juce::CharPointer_UTF8::isValidString (p, (int) n))
        return juce::String::fromUTF8 (p, (int) n);

    std::string clean;
    clean.reserve (n + 16);
    size_t i = 0;
    while (i < n)
    {
        const auto c = (unsigned char) p[i];
        size_t len = c < 0x80 ? 1 : (c >= 0xc2 && c <= 0xdf) ? 2 : (c >= 0xe0 && c <= 0xef) ? 3
                   : (c >= 0xf0 && c <= 0xf4) ? 4 : 0;
        bool ok = len > 0 && i + len <= n;
        for (size_t k = 1; ok && k < len; ++k)
            ok = ((unsigned char) p[i + k] & 0xc0) == 0x80;
        if (ok && c == 0)
            ok = false;
        if (ok)
        {
            clean.append (p + i, len);
            i += len;
        }
        else
        {
            clean.append ("\xef\xbf\xbd");
            ++i;
        }
    }
    if (! juce::CharPointer_UTF8::isValidString (clean.data(), (int) clean.size()))
        return {};
    return juce::String::fromUTF8 (clean.data(), (int) clean.size());
}

int hexValue (char c) noexcept
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Percent escapes to bytes, read as UTF-8; a "%" without two hex digits stays as it is.
juce::String unescape (const juce::String& s, bool plusIsSpace)
{
    const std::string in = s.toStdString();
    std::string out;
    out.reserve (in.size());
    for (size_t i = 0; i < in.size(); ++i)
    {
        const char c = in[i];
        if (c == '+' && plusIsSpace)
            out.push_back (' ');
        else if (c == '%' && i + 2 < in.size() && hexValue (in[i + 1]) >= 0 && hexValue (in[i + 2]) >= 0)
        {
            out.push_back ((char) (hexValue (in[i + 1]) * 16 + hexValue (in[i + 2])));
            i += 2;
        }
        else
            out.push_back (c);
    }
    return textFromBytes (out.data(), out.size());
}

size_t countLineEnds (const std::string& s, size_t upTo)
{
    size_t n = 0;
    for (size_t pos = s.find ("\r\n"); pos != std::string::npos && pos < upTo; pos = s.find ("\r\n", pos + 2))
        ++n;
    return n;
}

enum class Wait { ready, again, failed };

// One slice of waiting for `events` on `fd`: `again` while nothing happened and `end` is ahead,
// `failed` once `end` passed or the socket failed.
Wait waitFor (int fd, short events, juce::int64 end)
{
    const auto left = end - WebRemote::nowMs();
    if (left <= 0)
        return Wait::failed;
    pollfd p { fd, events, 0 };
    const int ready = ::poll (&p, 1, (int) std::min<juce::int64> (left, pollSliceMs));
    if (ready < 0)
        return errno == EINTR ? Wait::again : Wait::failed;
    if (ready == 0)
        return Wait::again;
    if ((p.revents & events) == 0)
        return Wait::failed; // error or hang-up only
    return Wait::ready;
}

// Writes every byte, or as many as the peer takes before `deadline`; never blocks past it.
void writeAll (juce::StreamingSocket& connection, const char* data, size_t size, juce::int64 deadline)
{
    const int fd = connection.getRawSocketHandle();
    size_t sent = 0;
    while (sent < size && fd >= 0 && connection.isConnected())
    {
        const auto ready = waitFor (fd, POLLOUT, deadline);
        if (ready == Wait::failed)
            return;
        if (ready == Wait::again)
            continue;
        const auto n = ::send (fd, data + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0)
        {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                continue;
            return;
        }
        sent += (size_t) n;
    }
}

// After the reply: no more sending, and read away what the client still sends for a moment,
// so that closing with unread data does not reset the connection before the client has read
// the reply.
void closeGently (juce::StreamingSocket& connection, const std::atomic<bool>& stopping)
{
    const int fd = connection.getRawSocketHandle();
    if (fd < 0 || ! connection.isConnected())
        return;
    ::shutdown (fd, SHUT_WR);
    const auto end = WebRemote::nowMs() + lingerMs;
    char sink[4096];
    int drained = 0;
    while (drained < lingerBytes && ! stopping.load())
    {
        const auto ready = waitFor (fd, POLLIN, end);
        if (ready == Wait::failed)
            break;
        if (ready == Wait::again)
            continue;
        const auto n = ::recv (fd, sink, sizeof (sink), MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            break;
        if (n > 0)
            drained += (int) n;
    }
}

juce::String hex64()
{
    juce::uint64 v = 0;
    if (! secureRandomBytes (&v, sizeof (v)))
        return {};
    return juce::String::toHexString (v);
}
} // namespace

WebRemote::WebRemote() : juce::Thread ("VelmoMixer Web Remote") {}

WebRemote::~WebRemote() { stop(); }

juce::int64 WebRemote::nowMs()
{
    using namespace std::chrono;
    return (juce::int64) duration_cast<milliseconds> (steady_clock::now().time_since_epoch()).count();
}

bool WebRemote::start (int newPort, const juce::String& newPin, const juce::String& bindAddress)
{
    stop();
    {
        const juce::ScopedLock sl (lock);
        pin = newPin;
    }
    if (newPort < 0 || newPort > 65535)
        return false;
    in_addr parsed {};
    if (bindAddress.isNotEmpty() && ::inet_pton (AF_INET, bindAddress.toRawUTF8(), &parsed) != 1)
        return false;

    auto socket = std::make_unique<juce::StreamingSocket>();
    if (! socket->createListener (newPort, bindAddress))
        return false;
    const int fd = socket->getRawSocketHandle();
    // The toolkit listens with the system's largest backlog; a phone remote needs far less. The
    // accept loop polls, so accepting must never block.
    if (::listen (fd, listenBacklog) != 0 || ::fcntl (fd, F_SETFL, ::fcntl (fd, F_GETFL) | O_NONBLOCK) != 0)
        return false;

    port = socket->getBoundPort();
    listener = std::move (socket);
    stopping = false;
    workers = std::make_unique<juce::ThreadPool> (std::max (1, limits.maxConnections));
    if (! startThread (juce::Thread::Priority::normal))
    {
        stop();
        return false;
    }
    return true;
}

void WebRemote::stop()
{
    stopping = true;
    signalThreadShouldExit();
    stopThread (2000);
    if (workers != nullptr)
    {
        workers->removeAllJobs (true, requestDeadlineBound());
        workers.reset();
    }
    if (listener != nullptr)
        listener->close();
    listener.reset();
    active = 0;
    stopping = false;
}

int WebRemote::requestDeadlineBound() const { return limits.requestDeadlineMs + lingerMs + 1000; }

bool WebRemote::isRunning() const { return isThreadRunning() && listener != nullptr; }

void WebRemote::run()
{
    while (! threadShouldExit())
    {
        auto* l = listener.get();
        if (l == nullptr)
            return;
        const int ready = l->waitUntilReady (true, pollSliceMs);
        if (threadShouldExit())
            return;
        if (ready <= 0)
        {
            if (ready < 0)
                wait (pollSliceMs);
            continue;
        }
        std::shared_ptr<juce::StreamingSocket> connection (l->waitForNextConnection());
        if (connection == nullptr)
            continue;
        // A slow client holds one of the few places only; beyond them a connection is refused
        // at once rather than queued behind the others.
        if (active.load() >= limits.maxConnections)
        {
            connection->close();
            continue;
        }
        ++active;
        workers->addJob ([this, connection]
                         {
                             handle (*connection);
                             connection->close();
                             --active;
                         });
    }
}

void WebRemote::handle (juce::StreamingSocket& connection)
{
    handleWithin (connection, nowMs() + limits.requestDeadlineMs);
}

void WebRemote::handleWithin (juce::StreamingSocket& connection, juce::int64 deadline)
{
    const size_t maxBytes = (size_t) std::max (1, limits.maxHeaderBytes);
    const size_t maxLines = (size_t) std::max (0, limits.maxHeaderLines) + 1; // with the request line
    std::string request;
    char chunk[4096];
    bool tooLarge = false;
    while (! stopping.load())
    {
        const auto left = deadline - nowMs();
        if (left <= 0)
            break;
        const int ready = connection.waitUntilReady (true, (int) std::min<juce::int64> (left, pollSliceMs));
        if (ready < 0)
            return;
        if (ready == 0)
            continue;
        const size_t want = std::min (sizeof (chunk), maxBytes + 1 - request.size());
        const int got = connection.read (chunk, (int) want, false);
        if (got <= 0)
            break; // the client has sent all it will
        request.append (chunk, (size_t) got);

        const auto end = request.find ("\r\n\r\n");
        if (end != std::string::npos)
        {
            request.resize (end);
            tooLarge = end + 4 > maxBytes || countLineEnds (request, end) + 1 > maxLines;
            break;
        }
        if (request.size() > maxBytes || countLineEnds (request, request.size()) > maxLines)
        {
            tooLarge = true;
            break;
        }
    }
    if (stopping.load())
        return;
    if (tooLarge)
        send (connection, 431, "text/plain", "request header fields too large");
    else if (request.empty())
        return; // nothing arrived in time: closed without a reply
    else
        route (connection, request, connection.getHostName());
    closeGently (connection, stopping);
}

juce::StringPairArray WebRemote::parseQuery (const juce::String& query)
{
    juce::StringPairArray pairs (true);
    int from = 0;
    while (from <= query.length() && query.isNotEmpty())
    {
        int amp = query.indexOfChar (from, '&');
        if (amp < 0)
            amp = query.length();
        const auto piece = query.substring (from, amp);
        if (piece.isNotEmpty())
        {
            const int eq = piece.indexOfChar ('=');
            const auto key = unescape (eq < 0 ? piece : piece.substring (0, eq), false);
            const auto value = eq < 0 ? juce::String() : unescape (piece.substring (eq + 1), true);
            pairs.set (key, value);
        }
        from = amp + 1;
    }
    return pairs;
}

void WebRemote::route (juce::StreamingSocket& connection, const std::string& request, const juce::String& peer)
{
    const auto text = textFromBytes (request.data(), request.size());
    const auto line = text.upToFirstOccurrenceOf ("\r\n", false, false);
    juce::String target;
    if (const int s1 = line.indexOfChar (' '); s1 >= 0)
    {
        const int s2 = line.indexOfChar (s1 + 1, ' ');
        target = s2 < 0 ? line.substring (s1 + 1) : line.substring (s1 + 1, s2);
    }
    const int q = target.indexOfChar ('?');
    const auto path = q < 0 ? target : target.substring (0, q);
    const auto pairs = parseQuery (q < 0 ? juce::String() : target.substring (q + 1));

    if (path == "/" || path == "/index.html")
        return send (connection, 200, "text/html; charset=utf-8", page());

    if (path == "/api/login")
    {
        const auto token = login (pairs, peer);
        if (token.isEmpty())
            return send (connection, 403, "application/json", "{\"ok\":false}");
        return send (connection, 200, "application/json", "{\"ok\":true,\"token\":\"" + token + "\"}");
    }

    if (! tokenValid (pairs["t"]))
        return send (connection, 401, "application/json", "{\"ok\":false,\"auth\":false}");

    if (path == "/api/state")
    {
        juce::String state;
        {
            const juce::ScopedLock sl (lock);
            state = stateJson;
        }
        return send (connection, 200, "application/json", state.isEmpty() ? juce::String ("{}") : state);
    }

    if (path == "/api/do")
    {
        // The command runs on the message thread, never here; the reply does not wait for it.
        if (onCommand && juce::MessageManager::getInstanceWithoutCreating() != nullptr)
            juce::MessageManager::callAsync ([fn = onCommand, pairs] { fn (pairs); });
        return send (connection, 200, "application/json", "{\"ok\":true}");
    }

    send (connection, 404, "text/plain", "not found");
}

bool WebRemote::tokenValid (const juce::String& token)
{
    if (token.isEmpty())
        return false;
    const juce::ScopedLock sl (lock);
    bool found = false;
    for (const auto& t : tokens)
        found |= sameSecret (t, token);
    return found;
}

juce::String WebRemote::login (const juce::StringPairArray& pairs, const juce::String& peer)
{
    const juce::ScopedLock sl (lock);
    const auto now = nowMs();
    if (const auto f = failures.find (peer); f != failures.end() && now < f->second.lockedUntil)
        return {}; // locked out: not even compared

    const auto key = pairs["k"];
    const auto givenPin = pairs["pin"];
    bool ok = false;
    if (key.isNotEmpty() && qrKey.isNotEmpty() && sameSecret (key, qrKey) && now < qrKeyExpiry)
    {
        qrKey.clear(); // used up
        ok = true;
    }
    else if (givenPin.isNotEmpty() && pin.isNotEmpty() && sameSecret (givenPin, pin))
        ok = true;

    if (! ok)
    {
        noteFailure (peer, now);
        return {};
    }
    failures.erase (peer);
    return issueToken();
}

void WebRemote::noteFailure (const juce::String& peer, juce::int64 now)
{
    if (failures.find (peer) == failures.end() && failures.size() >= std::max<size_t> (1, limits.maxTrackedPeers))
    {
        auto oldest = failures.begin();
        for (auto it = failures.begin(); it != failures.end(); ++it)
            if (it->second.lastSeen < oldest->second.lastSeen)
                oldest = it;
        failures.erase (oldest);
    }
    auto& f = failures[peer];
    ++f.count;
    f.lastSeen = now;
    if (f.count >= limits.freeLoginTries)
    {
        const juce::int64 maxLock = std::max (0, limits.maxLockoutMs);
        juce::int64 lockMs = std::min<juce::int64> (std::max (0, limits.firstLockoutMs), maxLock);
        for (int i = limits.freeLoginTries; i < f.count && lockMs < maxLock; ++i)
            lockMs = std::min (lockMs * 2, maxLock);
        f.lockedUntil = now + lockMs;
    }
}

juce::String WebRemote::issueToken()
{
    const auto a = hex64(), b = hex64();
    if (a.isEmpty() || b.isEmpty())
        return {};
    const auto token = a + b;
    tokens.insert (token);
    tokenOrder.push_back (token);

    // The owner may have cleared or changed `tokens` directly: the order follows the set again.
    if (tokenOrder.size() != tokens.size())
    {
        std::deque<juce::String> kept;
        std::set<juce::String> seen;
        for (const auto& t : tokens)
            if (std::find (tokenOrder.begin(), tokenOrder.end(), t) == tokenOrder.end())
                kept.push_back (t), seen.insert (t);
        for (const auto& t : tokenOrder)
            if (tokens.count (t) != 0 && seen.insert (t).second)
                kept.push_back (t);
        tokenOrder = std::move (kept);
    }
    while (tokens.size() > std::max<size_t> (1, limits.maxTokens) && ! tokenOrder.empty())
    {
        tokens.erase (tokenOrder.front());
        tokenOrder.pop_front();
    }
    return token;
}

juce::String WebRemote::newQrKey()
{
    const auto key = hex64().substring (0, 10);
    if (key.isEmpty())
        return {};
    const juce::ScopedLock sl (lock);
    qrKey = key;
    qrKeyExpiry = nowMs() + 120 * 1000;
    return key;
}

void WebRemote::replacePin (const juce::String& newPin)
{
    const juce::ScopedLock sl (lock);
    pin = newPin;
    tokens.clear();
    tokenOrder.clear();
}

void WebRemote::send (juce::StreamingSocket& connection, int code, const juce::String& contentType,
                      const juce::String& body)
{
    const auto header = "HTTP/1.1 " + juce::String (code) + (code == 200 ? " OK" : " ERR")
                      + "\r\nContent-Type: " + contentType
                      + "\r\nContent-Length: " + juce::String ((juce::int64) body.getNumBytesAsUTF8())
                      + "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n";
    const auto deadline = nowMs() + 2000;
    writeAll (connection, header.toRawUTF8(), header.getNumBytesAsUTF8(), deadline);
    writeAll (connection, body.toRawUTF8(), body.getNumBytesAsUTF8(), deadline);
}

juce::String WebRemote::localAddress()
{
    juce::Array<juce::IPAddress> all;
    juce::IPAddress::findAllAddresses (all, false);
    juce::String linkLocal;
    for (const auto& a : all)
    {
        const auto text = a.toString();
        if (text == "127.0.0.1")
            continue;
        if (! text.startsWith ("169.254"))
            return text;
        if (linkLocal.isEmpty())
            linkLocal = text;
    }
    return linkLocal.isNotEmpty() ? linkLocal : juce::String ("127.0.0.1");
}

} // namespace vx
