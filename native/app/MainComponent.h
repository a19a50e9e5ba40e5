#pragma once
// The main window's content and the owner of the running system: device manager, engine,
// project state, plug-in host, capture client, web remote, the strips, the master column and
// every top-bar widget. Members are declared in construction order; the destructor takes the
// system down in the reverse dependency order (threads stop before what they use goes).
// Message thread only.

#include "console/ChannelStrip.h"
#include "console/MasterPanel.h"
#include "engine/MixerEngine.h"
#include "engine/Tempo.h"
#include "integration/AppCapture.h"
#include "integration/WebRemote.h"
#include "session/PluginHost.h"
#include "session/Session.h"
#include "ui/Icons.h"
#include "ui/Look.h"
#include "ui/TalkButton.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace vx
{

class MainComponent : public juce::Component,
                      public juce::MenuBarModel,
                      public juce::Timer,
                      public juce::ChangeListener,
                      public juce::AudioIODeviceType::Listener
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
    void audioDeviceListChanged() override {}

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

    // Writes the project (and the device set-up) unless read-only.
    void saveNow();
    void updateInputs() {}

    // --- members, in construction order ---
    std::unique_ptr<juce::AlertWindow> alertWindow;
    std::atomic<bool> modelChangedFlag { false };
    juce::TextButton btnMidi { "MIDI" }, btnBus { "BUS" }, btnAuto { "AUTO" }, btnInt { "INT" };
    TempoDetector tempoDetector;
    int clockMode = 0;
    VelmoLook look;
    juce::AudioDeviceManager deviceManager;
    MixerEngine engine;
    PluginHost pluginHost;
    AppCapture capture;
    Session session { engine };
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
    std::unique_ptr<MasterPanel> masterPanel;
    bool padsShown = false;
    juce::TextButton btnRouting { "ROUTING" };
    juce::Label lblStatus, lblDiag;
    std::map<juce::AudioPluginInstance*, std::unique_ptr<juce::DocumentWindow>> pluginWindows;
    juce::StringArray knownDevices;
    bool dirty = false;
    bool lamps = true;
    int autosaveCountdown = 0;
    double lastTickSeconds = 0.0;
    int recStartMs = 0;
    juce::Array<double> tapTimes;
    juce::var channelClipboard;
    std::unique_ptr<juce::FileChooser> chooser;
    WebRemote webRemote;
    std::map<MixerEngine::InsertSlot*, std::unique_ptr<juce::DocumentWindow>> effectWindows;
    juce::TextButton btnPlayer { "PLAYER" }, btnRetro { "RETRO" }, btnKeyDown { "KEY-" },
        btnKeyUp { "KEY+" }, btnRemote { "REMOTE" };
    juce::Label lblKey;
    TalkButton btnTalk;
    int remotePushCounter = 0, tempoFollowCounter = 0;
    std::atomic<int> padLearnIndex { -1 };

    // The device initialisation's error text for the first status line; also empty when there
    // was no device to open at all.
    juce::String deviceError;

private:
    void openDevices();
    void setUpTopBar();
    void loadPadsOnFirstRun();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};

} // namespace vx
