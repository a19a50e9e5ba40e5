// Checks 26 to 29: two identical consoles of eight busy channels rendered once on the calling
// thread alone and once with the DSP workers; the retrospective ring and the file player of
// the second one; effects in insert slots through the project's JSON form.

#include "selftest/KeptConsoles.h"
#include "selftest/ParamWrites.h"
#include "selftest/SelfTest.h"
#include "selftest/SelfTestRun.h"

#include <cmath>
#include <vector>

namespace vx::selftest
{

namespace
{
// 2 pi * 330 / 48000
constexpr double kMultiCoreStep = 0.043196898986859654;

// Eight live channels, each with a hall reverb and a sidechain compressor keyed by the next
// channel (channel 7's by channel 0); even channels hear input 0, odd ones input 1.
void buildMultiCoreScene (OwnEngine& console)
{
    auto& e = console.engine;
    // Prepared here and once more after the inserts are in place. Both consoles go through the
    // same sequence, so they start their renders from the same state.
    e.prepare (kRate, kBlock);
    setMaster (e, ms::onAir, 1.0f);
    setMaster (e, ms::limiterEnabled, 0.0f);
    for (int k = 0; k < 8; ++k)
    {
        auto& c = e.channel (k);
        set (c, ch::inputCh, (float) (k % 2));
        set (c, ch::gateEnabled, 0.0f);
        e.setInsertType (c.inserts[0], 31, true);
        e.setInsertType (c.inserts[1], 13, true);
        // The keys form a closed ring, so each channel depends on another one. A worker that
        // picked up a key signal at the wrong moment would show as a difference between the two
        // renders.
        c.inserts[1].sc = (k + 1) % 8;
    }
    e.prepare (kRate, kBlock);
}

// 400 blocks of 330 Hz on input 0 and 561 Hz on input 1; output 0 into `capture`. The time
// taken, in milliseconds.
double renderMultiCore (Run& run, MixerEngine& e, bool multiCore, std::vector<float>& capture)
{
    // The engine's switch and the master parameter are set to the same value, so the two do not
    // contradict each other during the render.
    e.setMultiCore (multiCore);
    setMaster (e, ms::multiCore, multiCore ? 1.0f : 0.0f);
    capture.clear();
    // Room for all 400 blocks is taken before the clock starts, so no reallocation falls into the
    // measured time.
    capture.reserve ((size_t) 400 * kBlock);

    // The time also covers making the tones and copying the output. That share is the same work in
    // both renders, so the figures remain comparable but are not pure engine time.
    const double t0 = juce::Time::getMillisecondCounterHiRes();
    double phase = 0.0;
    for (int b = 0; b < 400; ++b)
    {
        for (int j = 0; j < kBlock; ++j)
        {
            run.in0[(size_t) j] = (float) std::sin (phase) * 0.2f;
            // Derived from the unwrapped phase: wrapping it at 2 pi would make the 561 Hz tone
            // jump, since 1.7 turns is not a whole number.
            run.in1[(size_t) j] = (float) std::sin (1.7 * phase) * 0.1f;
            phase += kMultiCoreStep;
        }
        run.feed (e);
        capture.insert (capture.end(), run.out0.begin(), run.out0.end());
    }
    return juce::Time::getMillisecondCounterHiRes() - t0;
}

// Each console renders once. Reusing one for both passes would start the second with the reverb
// tails and compressor state of the first, and the outputs would differ for that reason alone.
// Equal output gives a maximum difference of 0.
void multiCore (Run& run, OwnEngine& a, OwnEngine& b)
{
    buildMultiCoreScene (a);
    buildMultiCoreScene (b);
    std::vector<float> captureA, captureB;
    const double serial = renderMultiCore (run, a.engine, false, captureA);
    const double parallel = renderMultiCore (run, b.engine, true, captureB);

    float maxDiff = 0.0f;
    for (size_t i = 0; i < captureA.size() && i < captureB.size(); ++i)
        maxDiff = std::max (maxDiff, std::abs (captureA[i] - captureB[i]));

    run.add ("multi-core: " + whole (b.engine.jobPool.numWorkers()) + " helper, selisih maks serial vs paralel "
             + fixed (maxDiff, 7) + ", waktu 8 ch (Hall + comp sidechain) " + general (serial) + " -> "
             + general (parallel) + " ms");
}

// Runs on the console that multiCore rendered with workers, so it first returns that console to
// the calling thread. It fills the ring with a tone, takes a snapshot and leaves the ring switched
// off, whatever its state was on entry.
void retrospective (Run& run, MixerEngine& e)
{
    e.setMultiCore (false);
    if (! e.retro.isEnabled())
        e.setRetroEnabled (true);

    // 800 blocks of 256 samples are about 4.27 s at 48 kHz.
    for (int b = 0; b < 800; ++b)
    {
        // The tone depends on k alone and so restarts in each block; the small jump at the border
        // does not matter to a level reading.
        for (int k = 0; k < kBlock; ++k)
            run.in0[(size_t) k] = (float) std::sin (0.05 * k) * 0.2f;
        run.feed (e);
    }

    // Asks for more than was fed here; the report prints the length that came back.
    const auto snap = e.retro.snapshot (60.0);
    // The RMS call needs an existing channel 0, so an empty or cleared snapshot skips it and
    // counts as level 0.
    const bool holdsAudio = snap.getNumChannels() > 0 && snap.getNumSamples() > 0 && ! snap.hasBeenCleared();
    const double rms = holdsAudio ? snap.getRMSLevel (0, 0, snap.getNumSamples()) : 0.0;
    run.add ("Retrospective: buffer " + fixed (e.retro.getCapacity() / kRate / 60.0, 1) + " menit, snapshot "
             + fixed (snap.getNumSamples() / kRate, 2) + " s, level " + fixed (meterDb (rms), 1) + " dBFS");

    e.setRetroEnabled (false);
}

// One second of 440 Hz at 0.25 on both channels, 44.1 kHz 16-bit.
bool writePlayerFile (const juce::File& file)
{
    // The file's rate differs from the console's 48 kHz, so playing it at the right pitch needs a
    // rate conversion.
    constexpr int kFileRate = 44100;
    juce::AudioBuffer<float> tone (2, kFileRate);
    for (int k = 0; k < kFileRate; ++k)
    {
        const auto s = (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * k / kFileRate) * 0.25f;
        tone.setSample (0, k, s);
        tone.setSample (1, k, s);
    }
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());
    if (stream == nullptr)
        return false;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), kFileRate, 2, 16, {}, 0));
    // When no writer can be made, the stream still belongs to the unique_ptr, which closes it on
    // return. Ownership is released only past this test; otherwise both would free it.
    if (writer == nullptr)
        return false;
    stream.release(); // the writer owns it now
    // The writer is destroyed on return, which completes the WAV header and closes the file before
    // the caller loads it.
    return writer->writeFromAudioSampleBuffer (tone, 0, tone.getNumSamples());
}

