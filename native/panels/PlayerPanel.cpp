/*
 * Builds, lays out and refreshes the panel that lists recordings and drives the engine's file
 * player. Selecting or double-clicking a row hands its file to the engine, and the buttons, slider
 * and boxes write straight to the engine's transport and master parameters. In the other direction
 * timerCallback polls the engine every 100 ms and rewrites the readouts, so a change made
 * elsewhere shows up without a notification. The rows are a snapshot made by refreshList, which
 * has to run again before new or deleted files are reflected. The controls must be built before
 * the first setSize or tick, because both dereference the gain knob.
 */
#include "panels/PlayerPanel.h"

#include "engine/Hooks.h"
#include "session/Prefs.h"
#include "ui/Look.h"
#include "ui/Palette.h"
#include "panels/PanelText.h"
#include "ui/Text.h"

namespace vx
{

namespace
{
void styleLabel (juce::Label& l, float size, juce::Colour colour)
{
    l.setFont (mono (size, true));
    l.setColour (juce::Label::textColourId, colour);
    l.setJustificationType (juce::Justification::centredLeft);
}

// A missing file gets the zero time instead of a disk lookup, which puts it behind every dated
// file in the newest-first sort.
juce::Time modifiedOrZero (const juce::File& f)
{
    return f.existsAsFile() ? f.getLastModificationTime() : juce::Time();
}
} // namespace

// The order matters: setSize runs resized() and timerCallback() syncs the knob, and both use gain,
// which buildPlayerControls creates.
PlayerPanel::PlayerPanel (MixerEngine& e) : engine (e)
{
    buildPlayerControls();
    buildRetroControls();
    refreshList();
    setSize (560, 510);
    timerCallback(); // every readout current before the first paint
    // At 100 ms a tick, the 50 ticks of kStatusHoldTicks come to about 5 seconds.
    startTimer (100);
}

// Drops the file dialog first, while the rest of the panel still exists.
PlayerPanel::~PlayerPanel()
{
    chooser.reset();
}

void PlayerPanel::buildPlayerControls()
{
    auto& m = engine.masterRack;

    title.setText ("PLAYER", juce::dontSendNotification);
    styleLabel (title, 12.0f, Col::accent);
    addAndMakeVisible (title);

    addButton.onClick = [this] { addFiles(); };
    addAndMakeVisible (addButton);

    folderButton.setTooltip (langText ("Buka folder rekaman di pengelola file", "Open the recording folder in the file manager"));
    // The folder is looked up at each click, so a recording folder changed in the preferences
    // takes effect without rebuilding the panel. An empty path or a folder that does not exist
    // makes the click do nothing.
    folderButton.onClick = [] {
        const auto folder = Prefs::get().recordingsDir();
        if (folder.getFullPathName().isNotEmpty() && folder.exists())
            juce::Process::openDocument (folder.getFullPathName(), {});
    };
    addAndMakeVisible (folderButton);

    list.setModel (this);
    list.setRowHeight (22);
    list.setColour (juce::ListBox::backgroundColourId, Col::panel2);
    addAndMakeVisible (list);

    fileLabel.setText (langText ("Tidak ada file", "No file"), juce::dontSendNotification);
    styleLabel (fileLabel, 10.0f, Col::text);
    addAndMakeVisible (fileLabel);
    timeLabel.setText ("0:00 / 0:00", juce::dontSendNotification);
    styleLabel (timeLabel, 11.0f, Col::amber);
    addAndMakeVisible (timeLabel);

    position.setSliderStyle (juce::Slider::LinearHorizontal);
    position.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // The slider holds a fraction of the file, not seconds, so its range needs no change when
    // another file is loaded. One step of 0.0001 is 0.36 s in a file of one hour.
    position.setRange (0.0, 1.0, 0.0001);
    // Seeks once, when the thumb is released, rather than at every move of a drag. With no file or
    // a zero length the drag has no effect, and the next tick puts the thumb back.
    position.onDragEnd = [this] {
        const double length = engine.player.getLengthInSeconds();
        if (engine.player.isLoaded() && length > 0.0)
            engine.player.setPosition (position.getValue() * length);
    };
    addAndMakeVisible (position);

    playButton.onClick = [this] { engine.playerPlay (! engine.player.isPlaying()); };
    addAndMakeVisible (playButton);

    // Unlike the play button, which only toggles playback, this also returns the position to 0.
    stopButton.onClick = [this] {
        if (! engine.player.isLoaded())
            return;
        engine.player.stop();
        engine.player.setPosition (0.0);
    };
    addAndMakeVisible (stopButton);

    loopButton.setClickingTogglesState (true);
    loopButton.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff0b6f3a));
    loopButton.setToggleState (m.on (ms::playerLoop), juce::dontSendNotification);
    loopButton.onClick = [this] {
        engine.masterRack.setClamped (ms::playerLoop, loopButton.getToggleState() ? 1.0f : 0.0f);
    };
    addAndMakeVisible (loopButton);

    outputBox.addItem (langText ("Output: langsung ke Master", "Output: straight to Master"), 1);
    outputBox.addItem (langText ("Output: hanya lewat channel (input PLAYER)", "Output: only through a channel (INPUT Player)"), 2);
    // Combo box ids start at 1 because 0 means no selection, so the id is the parameter plus one:
    // playerOut 0 is the Master entry with id 1, playerOut 1 the channel entry with id 2. onChange
    // subtracts the one again.
    outputBox.setSelectedId (m.whole (ms::playerOut) + 1, juce::dontSendNotification);
    outputBox.onChange = [this] {
        engine.masterRack.setClamped (ms::playerOut, (float) (outputBox.getSelectedId() - 1));
        notifyChanged();
    };
    addAndMakeVisible (outputBox);

    gain = std::make_unique<Knob> ("GAIN", m.v[ms::playerGain], -60.0f, 12.0f, 0.0f, fmt::db, Col::accent, false,
                                   0.0f);
    addAndMakeVisible (*gain);
}

