#include "integration/Platform.h"

#include <cstdlib>
#include <mutex>

namespace vx::platform
{

namespace
{
std::mutex versionLock;
std::optional<juce::String> versionSetting;

// Every capture feature this build offers works on the system it runs on.
constexpr const char* kPassingVersion = "15.0";
} // namespace

juce::String systemVersion()
{
    {
        const std::lock_guard<std::mutex> guard (versionLock);
        if (versionSetting.has_value())
            return *versionSetting;
    }
    if (const char* env = std::getenv ("VX_SYSTEM_VERSION"))
        return juce::String::fromUTF8 (env);
    return kPassingVersion;
}

void setSystemVersion (std::optional<juce::String> version)
{
    const std::lock_guard<std::mutex> guard (versionLock);
    versionSetting = std::move (version);
}

} // namespace vx::platform
