/*
 * Shows the engine's pads as a grid of playable cells beside a list of library sounds, or as a
 * smaller grid alone when compact is set. A cell holds no sound data: it paints and triggers
 * engine.pads by its index, and the engine's padCount decides how many cells rebuildPads makes. A
 * drop, a double-click in the list and a sound picked from the pad menu all end in assign, which
 * loads the file and reports the change through padChanged and countChanged. The menu, the file
 * chooser and the icon picker answer later, when the panel may be gone, so their callbacks hold a
 * SafePointer and test it first.
 */
#include "panels/PadsPanel.h"

#include "engine/Hooks.h"
#include "session/PadLoader.h"
#include "session/Prefs.h"
#include "session/SoundLib.h"
#include "ui/Icons.h"
#include "ui/Look.h"
#include "ui/Palette.h"
#include "ui/Text.h"

namespace vx
{

namespace
{
constexpr juce::uint32 kPadColours[8] = { 0xffff7a1a, 0xff2f8cff, 0xff2cc46a, 0xffa881ff,
                                          0xffff4fa3, 0xffffd52e, 0xff2ec5ff, 0xffff3b30 };
// Marks a drag as coming from the sound list. getDragSourceDescription puts it before the file
// path, and a pad checks for it and strips it again, so both sides have to use this constant.
constexpr const char* kSoundPrefix = "sound:";
// The width in which a click counts as a click on the star, which paintListBoxItem draws from x =
// 4 to 24.
constexpr int kStarColumn = 24;

// Favourites are kept as full paths, so a file that is moved or renamed is no longer one.
bool isFavourite (const juce::File& f) { return Prefs::get().favSounds.contains (f.getFullPathName()); }
// Files in subfolders of the built-in folder count as well.
bool isBuiltIn (const juce::File& f) { return f.isAChildOf (SoundLib::builtInDir()); }
bool hasSound (const MixerEngine::Pad& p) { return p.length.load() >= 1; }
// The pop-up menu gesture: a right click, and a Ctrl-click as on the Mac.
bool isMenuGesture (const juce::MouseEvent& e) { return e.mods.isPopupMenu() || e.mods.isCtrlDown(); }

// A juce::String made from a plain char pointer expects ASCII, so the bytes of the star characters
// have to be passed explicitly as UTF-8.
juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }
} // namespace

// ---------------------------------------------------------------------------------------------
// Pad

PadsPanel::Pad::Pad (PadsPanel& owner, int i) : panel (owner), index (i), colour (padColour (i))
{
    editButton.setTooltip (T ("Edit pad: trim, mode, choke, velocity, MIDI note"));
    editButton.onClick = [this] {
        if (panel.onEditPad)
            panel.onEditPad (index);
    };
    addAndMakeVisible (editButton);
}

PadsPanel::Pad::~Pad() = default;

void PadsPanel::Pad::resized() { editButton.setBounds (getWidth() - 22, 4, 18, 16); }

