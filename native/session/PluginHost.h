#pragma once
// Hosted plug-ins in insert slots: the two plug-in formats ("AudioUnit", the program's own
// system units, then VST3), the list of plug-ins the user has scanned ("plugins.xml"), the
// scanner's settings ("plugin-scan.settings"), asynchronous creation into a slot and the slot's
// JSON object. Message thread only.

#include "engine/MixerEngine.h"

#include <functional>

namespace vx
{

class PluginHost
{
public:
    PluginHost();
    ~PluginHost();

    PluginHost (const PluginHost&) = delete;
    PluginHost& operator= (const PluginHost&) = delete;

    // Writes the known list to "plugins.xml" through the atomic writer; false when it failed.
    bool save();

    // Starts creating the described plug-in for `slot` and returns at once. On success the
    // prepared instance is swapped into the slot under the engine lock (type "plugin", on) and
    // the replaced instance is torn down after `onDone` got an empty text; on failure `onDone`
    // gets the reason and the slot keeps what it had. `onDone` always runs later on the message
    // thread, never inside this call; nothing happens once the engine is gone.
    void loadInto (MixerEngine& engine, MixerEngine::InsertSlot& slot, const juce::PluginDescription& description,
                   const juce::MemoryBlock* state, std::function<void (const juce::String&)> onDone);

    // The slot's JSON object; plug-in identity and state only with `withPlugin`.
    static juce::var slotToVar (const MixerEngine::InsertSlot& slot, bool withPlugin);
    // Applies a slot's JSON object; values are clamped into their ranges. A stored plug-in is
    // created (with `loadPlugins`) only when it is one of the system units or in the known list.
    void slotFromVar (MixerEngine& engine, MixerEngine::InsertSlot& slot, const juce::var& v, bool loadPlugins);

    // Whether a project may create this stored plug-in: a system unit, or a plug-in the user
    // scanned and that is not blacklisted. `toCreate` gets the description to create it from
    // (for a scanned plug-in the known list's own entry, not the document's).
    bool findAllowed (const juce::PluginDescription& stored, juce::PluginDescription& toCreate) const;

    // Scans every file that the formats find in `where` (the system units need no path), each
    // in a child process: a file whose scan crashes, fails or hangs for `timeoutMs` is
    // blacklisted and the program carries on. Returns the number of descriptions added.
    int scan (const juce::FileSearchPath& where, int timeoutMs = 20000);
    // Scans one file of one format out of process, as `scan` does.
    int scanFile (juce::AudioPluginFormat& format, const juce::String& fileOrIdentifier, int timeoutMs = 20000);
    // The child process of a scan alone, leaving the known list as it is: true with the file's
    // descriptions when the child answered, false when it crashed, failed or hung. Any thread.
    static bool scanOutOfProcess (juce::AudioPluginFormat& format, const juce::String& fileOrIdentifier,
                                  int timeoutMs, juce::OwnedArray<juce::PluginDescription>& found);

    static juce::File knownListFile();     // "plugins.xml" in the application data folder
    static juce::File scanSettingsFile();  // "plugin-scan.settings"
    static juce::File scanCrashFile();     // "plugin-scan-crash.txt", for the plug-in list component

    juce::AudioPluginFormatManager formatManager;
    juce::KnownPluginList knownList;
    std::unique_ptr<juce::PropertiesFile> scanSettings;
};

} // namespace vx
