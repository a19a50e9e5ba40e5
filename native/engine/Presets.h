#pragma once
// Built-in presets: 18 channel presets for typical sources and 13 master presets for styles.

#include "engine/MixerEngine.h"

#include <utility>
#include <vector>

namespace vx
{

struct FactoryInsert
{
    int type = 0;                       // catalogue id
    float p[kFxSlotParams] {};          // effect parameters in catalogue order
    float amount = 50.0f;               // the built-in types' AMOUNT (types below 8)
};

struct FactoryPreset
{
    const char* name;
    const char* section;                // "VOKAL & BICARA" or "MUSIK & INSTRUMEN"
    const char* description;
    std::vector<std::pair<int, float>> params; // channel row index and value
    std::vector<FactoryInsert> inserts;        // slots 0, 1, ...
    float reverbSend;
    float delaySend;
};

struct MasterPreset
{
    const char* name;
    const char* description;
    float eq[4];          // low, low-mid, high-mid, high, dB
    float comp[5];        // threshold, ratio, attack, release, makeup
    float width;
    float bassMono;
    float drive;
    float ceiling;
    float release;
    int insertType;       // 0 = none
    float insertParams[kFxSlotParams];
};

// Parameters of the loudness-target insert on master slot 2: -16 LUFS, 12 dB, 12 s.
extern const float kItunesLoudness[kFxSlotParams];

const std::vector<FactoryPreset>& factoryChannelPresets();
const std::vector<MasterPreset>& masterPresets();

// Message thread. An index outside the list does nothing (and the master one returns false).
void applyFactoryChannelPreset (MixerEngine& engine, MixerEngine::Channel& channel, int index);
bool applyMasterPreset (MixerEngine& engine, int index);

} // namespace vx