// Draws from the engine's values at the moment of painting. An empty pad is a grey outline; a
// loaded one has its own colour, dark while idle and bright while playing, and the ink turns from
// white to black with it to stay readable. The outline is thicker while a sound is dragged over
// the pad.
void PadsPanel::Pad::paint (juce::Graphics& g)
{
    const auto& p = panel.engine.pads[index];
    const int w = getWidth(), h = getHeight();
    const juce::Rectangle<float> r (1.0f, 1.0f, (float) juce::jmax (0, w - 2), (float) juce::jmax (0, h - 2));
    const bool loaded = hasSound (p);
    const bool playing = p.playing.load();
    juce::Colour ink;

    if (! loaded)
    {
        g.setColour (Col::panel3.withAlpha ((juce::uint8) 0x99));
        g.fillRoundedRectangle (r, 8.0f);
        g.setColour (dropHover ? Col::accent : Col::line);
        g.drawRoundedRectangle (r.reduced (0.5f), 8.0f, dropHover ? 2.0f : 1.0f);
        ink = playing ? juce::Colours::black : juce::Colours::white.withAlpha ((juce::uint8) 0x66);
    }
    else
    {
        const auto top = playing ? colour : colour.withMultipliedBrightness (0.42f);
        const auto bottom = playing ? juce::Colour ((juce::uint8) (colour.getRed() * 0.8f), (juce::uint8) (colour.getGreen() * 0.8f),
                                                    (juce::uint8) (colour.getBlue() * 0.8f), colour.getAlpha())
                                    : colour.withMultipliedBrightness (0.18f);
        g.setGradientFill (juce::ColourGradient (top, 0.0f, 1.0f, bottom, 0.0f, (float) h - 1.0f, false));
        g.fillRoundedRectangle (r, 8.0f);
        g.setColour (dropHover ? juce::Colours::white : colour.withAlpha ((juce::uint8) 0xcc));
        g.drawRoundedRectangle (r.reduced (0.5f), 8.0f, dropHover ? 2.0f : 1.0f);
        if (playing)
        {
            // Position and length are read separately and may not match, so the length is kept
            // above zero and the result within 0..1. At a third of the sound a pad 130 wide gets a
            // bar of 120 / 3 = 40 pixels.
            const int length = juce::jmax (1, p.length.load());
            const float done = juce::jlimit (0.0f, 1.0f, (float) p.position.load() / (float) length);
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xd9));
            g.fillRect (5.0f, (float) h - 5.0f, done * (float) (w - 10), 3.0f);
            ink = juce::Colours::black;
        }
        else
            ink = juce::Colours::white.withAlpha ((juce::uint8) 0xeb);
    }

    g.setColour (ink);
    g.setFont (mono (9.0f, true));
    g.drawText (juce::String (index + 1), 8, 6, w - 16, h - 12, juce::Justification::topLeft, true);

    const auto icon = p.icon.isNotEmpty() ? p.icon : juce::String (loaded ? "music" : "pad");
    // The icon is a square limited by the tighter side. On a pad of 132 by 102 that is min (0.4 *
    // 130, 0.42 * 100) = 42, placed at x = 1 + 65 - 21 = 45 to centre it. The line grows with the
    // size but is never thinner than 1.4.
    const float s = juce::jmin (0.4f * (float) (w - 2), 0.42f * (float) (h - 2));
    drawIcon (g, icon, { 1.0f + (float) (w - 2) / 2.0f - s / 2.0f, 1.0f + 0.18f * (float) (h - 2), s, s }, ink,
              juce::jmax (s / 16.0f, 1.4f));

    g.setColour (ink);
    g.setFont (mono (panel.compact ? 8.5f : 10.0f, true));
    g.drawFittedText (loaded ? p.name : T ("+ isi suara"), { 7, 6, w - 14, h - 12 }, juce::Justification::centredBottom, 1);

    if (! panel.compact)
        if (const auto marks = marksText (p); marks.isNotEmpty())
        {
            g.setColour (ink.withAlpha ((juce::uint8) 0xbf));
            g.setFont (mono (8.0f, true));
            // The text ends at w - 30, which keeps it clear of the edit button that starts at w -
            // 22.
            g.drawText (marks, 8, 6, w - 38, h - 12, juce::Justification::topRight, true);
        }
}

// The order of the tests matters: the menu gesture comes first so that it does not trigger the
// pad, then MIDI learn, and only then does the press play the pad or, when it is empty, open the
// menu.
void PadsPanel::Pad::mouseDown (const juce::MouseEvent& e)
{
    if (isMenuGesture (e))
    {
        panel.showPadMenu (index);
        return;
    }
    // When the offer is taken the press is used up, so the pad neither sounds nor opens its menu.
    if (midiLearn().offer (nullptr, 0.0f, 1.0f, MidiLearn::Pad, index, "PAD " + juce::String (index + 1)))
        return;
    if (! hasSound (panel.engine.pads[index]))
        panel.showPadMenu (index);
    else
        panel.engine.padPress (index, 1.0f);
}

void PadsPanel::Pad::mouseUp (const juce::MouseEvent& e)
{
    // Mode 2 is Hold, the one mode in which letting go stops the sound. A menu gesture is left out
    // because its press did not start anything.
    if (! isMenuGesture (e) && juce::isPositiveAndBelow (index, MixerEngine::kNumPads)
        && panel.engine.pads[index].mode.load() == 2)
        panel.engine.padStop (index);
}

bool PadsPanel::Pad::isInterestedInDragSource (const SourceDetails& d)
{
    return d.description.toString().startsWith (kSoundPrefix);
}