void PlayerPanel::paint (juce::Graphics& g)
{
    g.fillAll (Col::panel);
    // The separator is inset by 12 px on both sides, so it is drawn only when the width exceeds 24
    // and something remains. Its height follows retroTitle, which resized() must have placed.
    if (getWidth() - 12 > 12)
    {
        g.setColour (Col::line);
        g.fillRect (12, retroTitle.getY() - 8, getWidth() - 24, 1);
    }
}

// Fixed blocks are cut from the top and the bottom, and the list gets what is left. At the initial
// 560 x 510 the margins leave 490 px; 54 go to the top and 182 to the bottom, so the list has 254
// px, or eleven full rows of 22.
void PlayerPanel::resized()
{
    auto area = getLocalBounds().reduced (12, 10);
    title.setBounds (area.removeFromTop (20));

    auto files = area.removeFromTop (28);
    addButton.setBounds (files.removeFromLeft (110));
    files.removeFromLeft (6);
    folderButton.setBounds (files.removeFromLeft (110));
    area.removeFromTop (6);

    layoutRetroBlock (area.removeFromBottom (92));
    area.removeFromBottom (14);

    auto block = area.removeFromBottom (76);
    auto lines = block.removeFromTop (20);
    timeLabel.setBounds (lines.removeFromRight (110));
    fileLabel.setBounds (lines);
    const auto bar = block.removeFromTop (22);
    position.setBounds (bar);
    block.removeFromTop (2);
    auto transport = block.removeFromTop (30);
    const auto knobArea = transport.removeFromRight (60);
    gain->setBounds (knobArea.getX(), bar.getY() - 2, knobArea.getWidth(), transport.getBottom() - 2 - (bar.getY() - 2));
    auto buttons = transport.withHeight (26);
    playButton.setBounds (buttons.removeFromLeft (80));
    buttons.removeFromLeft (6);
    stopButton.setBounds (buttons.removeFromLeft (60));
    buttons.removeFromLeft (6);
    loopButton.setBounds (buttons.removeFromLeft (60));
    buttons.removeFromLeft (6);
    outputBox.setBounds (buttons.getX(), transport.getY() + 1, buttons.getWidth(), 24);

    list.setBounds (area);
}

int PlayerPanel::getNumRows()
{
    // An empty list keeps one row for its hint.
    return juce::jmax (1, rows.size());
}

void PlayerPanel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    // The hint occupies row 0 without a file behind it. The click handlers check against
    // rows.size(), so with an empty list they ignore it.
    if (rows.isEmpty())
    {
        if (row != 0)
            return;
        g.setColour (Col::muted);
        g.setFont (mono (10.5f));
        g.drawText (langText ("Belum ada rekaman. Tekan + FILE, rekam (REC) atau simpan RETRO.", "No recordings yet. Press + FILE, record (REC) or save RETRO."), 8, 0, width - 16, height,
                    juce::Justification::centredLeft, true);
        return;
    }
    // A ListBox may ask for rows past the end to fill its visible area, so the index has to be
    // checked before getReference.
    if (! juce::isPositiveAndBelow (row, rows.size()))
        return;

    const auto& file = rows.getReference (row);
    if (selected)
        g.fillAll (Col::accent.withAlpha ((juce::uint8) 0x2e));
    g.setFont (mono (11.0f));
    // The accent colour marks the file the engine holds, which can differ from the highlighted
    // row. That is why the handlers repaint the list after a load.
    g.setColour (file == engine.playerFile ? Col::accent : Col::text);
    g.drawText (file.getFileName(), 8, 0, width - 160, height, juce::Justification::centredLeft, true);

    // Size and date are read from disk at each paint. A file deleted since the last refresh keeps
    // its row, with size 0 and the zero time, until refreshList runs.
    const auto size = file.existsAsFile() ? file.getSize() : 0;
    g.setColour (Col::muted);
    g.drawText (modifiedOrZero (file).formatted ("%d/%m %H:%M") + "  " + juce::File::descriptionOfSizeInBytes (size),
                width - 158, 0, 150, height, juce::Justification::centredRight, true);
}

