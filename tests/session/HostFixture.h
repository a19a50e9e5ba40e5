#pragma once
// What the plug-in host and session tests share: a temporary home (so "plugins.xml" and the
// project file land in a fresh folder), an engine, and a way to let the message thread run the
// asynchronous completions.
#include "engine/MixerEngine.h"
#include "prefs/TempHome.h"
#include "session/PluginHost.h"
#include "session/SystemUnits.h"

#include <gtest/gtest.h>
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

inline juce::PluginDescription systemDelay()
{
    juce::OwnedArray<juce::PluginDescription> found;
    vx::SystemUnitFormat format;
    format.findAllTypesForFile (found, vx::SystemUnitFormat::kDelayIdentifier);
    return found.isEmpty() ? juce::PluginDescription() : *found[0];
}

struct HostFixture : ::testing::Test
{
    TempHome home;
    vx::MixerEngine engine;
    vx::PluginHost host;

    // Loads a plug-in into `slot` and waits for the completion; returns onDone's text.
    juce::String load (vx::MixerEngine::InsertSlot& slot, const juce::PluginDescription& d,
                       const juce::MemoryBlock* state = nullptr)
    {
        bool called = false;
        juce::String result;
        host.loadInto (engine, slot, d, state, [&] (const juce::String& e) { called = true; result = e; });
        EXPECT_TRUE (pumpUntil ([&] { return called; }));
        return result;
    }
};

} // namespace vxtest
