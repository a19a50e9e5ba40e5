// Effect editors of a running engine's insert slots in real tool windows: a knob dragged, a
// preset saved through the real name dialog with typed keys and loaded back from the list,
// all through the windows' peers while the audio callback runs on its own thread. Pictures of
// the editors are kept for people to look at.
#include "console/ChannelStripFixture.h"
#include "panels/EffectEditorFixture.h"
#include "panels/FxEditor.h"
#include "panels/ToolWindow.h"
#include "support/ImageInk.h"
#include "ui/Palette.h"
#include "ui/Text.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <thread>
#include <vector>

using namespace vx;

namespace
{
struct EffectEditorRealRun : vxtest::EditorFixture
{
    static constexpr int kBlock = 256;
    std::map<MixerEngine::InsertSlot*, std::unique_ptr<ToolWindow>> windows;
    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::thread audio;

    EffectEditorRealRun()
    {
        engine->prepare (48000.0, kBlock);
        engine->masterRack.setClamped (ms::onAir, 1.0f);
        for (int i = 0; i < 8; ++i)
            engine->channel (i).params.setClamped (ch::inputCh, -1.0f);
        for (int i = 0; i < 2; ++i)
        {
            auto& c = engine->channel (i);
            c.params.setClamped (ch::inputCh, (float) i);
            c.params.setClamped (ch::fader, 0.0f);
        }
        engine->channel (0).name = "VOX HOST";
        engine->channel (1).name = "MUSIC";
    }
    ~EffectEditorRealRun() override
    {
        stopAudio();
        windows.clear();
    }

    // The device's part: blocks of a sine on both inputs, one after another, until the end.
    void startAudio()
    {
        audio = std::thread ([this] {
            std::vector<float> inL (kBlock), inR (kBlock), outL (kBlock), outR (kBlock);
            double phase = 0.0;
            while (running.load())
            {
                for (int i = 0; i < kBlock; ++i)
                {
                    inL[(size_t) i] = 0.5f * (float) std::sin (phase);
                    inR[(size_t) i] = 0.25f * (float) std::sin (3.0 * phase);
                    phase += juce::MathConstants<double>::twoPi * 440.0 / 48000.0;
                }
                const float* ins[] = { inL.data(), inR.data() };
                float* outs[] = { outL.data(), outR.data() };
                engine->audioDeviceIOCallbackWithContext (ins, 2, outs, 2, kBlock, {});
                blocks.fetch_add (1);
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
            }
        });
    }
    void stopAudio()
    {
        running = false;
        if (audio.joinable())
            audio.join();
    }

    // Opens the slot's editor the way the main component does: one window per slot, titled
    // with the catalogue name and the place, deleted by the owner from the posted close.
    ToolWindow& open (MixerEngine::InsertSlot& slot, const juce::String& where)
    {
        auto* editor = new EffectEditor (*engine, slot, where);
        auto* key = &slot;
        windows[key] = std::make_unique<ToolWindow> (juce::String (fxRow (slot.type).name) + " - " + where, editor,
                                                    [this, key] { windows.erase (key); }, false);
        vxtest::pumpMessages();
        return *windows[key];
    }

    static EffectEditor& editorIn (ToolWindow& w) { return *dynamic_cast<EffectEditor*> (w.getContentComponent()); }

    // Both windows open centred, one over the other, and the window system hands a pointer
    // event only to the window on top at its place: the one worked brings itself forward, as
    // a click on it would with a window manager.
    static vxtest::PeerMouse frontMouse (juce::Component& w)
    {
        w.toFront (true);
        // The window server restacks in its own time: wait until it finds this window on top.
        EXPECT_TRUE (vxtest::pumpUntil ([&w] { return w.getPeer()->contains (w.getLocalBounds().getCentre(), false); }, 3000));
        return vxtest::PeerMouse (w);
    }

    // A point on the knob's circle at `turn` of its travel, in the window's coordinates.
    static juce::Point<float> onTravel (juce::Component& w, juce::Slider& s, double turn)
    {
        const double a = juce::MathConstants<double>::pi * (1.25 + 1.5 * turn);
        const auto c = s.getLocalBounds().toFloat().getCentre();
        const float r = (float) s.getWidth() * 0.4f;
        return w.getLocalPoint (&s, juce::Point<float> (c.x + r * (float) std::sin (a), c.y - r * (float) std::cos (a)));
    }