// Also called with -1 when the selection is cleared, which the range check turns away.
// selectingTake stops a selection made by the program from loading the same file again.
void PlayerPanel::selectedRowsChanged (int row)
{
    // While a file plays, a click only moves the highlight: a double-click changes the file.
    if (! juce::isPositiveAndBelow (row, rows.size()) || engine.player.isPlaying() || selectingTake)
        return;
    engine.loadPlayerFile (rows[row]);
    list.repaint();
}

// Loads even while another file plays, which a single click does not. Playback starts only if the
// load succeeded and the player reports a file.
void PlayerPanel::listBoxItemDoubleClicked (int row, const juce::MouseEvent&)
{
    if (! juce::isPositiveAndBelow (row, rows.size()))
        return;
    if (engine.loadPlayerFile (rows[row]) && engine.player.isLoaded())
        engine.playerPlay (true); // a fresh load stands at 0; play after the end starts over
    list.repaint();
}

// Scans the folder without its subfolders, then merges the files added by hand, skipping those
// already found there. A hand-added file that is missing stays in added, so it returns on a later
// refresh once it exists again.
void PlayerPanel::refreshList()
{
    rows.clear();
    const auto folder = Prefs::get().recordingsDir();
    if (folder.isDirectory())
        rows = folder.findChildFiles (juce::File::findFiles, false, kPattern);
    for (const auto& f : added)
        if (f.getFullPathName().isNotEmpty() && f.existsAsFile() && ! rows.contains (f))
            rows.add (f);

    // Stable, so files with equal times keep their order, folder files before added ones. Times of
    // 10:00, 12:00 and a missing file sort as 12:00, 10:00, missing.
    std::stable_sort (rows.begin(), rows.end(), [] (const juce::File& a, const juce::File& b) {
        return modifiedOrZero (a) > modifiedOrZero (b);
    });
    // The ListBox caches its row count, so it must be told whenever rows changes.
    list.updateContent();
    list.repaint();
}

void PlayerPanel::addFiles()
{
    // The chooser is a member because it has to outlive this call while the dialog is open. The
    // completion holds a SafePointer, as the panel may be deleted first.
    chooser = std::make_unique<juce::FileChooser> (langText ("Pilih file audio", "Choose audio files"), juce::File(), kPattern);
    juce::Component::SafePointer<PlayerPanel> safe (this);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                              | juce::FileBrowserComponent::canSelectMultipleItems,
                          [safe] (const juce::FileChooser& fc) {
                              if (safe != nullptr)
                                  safe->addChosenFiles (fc.getResults());
                          });
}

// A cancelled dialog delivers an empty array, which leaves added alone and merely rescans the
// folder.
void PlayerPanel::addChosenFiles (const juce::Array<juce::File>& chosen)
{
    for (const auto& f : chosen)
        added.addIfNotAlreadyThere (f);
    refreshList();
}

// 65.9 seconds become 65, then 65 / 60 = 1 and 65 % 60 = 5, giving "1:05". Hours are not split
// off: 3600 gives "60:00".
juce::String PlayerPanel::clockText (double seconds)
{
    const auto s = (juce::int64) seconds; // whole seconds, toward zero
    return juce::String (s / 60) + ":" + juce::String (s % 60).paddedLeft ('0', 2);
}

void PlayerPanel::timerCallback()
{
    tickPlayer();
    tickRetro();
    gain->sync();
}

void PlayerPanel::tickPlayer()
{
    auto& p = engine.player;
    const double length = p.getLengthInSeconds();
    const double pos = p.getCurrentPosition();
    timeLabel.setText (clockText (pos) + " / " + clockText (length), juce::dontSendNotification);
    // While the mouse holds the thumb, the tick leaves it alone; otherwise playback would pull it
    // away before onDragEnd reads it. At 30 s of 120 s the value is 0.25, and a zero length gives
    // 0 instead of a division by zero.
    if (! position.isMouseButtonDown())
        position.setValue (length > 0.0 ? pos / length : 0.0, juce::dontSendNotification);

    const bool playing = p.isPlaying();
    const juce::String playText = playing ? "PAUSE" : "PLAY";
    if (playButton.getButtonText() != playText)
        playButton.setButtonText (playText);
    playButton.setToggleState (playing, juce::dontSendNotification);

    const auto& f = engine.playerFile;
    // The file is checked on disk at every tick, so deleting the loaded file changes the line to
    // the no-file text.
    juce::String line = f.getFullPathName().isEmpty() || ! f.exists() || f.isDirectory() ? langText ("Tidak ada file", "No file")
                                                                                          : f.getFileName();
    // With playerOut at 1 the player is heard only through a channel, so the hint stays until
    // playerRouted reports one that takes it.
    if (engine.masterRack.whole (ms::playerOut) == 1 && ! engine.playerRouted.load())
        line += langText ("   (pilih input PLAYER di sebuah channel)", "   (pick input PLAYER on a channel)");
    fileLabel.setText (line, juce::dontSendNotification);
}

} // namespace vx
