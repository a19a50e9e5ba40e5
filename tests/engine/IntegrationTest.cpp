// The engine's pieces working together through the audio callback: worker pool, pads and
// player routing, feeds, recorders and the retrospective buffer.
#include "engine/MixerEngine.h"
#include "engine/Recording.h"
#include "support/AllocCounter.h"
#include "EngineFixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

using namespace vx;
using namespace vxtest;

namespace
{
// A console whose channels carry deterministic processing on every input (no randomised
// effects), so that two runs of it can be compared sample for sample.
void busyConsole (Console& con, int channels)
{
    auto& e = con.e;
    e.masterRack.setClamped (ms::onAir, 1.0f);
    while (e.numChannels.load() < channels)
        e.addChannel();
    const int types[] = { 8, 13, 36, 48, 9, 10 };
    for (int i = 0; i < channels; ++i)
    {
        auto& c = e.channel (i);
        c.params.setClamped (ch::inputCh, (float) (i % 4));
        c.params.setClamped (ch::fader, -18.0f);
        c.params.setClamped (ch::compEnabled, 1.0f);
        c.params.setClamped (ch::pan, (float) (i * 7 % 200 - 100));
        c.params.setClamped (ch::sendLevel (1), 15.0f);
        e.setInsertType (c.inserts[0], types[i % 6], true);
        e.setInsertType (c.inserts[1], 2, true);
    }
}

// A console for multitrack takes into a fresh folder: channels 1 and 3 (indices 0 and 2) take
// device inputs 0 and 1, the others have none.
struct TakeConsole
{
    explicit TakeConsole (int n) : con (n, 0)
    {
        con.e.channel (0).params.setClamped (ch::inputCh, 0.0f);
        con.e.channel (2).params.setClamped (ch::inputCh, 1.0f);
    }
    juce::TemporaryFile tmpDir;
    const juce::File folder = tmpDir.getFile();
    Console con;
};

// The WAV files of a multitrack take, in name order, opened for reading.
std::vector<std::unique_ptr<juce::AudioFormatReader>> readTake (const juce::File& folder)
{
    juce::Array<juce::File> files;
    folder.findChildFiles (files, juce::File::findFiles, false, "*.wav");
    files.sort();
    juce::WavAudioFormat wav;
    std::vector<std::unique_ptr<juce::AudioFormatReader>> readers;
    for (auto& f : files)
        readers.emplace_back (wav.createReaderFor (new juce::FileInputStream (f), true));
    return readers;
}

void feedSines (Console& con, int n, long offset)
{
    for (int k = 0; k < 4; ++k)
        con.setInput (k, sine (n, 0.25f, 110.0f * (float) (k + 1), 48000.0, offset));
}
// Runs both consoles on the same sines block after block; their outputs (the first `outputs`)
// must match exactly, and so must what `alsoEqual` checks after each block.
void runSideBySide (Console& serial, Console& pooled, int n, int blocks, int outputs = 2,
                    const std::function<void (int block)>& alsoEqual = {})
{
    for (int b = 0; b < blocks; ++b)
    {
        feedSines (serial, n, (long) b * n);
        feedSines (pooled, n, (long) b * n);
        serial.block();
        pooled.block();
        for (int c = 0; c < outputs; ++c)
            ASSERT_EQ (serial.outs (c), pooled.outs (c)) << "block " << b << " output " << c;
        if (alsoEqual)
            alsoEqual (b);
        if (::testing::Test::HasFatalFailure())
            return;
    }
}
} // namespace

TEST (EngineIntegration, WorkerPoolIsBitIdenticalToSerial)
{
    constexpr int n = 256;
    Console serial (n, 1), pooled (n, 1);
    busyConsole (serial, 24);
    busyConsole (pooled, 24);
    pooled.e.masterRack.setClamped (ms::multiCore, 1.0f);
    pooled.e.setMultiCore (true);
    ASSERT_GT (pooled.e.jobPool.numWorkers(), 0);

    runSideBySide (serial, pooled, n, 200);
    if (HasFatalFailure())
        return;
    EXPECT_GT (rms (pooled.outs (0)), 1e-4f);
    {
        // Dispatching to the workers allocates nothing on the audio thread either.
        vxtest::AllocProbe probe;
        for (int b = 0; b < 10; ++b)
        {
            serial.block();
            pooled.block();
        }
        EXPECT_EQ (probe.count(), 0);
    }

    // Switching the pool off again between blocks keeps the output identical.
    pooled.e.setMultiCore (false);
    EXPECT_EQ (pooled.e.jobPool.numWorkers(), 0);
    feedSines (serial, n, 0);
    feedSines (pooled, n, 0);
    serial.block();
    pooled.block();
    EXPECT_EQ (serial.outs (0), pooled.outs (0));
}

