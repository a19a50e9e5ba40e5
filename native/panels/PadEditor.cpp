/*
 * Edits one pad of the engine in place: the constructor fills the controls from the pad's values,
 * and their callbacks store straight back into it and call notifyChanged. The trim lives in the
 * pad's start and end fractions, which a drag on the waveform writes and paint reads back through
 * xAt. A 50 ms timer works in the other direction, bringing the title, the trim times, the gain
 * knob and the play cursor up to date. The drawn waveform is a cached summary, so rebuildPeaks has
 * to run again when the pad gets another sound.
 */
#include "panels/PadEditor.h"

#include "engine/Hooks.h"
#include "panels/PanelText.h"
#include "ui/Look.h"
#include "ui/Palette.h"
#include "ui/Text.h"

#include <algorithm>

namespace vx
{

namespace
{
void styleLabel (juce::Label& l, float size, juce::Colour colour, juce::Justification j)
{
    l.setFont (mono (size, true));
    l.setColour (juce::Label::textColourId, colour);
    l.setJustificationType (j);
}

juce::String seconds2 (double s) { return juce::String (s, 2); }
} // namespace

// An index outside the engine's pads is clamped to the nearest valid one, so p() can index
// engine.pads without a check for the editor's whole life.
PadEditor::PadEditor (MixerEngine& e, int index) : engine (e), pad (juce::jlimit (0, MixerEngine::kNumPads - 1, index))
{
    styleLabel (title, 12.0f, Col::accent, juce::Justification::centredLeft);
    styleLabel (info, 10.0f, Col::muted, juce::Justification::centredRight);
    for (auto* l : { &modeLabel, &chokeLabel, &noteLabel })
        styleLabel (*l, 9.0f, Col::muted, juce::Justification::centredLeft);
    modeLabel.setText ("MODE", juce::dontSendNotification);
    chokeLabel.setText ("CHOKE", juce::dontSendNotification);
    noteLabel.setText ("MIDI NOTE", juce::dontSendNotification);

    // Creates the gain knob as well, which the child list below, resized (run by setSize) and
    // timerCallback all use, so it has to run before them.
    buildChoices();
    buildButtons();

    for (auto* c : std::initializer_list<juce::Component*> { &title, &info, &modeLabel, &chokeLabel, &noteLabel, &modeBox,
                                                             &chokeBox, &noteBox, &learnButton, &velocityToggle,
                                                             &loopToggle, gain.get(), &playButton, &stopButton,
                                                             &replaceButton, &resetButton })
        addAndMakeVisible (c);

    rebuildPeaks();
    setSize (620, 380);
    // Run once by hand so that the title and the times are filled in at once and not 50 ms later.
    timerCallback();
    startTimer (50);
}

PadEditor::~PadEditor() { stopTimer(); }

// A ComboBox uses id 0 for "nothing selected", so each stored value is shifted to a positive id:
// mode and choke by 1, the note by 2 because it starts at -1. The callbacks undo the shift and
// clamp, so an id of 0 ends as the lowest value and not as one below the range.
void PadEditor::buildChoices()
{
    auto& pd = p();
    modeBox.addItem (langText ("Toggle (klik = play / stop)", "Toggle (click = play / stop)"), 1);
    modeBox.addItem (langText ("One-shot (selalu dari awal)", "One-shot (always restart)"), 2);
    modeBox.addItem (langText ("Hold (bunyi selama ditekan)", "Hold (plays while held)"), 3);
    modeBox.setSelectedId (juce::jlimit (0, 2, pd.mode.load()) + 1, juce::dontSendNotification);
    modeBox.onChange = [this] {
        p().mode.store (juce::jlimit (0, 2, modeBox.getSelectedId() - 1));
        notifyChanged();
    };

    chokeBox.addItem (langText ("Tidak ada", "None"), 1);
    for (int g = 1; g <= 4; ++g)
        chokeBox.addItem (langText ("Grup ", "Group ") + juce::String (g), g + 1);
    chokeBox.setSelectedId (juce::jlimit (0, 4, pd.choke.load()) + 1, juce::dontSendNotification);
    chokeBox.setTooltip (langText ("Choke group: memicu pad ini memotong pad lain di grup yang sama (mis. hi-hat buka / tutup)",
                                   "Choke group: triggering this pad cuts the other pads in the same group (e.g. open / closed hi-hat)"));
    chokeBox.onChange = [this] {
        p().choke.store (juce::jlimit (0, 4, chokeBox.getSelectedId() - 1));
        notifyChanged();
    };

    // Id 1 is note -1, meaning no note. Note 60 is added with id 62, and the callback stores 62 -
    // 2 = 60.
    noteBox.addItem ("-", 1);
    for (int n = 0; n < 128; ++n)
        noteBox.addItem (midiNoteName (n), n + 2);
    noteBox.setSelectedId (juce::jlimit (-1, 127, pd.note.load()) + 2, juce::dontSendNotification);
    noteBox.onChange = [this] {
        p().note.store (juce::jlimit (-1, 127, noteBox.getSelectedId() - 2));
        notifyChanged();
    };

    velocityToggle.setButtonText (langText ("Peka velocity", "Velocity sensitive"));
    velocityToggle.setTooltip (langText ("Velocity MIDI menentukan level pad. Mati = selalu level penuh",
                                         "MIDI velocity sets the pad level. Off = always full level"));
    velocityToggle.setToggleState (pd.velocity.load(), juce::dontSendNotification);
    velocityToggle.onClick = [this] {
        p().velocity.store (velocityToggle.getToggleState());
        notifyChanged();
    };

    loopToggle.setButtonText ("Loop");
    loopToggle.setToggleState (pd.loop.load(), juce::dontSendNotification);
    loopToggle.onClick = [this] {
        p().loop.store (loopToggle.getToggleState());
        notifyChanged();
    };

    gain = std::make_unique<Knob> ("GAIN", pd.gain, -30.0f, 6.0f, 0.0f, fmt::db, Col::accent, false, 0.0f);
}

void PadEditor::buildButtons()
{
    learnButton.setClickingTogglesState (true);
    learnButton.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff0b8fd0));
    learnButton.setTooltip (langText ("Tekan lalu pukul pad / tuts di MIDI controller",
                                      "Press, then hit a pad / key on the MIDI controller"));
    learnButton.onClick = [this] {
        // The click has already flipped the toggle when this runs, so switching it on passes this
        // pad and switching it off passes -1.
        if (onLearn)
            onLearn (learnButton.getToggleState() ? pad : -1);
    };

    playButton.onClick = [this] { engine.padPress (pad, 1.0f); };
    stopButton.onClick = [this] { engine.padStop (pad); };
    replaceButton.setButtonText (langText ("GANTI FILE", "REPLACE FILE"));
    replaceButton.onClick = [this] {
        if (onReplaceFile)
            onReplaceFile (pad);
    };
    resetButton.onClick = [this] {
        p().start.store (0.0f);
        p().end.store (1.0f);
        notifyChanged();
        repaint();
    };
}

