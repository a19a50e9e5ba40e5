// The main window's geometry (top bar, strip row with the master column, status row), the top
// bar's widgets and actions, the talkback menu, the status line and the theme and language.

#include "app/MainComponent.h"

#include "engine/Hooks.h"
#include "session/Prefs.h"
#include "ui/Palette.h"
#include "ui/Text.h"

#include <cmath>

namespace vx
{

namespace
{
// Lays widgets out left to right along one row; every width and gap is limited to what is
// left of the row, so the widgets at the end of a narrow row shrink to nothing.
struct RowCursor
{
    // x is the next free left edge and moves right with each widget; right, y and h stay fixed for
    // the whole row. resized() may also set x by hand when a widget doesn't follow the row's
    // height.
    int x, right, y, h;

    // With x at 460 and right at 500, a widget asking for 90 gets 40, x becomes 500 and the gap
    // comes out as 0. Later calls then get width 0 at the same x, so nothing is laid past the
    // right edge.
    void take (juce::Component& c, int width, int gap)
    {
        // The inner jmax keeps the upper limit from going negative when the window is so narrow
        // that right lies left of x.
        const int w = juce::jlimit (0, juce::jmax (0, right - x), width);
        c.setBounds (x, y, w, h);
        x += w;
        x += juce::jlimit (0, juce::jmax (0, right - x), gap);
    }
};

// Language 1 picks the second text, any other value the first. The choice is made at the moment of
// the call, so a text already handed to a widget keeps its language until it is set again.
juce::String languagePair (const char* indonesian, const char* english)
{
    return currentLanguage() == 1 ? juce::String (english) : juce::String (indonesian);
}

// For callers that store straight into the rack's v array instead of going through setClamped.
float limitToRow (const ParamDef& d, float v) { return juce::jlimit (d.min, d.max, v); }
} // namespace

// Sets captions, colours and callbacks; positions come from resized() and live values from
// refreshTopBar(). Starting states are set with dontSendNotification, so wiring the bar does not
// fire the actions it installs.
void MainComponent::setUpTopBar()
{
    // 12. Labels.
    lblName.setText (session.mixerName, juce::dontSendNotification);
    lblName.setFont (mono (13.0f, true));
    lblName.setColour (juce::Label::textColourId, Col::accent);
    lblName.setJustificationType (juce::Justification::centredLeft);
    lblDevice.setFont (mono (10.5f, true));
    lblDevice.setColour (juce::Label::textColourId, Col::muted);
    lblDevice.setJustificationType (juce::Justification::centredLeft);
    // Wrapped over the row's two lines at full size rather than squeezed at a narrow window.
    lblDevice.setMinimumHorizontalScale (1.0f);
    for (auto* l : { &lblBpm, &lblKey })
    {
        l->setFont (mono (11.0f, true));
        l->setColour (juce::Label::textColourId, Col::accent);
        l->setColour (juce::Label::backgroundColourId, juce::Colour (0xff0b0e12));
        l->setJustificationType (juce::Justification::centred);
    }
    // A double click opens the editor, a single click does not, and losing the focus commits the
    // typed text rather than dropping it.
    lblBpm.setEditable (false, true, false);
    // Runs for the user's edits; refreshTopBar() writes this label without notification, so
    // showing a tempo does not count as entering one.
    lblBpm.onTextChange = [this] { tempoEntered (lblBpm.getText()); };

    // 13.
    for (auto* c : std::initializer_list<juce::Component*> {
             &lblName, &btnOnAir, &btnRec, &btnPanic, &btnPlayer, &btnRetro, &btnKeyDown, &lblKey,
             &btnKeyUp, &btnRemote, &btnTalk, &lblDevice, &btnLamps, &btnFx, &btnSoundcard, &btnPads,
             &btnRouting, &btnMidi, &btnBus, &btnUndo, &btnRedo, &btnPrev, &sceneBox, &btnNext,
             &btnSavePreset, &btnNew, &btnTap, &lblBpm, &btnAuto, &btnInt, &btnImport, &btnExport })
        addAndMakeVisible (c);

    // 14. Colours and the actions of this window.
    btnRouting.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff3a2a14));
    btnRetro.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff0e7fc2));
    btnRemote.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff1c9b52));
    // The key label's clicks are delivered to this window's mouseDown(), which tells them apart by
    // eventComponent.
    lblKey.addMouseListener (this, false);
    refreshKeyLabel();

    // The talk state goes straight into the master rack; unlike ON AIR below, this handler does
    // not call notifyChanged().
    btnTalk.onTalk = [this] (bool on)
    {
        engine.masterRack.setClamped (ms::talkOn, on ? 1.0f : 0.0f);
    };
    btnTalk.onMenu = [this] { showTalkMenu(); };
    // The result of offer() goes back to the button, which asks through this hook whether MIDI
    // learn wants the click.
    btnTalk.onLearnIntercept = [this]
    {
        return midiLearn().offer (nullptr, 0.0f, 1.0f, MidiLearn::Action, 10, T ("TALKBACK"));
    };

    btnOnAir.setClickingTogglesState (true);
    btnOnAir.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xffd0261f));
    btnOnAir.setToggleState (engine.masterRack.on (ms::onAir), juce::dontSendNotification);
    // The button has already flipped itself when onClick runs, so getToggleState() is the new
    // state. The rack is written before refreshTopBar(), because that reads the rack back to set
    // the lit state and the caption; the other way round would restore the old state.
    btnOnAir.onClick = [this]
    {
        engine.masterRack.setClamped (ms::onAir, btnOnAir.getToggleState() ? 1.0f : 0.0f);
        notifyChanged();
        refreshTopBar();
    };
    btnPanic.setClickingTogglesState (true);
    btnPanic.setColour (juce::TextButton::buttonOnColourId, Col::red);
    btnRec.setColour (juce::TextButton::buttonOnColourId, Col::red);
    btnPads.setClickingTogglesState (true);
    btnPads.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff1f3550));
    btnMidi.setClickingTogglesState (true);
    btnMidi.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff0b8fd0));
    btnMidi.setTooltip (T ("MIDI Learn: klik, sentuh kontrol di aplikasi, lalu gerakkan knob/fader/tombol di MIDI controller"));
    // Switching learn on or off drops a learn still waiting for its partner, so a half-finished
    // mapping does not carry over into the next session.
    btnMidi.onClick = [this]
    {
        const bool on = btnMidi.getToggleState();
        midiLearn().active.store (on);
        size_t count = 0;
        {
            // The lock covers just the reset and the count; the status text is built from the
            // copied count after it is released, which keeps the label work out of the locked
            // section.
            const juce::ScopedLock sl (midiLock);
            pendingLearn.reset();
            count = bindings.size();
        }
        setStatus (on ? T ("MIDI LEARN: sentuh knob/fader/tombol/pad di aplikasi...")
                      : T ("MIDI learn selesai (") + juce::String ((int) count) + " mapping).",
                   Col::cyan);
    };

    // 16.
    btnBus.setClickingTogglesState (true);
    btnBus.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff5a4a10));
    btnBus.setTooltip (T ("Tampilkan strip GRP A/B dan FX return (REVERB, DELAY, HARMONY, CHORUS)"));
    // resized() shows or hides the bus strips as well as placing them, so changing the flag and
    // laying out again is enough.
    btnBus.onClick = [this]
    {
        showBus = btnBus.getToggleState();
        resized();
    };
    btnAuto.setClickingTogglesState (true);
    btnAuto.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff0b6f3a));
    btnAuto.setTooltip (T ("Deteksi tempo otomatis dari master (mengatur BPM delay)"));
    btnAuto.onClick = [this]
    {
        setStatus (btnAuto.getToggleState() ? T ("AUTO tempo: mendeteksi BPM dari master...")
                                             : T ("AUTO tempo mati."),
                   Col::cyan);
    };
    btnInt.setTooltip (T ("Klik: pilih mode clock (INT, INT -> kirim MIDI clock, EXT -> ikuti MIDI clock)"));
    btnInt.onClick = [this] { showClockMenu(); };

    // 18.
    btnFx.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff4a2bb0));
    btnFx.setColour (juce::TextButton::textColourOffId, juce::Colour (0xffe6dcff));
    btnUndo.setTooltip ("Undo (Ctrl+Z)");
    btnRedo.setTooltip ("Redo (Shift+Ctrl+Z)");
    btnSavePreset.setTooltip (languagePair (
        "Simpan preset: menyimpan semua setelan mixer sekarang ke preset yang dipilih (Ctrl+S)",
        "Save preset: stores the current mixer settings into the selected preset (Ctrl+S)"));
    btnNew.setTooltip (languagePair ("Buat preset baru dari mixer sekarang",
                                     "Create a new preset from the current mixer"));
    // The tap's time is passed in from a high-resolution counter, so tapTempo() reads no clock of
    // its own.
    btnTap.onClick = [this] { tapTempo (juce::Time::getMillisecondCounterHiRes()); };
    btnLamps.setClickingTogglesState (true);
    btnLamps.setToggleState (true, juce::dontSendNotification);
    btnLamps.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff3a2a08));
    btnLamps.setColour (juce::TextButton::textColourOnId, Col::accent);
    btnLamps.onClick = [this] { lamps = btnLamps.getToggleState(); };

    // Recording, PANIC, the retrospective save and the global key.
    btnRec.onClick = [this] { toggleRecord(); };
    btnPanic.onClick = [this] { togglePanic(); };
    // The length is in seconds and matches the 2 minutes named in the button's tooltip.
    btnRetro.onClick = [this] { retroSave (120.0); };
    // setTranspose takes the target key, not a step, so both key buttons read the current value
    // first and add or subtract one.
    btnKeyUp.onClick = [this] { setTranspose (engine.transpose.load() + 1); };
    btnKeyDown.onClick = [this] { setTranspose (engine.transpose.load() - 1); };

    // The tool windows.
    btnSoundcard.onClick = [this] { openSettings (0); };
    btnPlayer.onClick = [this] { openTool (0); };
    btnRemote.onClick = [this] { openTool (2); };
    btnRouting.onClick = [this] { openRouting(); };
    btnFx.onClick = [this] { openFx(); };
    btnPads.onClick = [this] { togglePads(); };

    // Scenes and undo; undo and redo are enabled by their stacks (refreshTopBar).
    btnPrev.onClick = [this] { stepScene (-1); };
    btnNext.onClick = [this] { stepScene (1); };
    // Item ids are the scene index plus one, since a ComboBox uses 0 for no selection: id 3
    // recalls scene 2. Choosing the scene that is already current does nothing, so it does not
    // load again over the present settings.
    sceneBox.onChange = [this]
    {
        const int id = sceneBox.getSelectedId();
        if (id > 0 && id - 1 != session.sceneIndex)
            recallScene (id - 1);
    };
    btnSavePreset.onClick = [this] { savePreset(); };
    btnNew.onClick = [this] { newScene(); };
    btnImport.onClick = [this] { importScene(); };
    btnExport.onClick = [this] { exportScene(); };
    btnUndo.onClick = [this] { doUndo(); };
    btnRedo.onClick = [this] { doRedo(); };
}