// With sends to all four effect returns they wake up and go to the workers as a second batch of
// jobs after the input stages, each with its return bus's strip, and the group strips with
// them when nothing of the groups feeds a return; without sends the returns rest and the bus
// strips run on the audio thread. The output stays the serial one sample for sample. What one
// strip reads of another in this order keeps the strips in it: a return bus keyed by an
// earlier one or by a group, a group that sends to a return.
TEST (EngineIntegration, PooledEffectReturnsAreBitIdenticalToSerial)
{
    constexpr int n = 128;
    struct Variant
    {
        const char* what;
        int lastBusKey;     // key of the last return bus's compressor
        bool groupSends;    // group A sends to the delay return
        bool busesApart, groupsWithReturns;
        bool returnSends = true; // the channels send to every return
    };
    const Variant variants[] = {
        { "strips apart", 105, false, true, true },
        { "return bus keyed by an earlier one", 104, false, false, false },
        { "return bus keyed by a group", 100, false, true, false },
        { "group sending to a return", 105, true, true, false },
        { "returns resting, strips apart", 105, false, true, true, false },
        { "returns resting, a return bus keyed by a group", 100, false, true, false, false },
    };
    for (const auto& v : variants)
    {
        SCOPED_TRACE (v.what);
        Console serial (n, 1), pooled (n, 1);
        for (auto* con : { &serial, &pooled })
        {
            auto& e = con->e;
            busyConsole (*con, 8);
            e.fxRack.setClamped (fx::harmoniserEnabled, 1.0f);
            e.fxRack.setClamped (fx::harmoniserHumanize, 0.0f); // its random draws differ per engine
            for (int i = 0; i < 8; ++i)
            {
                auto& p = e.channel (i).params;
                p.setClamped (ch::numSends, 4.0f);
                for (int k = 0; k < 4; ++k)
                {
                    p.setClamped (ch::sendDest (k), (float) (k + 1)); // REV, DLY, HARM, CHO
                    p.setClamped (ch::sendLevel (k), v.returnSends ? 20.0f : 0.0f);
                }
                p.setClamped (i % 2 == 0 ? ch::outGrpA : ch::outGrpB, 1.0f);
            }
            // Strips on the buses: compressors keyed by channel 1 on group B and the reverb
            // bus, an EQ, a plate that makes its bus stereo, and on the last return bus a
            // compressor with the variant's key.
            for (int b = 0; b < MixerEngine::kNumBuses; ++b)
                e.bus (b).params.setClamped (ch::compEnabled, 1.0f);
            e.setInsertType (e.bus (0).inserts[0], 48, true);
            for (int b : { 1, 2, 5 })
            {
                e.setInsertType (e.bus (b).inserts[0], 13, true);
                e.bus (b).inserts[0].params[0] = -50.0f; // threshold: the key always acts
                e.bus (b).inserts[0].params[1] = 8.0f;   // ratio
            }
            e.bus (1).inserts[0].sc = 0;
            e.bus (2).inserts[0].sc = 0;
            e.bus (5).inserts[0].sc = v.lastBusKey;
            e.setInsertType (e.bus (3).inserts[0], 48, true);
            e.setInsertType (e.bus (4).inserts[0], 30, true);
            if (v.groupSends)
            {
                e.bus (0).params.setClamped (ch::sendDest (0), 2.0f);
                e.bus (0).params.setClamped (ch::sendLevel (0), 50.0f);
            }
        }
        pooled.e.masterRack.setClamped (ms::multiCore, 1.0f);
        pooled.e.setMultiCore (true);
        ASSERT_GT (pooled.e.jobPool.numWorkers(), 0);
        EXPECT_EQ (pooled.e.returnBusesMayRunApart(), v.busesApart);
        EXPECT_EQ (pooled.e.returnBusesMayRunApart() && pooled.e.groupsMayRunWithReturns(), v.groupsWithReturns);
        if (! v.returnSends) // until every return has been quiet for its longest path
            for (int b = 0; b < 4 * 48000 / n; ++b)
            {
                serial.block();
                pooled.block();
            }
        const auto dispatchedBefore = pooled.e.jobPool.current()->blocksDispatched();

        constexpr int blocks = 100;
        runSideBySide (serial, pooled, n, blocks, 2, [&] (int b) {
            for (int i = 0; i < MixerEngine::kNumBuses; ++i)
                ASSERT_EQ (serial.e.bus (i).postFaderRms.load(), pooled.e.bus (i).postFaderRms.load())
                    << "block " << b << " bus " << i;
        });
        if (HasFatalFailure())
            return;
        if (v.returnSends)
        {
            EXPECT_GT (pooled.e.chorusBus.getMagnitude (0, n), 0.0f);
            for (int b : { 0, 1, 4 })
                EXPECT_GT (pooled.e.bus (b).postFaderRms.load(), 0.0f) << "bus " << b;
        }
        // The input stages, then the awake returns as a second batch.
        const int batches = v.returnSends ? 2 : 1;
        EXPECT_EQ (pooled.e.jobPool.current()->blocksDispatched() - dispatchedBefore, (std::uint32_t) (batches * blocks));
    }
}

