#pragma once
// The one way in for JSON text that comes from outside the program: project files, exported
// scenes, presets, pad kits, MIDI maps and web remote requests. JUCE's parser recurses once per
// nesting level and overflows the stack on deeply nested text, and it reads past the end of the
// text on a number cut off after its minus sign; large texts of the wrong shape cost it time
// and memory far beyond their size. So every outside text is checked here first.

#include <juce_core/juce_core.h>

#include <cstddef>

namespace vx
{

// Largest outside JSON text, in UTF-8 bytes. A project with scenes and plug-in states stays far
// below it; anything larger is damage or not a document of ours.
constexpr std::size_t kMaxJsonBytes = std::size_t (64) << 20;
// Deepest nesting of arrays and objects. The project's own documents reach about ten levels;
// every level costs JUCE's recursive parser (and the var tree's destructor) stack.
constexpr int kMaxJsonDepth = 256;

// Work and memory limits, far above any document of ours (a 7 MB project with 32 channels,
// every insert in use and 29 scenes holds 257,000 values, 205 distinct keys and at most 72
// members in one object). JUCE's parser adds each member with a linear search of its object
// and each new key with an insertion into a sorted pool, and a value takes about 140 bytes.
constexpr std::size_t kMaxJsonValues = 1000000;
constexpr std::size_t kMaxJsonKeys = 10000;      // distinct member names in the whole text
constexpr int kMaxJsonMembers = 500;             // members of one object
// JUCE's writer gives at most 22 characters (15 digits, or 20 decimals below 1e-5).
constexpr int kMaxJsonNumberLength = 64;
constexpr int kMaxJsonExponentDigits = 5;

// Parses `text` (an object or an array at the top, as juce::JSON::parse expects) after checking
// its size against `maxBytes`, its nesting against kMaxJsonDepth and its shape against the
// limits above. Returns an empty text on success; otherwise the reason, with `result` void, so
// that a whole-document reader handed the result changes nothing. Readers still test every
// value's type: an array also counts as an object in JUCE 7 (test getDynamicObject()), and a
// number beyond the double range (1e999) arrives as an infinity (test std::isfinite, as
// readParamFromVar does).
juce::String parseJsonBounded (const juce::String& text, juce::var& result,
                               std::size_t maxBytes = kMaxJsonBytes);

// The checks of parseJsonBounded without the parse: empty text when the text would be parsed,
// else the reason it would be refused. Writers use it so as never to write what no reader takes.
juce::String checkJsonBounded (const juce::String& text, std::size_t maxBytes = kMaxJsonBytes);

// The same for a file: only a regular file is opened (a pipe would block the reader), and no
// more than `maxBytes` + 1 bytes are read from it, whatever size it claims.
juce::String readJsonFileBounded (const juce::File& file, juce::var& result,
                                  std::size_t maxBytes = kMaxJsonBytes);

} // namespace vx