    static void dragKnob (juce::Component& w, Knob& knob, std::initializer_list<double> turns)
    {
        auto mouse = frontMouse (w);
        const auto first = onTravel (w, knob.slider, *turns.begin());
        mouse.move (first);
        mouse.down (first);
        juce::Point<float> at = first;
        for (double t : turns)
            mouse.drag (at = onTravel (w, knob.slider, t));
        mouse.up (at);
        vxtest::pumpMessages();
    }

    static void press (juce::Component& top, const juce::KeyPress& key)
    {
        top.getPeer()->handleKeyPress (key);
        vxtest::pumpMessages();
    }

    // SAVE clicked, the name typed into the dialog's field over what it offered, OK clicked.
    void saveAs (ToolWindow& w, const juce::String& name)
    {
        auto& e = editorIn (w);
        auto inWindow = frontMouse (w);
        inWindow.click (inWindow.centreOf (e.saveButton));
        ASSERT_TRUE (vxtest::pumpUntil ([] { return openDialog() != nullptr; }, 2000)) << "no dialog";
        auto& dialog = *openDialog();
        ASSERT_TRUE (dialog.isOnDesktop());
        auto* field = dialog.getTextEditor ("name");
        ASSERT_NE (field, nullptr);

        vxtest::PeerMouse mouse (dialog);
        mouse.click (mouse.centreOf (*field));
        press (dialog, juce::KeyPress ('a', juce::ModifierKeys::commandModifier, 0));
        for (int i = 0; i < name.length(); ++i)
            press (dialog, juce::KeyPress ((int) name[i], {}, name[i]));
        EXPECT_EQ (field->getText(), name);

        auto* ok = dialogButton (dialog, "OK");
        ASSERT_NE (ok, nullptr);
        mouse.click (mouse.centreOf (*ok));
        EXPECT_TRUE (vxtest::pumpUntil ([] { return openDialog() == nullptr; }, 2000)) << "the dialog stays open";
    }

    static juce::Component* newestWindow()
    {
        auto& desktop = juce::Desktop::getInstance();
        return desktop.getNumComponents() > 0 ? desktop.getComponent (desktop.getNumComponents() - 1) : nullptr;
    }

    // The preset list opened with a click; `downs` times Down from the current item, then Return.
    void chooseFromList (ToolWindow& w, int downs)
    {
        auto& e = editorIn (w);
        auto mouse = frontMouse (w);
        auto* before = newestWindow();
        mouse.click (mouse.centreOf (e.presetBox));
        ASSERT_TRUE (vxtest::pumpUntil ([&] { return newestWindow() != before; }, 2000)) << "no pop-up list";
        auto* menu = newestWindow();
        for (int i = 0; i < downs; ++i)
            press (*menu, juce::KeyPress (juce::KeyPress::downKey));
        press (*menu, juce::KeyPress (juce::KeyPress::returnKey));
        vxtest::pumpFor (50);
    }

    static juce::Image shot (EffectEditor& e, const juce::String& file)
    {
        const auto image = e.createComponentSnapshot (e.getLocalBounds(), true, 2.0f);
        EXPECT_TRUE (vxtest::savePng (image, file));
        return image;
    }
};

constexpr float kInk = 0.25f;

juce::Rectangle<int> doubled (juce::Rectangle<int> r) { return r * 2; }
} // namespace

