// The remote against someone on the same network: each attack run against the real server over
// loopback, where 127.0.0.0/8 gives the attacker as many source addresses as it wants.
#include "Fixture.h"

#include <atomic>
#include <cstdlib>
#include <thread>

using namespace vxtest;

namespace
{
using Clock = std::chrono::steady_clock;

double msSince (Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli> (Clock::now() - t0).count();
}

// 127.0.<1 + k / 250>.<1 + k % 250>: address number k of a test's own range, well away from
// the 127.0.0.x of the phones.
std::string attacker (int k, int block = 1)
{
    return "127.0." + std::to_string (block + k / 250) + "." + std::to_string (1 + k % 250);
}

// How long the rotating guessers run: VX_REMOTE_ATTACK_SECONDS when set (5 to 60), else 60.
int attackSeconds()
{
    if (const char* v = std::getenv ("VX_REMOTE_ATTACK_SECONDS"))
        return std::clamp (std::atoi (v), 5, 60);
    return 60;
}

juce::String tokenOf (const Reply& r)
{
    return r.status == 200 ? juce::JSON::parse (juce::String (r.body))["token"].toString() : juce::String();
}

// A raw request from another site's page: `headers` are the lines after the request line.
std::string raw (const std::string& method, const std::string& target, const std::string& headers)
{
    return method + " " + target + " HTTP/1.1\r\n" + headers + "\r\n";
}
} // namespace

// The PIN is the 60,000th guess of an attacker that counts up from 100000, and every guess comes
// from the next of 300 addresses. The guessers keep on for the whole run, and at least until that
// guess has had its answer.
TEST (RemoteAttack, RotatingAddressesDoNotFindThePin)
{
    constexpr int firstGuess = 100000, rightGuess = 60000, addresses = 300, guessers = 2;
    constexpr int maxGuesses = 899999; // every six-digit PIN the mixer makes
    const auto pin = std::to_string (firstGuess + rightGuess - 1);
    const double runMs = attackSeconds() * 1000.0, capMs = runMs + 180000.0;

    vx::WebRemote remote;
    ASSERT_TRUE (remote.start (0, pin, "127.0.0.1"));
    const int port = remote.port;

    std::atomic<int> next { 0 }, unanswered { 0 }, rightStatus { 0 };
    std::atomic<bool> found { false };
    const auto t0 = Clock::now();
    std::vector<std::thread> threads;
    for (int g = 0; g < guessers; ++g)
        threads.emplace_back ([&]
        {
            for (;;)
            {
                const auto elapsed = msSince (t0);
                if (found || elapsed >= capMs || (elapsed >= runMs && rightStatus != 0))
                    return;
                const int i = next++;
                if (i >= maxGuesses)
                    return;
                const auto from = attacker (i % addresses);
                const auto target = "/api/login?pin=" + std::to_string (firstGuess + i);
                int status = 0;
                // A connection closed without an answer did not try the guess: try it again.
                for (int attempt = 0; attempt < 20 && status == 0 && msSince (t0) < capMs; ++attempt)
                    status = get (port, target, from.c_str(), 3000).status;
                if (status == 0)
                    ++unanswered;
                if (status == 200)
                    found = true;
                if (i == rightGuess - 1)
                    rightStatus = status;
            }
        });
    for (auto& t : threads)
        t.join();
    const auto seconds = msSince (t0) / 1000.0;
    std::cout << "[ attack   ] " << next.load() << " guesses from " << addresses << " addresses in " << seconds
              << " s, " << unanswered.load() << " unanswered\n";

    EXPECT_FALSE (found.load()) << "the PIN was found";
    ASSERT_EQ (rightStatus.load(), 403) << "the right PIN (guess " << rightGuess << ") was not refused; "
                                        << next.load() << " guesses in " << seconds << " s";
    EXPECT_LT (unanswered.load(), 10);

    // The one-time key of the QR code still logs a phone in, from an address never seen before;
    // the PIN stays refused for now, from there too.
    const auto key = remote.newQrKey();
    EXPECT_FALSE (tokenOf (get (port, "/api/login?k=" + key.toStdString(), "127.0.0.77")).isEmpty());
    EXPECT_EQ (get (port, "/api/login?pin=" + pin, "127.0.0.78").status, 403);
}

class BudgetFixture : public RemoteFixture
{
protected:
    void configure (vx::WebRemote& r) override
    {
        r.limits.pinBudget = 3;
        r.limits.pinRefillMs = 2500;
        r.limits.firstPinLockMs = 2500;
        r.limits.maxPinLockMs = 5000;
    }
    void pause (int ms) { std::this_thread::sleep_for (std::chrono::milliseconds (ms)); }
};

