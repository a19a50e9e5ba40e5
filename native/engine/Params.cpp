/*
 * Holds the parameter tables of the channels, the master section and the effects, and reads single
 * parameter values out of parsed JSON. Each table row gives a key, a default, a range, a kind and,
 * for choices, the list of names; small constexpr builders fill in the parts that a kind fixes.
 * readParamFromVar takes one row and the value in force, finds the row's key in the object,
 * converts what it finds and limits it to the row's range. Input that is missing or of an unusable
 * type leaves the value in force as it was, so a partial object changes only what it names.
 */
#include "engine/Params.h"

#include <cmath>

namespace vx
{

// Eight names, matching the 0 to 7 range of the "dest" rows in chDefs. Counted from 0, the
// defaults 1 to 4 of the first four sends are REV, DLY, HARM and CHO, and the default 0 of the
// others is the dash.
const char* const kSendDestNames[8] = { "-", "REV", "DLY", "HARM", "CHO", "GRP A", "GRP B", "MON" };
// The position is the parameter's value, so a reordering changes what defaults and stored numbers
// mean: delaySubdivision defaults to 5, which is "1/8d".
const char* const kSubdivs[9] = { "1/2", "1/4", "1/4d", "1/4t", "1/8", "1/8d", "1/8t", "1/16", "1/16d" };
// Also chosen by position: the harmoniser defaults 3 and 5 are "+3rd" and "+5th".
const char* const kIntervals[13] = { "off", "unison", "+2nd", "+3rd", "+4th", "+5th", "+6th", "+octave",
                                     "-3rd", "-4th", "-5th", "-6th", "-octave" };

namespace
{
// These lists are the exact spellings readParamFromVar accepts as text, so renaming an entry makes
// JSON that holds the old name fall back to the current value.
const char* const kOutputChoices[] = { "master", "grpA", "grpB" };
const char* const kMonitorChoices[] = { "master", "aux" };
const char* const kSoloChoices[] = { "pfl", "sip" };
const char* const kRecChoices[] = { "master", "mix" };
const char* const kReverbTypes[] = { "plate", "hall", "room", "chamber" };
const char* const kDelayModes[] = { "digital", "tape", "pingpong" };
const char* const kKeys[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
const char* const kScaleModes[] = { "major", "minor" };

// The fifth field is the kind: 0 here, 1 for tog, 3 for whole and 2 for choice. Only choice rows
// carry names; the others have a null list and a count of 0.
constexpr ParamDef cont (const char* k, float d, float lo, float hi) { return { k, d, lo, hi, 0, nullptr, 0 }; }
constexpr ParamDef tog (const char* k, float d) { return { k, d, 0.0f, 1.0f, 1, nullptr, 0 }; }
constexpr ParamDef whole (const char* k, float d, float lo, float hi) { return { k, d, lo, hi, 3, nullptr, 0 }; }
// The array's size is deduced, so adding a name widens the range by itself: the four reverb types
// give 0 to 3. The row keeps a pointer to the array, which must therefore have static lifetime.
template <int M>
constexpr ParamDef choice (const char* k, float d, const char* const (&names)[M])
{
    return { k, d, 0.0f, (float) (M - 1), 2, names, M };
}
} // namespace

// A dotted key names a property inside a nested object: "sendPre.rev" is "rev" within "sendPre".
// VX_SEND (0, 1) expands to four rows, "send0.dest" with default 1, then "send0.level",
// "send0.pre" and "send0.mute". The array size is fixed by the count, so an extra row does not
// compile, while a missing one would leave an empty row at the end.
const ParamDef chDefs[kNumChannelParams] = {
    cont ("gain", 0, -20, 40),
    tog ("polarity", 0),
    tog ("hpf", 1),
    cont ("hpfFreq", 80, 20, 400),
    tog ("lpf", 0),
    cont ("lpfFreq", 16000, 1000, 20000),
    tog ("gateEnabled", 0),
    cont ("gateThreshold", -50, -90, 0),
    cont ("gateRange", 30, 0, 90),
    cont ("gateAttack", 2, 0.1f, 50),
    cont ("gateHold", 80, 0, 1000),
    cont ("gateRelease", 150, 10, 2000),
    tog ("eqEnabled", 1),
    cont ("eqLow", 0, -15, 15),
    cont ("eqMid", 0, -15, 15),
    cont ("eqMidFreq", 2800, 200, 8000),
    cont ("eqHigh", 0, -15, 15),
    tog ("compEnabled", 0),
    cont ("compThreshold", -20, -50, 0),
    cont ("compRatio", 3, 1, 20),
    cont ("compAttack", 10, 0.5f, 200),
    cont ("compRelease", 120, 20, 1000),
    cont ("compMakeup", 3, 0, 24),
    tog ("deessEnabled", 0),
    cont ("deessFreq", 6500, 2000, 14000),
    cont ("deessThreshold", -32, -60, 0),
    cont ("deessRange", 8, 0, 24),
    cont ("pan", 0, -100, 100),
    cont ("fader", 0, -90, 10),
    tog ("mute", 0),
    tog ("solo", 0),
    tog ("safe", 0),
    cont ("reverbSend", 0, 0, 100),
    cont ("delaySend", 0, 0, 100),
    cont ("harmSend", 0, 0, 100),
    cont ("chorusSend", 0, 0, 100),
    cont ("monSend", 0, 0, 100),
    tog ("sendPre.rev", 0),
    tog ("sendPre.dly", 0),
    tog ("sendPre.harm", 0),
    tog ("sendPre.cho", 0),
    tog ("sendMute.rev", 0),
    tog ("sendMute.dly", 0),
    tog ("sendMute.harm", 0),
    tog ("sendMute.cho", 0),
    choice ("output", 0, kOutputChoices),
    tog ("recEnable", 1),
    whole ("inputCh", -1, -3, 63),
    tog ("inputStereo", 0),
    tog ("duckKey", 0),
    tog ("duckTarget", 0),
#define VX_SEND(k, dest) whole ("send" #k ".dest", dest, 0, 7), cont ("send" #k ".level", 0, 0, 100), \
                         tog ("send" #k ".pre", 0), tog ("send" #k ".mute", 0)
    VX_SEND (0, 1), VX_SEND (1, 2), VX_SEND (2, 3), VX_SEND (3, 4),
    VX_SEND (4, 0), VX_SEND (5, 0), VX_SEND (6, 0), VX_SEND (7, 0),
#undef VX_SEND
    tog ("outMaster", 1),
    tog ("outGrpA", 0),
    tog ("outGrpB", 0),
    whole ("directOut", -1, -1, 15),
    whole ("vca", 0, 0, 4),
    cont ("syncDelay", 0, 0, 500),
    tog ("pdcBypass", 0),
    whole ("panMode", 0, 0, 2),
    cont ("width", 100, 0, 200),
    whole ("meterSrc", 0, 0, 2),
    whole ("numInserts", 4, 0, 8),
    whole ("numSends", 4, 0, 8),
};

// Some keys repeat those of chDefs with other limits, such as eqLow with 12 either way instead of
// 15, so a key identifies a row only within its own table. Output rows count stereo pairs: a
// progOut of 1 feeds device channels 2 and 3, counted from 0. For monOut and talkOut the default
// -1 means no output, while progOut starts at 0 and has no such setting.
const ParamDef masterDefs[kNumMasterParams] = {
    tog ("eqEnabled", 1),
    cont ("eqLow", 1.5f, -12, 12),
    cont ("eqLowMid", -0.5f, -12, 12),
    cont ("eqHighMid", 1, -12, 12),
    cont ("eqHigh", 2, -12, 12),
    tog ("compBussEnabled", 1),
    cont ("compThreshold", -15, -40, 0),
    cont ("compRatio", 2.5f, 1, 10),
    cont ("compAttack", 30, 0.1f, 100),
    cont ("compRelease", 100, 20, 1200),
    cont ("compMakeup", 3, 0, 18),
    tog ("imagerEnabled", 1),
    cont ("stereoWidth", 125, 0, 200),
    cont ("bassMonoFreq", 110, 20, 400),
    tog ("limiterEnabled", 1),
    cont ("limiterCeiling", -0.8f, -12, 0),
    cont ("limiterRelease", 50, 5, 1000),
    cont ("masterFader", 0, -90, 10),
    tog ("dim", 0),
    tog ("mono", 0),
    cont ("warmVintageAnalogDrive", 45, 0, 100),
    tog ("onAir", 0),
    choice ("monitorSource", 0, kMonitorChoices),
    choice ("soloMode", 0, kSoloChoices),
    whole ("progOut", 0, 0, 31),
    whole ("monOut", -1, -1, 31),
    cont ("grpAFader", 0, -90, 10),
    tog ("grpAMute", 0),
    cont ("grpBFader", 0, -90, 10),
    tog ("grpBMute", 0),
    choice ("recSource", 0, kRecChoices),
    tog ("duckEnabled", 0),
    cont ("duckThreshold", -40, -70, 0),
    cont ("duckAmount", 12, 0, 40),
    cont ("duckAttack", 40, 1, 500),
    cont ("duckRelease", 600, 20, 5000),
    tog ("multitrack", 0),
    tog ("pdcEnabled", 1),
    cont ("lufsTarget", -14, -30, -6),
    cont ("vca1Fader", 0, -90, 10), tog ("vca1Mute", 0),
    cont ("vca2Fader", 0, -90, 10), tog ("vca2Mute", 0),
    cont ("vca3Fader", 0, -90, 10), tog ("vca3Mute", 0),
    cont ("vca4Fader", 0, -90, 10), tog ("vca4Mute", 0),
    tog ("liveMode", 0),
    tog ("multiCore", 0),
    whole ("playerOut", 0, 0, 1),
    cont ("playerGain", 0, -60, 12),
    tog ("playerLoop", 0),
    whole ("retroSource", -1, -1, 31),
    whole ("panLaw", 1, 0, 3),
    tog ("talkOn", 0),
    whole ("talkInput", 0, -1, 63),
    cont ("talkLevel", 0, -20, 20),
    cont ("talkDim", 15, 0, 40),
    tog ("talkToMon", 1),
    whole ("talkOut", -1, -1, 15),
};

// The default of a choice row is an index into its list: delayMode 1 is "tape" and reverbType 0 is
// "plate".
const ParamDef fxDefs[kNumFxParams] = {
    tog ("reverbEnabled", 1),
    choice ("reverbType", 0, kReverbTypes),
    cont ("reverbDecayTime", 2.2f, 0.3f, 8),
    cont ("reverbPreDelay", 25, 0, 200),
    cont ("reverbDamping", 40, 0, 100),
    cont ("reverbMix", 40, 0, 100),
    cont ("reverbReturnFader", 0, -60, 10),
    cont ("reverbPan", 0, -100, 100),
    cont ("reverbLowCut", 150, 20, 1000),
    cont ("reverbHighCut", 12000, 2000, 20000),
    tog ("delayEnabled", 1),
    choice ("delayMode", 1, kDelayModes),
    cont ("delayTimeMs", 320, 1, 2000),
    tog ("delayBpmSync", 1),
    cont ("delayBpm", 110, 40, 240),
    choice ("delaySubdivision", 5, kSubdivs),
    cont ("delayFeedback", 35, 0, 95),
    cont ("delayTone", 6500, 1000, 18000),
    cont ("delayMix", 30, 0, 100),
    cont ("delayReturnFader", -2, -60, 10),
    cont ("delayPan", 0, -100, 100),
    cont ("delayLowCut", 120, 20, 1000),
    cont ("delayHighCut", 9000, 2000, 20000),
    tog ("harmoniserEnabled", 0),
    choice ("harmoniserScaleKey", 0, kKeys),
    choice ("harmoniserScaleMode", 0, kScaleModes),
    choice ("harmoniserInterval1", 3, kIntervals),
    choice ("harmoniserInterval2", 5, kIntervals),
    cont ("harmoniserFormantShift", 0, -12, 12),
    cont ("harmoniserHumanize", 35, 0, 100),
    cont ("harmoniserMix", 50, 0, 100),
    cont ("harmoniserReturnFader", -3, -60, 10),
    cont ("harmoniserPan", 0, -100, 100),
    cont ("harmoniserLowCut", 120, 20, 1000),
    cont ("harmoniserHighCut", 16000, 2000, 20000),
    tog ("chorusEnabled", 1),
    cont ("chorusRate", 0.8f, 0.05f, 5),
    cont ("chorusDepth", 40, 0, 100),
    cont ("chorusMix", 60, 0, 100),
    cont ("chorusReturnFader", -6, -60, 10),
    cont ("chorusPan", 0, -100, 100),
    cont ("chorusLowCut", 100, 20, 1000),
    cont ("chorusHighCut", 16000, 2000, 20000),
};

// Returns the new value and changes nothing itself; the caller passes the value in force and gets
// it back whenever the object offers nothing usable.
float readParamFromVar (const ParamDef& d, const juce::var& object, float current)
{
    // In JUCE 7 an array also counts as an object (isObject() is true), but it has no
    // DynamicObject: only getDynamicObject() tells a JSON object apart.
    const juce::DynamicObject* properties = object.getDynamicObject();
    if (properties == nullptr)
        return current;
    const juce::String key (d.key);
    // Only the first dot splits the key, so one level of nesting is supported: "send0.level" looks
    // up "send0", then "level" inside it.
    const int dot = key.indexOfChar ('.');
    if (dot >= 0)
    {
        // A missing parent, or one that is not an object, yields a null pointer here and ends in
        // the current value.
        properties = properties->getProperty (juce::Identifier (key.substring (0, dot))).getDynamicObject();
        if (properties == nullptr)
            return current;
    }
    const juce::Identifier id (dot >= 0 ? key.substring (dot + 1) : key);
    if (! properties->hasProperty (id))
        return current;
    const juce::var& prop = properties->getProperty (id);

    float value;
    // Text counts only for choice rows and must match a name exactly, case included: "tape" gives
    // 1 for delayMode, "Tape" keeps the current value. A choice given as a number takes the
    // numeric branch below and is read as an index.
    if (d.kind == kChoice && prop.isString())
    {
        const juce::String s = prop.toString();
        int found = -1;
        for (int c = 0; c < d.numChoices && found < 0; ++c)
            if (s == juce::String (d.choices[c]))
                found = c;
        if (found < 0)
            return current;
        value = (float) found;
    }
    else if (prop.isBool())
        value = (bool) prop ? 1.0f : 0.0f;
    else if (prop.isInt() || prop.isInt64() || prop.isDouble())
    {
        const double number = prop;
        // An infinity (the text 1e999 parses to one) or a NaN has no place in a range: it is
        // treated like a value of the wrong type. A finite double is clamped before it becomes a
        // float, as one beyond the float range has no float to convert to.
        if (! std::isfinite (number))
            return current;
        // For the channel gain, with its range of -20 to 40, an input of 1e300 becomes 40.
        value = (float) juce::jlimit ((double) d.min, (double) d.max, number);
    }
    else
        return current;

    // Values from names and booleans have not met the range yet, so every accepted value leaves
    // through this one call.
    return clampToDef (d, value, current);
}

} // namespace vx
