// What decoding outside files in a child process costs: loading a ten-minute file whole (as pads
// do), and the player's audio-thread time per block streaming from the decoder process, beside
// the in-process JUCE reader the player used before.
#include <benchmark/benchmark.h>

#include "engine/MixerEngine.h"
#include "engine/SafeDecoder.h"

#include <chrono>
#include <cmath>
#include <thread>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 128;

// A ten-minute stereo file of the given format ("wav" or "flac"), written once per run.
juce::File tenMinuteFile (const juce::String& format)
{
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("vx-bench-ten-minutes." + format);
    if (file.existsAsFile())
        return file;
    std::unique_ptr<juce::AudioFormat> f;
    if (format == "wav")
        f = std::make_unique<juce::WavAudioFormat>();
    else
        f = std::make_unique<juce::FlacAudioFormat>();
    auto out = file.createOutputStream();
    std::unique_ptr<juce::AudioFormatWriter> w (f->createWriterFor (out.get(), kRate, 2, 16, {}, 0));
    out.release();
    juce::AudioBuffer<float> b (2, 48000);
    for (int second = 0; second < 600; ++second)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < b.getNumSamples(); ++i)
                b.setSample (ch, i, 0.4f * (float) std::sin (0.013 * (i + 48000 * second) * (1 + ch)) + 0.01f * (float) ((i * 7919) % 101) / 101.0f);
        w->writeFromAudioSampleBuffer (b, 0, b.getNumSamples());
    }
    return file;
}

void loadWhole (benchmark::State& state, const char* format)
{
    const auto file = tenMinuteFile (format);
    for (auto _ : state)
    {
        auto d = vx::decodeWholeFile (file, 2, 600);
        if (d.error.isNotEmpty() || d.audio.getNumSamples() != 600 * (int) kRate)
            state.SkipWithError (d.detail.toRawUTF8());
        benchmark::DoNotOptimize (d.audio.getReadPointer (0));
    }
}

// The same file read whole in this process by JUCE's reader, for comparison.
void loadWholeInProcess (benchmark::State& state, const char* format)
{
    const auto file = tenMinuteFile (format);
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    for (auto _ : state)
    {
        std::unique_ptr<juce::AudioFormatReader> r (formats.createReaderFor (file));
        juce::AudioBuffer<float> b (2, (int) r->lengthInSamples);
        r->read (&b, 0, b.getNumSamples(), 0, true, true);
        benchmark::DoNotOptimize (b.getReadPointer (0));
    }
}

// The player's step of the callback while a file plays, paced at the block rate so that the
// read-ahead works as it does on air; only the audio thread's time is counted.
void playerBlock (benchmark::State& state, bool throughDecoder)
{
    vx::MixerEngine engine;
    engine.prepare (kRate, kBlock);
    const auto file = tenMinuteFile ("flac");
    if (throughDecoder)
    {
        engine.loadPlayerFile (file);
    }
    else
    {
        // What the player did before: JUCE's reader in this process.
        engine.player.load (std::unique_ptr<juce::AudioFormatReader> (engine.formatManager.createReaderFor (file)));
    }
    // The callback's part on a thread of its own, as in the program.
    std::atomic<bool> stopAudio { false };
    double seconds = 0.0, worst = 0.0;
    std::int64_t blocks = 0;
    std::thread audio ([&] {
        auto next = std::chrono::steady_clock::now();
        while (! stopAudio.load())
        {
            const auto t0 = std::chrono::steady_clock::now();
            engine.renderPlayer (kBlock);
            const double s = std::chrono::duration<double> (std::chrono::steady_clock::now() - t0).count();
            seconds += s;
            worst = std::max (worst, s);
            ++blocks;
            next += std::chrono::microseconds ((int) (1.0e6 * kBlock / kRate));
            std::this_thread::sleep_until (next);
        }
    });
    engine.playerPlay (true);
    for (auto _ : state)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    stopAudio.store (true);
    audio.join();
    engine.playerPlay (false);
    state.counters["block_us"] = 1.0e6 * seconds / (double) std::max<std::int64_t> (1, blocks);
    state.counters["worst_us"] = 1.0e6 * worst;
    state.counters["blocks"] = (double) blocks;
}
} // namespace

BENCHMARK_CAPTURE (loadWhole, wav, "wav")->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (3);
BENCHMARK_CAPTURE (loadWhole, flac, "flac")->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (3);
BENCHMARK_CAPTURE (loadWholeInProcess, wav, "wav")->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (3);
BENCHMARK_CAPTURE (loadWholeInProcess, flac, "flac")->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (3);
BENCHMARK_CAPTURE (playerBlock, decoderProcess, true)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (5000);
BENCHMARK_CAPTURE (playerBlock, inProcessReader, false)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (5000);

BENCHMARK_MAIN();