void PadsPanel::Pad::itemDragEnter (const SourceDetails&)
{
    dropHover = true;
    repaint();
}

void PadsPanel::Pad::itemDragExit (const SourceDetails&)
{
    dropHover = false;
    repaint();
}

void PadsPanel::Pad::itemDropped (const SourceDetails& d)
{
    // A drop may not be followed by itemDragExit, so the highlight has to be cleared here too.
    dropHover = false;
    repaint();
    // "sound:/kits/kick.wav" gives "/kits/kick.wav"; text without the prefix gives an empty
    // string, which the test below turns away.
    const auto path = d.description.toString().fromFirstOccurrenceOf (kSoundPrefix, false, false);
    // Only a full path names a file; anything else would be read relative to the working folder.
    if (juce::File::isAbsolutePath (path))
        panel.assign (index, juce::File (path));
}

// ---------------------------------------------------------------------------------------------
// Panel

PadsPanel::PadsPanel (MixerEngine& e) : engine (e)
{
    buildToolbar();
    buildLibrary();
    rebuildPads();
    refreshLibrary();
    // Comes last because it runs resized, which places the toolbar, the library and the pads made
    // above.
    setSize (900, 540);
}

PadsPanel::~PadsPanel()
{
    chooser.reset();
    // The list holds a plain pointer to this panel as its model. Clearing it keeps the list from
    // asking for rows while the members are being destroyed.
    list.setModel (nullptr);
}

void PadsPanel::buildToolbar()
{
    title.setFont (mono (11.0f, true));
    title.setColour (juce::Label::textColourId, Col::accent);
    title.setJustificationType (juce::Justification::centredLeft);
    title.setText ("SAMPLE PADS", juce::dontSendNotification);

    level.setSliderStyle (juce::Slider::LinearHorizontal);
    level.setTextBoxStyle (juce::Slider::TextBoxRight, false, 52, 18);
    level.setRange (-40.0, 6.0, 0.5);
    level.setTextValueSuffix (" dB");
    // A stored level below -40 dB is shown as -40, but the engine keeps its own value until the
    // slider is moved.
    level.setValue (engine.padsLevel.load(), juce::dontSendNotification);
    level.onValueChange = [this] {
        // The slider's range lies inside the -90..+6 dB the project keeps.
        engine.padsLevel.store (juce::jlimit (-90.0f, 6.0f, (float) level.getValue()));
        notifyChanged();
    };

    addButton.onClick = [this] { addPad(); };
    removeButton.onClick = [this] { removeLastPad(); };
    stopButton.onClick = [this] { stopAll(); };
    saveKitButton.onClick = [this] {
        if (onSaveKit)
            onSaveKit();
    };
    loadKitButton.onClick = [this] {
        if (onLoadKit)
            onLoadKit();
    };
    pinButton.onClick = [this] {
        if (onPin)
            onPin();
    };
    importButton.onClick = [this] { importSounds(); };

    addButton.setTooltip (T ("Tambah pad"));
    removeButton.setTooltip (T ("Hapus pad terakhir"));
    pinButton.setTooltip (T ("Pin: pindahkan pad ke tab PADS di Master Buss"));
    importButton.setTooltip (T ("Tambah file suara Anda ke library"));

    for (auto* c : std::initializer_list<juce::Component*> { &title, &level, &addButton, &removeButton, &stopButton,
                                                             &saveKitButton, &loadKitButton, &pinButton, &importButton })
        addAndMakeVisible (c);
}

void PadsPanel::buildLibrary()
{
    filter.addItem (T ("Semua suara"), allSounds);
    filter.addItem (utf8 ("\xe2\x98\x85 ") + T ("Favorit"), favourites);
    filter.addItem (T ("Bawaan"), builtIn);
    filter.addItem (T ("Milik saya"), mine);
    // Set silently because the constructor fills the list itself, through refreshLibrary.
    filter.setSelectedId (allSounds, juce::dontSendNotification);
    filter.onChange = [this] { refreshLibrary(); };

    list.setModel (this);
    list.setRowHeight (26);
    list.setColour (juce::ListBox::backgroundColourId, Col::panel2);
    list.setTooltip (T ("Seret suara ke pad, atau double-click untuk mengisi pad kosong. Klik bintang = favorit."));

    addAndMakeVisible (filter);
    addAndMakeVisible (list);
}