// Failed PIN logins of all addresses share one budget; spent, the PIN is refused everywhere for a
// time that grows, while the one-time key still works and the refusals count against nobody.
TEST_F (BudgetFixture, FailedPinLoginsOfAllAddressesShareOneBudget)
{
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ (get (port, "/api/login?pin=1111", attacker (k).c_str()).status, 403);
    EXPECT_EQ (get (port, "/api/login?pin=2695", "127.0.0.4").status, 403) << "spent: not compared";
    for (int i = 0; i < 6; ++i)
        get (port, "/api/login?pin=2695", "127.0.0.4");
    const auto key = remote.newQrKey();
    EXPECT_FALSE (loginToken ("k=" + key, "127.0.0.4").isEmpty()) << "the key logs in; refused PINs did not lock the address";

    pause (2700); // the lock is over and one failure has come back
    EXPECT_FALSE (loginToken ("pin=2695", "127.0.0.5").isEmpty());
    EXPECT_EQ (get (port, "/api/login?pin=1111", "127.0.0.5").status, 403);
    pause (2500); // another failure is back, but the second lock lasts twice as long
    EXPECT_EQ (get (port, "/api/login?pin=2695", "127.0.0.6").status, 403);
    pause (3000);
    EXPECT_FALSE (loginToken ("pin=2695", "127.0.0.6").isEmpty());
}

class PeerTableFixture : public RemoteFixture
{
protected:
    void configure (vx::WebRemote& r) override
    {
        r.limits.maxTrackedPeers = 3;
        r.limits.freeLoginTries = 2;
        r.limits.firstLockoutMs = 60000;
        r.limits.pinBudget = 1000;
    }
};

// The table of addresses with failed logins is bounded, but a locked address is never pushed out
// of it: with every entry locked, an address not yet in it is refused.
TEST_F (PeerTableFixture, LockedAddressesAreNeverDropped)
{
    auto fail = [&] (const char* from) { return get (port, "/api/login?pin=1111", from).status; };
    for (const char* locked : { "127.0.0.11", "127.0.0.12" })
    {
        EXPECT_EQ (fail (locked), 403);
        EXPECT_EQ (fail (locked), 403);
    }
    EXPECT_EQ (fail ("127.0.0.13"), 403);  // tracked, not locked
    EXPECT_EQ (fail ("127.0.0.14"), 403);  // a fourth: the one not locked makes room

    EXPECT_EQ (get (port, "/api/login?pin=2695", "127.0.0.11").status, 403) << "the oldest, locked, was dropped";
    EXPECT_FALSE (loginToken ("pin=2695", "127.0.0.13").isEmpty());

    EXPECT_EQ (fail ("127.0.0.14"), 403); // now every entry is locked
    EXPECT_EQ (get (port, "/api/login?pin=2695", "127.0.0.15").status, 403);
    const auto key = remote.newQrKey();
    EXPECT_EQ (get (port, "/api/login?k=" + key.toStdString(), "127.0.0.15").status, 403);
}

// Slow clients from 50 addresses, each trying for three connections and sending its request a
// byte at a time, and reconnecting whenever the server closes one. A logged-in phone polls.
TEST_F (RemoteFixture, SlowClientsOfManyAddressesLeaveThePhoneItsAnswers)
{
    constexpr int addresses = 50, perAddress = 3, polls = 40;
    const auto token = loginToken ("pin=2695", "127.0.0.9").toStdString();
    ASSERT_FALSE (token.empty());

    std::atomic<bool> running { true };
    std::atomic<int> reconnects { 0 };
    std::atomic<double> longestMs { 0.0 };
    const auto t0 = Clock::now();
    std::vector<std::thread> slow;
    for (int k = 0; k < addresses; ++k)
        slow.emplace_back ([&, k]
        {
            const auto from = attacker (k, 5);
            std::vector<std::unique_ptr<Client>> held (perAddress);
            std::vector<Clock::time_point> since (perAddress);
            while (running && msSince (t0) < 120000)
            {
                for (size_t i = 0; i < held.size(); ++i)
                {
                    auto& c = held[i];
                    if (c != nullptr && (c->answeredOrClosed() || ! c->write ("a")))
                    {
                        const auto lived = msSince (since[i]);
                        for (auto seen = longestMs.load(); lived > seen && ! longestMs.compare_exchange_weak (seen, lived);)
                            ;
                        c.reset();
                        ++reconnects;
                    }
                    if (c == nullptr)
                    {
                        c = std::make_unique<Client> (port, from.c_str());
                        since[i] = Clock::now();
                        c->write ("GET /api/state HTTP/1.1\r\nX-Slow: ");
                    }
                }
                std::this_thread::sleep_for (std::chrono::milliseconds (100));
            }
        });

    std::this_thread::sleep_for (std::chrono::milliseconds (1500));
    const int answered = answeredPolls (port, token, "127.0.0.9", polls, 2000, 50);
    running = false;
    for (auto& t : slow)
        t.join();

    std::cout << "[ slow     ] phone " << answered << " of " << polls << " answered; " << reconnects.load()
              << " slow connections closed, the longest after " << longestMs.load() << " ms\n";
    EXPECT_GE (answered, 38) << "of " << polls;
    EXPECT_GT (reconnects.load(), addresses) << "the slow clients were never closed";
    EXPECT_LT (longestMs.load(), remote.limits.headDeadlineMs + 1500.0) << "a slow head outlived its deadline";
}