namespace
{
void checkPooledOutputStrips (bool channelsKeyed)
{
    constexpr int n = 128, channels = 12;
    Console serial (n, 1), pooled (n, 1);
    for (auto* con : { &serial, &pooled })
    {
        busyConsole (*con, channels);
        con->e.masterRack.setClamped (ms::monitorSource, 1.0f); // aux
        for (int i = 0; i < channels; ++i)
        {
            auto& c = con->e.channel (i);
            auto& p = c.params;
            p.setClamped (ch::panMode, (float) (i % 3)); // balance, stereo pan, binaural
            p.setClamped (ch::inputStereo, (float) (i % 2));
            p.setClamped (ch::monSend, (float) (10 * (i % 4)));
            p.setClamped (ch::sendPre (1), (float) (i % 2));
            p.setClamped (ch::outGrpA, (float) (i % 3 == 0));
            p.setClamped (ch::directOut, i % 4 == 1 ? 2.0f : -1.0f);
            if (channelsKeyed)
                c.inserts[0].sc = (i + 1) % channels; // keyed by the next channel
        }
        if (! channelsKeyed)
        {
            auto& keyed = con->e.bus (0).inserts[0];
            con->e.setInsertType (keyed, 13, true); // a compressor on group A
            keyed.params[0] = -50.0f;
            keyed.params[1] = 8.0f;
            keyed.sc = 1;
        }
        con->e.channel (3).params.setClamped (ch::solo, 1.0f);
        // An output router on the direct outs' pair: the router takes the threads' buffers first.
        auto& routed = con->e.channel (2).inserts[1];
        con->e.setInsertType (routed, 44, true);
        routed.params[0] = 2.0f;
    }
    pooled.e.masterRack.setClamped (ms::multiCore, 1.0f);
    pooled.e.setMultiCore (true);
    ASSERT_GT (pooled.e.jobPool.numWorkers(), 0);

    auto samples = [] (const juce::AudioBuffer<float>& b) {
        std::vector<float> v;
        for (int c = 0; c < b.getNumChannels(); ++c)
            v.insert (v.end(), b.getReadPointer (c), b.getReadPointer (c) + n);
        return v;
    };
    runSideBySide (serial, pooled, n, 60, 8, [&] (int b) {
        for (auto bus : { &MixerEngine::auxBus, &MixerEngine::pflBus, &MixerEngine::mixBus, &MixerEngine::grpABus,
                          &MixerEngine::delayBus, &MixerEngine::masterBus })
            ASSERT_EQ (samples (serial.e.*bus), samples (pooled.e.*bus)) << "block " << b;
        for (int i = 0; i < channels; ++i)
        {
            ASSERT_EQ (samples (serial.e.channel (i).keyBuffer), samples (pooled.e.channel (i).keyBuffer)) << "block " << b;
            ASSERT_EQ (serial.e.channel (i).postFaderRms.load(), pooled.e.channel (i).postFaderRms.load()) << "block " << b;
        }
    });
    if (::testing::Test::HasFatalFailure())
        return;
    EXPECT_GT (rms (pooled.outs (4)), 1e-5f); // a direct out
    EXPECT_GT (pooled.e.auxBus.getMagnitude (0, n), 0.0f);
    EXPECT_GT (pooled.e.pflBus.getMagnitude (0, n), 0.0f);
}
} // namespace

