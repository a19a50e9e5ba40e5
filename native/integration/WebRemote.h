#pragma once
// The phone remote: a small HTTP/1.1 server on its own thread that serves the built-in page,
// logs a phone in with the PIN or a one-time key, serves the state text that its owner pushes
// and hands every command's query pairs to the owner on the message thread.

#include "integration/WebRemoteConnection.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace vx
{

class WebRemote : public juce::Thread
{
public:
    WebRemote();
    ~WebRemote() override;

    // Receives the pairs of every authorised "/api/do" request, on the message thread. Assign it
    // before `start` and leave it alone while the server runs.
    std::function<void (const juce::StringPairArray&)> onCommand;

    std::unique_ptr<juce::StreamingSocket> listener;
    int port = 0; // the port the listener is bound to (the one chosen when started on port 0)

    // Guards pin, stateJson, qrKey, qrKeyExpiry and tokens.
    juce::CriticalSection lock;
    juce::String pin;
    juce::String stateJson;                 // the owner replaces it under `lock`
    juce::String qrKey;                     // one-time login key; empty = none
    juce::int64 qrKeyExpiry = 0;            // `nowMs` value until which `qrKey` is accepted
    std::set<juce::String> tokens;

    // Limits of what one peer and the whole server take on. Set before `start`.
    struct Limits
    {
        int maxConnections = 64;        // open at once, all addresses together
        int maxPerAddress = 2;          // open at once from one address; one more is closed at once
        int headDeadlineMs = 1000;      // from accept until the request line and headers are in
        int requestDeadlineMs = 2000;   // for writing the reply
        int maxHeaderBytes = 8192;      // request line and headers
        int maxHeaderLines = 64;        // header lines after the request line
        size_t maxTokens = 64;          // the oldest token goes first
        int freeLoginTries = 5;         // failed logins of one address before the lock-out
        int firstLockoutMs = 1000;      // doubled for every further failure
        int maxLockoutMs = 5 * 60 * 1000;
        size_t maxTrackedPeers = 1024;  // addresses with failed logins; a locked one is never dropped
        // Failed PIN logins of all addresses together: `pinBudget` of them, one more for every
        // `pinRefillMs`. Spent, every PIN login is refused (the one-time key still works) for a
        // time that doubles with each spending until the budget has filled up again.
        // At most 10 + 10 an hour: a random six-digit PIN (899,999 values) then takes 45,000 hours,
        // about five years, to guess on average.
        int pinBudget = 10;
        int pinRefillMs = 6 * 60 * 1000;
        int firstPinLockMs = 6 * 60 * 1000;
        int maxPinLockMs = 60 * 60 * 1000;
    };
    Limits limits;

    // Stops first, then listens on `port` (0..65535) at `bindAddress` (an IPv4 address; empty =
    // every local address) and starts the thread. False, and stopped, when the socket cannot be
    // opened, bound or listened on.
    bool start (int port, const juce::String& pin, const juce::String& bindAddress = {});
    // Closes the listener, ends the thread and the requests being served. Harmless when stopped.
    void stop();
    bool isRunning() const;

    // Serves every open connection from one thread: a slow client holds a socket, never the server.
    void run() override;
    // Reads and answers one request, blocking until it is done (within the deadlines of `limits`).
    void handle (juce::StreamingSocket& connection);
    // Writes one response: status line, Content-Type, Content-Length, no caching, close.
    static void send (juce::StreamingSocket& connection, int code, const juce::String& contentType,
                      const juce::String& body);
    // The address a phone on the same network should open: the first IPv4 address that is
    // neither loopback nor link-local, else the first that is not loopback, else 127.0.0.1.
    static juce::String localAddress();

    // Makes a fresh one-time key valid for 120 s and stores it; empty when no cryptographic
    // randomness is available (nothing is stored then).
    juce::String newQrKey();
    // Replaces the PIN; every token issued so far stops working.
    void replacePin (const juce::String& newPin);

    // The built-in page served for "/" and "/index.html".
    static juce::String page();
    // The clock of `qrKeyExpiry` and the lock-outs: milliseconds, monotonic, 64 bits.
    static juce::int64 nowMs();

    // Query decoding as the routes see it: keys compare without regard to case, a repeated key
    // keeps its last value, "+" is a space in values only, percent escapes decode as UTF-8.
    static juce::StringPairArray parseQuery (const juce::String& query);

private:
    // The whole response to a request head from `peer`, as the routes answer it.
    std::string answer (const std::string& head, bool tooLarge, const juce::String& peer);
    // The bytes of one response: status line, Content-Type, Content-Length, no caching, close.
    static std::string response (int code, const juce::String& contentType, const juce::String& body);

    struct Failures
    {
        int count = 0;
        juce::int64 lockedUntil = 0;
        juce::int64 lastSeen = 0;
    };
    // The failed PIN logins of all addresses together (see `Limits::pinBudget`).
    struct PinBudget
    {
        int left = -1;                  // -1 = full
        juce::int64 refilledAt = 0;
        juce::int64 lockedUntil = 0;
        int spent = 0;                  // times it ran dry since it was last full
    };

    void serve (RemoteConnection& c, short revents, juce::int64 now);
    void accept (std::vector<std::unique_ptr<RemoteConnection>>& open, juce::int64 now);
    RemoteConnection::Timing timing() const;
    bool tokenValid (const juce::String& token);
    juce::String login (const juce::StringPairArray& pairs, const juce::String& peer); // empty = refused
    juce::String issueToken(); // call under `lock`
    // Under `lock`: per-address failures, and whether an address not yet tracked may try at all.
    void noteFailure (const juce::String& peer, juce::int64 now);
    bool roomForNewPeer (juce::int64 now) const;
    // Under `lock`: the shared PIN budget.
    bool pinLoginOpen (juce::int64 now);
    void spendPinBudget (juce::int64 now);

    std::deque<juce::String> tokenOrder;        // issue order of `tokens`, under `lock`
    std::map<juce::String, Failures> failures;  // failed logins per peer address, under `lock`
    PinBudget pinBudget;                        // under `lock`
    juce::String machineName;                   // this machine's host name, taken at `start`
    std::atomic<bool> stopping { false };

    JUCE_DECLARE_NON_COPYABLE (WebRemote)
};

} // namespace vx
