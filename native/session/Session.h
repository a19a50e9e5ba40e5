#pragma once
// The project state beside the engine, and the writer that turns the whole mixer into the
// session JSON: the project file "native-state.json", exported scenes, scene snaps and the
// compact states of the undo history. Message thread only.

#include "engine/MixerEngine.h"

namespace vx
{

class PluginHost;

class Session
{
public:
    explicit Session (MixerEngine& engine);

    Session (const Session&) = delete;
    Session& operator= (const Session&) = delete;

    // Names of the twelve processing stages, index = stage number.
    static const char* const kOrderKeys[12];

    // The whole document; `withScenes` adds "scenes" and "sceneIndex".
    juce::var toVar (bool withScenes) const;
    // One strip object: the full form (project file) or the scene form (no "safe", no "type").
    juce::var stripToVar (const MixerEngine::Channel& channel, int id, bool sceneForm) const;
    // The six bus strips, ids 100 to 105, without "inputCh" and "inputStereo".
    juce::var busesToVar (bool sceneForm) const;
    // A scene snap of the live mixer: both racks, the live channels and the buses, scene form.
    juce::var snapshot() const;

    // "native-state.json" in the application data folder; nothing is created.
    static juce::File stateFile();
    // The previous good project, kept by every save: "native-state.json.bak".
    static juce::File backupFile();

    // Writes the document (with scenes) to stateFile(). Empty text on success, else the reason;
    // on failure the previous file and its backup are left as they were.
    juce::String save() const;

    // Writes a session document as multi-line JSON text with "\r\n" line ends through the
    // atomic writer, first keeping a readable previous file under `backup` (when not empty).
    // Empty text on success, else the reason.
    static juce::String writeDocument (const juce::File& file, const juce::var& document, const juce::File& backup);
    // The file text of a document: JUCE's multi-line JSON, every line ended by "\r\n".
    static juce::String documentText (const juce::var& document);

    juce::String mixerName { "VELMO DIGITAL MIXER STREM" };
    juce::String liveStreamingPlatform { "TikTok Live Studio" };
    juce::Array<juce::var> scenes;
    int sceneIndex = 0;
    juce::String deviceState;
    juce::Array<juce::var> channelPresets;
    juce::String masterPreset;
    juce::var midiMap;
    PluginHost* host = nullptr;  // not owned
    bool writeExternal = true;   // time stamp, MIDI map, plug-in identity and state are written
    bool loadExternal = true;    // pad files, the MIDI map and plug-ins are loaded
    MixerEngine& engine;
    juce::StringArray undo;
    juce::StringArray redo;
    juce::String current;

private:
    // The strips of the live channels, "id" 1 to n.
    juce::var channelsToVar (bool sceneForm) const;
};

} // namespace vx
