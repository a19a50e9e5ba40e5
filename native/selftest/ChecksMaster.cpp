// Checks 36 to 39: the web remote on a private loopback server, the built-in pad sounds, the
// master presets measured as the main window measures loudness, and the master EQ, imager and
// limiter.

#include "engine/Presets.h"
#include "integration/WebRemote.h"
#include "integration/WebRemoteRequest.h"
#include "selftest/KeptConsoles.h"
#include "selftest/ParamWrites.h"
#include "selftest/SelfTest.h"
#include "selftest/SelfTestRun.h"
#include "session/SoundLib.h"

#include <cmath>
#include <cstdlib>
#include <functional>

namespace vx::selftest
{

namespace
{
// Shared by the server's start call and by the address fetch builds, so both ends change together.
constexpr int kRemotePort = 18799;
constexpr double kTwoPi = 6.283185307179586;

// The login PIN of the private server: VX_SELFTEST_REMOTE_PIN when it holds at least four
// characters, else 2695.
juce::String remotePin()
{
    // getenv gives null when the variable is unset, and a value such as "123" is one character too
    // short; both cases fall through to the default.
    if (const char* v = std::getenv ("VX_SELFTEST_REMOTE_PIN"))
        if (juce::String (v).length() >= 4)
            return v;
    return "2695";
}

// A GET as the remote's own page sends it: the remote takes logins only with the page's header.
juce::String fetch (const juce::String& path)
{
    // Keeping the parameters in the address makes this a plain GET, so the PIN and the token
    // travel in the query text.
    const auto options = juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                             .withExtraHeaders (juce::String (remotePageHeader) + ": 1");
    const auto in = juce::URL ("http://127.0.0.1:" + juce::String (kRemotePort) + path).createInputStream (options);
    // A request that cannot be opened becomes an empty string, which the report shows as a page of
    // 0 bytes, a token of 0 characters or a state that reads GAGAL.
    return in != nullptr ? in->readEntireStreamAsString() : juce::String();
}

// Runs the requests in a fixed order: the page, a login that must fail, a login that must succeed,
// then the state with the token from that login and with a made-up one. Nothing stops early on a
// failure; one report line carries the outcome of each step.
void webRemote (Run& run)
{
    const auto pin = remotePin();
    // Must differ from the PIN in use. With the default 2695 it is 6085, and if the environment
    // sets 6085 it becomes 2695.
    const juce::String wrongPin = pin == "6085" ? "2695" : "6085";

    auto remote = std::make_unique<WebRemote>();
    // Loopback only: nothing outside this machine reaches the test's server.
    const bool ok = remote->start (kRemotePort, pin, "127.0.0.1");
    {
        // The server has already been started, so the state text is changed under the remote's own
        // lock. The inner block ends before the first request; holding the lock across a fetch
        // could leave a handler that needs it waiting on this thread, which in turn waits for the
        // answer.
        const juce::ScopedLock sl (remote->lock);
        // The "test":1 entry is a marker that the state reply is searched for further down.
        remote->stateJson = "{\"ch\":[],\"test\":1}";
    }

    const auto page = fetch ("/");
    const auto wrong = fetch ("/api/login?pin=" + wrongPin);
    const auto login = fetch ("/api/login?pin=" + pin);
    // A reply that is not a JSON object yields the empty default here instead of an error, so a
    // failed login shows up as a token length of 0.
    const auto token = juce::JSON::parse (login).getProperty ("token", juce::var()).toString();
    const auto state = fetch ("/api/state?t=" + token);
    const auto noToken = fetch ("/api/state?t=xxx");

    // A refusal is recognised by the word false anywhere in the answer. An empty answer does not
    // contain it, so a request that got no reply is not counted as refused.
    auto refused = [] (const juce::String& answer) { return answer.contains ("false") ? "ditolak" : "DITERIMA?!"; };
    run.add ("Web Remote: server " + juce::String (ok ? "jalan" : "GAGAL") + ", halaman " + whole (page.length())
             + " byte, PIN salah -> " + refused (wrong) + ", PIN benar -> token " + whole (token.length())
             + " char, state " + (state.contains ("\"test\":1") ? "ok" : "GAGAL") + ", tanpa token -> " + refused (noToken));

    remote->stop();
    remote.reset();
}

// Reads each built-in sound back from disk and judges it by two levels: the peak over its channels
// and the RMS of its first channel. ensureBuiltIns has to come first, because the loop opens the
// files by name in the built-in folder.
void builtInSounds (Run& run)
{
    SoundLib::ensureBuiltIns();
    juce::AudioFormatManager formats;
    // Without registered formats the manager finds no reader for any file, and each sound would be
    // listed as failed.
    formats.registerBasicFormats();

    const auto& table = SoundLib::builtIns();
    int valid = 0;
    juce::StringArray failed;
    for (const auto& def : table)
    {
        const auto file = SoundLib::builtInDir().getChildFile (def.name + ".wav");
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        // An unreadable file is listed by its bare name, while one that is read but too quiet also
        // carries its RMS level.
        if (reader == nullptr)
        {
            failed.add (def.name);
            continue;
        }
        juce::AudioBuffer<float> sound ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&sound, 0, sound.getNumSamples(), 0, true, true);

        float peak = 0.0f;
        for (int c = 0; c < sound.getNumChannels(); ++c)
            peak = std::max (peak, sound.getMagnitude (c, 0, sound.getNumSamples()));
        double sum = 0.0;
        // A file without channels leaves this null; the loop below is then skipped and the RMS
        // stays 0.
        const float* first = sound.getNumChannels() > 0 ? sound.getReadPointer (0) : nullptr;
        for (int i = 0; first != nullptr && i < sound.getNumSamples(); ++i)
        {
            const float square = first[i] * first[i];
            sum += square;
        }
        // The lower limit of 1 avoids 0 / 0 for a file without samples.
        const auto rms = (float) std::sqrt (sum / std::max (sound.getNumSamples(), 1));
        // The logarithm of 0 is minus infinity, so small values are pinned to -120 dB, which is
        // also what the formula gives at 1e-6.
        const float rmsDb = rms > 1e-6f ? 20.0f * std::log10 (rms) : -120.0f;
        // Both limits are needed. One full-scale sample in 48000 silent ones passes the peak test,
        // but its RMS of about 0.0046 is -46.8 dB and fails the second.
        if (peak > 0.5f && rmsDb > -45.0f)
            ++valid;
        else
            failed.add (def.name + " (" + general (rmsDb) + " dB)");
    }
    auto line = "soundboard bawaan: " + whole (valid) + "/" + whole (table.size()) + " suara valid";
    if (! failed.isEmpty())
        line << " GAGAL: " << failed.joinIntoString (", ");
    run.add (line);
}

// A console with channel 0 taking inputs 0 and 1 as a stereo pair, sends off.
void stereoOnChannel0 (MixerEngine& e, float faderDb)
{
    auto& c = e.channel (0);
    set (c, { { ch::inputCh, 0.0f }, { ch::inputStereo, 1.0f }, { ch::gateEnabled, 0.0f },
             { ch::fader, faderDb } });
    noSends (c, 8);
}

// Plays the same kind of programme through each master preset on a console of its own, so no
// dynamics state carries over from one preset to the next, and collects the integrated loudness
// and the true peak.
void masterPresetLoudness (Run& run)
{
    double lowest = 0.0, highest = -100.0, worst = -100.0;
    bool measured = false;
    juce::String text;
    const auto& presets = masterPresets();
    for (int i = 0; i < (int) presets.size(); ++i)
    {
        OwnEngine console (false);
        console.startOffline();
        auto& e = console.engine;
        stereoOnChannel0 (e, -6.0f);
        applyMasterPreset (e, i);

        auto meter = std::make_unique<LoudnessCalc>();
        // Seeding from the preset's index makes the noise identical from run to run, so a changed
        // figure points to the processing and not to the signal.
        juce::Random noiseSource (i + 3);
        auto noise = [&noiseSource] { return 2.0f * noiseSource.nextFloat() - 1.0f; };
        double p1 = 0.0, p2 = 0.0, p3 = 0.0;
        int n = 0;
        for (int b = 0; b < 7500; ++b)
        {
            for (int k = 0; k < kBlock; ++k, ++n)
            {
                p1 += kTwoPi * 329.6 / kRate;
                p2 += kTwoPi * 220.0 / kRate;
                p3 += kTwoPi * 55.0 / kRate;
                // A burst at the start of each 12000 samples: at 48 kHz that is 37.5 ms of noise
                // every quarter second, 12 dB above the noise between bursts, which gives the
                // dynamics something to work on.
                const float amp = n % 12000 < 1800 ? 0.06f : 0.015f;
                const float s = noise() * amp + (float) (0.12 * std::sin (p3) + 0.05 * (std::sin (p1) + std::sin (p2)));
                run.in0[(size_t) k] = s;
                // The right side is a scaled copy plus a little noise of its own, so the pair is
                // strongly correlated but still has a side signal.
                run.in1[(size_t) k] = 0.9f * s + 0.01f * noise();
            }
            run.feed (e);
            // Blocks 4687 to 7499 are measured: the presets' dynamics have settled by then.
            if (b == 4687)
                meter->reset();
            // Drained in each block, also before the reset, so that early audio does not wait in
            // the feed and get counted afterwards. The reset comes before the drain, so block 4687
            // itself is measured.
            meter->drain (e.loudnessFeed);
        }

        text << presets[(size_t) i].name << " " << fixed (meter->integrated, 1) << "  ";
        worst = std::max (worst, (double) meter->truePeakMax);
        // The first preset is compared with 100 instead of the starting 0.0. With -15.8 and then
        // -16.4, lowest becomes -15.8 and then -16.4.
        lowest = std::min ((double) meter->integrated, measured ? lowest : 100.0);
        highest = std::max (highest, (double) meter->integrated);
        measured = true;
    }
    run.add ("preset master (LUFS integrated): " + text);
    run.add ("preset master: rentang " + fixed (lowest, 1) + " .. " + fixed (highest, 1)
             + " LUFS (target -16), true peak terburuk " + fixed (worst, 2) + " dBTP (batas -1.0)");
}

// Levels in dB: left and side are mean squares with a floor of -120, and peak is the larger of the
// two outputs' absolute peaks.
struct MasterResult
{
    double left, side, peak;
};

// 100 Hz left and 150 Hz right at 0.25 through the master chain after `setup`; the levels of
// the left output and of the side signal and the peak over blocks 101 to 199.
MasterResult runMaster (Run& run, const std::function<void (MixerEngine&)>& setup)
{
    OwnEngine console (false);
    console.startOffline();
    auto& e = console.engine;
    stereoOnChannel0 (e, 0.0f);
    set (e.channel (0), ch::pan, 0.0f);
    e.setInsertType (e.masterInserts[0], 0, true);
    e.setInsertType (e.masterInserts[1], 0, true);
    setMaster (e, ms::compBussEnabled, 0.0f);
    setMaster (e, ms::warmVintageAnalogDrive, 0.0f);
    // Runs last, so a setup can override any of the defaults above. What it leaves alone stays the
    // same in each run, which makes the results comparable.
    setup (e);

    double phase = 0.0, left = 0.0, side = 0.0;
    float peak = 0.0f;
    for (int b = 0; b < 200; ++b)
    {
        for (int k = 0; k < kBlock; ++k)
        {
            run.in0[(size_t) k] = (float) std::sin (phase) * 0.25f;
            // The right tone is derived from the same running phase, so that phase must not be
            // wrapped at 2 pi: 1.5 times 2 pi is 3 pi, and the right signal would flip its sign at
            // each wrap.
            run.in1[(size_t) k] = (float) std::sin (1.5 * phase) * 0.25f;
            phase += kTwoPi * 100.0 / kRate;
        }
        run.feed (e);
        // The first 101 blocks let ramps and dynamics settle and are left out of the sums.
        if (b < 101)
            continue;
        for (int k = 0; k < kBlock; ++k)
        {
            const float l = run.out0[(size_t) k], r = run.out1[(size_t) k];
            const float l2 = l * l;
            left += l2;
            const float d = l - r;
            // The side signal is (l - r) / 2, hence the factor 0.25 on the square; identical
            // outputs add nothing.
            side += 0.25 * d * d;
            peak = std::max ({ peak, std::abs (l), std::abs (r) });
        }
    }
    // 25344 is 99 blocks of 256 samples and has to follow any change to the measured range. A sine
    // of 0.25 has a mean square of 0.03125, which reads -15.1 dB; the 1e-12 keeps silence at -120
    // dB.
    return { 10.0 * std::log10 (left / 25344.0 + 1e-12), 10.0 * std::log10 (side / 25344.0 + 1e-12), meterDb (peak) };
}

void masterProcessing (Run& run)
{
    // Builds a setup function for a given low gain. The gain is captured by value because the
    // returned function is called after this one has ended.
    auto eq = [] (float low) {
        return [low] (MixerEngine& e) {
            setMaster (e, { { ms::eqEnabled, 1.0f }, { ms::eqLow, low }, { ms::eqLowMid, 0.0f },
                           { ms::eqHighMid, 0.0f }, { ms::eqHigh, 0.0f }, { ms::imagerEnabled, 0.0f },
                           { ms::limiterEnabled, 0.0f } });
        };
    };
    // The reference run: its left level, side level and peak are the starting figures of the three
    // comparisons in the report.
    const auto flat = runMaster (run, eq (0.0f));
    const auto shelf = runMaster (run, eq (10.0f));
    const auto narrow = runMaster (run, [] (MixerEngine& e) {
        setMaster (e, { { ms::eqLow, 0.0f }, { ms::eqLowMid, 0.0f }, { ms::eqHighMid, 0.0f },
                       { ms::eqHigh, 0.0f }, { ms::imagerEnabled, 1.0f }, { ms::stereoWidth, 0.0f },
                       { ms::bassMonoFreq, 20.0f }, { ms::limiterEnabled, 0.0f } });
    });
    const auto limited = runMaster (run, [] (MixerEngine& e) {
        setMaster (e, { { ms::eqLow, 0.0f }, { ms::eqLowMid, 0.0f }, { ms::eqHighMid, 0.0f },
                       { ms::eqHigh, 0.0f }, { ms::imagerEnabled, 0.0f }, { ms::limiterCeiling, -12.0f },
                       { ms::limiterEnabled, 1.0f } });
    });

    run.add ("master EQ LOW +10 dB @100 Hz: " + fixed (flat.left, 1) + " -> " + fixed (shelf.left, 1)
             + " dB; IMAGER width 0%: side " + fixed (flat.side, 1) + " -> " + fixed (narrow.side, 1)
             + " dB; LIMIT ceiling -12: peak " + fixed (flat.peak, 1) + " -> " + fixed (limited.peak, 1) + " dBFS");
}
} // namespace

void checksRemoteToMaster (Run& run, KeptConsoles& kept)
{
    webRemote (run);
    // Releases the consoles earlier checks left in `kept`; the checks that follow build their own
    // and do not use it.
    kept.tearDown();
    builtInSounds (run);
    masterPresetLoudness (run);
    masterProcessing (run);
}

} // namespace vx::selftest
