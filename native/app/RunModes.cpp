#include "app/RunModes.h"

namespace vx
{

juce::String screenshotPath (const juce::String& commandLine)
{
    if (! commandLine.contains ("--screenshot="))
        return {};
    return commandLine.fromFirstOccurrenceOf ("--screenshot=", false, false).upToFirstOccurrenceOf (" ", false, false);
}

} // namespace vx
