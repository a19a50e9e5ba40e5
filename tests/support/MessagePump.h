#pragma once
// Lets the message thread deliver what other threads and timers posted to it, for tests that
// have no message loop running.
#include <juce_events/juce_events.h>

#include <chrono>
#include <functional>
#include <thread>

namespace juce
{
// JUCE's own step of the Linux message loop (the modal loop that wraps it is compiled out).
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

// Delivers whatever is pending now and for a short while.
inline void pumpFor (int ms)
{
    pumpUntil ([] { return false; }, ms);
}

} // namespace vxtest