// Reduces the sound to one lowest and highest value per column, taken over all channels together,
// so that paint does not have to read the samples. With no sound the list is left empty, which
// paint takes as an empty pad.
void PadEditor::rebuildPeaks()
{
    const auto& sample = p().sample;
    // The smaller of the buffer size and the pad's length, so the reads below stay inside the
    // buffer.
    const juce::int64 n = std::min<juce::int64> (sample.getNumSamples(), p().length.load());
    if (n <= 0)
    {
        peaks.clear();
        repaint();
        return;
    }
    peaks.assign (kColumns, { 0.0f, 0.0f });
    for (juce::int64 i = 0; i < kColumns && sample.getNumChannels() > 0; ++i)
    {
        // The columns split the sound evenly without gaps. A sound shorter than 592 samples still
        // gets one sample per column: with n = 100, column 0 has a = 0 and b = max (0, 1) = 1. The
        // product needs 64 bits, since n * 592 passes the int range at about 3.6 million samples.
        const juce::int64 a = n * i / kColumns;
        const juce::int64 b = std::max (n * (i + 1) / kColumns, a + 1);
        const int count = (int) (std::min (n, b) - a);
        // Starting from zero keeps the centre line inside each column, even where all its samples
        // lie on one side of it.
        float lo = 0.0f, hi = 0.0f;
        for (int c = 0; c < sample.getNumChannels(); ++c)
        {
            const auto range = juce::FloatVectorOperations::findMinAndMax (sample.getReadPointer (c, (int) a), count);
            lo = std::min (lo, range.getStart());
            hi = std::max (hi, range.getEnd());
        }
        peaks[(size_t) i] = { lo, hi };
    }
    repaint();
}

