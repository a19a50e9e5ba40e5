// One call of the engine's audio callback with signal on every input, as a fraction of the
// block's real-time budget; and one block of every insert effect on its own.
#include <benchmark/benchmark.h>

#include "effects/Effect.h"
#include "engine/MixerEngine.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iterator>
#include <random>
#include <thread>
#include <vector>

#if JUCE_LINUX
 #include <pthread.h>
 #include <sched.h>
#endif

namespace
{
constexpr double kRate = 48000.0;
constexpr int kIns = 16, kOuts = 8;

// A prepared engine with `channelsLive` channels on device inputs, each with the default strip
// and two inserts of the given types.
std::unique_ptr<vx::MixerEngine> makeEngine (int channelsLive, int n, int insertA, int insertB)
{
    auto engine = std::make_unique<vx::MixerEngine>();
    engine->prepare (kRate, n);
    engine->masterRack.setClamped (vx::ms::onAir, 1.0f);
    while (engine->numChannels.load() < channelsLive)
        engine->addChannel();
    for (int i = 0; i < channelsLive; ++i)
    {
        // Added channels start at -90 dB: back to the default so they cost what a live one costs.
        auto& c = engine->channel (i);
        c.params.setClamped (vx::ch::inputCh, (float) (i % kIns));
        c.params.setClamped (vx::ch::fader, vx::chDefs[vx::ch::fader].def);
        engine->setInsertType (c.inserts[0], insertA, true);
        engine->setInsertType (c.inserts[1], insertB, true);
    }
    return engine;
}

// Runs the callback for the benchmark's iterations with signal on every input and reports the
// time per block and its share of the block's real-time budget (n / rate seconds), in %.
// Device buffers of one block: a sine on every input.
struct DeviceBlock
{
    explicit DeviceBlock (int samples)
        : n (samples), inData (kIns, std::vector<float> ((size_t) samples)), outData (kOuts, std::vector<float> ((size_t) samples))
    {
        for (int c = 0; c < kIns; ++c)
            for (int i = 0; i < n; ++i)
                inData[(size_t) c][(size_t) i] = 0.3f * std::sin (0.01f * (float) (i + 7 * c));
        for (auto& v : inData) inPtr.push_back (v.data());
        for (auto& v : outData) outPtr.push_back (v.data());
    }

    void run (vx::MixerEngine& engine)
    {
        engine.audioDeviceIOCallbackWithContext (inPtr.data(), kIns, outPtr.data(), kOuts, n, ctx);
    }

    const int n;
    std::vector<std::vector<float>> inData, outData;
    std::vector<const float*> inPtr;
    std::vector<float*> outPtr;
    const juce::AudioIODeviceCallbackContext ctx {};
};

void measure (benchmark::State& state, vx::MixerEngine& engine, int n)
{
    DeviceBlock io (n);
    double seconds = 0.0;
    for (auto _ : state)
    {
        const auto t0 = std::chrono::steady_clock::now();
        io.run (engine);
        seconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - t0).count();
    }
    const double perBlock = seconds / (double) state.iterations();
    state.counters["block_us"] = perBlock * 1.0e6;
    state.counters["budget_pct"] = 100.0 * perBlock / (n / kRate);
}

// The default console: built-in saturator and limiter on every channel.
void runBlock (benchmark::State& state)
{
    const int n = (int) state.range (1);
    auto engine = makeEngine ((int) state.range (0), n, 1, 2);
    measure (state, *engine, n);
}

// Multi-core on, with a crew of `workers` threads put in place as the engine does it.
void startWorkers (vx::MixerEngine& engine, int workers)
{
    engine.masterRack.setClamped (vx::ms::multiCore, 1.0f);
    auto crew = engine.jobPool.makeCrew (workers);
    const juce::SpinLock::ScopedLockType sl (engine.lock);
    crew = engine.jobPool.exchange (std::move (crew));
}

