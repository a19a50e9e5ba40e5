// Checks 9 to 15: the default scene's migrated settings on a third console, which then goes
// through the REVERB bus strip, a group bus with a direct output, a VCA group and the pads
// bus taken in by a channel; tempo detection of a click track on a fourth console; and the
// shift of an impulse by a channel's sync delay.

#include "selftest/SelfTest.h"
#include "selftest/SelfTestRun.h"

#include "engine/Tempo.h"

#include <utility>

namespace vx::selftest
{

namespace
{
constexpr int kReverbBus = 2;

// The third console and the four device outputs that its renders write.
struct RoutingConsole
{
    explicit RoutingConsole (Run& r) : run (r) {}

    // N test-sine blocks of amplitude A into four outputs: each output's level in dB.
    std::array<double, 4> renderSine (int blocks, float amplitude)
    {
        // Squares are summed over the whole render, so each level is an average over all its
        // blocks; an output that stayed silent reads -120 dB. Only input 0 gets the sine.
        std::array<double, 4> sums {};
        for (int b = 0; b < blocks; ++b)
        {
            run.sineBlock (amplitude);
            run.feed (engine, outs, 4);
            for (size_t k = 0; k < 4; ++k)
                addSquares (sums[k], buffers[k]);
        }
        std::array<double, 4> levels {};
        for (size_t k = 0; k < 4; ++k)
            levels[k] = levelOfSquares (sums[k], blocks);
        return levels;
    }