// The second modulo also brings negative indexes into 0..7: 9 gives 1, and -1 gives (-1 + 8) % 8 =
// 7.
juce::Colour PadsPanel::padColour (int index) { return juce::Colour (kPadColours[((index % 8) + 8) % 8]); }

// Brings the cells in line with the engine's padCount. The cells are replaced only when the number
// differs, and none of the old ones is kept then; otherwise they are just repainted, so it can be
// called after any change to the pads.
void PadsPanel::rebuildPads()
{
    const int count = juce::jlimit (0, MixerEngine::kNumPads, engine.padCount.load());
    if (count != pads.size())
    {
        for (auto* p : pads)
            removeChildComponent (p);
        pads.clear();
        for (int i = 0; i < count; ++i)
            addAndMakeVisible (pads.add (new Pad (*this, i)));
        // The panel's own size has not changed, so JUCE would not lay out the new cells by itself.
        resized();
    }
    for (auto* p : pads)
        p->repaint();
}

void PadsPanel::addPad()
{
    const int count = engine.padCount.load();
    if (count >= MixerEngine::kNumPads)
        return;
    engine.padCount = count + 1;
    rebuildPads();
    countChanged();
}

void PadsPanel::removeLastPad()
{
    const int count = engine.padCount.load();
    // At least one pad stays.
    if (count < 2)
        return;
    // The last pad is emptied before it drops out of the count: with 9 pads, index 8 is emptied
    // and the count becomes 8. Otherwise its contents would stay in the engine and return with the
    // next added pad.
    engine.emptyPad (count - 1);
    engine.padCount = count - 1;
    rebuildPads();
    countChanged();
}

void PadsPanel::stopAll()
{
    // Goes through all pads of the engine and not just the counted ones, so one that is no longer
    // shown is stopped too.
    for (int i = 0; i < MixerEngine::kNumPads; ++i)
        engine.padStop (i);
}

// The common end of each change to the pads, including those that leave the count alone, which
// come here through padChanged.
void PadsPanel::countChanged()
{
    notifyChanged();
    if (onChanged)
        onChanged();
}

void PadsPanel::padChanged (int pad)
{
    // A pad without a cell in the grid is skipped, but the change is still reported.
    if (auto* c = pads[pad])
        c->repaint();
    countChanged();
}

// Builds the short text in a pad's corner from the settings that differ from the plain ones: choke
// group 2, mode 1 and loop without a note give "C2 1x LOOP". Choke 0, note -1 and mode 0 add
// nothing, so a pad without special settings returns an empty string and paint draws no marks.
juce::String PadsPanel::marksText (const MixerEngine::Pad& p)
{
    juce::StringArray marks;
    if (const int choke = p.choke.load(); choke > 0)
        marks.add ("C" + juce::String (choke));
    if (const int note = p.note.load(); note >= 0)
        marks.add (midiNoteName (note).upToFirstOccurrenceOf (" ", false, false));
    if (const int mode = p.mode.load(); mode == 1)
        marks.add ("1x");
    else if (mode == 2)
        marks.add ("HOLD");
    if (p.loop.load())
        marks.add ("LOOP");
    return marks.joinIntoString (" ");
}

// ---------------------------------------------------------------------------------------------
// Layout and painting

void PadsPanel::layoutToolbar (juce::Rectangle<int> row)
{
    // Takes space from the right end, so the calls below run from the rightmost control to the
    // left. In a row of 880 the six buttons and their gaps use 362 and the level slider 198, which
    // leaves 320 for the title.
    auto place = [&row] (juce::Component& c, int width) {
        c.setBounds (row.removeFromRight (width).reduced (0, 1));
        row.removeFromRight (4);
    };
    if (compact)
    {
        place (pinButton, 54);
        place (stopButton, 50);
        place (addButton, 30);
        return;
    }
    place (pinButton, 50);
    place (stopButton, 76);
    place (loadKitButton, 76);
    place (saveKitButton, 76);
    place (removeButton, 30);
    place (addButton, 30);
    level.setBounds (row.removeFromRight (190).reduced (0, 2));
    row.removeFromRight (8);
    title.setBounds (row);
}

