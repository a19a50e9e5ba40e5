#include "integration/WebRemote.h"

#include "integration/WebRemoteRequest.h"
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
constexpr int acceptsPerTurn = 64;    // so that a flood of connections cannot starve the open ones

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

// The lock-out that follows `steps` further failures: `first`, doubled for each, at most `most`.
juce::int64 grownLock (int first, int most, int steps) noexcept
{
    const juce::int64 cap = std::max (0, most);
    juce::int64 ms = std::min<juce::int64> (std::max (0, first), cap);
    for (int i = 0; i < steps && ms < cap; ++i)
        ms = std::min (ms * 2, cap);
    return ms;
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
    machineName = juce::SystemStats::getComputerName();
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
    if (listener != nullptr)
        listener->close();
    listener.reset();
    stopping = false;
}

bool WebRemote::isRunning() const { return isThreadRunning() && listener != nullptr; }

RemoteConnection::Timing WebRemote::timing() const
{
    return { limits.headDeadlineMs, limits.requestDeadlineMs, limits.maxHeaderBytes, std::max (0, limits.maxHeaderLines) + 1 };
}

void WebRemote::run()
{
    std::vector<std::unique_ptr<RemoteConnection>> open;
    std::vector<pollfd> polled;
    while (! threadShouldExit())
    {
        auto* l = listener.get();
        if (l == nullptr)
            return;
        polled.clear();
        polled.push_back ({ l->getRawSocketHandle(), POLLIN, 0 });
        for (const auto& c : open)
            polled.push_back ({ c->fd(), c->events(), 0 });
        if (::poll (polled.data(), (nfds_t) polled.size(), pollSliceMs) < 0 && errno != EINTR)
            wait (pollSliceMs);
        if (threadShouldExit())
            return;

        // The open ones first: a head that has just come in is served before a newcomer may
        // take the place of a connection still waiting for its head.
        const auto now = nowMs();
        for (size_t i = 0; i < open.size(); ++i)
            serve (*open[i], polled[i + 1].revents, now);
        open.erase (std::remove_if (open.begin(), open.end(), [] (const auto& c) { return c->finished(); }), open.end());
        if ((polled[0].revents & POLLIN) != 0)
            accept (open, now);
    }
}

void WebRemote::accept (std::vector<std::unique_ptr<RemoteConnection>>& open, juce::int64 now)
{
    for (int i = 0; i < acceptsPerTurn; ++i)
    {
        std::unique_ptr<juce::StreamingSocket> socket (listener->waitForNextConnection());
        if (socket == nullptr)
            return;
        const auto peer = socket->getHostName();
        // A connection whose reply is out holds no place of its address: a phone's next request
        // often comes before the server has seen the last one closed.
        std::map<juce::String, int> held;
        for (const auto& c : open)
            if (! c->answered())
                ++held[c->peer];
        const int mine = held[peer];
        // One address holds a few places only; beyond them a connection is closed at once rather
        // than queued behind the others.
        if (mine >= std::max (1, limits.maxPerAddress))
            continue;
        if ((int) open.size() >= std::max (1, limits.maxConnections))
        {
            // Full: an answered connection gives its place first. Else an address that holds fewer
            // places takes one from the address that holds the most, its oldest connection still
            // waiting for its head. Otherwise the newcomer is closed.
            auto victim = std::find_if (open.begin(), open.end(), [] (const auto& c) { return c->answered(); });
            if (victim == open.end())
                for (auto it = open.begin(); it != open.end(); ++it)
                {
                    const auto& c = **it;
                    if (! c.waitingForHead() || held[c.peer] <= mine)
                        continue;
                    if (victim == open.end() || held[c.peer] > held[(*victim)->peer]
                        || (held[c.peer] == held[(*victim)->peer] && c.opened < (*victim)->opened))
                        victim = it;
                }
            if (victim == open.end())
                continue;
            open.erase (victim);
        }
        open.push_back (std::make_unique<RemoteConnection> (std::move (socket), timing(), now));
        // Its head is often there already.
        serve (*open.back(), POLLIN, now);
        if (open.back()->finished())
            open.pop_back();
    }
}

void WebRemote::handle (juce::StreamingSocket& connection)
{
    RemoteConnection c (connection, timing(), nowMs());
    while (! c.finished() && ! stopping.load())
    {
        pollfd p { c.fd(), c.events(), 0 };
        if (::poll (&p, 1, pollSliceMs) < 0 && errno != EINTR)
            break;
        serve (c, p.revents, nowMs());
    }
}

void WebRemote::serve (RemoteConnection& c, short revents, juce::int64 now)
{
    c.step (revents, now, [this, &c] (const std::string& head, bool tooLarge) { return answer (head, tooLarge, c.peer); });
}

juce::StringPairArray WebRemote::parseQuery (const juce::String& query) { return parseRemoteQuery (query); }

