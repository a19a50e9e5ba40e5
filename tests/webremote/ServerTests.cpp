// The remote's HTTP transport, routes, login and limits, through real connections.
#include "Fixture.h"

#include <atomic>
#include <regex>
#include <sys/socket.h>

using namespace vxtest;

namespace
{
juce::var json (const Reply& r) { return juce::JSON::parse (juce::String::fromUTF8 (r.body.data(), (int) r.body.size())); }

bool isToken (const juce::String& t)
{
    return std::regex_match (t.toStdString(), std::regex ("[0-9a-f]{1,32}"));
}
} // namespace

TEST_F (RemoteFixture, RoutesAnswerWithTheirStatusTypeAndBody)
{
    const auto page = get (port, "/");
    ASSERT_EQ (page.status, 200) << page.raw.substr (0, 200);
    EXPECT_EQ (page.statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ (page.header ("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ (page.header ("Cache-Control"), "no-store");
    EXPECT_EQ (page.header ("Connection"), "close");
    EXPECT_EQ (page.header ("Content-Length"), std::to_string (page.body.size()));
    EXPECT_EQ (page.body, vx::WebRemote::page().toStdString());
    EXPECT_NE (page.body.find ("<title>Velmo Vorid Remote</title>"), std::string::npos);
    EXPECT_EQ (get (port, "/index.html").body, page.body);

    const auto noToken = get (port, "/api/state");
    EXPECT_EQ (noToken.status, 401);
    EXPECT_EQ (noToken.statusLine, "HTTP/1.1 401 ERR");
    EXPECT_EQ (noToken.header ("Content-Type"), "application/json");
    EXPECT_EQ (noToken.body, R"({"ok":false,"auth":false})");

    const auto wrong = get (port, "/api/login?pin=1111");
    EXPECT_EQ (wrong.status, 403);
    EXPECT_EQ (wrong.body, R"({"ok":false})");

    // Keys of the query compare without regard to case.
    const auto right = get (port, "/api/login?PIN=2695");
    ASSERT_EQ (right.status, 200);
    EXPECT_EQ (right.header ("Content-Type"), "application/json");
    const auto token = json (right)["token"].toString();
    EXPECT_TRUE ((bool) json (right)["ok"]);
    EXPECT_TRUE (isToken (token)) << token;

    const auto t = "t=" + token.toStdString();
    const auto empty = get (port, "/api/state?" + t);
    EXPECT_EQ (empty.status, 200);
    EXPECT_EQ (empty.body, "{}");

    // Any method is served like GET; a body is not looked at.
    const auto post = request (port, "POST /api/state?" + t + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 5\r\n\r\nhello");
    EXPECT_EQ (post.status, 200);
    EXPECT_EQ (post.body, "{}");

    // The state goes out as the owner wrote it; the length counts UTF-8 bytes.
    const std::string named = "{\"ch\":[{\"n\":\"Vokal \xc3\xa9\xe2\x82\xac\"}]}";
    pushState (juce::String::fromUTF8 (named.data(), (int) named.size()));
    const auto state = get (port, "/api/state?" + t);
    EXPECT_EQ (state.status, 200);
    EXPECT_EQ (state.body, named);
    EXPECT_EQ (state.header ("Content-Length"), std::to_string (state.body.size()));

    // Paths compare exactly: unknown ones are 404 to a logged-in caller and 401 to anyone else.
    for (const std::string path : { "/API/STATE", "/api/state/", "/favicon.ico", "" })
    {
        const auto in = get (port, path + "?" + t);
        EXPECT_EQ (in.status, 404) << path;
        EXPECT_EQ (in.statusLine, "HTTP/1.1 404 ERR") << path;
        EXPECT_EQ (in.header ("Content-Type"), "text/plain") << path;
        EXPECT_EQ (in.body, "not found") << path;
        EXPECT_EQ (get (port, path).status, 401) << path;
    }
    EXPECT_EQ (get (port, "/api/state?t=" + token.toStdString() + "0").status, 401);
    EXPECT_EQ (get (port, "/api/state?t=").status, 401);
}

TEST_F (RemoteFixture, CommandsReachTheOwnerOnTheMessageThread)
{
    const auto token = loginToken();
    ASSERT_TRUE (isToken (token));

    const auto r = get (port, "/api/do?a=fader&i=2&v=-12.5&t=" + token.toStdString());
    EXPECT_EQ (r.status, 200);
    EXPECT_EQ (r.body, R"({"ok":true})");
    // Not recognised by any handler: the server neither checks nor refuses it.
    EXPECT_EQ (get (port, "/api/do?a=nonsense&t=" + token.toStdString()).body, R"({"ok":true})");
    // Without a valid token nothing is posted.
    EXPECT_EQ (get (port, "/api/do?a=mute&i=0").status, 401);
    EXPECT_EQ (get (port, "/api/do?a=mute&i=0&t=beef").status, 401);

    ASSERT_TRUE (pumpUntil ([&] { return commands.size() >= 2; }));
    pumpFor (100);
    ASSERT_EQ (commands.size(), 2u);
    EXPECT_TRUE (commands[0].onMessageThread);
    EXPECT_EQ (commands[0].pairs["a"], "fader");
    EXPECT_EQ (commands[0].pairs["i"], "2");
    EXPECT_EQ (commands[0].pairs["v"], "-12.5");
    EXPECT_EQ (commands[0].pairs["t"], token);
    EXPECT_EQ (commands[1].pairs["a"], "nonsense");

    // No callback: still answered.
    remote.stop();
    remote.onCommand = nullptr;
    ASSERT_TRUE (remote.start (0, pin, "127.0.0.1"));
    EXPECT_EQ (get (remote.port, "/api/do?a=rec&t=" + token.toStdString()).body, R"({"ok":true})");
}

TEST (RemoteQuery, PairsDecodeLikeAFormWithTheLastValueKept)
{
    struct Case { const char* query; const char* key; const char* value; };
    const Case cases[] = {
        { "a=b+c%2Bd", "a", "b c+d" },
        { "a+b=1", "a+b", "1" },               // a plus inside a key stays a plus
        { "x=1&x=2&x=3", "x", "3" },
        { "PIN=7&pin=8", "Pin", "8" },
        { "flag&z=1", "flag", "" },
        { "k%3D=v%3D", "k=", "v=" },
        { "e=%E2%82%AC%c3%a9", "e", "\xe2\x82\xac\xc3\xa9" },
        { "p=100%&q=%zz%4", "p", "100%" },
        { "p=100%&q=%zz%4", "q", "%zz%4" },
        { "bad=%FF%FE", "bad", "\xef\xbf\xbd\xef\xbf\xbd" }, // not UTF-8: replaced, not dropped
        { "&&a=1&", "a", "1" },
    };
    for (const auto& c : cases)
    {
        const auto pairs = vx::WebRemote::parseQuery (c.query);
        EXPECT_TRUE (pairs.containsKey (c.key)) << c.query;
        EXPECT_EQ (pairs[c.key], juce::String::fromUTF8 (c.value)) << c.query << " key " << c.key;
    }
    EXPECT_EQ (vx::WebRemote::parseQuery ("").size(), 0);
    EXPECT_EQ (vx::WebRemote::parseQuery ("x=1&x=2").size(), 1);
}

TEST_F (RemoteFixture, OneTimeKeyLogsInOnceUntilItExpires)
{
    const auto key = remote.newQrKey();
    ASSERT_EQ (key.length(), 10);
    EXPECT_TRUE (std::regex_match (key.toStdString(), std::regex ("[0-9a-f]{10}")));
    {
        const juce::ScopedLock sl (remote.lock);
        EXPECT_EQ (remote.qrKey, key);
        const auto left = remote.qrKeyExpiry - vx::WebRemote::nowMs();
        EXPECT_GT (left, 119000);
        EXPECT_LE (left, 120000);
    }
    // Query keys are case-insensitive.
    const auto token = loginToken ("K=" + key);
    EXPECT_TRUE (isToken (token));
    EXPECT_EQ (get (port, "/api/state?t=" + token.toStdString()).status, 200);
    EXPECT_EQ (get (port, "/api/login?k=" + key.toStdString()).status, 403); // used up

    const auto second = remote.newQrKey();
    EXPECT_NE (second, key);
    {
        const juce::ScopedLock sl (remote.lock);
        remote.qrKeyExpiry = vx::WebRemote::nowMs() - 1;
    }
    EXPECT_EQ (get (port, "/api/login?k=" + second.toStdString()).status, 403);
    // An expired key falls through to the PIN.
    EXPECT_EQ (get (port, "/api/login?k=" + second.toStdString() + "&pin=2695").status, 200);
    // An empty key never matches an empty stored key.
    {
        const juce::ScopedLock sl (remote.lock);
        remote.qrKey.clear();
        remote.qrKeyExpiry = vx::WebRemote::nowMs() + 100000;
    }
    EXPECT_EQ (get (port, "/api/login?k=").status, 403);
}

TEST_F (RemoteFixture, NewPinEndsEveryOldToken)
{
    const auto old1 = loginToken(), old2 = loginToken();
    ASSERT_TRUE (isToken (old1));
    ASSERT_NE (old1, old2);
    remote.replacePin ("480213");
    for (const auto& t : { old1, old2 })
        for (const std::string path : { "/api/state", "/api/do", "/nowhere" })
            EXPECT_EQ (get (port, path + "?a=rec&t=" + t.toStdString()).status, 401) << path;
    EXPECT_EQ (get (port, "/?t=" + old1.toStdString()).status, 200);
    EXPECT_EQ (get (port, "/index.html").status, 200);
    EXPECT_EQ (get (port, "/api/login?pin=2695").status, 403);
    const auto fresh = loginToken ("pin=480213");
    EXPECT_EQ (get (port, "/api/state?t=" + fresh.toStdString()).status, 200);
    pumpFor (50);
    EXPECT_TRUE (commands.empty());
}

TEST (RemoteLogin, EmptyServerPinNeverMatches)
{
    vx::WebRemote remote;
    ASSERT_TRUE (remote.start (0, "", "127.0.0.1"));
    EXPECT_EQ (get (remote.port, "/api/login?pin=").status, 403);
    EXPECT_EQ (get (remote.port, "/api/login").status, 403);
    EXPECT_EQ (get (remote.port, "/api/login?pin=0").status, 403);
}

class LockoutFixture : public RemoteFixture
{
protected:
    void configure (vx::WebRemote& r) override
    {
        r.limits.freeLoginTries = 3;
        r.limits.firstLockoutMs = 500;
        r.limits.maxLockoutMs = 1000;
        r.limits.maxTokens = 3;
    }
};

TEST_F (LockoutFixture, FailedLoginsLockThePeerOutForGrowingTimes)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (get (port, "/api/login?pin=000" + std::to_string (i)).status, 403);
    // Locked: even the right PIN is refused, and so is a valid one-time key.
    EXPECT_EQ (get (port, "/api/login?pin=2695").status, 403);
    const auto key = remote.newQrKey();
    EXPECT_EQ (get (port, "/api/login?k=" + key.toStdString()).status, 403);
    {
        const juce::ScopedLock sl (remote.lock);
        EXPECT_EQ (remote.qrKey, key) << "a refused login must not use up the key";
    }
    // Another address of the same machine is not locked.
    EXPECT_TRUE (isToken (loginToken ("pin=2695", "127.0.0.2")));

    std::this_thread::sleep_for (std::chrono::milliseconds (600));
    // One more failure after the lock-out doubles it (500 -> 1000 ms).
    EXPECT_EQ (get (port, "/api/login?pin=9999").status, 403);
    std::this_thread::sleep_for (std::chrono::milliseconds (650));
    EXPECT_EQ (get (port, "/api/login?pin=2695").status, 403);
    std::this_thread::sleep_for (std::chrono::milliseconds (500));
    EXPECT_TRUE (isToken (loginToken()));

    // A success clears the count: the free tries are back.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ (get (port, "/api/login?pin=1234").status, 403);
    EXPECT_TRUE (isToken (loginToken()));
}

TEST_F (LockoutFixture, OldestTokenGoesWhenTheSetIsFull)
{
    std::vector<juce::String> issued;
    for (int i = 0; i < 4; ++i)
        issued.push_back (loginToken());
    EXPECT_EQ (get (port, "/api/state?t=" + issued[0].toStdString()).status, 401);
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ (get (port, "/api/state?t=" + issued[(size_t) i].toStdString()).status, 200) << i;
    {
        const juce::ScopedLock sl (remote.lock);
        EXPECT_EQ (remote.tokens.size(), 3u);
        remote.tokens.clear(); // as the remote panel does when it replaces the PIN itself
    }
    for (int i = 0; i < 3; ++i)
        issued.push_back (loginToken());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (get (port, "/api/state?t=" + issued[(size_t) i].toStdString()).status, 401) << i;
    for (int i = 4; i < 7; ++i)
        EXPECT_EQ (get (port, "/api/state?t=" + issued[(size_t) i].toStdString()).status, 200) << i;
}

TEST_F (RemoteFixture, OversizedHeadersAreRefusedWith431)
{
    const auto token = loginToken().toStdString();
    auto withLines = [&] (int lines, size_t valueSize)
    {
        std::string r = "GET /api/state?t=" + token + " HTTP/1.1\r\n";
        for (int i = 0; i < lines; ++i)
            r += "X-" + std::to_string (i) + ": " + std::string (valueSize, 'v') + "\r\n";
        return r + "\r\n";
    };
    EXPECT_EQ (request (port, withLines (64, 10)).status, 200);
    const auto tooMany = request (port, withLines (65, 10));
    EXPECT_EQ (tooMany.status, 431);
    EXPECT_EQ (tooMany.statusLine, "HTTP/1.1 431 ERR");
    EXPECT_EQ (request (port, withLines (9, 1024)).status, 431); // about 9 KiB
    EXPECT_EQ (request (port, withLines (7, 1024)).status, 200); // about 7 KiB: more than one read
    // Refused while the client is still sending, long before the whole request is there.
    Client flood (port);
    ASSERT_TRUE (flood.connected());
    flood.write (withLines (20, 1024).substr (0, 12000));
    EXPECT_EQ (flood.read().status, 431);
}

TEST_F (RemoteFixture, RequestsSplitOrCutAreAnsweredOnWhatArrived)
{
    const auto token = loginToken().toStdString();
    {
        // The request comes in pieces: answered once the header is complete.
        Client c (port);
        ASSERT_TRUE (c.connected());
        c.write ("GET /api/st");
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
        c.write ("ate?t=" + token + " HTTP/1.1\r\nHo");
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
        c.write ("st: 127.0.0.1\r\n\r\n");
        const auto r = c.read();
        EXPECT_EQ (r.status, 200);
        EXPECT_EQ (r.body, "{}");
    }
    {
        // Only part of the request line, then the client stops sending: routed on that part.
        Client c (port);
        c.write ("GET /api/sta");
        c.finishSending();
        EXPECT_EQ (c.read().status, 401);
        Client d (port);
        d.write ("GET /api/sta?t=" + token);
        d.finishSending();
        EXPECT_EQ (d.read().status, 404);
    }
    {
        Client c (port);
        c.write ("GARBAGE");
        c.finishSending();
        EXPECT_EQ (c.read().status, 401);
    }
    {
        // Nothing at all: closed without a reply.
        Client c (port);
        c.finishSending();
        const auto r = c.read();
        EXPECT_TRUE (r.raw.empty());
        EXPECT_LT (r.elapsedMs, 1500);
    }
}

TEST_F (RemoteFixture, SilentClientIsDroppedWhileOthersAreServed)
{
    const double head = remote.limits.headDeadlineMs;
    Client silent (port);
    ASSERT_TRUE (silent.connected());
    std::this_thread::sleep_for (std::chrono::milliseconds (100));

    const auto served = get (port, "/api/state");
    EXPECT_EQ (served.status, 401);
    EXPECT_LT (served.elapsedMs, head);

    const auto r = silent.read (6000);
    EXPECT_TRUE (r.raw.empty());
    EXPECT_GT (r.elapsedMs, head - 200);
    EXPECT_LT (r.elapsedMs, head + 1500);

    // A client that sends a request but not its end gets its answer at the head's deadline.
    Client slow (port);
    slow.write ("GET /api/state HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    const auto late = slow.read (6000);
    EXPECT_EQ (late.status, 401);
    EXPECT_GT (late.elapsedMs, head - 200);
}

// A phone polls while it sends commands: two requests at a time, each right after the last, are
// all served, also when the server has not yet seen the last ones closed.
TEST_F (RemoteFixture, BackToBackRequestsOfOneAddressAreAllServed)
{
    const auto token = loginToken().toStdString();
    std::atomic<int> unanswered { 0 };
    std::vector<std::thread> phone;
    for (int lane = 0; lane < remote.limits.maxPerAddress; ++lane)
        phone.emplace_back ([&] { unanswered += 300 - answeredPolls (port, token, "127.0.0.1", 300, 3000); });
    for (auto& t : phone)
        t.join();
    EXPECT_EQ (unanswered.load(), 0);
}

class SmallServerFixture : public RemoteFixture
{
protected:
    // A long head deadline, so that only the bounds close the connections here.
    void configure (vx::WebRemote& r) override
    {
        r.limits.maxConnections = 4;
        r.limits.headDeadlineMs = 5000;
    }
};

// Places: two per address; when every place is taken, an address that holds fewer than another
// takes one from the address that holds the most (its oldest connection still waiting for a head).
TEST_F (SmallServerFixture, ConnectionsBeyondTheBoundsAreClosedAtOnce)
{
    auto closedAtOnce = [] (Client& c)
    {
        const auto r = c.read (2500);
        return r.raw.empty() && r.elapsedMs < 2500;
    };
    auto pause = [] { std::this_thread::sleep_for (std::chrono::milliseconds (100)); };
    // Between the parts: the server has seen every connection of the last part closed.
    auto settle = [] { std::this_thread::sleep_for (std::chrono::milliseconds (500)); };
    {
        Client a (port, "127.0.0.1"), b (port, "127.0.0.1");
        ASSERT_TRUE (a.connected() && b.connected());
        pause();
        Client third (port, "127.0.0.1");
        ASSERT_TRUE (third.connected());
        EXPECT_TRUE (closedAtOnce (third)) << "a third connection of one address";
        EXPECT_EQ (get (port, "/", "127.0.0.2").status, 200) << "another address meanwhile";
    }
    settle();
    {
        // Full: the oldest of 127.0.0.4, then two of 127.0.0.3, one of 127.0.0.5.
        Client first (port, "127.0.0.4");
        pause();
        Client a3 (port, "127.0.0.3");
        pause();
        Client b3 (port, "127.0.0.3"), five (port, "127.0.0.5");
        pause();
        EXPECT_EQ (get (port, "/", "127.0.0.6").status, 200) << "a new address when every place is taken";
        EXPECT_TRUE (closedAtOnce (a3)) << "the oldest of the address that held two";
        ASSERT_TRUE (first.write ("GET / HTTP/1.1\r\n\r\n"));
        EXPECT_EQ (first.read().status, 200) << "the oldest of all stays: its address held one";
    }
    settle();
    {
        // Full, one place each: a second one of an address is closed, a new address is served.
        Client c20 (port, "127.0.0.20");
        pause();
        Client c21 (port, "127.0.0.21"), c22 (port, "127.0.0.22"), c23 (port, "127.0.0.23");
        pause();
        Client again (port, "127.0.0.21");
        EXPECT_TRUE (closedAtOnce (again));
        EXPECT_EQ (get (port, "/", "127.0.0.24").status, 200);
        EXPECT_TRUE (closedAtOnce (c20));
    }
    settle();

    // Several at once from as many addresses are all served.
    std::vector<std::thread> phones;
    std::vector<int> statuses (4, 0);
    for (size_t i = 0; i < statuses.size(); ++i)
        phones.emplace_back ([&, i]
                             {
                                 const auto from = "127.0.0." + std::to_string (30 + i);
                                 statuses[i] = get (port, "/", from.c_str()).status;
                             });
    for (auto& t : phones)
        t.join();
    for (auto s : statuses)
        EXPECT_EQ (s, 200);
}

TEST (RemoteLifecycle, StartStopAndRestart)
{
    vx::WebRemote remote;
    EXPECT_EQ (remote.getThreadName(), "VelmoMixer Web Remote");
    EXPECT_FALSE (remote.isRunning());
    remote.stop(); // harmless when stopped
    EXPECT_FALSE (remote.start (70000, "1234", "127.0.0.1"));
    EXPECT_FALSE (remote.start (-1, "1234", "127.0.0.1"));
    EXPECT_FALSE (remote.start (0, "1234", "not-an-address"));
    EXPECT_FALSE (remote.isRunning());

    ASSERT_TRUE (remote.start (0, "1234", "127.0.0.1"));
    EXPECT_TRUE (remote.isRunning());
    const int first = remote.port;

    // A port already taken by another listener.
    vx::WebRemote other;
    EXPECT_FALSE (other.start (first, "1234", "127.0.0.1"));
    EXPECT_FALSE (other.isRunning());
    EXPECT_EQ (other.listener, nullptr);

    const auto r = get (first, "/api/login?pin=1234");
    const auto token = juce::JSON::parse (juce::String (r.body))["token"].toString().toStdString();
    ASSERT_FALSE (token.empty());

    // Restart on another port with another PIN: issued tokens stay valid.
    ASSERT_TRUE (remote.start (0, "5678", "127.0.0.1"));
    EXPECT_EQ (get (remote.port, "/api/state?t=" + token).status, 200);
    EXPECT_EQ (get (remote.port, "/api/login?pin=1234").status, 403);
    EXPECT_EQ (get (remote.port, "/api/login?pin=5678").status, 200);

    const int last = remote.port;
    remote.stop();
    EXPECT_FALSE (remote.isRunning());
    EXPECT_EQ (remote.listener, nullptr);
    EXPECT_FALSE (get (last, "/").connected);
    remote.stop();
}

TEST (RemoteLifecycle, StopEndsRequestsBeingServed)
{
    vx::WebRemote remote;
    ASSERT_TRUE (remote.start (0, "1234", "127.0.0.1"));
    Client silent (remote.port);
    ASSERT_TRUE (silent.connected());
    std::this_thread::sleep_for (std::chrono::milliseconds (100));
    const auto t0 = std::chrono::steady_clock::now();
    remote.stop();
    const auto ms = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - t0).count();
    EXPECT_LT (ms, 1000);
    EXPECT_TRUE (silent.read (1000).raw.empty());
}

TEST (RemoteAddress, LocalAddressIsAnIPv4Text)
{
    const auto a = vx::WebRemote::localAddress();
    in_addr parsed {};
    EXPECT_EQ (inet_pton (AF_INET, a.toRawUTF8(), &parsed), 1) << a;
    juce::Array<juce::IPAddress> all;
    juce::IPAddress::findAllAddresses (all, false);
    bool other = false;
    for (const auto& ip : all)
        other |= ip.toString() != "127.0.0.1";
    if (other)
    {
        EXPECT_NE (a, "127.0.0.1");
    }
}