// 32 channels with two heavy inserts each (denoiser and hall reverb), with the input stages
// on 0 (serial), 1, 2, 4 or 8 worker threads.
void runHeavy (benchmark::State& state)
{
    const int n = (int) state.range (0);
    const int workers = (int) state.range (1);
    auto engine = makeEngine (32, n, 16, 31);
    if (workers > 0)
        startWorkers (*engine, workers);
    measure (state, *engine, n);
}

double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// The same heavy console serial and on `workers` threads, run in alternation (16 blocks each)
// so that the drift of a shared machine falls on both alike: the median speed-up of the pool.
void runHeavyPaired (benchmark::State& state)
{
    constexpr int n = 128;
    const int workers = (int) state.range (0);
    auto serial = makeEngine (32, n, 16, 31);
    auto pooled = makeEngine (32, n, 16, 31);
    startWorkers (*pooled, workers);
    DeviceBlock io (n);
    auto batch = [&] (vx::MixerEngine& e) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int b = 0; b < 16; ++b)
            io.run (e);
        return std::chrono::duration<double> (std::chrono::steady_clock::now() - t0).count();
    };
    std::vector<double> ratios, ts, tp;
    for (auto _ : state)
    {
        const double a = batch (*serial), b = batch (*pooled);
        ratios.push_back (a / b);
        ts.push_back (a / 16.0e-6);
        tp.push_back (b / 16.0e-6);
    }
    state.counters["speedup"] = median (ratios);
    state.counters["serial_us"] = median (ts);
    state.counters["pooled_us"] = median (tp);
}

#if JUCE_LINUX
// The same comparison with the machine's core-to-core differences taken out. On a virtual
// machine one core can run the same serial block at half the speed of another, and the speed
// of each moves from minute to minute, so a serial run on one core against a pool on five
// measures the cores as much as the pool. Here the audio thread and the 4 workers are pinned
// to five cores, and the serial reference is the same console run on each of those five cores
// in turn, in alternation with the pooled blocks: the speed-up of the pool over one of its own
// cores, on average.
bool pinThread (pthread_t thread, int cpu)
{
    cpu_set_t set;
    CPU_ZERO (&set);
    CPU_SET (cpu, &set);
    return pthread_setaffinity_np (thread, sizeof (set), &set) == 0;
}

void runHeavyPinned (benchmark::State& state)
{
    constexpr int n = 128, kBlocks = 8, kSerialBlocks = 2;
    const int workers = (int) state.range (0);
    cpu_set_t allowed;
    CPU_ZERO (&allowed);
    sched_getaffinity (0, sizeof (allowed), &allowed);
    std::vector<int> cpus;
    for (int c = 0; c < CPU_SETSIZE && (int) cpus.size() < workers + 1; ++c)
        if (CPU_ISSET (c, &allowed))
            cpus.push_back (c);
    if ((int) cpus.size() < workers + 1)
    {
        state.SkipWithError ("fewer cores than threads");
        return;
    }
    auto serial = makeEngine (32, n, 16, 31);
    auto pooled = makeEngine (32, n, 16, 31);
    startWorkers (*pooled, workers);
    const auto* crew = pooled->jobPool.current();
    if (crew == nullptr || crew->size() != workers)
    {
        state.SkipWithError ("workers did not start");
        return;
    }
    for (int i = 0; i < workers; ++i)
        pinThread ((pthread_t) crew->worker (i).getThreadId(), cpus[(size_t) i + 1]);
    const pthread_t self = pthread_self();

    DeviceBlock io (n);
    auto timed = [&] (vx::MixerEngine& e) {
        const auto t0 = std::chrono::steady_clock::now();
        io.run (e);
        return std::chrono::duration<double> (std::chrono::steady_clock::now() - t0).count();
    };
    std::vector<double> ratios, ts, tp;
    for (auto _ : state)
    {
        pinThread (self, cpus[0]);
        double pooledSum = 0.0;
        for (int b = 0; b < kBlocks; ++b)
            pooledSum += timed (*pooled);
        double serialSum = 0.0;
        for (int cpu : cpus)
        {
            pinThread (self, cpu);
            // The worker on this core watches for a next batch for a moment: let it sleep
            // first. The first block on a core warms it and is not counted.
            std::this_thread::sleep_for (std::chrono::microseconds (500));
            timed (*serial);
            for (int b = 0; b < kSerialBlocks; ++b)
                serialSum += timed (*serial);
        }
        const double s = serialSum / (double) (cpus.size() * kSerialBlocks), p = pooledSum / kBlocks;
        ratios.push_back (s / p);
        ts.push_back (s * 1.0e6);
        tp.push_back (p * 1.0e6);
    }
    pthread_setaffinity_np (self, sizeof (allowed), &allowed);
    state.counters["speedup"] = median (ratios);
    state.counters["serial_us"] = median (ts);
    state.counters["pooled_us"] = median (tp);
}
#endif