std::string WebRemote::answer (const std::string& head, bool tooLarge, const juce::String& peer)
{
    if (tooLarge)
        return response (431, "text/plain", "request header fields too large");

    const auto request = parseRemoteRequest (head);
    // A name that someone else's DNS points at this machine makes that someone's page look like
    // this server's own origin to the browser.
    if (request.hostHeaders > 1 || (request.hostHeaders == 1 && ! remoteHostAllowed (request.host, machineName)))
        return response (421, "text/plain", "misdirected request");

    const auto& path = request.path;
    if (path == "/" || path == "/index.html")
        return response (200, "text/html; charset=utf-8", page());

    // Another site's page in the phone's browser can fire requests here; they are refused before
    // they count against anyone.
    const bool command = path == "/api/do";
    if ((path == "/api/login" || command) && ! fromRemotePage (request))
        return response (403, "application/json", "{\"ok\":false}");

    if (path == "/api/login")
    {
        const auto token = login (request.pairs, peer);
        if (token.isEmpty())
            return response (403, "application/json", "{\"ok\":false}");
        return response (200, "application/json", "{\"ok\":true,\"token\":\"" + token + "\"}");
    }

    if (! tokenValid (request.pairs["t"]))
        return response (401, "application/json", "{\"ok\":false,\"auth\":false}");

    if (path == "/api/state")
    {
        juce::String state;
        {
            const juce::ScopedLock sl (lock);
            state = stateJson;
        }
        return response (200, "application/json", state.isEmpty() ? juce::String ("{}") : state);
    }

    if (command)
    {
        // The command runs on the message thread, never here; the reply does not wait for it.
        if (onCommand && juce::MessageManager::getInstanceWithoutCreating() != nullptr)
            juce::MessageManager::callAsync ([fn = onCommand, pairs = request.pairs] { fn (pairs); });
        return response (200, "application/json", "{\"ok\":true}");
    }

    return response (404, "text/plain", "not found");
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
    const auto tracked = failures.find (peer);
    if (tracked != failures.end() && now < tracked->second.lockedUntil)
        return {}; // locked out: not even compared
    if (tracked == failures.end() && ! roomForNewPeer (now))
        return {}; // every tracked address is locked: a newcomer could not be held to its tries

    const auto key = pairs["k"];
    const auto givenPin = pairs["pin"];
    bool ok = false, counts = true;
    if (key.isNotEmpty() && qrKey.isNotEmpty() && sameSecret (key, qrKey) && now < qrKeyExpiry)
    {
        qrKey.clear(); // used up
        ok = true;
    }
    else if (givenPin.isNotEmpty())
    {
        if (! pinLoginOpen (now))
            counts = key.isNotEmpty(); // the PIN was not compared; only a wrong key counts
        else if (pin.isNotEmpty() && sameSecret (givenPin, pin))
            ok = true;
        else
            spendPinBudget (now);
    }

    if (! ok)
    {
        if (counts)
            noteFailure (peer, now);
        return {};
    }
    failures.erase (peer);
    return issueToken();
}

bool WebRemote::roomForNewPeer (juce::int64 now) const
{
    if (failures.size() < std::max<size_t> (1, limits.maxTrackedPeers))
        return true;
    for (const auto& f : failures)
        if (now >= f.second.lockedUntil)
            return true;
    return false;
}

void WebRemote::noteFailure (const juce::String& peer, juce::int64 now)
{
    if (failures.find (peer) == failures.end() && failures.size() >= std::max<size_t> (1, limits.maxTrackedPeers))
    {
        // A locked address stays: dropping it would hand it fresh tries.
        auto oldest = failures.end();
        for (auto it = failures.begin(); it != failures.end(); ++it)
            if (now >= it->second.lockedUntil && (oldest == failures.end() || it->second.lastSeen < oldest->second.lastSeen))
                oldest = it;
        if (oldest == failures.end())
            return;
        failures.erase (oldest);
    }
    auto& f = failures[peer];
    ++f.count;
    f.lastSeen = now;
    if (f.count >= limits.freeLoginTries)
        f.lockedUntil = now + grownLock (limits.firstLockoutMs, limits.maxLockoutMs, f.count - limits.freeLoginTries);
}

bool WebRemote::pinLoginOpen (juce::int64 now)
{
    auto& b = pinBudget;
    const int full = std::max (1, limits.pinBudget);
    if (b.left < 0 || b.left >= full)
    {
        b = { full, now, b.lockedUntil, 0 };
    }
    else
    {
        const juce::int64 every = std::max (1, limits.pinRefillMs);
        const auto back = (now - b.refilledAt) / every;
        b.left = (int) std::min<juce::int64> (full, b.left + back);
        b.refilledAt += back * every;
        if (b.left == full)
            b = { full, now, b.lockedUntil, 0 };
    }
    return now >= b.lockedUntil && b.left > 0;
}

void WebRemote::spendPinBudget (juce::int64 now)
{
    auto& b = pinBudget;
    if (--b.left > 0)
        return;
    b.left = 0;
    b.lockedUntil = now + grownLock (limits.firstPinLockMs, limits.maxPinLockMs, b.spent++);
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

std::string WebRemote::response (int code, const juce::String& contentType, const juce::String& body)
{
    const auto header = "HTTP/1.1 " + juce::String (code) + (code == 200 ? " OK" : " ERR")
                      + "\r\nContent-Type: " + contentType
                      + "\r\nContent-Length: " + juce::String ((juce::int64) body.getNumBytesAsUTF8())
                      + "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n";
    return header.toStdString() + body.toStdString();
}

void WebRemote::send (juce::StreamingSocket& connection, int code, const juce::String& contentType,
                      const juce::String& body)
{
    const auto bytes = response (code, contentType, body);
    writeAll (connection, bytes.data(), bytes.size(), nowMs() + 2000);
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
