// Checks 30 to 35: what a channel does to the stereo image and to the program and monitor
// outputs: width 0 %, the binaural pan, typed pan values, the four pan laws, the pads' choke
// groups, velocity, start point and hold mode, and the talkback path.

#include "selftest/KeptConsoles.h"
#include "selftest/ParamWrites.h"
#include "selftest/SelfTest.h"
#include "selftest/SelfTestRun.h"
#include "ui/Fader.h"

#include <cmath>
#include <memory>
#include <vector>

namespace vx::selftest
{

namespace
{
// Feeds two different tones to the left and right inputs at width 0, so any difference left
// between the outputs is stereo that was not folded down. The result is the summed difference as a
// percentage of the summed left level; 0 means mono.
void stereoWidth (Run& run, MixerEngine& e)
{
    auto& c = e.channel (0);
    set (c, { { ch::inputCh, 0.0f }, { ch::inputStereo, 1.0f }, { ch::gateEnabled, 0.0f }, { ch::width, 0.0f } });
    noSends (c, 4);

    double difference = 0.0, sum = 0.0;
    for (int b = 0; b < 50; ++b)
    {
        for (int k = 0; k < kBlock; ++k)
        {
            run.in0[(size_t) k] = (float) std::sin (0.05 * k) * 0.3f;
            run.in1[(size_t) k] = (float) std::sin (0.13 * k) * 0.3f;
        }
        run.feed (e);
        for (int k = 0; k < kBlock; ++k)
        {
            difference += std::abs (run.out0[(size_t) k] - run.out1[(size_t) k]);
            sum += std::abs (run.out0[(size_t) k]);
        }
    }
    // The lower limit keeps the division defined when the output is silent.
    run.add ("stereo width 0%: selisih L-R " + fixed (difference / std::max (sum, 1e-9) * 100.0, 3) + "% (mono)");
}

// Sends one single-sample impulse through a channel panned fully right and compares the ears: the
// distance between the two largest peaks gives the delay, and the summed squares give the level
// difference.
void binauralPan (Run& run, MixerEngine& e)
{
    // Switches off master stages that could reshape the impulse or change the balance between left
    // and right.
    setMaster (e, { { ms::limiterEnabled, 0.0f }, { ms::imagerEnabled, 0.0f }, { ms::compBussEnabled, 0.0f },
                   { ms::warmVintageAnalogDrive, 0.0f } });
    auto& c = e.channel (0);
    set (c, { { ch::inputCh, 0.0f }, { ch::inputStereo, 0.0f }, { ch::gateEnabled, 0.0f },
             { ch::panMode, 2.0f }, { ch::pan, 100.0f } });
    noSends (c, 4);

    float largestL = 0.0f, largestR = 0.0f;
    // Positions count in samples from the impulse; -1 stays when a side remains silent.
    int posL = -1, posR = -1;
    double energyL = 0.0, energyR = 0.0;
    for (int b = 0; b < 200; ++b)
    {
        run.in0.fill (0.0f);
        run.in1.fill (0.0f);
        // 150 silent blocks, 0.8 s at 48 kHz, let the parameter ramps finish before the impulse
        // arrives.
        if (b == 150)
            run.in0[0] = 1.0f;
        run.feed (e);
        if (b < 150)
            continue;
        for (int i = 0; i < kBlock; ++i)
        {
            const int p = (b - 150) * kBlock + i;
            const float l = run.out0[(size_t) i], r = run.out1[(size_t) i];
            // The strict comparison keeps the earliest of several equal peaks.
            if (std::abs (l) > largestL)
            {
                largestL = std::abs (l);
                posL = p;
            }
            if (std::abs (r) > largestR)
            {
                largestR = std::abs (r);
                posR = p;
            }
            const float l2 = l * l, r2 = r * r;
            energyL += l2;
            energyR += r2;
        }
    }
    // Positive when the left ear hears the impulse later. A left peak 31 samples after the right
    // one gives 31 * 1000 / 48000, about 0.65 ms.
    const double lateMs = (posL - posR) * 1000.0 / kRate;
    // The small constant on both sides keeps the ratio finite if one ear is silent.
    run.add ("Binaural pan R100: telinga kiri terlambat " + fixed (lateMs, 2) + " ms, level kiri vs kanan "
             + fixed (10.0 * std::log10 ((energyL + 1e-12) / (energyR + 1e-12)), 1) + " dB");
}

// Calls the knob's text parser directly, without an engine, on a prefixed value, a lower-case
// prefix, the centre letter and a signed number. The results are printed without a verdict.
void typedPan (Run& run)
{
    run.add ("Pan ketik: 'L30' -> " + general (PanKnob::parse ("L30")) + ", 'r45' -> " + general (PanKnob::parse ("r45"))
             + ", 'C' -> " + general (PanKnob::parse ("C")) + ", '-20' -> " + general (PanKnob::parse ("-20")));
}

void panLaws (Run& run)
{
    // Indexed by the value written to the pan law parameter, so the order has to match the
    // parameter's numbering.
    static const char* const labels[] { "0", "-3", "-4.5", "-6" };
    juce::String text;
    for (int law = 0; law < 4; ++law)
    {
        // A new console for each law, so no ramp from the previous law reaches the measurement.
        OwnEngine console (false);
        console.startOffline();
        auto& e = console.engine;
        // Limiter, imager, bus compressor, EQ and drive are off here, and the channel's own
        // processing is off below, so the gain that remains is that of the pan law.
        setMaster (e, { { ms::limiterEnabled, 0.0f }, { ms::imagerEnabled, 0.0f },
                       { ms::compBussEnabled, 0.0f }, { ms::eqEnabled, 0.0f },
                       { ms::warmVintageAnalogDrive, 0.0f }, { ms::panLaw, (float) law } });
        auto& c = e.channel (0);
        set (c, { { ch::inputCh, 0.0f }, { ch::inputStereo, 0.0f }, { ch::gateEnabled, 0.0f },
                 { ch::pan, 0.0f }, { ch::hpf, 0.0f }, { ch::eqEnabled, 0.0f }, { ch::compEnabled, 0.0f },
                 { ch::gain, 0.0f }, { ch::fader, 0.0f } });
        noSends (c, 4);

        double energyIn = 0.0, energyOut = 0.0;
        for (int b = 0; b < 60; ++b)
        {
            for (int k = 0; k < kBlock; ++k)
                run.in0[(size_t) k] = (float) std::sin (0.07 * k) * 0.2f;
            run.in1.fill (0.0f);
            run.feed (e);
            // 21 blocks are left out while the settings settle; the other 39 are summed for input
            // and output alike.
            if (b < 21)
                continue;
            for (int k = 0; k < kBlock; ++k)
            {
                const float i2 = run.in0[(size_t) k] * run.in0[(size_t) k];
                const float o2 = run.out0[(size_t) k] * run.out0[(size_t) k];
                energyIn += i2;
                energyOut += o2;
            }
        }
        // The ratio of energies cancels the input level. An output at half the input's amplitude
        // has a quarter of its energy and prints -6.02 dB.
        text << labels[law] << " dB -> " << fixed (10.0 * std::log10 (energyOut / energyIn), 2) << "  ";
    }
    run.add ("pan law (mono, tengah, sisi kiri): " + text);
}

// Tests the pads without rendering a block: a press, retrigger or stop changes the pad's state at
// once, and the state is read straight afterwards. The steps build on each other, so pad 1 is
// still playing when its velocity and start point are tested.
void samplePads (Run& run)
{
    auto engine = std::make_unique<MixerEngine>(); // no session: pads only
    auto& e = *engine;
    e.prepare (kRate, kBlock);

    for (int i : { 0, 1 })
    {
        auto& pad = e.pads[i];
        // The buffer and the separate length below must agree; a constant value is enough because
        // the sound is not played out.
        pad.sample.setSize (2, 48000);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (pad.sample.getWritePointer (ch), 0.5f, 48000);
        pad.length = 48000;
        // Both pads share group 1, so pressing one must silence the other.
        pad.choke = 1;
    }
    auto& pad0 = e.pads[0];
    auto& pad1 = e.pads[1];

    e.padPress (0, 1.0f);
    e.padPress (1, 1.0f);
    // Pad 0 was pressed first, so it should have been cut and pad 1 should be sounding.
    const bool choked = ! pad0.playing.load() && pad1.playing.load();

    pad1.velocity = true;
    e.padRetrigger (1, 0.5f);
    // With velocity on, a strike of 0.5 should give a gain of 0.5, printed as -6.0 dB.
    const float gain = pad1.level.load();

    // The start point is a fraction of the length: 0.5 of 48000 samples should put the position at
    // 24000. Since no block has been rendered, the value read is the start itself.
    pad1.start = 0.5f;
    pad1.velocity = false;
    e.padRetrigger (1, 1.0f);
    const int startSample = pad1.position.load();

    pad0.mode = 2; // hold
    // Takes pad 0 out of the choke group, so the hold test does not depend on pad 1.
    pad0.choke = 0;
    e.padPress (0, 1.0f);
    const bool held = pad0.playing.load();
    e.padStop (0); // the release: a pad in hold mode stops

    run.add ("sample pad: choke pad1 memotong pad0 " + juce::String (choked ? "ya" : "TIDAK") + ", velocity 0.5 -> gain "
             + fixed (meterDb (gain), 1) + " dB, trim start 50% -> mulai di sampel " + whole (startSample)
             + ", hold: bunyi saat ditekan " + (held ? "ya" : "TIDAK") + ", lepas -> "
             + (pad0.playing.load() ? "MASIH BUNYI" : "berhenti"));
}

// Renders into four separate outputs and measures them. It refers to the caller's run and engine,
// which must outlive it. Its output pointers point into its own buffers, so a copy would still
// write to the original's.
struct Talkback
{
    Run& run;
    MixerEngine& e;
    std::array<std::array<float, kBlock>, 4> outs {};
    float* outputs[4] { outs[0].data(), outs[1].data(), outs[2].data(), outs[3].data() };