// The channels' output strips run on the workers after their input stages; every bus they add
// into, the keys other channels' sidechains read (the previous block's) and the meters stay the
// serial ones, with binaural panning, pre and post sends, monitor, solo, groups and direct outs.
TEST (EngineIntegration, PooledOutputStripsAreBitIdenticalToSerial)
{
    // Keys read by the channels' own sidechains wait for the last input stage; when only the
    // buses read them, each job writes its channel's key.
    for (bool channelsKeyed : { true, false })
    {
        SCOPED_TRACE (channelsKeyed ? "channels keyed by channels" : "a group keyed by a channel");
        checkPooledOutputStrips (channelsKeyed);
        if (HasFatalFailure())
            return;
    }
}

TEST (EngineIntegration, PoolRunsWhileChannelsComeAndGo)
{
    constexpr int n = 128;
    Console con (n, 1);
    busyConsole (con, 8);
    con.e.masterRack.setClamped (ms::multiCore, 1.0f);
    con.e.setMultiCore (true);
    std::atomic<bool> stop { false };
    std::thread structure ([&] {
        for (int i = 0; i < 200 && ! stop; ++i)
        {
            if (con.e.addChannel() < 0 || i % 3 == 0)
                con.e.removeChannel (0);
            std::this_thread::yield();
        }
    });
    for (int b = 0; b < 400; ++b)
    {
        feedSines (con, n, (long) b * n);
        con.block();
        for (float v : con.outs (0))
            ASSERT_TRUE (std::isfinite (v));
    }
    stop = true;
    structure.join();
    con.e.setMultiCore (false);
}