// Works the whole geometry out from the window size, showBus and the master panel's minimised
// state, so it can be called again whenever one of these changes. The top bar and status row take
// their heights first and the strips get the rest. Sizes are held at zero or above, so a tiny
// window gives empty widgets rather than negative ones.
void MainComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    const int barHeight = juce::jmin (h, 76);
    const int right = w - 10;

    // Top bar, row 1.
    RowCursor r1 { 10, right, 8, 26 };
    // The name label is taller than the buttons (30 px from y 6, against 26 from y 8), so it is
    // placed by hand and the cursor is then moved past it. In a wide window it covers 10 to 300
    // and the first button starts at 306.
    lblName.setBounds (10, 6, juce::jlimit (0, juce::jmax (0, right - 10), 290), 30);
    r1.x = lblName.getRight();
    r1.x += juce::jlimit (0, juce::jmax (0, right - r1.x), 6);
    r1.take (btnOnAir, 90, 6);
    r1.take (btnRec, 96, 6);
    r1.take (btnPanic, 80, 12);
    r1.take (btnPlayer, 70, 5);
    r1.take (btnRetro, 62, 5);
    r1.take (btnKeyDown, 46, 5);
    r1.take (lblKey, 52, 5);
    r1.take (btnKeyUp, 46, 5);
    r1.take (btnRemote, 72, 5);
    r1.take (btnTalk, 62, 11);
    // The device text gets whatever the buttons left over, which may be nothing.
    lblDevice.setBounds (r1.x, 6, juce::jmax (0, right - r1.x), 30);

    // Row 2; IMPORT and EXPORT take what is left at the right end.
    RowCursor r2 { 10, right, 42, 26 };
    r2.take (btnLamps, 70, 5);
    r2.take (btnFx, 60, 5);
    r2.take (btnSoundcard, 104, 5);
    r2.take (btnPads, 50, 5);
    r2.take (btnRouting, 76, 5);
    r2.take (btnMidi, 48, 5);
    r2.take (btnBus, 44, 5);
    r2.take (btnUndo, 40, 5);
    r2.take (btnRedo, 40, 11);
    r2.take (btnPrev, 24, 5);
    r2.take (sceneBox, 150, 5);
    r2.take (btnNext, 24, 5);
    r2.take (btnSavePreset, 112, 5);
    r2.take (btnNew, 44, 11);
    r2.take (btnTap, 42, 5);
    r2.take (lblBpm, 44, 5);
    r2.take (btnAuto, 50, 5);
    r2.take (btnInt, 66, 5);
    // Placed from the right edge inwards, EXPORT first. With 100 px left, EXPORT takes 70, the gap
    // 5 and IMPORT the last 25; with 60 left, EXPORT takes it all and IMPORT has no width.
    int left = juce::jmax (0, right - r2.x);
    const int exportW = juce::jmin (70, left);
    btnExport.setBounds (right - exportW, 42, exportW, 26);
    left -= exportW;
    const int gap = juce::jmin (5, left);
    left -= gap;
    const int importW = juce::jmin (70, left);
    btnImport.setBounds (right - exportW - gap - importW, 42, importW, 26);

    // Status row.
    const int statusH = juce::jmax (0, juce::jmin (24, h - barHeight));
    // At a width of 1000 the diagnostics label is 520 wide and starts at 468, leaving the status
    // text 456 px from x 12.
    const int diagW = juce::jmax (0, juce::jmin (w - 24, 520));
    lblDiag.setBounds (w - 12 - diagW, h - statusH, diagW, statusH);
    lblStatus.setBounds (12, h - statusH, juce::jmax (0, lblDiag.getX() - 12), statusH);

    // Strip area with the master column at its right end.
    const juce::Rectangle<int> area (8, barHeight + 8, juce::jmax (0, w - 16), juce::jmax (0, h - barHeight - statusH - 16));
    int masterW = 0;
    if (masterPanel != nullptr)
    {
        // A window narrower than the panel gives the master column the full width of the area, and
        // the viewport below then shrinks to zero.
        masterW = juce::jmin (masterPanel->minimised ? 104 : 340, area.getWidth());
        masterPanel->setBounds (area.getRight() - masterW, area.getY(), masterW, area.getHeight());
    }
    const int vw = juce::jmax (0, area.getWidth() - masterW - 8);
    const int vh = area.getHeight();
    viewport.setBounds (area.getX(), area.getY(), vw, vh);

    // Strips: one width and one scale for all, scrolling when they do not fit at the smallest
    // scale that keeps their text legible (0.72, or more when that would shrink it under 8 px).
    const double smallest = juce::jmax (0.72, (double) (kSmallestOnScreen / kSmallestText));
    const int shown = strips.size() + (showBus ? busStrips.size() : 0);
    // At least 1, because n is a divisor below and there may be no strips at all.
    const int n = juce::jmax (1, shown);
    // The 30 px are for the add button and 6 px follow each strip. With vw 1230 and 8 strips, raw
    // is 144, so W becomes 160 and s 1200 / 1328, about 0.90: it all fits by shrinking. With 4
    // strips raw is 294, W stops at 240 and s at 1, leaving space at the right.
    const double raw = (vw - 30.0 - 6.0 * n) / n;
    const double W = raw < 160.0 ? 160.0 : juce::jmin (raw, 240.0);
    const double s = juce::jlimit (smallest, 1.0, (vw - 30.0) / (n * (W + 6.0)));
    // Total width on screen. With vw 1230, 12 strips and a smallest scale of 0.72, s stops at 0.72
    // and T is about 1464, so the row has to scroll.
    const double T = n * (W + 6.0) * s + 30.0;
    // When the scale makes the strips fit exactly, T equals vw apart from rounding; the 1 px of
    // tolerance keeps that from switching scrolling on.
    const bool scrolls = T > vw + 1.0;
    // When scrolling, 10 px at the bottom stay free for the horizontal scroll bar.
    const int H = juce::jmax (0, scrolls ? vh - 10 : vh);

    double x = 0.0;
    auto place = [&] (ChannelStrip& strip)
    {
        // The bounds are in the strip's own unscaled units and the transform shrinks them to the
        // screen. With H 600 and s 0.75 the strip lays itself out 800 high and appears 600 high. x
        // counts screen pixels, so the translation comes after the scaling.
        strip.setBounds (0, 0, (int) W, (int) (H / s));
        strip.setTransform (juce::AffineTransform::scale ((float) s).translated ((float) x, 0.0f));
        x += (W + 6.0) * s;
    };
    for (auto* strip : strips)
        place (*strip);
    // The add button sits between the input strips and the bus strips and is not scaled; its 30 px
    // and a gap of 6 make up the 36 added next.
    btnAdd.setBounds ((int) x, 0, 30, H);
    x += 36.0;
    for (auto* strip : busStrips)
    {
        // Hidden bus strips are not placed and keep their old bounds until they are shown again.
        strip->setVisible (showBus);
        if (showBus)
            place (*strip);
    }
    // Without bus strips the 36 px step past the add button is taken back, so the content ends 2
    // px after that button.
    const int content = (int) ((showBus ? x : x - 36.0) + 32.0);
    // The position is kept because it holds the viewport's scroll offset; resetting it would jump
    // back to the first strip on each layout.
    stripArea.setBounds (stripArea.getX(), stripArea.getY(), scrolls ? content : vw, H);
}