    // 80 blocks of music on input 0 and a microphone on input 1; the levels of OUT1 to OUT4
    // over blocks 31 to 79.
    std::array<double, 4> render (bool talk, bool musicOff, bool micOff)
    {
        // The console keeps its state between calls, so each render continues from the one before
        // it.
        setMaster (e, ms::talkOn, talk ? 1.0f : 0.0f);
        std::array<double, 4> sums {};
        for (int b = 0; b < 80; ++b)
        {
            for (int k = 0; k < kBlock; ++k)
            {
                run.in0[(size_t) k] = musicOff ? 0.0f : (float) std::sin (0.05 * k) * 0.1f;
                run.in1[(size_t) k] = micOff ? 0.0f : (float) std::sin (0.11 * k) * 0.2f;
            }
            run.feed (e, outputs, 4);
            // The first 31 blocks give the talk switch and the dimming time to settle. The 49 that
            // remain are the count passed to levelOfSquares below, and the two must stay in step.
            if (b < 31)
                continue;
            for (size_t o = 0; o < 4; ++o)
                addSquares (sums[o], outs[o]);
        }
        std::array<double, 4> levels {};
        for (size_t o = 0; o < 4; ++o)
            levels[o] = levelOfSquares (sums[o], 49);
        return levels;
    }
};

// Engine T as the talkback check sets it up.
void setUpTalkback (OwnEngine& console)
{
    console.startOffline();
    auto& e = console.engine;
    // Puts the program on OUT1 and the monitor on OUT3, which is why the report reads entries 0
    // and 2. The microphone enters on input 1, while channel 0 takes its music from input 0.
    setMaster (e, { { ms::progOut, 0.0f }, { ms::monOut, 1.0f }, { ms::monitorSource, 0.0f },
                   { ms::talkInput, 1.0f }, { ms::talkDim, 20.0f }, { ms::talkLevel, 0.0f } });
    set (e.channel (0), ch::inputCh, 0.0f);
    set (e.channel (0), ch::gateEnabled, 0.0f);
}

void talkback (Run& run)
{
    // The DELAY return's output is not periodic within the measured blocks, so a render that
    // follows another starts its delay lines elsewhere and reads a few tenths apart from it, talk
    // or no talk. R1, R2 and R3 are therefore each rendered by a console of its own after the same
    // settling render: all three start from the same state and differ only in what they set.
    auto fromSettled = [&run] (OwnEngine& console, bool talk, bool micOff) {
        setUpTalkback (console);
        Talkback t { run, console.engine };
        t.render (false, false, false); // settles the ramps and meters
        return t.render (talk, false, micOff);
    };
    std::array<double, 4> r1, r2, r3;
    {
        OwnEngine console (false);
        r1 = fromSettled (console, false, false);
    }
    {
        OwnEngine console (false);
        r2 = fromSettled (console, true, false);
    }
    // This console stays alive after R3, since R4 and R5 continue on it.
    OwnEngine console (false);
    r3 = fromSettled (console, true, true);
    Talkback t { run, console.engine };
    // Its result is dropped: with the music off and talk released, these 80 blocks let the remains
    // of R3 fade before R4 is measured with the same settings.
    t.render (false, true, false);
    const auto r4 = t.render (false, true, false);
    const auto r5 = t.render (true, true, false);

    // Both levels are compared as text with one decimal, so -20.04 and -19.96 count as unchanged.
    const auto off = fixed (r1[0], 1), on = fixed (r2[0], 1);
    // R3 has a silent microphone, so its monitor level is the dimmed program alone. R1 at -20 dB
    // and R3 at -40 dB would give a dimming of 20.0 dB.
    run.add ("Talkback: program OUT1 tanpa/dengan talk " + off + " / " + on + " dB ("
             + (off == on ? "tidak berubah" : "BERUBAH") + "), monitor OUT3: mic saja " + fixed (r4[2], 1) + " -> "
             + fixed (r5[2], 1) + " dB, program di monitor di-dim " + fixed (r1[2] - r3[2], 1) + " dB (setelan 20 dB)");
}
} // namespace

void checksWidthToTalkback (Run& run, KeptConsoles& kept)
{
    // Kept beyond this function through `kept`, unlike the console in the block below, which is
    // freed at its end.
    kept.c = std::make_unique<OwnEngine> (false);
    kept.c->startOffline();
    stereoWidth (run, kept.c->engine);
    {
        OwnEngine d (false);
        d.startOffline();
        binauralPan (run, d.engine);
        typedPan (run);
    }
    panLaws (run);
    samplePads (run);
    talkback (run);
}

} // namespace vx::selftest