TEST (EngineIntegration, PlayerThroughAChannelIsHeardOnce)
{
    constexpr int n = 512;
    juce::TemporaryFile tmp (".wav");
    {
        juce::WavAudioFormat wav;
        auto* stream = new juce::FileOutputStream (tmp.getFile());
        std::unique_ptr<juce::AudioFormatWriter> w (wav.createWriterFor (stream, 48000, 2, 24, {}, 0));
        ASSERT_NE (w, nullptr);
        juce::AudioBuffer<float> b (2, 48000);
        for (int i = 0; i < 48000; ++i)
            b.setSample (0, i, 0.25f), b.setSample (1, i, 0.25f);
        w->writeFromAudioSampleBuffer (b, 0, 48000);
    }
    Console con (n, 0);
    auto& e = con.e;
    e.channel (0).params.setClamped (ch::inputCh, -3.0f);
    neutralStrip (e, e.channel (0));
    e.masterRack.setClamped (ms::onAir, 1.0f);
    ASSERT_TRUE (e.loadPlayerFile (tmp.getFile()));
    e.playerPlay (true);

    float level = 0.0f;
    for (int b = 0; b < 200 && level < 1e-3f; ++b)
    {
        con.block();
        level = con.out (0, n - 1);
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    for (int b = 0; b < 8; ++b)
        con.block(); // past the output ramps
    EXPECT_TRUE (e.playerRouted.load());
    // 0.25 through a unity strip at centre pan with the 0 dB law: once, not twice.
    EXPECT_NEAR (con.out (0, n - 1), 0.25f, 0.01f);
}

TEST (EngineIntegration, PadsTakenByAChannelDoNotReachTheMasterDirectly)
{
    constexpr int n = 256;
    Console con (n, 0);
    auto& e = con.e;
    e.masterRack.setClamped (ms::onAir, 1.0f);
    auto& p = e.pads[0];
    p.sample.setSize (1, 48000);
    for (int i = 0; i < 48000; ++i)
        p.sample.setSample (0, i, 0.2f);
    p.length = 48000;
    p.mode = 1;
    e.padPress (0, 1.0f);
    for (int b = 0; b < 6; ++b)
        con.block();
    const float direct = con.out (0, n - 1);
    EXPECT_NEAR (direct, 0.2f, 0.01f);

    // Two channels take the pads: each hears them through its strip, the bus adds nothing.
    for (int c : { 0, 1 })
    {
        neutralStrip (e, e.channel (c));
        e.channel (c).params.setClamped (ch::inputCh, -2.0f);
        e.channel (c).params.setClamped (ch::fader, -6.0206f);
    }
    for (int b = 0; b < 6; ++b)
        con.block();
    EXPECT_TRUE (e.padsRouted.load());
    EXPECT_NEAR (con.out (0, n - 1), 0.2f, 0.01f); // 2 x half level
}

TEST (EngineIntegration, FeedsMetersAndIncidentsFillFromTheCallback)
{
    constexpr int n = 512;
    Console con (n, 2);
    con.fill (0, 0.3f);
    con.e.masterRack.setClamped (ms::onAir, 1.0f);
    for (int b = 0; b < 20; ++b)
        con.block();
    auto& e = con.e;
    EXPECT_GT (takePeak (e.masterMeter[0]), 0.1f);
    EXPECT_GT (e.masterMeter[1].load(), 0.05f);
    EXPECT_GT (takePeak (e.recordMeter[0]), 0.1f);
    EXPECT_EQ (e.spectrumFifo.numReady(), 20 * n);
    EXPECT_EQ (e.onsetFeed.ring.numReady(), 20);
    LoudnessCalc calc;
    EXPECT_GT (calc.drain (e.loudnessFeed), 0);
    EXPECT_GT (calc.momentary, -40.0f);
    EXPECT_GT (e.callbackMs.load(), 0.0f);

    // A block that starts far too late is an incident.
    e.lastCallbackMs -= 1000.0;
    con.block();
    DiagEvent ev;
    bool late = false;
    while (e.popIncident (ev))
        late = late || ev.kind == DiagKind::Late;
    EXPECT_TRUE (late);
    EXPECT_GE (e.lateCount.load(), 1);
}

TEST (EngineIntegration, RetroRecordsTheProgramOrAChannelWithInput)
{
    constexpr int n = 480;
    Console con (n, 2);
    auto& e = con.e;
    e.setRetroEnabled (true);
    ASSERT_TRUE (e.retro.isEnabled());
    EXPECT_EQ (e.retro.getCapacity(), 14400000);
    con.fill (0, 0.5f);
    e.channel (1).params.setClamped (ch::fader, -90.0f);

    // retroSource 3: channel 3 has no input, so the program is recorded.
    e.masterRack.setClamped (ms::retroSource, 3.0f);
    for (int b = 0; b < 100; ++b)
        con.block();
    EXPECT_EQ (e.retro.getFilled(), 100 * n);
    auto snap = e.retro.snapshot (0.1);
    ASSERT_EQ (snap.getNumSamples(), 4800);
    EXPECT_NEAR (snap.getSample (0, 4000), con.e.masterBus.getSample (0, 0), 0.01f);
    EXPECT_GT (std::abs (snap.getSample (0, 4000)), 0.1f);

    // retroSource 1: the channel with input but fader down is recorded post-fader: silence.
    e.masterRack.setClamped (ms::retroSource, 1.0f);
    for (int b = 0; b < 100; ++b)
        con.block();
    snap = e.retro.snapshot (0.1);
    EXPECT_EQ (snap.getMagnitude (0, 0, snap.getNumSamples()), 0.0f);

    e.setRetroEnabled (false);
    EXPECT_FALSE (e.retro.isEnabled());
    con.block(); // a disarmed ring is left alone
}

TEST (EngineIntegration, MultitrackWritesOneFilePerChannelWithInputEachTake)
{
    constexpr int n = 512;
    TakeConsole rig (n);
    auto& con = rig.con;
    auto& e = con.e;
    const auto& folder = rig.folder;
    e.channel (0).name = "MIC 1";
    e.channel (2).name = "GTR/DI";
    con.fill (0, 0.25f);
    con.fill (1, -0.5f);

    juce::WavAudioFormat wav;
    for (int take = 1; take <= 2; ++take)
    {
        ASSERT_TRUE (e.startMultitrack (folder));
        EXPECT_TRUE (e.multitrackActive.load());
        for (int b = 0; b < 10 * take; ++b)
            con.block();
        e.stopMultitrack();

        juce::Array<juce::File> files;
        folder.findChildFiles (files, juce::File::findFiles, false, "*.wav");
        files.sort();
        ASSERT_EQ (files.size(), 2);
        EXPECT_TRUE (files[0].getFileName().startsWith ("01 MIC 1"));
        EXPECT_TRUE (files[1].getFileName().startsWith ("03 "));
        for (auto& f : files)
        {
            std::unique_ptr<juce::AudioFormatReader> r (wav.createReaderFor (new juce::FileInputStream (f), true));
            ASSERT_NE (r, nullptr) << f.getFullPathName();
            EXPECT_EQ (r->numChannels, 2u);
            EXPECT_EQ (r->bitsPerSample, 24u);
            // Each take leaves a file of exactly its own length, written from the start.
            EXPECT_EQ (r->lengthInSamples, (juce::int64) (10 * take * n)) << "take " << take;
        }
    }

    // No channel with an input: nothing opens.
    for (int i = 0; i < 8; ++i)
        e.channel (i).params.setClamped (ch::inputCh, -1.0f);
    EXPECT_FALSE (e.startMultitrack (folder.getChildFile ("empty")));
    EXPECT_FALSE (e.multitrackActive.load());
    folder.deleteRecursively();
}

TEST (EngineIntegration, MultitrackFilesOfOneTakeStartAndEndOnTheSameBlock)
{
    // The recording switch flips while a block's input stages run (here from inside the second
    // channel's insert, which runs after the first channel's stage): all files of the take still
    // begin with the same block and end with the same block.
    constexpr int n = 256;
    TakeConsole rig (n);
    auto& con = rig.con;
    auto& e = con.e;
    const auto& folder = rig.folder;
    std::atomic<int> flipTo { -1 }; // -1 nothing, else the value the switch takes in this block
    putEffect (e.channel (2).inserts[0], 13, [&] (float*, float*, int, auto...) {
        const int v = flipTo.exchange (-1);
        if (v >= 0)
            e.multitrackActive = v == 1;
    });

    int block = 0;
    auto runBlock = [&] {
        // Each block carries its own number, the same on both inputs.
        ++block;
        con.fill (0, 0.001f * (float) block);
        con.fill (1, 0.001f * (float) block);
        con.block();
    };

    ASSERT_TRUE (e.startMultitrack (folder));
    e.multitrackActive = false; // the writers are in place; the switch comes during a block
    runBlock();
    flipTo = 1;
    for (int b = 0; b < 5; ++b)
        runBlock();
    flipTo = 0;
    for (int b = 0; b < 3; ++b)
        runBlock();
    e.stopMultitrack();

    const auto take = readTake (folder);
    ASSERT_EQ (take.size(), 2u);
    std::vector<juce::int64> lengths;
    std::vector<float> firstSamples;
    for (auto& r : take)
    {
        ASSERT_NE (r, nullptr);
        lengths.push_back (r->lengthInSamples);
        juce::AudioBuffer<float> first (2, 1);
        ASSERT_TRUE (r->read (&first, 0, 1, 0, true, true));
        firstSamples.push_back (first.getSample (0, 0));
    }
    EXPECT_EQ (lengths[0], lengths[1]);
    EXPECT_EQ (lengths[0] % n, 0);
    EXPECT_GT (lengths[0], 0);
    EXPECT_NEAR (firstSamples[0], firstSamples[1], 1.0e-6f) << "the files start on different blocks";
    folder.deleteRecursively();
}

TEST (EngineIntegration, MasterRecorderWritesTheRecordSource)
{
    constexpr int n = 512;
    juce::TemporaryFile tmp (".wav");
    Console con (n, 1);
    auto& e = con.e;
    con.fill (0, 0.25f);
    e.masterRack.setClamped (ms::recSource, 1.0f); // the record mix
    {
        auto writer = createRecorderWriter (tmp.getFile(), e.sampleRate.load(), e.recorderThread);
        ASSERT_NE (writer, nullptr);
        const juce::ScopedLock sl (e.recorderLock);
        e.recorder = std::move (writer);
        e.recorderWriter = e.recorder.get();
    }
    for (int b = 0; b < 20; ++b)
        con.block();
    {
        const juce::ScopedLock sl (e.recorderLock);
        e.recorderWriter = nullptr;
    }
    e.recorder.reset();

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> r (wav.createReaderFor (new juce::FileInputStream (tmp.getFile()), true));
    ASSERT_NE (r, nullptr);
    EXPECT_EQ (r->lengthInSamples, 20 * n);
    juce::AudioBuffer<float> back (2, n);
    r->read (&back, 0, n, 19 * n, true, true);
    EXPECT_NEAR (back.getSample (0, 10), e.mixBus.getSample (0, 10), 1e-3f);
    EXPECT_GT (std::abs (back.getSample (0, 10)), 0.05f);
}
