#pragma once
// What the application object reads from its command line.
#include <juce_core/juce_core.h>

namespace vx
{

// The capture path of a screenshot run: the text after the first "--screenshot=" up to the
// next space (a path with a space is cut there); empty without "--screenshot=".
juce::String screenshotPath (const juce::String& commandLine);

// The strip shot's path: the text after the first "--stripshot=" up to the next space.
juce::String stripShotPath (const juce::String& commandLine);

// The view of a screenshot run: the text after "--dialog=" up to the next space; empty without it.
juce::String screenshotView (const juce::String& commandLine);

} // namespace vx