// The 76 px bar and 24 px status row repeat the heights used in resized(); change them together,
// or the background and dividing lines no longer match the widgets.
void MainComponent::paint (juce::Graphics& g)
{
    g.fillAll (Col::bg);
    const int w = getWidth(), h = getHeight();
    g.setColour (juce::Colour (0xff0f1217));
    g.fillRect (0, 0, w, 76);
    if (w > 0)
    {
        g.setColour (Col::line);
        g.fillRect (0, 76, w, 1);
        g.fillRect (0, h - 24, w, 1);
    }
}

void MainComponent::mouseDown (const juce::MouseEvent& e)
{
    // The key label's click resets the key, unless MIDI learn takes the click; the status row's
    // diagnostics label opens the diagnostics window.
    if (e.eventComponent == &lblKey && ! midiLearn().active.load())
        setTranspose (0);
    else if (e.eventComponent == &lblDiag)
        openTool (1);
}

// resized() alone is not enough after a change that leaves the sizes equal, since setBounds with
// an unchanged size does not make a strip lay out its contents. Each strip is therefore told
// directly.
void MainComponent::sharedLayout()
{
    resized();
    for (auto* list : { &strips, &busStrips })
        for (auto* strip : *list)
        {
            strip->resized();
            strip->repaint();
        }
}