TEST_F (EffectEditorRealRun, AKnobDraggedAndAPresetSavedAndLoadedThroughTheWindows)
{
    ASSERT_TRUE (mono (10.0f).getTypefaceName().isNotEmpty()) << "no font: text would paint nothing";
    auto& comp = engine->channel (0).inserts[0];
    engine->setInsertType (comp, 13, true);
    comp.sc = 1;
    auto& spec = engine->channel (1).inserts[0];
    engine->setInsertType (spec, 52, true);

    auto& compWindow = open (comp, "CH 1  VOX HOST");
    auto& specWindow = open (spec, "CH 2  MUSIC");
    startAudio();
    ASSERT_TRUE (vxtest::pumpUntil ([this] { return blocks.load() > 10; }, 3000)) << "the callback does not run";

    EXPECT_EQ (compWindow.getName(), "Compressor (sidechain) - CH 1  VOX HOST");
    EXPECT_EQ (compWindow.getContentComponent()->getBounds(), juce::Rectangle<int> (0, 0, 520, 368));
    EXPECT_EQ (specWindow.getContentComponent()->getBounds(), juce::Rectangle<int> (0, 0, 520, 336));
    EXPECT_FALSE (compWindow.isResizable());
    auto& e = editorIn (compWindow);
    EXPECT_EQ (e.scBox.getText(), "CH 2  MUSIC");

    // THRESH from its default (-20 of -50..0, 0.6 of the travel) to nine tenths: -5 dB.
    auto& thresh = *e.knobs[0];
    dragKnob (compWindow, thresh, { 0.6, 0.7, 0.8, 0.9 });
    EXPECT_NEAR (comp.params[0].load(), -5.0f, 1.0f);
    EXPECT_EQ (thresh.valueLabel.getText(), EffectEditor::formatValue (fxRow (13).params[0], comp.params[0]));
    EXPECT_GT (changes, 0);
    const float warm = comp.params[0].load();

    saveAs (compWindow, "Warm Vox");
    const auto warmFile = e.presetDir().getChildFile ("Warm Vox.json");
    ASSERT_TRUE (warmFile.existsAsFile());
    EXPECT_EQ ((float) (double) juce::JSON::parse (warmFile)["params"][0], warm);
    EXPECT_EQ (e.presetBox.getText(), "Warm Vox");

    // A second preset at a low threshold; the list is in name order, "Bright" first.
    dragKnob (compWindow, thresh, { 0.9, 0.5, 0.3, 0.2 });
    EXPECT_NEAR (comp.params[0].load(), -40.0f, 1.0f);
    saveAs (compWindow, "Bright");
    ASSERT_EQ (e.presetBox.getNumItems(), 2);
    EXPECT_EQ (e.presetBox.getItemText (0), "Bright");
    EXPECT_EQ (e.presetBox.getText(), "Bright");

    // From "Bright" one down is "Warm Vox": its threshold comes back, and the knob shows it.
    const int before = changes;
    chooseFromList (compWindow, 1);
    EXPECT_EQ (e.presetBox.getText(), "Warm Vox");
    EXPECT_FLOAT_EQ (comp.params[0].load(), warm);
    EXPECT_FLOAT_EQ ((float) thresh.slider.getValue(), warm);
    EXPECT_EQ (changes, before + 1);

    // The spectrum editor: no controls, its place for the analyser, and ON/BYPASS through its window.
    auto& s = editorIn (specWindow);
    EXPECT_TRUE (s.controls.isEmpty());
    EXPECT_EQ (s.specArea, juce::Rectangle<int> (34, 84, 452, 192));
    auto specMouse = frontMouse (specWindow);
    specMouse.click (specMouse.centreOf (s.onButton));
    EXPECT_FALSE (spec.on.load());
    EXPECT_EQ (s.onButton.getButtonText(), "BYPASS");
    specMouse.click (specMouse.centreOf (s.onButton));
    EXPECT_TRUE (spec.on.load());

    vxtest::pumpFor (100);
    const auto compShot = shot (e, "effect-editor-compsc.png");
    const auto specShot = shot (s, "effect-editor-spectrum.png");
    // The standard plate: its side strip, and the band in the category colour along the top.
    for (auto* im : { &compShot, &specShot })
    {
        EXPECT_TRUE (vxtest::near (vxtest::pixel (*im, 2 * 12, 2 * 60), juce::Colour (0xff1a1d22), 3));
    }
    EXPECT_TRUE (vxtest::near (vxtest::pixel (compShot, 2 * 200, 2 * 3 + 1), e.accent, 3));
    EXPECT_TRUE (vxtest::near (vxtest::pixel (specShot, 2 * 200, 2 * 3 + 1), s.accent, 3));
    // Title, description, the knobs, the sidechain and preset rows carry drawn text and shapes.
    EXPECT_TRUE (vxtest::hasInk (compShot, doubled (e.title.getBounds()), Col::panel, kInk));
    EXPECT_TRUE (vxtest::hasInk (compShot, doubled (e.desc.getBounds()), Col::panel, kInk * 0.5f));
    for (auto* k : e.knobs)
        EXPECT_TRUE (vxtest::hasInk (compShot, doubled (k->getBoundsInParent()), Col::panel, kInk)) << k->nameLabel.getText();
    EXPECT_TRUE (vxtest::hasInk (compShot, doubled (e.scBox.getBounds()), Col::panel, kInk * 0.5f));
    EXPECT_TRUE (vxtest::hasInk (compShot, doubled (e.presetBox.getBounds()), Col::panel, kInk * 0.5f));
    EXPECT_TRUE (vxtest::hasInk (specShot, doubled (s.title.getBounds()), Col::panel, kInk));
    EXPECT_TRUE (vxtest::hasInk (specShot, doubled (s.specArea), juce::Colour (0xff07090c), kInk)) << "the analyser shows the channel";
    ASSERT_EQ (s.spectrum.size(), 2048u);

    // Closed from the title bar: the owner deletes the window in the posted call.
    compWindow.closeButtonPressed();
    specWindow.closeButtonPressed();
    EXPECT_TRUE (vxtest::pumpUntil ([this] { return windows.empty(); }, 2000));
    stopAudio();
    EXPECT_GT (blocks.load(), 10);
    EXPECT_EQ (engine->skippedCount.load(), 0);
}

