#include "engine/MixerEngine.h"
#include "support/AllocCounter.h"

#include <gtest/gtest.h>

#include <thread>

using namespace vx;

namespace
{
void loadConstant (MixerEngine::Pad& p, int length, float value = 1.0f)
{
    p.sample.setSize (1, length);
    for (int i = 0; i < length; ++i)
        p.sample.setSample (0, i, value);
    p.length = length;
}

// Renders `total` samples in blocks of `block` and returns the left channel.
std::vector<float> renderPadsFor (MixerEngine& e, int total, int block = 128)
{
    std::vector<float> out;
    for (int done = 0; done < total; done += block)
    {
        const int n = std::min (block, total - done);
        e.renderPads (n);
        for (int i = 0; i < n; ++i)
            out.push_back (e.padsBus.getSample (0, i));
    }
    return out;
}
} // namespace

TEST (Pads, RegionPlaysWithFadesAndStops)
{
    MixerEngine e;
    auto& p = e.pads[0];
    loadConstant (p, 1000);
    p.mode = 1;
    p.start = 0.25f;
    p.end = 0.75f;
    e.padPress (0, 1.0f);
    const auto out = renderPadsFor (e, 640);

    EXPECT_FLOAT_EQ (out[0], 0.0f);             // fade-in starts at silence
    EXPECT_FLOAT_EQ (out[62], 62.0f / 125.0f);
    EXPECT_FLOAT_EQ (out[125], 1.0f);
    EXPECT_FLOAT_EQ (out[499], 1.0f / 125.0f);  // last sample of 250..749
    EXPECT_FLOAT_EQ (out[500], 0.0f);
    EXPECT_FALSE (p.playing.load());
    EXPECT_EQ (p.position.load(), 750);

    // start = end: a single sample without envelope.
    p.start = 0.5f;
    p.end = 0.5f;
    e.padPress (0, 1.0f);
    const auto one = renderPadsFor (e, 4);
    EXPECT_FLOAT_EQ (one[0], 1.0f);
    EXPECT_FLOAT_EQ (one[1], 0.0f);
}

TEST (Pads, LoopOfTheTailSkipsTheFadeOut)
{
    MixerEngine e;
    auto& p = e.pads[1];
    loadConstant (p, 400);
    p.mode = 1;
    p.loop = true;
    p.start = 0.5f; // region 200..399, fade 50
    e.padPress (1, 1.0f);
    const auto out = renderPadsFor (e, 450);
    EXPECT_FLOAT_EQ (out[199], 1.0f);  // end of the sample: no fade-out
    EXPECT_FLOAT_EQ (out[200], 0.0f);  // the repeat re-enters its fade-in
    EXPECT_FLOAT_EQ (out[225], 0.5f);
    EXPECT_TRUE (p.playing.load());
}

TEST (Pads, PressRules)
{
    MixerEngine e;
    for (int i : { 0, 1, 2 })
    {
        loadConstant (e.pads[i], 1000);
        e.pads[i].mode = 1;
    }
    e.pads[0].choke = e.pads[1].choke = 2;
    e.padPress (0, 1);
    e.padPress (2, 1);
    e.padPress (1, 1);
    EXPECT_FALSE (e.pads[0].playing.load()); // choked by pad 1
    EXPECT_TRUE (e.pads[1].playing.load());
    EXPECT_TRUE (e.pads[2].playing.load());  // choke 0 never stops anything

    e.pads[3].velocity = true;
    e.pads[3].mode = 1;
    loadConstant (e.pads[3], 10);
    e.padPress (3, 0.5f);
    EXPECT_FLOAT_EQ (e.pads[3].level.load(), 0.3125f);
    e.padPress (3, 1.0f);
    EXPECT_FLOAT_EQ (e.pads[3].level.load(), 1.0f);

    // Toggle: a second press stops, even during PANIC; PANIC refuses new presses.
    auto& t = e.pads[4];
    loadConstant (t, 1000);
    e.padPress (4, 1);
    e.panic = true;
    e.padPress (4, 1);
    EXPECT_FALSE (t.playing.load());
    e.padPress (4, 1);
    EXPECT_FALSE (t.playing.load());
    e.panic = false;

    // No sound, or an index out of range: nothing.
    e.padPress (5, 1);
    EXPECT_FALSE (e.pads[5].playing.load());
    e.padPress (32, 1);
    e.padPress (-1, 1);
}

TEST (Pads, PressAndStopReachTheAudioThreadInOrder)
{
    MixerEngine e;
    auto& p = e.pads[0];
    loadConstant (p, 100);
    p.mode = 1;
    e.padPress (0, 1);
    renderPadsFor (e, 90, 90);
    EXPECT_EQ (p.position.load(), 90);

    // A re-trigger restarts from the region start even though the pad was mid-way.
    e.padPress (0, 1);
    const auto again = renderPadsFor (e, 20, 20);
    EXPECT_EQ (p.position.load(), 20);
    EXPECT_TRUE (p.playing.load());

    // A press that lands while the audio thread ends the pad: the press's command is still
    // pending when the audio thread has written playing = false. The next block restarts it.
    renderPadsFor (e, 100, 100);
    ASSERT_FALSE (p.playing.load());
    p.command = MixerEngine::Pad::Start;
    const auto retriggered = renderPadsFor (e, 20, 20);
    EXPECT_TRUE (p.playing.load());
    EXPECT_EQ (retriggered[0], 1.0f);

    // Pressed then stopped before the audio thread saw it: it stays silent.
    e.padPress (0, 1);
    e.padStop (0);
    const auto silent = renderPadsFor (e, 20, 20);
    EXPECT_EQ (silent[5], 0.0f);
    EXPECT_FALSE (p.playing.load());
}