// Copies the state held by the engine, session and audio device into the widgets. It writes
// without notification, so it can be called from the widgets' own handlers without starting them
// again.
void MainComponent::refreshTopBar()
{
    const bool onAir = engine.masterRack.on (ms::onAir);
    btnOnAir.setToggleState (onAir, juce::dontSendNotification);
    const juce::String caption = onAir ? "ON AIR" : "OFF AIR";
    if (btnOnAir.getButtonText() != caption)
        btnOnAir.setButtonText (caption);

    const double bpm = engine.fxRack.get (fx::delayBpm);
    // Shown as a whole number: a stored 128.4 reads 128, while the rack keeps its exact value.
    lblBpm.setText (juce::String ((int) std::round (bpm)), juce::dontSendNotification);

    // Undo and redo are enabled by their stacks once their actions are installed.
    btnUndo.setEnabled (btnUndo.onClick != nullptr && ! session.undo.isEmpty());
    btnRedo.setEnabled (btnRedo.onClick != nullptr && ! session.redo.isEmpty());

    if (auto* device = deviceManager.getCurrentAudioDevice())
    {
        // The rate is given in kHz with one decimal (44100 becomes 44.1), and the channel counts
        // are those now active, not all that the device offers.
        lblDevice.setText (device->getTypeName() + "  |  " + device->getName() + "  |  "
                               + juce::String (device->getCurrentSampleRate() / 1000.0, 1) + " kHz  |  "
                               + juce::String (device->getCurrentBufferSizeSamples()) + " smp  |  in "
                               + juce::String (device->getActiveInputChannels().countNumberOfSetBits())
                               + " / out "
                               + juce::String (device->getActiveOutputChannels().countNumberOfSetBits()) + " ch",
                           juce::dontSendNotification);
    }
    else
    {
        lblDevice.setText (T ("Tidak ada audio device - buka SOUNDCARD & DRIVER"), juce::dontSendNotification);
    }
}