void PadsPanel::resized()
{
    // The compact layout keeps only pin, stop and add. Their visibility is set nowhere else in
    // this code, so resized has to run after compact has changed.
    for (auto* c : std::initializer_list<juce::Component*> { &title, &level, &saveKitButton, &loadKitButton, &removeButton,
                                                             &filter, &list, &importButton })
        c->setVisible (! compact);

    auto area = compact ? getLocalBounds().reduced (4) : getLocalBounds().reduced (10, 8);
    layoutToolbar (area.removeFromTop (juce::jmin (24, area.getHeight())));
    area.removeFromTop (6);

    libraryArea = {};
    if (! compact)
    {
        auto column = area.removeFromLeft (juce::jmin (240, area.getWidth()));
        // Keeps the whole column before the filter, the button and the list are cut from it; paint
        // uses it to draw the dividing line in the 14 pixel gap to its right.
        libraryArea = column;
        filter.setBounds (column.removeFromTop (24));
        column.removeFromTop (4);
        importButton.setBounds (column.removeFromBottom (26));
        column.removeFromBottom (4);
        list.setBounds (column);
        area.removeFromLeft (14);
    }

    const auto cells = gridLayout (area, pads.size(), compact);
    for (int i = 0; i < pads.size(); ++i)
        pads[i]->setBounds (cells[(size_t) i]);
}

// Returns one cell per pad, row by row, so resized can index the result with the pad's number. For
// 10 pads in a full-size area of 626 by 494, the columns are 626 / 130 = 4, the rows (10 + 3) / 4
// = 3, the width (626 - 18) / 4 = 152 and the height (494 - 12) / 3 = 160, limited to 110. The
// lower height limit wins over fitting the rows into the area.
std::vector<juce::Rectangle<int>> PadsPanel::gridLayout (juce::Rectangle<int> area, int n, bool compact)
{
    std::vector<juce::Rectangle<int>> cells;
    if (n <= 0)
        return cells;
    const int columns = compact ? 4 : juce::jlimit (2, 8, area.getWidth() / 130);
    const int gap = compact ? 4 : 6;
    const int rows = (n + columns - 1) / columns;
    const int width = (area.getWidth() - gap * (columns - 1)) / columns;
    const int height = juce::jlimit (compact ? 44 : 60, compact ? 70 : 110, (area.getHeight() - gap * (rows - 1)) / rows);
    for (int i = 0; i < n; ++i)
        cells.emplace_back (area.getX() + (width + gap) * (i % columns), area.getY() + (height + gap) * (i / columns),
                            width, height);
    return cells;
}

void PadsPanel::paint (juce::Graphics& g)
{
    g.fillAll (compact ? Col::panel2 : Col::panel);
    if (! compact && libraryArea.getHeight() > 0)
    {
        g.setColour (Col::line);
        g.fillRect (libraryArea.getRight() + 6, libraryArea.getY(), 1, libraryArea.getHeight());
    }
}

// ---------------------------------------------------------------------------------------------
// Library list

void PadsPanel::refreshLibrary()
{
    const int which = filter.getSelectedId();
    library.clear();
    for (const auto& f : SoundLib::all())
    {
        // Favourites cut across both origins, and "mine" is whatever lies outside the built-in
        // folder. Another id, such as 0 for no selection, lists everything.
        const bool listed = which == favourites ? isFavourite (f)
                          : which == builtIn    ? isBuiltIn (f)
                          : which == mine       ? ! isBuiltIn (f)
                                                : true;
        if (listed)
            library.add (f);
    }
    // Makes the list ask for the number of rows again. The repaint is needed as well, since other
    // files may now stand in the same number of rows.
    list.updateContent();
    list.repaint();
}

int PadsPanel::getNumRows() { return library.size(); }

void PadsPanel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    // The list can ask for rows past the last entry when it is taller than its contents.
    if (! juce::isPositiveAndBelow (row, library.size()))
        return;
    const auto& file = library.getReference (row);
    if (selected)
        g.fillAll (Col::accent.withAlpha ((juce::uint8) 0x26));

    const bool fav = isFavourite (file);
    g.setColour (fav ? Col::yellow : Col::dim);
    g.setFont (sans (15.0f));
    g.drawText (utf8 (fav ? "\xe2\x98\x85" : "\xe2\x98\x86"), 4, 0, 20, height, juce::Justification::centred, false);

    drawIcon (g, SoundLib::iconFor (file), { 28.0f, (float) height / 2.0f - 8.0f, 16.0f, 16.0f }, Col::text, 1.4f);

    g.setColour (Col::text);
    g.setFont (sans (12.0f));
    g.drawText (file.getFileNameWithoutExtension(), 50, 0, width - 54, height, juce::Justification::centredLeft, true);
}

