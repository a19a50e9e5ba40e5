#pragma once
// Interface texts in two languages and the short value readouts under knobs and faders.
// Messages are composed from fixed Indonesian pieces; each piece goes through T on its own and
// keeps its spaces and quotes at either end.

#include <juce_core/juce_core.h>

#include <string>
#include <unordered_map>

namespace vx
{

// The display text of an Indonesian source text: its English entry when the interface language
// is English and the table holds the exact bytes, else the text unchanged (empty for null).
juce::String T (const char* text);

// Source text (exact UTF-8 bytes) -> English text; built on first use, read-only afterwards.
const std::unordered_map<std::string, const char*>& englishTable();

// The first line of the About box's description, as the About box passes it to T.
inline constexpr const char* kAboutEngineLine =
    "Engine audio native JUCE 7: CoreAudio / ASIO / WASAPI, semua kanal input device, latency rendah.\n";

namespace fmt
{
juce::String db (float v);       // "+2.5 dB", "-3 dB", "+12 dB"
juce::String faderDb (float v);  // "-inf dB" at -90 and below, else "+6.0 dB"
juce::String ratio (float v);    // "4.0:1"
juce::String ms (float v);       // "12 ms"
juce::String hz (float v);       // "440 Hz", "2.5k", "12k"
juce::String pct (float v);      // "50%"
juce::String pan (float v);      // "C", "L30", "R45"
juce::String sec (float v);      // "2.3 s"
// `v` with exactly `decimals` digits after the point (no point for 0), halves to even, never
// "-0": "-15.00", "12", "2".
juce::String fixed (double v, int decimals);
} // namespace fmt

// "C#3 (61)": sharps, middle C (60) in octave 3; "-" below 0, no name above 127.
juce::String midiNoteName (int note);

} // namespace vx
