#pragma once
// The editor of one built-in insert effect (catalogue ids 8..54) in one insert slot, built
// entirely from the slot's catalogue row: one control per parameter, chosen by its unit, the
// title and description, ON/BYPASS, the sidechain source for the types that take one, and the
// preset row. Every control writes straight into the slot's atomics; the editor keeps no copy
// of the effect's state.
#include "effects/Effect.h"
#include "effects/FxUtility.h"
#include "engine/MixerEngine.h"
#include "ui/Controls.h"
#include "ui/KnobLooks.h"

#include <juce_dsp/juce_dsp.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace vx
{

class EffectEditor : public juce::Component, public juce::Timer
{
public:
    // `where` names the slot's place ("CH 1  VOX HOST", "MASTER") and ends the title.
    EffectEditor (MixerEngine& engine, MixerEngine::InsertSlot& slot, const juce::String& where);
    ~EffectEditor() override;

    // The slot's type this editor was built for: another type in the slot makes it stale.
    int builtForType() const noexcept { return type; }

    // Re-reads the slot into the controls without firing their callbacks.
    void syncControls();

    void paint (juce::Graphics&) override;
    void resized() override;
    // Shows what the running effect reports: readout, meter, spectrum; re-reads the knobs.
    // Does nothing once the slot holds another type.
    void timerCallback() override;
    // The gain-reduction or VU bar (or the needle meter of the tube plate) in meterArea.
    void paintMeter (juce::Graphics&);
    // The spectrum insert's analyser in specArea.
    void paintSpectrum (juce::Graphics&);
    // The tube plate's gain-reduction needle in meterArea; the tape plate's reels in tapeArea.
    void paintNeedleMeter (juce::Graphics&);
    void paintTapeTransport (juce::Graphics&);

    // The folder of this effect's presets: "FX Presets" / the catalogue key; not created.
    juce::File presetDir() const;
    // Refills the preset list from presetDir().
    void refreshPresets();
    // Opens the name dialog; OK with a name writes the slot's eight values as a preset.
    void askSavePreset();
    // Applies the preset the combo shows, then re-syncs and reports the change.
    void loadPreset();

    // The knob text of a parameter's value, by its unit.
    static juce::String formatValue (const FxParam& param, float value);
    // The knob's step: 1 for semitones and for short whole-number plain ranges, else 0 (smooth).
    static float knobStep (const FxParam& param);
    // The colour of a catalogue category ("Dinamika", "Ruang", ...).
    static juce::Colour categoryColour (const juce::String& category);
    // The line beside the title for a type's readout value ("GR -3.3 dB"); empty for most types.
    static juce::String readoutText (int type, float value);
    // The x of a frequency on the analyser's logarithmic 20 Hz .. 20 kHz axis, whole pixels.
    static int spectrumX (juce::Rectangle<float> area, double hz);
    // The faceplate of a catalogue type: 0 the standard plate, 1 tube compressor, 2 plate
    // reverb, 3 console equalizer, 4 tape machine.
    static int styleFor (int type);
    // The fill of a console-equalizer knob, by its band ("LF ...", "MID ...", "HF ...").
    static juce::Colour consoleKnobColour (const juce::String& label);
    // The editor's height for a catalogue type; the width is always kWidth.
    static int heightFor (int type);
    static constexpr int kWidth = 520;
    static constexpr int kTapeHeight = 110; // the tape plate's transport
    static constexpr int kLampRoom = 30;    // between the switch and the readout on vintage plates

    // A switch parameter: one toggle, centred in its grid cell.
    class ToggleBox : public juce::Component
    {
    public:
        ToggleBox (const juce::String& label, std::atomic<float>& target);
        void resized() override;
        ParamToggle toggle;
    };

    // A choice parameter: its caption above a combo of the translated choices (item i + 1 is
    // choice i).
    class ChoiceBox : public juce::Component
    {
    public:
        ChoiceBox (const FxParam& param, std::atomic<float>& target);
        void resized() override;
        void sync();
        juce::Label caption;
        juce::ComboBox combo;

    private:
        std::atomic<float>& target;
    };

    MixerEngine& engine;
    MixerEngine::InsertSlot& slot;
    const int type;     // the slot's type when the editor was built
    const FxDef& row;   // its catalogue row (row 0 for a type the catalogue lacks)
    juce::Colour accent; // the category colour
    int meterH = 0, specH = 0;
    // Display state of the meters: the level shown, the VU peak marker (dB) and the smoothed
    // magnitude of the readout that the needle follows.
    float meterLevel = 0.0f, peakHold = -120.0f;
    juce::Rectangle<int> meterArea, specArea, tapeArea;
    std::vector<float> spectrum; // smoothed levels of bins 0..2047 in dB once filled
    juce::dsp::FFT fft { 12 };
    static constexpr int fftSize = 4096;
    int style = 0, tapeH = 0;    // faceplate (see styleFor) and the tape transport's height
    float reelAngle = 0.0f, grSmooth = 0.0f;

    juce::Label title, desc, readoutLabel, scLabel, presetLabel, brand;
    juce::TextButton onButton { "ON" }, saveButton { "SAVE" }, resetButton { "RESET" };
    juce::ComboBox scBox, presetBox;

    // Declared before the controls, so that it outlives the knobs that may draw with it.
    VintageKnobLook vintageLook;
    juce::OwnedArray<juce::Component> controls; // one per catalogue parameter, in order
    juce::Array<Knob*> knobs;                   // the knobs among them

private:
    void buildControls();
    void buildSidechain();
    void buildPresetRow();
    void resetToDefaults();
    void writePreset (const juce::String& typedName);
    void selectSidechain();
    void analyseSpectrum (const FxSpectrum& feed);
    void applyVintage();
    void paintStandardPlate (juce::Graphics&);
    void paintVintagePlate (juce::Graphics&);
    void paintLamp (juce::Graphics&);
    void paintVuBar (juce::Graphics&);
    void paintGainReductionBar (juce::Graphics&);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectEditor)
};

} // namespace vx
