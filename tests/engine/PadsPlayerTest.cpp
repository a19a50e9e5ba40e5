#include "EngineFixtures.h"
#include "support/AllocCounter.h"
#include "support/BlockingProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using namespace vx;
using vxtest::DeviceBlock;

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

// A thread that runs device blocks of 64 samples until `stop`, counting blocks and non-finite
// output samples.
std::thread runBlocksUntil (MixerEngine& e, std::atomic<bool>& stop, std::atomic<int>& blocks, std::atomic<int>& broken)
{
    return std::thread ([&e, &stop, &blocks, &broken] {
        DeviceBlock device (2, 2, 64);
        while (! stop.load())
        {
            device.run (e);
            for (auto& o : device.out)
                for (float v : o)
                    if (! std::isfinite (v))
                        broken.fetch_add (1);
            ++blocks;
        }
    });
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

TEST (Pads, RetriggerRestartsAPlayingTogglePadAtItsRegionStart)
{
    MixerEngine e;
    for (int i : { 0, 1 })
    {
        loadConstant (e.pads[i], 1000);
        e.pads[i].choke = 3;
    }
    auto& p = e.pads[1];
    e.padPress (0, 1);
    e.padPress (1, 1);
    renderPadsFor (e, 300, 100);
    ASSERT_TRUE (p.playing.load());
    ASSERT_EQ (p.position.load(), 300);

    // Toggle mode, playing: a retrigger restarts where a press would stop. The position is the
    // region start before any block runs, and the choke group stays cut.
    p.start = 0.25f;
    p.velocity = true;
    e.pads[0].command = MixerEngine::Pad::None;
    e.pads[0].playing = true;
    e.padRetrigger (1, 0.5f);
    EXPECT_TRUE (p.playing.load());
    EXPECT_EQ (p.position.load(), 250);
    EXPECT_FLOAT_EQ (p.level.load(), 0.3125f);
    EXPECT_FALSE (e.pads[0].playing.load());
    renderPadsFor (e, 100, 100);
    EXPECT_EQ (p.position.load(), 350);
    EXPECT_TRUE (p.playing.load());

    // Under PANIC, without a sound or out of range: nothing.
    e.panic = true;
    p.position = 10;
    e.padRetrigger (1, 1);
    EXPECT_EQ (p.position.load(), 10);
    e.panic = false;
    e.padRetrigger (5, 1);
    EXPECT_FALSE (e.pads[5].playing.load());
    e.padRetrigger (32, 1);
    e.padRetrigger (-1, 1);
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
// A WAV file of `channels` channels; sample i of channel c is value (c, i).
template <typename Value>
juce::File writeWav (const juce::File& f, int frames, double rate, int channels, Value&& value)
{
    f.deleteFile();
    juce::WavAudioFormat wav;
    auto* stream = new juce::FileOutputStream (f);
    std::unique_ptr<juce::AudioFormatWriter> w (wav.createWriterFor (stream, rate, (unsigned) channels, 24, {}, 0));
    if (w == nullptr)
    {
        delete stream;
        return {};
    }
    juce::AudioBuffer<float> b (channels, frames);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            b.setSample (c, i, value (c, i));
    w->writeFromAudioSampleBuffer (b, 0, frames);
    return f;
}

juce::File writeRamp (const juce::File& dir, int frames, double rate)
{
    return writeWav (dir.getChildFile ("ramp.wav"), frames, rate, 2, [] (int c, int) { return c == 0 ? 0.5f : 0.25f; });
}

// Sample i holds i / 65536 on the left and its negative on the right: exact in 24 bits, so a
// played sample tells the frame it came from.
juce::File writeIndexRamp (const juce::File& f, int frames, double rate)
{
    return writeWav (f, frames, rate, 2, [] (int c, int i) { return (c == 0 ? 1.0f : -1.0f) * (float) i / 65536.0f; });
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

TEST_F (Player, SeekPlaysFromTheNewPositionAtOnce)
{
    const auto f = writeIndexRamp (dir.getFile().getChildFile ("index.wav"), 20000, 48000);
    ASSERT_TRUE (e.loadPlayerFile (f));
    EXPECT_EQ (e.player.getTotalLength(), 20000);
    EXPECT_DOUBLE_EQ (e.player.getLengthInSeconds(), 20000.0 / 48000.0);
    e.playerPlay (true);
    ASSERT_GE (pullUntilSound (e, 128), 0);

    e.player.setNextReadPosition (12000);
    EXPECT_EQ (e.player.getNextReadPosition(), 12000); // the readout follows the seek at once
    bool found = false;
    for (int tries = 0; tries < 200 && ! found; ++tries)
    {
        e.renderPlayer (64);
        found = e.playerBuffer.getSample (0, 0) != 0.0f;
        if (! found)
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    ASSERT_TRUE (found);
    // Nothing of the old position plays after the seek: the first frame is frame 12000.
    EXPECT_EQ (e.playerBuffer.getSample (0, 0), 12000.0f / 65536.0f);
    EXPECT_EQ (e.playerBuffer.getSample (1, 63), -12063.0f / 65536.0f);
    EXPECT_EQ (e.player.getNextReadPosition(), 12064);
    EXPECT_NEAR (e.player.getCurrentPosition(), 12064.0 / 48000.0, 1e-9);
}

TEST_F (Player, FileAtAnotherRateIsResampledToTheDeviceRate)
{
    const auto f = writeWav (dir.getFile().getChildFile ("mono.wav"), 44100, 44100, 1, [] (int, int) { return 0.5f; });
    ASSERT_TRUE (e.loadPlayerFile (f));
    EXPECT_EQ (e.player.getTotalLength(), 48000);
    EXPECT_NEAR (e.player.getLengthInSeconds(), 1.0, 1e-9);
    e.playerPlay (true);
    ASSERT_GE (pullUntilSound (e, 128), 0);
    // Past the resampler's start-up, with the read-ahead given time to fill (an instrumented
    // build on a busy machine can starve it for a block, which is silence, not the fault).
    bool whole = false;
    for (int b = 0; b < 300 && ! whole; ++b)
    {
        e.renderPlayer (128);
        whole = b >= 8 && e.playerBuffer.getSample (0, 0) != 0.0f && e.playerBuffer.getSample (0, 127) != 0.0f;
        if (! whole && b >= 8)
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    ASSERT_TRUE (whole);
    // A mono file feeds both sides; a constant stays constant through the resampler.
    EXPECT_NEAR (e.playerBuffer.getSample (0, 100), 0.5f, 1e-4);
    EXPECT_NEAR (e.playerBuffer.getSample (1, 100), 0.5f, 1e-4);
    EXPECT_GT (e.player.getNextReadPosition(), 8 * 128);
}

TEST_F (Player, StopFadesTheNextBlockAndKeepsThePosition)
{
    e.playerPlay (true);
    ASSERT_GE (pullUntilSound (e, 128), 0);
    e.playerPlay (false);
    EXPECT_FALSE (e.player.isPlaying());
    e.renderPlayer (512);
    EXPECT_NEAR (e.playerBuffer.getSample (0, 0), 0.5f, 1e-6);  // the fade starts at full level
    EXPECT_LT (e.playerBuffer.getSample (0, 200), 0.5f * 0.25f); // and falls to silence
    EXPECT_EQ (e.playerBuffer.getSample (0, 300), 0.0f);
    const auto pos = e.player.getNextReadPosition();
    e.renderPlayer (512);
    EXPECT_EQ (e.playerBuffer.getMagnitude (0, 512), 0.0f);
    EXPECT_EQ (e.player.getNextReadPosition(), pos);
    e.playerPlay (true); // resumes where it stood
    e.renderPlayer (128);
    EXPECT_NEAR (e.playerBuffer.getSample (0, 0), 0.5f, 1e-6);
}

namespace
{
// A reader that delivers `goodFrames` frames of 0.5 and then fails, as a decoder whose child
// process died would; it counts its reads.
struct FailingReader : juce::AudioFormatReader
{
    FailingReader (juce::int64 length, juce::int64 good, std::atomic<int>& readCount)
        : juce::AudioFormatReader (nullptr, "failing"), goodFrames (good), reads (readCount)
    {
        sampleRate = 48000.0;
        bitsPerSample = 32;
        lengthInSamples = length;
        numChannels = 2;
        usesFloatingPointData = true;
    }
    bool readSamples (int* const* dest, int numDest, int offset, juce::int64 start, int num) override
    {
        ++reads;
        if (start + num > goodFrames)
            return false;
        for (int c = 0; c < numDest; ++c)
            if (dest[c] != nullptr)
                juce::FloatVectorOperations::fill (reinterpret_cast<float*> (dest[c]) + offset, 0.5f, num);
        return true;
    }
    juce::int64 goodFrames;
    std::atomic<int>& reads;
};
} // namespace

// A reader that fails stops the player where the stream broke: it neither spins on the reader
// (with loop on as well) nor plays on in silence; Play tries the file again from its start.
TEST_F (Player, FailedReadStopsThePlayerCleanly)
{
    std::atomic<int> reads { 0 };
    e.player.load (std::make_unique<FailingReader> (48000, 5000, reads));
    e.masterRack.setClamped (ms::playerLoop, 1.0f);
    e.playerPlay (true);
    ASSERT_GE (pullUntilSound (e, 128), 0);
    for (int b = 0; b < 100 && e.player.isPlaying(); ++b)
    {
        e.renderPlayer (128);
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    EXPECT_FALSE (e.player.isPlaying());
    EXPECT_TRUE (e.player.readFailed());
    EXPECT_TRUE (e.player.hasStreamFinished());
    EXPECT_EQ (e.player.getTotalLength(), 4608); // the whole chunks before the failing one
    EXPECT_EQ (e.player.getNextReadPosition(), 4608);

    const int readsAfterStop = reads.load();
    for (int b = 0; b < 50; ++b)
    {
        e.renderPlayer (128);
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    EXPECT_EQ (reads.load(), readsAfterStop); // nothing reads a broken stream again by itself
    EXPECT_FALSE (e.player.isPlaying());

    e.playerPlay (true); // after the end: from the start, a new try
    EXPECT_EQ (e.player.getNextReadPosition(), 0);
    EXPECT_GE (pullUntilSound (e, 128), 0);
    EXPECT_GT (reads.load(), readsAfterStop);
}

// Fault: loading a file while loop was on raced the audio thread, which asked the transport
// whether the stream had finished while the load freed the transport's old sources. The audio
// thread now reads only the player's ring and atomics. Freed memory is poisoned during the
// run, so a read of a freed source would return garbage (and a call through its vtable crash)
// at once instead of finding the old contents.
TEST_F (Player, LoadingFilesWhileLoopingBlocksRunStaysSound)
{
    const juce::File files[] = {
        writeWav (dir.getFile().getChildFile ("a.wav"), 300, 48000, 2, [] (int, int) { return 0.25f; }),
        writeWav (dir.getFile().getChildFile ("b.wav"), 1500, 44100, 1, [] (int, int) { return 0.25f; }),
        writeWav (dir.getFile().getChildFile ("c.wav"), 700, 96000, 2, [] (int, int) { return 0.25f; }),
    };
    for (auto& f : files)
        ASSERT_TRUE (f.existsAsFile());
    e.masterRack.setClamped (ms::playerLoop, 1.0f);
    e.masterRack.setClamped (ms::onAir, 1.0f);

    vxtest::FreedMemoryPoison poison;
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 }, broken { 0 };
    std::thread audio = runBlocksUntil (e, stop, blocks, broken);
    for (int i = 0; i < 300; ++i)
    {
        ASSERT_TRUE (e.loadPlayerFile (files[i % 3]));
        e.playerPlay (true);
        if (i % 7 == 0)
            e.player.setPosition (0.001 * (i % 5));
        std::this_thread::sleep_for (std::chrono::microseconds (200 + 97 * (i % 11)));
    }
    stop = true;
    audio.join();
    EXPECT_EQ (broken.load(), 0);
    EXPECT_GT (blocks.load(), 100);
    EXPECT_TRUE (e.player.isPlaying()); // the last file loops on
}

// The project reader and the pad panel change pad settings, the pads level and the pad count
// while the audio thread plays the pads and presses come from other threads: every one of them
// is an atomic (the thread sanitizer build reports a plain field here).
TEST (Pads, SettingsChangeWhileBlocksRun)
{
    MixerEngine e;
    e.masterRack.setClamped (ms::onAir, 1.0f);
    for (int i = 0; i < 4; ++i)
    {
        loadConstant (e.pads[i], 2000, 0.25f);
        e.pads[i].mode = 1;
    }
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 }, broken { 0 };
    std::thread audio = runBlocksUntil (e, stop, blocks, broken);
    std::thread presser ([&] {
        for (int i = 0; ! stop.load(); ++i)
        {
            e.padPress (i % 4, 0.8f);
            std::this_thread::sleep_for (std::chrono::microseconds (150));
        }
    });
    for (int i = 0; i < 400 || blocks.load() < 50; ++i)
    {
        auto& p = e.pads[i % 4];
        p.gain = (float) (i % 12) - 6.0f;
        p.loop = i % 3 == 0;
        p.velocity = i % 2 == 0;
        p.choke = i % 5;
        p.note = i % 128;
        p.mode = i % 3;
        e.padsLevel = (float) -(i % 20);
        e.padCount = 8 + i % 25;
        std::this_thread::sleep_for (std::chrono::microseconds (100));
    }
    stop = true;
    presser.join();
    audio.join();
    EXPECT_EQ (broken.load(), 0);
}

// Emptying a pad while another thread runs blocks that play it: the sample is taken away under
// the engine lock and freed after it, so a block sees the old sound whole or no sound at all.
// Freed memory is poisoned (0xA5 bytes read as floats of about -2.9e-16), so a block reading a
// freed sample would put tiny values on the bus, which neither a sound nor silence gives; the
// audio thread's blocks take no call that can sleep.
TEST (Pads, EmptyingAPlayingPadNeverLetsABlockReadAFreedSample)
{
    MixerEngine e;
    e.prepare (48000.0, 64);
    auto& p = e.pads[0];
    p.mode = 1;
    p.loop = true;

    vxtest::FreedMemoryPoison poison;
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 }, tiny { 0 }, loud { 0 };
    std::atomic<long> blocking { -1 };
    std::thread audio ([&] {
        vxtest::BlockingProbe probe;
        while (! stop.load())
        {
            if (! e.lock.tryEnter())
                continue;
            e.renderPads (64);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 64; ++i)
                {
                    const float v = std::abs (e.padsBus.getSample (c, i));
                    tiny += v > 0.0f && v < 1.0e-6f ? 1 : 0;
                    loud += v > 0.5001f ? 1 : 0;
                }
            e.lock.exit();
            ++blocks;
        }
        blocking = probe.counts().blocking();
    });

    for (int i = 0; i < 400; ++i)
    {
        juce::AudioBuffer<float> sound (2, 3000 + 7 * (i % 13));
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (sound.getWritePointer (c), 0.5f, sound.getNumSamples());
        const int length = sound.getNumSamples();
        {
            const juce::SpinLock::ScopedLockType sl (e.lock);
            std::swap (p.sample, sound);
            p.length = length;
        }
        sound = {};
        e.padPress (0, 1.0f);
        std::this_thread::sleep_for (std::chrono::microseconds (150 + 31 * (i % 7)));
        e.emptyPad (0);
        EXPECT_FALSE (p.playing.load());
        std::this_thread::sleep_for (std::chrono::microseconds (50));
    }
    stop = true;
    audio.join();

    EXPECT_GT (blocks.load(), 100);
    EXPECT_EQ (tiny.load(), 0);
    EXPECT_EQ (loud.load(), 0);
    if (vxtest::BlockingProbe::available())
    {
        EXPECT_EQ (blocking.load(), 0);
    }
    EXPECT_EQ (p.length.load(), 0);
    EXPECT_EQ (p.sample.getNumChannels(), 2);
    EXPECT_EQ (p.sample.getNumSamples(), 0);
}

// Emptying keeps every setting for the next sound and clears the pad's texts; an index outside
// the pads does nothing.
TEST (Pads, EmptyingKeepsTheSettingsAndClearsTheTexts)
{
    MixerEngine e;
    auto& p = e.pads[3];
    loadConstant (p, 500);
    p.name = "KICK";
    p.path = "/sounds/kick.wav";
    p.icon = "kick";
    p.mode = 2;
    p.choke = 3;
    p.note = 40;
    p.velocity = true;
    p.loop = true;
    p.gain = -5.0f;
    p.start = 0.1f;
    p.end = 0.6f;
    p.playing = true;
    e.emptyPad (3);
    e.emptyPad (-1);
    e.emptyPad (32);
    EXPECT_FALSE (p.playing.load());
    EXPECT_EQ (p.length.load(), 0);
    EXPECT_EQ (p.position.load(), 0);
    EXPECT_TRUE (p.name.isEmpty() && p.path.isEmpty() && p.icon.isEmpty());
    EXPECT_EQ (p.mode.load(), 2);
    EXPECT_EQ (p.choke.load(), 3);
    EXPECT_EQ (p.note.load(), 40);
    EXPECT_TRUE (p.velocity.load());
    EXPECT_TRUE (p.loop.load());
    EXPECT_FLOAT_EQ (p.gain.load(), -5.0f);
    EXPECT_FLOAT_EQ (p.start.load(), 0.1f);
    EXPECT_FLOAT_EQ (p.end.load(), 0.6f);
    e.padPress (3, 1.0f);
    EXPECT_FALSE (p.playing.load()) << "an empty pad does not start";
}
