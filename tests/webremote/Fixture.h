#pragma once
// A running remote on a free loopback port, with its owner's part played by the test.

#include "HttpClient.h"

#include "integration/WebRemote.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace juce
{
// The toolkit's own step of its message loop (the modal loop around it is compiled out).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace vxtest
{

// Delivers pending messages until `done` holds or `timeoutMs` passed; returns `done()`.
inline bool pumpUntil (const std::function<bool()>& done, int timeoutMs = 5000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    while (! done() && std::chrono::steady_clock::now() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    return done();
}

struct Command
{
    juce::StringPairArray pairs;
    bool onMessageThread = false;
};

class RemoteFixture : public ::testing::Test
{
protected:
    static constexpr const char* pin = "2695";

    void SetUp() override
    {
        remote.onCommand = [this] (const juce::StringPairArray& pairs)
        {
            commands.push_back ({ pairs, juce::MessageManager::getInstance()->isThisTheMessageThread() });
            answer (pairs);
        };
        configure (remote);
        ASSERT_TRUE (remote.start (0, startPin(), "127.0.0.1"));
        port = remote.port;
        ASSERT_GT (port, 0);
    }
    void TearDown() override
    {
        remote.stop();
        // Drop commands still posted, so that none reaches a later test's fixture.
        pumpUntil ([] { return false; }, 20);
    }

    // Lets a test change the limits before the server starts.
    virtual void configure (vx::WebRemote&) {}
    virtual const char* startPin() const { return pin; }
    // The owner's reaction to a command, after it was recorded.
    virtual void answer (const juce::StringPairArray&) {}

    juce::String loginToken (const juce::String& query = "pin=2695", const char* source = nullptr)
    {
        const auto r = get (port, "/api/login?" + query.toStdString(), source);
        if (r.status != 200)
            return {};
        return juce::JSON::parse (juce::String (r.body)) ["token"].toString();
    }

    void pushState (const juce::String& json)
    {
        const juce::ScopedLock sl (remote.lock);
        remote.stateJson = json;
    }

    vx::WebRemote remote;
    int port = 0;
    std::vector<Command> commands;
};

} // namespace vxtest
