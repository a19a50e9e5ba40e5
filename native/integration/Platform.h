#pragma once
// The few facts of the operating system that the device integration asks for.

#include <juce_core/juce_core.h>

#include <optional>

namespace vx::platform
{

// The system version text the capture client checks ("15.0" form). Taken from the value set
// with setSystemVersion, else from the environment variable VX_SYSTEM_VERSION, else a version
// that passes the check. An empty text means the version could not be read.
juce::String systemVersion();

// Sets the reported version for the whole process; std::nullopt returns to the default.
void setSystemVersion (std::optional<juce::String> version);

} // namespace vx::platform