// The label holds one message at a time, so each call replaces the previous text and its colour.
void MainComponent::setStatus (const juce::String& text, juce::Colour colour)
{
    lblStatus.setText (text, juce::dontSendNotification);
    lblStatus.setColour (juce::Label::textColourId, colour);
}

void MainComponent::refreshKeyLabel()
{
    const int t = engine.transpose.load();
    // Only a raised key needs its sign added: 2 gives "KEY +2", 0 gives "KEY 0" and -3 gives "KEY
    // -3".
    lblKey.setText (t > 0 ? "KEY +" + juce::String (t) : "KEY " + juce::String (t), juce::dontSendNotification);
}

// Averages the taps of the last 2.5 seconds. Taps at 0, 500 and 1000 ms give a mean of 1000 / 2 =
// 500 ms, hence 120 BPM. Tapping slower than 24 BPM (60000 / 2500) sets nothing, as the earlier
// tap has expired by the time the next arrives.
void MainComponent::tapTempo (double nowMs)
{
    // Runs backwards so that removing an entry does not shift the ones still to be checked.
    for (int i = tapTimes.size(); --i >= 0;)
        if (nowMs - tapTimes[i] > 2500.0)
            tapTimes.remove (i);
    tapTimes.add (nowMs);
    // One tap has no interval; the first tap, or the first after a pause, just starts a new
    // series.
    if (tapTimes.size() < 2)
        return;

    // The division by the count less one is valid because of the check above. Two taps with the
    // same time give a mean of 0 and an infinite tempo, which limitToRow brings down to the row's
    // maximum.
    const double mean = (tapTimes.getLast() - tapTimes.getFirst()) / (tapTimes.size() - 1);
    const float bpm = (float) std::round (60000.0 / mean);
    engine.fxRack.v[fx::delayBpm].store (limitToRow (fxDefs[fx::delayBpm], bpm));
    notifyChanged();
    refreshTopBar();
}