// Eight wrong logins, each as another site's page in the phone's browser can send it, from the
// phone's own address: none counts, so the right PIN still logs in from there.
TEST_F (RemoteFixture, CrossOriginLoginsAndCommandsAreRefusedBeforeTheyCount)
{
    const auto host = "Host: 127.0.0.1:" + std::to_string (port) + "\r\n";
    const std::string mark = "X-Velmo-Remote: 1\r\n", evil = "Origin: http://evil.example\r\n";
    struct Shape { const char* what; std::string method, headers; };
    const Shape shapes[] = {
        { "no-cors GET from a plain-HTTP page", "GET", host + "Referer: http://evil.example/\r\n" },
        { "image with fetch metadata", "GET", host + "Sec-Fetch-Site: cross-site\r\nSec-Fetch-Mode: no-cors\r\n" },
        { "form POST", "POST", host + evil + "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 3\r\n\r\na=1" },
        { "preflight", "OPTIONS", host + evil + "Access-Control-Request-Method: GET\r\nAccess-Control-Request-Headers: x-velmo-remote\r\n" },
        { "header and a foreign origin", "GET", host + mark + evil },
        { "header from a sandboxed frame", "GET", host + mark + "Origin: null\r\n" },
        { "header sent cross-site", "GET", host + mark + "Sec-Fetch-Site: cross-site\r\n" },
        { "header from another port", "GET", host + mark + "Origin: http://127.0.0.1:1\r\nSec-Fetch-Site: same-site\r\n" },
    };
    for (const auto& s : shapes)
    {
        const auto r = request (port, raw (s.method, "/api/login?pin=0000", s.headers), "127.0.0.1");
        EXPECT_EQ (r.status, 403) << s.what;
        EXPECT_EQ (r.body, R"({"ok":false})") << s.what;
    }
    EXPECT_EQ (request (port, raw ("GET", "/api/login?pin=2695", host + mark + evil), "127.0.0.1").status, 403)
        << "the right PIN from another site";

    const auto token = loginToken ("pin=2695", "127.0.0.1");
    ASSERT_FALSE (token.isEmpty()) << "the cross-origin logins locked the phone's address out";

    // Commands: refused in every cross-origin shape; the page's own, with or without its origin
    // and fetch metadata, go through.
    const auto command = "/api/do?a=mute&i=0&t=" + token.toStdString();
    for (const auto& s : shapes)
        EXPECT_EQ (request (port, raw (s.method, command, s.headers)).status, 403) << s.what;
    const std::string own[] = { host + mark, host + mark + "Origin: http://127.0.0.1:" + std::to_string (port) + "\r\n",
                                host + mark + "Sec-Fetch-Site: same-origin\r\n" };
    for (const auto& headers : own)
        EXPECT_EQ (request (port, raw ("GET", command, headers)).status, 200) << headers;
    ASSERT_TRUE (pumpUntil ([&] { return commands.size() >= 3; }));
    pumpFor (100);
    EXPECT_EQ (commands.size(), 3u);
}

// A name that someone's DNS points at this machine (a re-bound name) is refused on every route;
// the names that do mean this machine are served, with or without a port.
TEST_F (RemoteFixture, ForeignHostIsRefusedAndOwnNamesAreServed)
{
    const auto p = std::to_string (port);
    const auto token = loginToken().toStdString();
    const auto machine = juce::SystemStats::getComputerName().toStdString();
    auto with = [&] (const std::string& target, const std::string& hostLines)
    {
        return request (port, raw ("GET", target, hostLines + "X-Velmo-Remote: 1\r\n"), "127.0.0.1");
    };

    const std::string foreign[] = { "evil.example", "evil.example:" + p, "127.0.0.1.rebind.example:" + p,
                                    "localhost.evil.example", "", "[::1", "127.0.0.1:x", "evil:1:" + p };
    const std::string targets[] = { "/", "/api/state?t=" + token, "/api/login?pin=0000", "/api/do?a=rec&t=" + token };
    for (const auto& h : foreign)
        for (const auto& target : targets)
        {
            const auto r = with (target, "Host: " + h + "\r\n");
            EXPECT_EQ (r.status, 421) << h << " " << target;
            EXPECT_EQ (r.statusLine, "HTTP/1.1 421 ERR") << h;
            EXPECT_TRUE (r.body == "misdirected request") << h << " " << target;
        }
    EXPECT_EQ (with ("/", "Host: 127.0.0.1:" + p + "\r\nHost: evil.example\r\n").status, 421) << "two hosts";

    std::vector<std::string> own = { "127.0.0.1", "127.0.0.1:" + p, "192.168.1.20:8787", "localhost",
                                     "LocalHost:" + p, "[::1]:" + p, "[::1]" };
    if (! machine.empty())
        for (const auto& name : { machine, machine + ":" + p })
            own.push_back (name);
    for (const auto& h : own)
        EXPECT_EQ (with ("/api/state?t=" + token, "Host: " + h + "\r\n").status, 200) << h;
    EXPECT_EQ (with ("/", "").status, 200) << "no Host at all, as HTTP/1.0 clients send";

    // The refused logins above (eight, from one address) counted for nothing.
    EXPECT_FALSE (loginToken().isEmpty());
    pumpFor (50);
    EXPECT_TRUE (commands.empty());
}
