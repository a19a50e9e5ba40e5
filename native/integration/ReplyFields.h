#pragma once
// Reading the capture program's replies: a field counts only when it has the expected kind, so a
// malformed or hostile reply can neither pass as success nor reach an index.
#include <juce_core/juce_core.h>

#include <cmath>

namespace vx
{

// True only for the JSON value true.
inline bool replyFlag (const juce::var& v)
{
    return v.isBool() && (bool) v;
}

// The field as text when it is a string, else empty.
inline juce::String replyText (const juce::var& v)
{
    return v.isString() ? v.toString() : juce::String();
}

// A number field that is a whole number within lo..hi, stored in `out`; false for anything else.
inline bool replyWholeNumber (const juce::var& v, int lo, int hi, int& out)
{
    double value = 0.0;
    if (v.isInt() || v.isInt64())
        value = (double) (juce::int64) v;
    else if (v.isDouble())
        value = (double) v;
    else
        return false;
    if (! std::isfinite (value) || value != std::floor (value) || value < lo || value > hi)
        return false;
    out = (int) value;
    return true;
}

} // namespace vx