// The text is read as a whole number: "128.7" gives 128, and text that does not start with a
// number gives 0. Whatever comes out is limited to the row's range, and refreshTopBar() then
// replaces the typed text with the tempo really stored.
void MainComponent::tempoEntered (const juce::String& text)
{
    engine.fxRack.v[fx::delayBpm].store (limitToRow (fxDefs[fx::delayBpm], (float) text.trim().getIntValue()));
    notifyChanged();
    refreshTopBar();
}

// A name the user has set wins over the driver's. index counts from 0, and one past the end of the
// list yields an empty string rather than an error.
juce::String MainComponent::hardwareName (const juce::StringArray& deviceNames, int index, bool output)
{
    const auto custom = Prefs::get().customChannelName (index, output);
    return custom.isNotEmpty() ? custom : deviceNames[index];
}

// Each item's id carries its value as an offset from a base, and applyTalkMenuResult() decodes it,
// so the bases and ranges must be changed in both. Ticks come from the master rack as it stands
// when the menu is built. Without an audio device the input and output submenus stay empty.
juce::PopupMenu MainComponent::buildTalkMenu()
{
    const auto& m = engine.masterRack;
    auto* device = deviceManager.getCurrentAudioDevice();
    const bool en = currentLanguage() == 1;
    juce::PopupMenu menu;
    menu.addSectionHeader ("TALKBACK");

    juce::PopupMenu inputs;
    if (device != nullptr)
    {
        const auto names = device->getInputChannelNames();
        // The limit of 64 inputs keeps the ids within 1000 to 1063, the range that is decoded as
        // an input.
        for (int i = 0; i < juce::jmin (64, names.size()); ++i)
            inputs.addItem (1000 + i, "In " + juce::String (i + 1) + "  " + hardwareName (names, i, false), true,
                            m.whole (ms::talkInput) == i);
    }
    menu.addSubMenu (en ? "Talkback mic (input)" : "Mic talkback (input)", inputs);

    juce::PopupMenu levels;
    // The base of 3020 keeps negative levels clear of the other groups: -12 dB becomes 3008 and
    // +20 dB becomes 3040.
    for (int v : { -12, -6, -3, 0, 3, 6, 10, 15, 20 })
        levels.addItem (3020 + v, (v > 0 ? "+" : "") + juce::String (v) + " dB", true, m.whole (ms::talkLevel) == v);
    menu.addSubMenu ((en ? "Talkback level" : "Level talkback") + juce::String ("  [")
                         + juce::String (m.get (ms::talkLevel)) + " dB]",
                     levels);

    juce::PopupMenu dims;
    // The value 40 is the strongest setting and is shown as a mute, 0 as no dimming; the others
    // are shown as negative dB.
    for (int d : { 0, 6, 10, 15, 20, 30, 40 })
    {
        const juce::String text = d == 0 ? juce::String (en ? "No dim" : "Tidak di-dim")
                                         : d == 40 ? juce::String ("Mute program") : "-" + juce::String (d) + " dB";
        dims.addItem (4000 + d, text, true, m.whole (ms::talkDim) == d);
    }
    menu.addSubMenu ((en ? "Dim monitor while talking" : "Dim monitor saat bicara") + juce::String ("  [-")
                         + juce::String (m.get (ms::talkDim)) + " dB]",
                     dims);
    menu.addSeparator();
    menu.addItem (5000, en ? "Send to monitor / headphones (MON OUT)" : "Kirim ke monitor / headphone (MON OUT)",
                  true, m.on (ms::talkToMon));

    juce::PopupMenu outs;
    if (device != nullptr)
    {
        const auto names = device->getOutputChannelNames();
        // This id stands for the stored value -1, no output, and lies just below the first pair's
        // 2100.
        outs.addItem (2099, en ? "- none -" : "- tidak ada -", true, m.whole (ms::talkOut) < 0);
        // Outputs are offered as pairs: k = 1 is channels 2 and 3 counted from 0, labelled "Out
        // 3-4" and named after the first of the two. A last channel without a partner is left out,
        // so 5 channels give two pairs.
        for (int k = 0; k < 16 && 2 * k + 1 < names.size(); ++k)
            outs.addItem (2100 + k, "Out " + juce::String (2 * k + 1) + "-" + juce::String (2 * k + 2) + "  "
                                        + hardwareName (names, 2 * k, true),
                          true, m.whole (ms::talkOut) == k);
    }
    menu.addSubMenu (en ? "Also send to a hardware output" : "Kirim juga ke output hardware", outs);
    menu.addSeparator();
    // A disabled line of information; its id has no branch in applyTalkMenuResult().
    menu.addItem (5001, en ? "Talkback never reaches the stream / recordings. Click = latch, hold = momentary."
                           : "Talkback tidak pernah masuk ke stream / rekaman. Klik = kunci, tahan = selama ditekan.",
                  false, false);
    return menu;
}