void player (Run& run, MixerEngine& e)
{
    const auto file = tempItem ("vx-player-test.wav");
    // A JUCE file output stream appends to an existing file, so a leftover from an earlier run has
    // to go first.
    removeItem (file);
    writePlayerFile (file);

    // Together with the silent inputs below, this leaves the player as the source of the measured
    // level. The master limiter is already off from the multi-core scene.
    disconnectInputs (e);
    const bool loaded = e.loadPlayerFile (file);
    e.playerPlay (true);
    // The read-ahead thread fills the player's buffer meanwhile.
    juce::Thread::sleep (200);

    double sum = 0.0;
    // 100 blocks are about 0.53 s, within the one-second file, but they are requested much faster
    // than real time; hence the wait above.
    for (int b = 0; b < 100; ++b)
    {
        run.in0.fill (0.0f);
        run.in1.fill (0.0f);
        run.feed (e);
        for (const float s : run.out0)
            sum += (double) s * (double) s;
    }
    // 25600 is 100 blocks of 256 samples and must follow the loop count.
    run.add ("Player: file " + juce::String (loaded ? "dimuat" : "GAGAL") + ", level master "
             + fixed (10.0 * std::log10 (sum / 25600.0 + 1e-12), 1) + " dB (sinus 0.25 = -15 dB)");

    // Playback is stopped before the file is deleted.
    if (loaded)
        e.playerPlay (false);
    removeItem (file);
}

// Sets recognisable values on one console, carries them to a second through the session's document
// in memory, and prints what the second holds. Expected are decay 4.5, shimmer 60, pan mode 1 and
// width 150. Both consoles are stored in `kept` and outlive this check.
void effectsInProject (Run& run, KeptConsoles& kept)
{
    kept.e1 = std::make_unique<OwnEngine> (true);
    auto& e1 = kept.e1->engine;

    auto& plate = e1.channel (0).inserts[2];
    // The type is set before the parameters, so the values that follow are written to the chosen
    // effect.
    e1.setInsertType (plate, 30, true);
    plate.params[0] = 4.5f;  // DECAY
    plate.params[3] = 60.0f; // SHIMMER
    auto& ducker = e1.channel (1).inserts[0];
    e1.setInsertType (ducker, 15, true);
    // Channel indexes count from 0; the report adds 1, so this key prints as CH1.
    ducker.sc = 0;
    set (e1.channel (2), ch::panMode, 1.0f);
    set (e1.channel (2), ch::width, 150.0f);

    const auto document = kept.e1->session().toVar (true);
    kept.e2 = std::make_unique<OwnEngine> (true);
    kept.e2->session().fromVar (document, true);

    auto& e2 = kept.e2->engine;
    const auto& readPlate = e2.channel (0).inserts[2];
    const auto& readDucker = e2.channel (1).inserts[0];
    const auto& ch3 = e2.channel (2).params;
    run.add ("session efek: CH1 slot3 " + juce::String (fxRow (readPlate.type.load()).name) + " decay "
             + fixed (readPlate.params[0].load(), 1) + " s shimmer " + general (readPlate.params[3].load()) + "%, CH2 "
             + fxRow (readDucker.type.load()).name + " sidechain CH" + whole (readDucker.sc.load() + 1)
             + ", effect aktif=" + flag (readPlate.effect != nullptr) + ", CH3 panMode "
             + whole (std::lround (ch3.get (ch::panMode))) + " width " + general (ch3.get (ch::width)) + "%");
}
} // namespace

void checksMultiCoreToProject (Run& run, KeptConsoles& kept)
{
    {
        OwnEngine a (false), b (false);
        multiCore (run, a, b);
        // The order matters: this turns the workers and the ring off, and the player check then
        // runs on b in that state.
        retrospective (run, b.engine);
        player (run, b.engine);
        // b goes first, then a: the reverse of their construction.
    }
    effectsInProject (run, kept);
}

} // namespace vx::selftest
