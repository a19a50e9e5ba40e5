/*
 * Finds a resource file from the executable's location, first beside it and then by walking up a
 * source tree; nothing is cached, so each call looks at the disk again.
 */
#include "integration/BundledResource.h"

namespace vx
{

juce::File bundledResourceFor (const juce::File& executable, const juce::String& name)
{
    const auto appFolder = executable.getParentDirectory();
    const auto candidate = appFolder.getChildFile ("Resources").getChildFile (name);
    if (candidate.getFullPathName().isNotEmpty() && candidate.exists())
        return candidate;

    auto dir = appFolder;
    for (int level = 0; level < 8; ++level)
    {
        if (dir.getChildFile ("native").isDirectory())
            break;
        dir = dir.getParentDirectory();
    }

    // The prefix is cut before the build folder is put in front: drivers/A.driver becomes
    // drivers/macos/build/A.driver under dir.
    if (name.startsWith ("drivers/"))
        return dir.getChildFile ("drivers/macos/build").getChildFile (name.fromFirstOccurrenceOf ("drivers/", false, false));
    if (name == "velmo-vizado")
        return dir.getChildFile ("native/vizado/build/velmo-vizado");
    return candidate;
}

juce::File bundledResource (const juce::String& name)
{
    return bundledResourceFor (juce::File::getSpecialLocation (juce::File::currentExecutableFile), name);
}

} // namespace vx