// Four seconds of speech-like noise: syllables at about 4 Hz with a pause every two seconds over
// a -60 dB room floor, darkened like a voice, so that gates open and close and compressors act.
std::vector<float> speechLikeNoise (int n, unsigned seed)
{
    std::mt19937 gen (seed);
    std::uniform_real_distribution<float> u (-1.0f, 1.0f);
    std::vector<float> v ((size_t) n);
    float low = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        const double t = i / kRate;
        const double syllable = std::sin (2.0 * 3.14159265358979 * 4.0 * t);
        const bool pause = std::fmod (t, 2.0) > 1.6;
        const float env = pause ? 0.0f : (float) (syllable * syllable);
        low += 0.2f * (u (gen) - low);
        v[(size_t) i] = 0.6f * env * low + 0.001f * u (gen);
    }
    return v;
}

// One parameter of a catalogue row changed from its default.
struct FxSetting
{
    int param = -1; // none
    float value = 0.0f;
};

// One insert effect of class `id` with its catalogue defaults (and `setting` applied), fed block
// after block of speech-like noise, its own input as key signal; reports ns per stereo sample.
void measureEffect (benchmark::State& state, int id, FxSetting setting)
{
    constexpr int n = 128, length = 4 * 48000;
    auto fx = vx::createEffect (id);
    fx->prepare (kRate, n);
    float params[vx::kFxSlotParams] = {};
    const auto& row = vx::fxRow (id);
    for (size_t i = 0; i < row.params.size() && i < (size_t) vx::kFxSlotParams; ++i)
        params[i] = row.params[i].def;
    if (setting.param >= 0)
        params[setting.param] = setting.value;
    vx::FxContext ctx;
    ctx.sampleRate = kRate;
    juce::AudioBuffer<float> router (16, n);
    ctx.router = &router;

    const auto srcL = speechLikeNoise (length, 1), srcR = speechLikeNoise (length, 2);
    std::vector<float> left ((size_t) n), right ((size_t) n);
    int at = 0;
    double seconds = 0.0;
    for (auto _ : state)
    {
        std::copy_n (srcL.begin() + at, n, left.begin());
        std::copy_n (srcR.begin() + at, n, right.begin());
        at = (at + n) % (length - n);
        const auto t0 = std::chrono::steady_clock::now();
        fx->process (left.data(), right.data(), n, params, left.data(), right.data(), ctx);
        seconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - t0).count();
        benchmark::DoNotOptimize (left.data());
    }
    state.counters["ns_per_sample"] = 1.0e9 * seconds / ((double) state.iterations() * n);
}

void runEffect (benchmark::State& state)
{
    measureEffect (state, (int) state.range (0), {});
}

