#pragma once
// One client connection of the web remote, served without blocking: it gathers the request head,
// writes the reply and reads away what the client still sends, each step with a deadline of its
// own, so that one thread can serve every open connection and a slow client holds only a socket.

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <string>

namespace vx
{

class RemoteConnection
{
public:
    struct Timing
    {
        int headDeadlineMs = 1000;   // from accept until the request line and headers are in
        int replyDeadlineMs = 2000;  // for writing the whole reply
        int maxHeadBytes = 8192;
        int maxHeadLines = 65;       // the request line and the header lines
    };
    // Turns a head (without its blank line) into the complete reply bytes; `tooLarge` when the head
    // broke the limits before it ended.
    using Answer = std::function<std::string (const std::string& head, bool tooLarge)>;

    RemoteConnection (std::unique_ptr<juce::StreamingSocket> owned, const Timing&, juce::int64 now);
    RemoteConnection (juce::StreamingSocket& borrowed, const Timing&, juce::int64 now);
    ~RemoteConnection();

    int fd() const;
    short events() const;              // what to wait for: input, or room for output
    // One step after waiting: `revents` as poll gave them (0 = nothing happened), `now` for the
    // deadlines. Serves the head through `answer` once it is complete, cut, or out of time.
    void step (short revents, juce::int64 now, const Answer& answer);
    bool finished() const { return phase == Phase::done; }
    bool waitingForHead() const { return phase == Phase::head; }
    bool answered() const { return phase == Phase::linger; } // the reply is out; only reading away

    const juce::String peer;           // the client's address
    const juce::int64 opened;

private:
    enum class Phase { head, reply, linger, done };

    void readHead (juce::int64 now, const Answer& answer);
    void reply (std::string bytes, juce::int64 now);
    void writeReply (juce::int64 now);
    void drain();
    void finish();

    std::unique_ptr<juce::StreamingSocket> owned;
    juce::StreamingSocket& socket;
    const Timing timing;
    Phase phase = Phase::head;
    juce::int64 deadline = 0;
    std::string in, out;
    size_t sent = 0;
    size_t drained = 0;

    JUCE_DECLARE_NON_COPYABLE (RemoteConnection)
};

} // namespace vx
