#pragma once
// The master column at the right end of the console: MASTER BUSS (VU meters, loudness readouts
// and target), PROCESSING (preset box, tab buttons and the current tab's body) and STEREO MASTER
// FADER (fader between the compressor and limiter reduction bars), each a section whose header
// folds it; or, minimised, a narrow column with the fader, two peak bars and the short-term
// loudness. It keeps no mixer state: controls write engine parameters, the main timer pushes
// meters and loudness figures into the public members. Message thread only.

#include "engine/Loudness.h"
#include "engine/MixerEngine.h"
#include "ui/Controls.h"
#include "ui/Fader.h"
#include "ui/Meters.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace vx
{

class MasterPanel : public juce::Component
{
public:
    explicit MasterPanel (MixerEngine& engine);
    ~MasterPanel() override;

    // Deletes and rebuilds the body of the current tab, then lays out and repaints.
    void build();
    // Re-reads the engine into the switches, the fader and the body's knobs, toggles and faders.
    void sync();
    // Embeds the owner's pads component (not owned) as the PADS tab, or removes it (null).
    void setPadsView (juce::Component* view);
    // Selects the master preset of that exact name, or shows the box empty when none has it.
    void setPresetName (const juce::String& name);
    // Shows and hides the parts for the minimised flag and the open sections.
    void layoutVisibility();
    // The header text of section 0, 1 or 2 as painted; a closed PROCESSING names its tab.
    juce::String sectionTitle (int section) const;

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;

    // --- members, in this order; other parts of the program read and write several directly ---
    std::function<void()> onRecord;
    std::function<void (int slot)> onChoosePlugin;
    std::function<void (int slot)> onEditPlugin;
    std::function<void (int slot)> onReleasePlugin;
    std::function<void (int slot)> onEditEffect;
    std::function<void (int index)> onMasterPreset;
    std::function<void()> onLayoutChanged;
    std::function<void()> onToggleBusStrips;

    bool sectionOpen[3] { true, true, true };
    bool minimised = false;
    LoudnessCalc loudness;
    juce::String tab { "rack" };
    juce::String rackModule { "comp" };
    juce::Component* padsView = nullptr;
    juce::ComboBox presetBox;
    MixerEngine& engine;
    std::unique_ptr<VUMeter> vuLeft, vuRight;
    std::unique_ptr<ParamToggle> monoButton;
    std::unique_ptr<ParamToggle> dimButton;
    std::unique_ptr<Fader> fader;
    BarMeter compGrBar, limGrBar;
    juce::OwnedArray<juce::TextButton> tabButtons;
    juce::OwnedArray<juce::Component> body;
    juce::Array<Knob*> knobs;
    juce::Array<ParamToggle*> toggles;
    juce::Array<Fader*> faders;
    juce::Array<BarMeter*> tabMeters;
    juce::Label* grLabel = nullptr;
    juce::Label* recStatusLabel = nullptr;
    std::unique_ptr<SpectrumView> spectrum;
    int spectrumSel = -1;
    juce::Rectangle<int> sectionBounds[3];
    juce::Label lblM, lblS, lblI, lblTP;
    juce::Label lblMini;
    juce::Label* duckGrLabel = nullptr;
    juce::TextButton btnReset { "R" };
    juce::TextButton btnMinimise { "<<" };
    juce::ComboBox lufsBox;
    BarMeter miniLeft, miniRight;

private:
    // Body helpers: each adds the component to `body`, makes it visible and a child.
    juce::Label* addLabel (const juce::String& text, juce::Colour colour, float size);
    ParamToggle* addToggle (std::atomic<float>& parameter, const juce::String& label, juce::Colour colour);
    Knob* addKnob (const juce::String& label, int masterKey, float min, float max, float def,
                   ValueFormatter formatter, juce::Colour colour, bool logarithmic, float step);
    BarMeter* addMeter (bool horizontal);
    template <typename C>
    C* addBody (std::unique_ptr<C> component)
    {
        C* c = component.get();
        body.add (component.release());
        addAndMakeVisible (c);
        return c;
    }

    juce::TextButton* addTabButton (const juce::String& key, const juce::String& text);
    std::atomic<float>& master (int key) noexcept { return engine.masterRack.v[key]; }

    // The tab contents (MasterTabs.cpp).
    void buildRack();
    void buildBus();
    void buildVca();
    void buildRec();
    void buildIns();
    void buildSpec();
    void buildDuck();

    // Places the body of the current tab, from the PROCESSING frame's top-left corner (x1, y1),
    // the body's left edge and width and the frame's inner height.
    void layoutRack (int x1, int y1, int bx, int bw, int inner);
    void layoutBus (int x1, int y1, int bx, int bw, int inner);
    void layoutVca (int x1, int y1, int bx, int bw, int inner);
    void layoutRec (int x1, int y1, int bx, int bw, int inner);
    void layoutIns (int x1, int y1, int bx, int bw, int inner);
    void layoutSpec (int x1, int y1, int bx, int bw, int inner);
    void layoutDuck (int x1, int y1, int bx, int bw, int inner);

    // The tabs with a body of controls: key, builder and layout.
    struct TabBody
    {
        const char* key;
        void (MasterPanel::*build)();
        void (MasterPanel::*layout) (int x1, int y1, int bx, int bw, int inner);
    };
    static const TabBody tabBodies[7];
    const TabBody* currentTabBody() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MasterPanel)
};

// Body height of a tab in the PROCESSING section.
int masterTabHeight (const juce::String& tab) noexcept;

// A loudness readout: "-inf" below -60, else one decimal; and its colour against the target
// (dim, red above target + 1, yellow below target - 3, else green).
juce::String loudnessText (float lufs);
juce::Colour loudnessColour (float lufs, float target);

// The BUS tab's value mapping: slider positions on the fader law, values snapped to 0.1 dB
// (-90 at or below -89.5), and typed text that is not a finite number keeps the current value.
double busSnap (double db) noexcept;
double busValueFromText (const juce::String& text, double current);

} // namespace vx
