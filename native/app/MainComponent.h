#pragma once
// The main window's content and the owner of the running system: device manager, engine,
// project state, plug-in host, capture client, web remote, the strips, the master column and
// every top-bar widget. Members are declared in construction order; the destructor takes the
// system down in the reverse dependency order (threads stop before what they use goes).
// Message thread only.

#include "console/ChannelStrip.h"
#include "console/MasterPanel.h"
#include "engine/MixerEngine.h"
#include "app/DeviceWatch.h"
#include "app/MidiClock.h"
#include "app/PluginWindow.h"
#include "engine/Tempo.h"
#include "panels/PadsPanel.h"
#include "panels/ToolWindow.h"
#include "integration/AppCapture.h"
#include "integration/SetupWindow.h"
#include "integration/SoundcardDatabase.h"
#include "integration/WebRemote.h"
#include "session/PluginHost.h"
#include "session/ProjectWriter.h"
#include "session/Session.h"
#include "ui/Icons.h"
#include "ui/Look.h"
#include "ui/TalkButton.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vx
{

class MainComponent : public juce::Component,
                      public juce::MenuBarModel,
                      public juce::Timer,
                      public juce::ChangeListener,
                      public juce::AudioIODeviceType::Listener,
                      public juce::MidiInputCallback
{
public:
    MainComponent();
    ~MainComponent() override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    juce::StringArray getMenuBarNames() override;
    juce::PopupMenu getMenuForIndex (int topLevelMenuIndex, const juce::String& menuName) override;
    void menuItemSelected (int menuItemID, int topLevelMenuIndex) override;

    void timerCallback() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void audioDeviceListChanged() override; // the new-soundcard check (SoundcardPrompt.cpp)

    // Neither the project file nor the preferences are written while set (screenshot runs).
    static bool readOnly;

    // --- top bar and status line (MainLayout.cpp) ---
    void refreshTopBar();
    void setStatus (const juce::String& text, juce::Colour colour);
    void applyThemeAndLanguage();
    // The custom palette from the preference colours (accent, secondary, background, panel, text).
    static void applyCustomPalette (const std::array<juce::uint32, 5>& custom);
    // The palette of the preference `theme`: built-in themes, or 6 for the custom colours.
    static void applyThemePalette();
    // Tap tempo at the given time of the high-resolution clock, in milliseconds.
    void tapTempo (double nowMs);
    void tempoEntered (const juce::String& text);
    void showTalkMenu();
    // Every menu of this window calls it when it closes, before its answer is handled.
    void menuClosed();
    juce::PopupMenu buildTalkMenu();
    void applyTalkMenuResult (int result);
    void refreshScenes();
    void refreshKeyLabel();
    void sharedLayout();

    // --- strips (StripWiring.cpp) ---
    void rebuildStrips();
    void wireStrip (ChannelStrip& strip);
    void addChannel();
    void releasePlugin (ChannelStrip& strip, int slot);
    void showOutputMenu (ChannelStrip& strip);
    void showVcaMenu (ChannelStrip& strip);
    void showLatencyMenu (ChannelStrip& strip);
    juce::PopupMenu buildOutputMenu (ChannelStrip& strip);
    void applyOutputMenuResult (ChannelStrip& strip, int result);
    juce::PopupMenu buildVcaMenu (ChannelStrip& strip);
    void applyVcaMenuResult (ChannelStrip& strip, int result);
    // The latency menu works from the sync delay read when it was built (`syncAtBuild`).
    juce::PopupMenu buildLatencyMenu (ChannelStrip& strip, float& syncAtBuild);
    void applyLatencyMenuResult (ChannelStrip& strip, int result, float syncAtBuild);
    void openSyncDelayDialog (ChannelStrip& strip, float syncAtBuild);
    // The value a sync-delay dialog text gives: its leading number limited to 0..500; text
    // without a finite leading number gives 0.
    static float syncDelayFromText (const juce::String& text);
    void openLatencyOverview();
    juce::String latencyReport();
    // A hardware channel's name in the menus: the preference name unless names follow the device.
    static juce::String hardwareName (const juce::StringArray& deviceNames, int index, bool output);

    // Takes the project (and the device set-up) for the writer thread unless read-only; the
    // file is written shortly after (projectWriter.flush() waits for it).
    void saveNow();
    // A save's outcome, on the message thread: a failure is shown once per run of failures and
    // the save is tried again 30 ticks later; a success ends the run.
    void saveReported (const juce::String& error);

    // --- channel inputs and application audio (ChannelInputs.cpp) ---
    // Every channel strip's input list: soundcard inputs, pads, player and the applications.
    void updateInputs();
    // Asks the capture program for the applications; no second request while one is unanswered.
    void refreshAppList();
    void appListReplied (const juce::var& reply);
    // Application k of `apps` into the strip's channel, through "Velmo Vorid Input".
    void pickApp (ChannelStrip& strip, int k);
    // `strip` is null when it was rebuilt away before the reply came.
    void aggregateReplied (ChannelStrip* strip, const juce::String& key, const juce::String& name, const juce::var& reply);

    // --- MIDI map (MidiMap.cpp) ---
    struct MidiBinding
    {
        int ch = -1;                          // MIDI channel 1..16, -1 for a computer key
        int num = 0;                          // controller or note number, or key code and modifiers
        bool note = false;
        std::atomic<float>* target = nullptr; // null for pad and action bindings
        float min = 0.0f, max = 1.0f;
        int kind = 0;                         // 0 continuous, 1 fader dB, 2 toggle, 3 pad, 4 action
        int extra = 0;                        // pad index or action number
        juce::String label;
    };
    // The binding table as the project file's "midiMap" array.
    juce::var midiMapToVar();
    // Replaces the binding table with the sane entries of the project's MIDI map.
    void loadMidiMap();
    // Where a binding's target lives: "ch:c:key", "master:key", "fx:key", or empty.
    juce::String targetPath (const std::atomic<float>* target);

    // --- MIDI input, learn and bindings (MidiInput.cpp) ---
    // MIDI input thread: clock pulses, pad note learn, pads by note, learning and bindings. It
    // touches no component: what shows on screen is posted to the message thread.
    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override;
    // The hook every learnable control calls while learn mode is on (message thread).
    void offerToLearn (std::atomic<float>* target, float min, float max, int kind, int extra, const juce::String& label);
    // Makes a top-bar button learnable as a live-control action.
    void wrapLearn (juce::Button& button, int action);
    // Key learn and key bindings; true when the key was used.
    bool handleKeyBinding (const juce::KeyPress& key);
    // Enables every MIDI input and listens to all of them.
    void enableMidiInputs();
    bool keyPressed (const juce::KeyPress& key) override;
    // A key's binding code: key code in the low 16 bits, shift 1 / ctrl 2 / alt 4 / command 8 above.
    static int keyCode (const juce::KeyPress& key);

    // --- menus and keys (Menus.cpp) ---
    // The current scene again, right after it, named "... (salinan)".
    void duplicateScene();
    void showAbout();

    // --- MIDI clock (ClockMode.cpp) ---
    // 0 INT (nothing sent or followed), 1 INT > OUT (clock sent), 2 EXT (incoming clock followed).
    void setClockMode (int mode);
    void showClockMenu();
    juce::PopupMenu buildClockMenu();
    void applyClockMenuResult (int result);

    // --- web-remote state and commands (RemoteCommands.cpp) ---
    juce::String remoteState() const;
    void handleRemoteCommand (const juce::StringPairArray& query);
    // The remote's served state replaced under its lock.
    void pushRemoteState();
    // "scene", "scene_next", "scene_prev": false for any other word.
    bool remoteSceneCommand (const juce::String& command, int index);

    // --- tool windows (ToolWindows.cpp) ---
    // The set-up dialog at tab 0 (device), 1 (detection), 2 (application audio) or 3 (plug-ins).
    void openSettings (int tab);
    // What the settings window works on, made at the first request and kept for the run.
    SetupContext& settingsContext();
    // 0 player and retrospective record, 1 audio diagnostics, 2 web remote, 3 preferences.
    void openTool (int type);
    void openRouting();
    // Closes every tool window and dialog: they refer into this component.
    void closeToolWindows();

    // --- screenshot views (Screenshots.cpp) ---
    // Puts the console into the view `name` names; the component to capture instead of this
    // one, or null.
    std::unique_ptr<juce::Component> makeDialog (const juce::String& name);

    // --- insert chooser, effect and plug-in windows (InsertWindows.cpp) ---
    using PluginWindow = vx::PluginWindow;
    // Shows the insert chooser for the slot; `done` runs once when it is over (after the load
    // for a plug-in).
    void choosePlugin (MixerEngine::InsertSlot& slot, std::function<void()> done);
    // The chooser's menu for these plug-in types (built-in effects first).
    static juce::PopupMenu buildInsertChooser (const juce::Array<juce::PluginDescription>& types);
    // What a chooser result does; `types` is the copy the menu was built from.
    void applyInsertChoice (MixerEngine::InsertSlot& slot, int result,
                            const juce::Array<juce::PluginDescription>& types, std::function<void()> done);
    void openEffectEditor (MixerEngine::InsertSlot& slot, const juce::String& where);
    void editPlugin (MixerEngine::InsertSlot& slot, const juce::String& title);
    // Takes the slot's plug-in out (its window first) and frees it; a stale type 7 becomes 0.
    void releaseSlotPlugin (MixerEngine::InsertSlot& slot);
    void applyMasterPresetChoice (int index);
    // The master panel's insert, editor and preset callbacks; a strip's chooser and editors.
    void wireMasterInserts();
    void wireStripInserts (ChannelStrip& strip);
    // The effect-returns editor dialog.
    void openFx();
    // --- pads window, pad files and kits (PadsWindow.cpp, PadKits.cpp) ---
    // The floating pads window; its content, the pads panel, is never owned by it.
    class PadsWindow : public juce::DocumentWindow
    {
    public:
        PadsWindow();
        ~PadsWindow() override;
        // Posts onClose (the owner deletes the window from there); nothing else.
        void closeButtonPressed() override;
        std::function<void()> onClose;
    };
    // Shows, hides or redirects the pads as btnPads and the preference padsPinned say.
    void togglePads();
    // The panel's pads, its level slider and its library read again from the engine.
    void refreshPads();
    // The panel's PIN / UNPIN: between the floating window and the master's PADS tab.
    void pinPads();
    // Opens the file dialog for one pad's sound; padFileChosen is its completion.
    void loadPad (int pad);
    void padFileChosen (int pad, const juce::File& file);
    // The pad's editor window, made or brought to the front.
    void openPadEditor (int pad);
    // The editor's LEARN: the next MIDI note goes to this pad (-1 cancels).
    void learnPad (int pad);
    // A note was learned for the pad: the panel and the pad's open editor show it.
    void padLearned (int pad);
    // Kits: the dialogs, and what they do with the file chosen.
    void saveKit();
    void loadKit();
    void saveKitTo (juce::File file);
    void loadKitFrom (const juce::File& file);
    // Ctrl-P and the pad keys "1" to "8"; true when the key was used.
    bool padKeyPressed (const juce::KeyPress& key);
    // The panel's callbacks (start-up), and its first place: floating or pinned.
    void wirePadsPanel();
    void placePadsPanel();
    // The pads window and every pad editor go; the master gives the panel back (shut-down).
    void closePadWindows();

    // --- live-control actions and recording (LiveActions.cpp) ---
    static const char* actionName (int action);
    void performAction (int action);
    void toggleRecord();
    void togglePanic();
    void setTranspose (int semitones);
    void retroSave (double seconds);
    // The master recording's file for a start at `when`: never one that is already there.
    static juce::File recordingFileFor (const juce::File& folder, juce::Time when);
    // "Velmo Vorid Recordings" in the user's music folder.
    static juce::File recordingsFolder();
    // Stops the master recording (if any) and the multitrack files; the path that was recorded.
    juce::String stopRecording();
    // "REC 01:02:03" for the time a recording has run.
    static juce::String recordingCaption (juce::uint32 elapsedMs);
    // The delay tempo follows tempo-detector inserts with FOLLOW on (the last one wins).
    void followTempoInserts();
    // The delay tempo follows the master's tempo detector while AUTO is on.
    void followDetectedTempo();

    // --- scenes, templates and undo (Scenes.cpp) ---
    void recallScene (int index);
    // Recalls the scene `delta` steps from the current one, round the list.
    void stepScene (int delta);
    // Stores the mixer into the current scene (the SAVE PRESET button).
    void savePreset();
    void newScene();
    void importScene();
    void exportScene();
    // The whole project from a file the user chose; a file that is no JSON object changes nothing.
    void importSceneFrom (const juce::File& file);
    // Writes the exported scene to the chosen file with the extension ".json", asking first when
    // only the changed extension reaches a file that is there.
    void exportSceneTo (const juce::File& chosen);
    void doUndo();
    void doRedo();
    void newFromTemplate (const juce::File& file);
    // The save-as-template dialog's name, on OK: the template file in the "Templates" folder.
    void writeTemplate (const juce::String& dialogName);
    // Appends the scenes of a project, exported scene or template file; the mixer stays.
    void importScenesFrom (const juce::File& file);
    // Every strip, the master column, the top bar and the scene box read the model again.
    void resync();
    // The one file dialog: opens `chooser` (replacing an open one) and hands a chosen file to
    // `done`; a dialog closed without a choice calls nothing.
    void chooseFile (const juce::String& title, const juce::File& start, const juce::String& patterns,
                     bool forSaving, std::function<void (const juce::File&)> done);
    // Tests answer the file dialog through this instead of a window (a default File cancels).
    std::function<juce::File (const juce::String& title)> answerFileDialog;
    // An asynchronous alert window kept in `alertWindow` with "OK" (Return) and "Batal" (Escape)
    // and, when `field` is given, a text field "name" holding it. `onOk` gets the field's text
    // when the window closes with OK while this component still exists.
    void askUser (const juce::String& title, const juce::String& message, std::optional<juce::String> field,
                  std::function<void (const juce::String&)> onOk);

    // --- channel presets (ChannelPresets.cpp) ---
    // "load", "factory", "prev", "next", "copy", "paste", "reset" or "save"; `index` is the user
    // preset of "load" and the factory preset of "factory".
    void presetAction (ChannelStrip& strip, const juce::String& action, int index);
    // Every input and bus strip lists the user presets again.
    void refreshPresetCombos();

    // --- channel context menu (ChannelMenu.cpp) ---
    void showChannelMenu (ChannelStrip& strip);
    juce::PopupMenu buildChannelMenu (ChannelStrip& strip);
    void applyChannelMenuResult (ChannelStrip& strip, int result);
    // Deletes the strip's input channel with every binding to one of its values.
    void deleteChannel (ChannelStrip& strip);

    // --- members, in construction order ---
    std::unique_ptr<juce::AlertWindow> alertWindow;
    std::atomic<bool> modelChangedFlag { false };
    juce::TextButton btnMidi { "MIDI" }, btnBus { "BUS" }, btnAuto { "AUTO" }, btnInt { "INT" };
    TempoDetector tempoDetector;
    int clockMode = 0;
    VelmoLook look;
    ConsoleDeviceManager deviceManager;
    MixerEngine engine;
    PluginHost pluginHost;
    AppCapture capture;
    Session session { engine };
    // Writes the project off the message thread; a failure reaches the status line by a message.
    ProjectWriter projectWriter { [safe = juce::Component::SafePointer<MainComponent> (this)] (const juce::String& error)
                                  { reportSave (safe, error); } };
    juce::TooltipWindow tooltipWindow { this };
    juce::Label lblName, lblDevice, lblBpm;
    juce::TextButton btnOnAir { "OFF AIR" }, btnRec { "REC" }, btnPanic { "PANIC" },
        btnSoundcard { "SOUNDCARD" }, btnFx { "FX" }, btnPads { "PADS" }, btnPrev { "<" },
        btnNext { ">" }, btnSavePreset { "SAVE PRESET" }, btnNew { "NEW" }, btnTap { "TAP" },
        btnImport { "IMPORT" }, btnExport { "EXPORT" }, btnLamps { "LAMPS" };
    juce::TextButton btnAdd { "+" };
    IconButton btnUndo { 0 }, btnRedo { 1 };
    juce::ComboBox sceneBox;
    juce::Component stripArea;
    juce::Viewport viewport;
    juce::OwnedArray<ChannelStrip> strips;
    juce::OwnedArray<ChannelStrip> busStrips;
    bool showBus = false;
    std::vector<std::pair<juce::String, juce::String>> apps, tappedApps;
    std::map<int, juce::String> appInputNames;
    juce::String appListError, hardwareInput;
    bool appListPending = false; // a "list" request is out and not answered yet
    std::unique_ptr<MasterPanel> masterPanel;
    std::unique_ptr<PadsPanel> padsPanel;
    bool padsShown = false;
    std::unique_ptr<PadsWindow> padsWindow;
    juce::TextButton btnRouting { "ROUTING" };
    juce::Label lblStatus, lblDiag;
    std::map<juce::AudioPluginInstance*, std::unique_ptr<PluginWindow>> pluginWindows;
    juce::StringArray knownDevices;
    bool dirty = false;
    bool lamps = true;
    int autosaveCountdown = 0;
    double lastTickSeconds = 0.0;
    juce::Array<double> tapTimes;
    juce::var channelClipboard;
    std::unique_ptr<juce::FileChooser> chooser;
    WebRemote webRemote;
    std::map<MixerEngine::InsertSlot*, std::unique_ptr<ToolWindow>> effectWindows;
    juce::TextButton btnPlayer { "PLAYER" }, btnRetro { "RETRO" }, btnKeyDown { "KEY-" },
        btnKeyUp { "KEY+" }, btnRemote { "REMOTE" };
    juce::Label lblKey;
    TalkButton btnTalk;
    int remotePushCounter = 0, tempoFollowCounter = 0;
    std::map<int, std::unique_ptr<ToolWindow>> padEditors;
    std::atomic<int> padLearnIndex { -1 };
    std::vector<MidiBinding> bindings;
    std::optional<MidiBinding> pendingLearn;
    juce::CriticalSection midiLock;       // guards bindings, pendingLearn and clockStamps
    juce::Array<double> clockStamps;      // arrival times of incoming MIDI clock pulses, ms
    std::atomic<float> extBpm { 0.0f };  // the tempo those pulses give
    std::unique_ptr<juce::MidiOutput> clockOut;
    juce::String clockOutId;              // the chosen clock output; empty: the first one
    std::unique_ptr<MidiClockThread> clockThread;
    int tick = 0;                  // this component's timer ticks, for the 15- and 300-tick periods
    juce::uint32 recStartMs = 0;
    bool saveFailureShown = false; // one red line per run of failed saves
    std::vector<SoundcardInfo> soundcards = loadSoundcards(); // the built-in database, read once
    std::unique_ptr<SetupContext> setupContext;
    std::unique_ptr<ToolWindow> playerWindow, diagWindow, remoteWindow, prefsWindow, routingWindow;
    juce::Component::SafePointer<juce::DialogWindow> setupDialog;
    juce::Component::SafePointer<juce::DialogWindow> fxDialog;

    // The device initialisation's error text for the first status line; also empty when there
    // was no device to open at all.
    juce::String deviceError;

    // --- new-soundcard prompt (SoundcardPrompt.cpp, Toast.cpp) ---
    class Toast;
    // Offers the recognised device as input and output; replaces an earlier prompt.
    void showSoundcardPrompt (const juce::String& deviceName, const juce::String& typeName, const SoundcardInfo& card);
    // "Gunakan": the device as input and output, reported as it came out.
    void useSoundcard (const juce::String& deviceName, const juce::String& typeName, const SoundcardInfo& card);
    // Closes the prompt now on screen after the delay (0: from the message loop), unless
    // another prompt replaced it meanwhile.
    void closeToastAfter (int delayMs);
    // 256 samples for live cards and USB microphones, else 128.
    static int soundcardBufferSize (const SoundcardInfo& card);
    // Runs the call after the delay on the message thread; tests drive their own clock here.
    std::function<void (int delayMs, std::function<void()> call)> afterDelay = [] (int delayMs, std::function<void()> call)
    { juce::Timer::callAfterDelay (delayMs, std::move (call)); };
    std::unique_ptr<Toast> toast;
    // The device lists looked at again every 90 ticks (the platform's types do not report new
    // devices themselves).
    std::unique_ptr<DeviceWatch> deviceWatch;

private:
    // Called on the writer thread: a failed save is shown in the status line.
    static void reportSave (juce::Component::SafePointer<MainComponent> target, const juce::String& error);
    void openDevices();
    void setUpTopBar();
    void loadPadsOnFirstRun();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};

} // namespace vx
