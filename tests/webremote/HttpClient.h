#pragma once
// A plain HTTP client for the remote's tests: raw requests over the loopback address, so that
// the server sees exactly the bytes a test writes (no proxy, no client library rewriting them).

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace vxtest
{

struct Reply
{
    bool connected = false;
    std::string raw;       // everything the server sent before closing
    int status = 0;        // 0 when no status line arrived
    std::string statusLine;
    std::string head;      // the header block, without the status line
    std::string body;
    double elapsedMs = 0;  // from connect until the server closed

    std::string header (const std::string& name) const
    {
        const auto key = "\r\n" + name + ": ";
        const auto text = "\r\n" + head;
        const auto at = text.find (key);
        if (at == std::string::npos)
            return {};
        const auto from = at + key.size();
        return text.substr (from, text.find ("\r\n", from) - from);
    }
};

class Client
{
public:
    explicit Client (int port, const char* sourceAddress = nullptr)
    {
        fd = ::socket (AF_INET, SOCK_STREAM, 0);
        if (fd < 0)
            return;
        if (sourceAddress != nullptr)
        {
            // The port is chosen at connect, for this destination: many connections from one
            // address then never run out of ports.
            const int one = 1;
            ::setsockopt (fd, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &one, sizeof (one));
            sockaddr_in src {};
            src.sin_family = AF_INET;
            ::inet_pton (AF_INET, sourceAddress, &src.sin_addr);
            if (::bind (fd, (sockaddr*) &src, sizeof (src)) != 0)
                return;
        }
        sockaddr_in addr {};
        addr.sin_family = AF_INET;
        addr.sin_port = htons ((uint16_t) port);
        ::inet_pton (AF_INET, "127.0.0.1", &addr.sin_addr);
        started = std::chrono::steady_clock::now();
        ok = ::connect (fd, (sockaddr*) &addr, sizeof (addr)) == 0;
    }
    ~Client()
    {
        if (fd >= 0)
            ::close (fd);
    }
    Client (const Client&) = delete;
    Client& operator= (const Client&) = delete;

    bool connected() const { return ok; }

    bool write (const std::string& bytes)
    {
        size_t sent = 0;
        while (sent < bytes.size())
        {
            const auto n = ::send (fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += (size_t) n;
        }
        return true;
    }
    void finishSending() { ::shutdown (fd, SHUT_WR); }

    // True once the server has answered or closed (or the connection failed); never waits.
    bool answeredOrClosed()
    {
        pollfd p { fd, POLLIN, 0 };
        return ! ok || ::poll (&p, 1, 0) != 0;
    }

    // Reads until the server closes or `timeoutMs` passes.
    Reply read (int timeoutMs = 5000)
    {
        Reply r;
        r.connected = ok;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
        char buf[8192];
        while (ok)
        {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (end - std::chrono::steady_clock::now()).count();
            if (left <= 0)
                break;
            pollfd p { fd, POLLIN, 0 };
            if (::poll (&p, 1, (int) left) <= 0)
                break;
            const auto n = ::recv (fd, buf, sizeof (buf), 0);
            if (n <= 0)
                break;
            r.raw.append (buf, (size_t) n);
        }
        r.elapsedMs = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - started).count();
        const auto lineEnd = r.raw.find ("\r\n");
        const auto headEnd = r.raw.find ("\r\n\r\n");
        if (lineEnd != std::string::npos && headEnd != std::string::npos)
        {
            r.statusLine = r.raw.substr (0, lineEnd);
            r.head = r.raw.substr (lineEnd + 2, headEnd - lineEnd - 2);
            r.body = r.raw.substr (headEnd + 4);
            if (r.statusLine.size() >= 12)
                r.status = std::atoi (r.statusLine.c_str() + 9);
        }
        return r;
    }

private:
    int fd = -1;
    bool ok = false;
    std::chrono::steady_clock::time_point started;
};

inline Reply request (int port, const std::string& raw, const char* sourceAddress = nullptr, int timeoutMs = 5000)
{
    Client c (port, sourceAddress);
    if (! c.connected() || ! c.write (raw))
        return {};
    return c.read (timeoutMs);
}

// A request as the built-in page sends it: its own header, the server's address as the host.
inline Reply get (int port, const std::string& target, const char* sourceAddress = nullptr, int timeoutMs = 5000)
{
    return request (port, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string (port)
                              + "\r\nX-Velmo-Remote: 1\r\n\r\n", sourceAddress, timeoutMs);
}

// A phone polling the state: `count` requests of its token one after another, `pauseMs` apart;
// returns how many were answered with 200.
inline int answeredPolls (int port, const std::string& token, const char* sourceAddress, int count, int timeoutMs,
                          int pauseMs = 0)
{
    int answered = 0;
    for (int i = 0; i < count; ++i)
    {
        answered += get (port, "/api/state?t=" + token, sourceAddress, timeoutMs).status == 200 ? 1 : 0;
        if (pauseMs > 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (pauseMs));
    }
    return answered;
}

} // namespace vxtest
