#pragma once
// What the plug-in host and session tests share: a temporary home (so "plugins.xml" and the
// project file land in a fresh folder), an engine, and a way to let the message thread run the
// asynchronous completions.
#include "engine/MixerEngine.h"
#include "prefs/TempHome.h"
#include "session/PluginHost.h"
#include "session/SystemUnits.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <chrono>
#include <functional>
#include <thread>

namespace vxtest
{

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
