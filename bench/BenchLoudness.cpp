// The loudness feed's work on one device block of the master output.
#include <benchmark/benchmark.h>

#include "engine/Loudness.h"

#include <cmath>
#include <vector>

namespace
{
// One feed processes the same two sines repeatedly, so its state carries over between iterations.
void loudnessFeed (benchmark::State& state)
{
    const int n = (int) state.range (0);
    const double rate = (double) state.range (1);
    std::vector<float> left ((size_t) n), right ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        left[(size_t) i] = 0.5f * std::sin (0.37f * (float) i);
        right[(size_t) i] = 0.4f * std::sin (0.11f * (float) i + 1.0f);
    }
    vx::LoudnessFeed feed;
    feed.prepare (rate);
    for (auto _ : state)
    {
        feed.process (left.data(), right.data(), n);
        // No other reader empties the ring here, so the loop discards its contents once more than
        // 1000 are ready; that time counts in the result.
        if (feed.ring.numReady() > 1000)
            feed.ring.read (4096, [] (const float*, int) {});
    }
    // An item is one stereo frame: 4.8 million items per second at 48000 Hz means 100 times real
    // time.
    state.SetItemsProcessed ((int64_t) state.iterations() * n);
}
} // namespace

BENCHMARK (loudnessFeed)->ArgNames ({ "block", "rate" })->Args ({ 128, 48000 })->Args ({ 512, 48000 })
    ->Args ({ 512, 44100 })->Args ({ 512, 96000 })->Unit (benchmark::kMicrosecond);