void PadEditor::resized()
{
    const int w = getWidth(), h = getHeight();
    const int c = juce::jmax (0, w - 28);
    juce::Rectangle<int> content (14, 12, c, juce::jmax (0, h - 24));

    auto top = content.removeFromTop (22);
    info.setBounds (top.removeFromRight (juce::jmin (c, 300)));
    title.setBounds (top);
    content.removeFromTop (6);
    // At the constructor's width of 620 this is 620 - 28 = 592 pixels wide, the same as kColumns.
    // paint draws one peak per pixel and does not scale them, so the width, the margins and
    // kColumns have to change together.
    waveArea = content.removeFromTop (juce::jmin (150, content.getHeight()));
    content.removeFromTop (8);

    auto buttons = content.removeFromTop (26);
    auto button = [&buttons] (juce::Component& b, int width, int space) {
        b.setBounds (buttons.removeFromLeft (width).reduced (0, 1));
        buttons.removeFromLeft (space);
    };
    button (playButton, 70, 6);
    button (stopButton, 60, 6);
    button (replaceButton, 110, 6);
    button (resetButton, 110, 0);
    content.removeFromTop (10);

    // Taken from the right before the rows are cut, so the rows only share the width that is left:
    // 592 - 90 = 502, of which the widest row uses 420.
    gain->setBounds (content.removeFromRight (90).withHeight (80));
    auto row = [&content] (juce::Component& label) {
        auto r = content.removeFromTop (26);
        content.removeFromTop (4);
        label.setBounds (r.removeFromLeft (80));
        return r;
    };
    auto r1 = row (modeLabel);
    modeBox.setBounds (r1.removeFromLeft (260).reduced (0, 1));
    auto r2 = row (chokeLabel);
    chokeBox.setBounds (r2.removeFromLeft (120).reduced (0, 1));
    r2.removeFromLeft (10);
    velocityToggle.setBounds (r2.removeFromLeft (140));
    loopToggle.setBounds (r2.removeFromLeft (70));
    auto r3 = row (noteLabel);
    noteBox.setBounds (r3.removeFromLeft (160).reduced (0, 1));
    r3.removeFromLeft (6);
    learnButton.setBounds (r3.removeFromLeft (80).reduced (0, 1));
}

// With the wave area at x = 14 and 592 wide, a fraction of 0.5 gives 14 + 296 = 310. mouseDrag
// does the inverse.
float PadEditor::xAt (float fraction) const { return (float) waveArea.getX() + (float) waveArea.getWidth() * fraction; }

// Grabs the nearer handle, the end one on a tie, and moves it to the pointer at once. With handles
// at 14 and 606, a press at 200 takes the start handle (186 away against 406) and sets it to 186 /
// 592, about 0.31. A press outside the wave leaves dragging at none, so the drag and release that
// follow do nothing.
void PadEditor::mouseDown (const juce::MouseEvent& e)
{
    dragging = none;
    if (! waveArea.contains (e.getPosition()) || p().length.load() < 1)
        return;
    const float x = e.position.x;
    const float xs = xAt (p().start.load()), xe = xAt (p().end.load());
    dragging = std::abs (x - xe) <= std::abs (x - xs) ? endHandle : startHandle;
    mouseDrag (e);
}

void PadEditor::mouseDrag (const juce::MouseEvent& e)
{
    if (dragging == none || waveArea.getWidth() <= 0)
        return;
    // A pointer outside the wave counts as its edge. The other handle then limits the move: with
    // the end at 0.5, dragging the start to 0.7 stores min (0.498, 0.7) = 0.498.
    const float f = juce::jlimit (0.0f, 1.0f, (e.position.x - (float) waveArea.getX()) / (float) waveArea.getWidth());
    // Both stay within 0..1, the start before the end, as the project keeps them.
    if (dragging == startHandle)
        p().start.store (juce::jlimit (0.0f, 1.0f, std::min (p().end.load() - kMinGap, f)));
    else
        p().end.store (juce::jlimit (0.0f, 1.0f, std::max (p().start.load() + kMinGap, f)));
    repaint();
}