// Turns the chosen id back into a value by subtracting its base: 3014 stores a level of -6, 2101
// the second output pair. A menu closed without a choice returns 0, which ends in the last branch
// and leaves without reporting a change.
void MainComponent::applyTalkMenuResult (int r)
{
    auto& m = engine.masterRack;
    if (r >= 1000 && r <= 1063)
        m.setClamped (ms::talkInput, (float) (r - 1000));
    else if (r == 2099)
        m.setClamped (ms::talkOut, -1.0f);
    else if (r >= 2100 && r <= 2115)
        m.setClamped (ms::talkOut, (float) (r - 2100));
    else if (r >= 2980 && r <= 3099)
        m.setClamped (ms::talkLevel, (float) (r - 3020));
    else if (r >= 4000 && r <= 4040)
        m.setClamped (ms::talkDim, (float) (r - 4000));
    else if (r == 5000)
        m.setClamped (ms::talkToMon, m.on (ms::talkToMon) ? 0.0f : 1.0f);
    else
        return;
    notifyChanged();
}

void MainComponent::showTalkMenu()
{
    // The menu returns at once and reports later, when this window may already be gone; the safe
    // pointer then reads as null, where a plain this would dangle.
    juce::Component::SafePointer<MainComponent> self (this);
    buildTalkMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&btnTalk),
                                   [self] (int result)
                                   {
                                       if (self == nullptr)
                                           return;
                                       // Called before the result is looked at, so the window is
                                       // redrawn even when nothing was chosen.
                                       self->menuClosed();
                                       self->applyTalkMenuResult (result);
                                   });
}

