// Checks 5 to 8: the master ducker on a console of its own, a loudness feed against the
// BS.1770 reference tone, the first engine's delay compensation after checks 1 to 4, and its
// multitrack recording into a temporary folder.

#include "selftest/SelfTest.h"
#include "selftest/SelfTestRun.h"

#include <vector>

namespace vx::selftest
{

namespace
{
// A microphone tone of amplitude `mic` on input 0 over a 220 Hz music tone on input 1, for
// `blocks` blocks, both from the run's sine phase.
void micOverMusic (Run& run, MixerEngine& e, int blocks, float mic)
{
    for (int b = 0; b < blocks; ++b)
    {
        for (int i = 0; i < kBlock; ++i)
        {
            const double p = run.nextPhase();
            run.in0[(size_t) i] = (float) std::sin (p) * mic;
            run.in1[(size_t) i] = (float) std::sin (0.5 * p) * 0.1f;
        }
        run.feed (e);
    }
}

void ducking (Run& run, MixerEngine& e)
{
    auto& mic = e.channel (0);
    set (mic, ch::inputCh, 0.0f);
    set (mic, ch::duckKey, 1.0f);
    auto& music = e.channel (1);
    set (music, ch::inputCh, 1.0f);
    set (music, ch::duckTarget, 1.0f);
    set (music, ch::fader, 0.0f);
    setMaster (e, ms::duckEnabled, 1.0f);
    setMaster (e, ms::duckAmount, 12.0f);

    micOverMusic (run, e, 300, 0.0f);
    const float silent = e.duckGainDb.load();
    micOverMusic (run, e, 300, 0.2f);
    const float speaking = e.duckGainDb.load();
    micOverMusic (run, e, 300, 0.0f);
    const float released = e.duckGainDb.load();

    run.add ("ducking: mic diam " + fixed (silent, 1) + " dB, mic bicara " + fixed (speaking, 1)
             + " dB, setelah release " + fixed (released, 1) + " dB");
}

void loudnessReference (Run& run)
{
    constexpr int kLength = 4800; // one 100 ms block
    constexpr double kStep = 0.1308996938995747; // 2 pi * 1000 / 48000

    auto feed = std::make_unique<LoudnessFeed>();
    feed->prepare (kRate);
    std::vector<float> left ((size_t) kLength), right ((size_t) kLength);
    double theta = 0.0;
    for (int block = 0; block < 40; ++block)
    {
        for (int i = 0; i < kLength; ++i)
        {
            left[(size_t) i] = right[(size_t) i] = (float) std::sin (theta) * 0.1f;
            theta += kStep;
        }
        feed->process (left.data(), right.data(), kLength);
    }

    // Ungated: the mean of the values from the read position up to the end of the storage.
    double sum = 0.0;
    int count = 0;
    bool firstRun = true;
    feed->ring.read (LoudnessRing::capacity(), [&] (const float* values, int n) {
        if (firstRun)
            for (int i = 0; i < n; ++i)
                sum += values[i];
        count += firstRun ? n : 0;
        firstRun = false;
    });
    const double mean = sum / (count > 0 ? count : 1);
    const double loudness = 10.0 * std::log10 (mean) - 0.691;
    const double truePeak = meterDb (feed->truePeak.load());

    run.add ("LUFS: sinus 1 kHz -20 dBFS stereo = " + fixed (loudness, 2) + " LUFS (referensi ITU: -20.0 +- 0.1), true peak "
             + fixed (truePeak, 2) + " dBTP");
}

void delayCompensation (Run& run)
{
    run.add ("PDC: latency maksimum " + whole (run.engine.pdcLatency.load()) + " smp (AUDelay = 0 latency)");
}

void multitrack (Run& run)
{
    const auto folder = tempItem ("vx-multitrack-test");
    removeItem (folder);

    auto& e = run.engine;
    set (e.channel (0), ch::inputCh, 0.0f);
    set (e.channel (1), ch::inputCh, 0.0f);
    const bool started = e.startMultitrack (folder);
    for (int b = 0; b < 100; ++b)
    {
        run.sineBlock (0.1f);
        run.feed (e);
    }
    // Writers leave the channels under the engine lock and close their files afterwards.
    e.stopMultitrack();

    const auto files = folder.findChildFiles (juce::File::findFiles, false, "*.wav");
    juce::String list;
    for (const auto& f : files)
        list << f.getFileName() << " (" << whole (f.getSize() / 1024) << " KB) ";
    run.add ("multitrack: " + juce::String (started ? "ok " : "gagal ") + whole (files.size()) + " file: " + list);

    removeItem (folder);
}
} // namespace

void checksDuckingToMultitrack (Run& run)
{
    {
        OwnEngine second (false);
        second.startOffline();
        ducking (run, second.engine);
        loudnessReference (run);
    }
    delayCompensation (run);
    multitrack (run);
}

} // namespace vx::selftest
