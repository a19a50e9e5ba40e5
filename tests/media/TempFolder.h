#pragma once
// A fresh folder under the system's temporary folder, removed with everything in it. The name is
// unique across processes: ctest runs the cases of one binary side by side.
#include <juce_core/juce_core.h>

namespace vxtest
{
struct TempFolder
{
    juce::File dir = juce::File::getSpecialLocation (juce::File::tempDirectory)
                         .getChildFile ("vx-media-test-" + juce::Uuid().toString());

    TempFolder() { dir.createDirectory(); }
    ~TempFolder() { dir.deleteRecursively(); }
    juce::File operator/ (const juce::String& name) const { return dir.getChildFile (name); }
};
} // namespace vxtest
