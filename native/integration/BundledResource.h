#pragma once
// Files the application carries beside its program: the capture program velmo-vizado and the
// virtual driver bundles under "drivers/".

#include <juce_core/juce_core.h>

namespace vx
{

// The file of a resource carried by the running application (see bundledResourceFor).
juce::File bundledResource (const juce::String& name);

// The resource `name` for the program file `executable`: "Resources"/name beside it when
// something exists there. Otherwise, as in a development build run from the source tree, the
// nearest of the program's folder and its seven ancestors that holds a folder "native" (else
// the eighth ancestor) gives "drivers/macos/build"/rest for "drivers/"rest and
// "native/vizado/build/velmo-vizado" for "velmo-vizado"; any other name gives the "Resources"
// file even though it is missing.
juce::File bundledResourceFor (const juce::File& executable, const juce::String& name);

} // namespace vx