// Settings whose work the defaults leave out: the transposer's default shift of 0 passes audio
// untouched, the shelves of the master bus are flat, the echo's tape wow and ping-pong, the
// chorus's fourth voice and the plate's shimmer are off.
struct FxVariant
{
    int id;
    FxSetting setting;
    const char* what;
};
constexpr FxVariant kFxVariants[] = {
    { 22, { 0, 7.0f }, "transposer +7 st" },
    { 30, { 3, 40.0f }, "plate shimmer 40 %" },
    { 34, { 4, 1.0f }, "echo tape" },
    { 34, { 4, 2.0f }, "echo ping-pong" },
    { 45, { 2, 2.0f }, "chorus 4 voices" },
    { 54, { 0, 3.0f }, "master bus low +3 dB" },
};

void runEffectVariant (benchmark::State& state)
{
    const auto& v = kFxVariants[(size_t) state.range (0)];
    state.SetLabel (v.what);
    measureEffect (state, v.id, v.setting);
}

// The master limiter's look-ahead minimum per sample, ns per sample: the scan of the whole
// ring after each write (method 0, how the limiter worked before) against the sliding-window
// queue (method 1), over 1.5 ms of look-ahead at 48 and 192 kHz (72 and 288 samples).
void runLookaheadMinimum (benchmark::State& state)
{
    const int method = (int) state.range (0);
    const int length = (int) state.range (1);
    constexpr int n = 128;
    const auto signal = speechLikeNoise (48000, 3);
    std::vector<float> demand (signal.size());
    for (size_t i = 0; i < signal.size(); ++i)
    {
        const float peak = 4.0f * std::abs (signal[i]);
        demand[i] = peak > 0.5f ? 0.5f / peak : 1.0f; // ceiling / peak, as the limiter demands
    }
    std::vector<float> ring ((size_t) length, 1.0f);
    vx::SlidingMinimum window;
    window.prepare (length);
    int index = 0;
    size_t at = 0;
    float sum = 0.0f;
    double seconds = 0.0;
    for (auto _ : state)
    {
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < n; ++i, at = at + 1 < demand.size() ? at + 1 : 0)
        {
            if (method == 0)
            {
                ring[(size_t) index] = demand[at];
                index = index + 1 < length ? index + 1 : 0;
                sum += std::min (1.0f, juce::FloatVectorOperations::findMinimum (ring.data(), length));
            }
            else
                sum += window.push (demand[at]);
        }
        seconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - t0).count();
    }
    benchmark::DoNotOptimize (sum);
    state.counters["ns_per_sample"] = 1.0e9 * seconds / ((double) state.iterations() * n);
}
} // namespace

BENCHMARK (runLookaheadMinimum)->ArgNames ({ "method", "length" })->ArgsProduct ({ { 0, 1 }, { 72, 288 } })
    ->UseRealTime();

BENCHMARK (runEffect)->ArgName ("id")->DenseRange (8, 54)->UseRealTime();
BENCHMARK (runEffectVariant)->ArgName ("variant")->DenseRange (0, (int) std::size (kFxVariants) - 1)->UseRealTime();

BENCHMARK (runBlock)->ArgNames ({ "channels", "block" })->Args ({ 8, 128 })->Args ({ 8, 512 })
    ->Args ({ 32, 128 })->Args ({ 32, 512 })->Unit (benchmark::kMicrosecond)->UseRealTime();

BENCHMARK (runHeavy)->ArgNames ({ "block", "workers" })->ArgsProduct ({ { 128, 512 }, { 0, 1, 2, 4, 8 } })
    ->Unit (benchmark::kMicrosecond)->UseRealTime();

BENCHMARK (runHeavyPaired)->ArgName ("workers")->Arg (4)->Unit (benchmark::kMillisecond)->UseRealTime();
#if JUCE_LINUX
BENCHMARK (runHeavyPinned)->ArgName ("workers")->Arg (2)->Arg (4)->Arg (8)->Unit (benchmark::kMillisecond)->UseRealTime();
#endif

BENCHMARK_MAIN();