    Run& run;
    // Freed after the consoles: the sound that came out of pad 0 and the outputs.
    juce::AudioBuffer<float> padLeftover;
    std::array<std::array<float, kBlock>, 4> buffers {};
    float* outs[4] { buffers[0].data(), buffers[1].data(), buffers[2].data(), buffers[3].data() };
    OwnEngine third { true };
    MixerEngine& engine = third.engine;
};

juce::String sendText (const MixerEngine::Channel& c, int send)
{
    // Bounded before it indexes the name table: a stored value outside 0 to 7 shows the name at
    // the nearer end.
    const int dest = std::clamp (c.params.whole (ch::sendDest (send)), 0, 7);
    return juce::String (kSendDestNames[dest]) + " " + general (c.params.get (ch::sendLevel (send))) + "%";
}

// Changes nothing and reports the settings as loadDefaults left them, so it must run before
// reverbBusStrip overwrites the REVERB fader.
void sceneMigration (RoutingConsole& rc)
{
    auto& c = rc.engine.channel (0);
    auto& reverb = rc.engine.bus (kReverbBus);
    rc.run.add ("migrasi scene lama: CH1 send0=" + sendText (c, 0) + ", send1=" + sendText (c, 1)
                + ", REVERB bus fader " + fixed (reverb.params.get (ch::fader), 1) + " dB, HPF "
                + general (reverb.params.get (ch::hpfFreq)) + " Hz, outMaster=" + flag (c.params.on (ch::outMaster)));
}

// Also starts the console for the checks after it: they rely on its prepare call, the on-air
// switch and channel 0 listening to input 0. The sends are not touched, so the scene's own sends
// decide what reaches the bus.
void reverbBusStrip (RoutingConsole& rc)
{
    auto& e = rc.engine;
    e.prepare (kRate, kBlock);
    setMaster (e, ms::onAir, 1.0f);
    disconnectInputs (e);
    auto& c = e.channel (0);
    set (c, ch::inputCh, 0.0f);
    set (c, ch::gateEnabled, 0.0f);
    set (c, ch::fader, 0.0f);
    auto& reverb = e.bus (kReverbBus);
    set (reverb, ch::fader, 0.0f);

    rc.renderSine (100, 0.1f);
    const double level = meterDb (reverb.postFaderRms.load());
    set (reverb, ch::mute, 1.0f);
    rc.renderSine (100, 0.1f);
    const double muted = meterDb (reverb.postFaderRms.load());
    // Undone because later checks use the same console.
    set (reverb, ch::mute, 0.0f);

    rc.run.add ("REVERB bus strip: level " + fixed (level, 1) + " dBFS, mute -> " + fixed (muted, 1) + " dBFS");
}

void silenceSends (MixerEngine::Channel& c)
{
    for (int k = 0; k < 4; ++k)
        set (c, ch::sendLevel (k), 0.0f);
}

// Takes channel 0 off the master and silences its sends, which leaves GRP A and the direct output.
// The group is read from its meter, the direct output from the rendered buffers, where index 2 is
// device output 3.
void groupAndDirectOut (RoutingConsole& rc)
{
    auto& c = rc.engine.channel (0);
    set (c, ch::outMaster, 0.0f);
    set (c, ch::outGrpA, 1.0f);
    set (c, ch::directOut, 1.0f); // device outputs 3 and 4
    silenceSends (c);

    const auto levels = rc.renderSine (100, 0.1f);
    rc.run.add ("multi-output: GRP A level " + fixed (meterDb (rc.engine.bus (0).postFaderRms.load()), 1)
                + " dBFS, direct OUT3-4 " + fixed (levels[2], 1) + " dB");
}

// Puts channel 0 back on the master, then reads its post-fader meter before and after it joins the
// VCA group. The difference is before minus after: -23.0 and -43.0 dBFS would print 20.0. The
// assignment stays in place; the next check measures channel 1.
void vcaGroup (RoutingConsole& rc)
{
    auto& c = rc.engine.channel (0);
    set (c, ch::outMaster, 1.0f);
    set (c, ch::outGrpA, 0.0f);
    set (c, ch::directOut, -1.0f);

    rc.renderSine (100, 0.1f);
    const double before = meterDb (c.postFaderRms.load());
    set (c, ch::vca, 1.0f);
    setMaster (rc.engine, ms::vca1Fader, -20.0f);
    rc.renderSine (100, 0.1f);
    const double after = meterDb (c.postFaderRms.load());

    rc.run.add ("VCA1 -20 dB: channel " + fixed (before, 1) + " -> " + fixed (after, 1) + " dBFS (selisih "
                + fixed (before - after, 1) + " dB)");
}

void padsThroughChannel (RoutingConsole& rc)
{
    constexpr int kLength = 48000;
    auto tone = padTestTone (kLength);
    auto& pad = rc.engine.pads[0];
    // The swap leaves the pad's old sample in `tone`; moving it on to padLeftover keeps it from
    // being freed when this function returns.
    std::swap (pad.sample, tone);
    rc.padLeftover = std::move (tone);
    pad.length = kLength;

    auto& c = rc.engine.channel (1);
    set (c, ch::inputCh, -2.0f);
    set (c, ch::fader, 0.0f);
    set (c, ch::mute, 0.0f);
    rc.engine.padPress (0, 1.0f);
    // Amplitude 0 keeps input 0 silent while the pad sounds. The 20 blocks are 5120 samples, a
    // small part of the 48000-frame tone.
    rc.renderSine (20, 0.0f);

    rc.run.add ("pads lewat CH2: level CH2 " + fixed (meterDb (c.postFaderRms.load()), 1) + " dBFS, routed="
                + flag (rc.engine.padsRouted.load()));
}

void tempoDetection (Run& run, OwnEngine& fourth)
{
    auto& e = fourth.engine;
    fourth.startOffline();
    set (e.channel (0), ch::inputCh, 0.0f);
    set (e.channel (0), ch::gateEnabled, 0.0f);
    setMaster (e, ms::limiterEnabled, 0.0f);

    TempoDetector detector;
    float bpm = 0.0f, confidence = 0.0f;
    // Runs on across blocks, because a beat of 24000 samples is 93.75 blocks and clicks start at
    // changing places within a block.
    long long n = 0;
    for (int b = 0; b < 1875; ++b) // 10 s
    {
        for (auto& s : run.in0)
        {
            const auto t = (int) (n++ % 24000); // one beat at 120 BPM
            // Each click is 400 samples, about 8.3 ms, of a sine near 2.3 kHz. It starts from t =
            // 0 every beat, so all clicks are identical.
            s = t <= 399 ? (float) std::sin (0.3 * t) * 0.8f : 0.0f;
        }
        run.feed (e);
        // Both figures are taken together from the last pull that returned true; without one the
        // report shows zeros.
        if (detector.pull (e.onsetFeed))
        {
            bpm = detector.bpm;
            confidence = detector.confidence;
        }
    }
    run.add ("tempo detect klik 120 BPM: " + fixed (bpm, 1) + " BPM (confidence " + fixed (confidence, 2) + ")");
}

struct ProbeResult
{
    long long index = -1; // first output sample above 0.05, -1 none
    int syncSamples = 0;
};

// Builds a new console for each call, so nothing rendered by an earlier probe can be mistaken for
// this impulse.
ProbeResult syncDelayProbe (Run& run, float milliseconds)
{
    OwnEngine probe (false);
    auto& e = probe.engine;
    e.prepare (kRate, kBlock);
    setMaster (e, ms::onAir, 1.0f);
    setMaster (e, ms::limiterEnabled, 0.0f);
    disconnectInputs (e);
    auto& c = e.channel (0);
    set (c, ch::inputCh, 0.0f);
    set (c, ch::gateEnabled, 0.0f);
    set (c, ch::syncDelay, milliseconds);
    set (c, ch::pdcBypass, 0.0f);
    silenceSends (c);

    for (int b = 0; b < 4; ++b)
    {
        // The buffer is shared by the whole run and may still hold clicks from the tempo check.
        run.in0.fill (0.0f);
        run.feed (e);
    }

    ProbeResult result;
    // 60 blocks are 320 ms, which leaves ample room for a 100 ms delay. The inner break ends only
    // the block's scan; the index test ends this loop.
    for (int b = 0; b < 60 && result.index < 0; ++b)
    {
        run.in0.fill (0.0f);
        run.in1.fill (0.0f);
        if (b == 0)
            run.in0[0] = 1.0f;
        run.feed (e);
        for (int i = 0; i < kBlock; ++i)
            if (std::abs (run.out0[(size_t) i]) > 0.05f)
            {
                // The impulse is sample 0 of block 0, so this is the distance from it: block 18,
                // sample 192 gives 18 * 256 + 192 = 4800.
                result.index = (long long) kBlock * b + i;
                break;
            }
    }
    result.syncSamples = c.syncDelaySamples.load();
    return result;
}

void syncDelay (Run& run)
{
    const auto plain = syncDelayProbe (run, 0.0f);
    const auto delayed = syncDelayProbe (run, 100.0f);
    // Subtracting the undelayed probe cancels the latency common to both, so 4800 samples print as
    // 100.00 ms.
    const long long shift = delayed.index - plain.index;
    run.add ("sync delay 100 ms: impuls bergeser " + fixed ((double) shift * 1000.0 / kRate, 2) + " ms ("
             + whole (shift) + " smp), syncSamples=" + whole (delayed.syncSamples));
}
} // namespace

void checksMigrationToSyncDelay (Run& run)
{
    RoutingConsole rc (run);
    sceneMigration (rc);
    reverbBusStrip (rc);
    groupAndDirectOut (rc);
    vcaGroup (rc);
    padsThroughChannel (rc);

    OwnEngine fourth (false);
    tempoDetection (run, fourth);
    syncDelay (run);
}

} // namespace vx::selftest
