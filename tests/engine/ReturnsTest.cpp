/*
 * Drives the four effect returns (reverb, delay, harmony, chorus) through
 * MixerEngine::processReturns, without the channel strips. A test sets fxRack values, writes into
 * the return buses, processes blocks and reads the result from the same buses or from the engine's
 * effect objects. Because a bus is both input and output, it has to be cleared between blocks or
 * the last output goes in again. The checks on rack values run at least one block after a change,
 * since processReturns is what applies it. Timing tests send an impulse and locate its onset or
 * peak.
 */
#include "engine/MixerEngine.h"
#include "support/AllocCounter.h"

#include <gtest/gtest.h>

using namespace vx;

namespace
{
// Feeds an impulse into one input bus and returns the first `total` samples of its left side.
std::vector<float> impulseThrough (MixerEngine& e, juce::AudioBuffer<float>& bus, int total, int block = 512)
{
    // Let the reverb's parameter smoothing settle first, so its dry path has gone quiet.
    for (int i = 0; i < 8; ++i)
    {
        bus.clear();
        e.processReturns (block);
    }
    std::vector<float> out;
    for (int done = 0; done < total; done += block)
    {
        // All four are cleared, so the impulse is the only input and no return is fed its own
        // previous output.
        for (auto* b : { &e.reverbBus, &e.delayBus, &e.harmonyBus, &e.chorusBus })
            b->clear();
        if (done == 0)
        {
            bus.setSample (0, 0, 1.0f);
            bus.setSample (1, 0, 1.0f);
        }
        e.processReturns (block);
        // Whole blocks are appended, so a total that is no multiple of the block gives a longer
        // result; 20480 at 512 is exactly 40 blocks.
        for (int i = 0; i < block; ++i)
            out.push_back (bus.getSample (0, i));
    }
    return out;
}

// The comparison is strict, so a threshold of 0 finds any non-zero sample and -1 then means exact
// silence.
int firstAbove (const std::vector<float>& v, float thr)
{
    for (size_t i = 0; i < v.size(); ++i)
        if (std::abs (v[i]) > thr)
            return (int) i;
    return -1;
}
} // namespace

TEST (Returns, ReverbRoomSizeFollowsTypeAndDecay)
{
    MixerEngine e;
    e.prepare (48000, 128);
    struct Case { int type; float decay; float room; float width; };
    // Type 0 has to stay last: the damping check after the loop reads the state it leaves behind.
    for (const auto& c : { Case { 2, 8, 0.86f, 0.7f }, Case { 1, 8, 0.98f, 1.0f }, Case { 0, 0.3f, 0.3255f, 1.0f } })
    {
        e.fxRack.setClamped (fx::reverbType, (float) c.type);
        e.fxRack.setClamped (fx::reverbDecayTime, c.decay);
        e.processReturns (16);
        EXPECT_NEAR (e.reverb.getParameters().roomSize, c.room, 1e-4) << c.type;
        EXPECT_EQ (e.reverb.getParameters().width, c.width);
    }
    EXPECT_NEAR (e.reverb.getParameters().damping, 0.3f, 1e-6); // plate: 40 % - 0.1
}

TEST (Returns, PreDelayShiftsTheTankBy9600Samples)
{
    MixerEngine a, b;
    a.prepare (48000, 512);
    b.prepare (48000, 512);
    EXPECT_EQ (a.reverbPreDelay.data.size(), 16384u);
    a.fxRack.setClamped (fx::reverbPreDelay, 0);
    b.fxRack.setClamped (fx::reverbPreDelay, 200);
    const int onsetA = firstAbove (impulseThrough (a, a.reverbBus, 16384), 1e-7f);
    const int onsetB = firstAbove (impulseThrough (b, b.reverbBus, 16384), 1e-7f);
    ASSERT_GE (onsetA, 0);
    // 200 ms at 48 kHz is 200 * 48 = 9600 samples. Subtracting the two onsets cancels the tank's
    // own delay before its first sound.
    EXPECT_EQ (onsetB - onsetA, 9600);
}

TEST (Returns, SyncedDelayEchoesOnTheSubdivision)
{
    MixerEngine e;
    e.prepare (48000, 512);
    e.fxRack.setClamped (fx::delayBpmSync, 1);
    e.fxRack.setClamped (fx::delayBpm, 120);
    e.fxRack.setClamped (fx::delaySubdivision, 5); // "1/8d"
    e.fxRack.setClamped (fx::delayMode, 0);        // digital
    // At 120 BPM a beat is 0.5 s, an eighth 0.25 s and a dotted eighth 0.375 s, or 18000 samples.
    // The capture of 20480 ends before a second echo at 36000.
    const auto out = impulseThrough (e, e.delayBus, 20480);
    int peak = 0;
    for (size_t i = 1; i < out.size(); ++i)
        if (std::abs (out[i]) > std::abs (out[(size_t) peak]))
            peak = (int) i;
    EXPECT_NEAR (peak, 18000, 3); // 0.375 s
}

