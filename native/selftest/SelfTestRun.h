#pragma once
// What every self-test check shares: the run's result lines, the first engine set, the four
// test buffers and the test sine's phase, the ways a block is fed and measured, the number
// texts of the report and the temporary files. The checks are free functions in groups (one
// file per group), called in their fixed order by SelfTest.cpp.

#include "engine/MixerEngine.h"
#include "session/PluginHost.h"
#include "session/Session.h"

#include <array>
#include <memory>

namespace vx::selftest
{

constexpr double kRate = 48000.0;
constexpr int kBlock = 256;
// 2 pi * 440 / 48000: the test sine's phase step per sample.
constexpr double kSineStep = 0.05759586531581288;

//==============================================================================
// Number texts, always with a point as the decimal separator.

// Fixed-point with `decimals` decimals.
juce::String fixed (double value, int decimals);
// The stream's general form: six significant digits, no trailing zeros (35, 12.5, 0.1).
juce::String general (double value);
// A plain decimal integer.
juce::String whole (long long value);
inline juce::String flag (bool on) { return on ? "1" : "0"; }

//==============================================================================
// Levels.

// 20 log10 (v) for a meter value above 1e-6, else -120.
double meterDb (double linear);
// 10 log10 (sum / (blocks * 256) + 1e-12) of a sum of squares over whole test blocks.
double levelOfSquares (double sumOfSquares, int blocks);
// Adds the squares of one block's samples to `sum`, each square taken in float as the level
// figures were measured.
inline void addSquares (double& sum, const std::array<float, kBlock>& block)
{
    for (const float s : block)
    {
        const float square = s * s;
        sum += square;
    }
}

// `frames` of the pads' test tone on both channels: sample n = 0.3 sin (0.05 n), about 351 Hz
// at 44.1 kHz and 382 Hz at 48 kHz.
juce::AudioBuffer<float> padTestTone (int frames);

//==============================================================================
// Parameter writes by row, clamped into the row's range as the console's writes are.

inline void set (MixerEngine::Channel& c, int row, float value) noexcept { c.params.setClamped (row, value); }
inline void setMaster (MixerEngine& e, int row, float value) noexcept { e.masterRack.setClamped (row, value); }
// "inputCh" := -1 on all 32 channels.
void disconnectInputs (MixerEngine& e);

//==============================================================================
// A console of a check's own: engine, optional plug-in host, and a session bound to both,
// with the built-in default scene loaded. Destroyed session first, then the host (after it
// wrote its known-plugin list), then the engine.
class OwnEngine
{
    std::unique_ptr<MixerEngine> enginePtr; // first: `engine` refers to it

public:
    explicit OwnEngine (bool withPluginHost);
    ~OwnEngine();

    OwnEngine (const OwnEngine&) = delete;
    OwnEngine& operator= (const OwnEngine&) = delete;

    // The usual start of a check's console: prepared at 48000 Hz / 256, on air, no channel
    // listening to any input.
    void startOffline();

    MixerEngine& engine;
    PluginHost* host() const noexcept { return pluginHost.get(); }
    Session& session() const noexcept { return *sessionPtr; }

private:
    std::unique_ptr<PluginHost> pluginHost;
    std::unique_ptr<Session> sessionPtr;
};

//==============================================================================
// The state of one run.
class Run
{
public:
    // Builds the first engine set (loaded, prepared, on air) and zeroes the test buffers.
    Run();
    // Tears the first engine set down.
    ~Run();

    Run (const Run&) = delete;
    Run& operator= (const Run&) = delete;

    void add (const juce::String& line) { lines.add (line); }

    // Writes one test-sine block of amplitude A into input buffer 0, advancing the phase.
    void sineBlock (float amplitude) noexcept;
    // The current phase, then one sample's step: for checks that make their own pairs.
    double nextPhase() noexcept
    {
        const double p = phase;
        phase += kSineStep;
        return p;
    }

    // One block through `e` with the run's two inputs and two outputs.
    void feed (MixerEngine& e);
    // One block through `e` with the run's two inputs and the given outputs.
    void feed (MixerEngine& e, float* const* outs, int numOuts);

    // N test-sine blocks of amplitude A through the first engine: the level of output 0 in dB,
    // or 999 when any of its samples was not finite.
    double outputLevel (int blocks, float amplitude);

    // Takes every hosted plug-in out of the first engine's channel slots and deletes it.
    void removeHostedPlugins();
    // "SELFTEST" and the result lines, one per line, without a final line break.
    juce::String report() const;

    juce::StringArray lines;

    OwnEngine first { true };
    MixerEngine& engine = first.engine;
    PluginHost& host = *first.host();
    Session& session = first.session();

    std::array<float, kBlock> in0 {}, in1 {}, out0 {}, out1 {};
    const float* inputs[2] { in0.data(), in1.data() };
    float* outputs[2] { out0.data(), out1.data() };

    // Descriptions that the Audio Unit lookup found; they outlive the hosted instance.
    juce::OwnedArray<juce::PluginDescription> auDescriptions;

private:
    double phase = 0.0;
};

//==============================================================================
// Temporary items "vx-*" in the system's temporary folder.

juce::File tempItem (const juce::String& name);
// Deletes a file or a whole folder; nothing when it does not exist.
void removeItem (const juce::File& item);

} // namespace vx::selftest