TEST_F (EffectEditorRealRun, TheFacePlatesWithTheirMetersMoving)
{
    // A compressor that works on the voice, the four vintage plates, a VU meter and a spectrum
    // insert on a full-scale 1 kHz tone, all on a running engine.
    auto& voice = engine->channel (0);
    auto& comp = voice.inserts[0];
    engine->setInsertType (comp, 13, true);
    comp.params[0] = -30.0f;
    auto& tube = voice.inserts[1];
    engine->setInsertType (tube, 11, true);
    tube.params[0] = 90.0f;
    auto& plate = voice.inserts[2];
    engine->setInsertType (plate, 30, true);
    auto& music = engine->channel (1);
    auto& eq = music.inserts[0];
    engine->setInsertType (eq, 36, true);
    auto& tape = music.inserts[1];
    engine->setInsertType (tape, 39, true);
    auto& vu = music.inserts[2];
    engine->setInsertType (vu, 51, true);
    engine->channel (2).params.setClamped (ch::inputCh, 0.0f);
    auto& tone = engine->channel (2).inserts[0];
    engine->setInsertType (tone, 42, true); // the test tone: a 1 kHz sine
    tone.params[1] = 0.0f;                  // at full scale
    auto& spec = engine->channel (2).inserts[1];
    engine->setInsertType (spec, 52, true);

    struct Open
    {
        MixerEngine::InsertSlot* slot;
        const char* where;
        const char* file;
    };
    const Open opened[] = {
        { &comp, "CH 1  VOX HOST", "plate-standard.png" }, { &tube, "CH 1  VOX HOST", "plate-tubecomp.png" },
        { &plate, "CH 1  VOX HOST", "plate-reverb.png" },  { &eq, "CH 2  MUSIC", "plate-console-eq.png" },
        { &tape, "CH 2  MUSIC", "plate-tape.png" },        { &vu, "CH 2  MUSIC", "effect-editor-vumeter.png" },
        { &spec, "CH 3", "effect-editor-spectrum-tone.png" },
    };
    for (const auto& o : opened)
        open (*o.slot, o.where);
    startAudio();

    // Knobs moved with real drags: the console EQ's LF GAIN up, the tube's GAIN down.
    auto& eqWindow = *windows[&eq];
    auto* lf = control<Knob> (editorIn (eqWindow), "LF GAIN");
    ASSERT_NE (lf, nullptr);
    dragKnob (eqWindow, *lf, { 0.5, 0.6, 0.7, 0.8 });
    EXPECT_NEAR (eq.params[0].load(), 9.0f, 1.0f);
    auto& tubeWindow = *windows[&tube];
    auto* gain = control<Knob> (editorIn (tubeWindow), "GAIN");
    ASSERT_NE (gain, nullptr);
    dragKnob (tubeWindow, *gain, { 0.2, 0.15, 0.1 });
    EXPECT_NEAR (tube.params[1].load(), 3.0f, 1.0f);

    // Half a second of the editors' timers beside the running callback, and at least a few
    // rings of the spectrum insert's samples however busy the machine is.
    vxtest::pumpFor (500);
    ASSERT_TRUE (vxtest::pumpUntil ([this] { return blocks.load() > 80; }, 10000));
    vxtest::pumpFor (100);
    auto& compEditor = editorIn (*windows[&comp]);
    auto& tubeEditor = editorIn (tubeWindow);
    auto& tapeEditor = editorIn (*windows[&tape]);
    auto& vuEditor = editorIn (*windows[&vu]);
    auto& specEditor = editorIn (*windows[&spec]);
    EXPECT_LT (compEditor.meterLevel, -0.5f) << "the compressor reduces the voice";
    EXPECT_TRUE (compEditor.readoutLabel.getText().startsWith ("GR -"));
    EXPECT_GT (tubeEditor.grSmooth, 0.5f);
    EXPECT_GT (tapeEditor.reelAngle, 0.2f);
    EXPECT_GT (vuEditor.meterLevel, -30.0f);
    EXPECT_GT (vuEditor.peakHold, -30.0f);
    ASSERT_EQ (specEditor.spectrum.size(), 2048u);
    const auto peak = std::max_element (specEditor.spectrum.begin(), specEditor.spectrum.end());
    EXPECT_NEAR (*peak, 0.0f, 1.5f);
    EXPECT_NEAR (EffectEditor::spectrumX (specEditor.specArea.toFloat(), (double) (peak - specEditor.spectrum.begin()) * 48000.0 / 4096.0),
                 EffectEditor::spectrumX (specEditor.specArea.toFloat(), 1000.0), 1);

    for (const auto& o : opened)
    {
        auto& e = editorIn (*windows[o.slot]);
        const auto image = shot (e, o.file);
        EXPECT_TRUE (vxtest::hasInk (image, doubled (e.title.getBounds()), vxtest::pixel (image, 2 * 30, 2 * 8), kInk)) << o.file;
    }
    stopAudio();
}

