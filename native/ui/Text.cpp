/*
 * Translates interface texts and formats values for display. T looks a source text up in the
 * English table and falls back to the text itself, so an untranslated piece still shows. The fmt
 * functions choose a precision and unit, and number writes their digits the same way under any
 * system locale.
 */
#include "ui/Text.h"

#include "session/Prefs.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <charconv>
#include <cmath>

namespace vx
{

juce::String T (const char* text)
{
    if (text == nullptr)
        return {};
    if (currentLanguage() == 1)
    {
        const auto& table = englishTable();
        if (const auto found = table.find (text); found != table.end())
            return juce::String::fromUTF8 (found->second);
    }
    return juce::String::fromUTF8 (text);
}

namespace
{
// printf's number forms without its locale: std::to_chars always writes "." as the separator.
juce::String number (double v, std::chars_format form, int precision)
{
    char buffer[64];
    const auto result = std::to_chars (buffer, buffer + sizeof (buffer), v, form, precision);
    // to_chars writes no terminating zero, so the length comes from the end pointer.
    return juce::String (buffer, (size_t) (result.ptr - buffer));
}

juce::String oneDecimal (double v) { return number (v, std::chars_format::fixed, 1); }
juce::String general (double v) { return number (v + 0.0, std::chars_format::general, 6); }

// Nearest integer, halves to even; adding 0 turns a rounded -0 into 0.
double roundedValue (double v) { return std::nearbyint (v) + 0.0; }
juce::String rounded (double v) { return number (roundedValue (v), std::chars_format::fixed, 0); }

juce::String plusSign (float v) { return v > 0.0f ? "+" : ""; }
} // namespace

namespace fmt
{
juce::String db (float v)
{
    const double d = v;
    // Only fractions below 10 are cut to one decimal: 2.54 gives "+2.5 dB", while 12.25 stays
    // "+12.25 dB".
    const bool oneDigit = std::abs (d) < 10.0 && d != std::floor (d);
    return plusSign (v) + (oneDigit ? oneDecimal (d) : general (d)) + " dB";
}

juce::String faderDb (float v)
{
    if (v <= -90.0f)
        return "-inf dB";
    return plusSign (v) + oneDecimal (v) + " dB";
}

juce::String ratio (float v) { return oneDecimal (v) + ":1"; }
juce::String ms (float v) { return rounded (v) + " ms"; }

juce::String hz (float v)
{
    // The unit is chosen before rounding, so 999.6 reads "1000 Hz" and 1000 reads "1.0k".
    if (v >= 1000.0f)
    {
        const double k = (double) v / 1000.0;
        return (v < 10000.0f ? oneDecimal (k) : general (k)) + "k";
    }
    return rounded (v) + " Hz";
}

juce::String pct (float v) { return rounded (v) + "%"; }

juce::String pan (float v)
{
    // Rounding comes before the side is chosen, so 0.4 reads "C" rather than "R0".
    const double n = roundedValue (v);
    if (n == 0.0)
        return "C";
    return n < 0.0 ? "L" + rounded (-n) : "R" + rounded (n);
}

juce::String sec (float v) { return oneDecimal (v) + " s"; }

juce::String fixed (double v, int decimals)
{
    auto text = number (v, std::chars_format::fixed, juce::jmax (0, decimals));
    // A value that rounds to zero from below prints "-0.00": drop the sign.
    if (text.startsWithChar ('-') && ! text.containsAnyOf ("123456789"))
        text = text.substring (1);
    return text;
}
} // namespace fmt

juce::String midiNoteName (int note)
{
    if (note < 0)
        return "-";
    return juce::MidiMessage::getMidiNoteName (note, true, true, 3) + " (" + juce::String (note) + ")";
}

} // namespace vx