// Only a click on the star does something here: it flips the favourite, saves it at once and
// rebuilds the list. With the favourites filter on, a sound that has just lost its star therefore
// disappears from the list.
void PadsPanel::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    if (! juce::isPositiveAndBelow (row, library.size()) || e.x > kStarColumn)
        return;
    const auto path = library.getReference (row).getFullPathName();
    auto& prefs = Prefs::get();
    if (prefs.favSounds.contains (path))
        prefs.favSounds.removeString (path);
    else
        prefs.favSounds.add (path);
    prefs.save();
    refreshLibrary();
}

// Fills the first empty pad among those shown. When they are all full it adds one, and with the
// engine's maximum reached it does nothing.
void PadsPanel::listBoxItemDoubleClicked (int row, const juce::MouseEvent&)
{
    if (! juce::isPositiveAndBelow (row, library.size()))
        return;
    const auto file = library[row];
    const int count = engine.padCount.load();
    for (int i = 0; i < count && i < MixerEngine::kNumPads; ++i)
        if (! hasSound (engine.pads[i]))
        {
            assign (i, file);
            return;
        }
    if (count >= MixerEngine::kNumPads)
        return;
    // The count has to go up first because assign refuses an index outside it. With 8 full pads
    // the count becomes 9 and the file goes to index 8. A successful assign reports the change
    // itself.
    engine.padCount = count + 1;
    rebuildPads();
    assign (count, file);
    // A sound that could not be used leaves the added pad empty; the count changed all the same.
    if (! hasSound (engine.pads[count]))
        countChanged();
}

juce::var PadsPanel::getDragSourceDescription (const juce::SparseSet<int>& rows)
{
    // An empty result means that no drag starts. Only the first selected row is dragged.
    if (rows.isEmpty() || ! juce::isPositiveAndBelow (rows[0], library.size()))
        return {};
    return kSoundPrefix + library.getReference (rows[0]).getFullPathName();
}

void PadsPanel::importSounds()
{
    // Held as a member because the dialog runs on after this method returns, and destroying the
    // chooser would close it.
    chooser = std::make_unique<juce::FileChooser> (T ("Tambah suara ke library"), userMediaDir().getParentDirectory(),
                                                   SoundLib::kFilePattern);
    juce::Component::SafePointer<PadsPanel> safe (this);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                              | juce::FileBrowserComponent::canSelectMultipleItems,
                          [safe] (const juce::FileChooser& fc) {
                              if (safe != nullptr)
                                  safe->importChosen (fc.getResults());
                          });
}

void PadsPanel::importChosen (const juce::Array<juce::File>& chosen)
{
    const auto folder = SoundLib::userDir();
    // An entry that no longer exists is passed over, and a sound of the same name already in the
    // user's folder is replaced.
    for (const auto& f : chosen)
        if (f.existsAsFile())
            f.copyFileTo (folder.getChildFile (f.getFileName())); // a failed copy is left out
    // Changing the filter refreshes the list through onChange, but only if "mine" was not selected
    // already; the direct call below covers that case.
    filter.setSelectedId (mine, juce::sendNotificationAsync);
    refreshLibrary();
}

// ---------------------------------------------------------------------------------------------
// Sound assignment and the pad menu

void PadsPanel::assign (int pad, const juce::File& file)
{
    // Turns away a missing file and a pad that is not in use, as can happen when the pad was
    // removed while its menu was open.
    if (file.getFullPathName().isEmpty() || ! file.existsAsFile()
        || ! juce::isPositiveAndBelow (pad, juce::jmin (engine.padCount.load(), MixerEngine::kNumPads)))
        return;
    // A text that is not empty means failure. Nothing is reported then, and
    // listBoxItemDoubleClicked relies on that when it announces an added pad itself.
    if (assignSoundToPad (engine, pad, file).isNotEmpty())
        return; // the pad is as it was; the panel shows no message
    padChanged (pad);
}

