#pragma once
// The system's virtual driver: the two bundles the application carries, their versions, and
// the administrator command lines that copy them into the plug-in folder or remove them.
// Every path enters a command line as one single-quoted shell word.
#include "integration/AdminRunner.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>

namespace vx
{

class VirtualDriver
{
public:
    static constexpr const char* kOut = "VelmoMixerOut.driver";
    static constexpr const char* kMusic = "VelmoMixerMusic.driver";
    static constexpr const char* kInstallPrompt =
        "Velmo Digital Vorid ingin memasang driver audio virtual Velmo Vorid Out & Velmo Vorid Zorad.";
    static constexpr const char* kUninstallPrompt = "Velmo Digital Vorid ingin menghapus driver audio virtual Velmo Vorid.";

    // Where the bundles are installed and how the audio server is restarted afterwards.
    struct Settings
    {
        juce::File pluginFolder;   // VX_DRIVER_FOLDER, else /usr/local/lib/velmo-vorid/hal
        juce::String restart;      // VX_AUDIO_RESTART, else none: no audio server here loads them
        juce::File carriedFolder;  // the bundles the application carries (its "drivers/")
    };
    static Settings settings();
    // Replaces the settings for the whole process; std::nullopt returns to the defaults.
    static void setSettings (std::optional<Settings> replacement);

    static juce::StringArray bundleNames() { return { kOut, kMusic }; }
    // The carried bundle of that name.
    static juce::File carried (const juce::String& bundleName);
    // Both carried bundles exist as folders.
    static bool bundled();
    // The installed bundle of that name.
    static juce::File installed (const juce::String& bundleName);

    // The text after "<key>CFBundleVersion</key>" between "<string>" and "</string>" in the
    // bundle's Contents/Info.plist; empty when the file, the key or the string is missing.
    static juce::String versionOf (const juce::File& bundle);

    // One single-quoted shell word holding `text` exactly.
    static juce::String quote (const juce::String& text);

    static juce::String installScript();
    static juce::String uninstallScript();

    // Runs the script through the admin runner on a thread of its own and calls `done` on the
    // message thread with the runner's verdict and output, trimmed. Returns at once.
    static void runAdmin (const juce::String& script, const juce::String& prompt,
                          std::function<void (bool ok, juce::String output)> done);
};

} // namespace vx
