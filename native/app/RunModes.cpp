#include "app/RunModes.h"

namespace vx
{

namespace
{
// An option's value ends at the first space after it; empty when the option is missing.
juce::String optionValue (const juce::String& commandLine, const char* option)
{
    if (! commandLine.contains (option))
        return {};
    return commandLine.fromFirstOccurrenceOf (option, false, false).upToFirstOccurrenceOf (" ", false, false);
}
} // namespace

juce::String screenshotPath (const juce::String& commandLine) { return optionValue (commandLine, "--screenshot="); }
juce::String stripShotPath (const juce::String& commandLine) { return optionValue (commandLine, "--stripshot="); }
juce::String screenshotView (const juce::String& commandLine) { return optionValue (commandLine, "--dialog="); }

} // namespace vx
