#pragma once
// The panels give each of their texts in both languages at the place where it is set; the
// interface language picks one when the text is set.
#include "session/Prefs.h"

#include <juce_core/juce_core.h>

namespace vx
{

inline juce::String langText (const char* indonesian, const char* english)
{
    return juce::String::fromUTF8 (currentLanguage() == 1 ? english : indonesian);
}

} // namespace vx