// Builds the menu together with the file list its ids refer to: the sound at position k has the id
// kSoundIdBase + k. Both are returned together, so a choice is looked up in the list the menu was
// made from, even if the library has changed meanwhile.
PadsPanel::PadMenu PadsPanel::buildPadMenu (int pad) const
{
    PadMenu m;
    const auto& p = engine.pads[pad];
    const bool loaded = hasSound (p);
    m.menu.addSectionHeader ("PAD " + juce::String (pad + 1) + (loaded ? "  " + p.name : juce::String()));

    juce::PopupMenu favs, builtIns, own;
    m.files = SoundLib::all();
    for (int k = 0; k < m.files.size(); ++k)
    {
        const auto& f = m.files.getReference (k);
        const auto text = f.getFileNameWithoutExtension();
        // A favourite is listed twice, here and under its origin, with the same id, so both
        // entries choose the same file.
        if (isFavourite (f))
            favs.addItem (kSoundIdBase + k, text);
        (isBuiltIn (f) ? builtIns : own).addItem (kSoundIdBase + k, text);
    }
    const bool hasFavs = favs.getNumItems() > 0;
    const bool hasOwn = own.getNumItems() > 0;
    // The last argument enables the entry, so a submenu without sounds is shown greyed out. Below,
    // editing and emptying likewise need a loaded pad.
    m.menu.addSubMenu (utf8 ("\xe2\x98\x85 ") + T ("Favorit"), favs, hasFavs);
    m.menu.addSubMenu (T ("Suara bawaan"), builtIns, true);
    m.menu.addSubMenu (T ("Suara milik saya"), own, hasOwn);
    m.menu.addItem (pickFileId, T ("Pilih file..."));
    m.menu.addSeparator();
    m.menu.addItem (iconId, T ("Ikon") + "...");
    m.menu.addItem (editId, T ("Edit pad (trim, mode, choke, MIDI)..."), loaded);
    m.menu.addItem (emptyId, T ("Kosongkan pad"), loaded);
    return m;
}

void PadsPanel::showPadMenu (int pad)
{
    if (! juce::isPositiveAndBelow (pad, MixerEngine::kNumPads))
        return;
    auto m = buildPadMenu (pad);
    juce::Component::SafePointer<PadsPanel> safe (this);
    // Returns at once; the choice arrives later with its own copy of the file list.
    m.menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (pads[pad]),
                          [safe, pad, files = m.files] (int result) { padMenuChosen (safe, pad, files, result); });
}

void PadsPanel::padMenuChosen (juce::Component::SafePointer<PadsPanel> safe, int pad, const juce::Array<juce::File>& files,
                               int result)
{
    // A result of 0 means the menu was closed without a choice.
    if (safe == nullptr || result == 0 || ! juce::isPositiveAndBelow (pad, MixerEngine::kNumPads))
        return;
    auto& panel = *safe;
    // Sound ids are open-ended and cannot be cases of the switch, so they are handled first:
    // kSoundIdBase + 3 assigns files[3].
    if (result >= kSoundIdBase)
    {
        if (juce::isPositiveAndBelow (result - kSoundIdBase, files.size()))
            panel.assign (pad, files[result - kSoundIdBase]);
        return;
    }
    switch (result)
    {
        case pickFileId:
            if (panel.onPickFile)
                panel.onPickFile (pad);
            break;
        case iconId:
        {
            // The pad may have been removed while the menu was open, and then there is nothing to
            // attach the picker to.
            auto* anchor = panel.pads[pad];
            if (anchor == nullptr)
                break;
            showIconPicker (*anchor, anchor->getScreenBounds(), panel.engine.pads[pad].icon,
                            { "SOUNDBOARD", "DRUM", "PERKUSI", "VOKAL" }, [safe, pad] (const juce::String& id) {
                                // The picker answers later still, so the panel has to be tested
                                // again.
                                if (safe == nullptr)
                                    return;
                                safe->engine.pads[pad].icon = id;
                                safe->padChanged (pad);
                            });
            break;
        }
        case editId:
            if (panel.onEditPad)
                panel.onEditPad (pad);
            break;
        case emptyId:
            // Only the contents go; the pad keeps its place and the count stays as it is.
            panel.engine.emptyPad (pad);
            panel.padChanged (pad);
            break;
        default:
            break;
    }
}

} // namespace vx