TEST_F (EffectEditorRealRun, TheFxReturnsEditorInItsDialog)
{
    // Opened as the main window opens it: an asynchronous dialog that owns the editor.
    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = "FX PLUGINS - REVERB / DELAY / HARMONISER / CHORUS";
    options.dialogBackgroundColour = Col::panel;
    options.content.setOwned (new FxEditor (*engine));
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = false;
    juce::Component::SafePointer<juce::DialogWindow> dialog (options.launchAsync());
    ASSERT_NE (dialog, nullptr);
    // JUCE 7's dialog sizes itself around the content for its own title bar and only then
    // switches to the native one, which leaves the content 2 wider and 28 higher: the opener
    // gives the content its size back.
    dialog->setContentComponentSize (FxEditor::kWidth, FxEditor::kHeight);
    vxtest::pumpMessages();
    startAudio();

    auto* editor = dynamic_cast<FxEditor*> (dialog->getContentComponent());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 1040, 380));

    // The reverb's WET from 40 to 80 and the delay's FEEDBACK from 35 to 19, dragged.
    auto& wet = *editor->knobs[0][3];
    auto& feedback = *editor->knobs[1][2];
    dragKnob (*dialog, wet, { 0.4, 0.6, 0.8 });
    dragKnob (*dialog, feedback, { 0.37, 0.3, 0.2 });
    EXPECT_NEAR (engine->fxRack.get (fx::reverbMix), 80.0f, 2.0f);
    EXPECT_NEAR (engine->fxRack.get (fx::delayFeedback), 19.0f, 2.0f);
    EXPECT_EQ (wet.valueLabel.getText(), fmt::pct (engine->fxRack.get (fx::reverbMix)));
    EXPECT_GT (changes, 0);

    // The BPM SYNC switch clicked off through the window.
    vxtest::PeerMouse mouse (*dialog);
    mouse.click (mouse.centreOf (*editor->toggles[1][1]));
    EXPECT_FLOAT_EQ (engine->fxRack.get (fx::delayBpmSync), 0.0f);

    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 2.0f);
    EXPECT_TRUE (vxtest::savePng (image, "fx-returns-editor.png"));
    for (int s = 0; s < 4; ++s)
        EXPECT_TRUE (vxtest::hasInk (image, juce::Rectangle<int> (2 * (10 + 257 * s + 12), 2 * 20, 120, 2 * 16), Col::panel2, kInk)) << s;

    // Escape closes the dialog, which deletes the editor.
    juce::Component::SafePointer<FxEditor> gone (editor);
    press (*dialog, juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_TRUE (vxtest::pumpUntil ([&] { return dialog == nullptr && gone == nullptr; }, 2000));
    stopAudio();
}