TEST (Returns, SwitchedOffReturnIsSilentWhileItsTankRuns)
{
    MixerEngine e;
    e.prepare (48000, 512);
    e.fxRack.setClamped (fx::reverbEnabled, 0);
    const auto off = impulseThrough (e, e.reverbBus, 4096);
    EXPECT_EQ (firstAbove (off, 0.0f), -1);
    e.fxRack.setClamped (fx::reverbEnabled, 1);
    e.reverbBus.clear();
    // The bus goes in empty, so whatever comes out was still ringing in the tank from the impulse
    // sent while the return was off.
    e.processReturns (512);
    EXPECT_GT (e.reverbBus.getMagnitude (0, 0, 512), 1e-4f); // the tail was kept

    // PANIC stops the delay's feedback and mutes it.
    e.panic = true;
    const auto panicked = impulseThrough (e, e.delayBus, 4096);
    EXPECT_EQ (firstAbove (panicked, 0.0f), -1);
}

// A return whose input has been silent for longer than its longest path and whose tail has died
// away rests: exact silence, its line stands still. Input wakes it at once and it echoes on time.
TEST (Returns, IdleReturnRestsUntilInputComesBack)
{
    MixerEngine e;
    e.prepare (48000, 512);
    // Without feedback there is a single echo, so the tail can die away and let the return rest.
    e.fxRack.setClamped (fx::delayFeedback, 0);
    e.fxRack.setClamped (fx::delayBpmSync, 0);
    e.fxRack.setClamped (fx::delayTimeMs, 320);
    e.fxRack.setClamped (fx::delayMode, 0); // digital
    auto silentBlock = [&e] {
        for (auto* b : { &e.reverbBus, &e.delayBus, &e.harmonyBus, &e.chorusBus })
            b->clear();
        e.processReturns (512);
    };
    e.delayBus.clear();
    e.delayBus.setSample (0, 0, 1.0f);
    e.delayBus.setSample (1, 0, 1.0f);
    e.processReturns (512);
    const int longestPath = (int) e.returnDelay.leftLine.size() + 4800;
    for (int done = 0; done <= 2 * longestPath; done += 512) // the echo, then its longest path
        silentBlock();

    // A resting return leaves its write position alone, so an unchanged index after one more block
    // shows the line was not run.
    const int write = e.returnDelay.leftWrite;
    silentBlock();
    EXPECT_EQ (e.returnDelay.leftWrite, write);
    EXPECT_EQ (e.delayBus.getMagnitude (0, 512), 0.0f);

    // The silent blocks at the start of impulseThrough keep the return at rest, so the impulse
    // itself has to wake it. 320 ms * 48 = 15360 samples.
    const auto out = impulseThrough (e, e.delayBus, 20480);
    EXPECT_NE (e.returnDelay.leftWrite, write);
    int peak = 0;
    for (size_t i = 1; i < out.size(); ++i)
        if (std::abs (out[i]) > std::abs (out[(size_t) peak]))
            peak = (int) i;
    EXPECT_NEAR (peak, 15360, 3); // 320 ms
}

TEST (Returns, EveryHarmonyChangeReachesTheHarmonizer)
{
    MixerEngine e;
    e.prepare (48000, 128);
    e.fxRack.setClamped (fx::harmoniserInterval1, 1);
    e.fxRack.setClamped (fx::harmoniserInterval2, 12);
    e.processReturns (32);
    EXPECT_TRUE (e.harmonizer.voice1.on);
    EXPECT_EQ (e.harmonizer.voice2.steps, -7);
    // (1, 12) and (2, 2) share key*1000 + mode*100 + i1*10 + i2 = 22; both must apply.
    e.fxRack.setClamped (fx::harmoniserInterval1, 2);
    e.fxRack.setClamped (fx::harmoniserInterval2, 2);
    // Both intervals change before this one call; a block in between would see (2, 12), which sums
    // to 32, and the equal sums would never follow each other.
    e.processReturns (32);
    EXPECT_EQ (e.harmonizer.voice1.steps, 1);
    EXPECT_EQ (e.harmonizer.voice2.steps, 1);
    e.fxRack.setClamped (fx::harmoniserInterval1, 0);
    e.processReturns (32);
    EXPECT_FALSE (e.harmonizer.voice1.on);
}

TEST (Returns, LargestBlockRunsWithoutAllocating)
{
    MixerEngine e;
    // Prepared for 128 frames but run with kMaxBlock, so buffers sized by the prepared block would
    // be too small.
    e.prepare (48000, 128);
    e.fxRack.setClamped (fx::harmoniserEnabled, 1);
    for (auto* b : { &e.reverbBus, &e.delayBus, &e.harmonyBus, &e.chorusBus })
        for (int i = 0; i < MixerEngine::kMaxBlock; ++i)
            b->setSample (i & 1, i, 0.3f * std::sin (0.05f * (float) i));
    // Runs once outside the probe, so work done only on the first block or on the changed setting
    // is not counted.
    e.processReturns (MixerEngine::kMaxBlock);
    vxtest::AllocProbe probe;
    e.processReturns (MixerEngine::kMaxBlock);
    EXPECT_EQ (probe.count(), 0);
    for (auto* b : { &e.reverbBus, &e.delayBus, &e.harmonyBus, &e.chorusBus })
        EXPECT_TRUE (std::isfinite (b->getMagnitude (0, MixerEngine::kMaxBlock)));
}
