/*
 * Builds the shell command lines that install or remove the driver bundles, and hands them to the
 * admin runner on a background thread. Folders and the restart command come from settings(), which
 * is evaluated anew on each call, so a replacement or a changed environment takes effect at the
 * next one. The script builders only return text; the file system changes when runAdmin passes
 * that text on.
 */
#include "integration/VirtualDriver.h"

#include "integration/BundledResource.h"

#include <juce_events/juce_events.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace vx
{

namespace
{
std::mutex settingsLock;
std::optional<VirtualDriver::Settings> settingsOverride;

juce::File folderFromEnvironment (const char* name, const juce::File& fallback)
{
    // An unset or relative value gives the fallback, so the folder never depends on the working
    // directory.
    const char* value = std::getenv (name);
    return value != nullptr && juce::File::isAbsolutePath (value) ? juce::File (value) : fallback;
}
} // namespace

VirtualDriver::Settings VirtualDriver::settings()
{
    {
        // A replacement wins as a whole: the environment is then not consulted for any field. It
        // is returned as a copy, so callers hold no reference into the guarded object.
        const std::lock_guard<std::mutex> guard (settingsLock);
        if (settingsOverride.has_value())
            return *settingsOverride;
    }
    Settings s;
    s.pluginFolder = folderFromEnvironment ("VX_DRIVER_FOLDER", juce::File ("/usr/local/lib/velmo-vorid/hal"));
    if (const char* restart = std::getenv ("VX_AUDIO_RESTART"))
        s.restart = juce::String::fromUTF8 (restart);
    s.carriedFolder = bundledResource ("drivers/" + juce::String (kOut)).getParentDirectory();
    return s;
}

void VirtualDriver::setSettings (std::optional<Settings> replacement)
{
    const std::lock_guard<std::mutex> guard (settingsLock);
    settingsOverride = std::move (replacement);
}

juce::File VirtualDriver::carried (const juce::String& bundleName)
{
    return settings().carriedFolder.getChildFile (bundleName);
}

bool VirtualDriver::bundled()
{
    for (const auto& name : bundleNames())
        if (! carried (name).isDirectory())
            return false;
    return true;
}

juce::File VirtualDriver::installed (const juce::String& bundleName)
{
    return settings().pluginFolder.getChildFile (bundleName);
}

juce::String VirtualDriver::versionOf (const juce::File& bundle)
{
    const auto plist = bundle.getChildFile ("Contents/Info.plist");
    if (! plist.existsAsFile())
        return {};
    const auto text = plist.loadFileAsString();
    const int key = text.indexOf ("<key>CFBundleVersion</key>");
    if (key < 0)
        return {};
    // Searching from the key onwards skips the strings that belong to earlier keys.
    const int open = text.indexOf (key, "<string>");
    if (open < 0)
        return {};
    const int start = open + (int) std::strlen ("<string>");
    const int close = text.indexOf (start, "</string>");
    return close < 0 ? juce::String() : text.substring (start, close);
}

juce::String VirtualDriver::quote (const juce::String& text)
{
    // A single quote cannot be escaped inside single quotes, so each one closes the word, adds an
    // escaped quote and reopens it: it's becomes 'it'\''s'.
    return "'" + text.replace ("'", "'\\''") + "'";
}

juce::String VirtualDriver::installScript()
{
    const auto s = settings();
    const auto folder = s.pluginFolder.getFullPathName();
    // Every step must hold: a failed copy may never end as an installed driver.
    juce::StringArray steps { "mkdir -p " + quote (folder) };
    for (const auto& name : bundleNames())
    {
        const auto target = quote (s.pluginFolder.getChildFile (name).getFullPathName());
        // cp -R into an existing bundle would merge with it and leave files that the new one no
        // longer has.
        steps.add ("rm -rf " + target);
        steps.add ("cp -R " + quote (s.carriedFolder.getChildFile (name).getFullPathName()) + " " + quote (folder + "/"));
        steps.add ("chown -R root:root " + target);
    }
    // The parentheses keep a compound restart command as one step: with "a || b" bare, b would run
    // even after a failed copy.
    if (s.restart.isNotEmpty())
        steps.add ("(" + s.restart + ")");
    return steps.joinIntoString (" && ");
}

juce::String VirtualDriver::uninstallScript()
{
    const auto s = settings();
    juce::StringArray steps;
    for (const auto& name : bundleNames())
        steps.add ("rm -rf " + quote (s.pluginFolder.getChildFile (name).getFullPathName()));
    if (s.restart.isNotEmpty())
        steps.add ("(" + s.restart + ")");
    return steps.joinIntoString (" && ");
}

void VirtualDriver::runAdmin (const juce::String& script, const juce::String& prompt,
                              std::function<void (bool ok, juce::String output)> done)
{
    // The lambda is mutable so that the callback can be moved on to the message thread rather than
    // copied.
    juce::Thread::launch ([runner = adminRunner(), script, prompt, done = std::move (done)]() mutable {
        const auto result = runner->run (script, prompt);
        juce::MessageManager::callAsync ([done = std::move (done), ok = result.ok, output = result.output.trim()] {
            if (done != nullptr)
                done (ok, output);
        });
    });
}

} // namespace vx
