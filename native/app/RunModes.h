#pragma once
// What the application object reads from its command line.
#include <juce_core/juce_core.h>

namespace vx
{

// The capture path of a screenshot run: the text after the first "--screenshot=" up to the
// next space (a path with a space is cut there); empty without "--screenshot=".
juce::String screenshotPath (const juce::String& commandLine);

} // namespace vx
