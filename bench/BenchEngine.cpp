// One call of the engine's audio callback with signal on every input, as a fraction of the
// block's real-time budget.
#include <benchmark/benchmark.h>

#include "engine/MixerEngine.h"

#include <chrono>
#include <cmath>
#include <vector>

namespace
{
void runBlock (benchmark::State& state)
{
    const int channelsLive = (int) state.range (0);
    const int n = (int) state.range (1);
    constexpr double rate = 48000.0;
    constexpr int ins = 16, outs = 8;

    auto engine = std::make_unique<vx::MixerEngine>();
    engine->prepare (rate, n);
    while (engine->numChannels.load() < channelsLive)
        engine->addChannel();
    for (int i = 0; i < channelsLive; ++i)
    {
        // The default strip on a device input; added channels start at -90 dB, so their
        // faders go back to the default to cost what a live channel costs.
        auto& c = engine->channel (i);
        c.params.setClamped (vx::ch::inputCh, (float) (i % ins));
        c.params.setClamped (vx::ch::fader, vx::chDefs[vx::ch::fader].def);
        engine->setInsertType (c.inserts[0], 1, true);
        engine->setInsertType (c.inserts[1], 2, true);
    }

    std::vector<std::vector<float>> inData (ins, std::vector<float> ((size_t) n));
    for (int c = 0; c < ins; ++c)
        for (int i = 0; i < n; ++i)
            inData[(size_t) c][(size_t) i] = 0.3f * std::sin (0.01f * (float) (i + 7 * c));
    std::vector<std::vector<float>> outData (outs, std::vector<float> ((size_t) n));
    std::vector<const float*> inPtr;
    std::vector<float*> outPtr;
    for (auto& v : inData) inPtr.push_back (v.data());
    for (auto& v : outData) outPtr.push_back (v.data());

    const juce::AudioIODeviceCallbackContext ctx {};
    double seconds = 0.0;
    for (auto _ : state)
    {
        const auto t0 = std::chrono::steady_clock::now();
        engine->audioDeviceIOCallbackWithContext (inPtr.data(), ins, outPtr.data(), outs, n, ctx);
        seconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - t0).count();
    }

    // Share of the block's real-time budget (n / rate seconds) that one block takes, in %.
    const double budgetSec = n / rate;
    const double perBlock = seconds / (double) state.iterations();
    state.counters["block_us"] = perBlock * 1.0e6;
    state.counters["budget_pct"] = 100.0 * perBlock / budgetSec;
}
} // namespace

BENCHMARK (runBlock)->ArgNames ({ "channels", "block" })->Args ({ 8, 128 })->Args ({ 8, 512 })
    ->Args ({ 32, 128 })->Args ({ 32, 512 })->Unit (benchmark::kMicrosecond)->UseRealTime();

BENCHMARK_MAIN();
