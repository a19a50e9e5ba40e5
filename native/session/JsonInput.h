#pragma once
// The one way in for JSON text that comes from outside the program: project files, exported
// scenes, presets, pad kits, MIDI maps and web remote requests. JUCE's parser recurses once per
// nesting level and overflows the stack on deeply nested text, and it reads past the end of the
// text on a number cut off after its minus sign, so every outside text is checked here first.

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

// Parses `text` (an object or an array at the top, as juce::JSON::parse expects) after checking
// its size against `maxBytes` and its nesting against kMaxJsonDepth. Returns an empty text on
// success; otherwise the reason, with `result` void, so that a whole-document reader handed the
// result changes nothing. Readers still test every value's type: an array also counts as an
// object in JUCE 7 (test getDynamicObject()), and a number beyond the double range (1e999)
// arrives as an infinity (test std::isfinite, as readParamFromVar does).
juce::String parseJsonBounded (const juce::String& text, juce::var& result,
                               std::size_t maxBytes = kMaxJsonBytes);

// The same for a file: only a regular file is opened (a pipe would block the reader), and no
// more than `maxBytes` + 1 bytes are read from it, whatever size it claims.
juce::String readJsonFileBounded (const juce::File& file, juce::var& result,
                                  std::size_t maxBytes = kMaxJsonBytes);

} // namespace vx
