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
    // The document with scenes that save() writes, sharing no object with this state (the
    // scenes, presets and MIDI map are copied deeply), so another thread may write it while
    // the message thread goes on changing the session.
    juce::var documentToSave() const;
    // One strip object: the full form (project file) or the scene form (no "safe", no "type").
    juce::var stripToVar (const MixerEngine::Channel& channel, int id, bool sceneForm) const;
    // The six bus strips, ids 100 to 105, without "inputCh" and "inputStereo".
    juce::var busesToVar (bool sceneForm) const;
    // A scene snap of the live mixer: both racks, the live channels and the buses, scene form.
    juce::var snapshot() const;

    // Applies a whole document: every older layout is recognised by its missing keys
    // and converted. A value that is no JSON object changes nothing; nothing is reported.
    // `withScenes` also takes "scenes" and "sceneIndex" (at least one scene "Default" remains).
    void fromVar (const juce::var& document, bool withScenes);
    // One strip object applied to a channel or bus; the scene form never changes "safe", nor
    // the input unless the object names "inputCh".
    void stripFromVar (MixerEngine::Channel& channel, const juce::var& strip, bool sceneForm);
    // Up to six bus strips, in bus order; every bus read takes a stereo input 0.
    void busesFromVar (const juce::var& buses, bool sceneForm);
    // The built-in default scene (a document of the oldest layout), with scenes.
    void loadDefaults();

    // Opens a project or exported scene file: empty text when it was applied, else the reason
    // (with the parser's line and column), and then nothing at all has changed.
    juce::String loadFile (const juce::File& file, bool withScenes);
    // Start-up: the project file, or when it cannot be read its backup, or else the default
    // scene. A project file that cannot be read is moved aside first, so that no save
    // overwrites it. Empty text when the project file loaded (or none existed), else what was
    // loaded instead and where the damaged file went.
    juce::String loadAtStartup();

    // Scenes: appends {"name", "snap"} and makes it current; replaces the current scene's snap.
    void addScene (const juce::String& name);
    void storeScene();
    // Applies a scene snap around the six live switches of the master and every SAFE channel;
    // returns the number of live channels left alone because they are SAFE.
    int recall (const juce::var& snap);
    // Whether the live mixer differs from the current scene, plug-in states ignored.
    bool sceneDirty() const;
    // One-line JSON text of a copy of `value` without any "pluginState" property.
    static juce::String withoutPluginState (const juce::var& value);

    // Undo history: records the live project as a compact state (changes only, at most 150
    // undo texts); applies a compact state without loading files, plug-ins or the MIDI map,
    // keeping the device set-up and the scenes.
    void recordHistory();
    void restore (const juce::String& state);

    // "native-state.json" in the application data folder; nothing is created.
    static juce::File stateFile();
    // The previous good project, kept by every save: "native-state.json.bak".
    static juce::File backupFile();

    // Writes the document (with scenes) to stateFile(). Empty text on success, else the reason;
    // on failure the previous file and its backup are left as they were.
    juce::String save() const;

    // Writes a session document as multi-line JSON text with "\r\n" line ends through the
    // atomic writer, first keeping a readable previous file under `backup` (when not empty).
    // Empty text on success, else the reason; a text that the bounded reader would refuse is
    // not written. Touches nothing but the files, so the project writer's thread may call it.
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
    // A file's document: empty text and an object in `document`, or the reason and void.
    static juce::String readDocument (const juce::File& file, juce::var& document);
    // The strips of the live channels, "id" 1 to n.
    juce::var channelsToVar (bool sceneForm) const;
};

} // namespace vx
