#pragma once
// Small effect objects, a minimal hosted plug-in and helpers that the engine tests share.

#include "engine/MixerEngine.h"
#include "support/TestPlugin.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

namespace vxtest
{

using Engine = vx::MixerEngine;

// An effect object whose processing a test chooses; it can report a latency, stands for any
// catalogue type and counts the resets the engine asks for.
struct LambdaEffect : vx::Effect
{
    using Fn = std::function<void (float* l, float* r, int n, const float* p, const float* kl, const float* kr,
                                   const vx::FxContext& ctx)>;
    explicit LambdaEffect (Fn f = {}, int latencySamples = 0) : fn (std::move (f)), lat (latencySamples) {}
    void prepare (double, int) override {}
    void process (float* l, float* r, int n, const float* p, const float* kl, const float* kr,
                  const vx::FxContext& ctx) override
    {
        if (fn)
            fn (l, r, n, p, kl, kr, ctx);
    }
    int latency() const override { return lat; }
    void reset() noexcept override
    {
        ++resets;
        if (onReset)
            onReset();
    }

    Fn fn;
    std::function<void()> onReset;
    int lat = 0;
    int resets = 0;
};

// Puts an effect object into a slot as the given catalogue type; returns the object.
inline LambdaEffect& putEffect (vx::MixerEngine::InsertSlot& slot, int type, LambdaEffect::Fn fn = {}, int latency = 0)
{
    auto fx = std::make_unique<LambdaEffect> (std::move (fn), latency);
    auto& ref = *fx;
    slot.effect = std::move (fx);
    slot.type = type;
    slot.on = true;
    return ref;
}

// Takes the strip's colouring out: no drive, no filters, no EQ. What remains is gain, the
// chain the test switches on, and pan / fader.
inline void neutralStrip (vx::MixerEngine& e, vx::MixerEngine::Channel& c)
{
    e.masterRack.setClamped (vx::ms::warmVintageAnalogDrive, 0.0f);
    c.params.setClamped (vx::ch::hpf, 0.0f);
    c.params.setClamped (vx::ch::eqEnabled, 0.0f);
}

// Takes the master chain's colouring out; the limiter runs without look-ahead so that the
// program is the master mix itself.
inline void neutralMaster (vx::MixerEngine& e)
{
    auto& m = e.masterRack;
    m.setClamped (vx::ms::warmVintageAnalogDrive, 0.0f);
    m.setClamped (vx::ms::eqEnabled, 0.0f);
    m.setClamped (vx::ms::compBussEnabled, 0.0f);
    m.setClamped (vx::ms::imagerEnabled, 0.0f);
    m.setClamped (vx::ms::limiterEnabled, 1.0f);
    m.setClamped (vx::ms::limiterCeiling, 0.0f);
    m.setClamped (vx::ms::liveMode, 1.0f);
}

// Runs stage A on a channel from given input samples (right empty = mono source).
inline void runStageA (vx::MixerEngine& e, vx::MixerEngine::Channel& c, const std::vector<float>& left,
                       const std::vector<float>& right = {})
{
    c.inL = left.data();
    c.inR = right.empty() ? nullptr : right.data();
    e.stageA (c, (int) left.size(), e.threads[0]);
}

inline std::vector<float> samples (const float* p, int n) { return std::vector<float> (p, p + n); }
inline std::vector<float> leftOut (const vx::MixerEngine::Channel& c, int n) { return samples (c.buffer.getReadPointer (0), n); }
inline std::vector<float> rightOut (const vx::MixerEngine::Channel& c, int n) { return samples (c.buffer.getReadPointer (1), n); }

inline std::vector<float> sine (int n, float amplitude, float hz, double rate = 48000.0, long offset = 0)
{
    std::vector<float> v ((size_t) n);
    for (int i = 0; i < n; ++i)
        v[(size_t) i] = amplitude * (float) std::sin (2.0 * 3.14159265358979 * hz * (double) (i + offset) / rate);
    return v;
}

inline float rms (const std::vector<float>& v, size_t from = 0)
{
    double s = 0.0;
    for (size_t i = from; i < v.size(); ++i)
        s += (double) v[i] * v[i];
    return (float) std::sqrt (s / (double) std::max<size_t> (1, v.size() - from));
}

// For an effect that holds a block open while the test changes the engine from another thread:
// waits until `done` is set, or at most `limitMs` when the change itself waits for the block.
inline void holdBlockUntil (const std::atomic<bool>& done, int limitMs = 300)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds (limitMs);
    while (! done && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
}

// A device block: input and output channel storage with the pointer arrays the callback takes.
struct DeviceBlock
{
    DeviceBlock (int numIns, int numOuts, int n)
        : in ((size_t) numIns, std::vector<float> ((size_t) n, 0.0f)), out ((size_t) numOuts, std::vector<float> ((size_t) n, 0.0f))
    {
        for (auto& v : in) inPtr.push_back (v.data());
        for (auto& v : out) outPtr.push_back (v.data());
    }
    void run (vx::MixerEngine& e)
    {
        const juce::AudioIODeviceCallbackContext ctx {};
        e.audioDeviceIOCallbackWithContext (inPtr.data(), (int) inPtr.size(), outPtr.data(), (int) outPtr.size(),
                                            (int) (in.empty() ? out[0].size() : in[0].size()), ctx);
    }
    std::vector<std::vector<float>> in, out;
    std::vector<const float*> inPtr;
    std::vector<float*> outPtr;
};

// A prepared engine on a device with 4 inputs and 8 outputs, neutral strips and master, the
// centre at full level, channel k taking device input k. Tests set levels on the inputs.
struct Console
{
    explicit Console (int n, int channels = 2) : device (4, 8, n)
    {
        e.prepare (48000.0, n);
        neutralMaster (e);
        e.masterRack.setClamped (vx::ms::panLaw, 0.0f);
        for (int i = 0; i < channels; ++i)
        {
            neutralStrip (e, e.channel (i));
            e.channel (i).params.setClamped (vx::ch::inputCh, (float) i);
        }
        for (int i = channels; i < 8; ++i)
            e.channel (i).params.setClamped (vx::ch::inputCh, -1.0f);
    }
    void fill (int input, float value) { std::fill (device.in[(size_t) input].begin(), device.in[(size_t) input].end(), value); }
    // Copies into the input's own storage, which the callback's pointers address.
    void setInput (int input, const std::vector<float>& v) { std::copy (v.begin(), v.end(), device.in[(size_t) input].begin()); }
    void block() { device.run (e); }
    float out (int channel, int i) const { return device.out[(size_t) channel][(size_t) i]; }
    const std::vector<float>& outs (int channel) const { return device.out[(size_t) channel]; }

    vx::MixerEngine e;
    DeviceBlock device;
};

} // namespace vxtest