void MainComponent::menuClosed()
{
    // Under X a closing menu does not always get the window below redrawn where it lay, and
    // a dialog opened from it leaves nothing else that would: the whole window is drawn again.
    if (auto* top = getTopLevelComponent())
        top->repaint();
}

// Five colours are given, in the order accent, amber, background, panel, text; the other shades
// are derived from them, so they follow the user's choice.
void MainComponent::applyCustomPalette (const std::array<juce::uint32, 5>& custom)
{
    const juce::Colour accent (custom[0]), panel (custom[3]);
    Col::accent = accent;
    Col::amber = juce::Colour (custom[1]);
    // Darkens a channel to about 87 percent and drops the fraction: 200 becomes 173.
    const auto scaled = [] (juce::uint8 c) { return (juce::uint8) (c * 0.8695652f); };
    Col::orange = juce::Colour (scaled (accent.getRed()), scaled (accent.getGreen()), scaled (accent.getBlue()),
                                accent.getAlpha());
    Col::bg = juce::Colour (custom[2]);
    Col::panel = panel;
    // Shrinks each channel's distance to white by k, so a smaller k is lighter: a channel of 35
    // with 0.78125 gives 255 - 171.875, stored as 83. The three calls below thus step from panel2
    // through panel3 to the lightest, line.
    const auto lighten = [panel] (float k)
    {
        const auto ch = [k] (juce::uint8 c) { return (juce::uint8) (255.0f - (255.0f - c) * k); };
        return juce::Colour (ch (panel.getRed()), ch (panel.getGreen()), ch (panel.getBlue()), panel.getAlpha());
    };
    Col::panel2 = lighten (0.89285713f);
    Col::panel3 = lighten (0.78125f);
    Col::line = lighten (0.6451613f);
    Col::text = juce::Colour (custom[4]);
    // Blends the text colour 42 percent of the way to the background, and 62 percent for dim, so
    // Col::bg and Col::text must be set before this.
    Col::muted = Col::text.interpolatedWith (Col::bg, 0.42f);
    Col::dim = Col::text.interpolatedWith (Col::bg, 0.62f);
}

// Theme 6 stands for the user's own colours; other numbers are passed to Col::applyTheme.
void MainComponent::applyThemePalette()
{
    const auto& prefs = Prefs::get();
    if (prefs.theme == 6)
        applyCustomPalette (prefs.custom);
    else
        Col::applyTheme (prefs.theme);
}

// Applies the current preferences to the whole window. The palette comes first, because the look
// and feel, the master panel and the strips take their colours after it; the tooltips are set here
// so that a change of language reaches them.
void MainComponent::applyThemeAndLanguage()
{
    applyThemePalette();
    look.applyColours();
    // Passes the change down through all child components, so widgets that cache colours can pick
    // up the new ones.
    getTopLevelComponent()->sendLookAndFeelChange();

    // Switching tooltips off is done with a delay of about 12 days, so the tooltip window itself
    // can stay in place.
    tooltipWindow.setMillisecondsBeforeTipAppears (Prefs::get().tooltips ? 600 : 1073741824);

    btnPlayer.setTooltip (languagePair ("Player: putar rekaman / file audio ke master atau lewat channel",
                                        "Player: play recordings / audio files to the master or through a channel"));
    btnRetro.setTooltip (languagePair ("Simpan 2 menit terakhir (Retrospective Record). Klik kanan MIDI learn: aktifkan MIDI dulu.",
                                       "Save the last 2 minutes (Retrospective Record)."));
    btnKeyDown.setTooltip (languagePair ("Turunkan semua efek Transposer satu semitone",
                                         "Lower every Transposer effect by one semitone"));
    btnKeyUp.setTooltip (languagePair ("Naikkan semua efek Transposer satu semitone",
                                       "Raise every Transposer effect by one semitone"));
    lblKey.setTooltip (languagePair ("Key Transposer global. Klik = kembali ke 0", "Global Transposer key. Click = back to 0"));
    btnRemote.setTooltip (languagePair ("Web Remote: kontrol mixer dari HP lewat browser (QR code + PIN)",
                                        "Web Remote: control the mixer from a phone browser (QR code + PIN)"));

    refreshKeyLabel();
    // The panel may not exist yet when this runs, as in resized().
    if (masterPanel != nullptr)
        masterPanel->build();
    rebuildStrips();
    repaint();
}

} // namespace vx