// The drag stores its values as it goes, but the change is announced once, on release.
void PadEditor::mouseUp (const juce::MouseEvent&)
{
    if (dragging != none)
        notifyChanged();
    dragging = none;
}

void PadEditor::paint (juce::Graphics& g)
{
    g.fillAll (Col::panel);
    const auto area = waveArea.toFloat();
    g.setColour (juce::Colour (0xff07090c));
    g.fillRoundedRectangle (area, 4.0f);

    const auto& pd = p();
    if (pd.length.load() < 1 || peaks.empty())
    {
        g.setColour (Col::muted);
        g.setFont (mono (11.0f, true));
        g.drawText (langText ("Pad kosong - tekan GANTI FILE", "Empty pad - press REPLACE FILE"), waveArea,
                    juce::Justification::centred, true);
        return;
    }

    const float ax = area.getX(), ay = area.getY(), aw = area.getWidth(), ah = area.getHeight();
    const float xs = xAt (pd.start.load()), xe = xAt (pd.end.load());
    // A full-scale sample reaches 45 % of the height from the middle, which leaves 5 % free at the
    // top and bottom.
    const float mid = ay + ah / 2.0f, scale = 0.45f * ah;
    // The cast selects the overload of withAlpha that takes 0..255; the float one takes 0..1.
    const auto inside = Col::accent.withAlpha ((juce::uint8) 0xd9), outside = Col::dim.withAlpha ((juce::uint8) 0x99);
    for (size_t i = 0; i < peaks.size(); ++i)
    {
        const float x = ax + (float) i;
        const float top = mid - peaks[i].second * scale;
        // y grows downwards, so the lowest sample value gives the bottom edge. The extra pixel
        // keeps silence visible as a thin line.
        const float bottom = mid - peaks[i].first * scale + 1.0f;
        if (bottom > top)
        {
            g.setColour (xs <= x && x <= xe ? inside : outside);
            g.fillRect ((float) (int) x, top, 1.0f, bottom - top);
        }
    }

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x73));
    g.fillRect (ax, ay, xs - ax, ah);
    g.fillRect (xe, ay, ax + aw - xe, ah);

    auto handle = [&] (float x, juce::Colour colour, const char* letter) {
        g.setColour (colour);
        g.fillRect (x - 1.0f, ay, 2.0f, ah);
        const juce::Rectangle<float> tab (x - 7.0f, ay, 14.0f, 14.0f);
        g.fillRect (tab);
        g.setColour (juce::Colours::black);
        g.setFont (mono (9.0f, true));
        g.drawText (letter, tab, juce::Justification::centred, false);
    };
    handle (xs, Col::green, "S");
    handle (xe, Col::red, "E");

    if (pd.playing.load())
    {
        // The position is measured against the whole sound and not the trimmed part, so the cursor
        // shares its scale with the handles. The length is read afresh here, hence the guard
        // against dividing by zero.
        const float done = (float) pd.position.load() / (float) juce::jmax (1, pd.length.load());
        g.setColour (juce::Colours::white);
        g.fillRect (ax + aw * done - 0.5f, ay, 1.5f, ah);
    }
}

void PadEditor::timerCallback()
{
    const auto& pd = p();
    const int length = pd.length.load();
    const bool loaded = length >= 1;
    title.setText ("PAD " + juce::String (pad + 1) + "   " + (loaded ? pd.name : T ("(kosong)")), juce::dontSendNotification);

    juce::String line;
    if (loaded)
    {
        const double sr = juce::jmax (engine.sampleRate.load(), 1.0);
        // With 48000 samples at 48 kHz, a start of 0.25 and an end of 0.5 give samples 12000 and
        // 24000, shown as 0.25 s and 0.50 s. The end is held at least one sample after the start.
        const int s = (int) ((double) length * pd.start.load());
        const int e = juce::jmax ((int) ((double) length * pd.end.load()), s + 1);
        line = "START " + seconds2 (s / sr) + " s   END " + seconds2 (e / sr) + " s   / " + seconds2 (length / sr) + " s";
    }
    info.setText (line, juce::dontSendNotification);
    gain->sync();

    const bool playing = pd.playing.load();
    // One more repaint after playback has stopped removes the last cursor; an idle pad costs no
    // repaints.
    if (playing || wasPlaying)
        repaint (waveArea);
    wasPlaying = playing;
}

} // namespace vx
