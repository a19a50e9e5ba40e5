#pragma once
// Effect preset files: one JSON object per preset, {"effect": catalogue key, "params": the
// slot's eight values}, in a folder per effect type beneath the user media folder. The effect
// editor lists, saves and loads them; these are the file rules it goes through.
#include "effects/Effect.h"
#include "engine/MixerEngine.h"

#include <juce_core/juce_core.h>

namespace vx
{

struct EffectPresets
{
    EffectPresets() = delete;

    // "FX Presets" / the row's key in the user media folder; the key folder is not created.
    static juce::File folder (const FxDef& row);

    // The plain "*.json" files directly in `folder`, in the file system's order of full paths.
    static juce::Array<juce::File> list (const juce::File& folder);

    // The file name a typed preset name gives: trimmed, without the characters file names may
    // not hold; empty when nothing is left.
    static juce::String legalName (const juce::String& typed);

    // The preset text of the slot's eight values under `key`: indented, "\r\n" line ends.
    static juce::String toText (const juce::String& key, const MixerEngine::InsertSlot& slot);

    // Stores the numbers of the file's "params" (at most eight) into the slot through
    // InsertSlot::setParam, so a value is limited to the range of the slot's current type
    // whatever type saved it; an element that is not a number is skipped. False, with the slot
    // unchanged, when the file is missing, not JSON or has no "params" array.
    static bool apply (const juce::File& file, MixerEngine::InsertSlot& slot);
};

} // namespace vx
