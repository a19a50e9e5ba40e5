#pragma once
// The application's client of the capture program velmo-vizado. The first request starts the
// program; requests go to its standard input as one JSON line each with a fresh id, replies come
// back on the reader thread "vizado-reader" and reach their request's callback on the message
// thread. Every request is answered exactly once while the client lives: by the program's reply,
// or by {"ok": false, "error": text} (system too old, program missing or not startable, no reply
// within 4000 ms, program ended). Destroying the client ends the program and calls nothing more.

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>

namespace vx
{

class AppCapture : public juce::Thread
{
public:
    using Callback = std::function<void (const juce::var&)>;

    static constexpr int kReplyTimeoutMs = 4000;
    static constexpr int kReadChunk = 4096;

    AppCapture();
    ~AppCapture() override;

    // Message thread only. Sets the request's "id" and sends it; `callback` later receives the
    // reply or a failure object, always on the message thread and never under `lock`. The
    // write never waits: a request that does not fit into the pipe of a program that stopped
    // reading fails at once.
    void request (juce::DynamicObject::Ptr request, Callback callback);

    void run() override;

    // Shut-down: ends the program (input closed, SIGTERM) and stops the reader thread, which is
    // given 1000 ms before it is waited for. Message thread.
    void end();

    // Fails every open request with `reason` (in id order) and forgets the program.
    void helperDied (const juce::String& reason);

    // The program to start in place of the bundled one (tests); an empty file returns to it.
    void setProgram (const juce::File& program);

    // The failure object: "ok" false, "error" the text.
    static juce::var failure (const juce::String& text);

    // True when an application path shows that the system runs a temporary copy of it.
    static bool isTemporaryCopy (const juce::String& appPath);

    // The state is open so that tests can watch it; guarded as noted.
    juce::CriticalSection lock;                // guards pending, lastError, pid and the pipe ends
    std::map<int, Callback> pending;           // callbacks of the requests in flight
    std::atomic<int> nextId { 0 };             // last id handed out; the first request gets 1
    juce::String lastError;                    // text of the latest failure
    std::shared_ptr<std::atomic<bool>> alive;  // false once the client is being destroyed
    int pid = -1;                              // running program; below 1 means none
    int writeFd = -1;                          // to the program's standard input
    int readFd = -1;                           // from the program's standard output

private:
    // Answers a request that never got an id: lastError := text, callback posted.
    void fail (const juce::String& text, Callback callback);
    // Starts the program and its reader; false (request answered) when that fails.
    bool start (Callback& callback);
    // Posts one call of `callback` that runs only while the client lives.
    void post (Callback callback, juce::var value);

    juce::File programOverride;

    JUCE_DECLARE_NON_COPYABLE (AppCapture)
};

} // namespace vx