TEST (Pads, BusLevelAndPanicSilenceWithoutAllocating)
{
    MixerEngine e;
    auto& p = e.pads[0];
    loadConstant (p, 10000);
    p.mode = 1;
    e.padsLevel = -6.0f;
    p.gain = -6.0f;
    e.padPress (0, 1);
    {
        vxtest::AllocProbe probe;
        e.renderPads (256);
        EXPECT_EQ (probe.count(), 0);
    }
    EXPECT_NEAR (e.padsBus.getSample (1, 10), 0.2512f, 1e-3); // mono sample feeds both sides

    e.padsLevel = -90.0f;
    e.renderPads (64);
    EXPECT_EQ (e.padsBus.getMagnitude (0, 64), 0.0f);
    e.padsLevel = 0.0f;
    e.panic = true;
    const int before = p.position.load();
    e.renderPads (64);
    EXPECT_EQ (e.padsBus.getMagnitude (0, 64), 0.0f);
    EXPECT_EQ (p.position.load(), before + 64); // keeps advancing silently
}

// ---------------------------------------------------------------------------------------------

namespace
{
juce::File writeRamp (const juce::File& dir, int frames, double rate)
{
    auto f = dir.getChildFile ("ramp.wav");
    f.deleteFile();
    juce::WavAudioFormat wav;
    auto* stream = new juce::FileOutputStream (f);
    std::unique_ptr<juce::AudioFormatWriter> w (wav.createWriterFor (stream, rate, 2, 24, {}, 0));
    if (w == nullptr)
    {
        delete stream;
        return {};
    }
    juce::AudioBuffer<float> b (2, frames);
    for (int i = 0; i < frames; ++i)
    {
        b.setSample (0, i, 0.5f);
        b.setSample (1, i, 0.25f);
    }
    w->writeFromAudioSampleBuffer (b, 0, frames);
    return f;
}

// Pulls blocks until the read-ahead delivers sound (or a second passes); returns the blocks.
int pullUntilSound (MixerEngine& e, int n)
{
    for (int tries = 0; tries < 200; ++tries)
    {
        e.renderPlayer (n);
        if (e.playerBuffer.getMagnitude (0, 0, n) > 0.0f)
            return tries;
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    return -1;
}
} // namespace

class Player : public ::testing::Test
{
protected:
    juce::TemporaryFile dir;
    MixerEngine e;
    juce::File file;

    void SetUp() override
    {
        dir.getFile().createDirectory();
        file = writeRamp (dir.getFile(), 4800, 48000);
        ASSERT_TRUE (file.existsAsFile());
        e.prepare (48000, 128);
        ASSERT_TRUE (e.loadPlayerFile (file));
    }
    void TearDown() override { dir.getFile().deleteRecursively(); }
};

TEST_F (Player, LoadsStoppedAndRefusesUnreadableFiles)
{
    EXPECT_EQ (e.playerFile, file);
    e.renderPlayer (128);
    EXPECT_EQ (e.playerBuffer.getMagnitude (0, 128), 0.0f); // stopped

    auto junk = dir.getFile().getChildFile ("junk.wav");
    junk.replaceWithText ("not audio");
    EXPECT_FALSE (e.loadPlayerFile (junk));
    EXPECT_EQ (e.playerFile, file); // the previous file stays
}

TEST_F (Player, PlaysWithGainAndPausesForPanic)
{
    e.masterRack.setClamped (ms::playerGain, -60.0f);
    e.playerPlay (true);
    ASSERT_GE (pullUntilSound (e, 128), 0);
    EXPECT_NEAR (e.playerBuffer.getSample (0, 64), 0.5f * 0.001f, 1e-5); // scaled, not silenced
    EXPECT_NEAR (e.playerBuffer.getSample (1, 64), 0.25f * 0.001f, 1e-5);

    const auto pos = e.player.getNextReadPosition();
    e.panic = true;
    for (int i = 0; i < 5; ++i)
        e.renderPlayer (128);
    EXPECT_EQ (e.playerBuffer.getMagnitude (0, 128), 0.0f);
    EXPECT_EQ (e.player.getNextReadPosition(), pos); // not pulled while PANIC is on
    e.panic = false;
}

TEST_F (Player, PlayAfterTheEndStartsOverAndLoopRestarts)
{
    e.playerPlay (true);
    ASSERT_GE (pullUntilSound (e, 128), 0);
    for (int i = 0; i < 60 && e.player.isPlaying(); ++i)
        e.renderPlayer (128);
    EXPECT_FALSE (e.player.isPlaying()); // 4800 frames ran out
    e.playerPlay (true);
    EXPECT_LT (e.player.getNextReadPosition(), 128);
    EXPECT_GE (pullUntilSound (e, 128), 0);

    e.masterRack.setClamped (ms::playerLoop, 1.0f);
    bool restarted = false;
    for (int i = 0; i < 400 && ! restarted; ++i)
    {
        e.renderPlayer (128);
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
        restarted = i > 40 && e.player.isPlaying() && e.player.getNextReadPosition() < 2400;
    }
    EXPECT_TRUE (restarted);
}
