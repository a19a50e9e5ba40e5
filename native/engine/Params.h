#pragma once
// Parameter model: every user-settable value of a channel, bus, the master section or the
// effect returns is one atomic float in a block, described by a constant table row.

#include <juce_core/juce_core.h>
#include <atomic>
#include <cmath>
#include <cstddef>

namespace vx
{

struct ParamDef
{
    const char* key;              // camel case; one dot means nested object + property
    float def;
    float min;
    float max;
    int kind;                     // 0 continuous, 1 toggle, 2 named choice, 3 whole number
    const char* const* choices;   // kind 2 only
    int numChoices;
};

enum ParamKind { kContinuous = 0, kToggle = 1, kChoice = 2, kWhole = 3 };

constexpr int kNumChannelParams = 95;
constexpr int kNumMasterParams = 60;
constexpr int kNumFxParams = 43;

extern const ParamDef chDefs[kNumChannelParams];
extern const ParamDef masterDefs[kNumMasterParams];
extern const ParamDef fxDefs[kNumFxParams];

// Send destinations, subdivisions and harmony intervals, by index.
extern const char* const kSendDestNames[8];
extern const char* const kSubdivs[9];
extern const char* const kIntervals[13];

// Row indexes of the channel table, for the stages that read them.
namespace ch
{
enum : int
{
    gain = 0, polarity, hpf, hpfFreq, lpf, lpfFreq, gateEnabled, gateThreshold, gateRange, gateAttack,
    gateHold, gateRelease, eqEnabled, eqLow, eqMid, eqMidFreq, eqHigh, compEnabled, compThreshold,
    compRatio, compAttack, compRelease, compMakeup, deessEnabled, deessFreq, deessThreshold, deessRange,
    pan, fader, mute, solo, safe, reverbSend, delaySend, harmSend, chorusSend, monSend,
    sendPreRev, sendPreDly, sendPreHarm, sendPreCho, sendMuteRev, sendMuteDly, sendMuteHarm, sendMuteCho,
    output, recEnable, inputCh, inputStereo, duckKey, duckTarget,
    send0Dest = 51, // send k: dest 51 + 4k, level 52 + 4k, pre 53 + 4k, mute 54 + 4k
    outMaster = 83, outGrpA, outGrpB, directOut, vca, syncDelay, pdcBypass, panMode, width, meterSrc,
    numInserts, numSends
};
constexpr int sendDest (int k) noexcept { return 51 + 4 * k; }
constexpr int sendLevel (int k) noexcept { return 52 + 4 * k; }
constexpr int sendPre (int k) noexcept { return 53 + 4 * k; }
constexpr int sendMute (int k) noexcept { return 54 + 4 * k; }
} // namespace ch

// Row indexes of the master table.
namespace ms
{
enum : int
{
    eqEnabled = 0, eqLow, eqLowMid, eqHighMid, eqHigh, compBussEnabled, compThreshold, compRatio,
    compAttack, compRelease, compMakeup, imagerEnabled, stereoWidth, bassMonoFreq, limiterEnabled,
    limiterCeiling, limiterRelease, masterFader, dim, mono, warmVintageAnalogDrive, onAir,
    monitorSource, soloMode, progOut, monOut, grpAFader, grpAMute, grpBFader, grpBMute, recSource,
    duckEnabled, duckThreshold, duckAmount, duckAttack, duckRelease, multitrack, pdcEnabled,
    lufsTarget, vca1Fader, vca1Mute, vca2Fader, vca2Mute, vca3Fader, vca3Mute, vca4Fader, vca4Mute,
    liveMode, multiCore, playerOut, playerGain, playerLoop, retroSource, panLaw, talkOn, talkInput,
    talkLevel, talkDim, talkToMon, talkOut
};
constexpr int vcaFader (int group1to4) noexcept { return vca1Fader + 2 * (group1to4 - 1); }
constexpr int vcaMute (int group1to4) noexcept { return vca1Mute + 2 * (group1to4 - 1); }
} // namespace ms

// Row indexes of the effect-return table.
namespace fx
{
enum : int
{
    reverbEnabled = 0, reverbType, reverbDecayTime, reverbPreDelay, reverbDamping, reverbMix,
    reverbReturnFader, reverbPan, reverbLowCut, reverbHighCut,
    delayEnabled, delayMode, delayTimeMs, delayBpmSync, delayBpm, delaySubdivision, delayFeedback,
    delayTone, delayMix, delayReturnFader, delayPan, delayLowCut, delayHighCut,
    harmoniserEnabled, harmoniserScaleKey, harmoniserScaleMode, harmoniserInterval1,
    harmoniserInterval2, harmoniserFormantShift, harmoniserHumanize, harmoniserMix,
    harmoniserReturnFader, harmoniserPan, harmoniserLowCut, harmoniserHighCut,
    chorusEnabled, chorusRate, chorusDepth, chorusMix, chorusReturnFader, chorusPan, chorusLowCut,
    chorusHighCut
};
} // namespace fx

// Clamps a value into a row's range. A NaN or an infinity is no value (the project reader treats
// it as one of the wrong type): it yields `ifNotFinite`, the value stored now for every writer,
// so such a write changes nothing.
inline float clampToDef (const ParamDef& d, float value, float ifNotFinite) noexcept
{
    if (! std::isfinite (value))
        return ifNotFinite;
    return value < d.min ? d.min : (value > d.max ? d.max : value);
}

// As above where no value is stored yet: a NaN or an infinity yields the row's default.
inline float clampToDef (const ParamDef& d, float value) noexcept
{
    return clampToDef (d, value, d.def);
}

// Reads one row's value from a JSON object by the project reader's rules: a missing key or a
// value of the wrong type keeps `current`; everything else is clamped into the row's range.
float readParamFromVar (const ParamDef& d, const juce::var& object, float current);

template <int N>
class ParamBlock
{
public:
    explicit ParamBlock (const ParamDef* table) noexcept : defs (table) { resetToDefaults(); }

    ParamBlock (const ParamBlock&) = delete;
    ParamBlock& operator= (const ParamBlock&) = delete;

    static constexpr int size() noexcept { return N; }

    void resetToDefaults() noexcept
    {
        for (int i = 0; i < N; ++i)
            v[i].store (defs[i].def, std::memory_order_relaxed);
    }

    float get (int i) const noexcept { return v[i].load (std::memory_order_relaxed); }
    bool on (int i) const noexcept { return get (i) >= 0.5f; }
    int whole (int i) const noexcept { return (int) std::lround (get (i)); }

    // Program code that sets a value clamps it into the row's range first; a NaN or an
    // infinity keeps the stored value.
    void setClamped (int i, float value) noexcept { v[i].store (clampToDef (defs[i], value, get (i))); }

    // Never reports errors: a non-object (an array too) changes nothing, missing keys keep
    // their values.
    void fromVar (const juce::var& object)
    {
        if (object.getDynamicObject() == nullptr)
            return;
        for (int i = 0; i < N; ++i)
            v[i].store (readParamFromVar (defs[i], object, v[i].load()));
    }

    const ParamDef* defs;
    std::atomic<float> v[N];
};

} // namespace vx
