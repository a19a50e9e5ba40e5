#pragma once
// One console strip: an input channel (busKind < 0) or one of the six bus channels (busKind
// 0..5: GRP A, GRP B, REVERB, DELAY, HARMONY, CHORUS). It keeps no mixer state: every control
// writes its channel's parameter atomics in the engine, and everything that needs menus,
// dialogs or project data goes to the owner through the callback members. Message thread only.

#include "engine/MixerEngine.h"
#include "ui/Controls.h"
#include "ui/Fader.h"
#include "ui/Icons.h"
#include "ui/Meters.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace vx
{

// A combo box whose text may narrow to 60% of its width before it is cut, so that routing
// summaries, slot and preset names stay readable at the narrowest strip width. The box makes its
// text label anew on every look change, so the setting is made there.
class NarrowTextCombo : public juce::ComboBox
{
public:
    NarrowTextCombo();
    ~NarrowTextCombo() override;
    void lookAndFeelChanged() override;
};

class ChannelStrip : public juce::Component
{
public:
    // The tab body: parent of every control of the current tab; paints the rack console.
    class RackContent : public juce::Component
    {
    public:
        explicit RackContent (ChannelStrip& s) : strip (&s) {}
        ~RackContent() override;
        void mouseDown (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;

        ChannelStrip* strip;
    };

    // One collapsible module of the rack console, as laid out.
    struct ConsoleMod
    {
        juce::Rectangle<int> bounds;
        juce::Colour colour;
        int enableParam = 0;
        int index = 0;
        bool open = false;
        std::vector<juce::String> labels;
        std::vector<int> labelParams;
        std::vector<juce::Rectangle<int>> labelRects;
    };

    class InsertRow : public juce::Component
    {
    public:
        InsertRow();
        ~InsertRow() override;
        void resized() override;

        DimmingArrowButton upButton { "up", 0.75f, juce::Colour (0xffb9bec7) };
        DimmingArrowButton downButton { "down", 0.25f, juce::Colour (0xffb9bec7) };
        juce::TextButton bypassButton { "B" };
        juce::TextButton editButton { "E" };
        juce::Label label;
        NarrowTextCombo typeBox;
        juce::Slider amountSlider;
        bool hasTypeBox = true;
        bool hasEdit = false;
    };

    class SendRow : public juce::Component
    {
    public:
        SendRow();
        ~SendRow() override;
        void resized() override;

        juce::ComboBox destBox;
        juce::Slider levelSlider;
        juce::TextButton preButton { "P" };
        juce::TextButton muteButton { "M" };
    };

    ChannelStrip (MixerEngine& engine, int index, int busKind);
    ~ChannelStrip() override;

    // Re-reads every fixed control and the tab's controls from the model.
    void sync();
    void mouseDown (const juce::MouseEvent&) override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void refreshRouteButtons();
    void refreshPresets();
    // dt: seconds since the previous tick; the second number is not read; lamps: the VU face.
    void updateMeters (float dt, float unused, bool lamps);
    // The same step with the millisecond counter given (updateMeters reads the toolkit's).
    void meterStep (float dt, bool lamps, juce::uint32 nowMs);
    void showIconMenu();

    // Tabs: the rack console, the insert rows or the send rows in the tab body.
    void buildTab();
    void layoutTab();
    void layoutTabAbs();
    void addCountButtons (int paramIndex, int maxCount, const juce::String& label);

    void buildInsertRows();
    void buildSendRows();
    void moveInsert (int position, int direction);

    // The channel shown, looked up anew at every call, and its parameter rows.
    MixerEngine::Channel& channel() const noexcept
    {
        return busKind < 0 ? engine.channel (index) : engine.bus (busKind);
    }
    std::atomic<float>& param (int row) const noexcept { return channel().params.v[row]; }
    bool isOn (int row) const noexcept { return channel().params.on (row); }
    bool isBusStrip() const noexcept { return busKind >= 0; }

    // Where the DSP box's six module lamps are drawn.
    juce::Rectangle<int> lampArea() const { return { getWidth() - 60, 213, 54, 8 }; }
    // The header colour and icon id that the faceplate uses.
    juce::Colour channelColour() const;
    juce::String iconId() const;

    static constexpr int kTabTop = 243;     // the tab body's top in the strip
    static constexpr int kTabHeight = 145;  // the tab body's height up to kDesignHeight
    // The strip's height at the window's start size. A taller strip gives what it has beyond
    // this to the tab body, and everything below the body moves down by as much.
    static constexpr int kDesignHeight = 912;
    int stretch() const noexcept { return juce::jmax (0, getHeight() - kDesignHeight); }
    static constexpr int kIconSpot = 18;    // the icon spot's width and height in the header

    // Shared by every strip: open flags of the rack modules EQ, COMP, GATE, DE-ESS.
    static std::array<bool, 4> rackOpen;
    // Installed by the owner: lays out every strip again.
    static std::function<void()> onSharedLayout;

    // --- members, in declaration order ---
    std::function<void (ChannelStrip&)> onMenu;
    std::function<void (ChannelStrip&)> onOutputMenu;
    std::function<void (ChannelStrip&)> onVcaMenu;
    std::function<void (ChannelStrip&)> onLatencyMenu;
    std::function<void (ChannelStrip&, int)> onChoosePlugin;
    std::function<void (ChannelStrip&, int)> onEditPlugin;
    std::function<void (ChannelStrip&, int)> onReleasePlugin;
    std::function<void (ChannelStrip&, int)> onEditEffect;
    std::function<void (ChannelStrip&, const juce::String&, int)> onPresetAction;
    std::function<juce::StringArray()> getUserPresetNames;
    std::function<void (ChannelStrip&, int)> onAppInput;
    juce::StringArray appNames;
    juce::String appNote;
    juce::String tab { "rack" };

    MixerEngine& engine;
    const int index;
    const int busKind;

    juce::Label nameLabel, peakLabel, kindLabel, latencyLabel;
    int lastLatency = -1;
    IconButton copyButton { 2 }, pasteButton { 3 }, saveButton { 4 }, resetButton { 5 };
    juce::TextButton menuButton { "..." };
    juce::TextButton prevButton { "<" }, nextButton { ">" };
    juce::TextButton vcaButton { "VCA" };
    juce::ComboBox inputCombo;
    NarrowTextCombo presetCombo;
    std::unique_ptr<Knob> gainKnob;
    std::unique_ptr<ParamToggle> polarityToggle, hpfToggle, muteToggle, soloToggle, safeToggle, recToggle;
    std::unique_ptr<VUMeter> vu;
    std::unique_ptr<Fader> fader;
    std::unique_ptr<PanKnob> pan;
    juce::ComboBox panModeCombo;
    NarrowTextCombo outputCombo;
    BarMeter levelBar;
    juce::OwnedArray<juce::TextButton> tabButtons;
    std::vector<ConsoleMod> consoleMods;
    juce::Array<ConsoleKnob*> consoleKnobs;
    juce::TextButton allButton { "ALL" };
    RackContent rackContent { *this };
    juce::Viewport rackViewport;
    juce::Rectangle<int> compGrRect, gateGrRect, deessGrRect;
    float rackGrSum = -1.0f;
    juce::OwnedArray<juce::Component> tabComps;
    juce::Array<Knob*> tabKnobs;
    juce::Array<ParamToggle*> tabToggles;
    juce::Array<InsertRow*> insertRows;
    juce::Array<SendRow*> sendRows;
    bool gateLit = false;
    float peakHoldDb = -120.0f;
    juce::uint32 peakHoldMs = 0;

private:
    void nameEdited();
    void inputChosen();
    void outputChosen();
    void allClicked();
    void buildRackConsole();
    void addConsoleToggle (const juce::String& label, int row, juce::Colour colour);
    void addConsoleKnob (const juce::String& label, int row, float min, float max, float def,
                         ValueFormatter formatter, juce::Colour colour, bool logarithmic, float step);
    void layoutRackAbs (int w);
    void addInsertRow (int position, int slot, bool first, bool last);
    void addSendRow (int send);
    void insertTypeChosen (int slot, int id);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelStrip)
};

// The ladder of eight gain-reduction segments the rack console draws in a module header.
void paintConsole (juce::Graphics& g, juce::Rectangle<int> area, float reductionDb, bool on);

} // namespace vx
