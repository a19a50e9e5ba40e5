// Writers that replace a live channel's whole processing order (a factory preset, a project or
// scene strip) must not reach a block half-way: a block that is running the chain finishes on
// the order it started with.
#include "engine/EngineFixtures.h"
#include "engine/Presets.h"
#include "session/Session.h"

#include <atomic>
#include <chrono>
#include <thread>

using namespace vx;
using namespace vxtest;

namespace
{

// One way to replace a channel's processing order; the name becomes part of the test's name.
struct OrderWriter
{
    const char* name;
    std::function<void (MixerEngine&, MixerEngine::Channel&)> write;
};

class InsertOrderWrite : public ::testing::TestWithParam<OrderWriter> {};

// The block runs slot 1 from position 4 and is held there while the writer puts slot 0 back in
// that place. A chain reading the new order would find slot 1 again at position 5, run it twice
// and miss slot 0.
TEST_P (InsertOrderWrite, ABlockRunningTheChainFinishesOnItsOwnOrder)
{
    constexpr int n = 64;
    MixerEngine e;
    e.prepare (48000.0, n);
    neutralMaster (e);
    auto& c = e.channel (0);
    neutralStrip (e, c);
    c.params.setClamped (ch::inputCh, 0.0f);
    c.params.setClamped (ch::numInserts, 2.0f);
    // Slot 1 runs before slot 0; both writers put slot 0 first.
    e.setInsertOrder (c, { 0, 1, 2, 3, 5, 4, 6, 7, 8, 9, 10, 11 });

    std::atomic<int> runsFirst { 0 }, runsSecond { 0 };
    std::atomic<bool> secondRunning { false }, written { false };
    putEffect (c.inserts[1], 8, [&] (float*, float*, int, const float*, const float*, const float*, const FxContext&) {
        // A repeated run is only counted; it must not hold the block again.
        if (runsSecond++ > 0)
            return;
        secondRunning = true;
        // The hold also ends after a time limit, since a writer may itself wait for the block to
        // finish.
        holdBlockUntil (written);
    });
    putEffect (c.inserts[0], 8, [&] (float*, float*, int, const float*, const float*, const float*, const FxContext&) {
        ++runsFirst;
    });

    DeviceBlock device (2, 2, n);
    std::fill (device.in[0].begin(), device.in[0].end(), 0.25f);
    std::thread audio ([&] { device.run (e); });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds (5);
    while (! secondRunning && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    ASSERT_TRUE (secondRunning) << "the block ran no insert";
    GetParam().write (e, c);
    // Set only once the writer has returned, so a writer that does not wait does all its work
    // inside the held block.
    written = true;
    audio.join();

    EXPECT_EQ (runsSecond.load(), 1) << "a slot ran twice in one block";
    EXPECT_EQ (runsFirst.load(), 1) << "a slot was left out of a block";
    // Entries 4 and 5 stand for slots 0 and 1; this proves that the new order did arrive.
    EXPECT_EQ (c.insertOrder[4].load(), 4);
    EXPECT_EQ (c.insertOrder[5].load(), 5);
}

// Builds a strip that holds nothing but the order: the four built-in stages, then slots 0 to 7.
juce::var identityOrderStrip()
{
    juce::Array<juce::var> order;
    for (const char* key : { "gate", "eq", "comp", "deess" })
        order.add (key);
    for (int k = 0; k < 8; ++k)
        order.add ("slot" + juce::String (k));
    // The returned var holds a counted reference to the object, so nothing here deletes it.
    auto* o = new juce::DynamicObject();
    o->setProperty ("insertOrder", order);
    return juce::var (o);
}

INSTANTIATE_TEST_SUITE_P (Writers, InsertOrderWrite,
    ::testing::Values (
        OrderWriter { "FactoryPreset", [] (MixerEngine& e, MixerEngine::Channel& c) { applyFactoryChannelPreset (e, c, 0); } },
        OrderWriter { "ProjectStrip", [] (MixerEngine& e, MixerEngine::Channel& c) {
                         Session session (e);
                         session.stripFromVar (c, identityOrderStrip(), true);
                     } }),
    [] (const auto& info) { return std::string (info.param.name); });

} // namespace
