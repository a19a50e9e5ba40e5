#pragma once
// A running remote on a free loopback port, with its owner's part played by the test.

#include "HttpClient.h"

#include "integration/WebRemote.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace vxtest
{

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
        pumpFor (20);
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
