#pragma once
// The built-in database of known audio hardware and virtual drivers (resources/soundcards.json),
// loaded once at start and read-only afterwards. Its order is the matching priority: a device is
// the first record whose pattern is found anywhere in its name.
#include <juce_core/juce_core.h>

#include <regex>
#include <vector>

namespace vx
{

struct SoundcardInfo
{
    juce::String id, brand, model, kind, conn, io, mac, win, drv, url;
    int maxSr = 48000;
    juce::StringArray tips;
    std::regex re; // ECMAScript, case-insensitive for ASCII letters, run on the name's UTF-8 bytes
};

// The records of a JSON array in its order; a record whose pattern does not compile is left out.
// Anything that is not an array gives an empty database.
std::vector<SoundcardInfo> parseSoundcards (const juce::String& json);

// The built-in database.
std::vector<SoundcardInfo> loadSoundcards();

// The record of a device name: the first whose pattern is found in it, null when none is.
const SoundcardInfo* matchSoundcard (const std::vector<SoundcardInfo>& database, const juce::String& deviceName);

} // namespace vx
