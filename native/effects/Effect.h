#pragma once
// Insert-effect interface, the catalogue of the 55 insert types and the factory.

#include <juce_audio_basics/juce_audio_basics.h>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

namespace vx
{

// Per-block context handed to every effect object; the engine fills it at the start of a block.
struct FxContext
{
    double sampleRate = 48000.0;
    float tempo = 120.0f;
    int transpose = 0;
    bool liveMode = false;
    juce::AudioBuffer<float>* router = nullptr; // output-router bus (type 44)
};

class Effect
{
public:
    virtual ~Effect() = default;

    // Fixes the sample rate, sizes buffers and resets the processing state. Runs on the message
    // thread while the object is outside the graph.
    virtual void prepare (double sampleRate, int maxBlock) = 0;

    // Processes n samples in place. `params` holds the slot's eight values in catalogue order;
    // scLeft/scRight carry the key signal (own input when no source is selected).
    // Never allocates, locks or makes system calls.
    virtual void process (float* left, float* right, int n, const float* params,
                          const float* scLeft, const float* scRight, const FxContext& ctx) = 0;

    // Processing delay in samples that the engine compensates.
    virtual int latency() const { return 0; }

    // Clears the processing state (filters, envelopes, delay lines) without allocating, keeping
    // the prepared rate and sizes. The engine calls it on the audio thread after non-finite
    // samples passed through the effect, so that the next clean block comes out clean.
    virtual void reset() noexcept {}

    // What the effect wants shown beside its controls; written by process only.
    std::atomic<float> readout { 0.0f };

protected:
    void setReadout (float value) noexcept { readout.exchange (value); }
};

enum FxUnit
{
    kUnitNumber = 0, kUnitDb = 1, kUnitPercent = 2, kUnitMs = 3, kUnitHz = 4, kUnitChoice = 5,
    kUnitSemitones = 6, kUnitSeconds = 7, kUnitRatio = 8, kUnitSwitch = 9, kUnitLufs = 10, kUnitCents = 11
};

struct FxParam
{
    const char* label;
    float min;
    float max;
    float def;
    int unit;
    const char* choices; // "A|B|C" for unit 5, else null
    bool log;
};

struct FxDef
{
    int id;
    const char* key;
    const char* name;
    const char* category;
    int primaryParam;
    bool sidechain;
    std::vector<FxParam> params;
    const char* description;
};

constexpr int kNumFxTypes = 55;
constexpr int kFxSlotParams = 8;

// The 55 rows, ids 0..54 in order; built once, never changed.
const std::vector<FxDef>& fxCatalog();

// Row lookup by id: the first row whose id matches, else row 0.
const FxDef& fxRow (int id);

// Row lookup by key; null when no row has it.
const FxDef* fxRowByKey (const juce::String& key);

// A value as parameter row `p` allows it: clamped into [min, max]; a NaN or an infinity is no
// value and gives the row's default.
inline float clampFxParam (const FxParam& p, float value) noexcept
{
    if (! std::isfinite (value))
        return p.def;
    return value < p.min ? p.min : (value > p.max ? p.max : value);
}

// The slot's eight values as the effect of `row` reads them: each clamped by its own row, so that
// no value another type left behind reaches the effect. Values past the row's count are handed
// on as they are; no effect reads them.
inline void clampFxParams (const FxDef& row, const float* values, float* out) noexcept
{
    const int count = std::min ((int) row.params.size(), kFxSlotParams);
    for (int i = 0; i < kFxSlotParams; ++i)
        out[i] = i < count ? clampFxParam (row.params[(size_t) i], values[i]) : values[i];
}

// A value of parameter row `p` shown in its unit ("-6.0 dB", "3.2k", "ON", ...).
juce::String formatFxValue (const FxParam& p, float value);

// A new effect object for ids 8..54, at rest; null for every other id. Call prepare first.
std::unique_ptr<Effect> createEffect (int id);

} // namespace vx
