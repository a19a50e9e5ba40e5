// The pads panel without a window: the grid arithmetic, the toolbar, the marks line, the pad
// mouse rules, the library list with its favourites, double-click and import, the drop target,
// and the pad menu's two halves.
#include "panels/PadsFixture.h"
#include "ui/Icons.h"
#include "ui/Palette.h"
#include "ui/Mouse.h"
#include "ui/Render.h"

using namespace vx;
using vxtest::PadsFixture;

namespace
{
using PadsPanelTest = PadsFixture;

const juce::PopupMenu::Item* itemWithId (const juce::PopupMenu& menu, int id)
{
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().itemID == id)
            return &it.getItem();
    return nullptr;
}
const juce::PopupMenu::Item* itemWithText (const juce::PopupMenu& menu, const juce::String& text)
{
    for (juce::PopupMenu::MenuItemIterator it (menu, false); it.next();)
        if (it.getItem().text == text)
            return &it.getItem();
    return nullptr;
}
int countId (const juce::PopupMenu& menu, int id)
{
    int n = 0;
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        n += it.getItem().itemID == id ? 1 : 0;
    return n;
}

juce::MouseEvent rowClick (juce::Component& on, int x)
{
    vxtest::MouseDriver d (on);
    return d.event ({ (float) x, 10.0f });
}
// The icon picker of the newest call-out box on the desktop.
IconPicker* openPicker()
{
    for (int i = juce::Desktop::getInstance().getNumComponents(); --i >= 0;)
        if (auto* box = dynamic_cast<juce::CallOutBox*> (juce::Desktop::getInstance().getComponent (i)))
            for (auto* child : box->getChildren())
                if (auto* ip = dynamic_cast<IconPicker*> (child))
                    return ip;
    return nullptr;
}
} // namespace

TEST_F (PadsPanelTest, GridArithmetic)
{
    struct Case
    {
        int w, h, n;
        bool compact;
        int columns, padW, padH;
    };
    const Case cases[] = {
        { 626, 494, 8, false, 4, 152, 110 },  // the 900 x 540 panel: row height 244 limited to 110
        { 626, 494, 32, false, 4, 152, 60 },  // eight rows of 56 raised to 60
        { 200, 300, 3, false, 2, 97, 110 },   // at least two columns
        { 1400, 300, 16, false, 8, 169, 110 }, // at most eight
        { 400, 140, 8, true, 4, 97, 68 },     // compact: always four columns
        { 400, 60, 8, true, 4, 97, 44 },      // compact heights 44 .. 70
        { 400, 400, 4, true, 4, 97, 70 },
    };
    for (const auto& c : cases)
    {
        const auto cells = PadsPanel::gridLayout ({ 5, 7, c.w, c.h }, c.n, c.compact);
        ASSERT_EQ ((int) cells.size(), c.n);
        const int gap = c.compact ? 4 : 6;
        EXPECT_EQ (cells[0], juce::Rectangle<int> (5, 7, c.padW, c.padH)) << c.w << "x" << c.h;
        if (c.n >= c.columns)
        {
            EXPECT_EQ (cells[(size_t) c.columns - 1].getX(), 5 + (c.padW + gap) * (c.columns - 1)) << c.w << "x" << c.h;
        }
        if (c.n > c.columns)
        {
            EXPECT_EQ (cells[(size_t) c.columns].getPosition(), juce::Point<int> (5, 7 + c.padH + gap)) << c.w << "x" << c.h;
        }
    }
    EXPECT_TRUE (PadsPanel::gridLayout ({ 0, 0, 600, 400 }, 0, false).empty());

    // The panel itself: 900 x 540 with 8 pads, the grid right of the library column.
    auto& p = open();
    ASSERT_EQ (p.pads.size(), 8);
    EXPECT_EQ (p.getWidth(), 900);
    EXPECT_EQ (p.getHeight(), 540);
    EXPECT_EQ (p.libraryArea, juce::Rectangle<int> (10, 38, 240, 494));
    EXPECT_EQ (p.pads[0]->getBounds(), juce::Rectangle<int> (264, 38, 152, 110));
    EXPECT_EQ (p.pads[7]->getBounds(), juce::Rectangle<int> (264 + 3 * 158, 38 + 116, 152, 110));
    EXPECT_EQ (p.pads[0]->editButton.getBounds(), juce::Rectangle<int> (130, 4, 18, 16));
    EXPECT_EQ (p.pinButton.getBounds(), juce::Rectangle<int> (840, 9, 50, 22));
    EXPECT_EQ (p.level.getBounds(), juce::Rectangle<int> (890 - 50 - 3 * 80 - 2 * 34 - 4 - 190, 10, 190, 20));

    // Compact: four columns over the whole body, only PIN, STOP and "+" in the toolbar.
    p.compact = true;
    p.setSize (420, 180);
    EXPECT_EQ (p.pads[0]->getBounds(), juce::Rectangle<int> (4, 34, 100, 69));
    for (auto* c : std::initializer_list<juce::Component*> { &p.title, &p.level, &p.saveKitButton, &p.loadKitButton,
                                                             &p.removeButton, &p.filter, &p.list, &p.importButton })
        EXPECT_FALSE (c->isVisible());
    EXPECT_TRUE (p.addButton.isVisible() && p.stopButton.isVisible() && p.pinButton.isVisible());
    EXPECT_EQ (p.pinButton.getBounds(), juce::Rectangle<int> (362, 5, 54, 22));
    EXPECT_EQ (p.stopButton.getBounds(), juce::Rectangle<int> (308, 5, 50, 22));
}

TEST_F (PadsPanelTest, ToolbarAddsRemovesAndStops)
{
    int changed = 0;
    auto& p = open();
    p.onChanged = [&] { ++changed; };
    const auto* first = p.pads[0];

    // "+" adds a pad; the components of the others stay only when the count does.
    vxtest::click (p.addButton);
    EXPECT_EQ (engine->padCount.load(), 9);
    EXPECT_EQ (p.pads.size(), 9);
    EXPECT_EQ (changes, 1);
    EXPECT_EQ (changed, 1);
    first = p.pads[0];
    p.rebuildPads();
    EXPECT_EQ (p.pads[0], first) << "the same count keeps the components";

    // At 32 "+" does nothing.
    engine->padCount = 32;
    p.rebuildPads();
    vxtest::click (p.addButton);
    EXPECT_EQ (engine->padCount.load(), 32);
    EXPECT_EQ (changed, 1);

    // "-" empties the last pad under the lock and keeps its settings.
    auto& last = engine->pads[31];
    fill (31);
    last.path = "/x/kick.wav";
    last.icon = "kick";
    last.mode = 2;
    last.choke = 3;
    last.note = 50;
    last.gain = -7.0f;
    last.start = 0.2f;
    last.end = 0.7f;
    last.playing = true;
    vxtest::click (p.removeButton);
    EXPECT_EQ (engine->padCount.load(), 31);
    EXPECT_EQ (p.pads.size(), 31);
    EXPECT_EQ (last.length.load(), 0);
    EXPECT_EQ (last.sample.getNumSamples(), 0);
    EXPECT_FALSE (last.playing.load());
    EXPECT_TRUE (last.path.isEmpty() && last.name.isEmpty() && last.icon.isEmpty());
    EXPECT_EQ (last.mode.load(), 2);
    EXPECT_EQ (last.choke.load(), 3);
    EXPECT_EQ (last.note.load(), 50);
    EXPECT_FLOAT_EQ (last.gain.load(), -7.0f);
    EXPECT_FLOAT_EQ (last.start.load(), 0.2f);
    EXPECT_FLOAT_EQ (last.end.load(), 0.7f);
    EXPECT_EQ (changed, 2);

    // At 1 "-" does nothing.
    engine->padCount = 1;
    p.rebuildPads();
    fill (0);
    vxtest::click (p.removeButton);
    EXPECT_EQ (engine->padCount.load(), 1);
    EXPECT_GE (engine->pads[0].length.load(), 1);

    // STOP stops all 32 pads, in use or not, without a hook.
    const int before = changes;
    for (int i : { 0, 5, 31 })
        engine->pads[i].playing = true;
    vxtest::click (p.stopButton);
    for (int i : { 0, 5, 31 })
        EXPECT_FALSE (engine->pads[i].playing.load());
    EXPECT_EQ (changes, before);

    // The kit and pin buttons run their callbacks when set, the pads-level slider writes.
    int saves = 0, loads = 0, pins = 0;
    vxtest::click (p.saveKitButton);
    p.onSaveKit = [&] { ++saves; };
    p.onLoadKit = [&] { ++loads; };
    p.onPin = [&] { ++pins; };
    vxtest::click (p.saveKitButton);
    vxtest::click (p.loadKitButton);
    vxtest::click (p.pinButton);
    EXPECT_EQ (saves + loads + pins, 3);
    p.level.setValue (-12.5, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (engine->padsLevel.load(), -12.5f);
    EXPECT_EQ (changes, before + 1);
}

TEST_F (PadsPanelTest, MarksLine)
{
    struct Case
    {
        int choke, note, mode;
        bool loop;
        const char* marks;
    };
    const Case cases[] = {
        { 2, 60, 2, true, "C2 C3 HOLD LOOP" },
        { 0, -1, 0, false, "" },
        { 4, 61, 1, false, "C4 C#3 1x" },
        { 0, 0, 0, true, "C-2 LOOP" },
        { 1, 127, 0, false, "C1 G8" },
    };
    for (const auto& c : cases)
    {
        auto& p = engine->pads[0];
        p.choke = c.choke;
        p.note = c.note;
        p.mode = c.mode;
        p.loop = c.loop;
        EXPECT_EQ (PadsPanel::marksText (p), c.marks);
    }
}

TEST_F (PadsPanelTest, PadMouseRules)
{
    auto& p = open();
    for (int i : { 1, 2, 3 })
        fill (i);

    // During MIDI learn a click only offers the pad.
    startLearn();
    vxtest::MouseDriver (*p.pads[2]).down ({ 40, 40 });
    ASSERT_EQ (offers.size(), 1u);
    EXPECT_EQ (offers[0], (vxtest::Offer { nullptr, 0.0f, 1.0f, 3, 2, "PAD 3" }));
    EXPECT_FALSE (engine->pads[2].playing.load());
    midiLearn().active = false;

    // An empty pad opens the menu; so does a right click on a loaded one.
    const int before = desktopCount();
    vxtest::MouseDriver (*p.pads[0]).down ({ 40, 40 });
    vxtest::pumpMessages();
    EXPECT_GT (desktopCount(), before);
    EXPECT_FALSE (engine->pads[0].playing.load());
    closePopups();
    EXPECT_EQ (desktopCount(), before);
    vxtest::MouseDriver right (*p.pads[1]);
    right.mods = juce::ModifierKeys::rightButtonModifier;
    right.down ({ 40, 40 });
    vxtest::pumpMessages();
    EXPECT_GT (desktopCount(), before);
    EXPECT_FALSE (engine->pads[1].playing.load());
    closePopups();

    // A toggle pad starts on a click and a playing one stops.
    vxtest::MouseDriver (*p.pads[1]).down ({ 40, 40 });
    EXPECT_TRUE (engine->pads[1].playing.load());
    vxtest::MouseDriver (*p.pads[1]).down ({ 40, 40 });
    EXPECT_FALSE (engine->pads[1].playing.load());

    // A hold pad stops on a left release only.
    engine->pads[3].mode = 2;
    vxtest::MouseDriver left (*p.pads[3]);
    left.down ({ 40, 40 });
    EXPECT_TRUE (engine->pads[3].playing.load());
    vxtest::MouseDriver rightUp (*p.pads[3]);
    rightUp.mods = juce::ModifierKeys::rightButtonModifier;
    rightUp.up ({ 40, 40 });
    EXPECT_TRUE (engine->pads[3].playing.load());
    left.up ({ 40, 40 });
    EXPECT_FALSE (engine->pads[3].playing.load());

    // The "E" button asks for the editor of its pad.
    int edited = -1;
    p.onEditPad = [&] (int pad) { edited = pad; };
    vxtest::click (p.pads[5]->editButton);
    EXPECT_EQ (edited, 5);
}

TEST_F (PadsPanelTest, StarColumnSavesFavouritesAtOnce)
{
    const auto gong = builtInSound ("Gong");
    const auto kick = builtInSound ("Kick");
    const auto mine = userSound ("my take");
    auto& p = open();
    ASSERT_EQ (p.library, juce::Array<juce::File> ({ gong, kick, mine }));

    // x 30 (the icon) only selects.
    p.listBoxItemClicked (1, rowClick (p.list, 30));
    EXPECT_TRUE (Prefs::get().favSounds.isEmpty());

    // x 24 toggles, and prefs.json follows at once.
    p.listBoxItemClicked (1, rowClick (p.list, 24));
    EXPECT_EQ (Prefs::get().favSounds, juce::StringArray (kick.getFullPathName()));
    EXPECT_EQ (favouritesOnDisk(), juce::StringArray (kick.getFullPathName()));
    p.listBoxItemClicked (2, rowClick (p.list, 3));

    // The filters.
    struct Case
    {
        int filter;
        juce::Array<juce::File> rows;
    };
    const Case cases[] = { { PadsPanel::allSounds, { gong, kick, mine } },
                           { PadsPanel::favourites, { kick, mine } },
                           { PadsPanel::builtIn, { gong, kick } },
                           { PadsPanel::mine, { mine } } };
    for (const auto& c : cases)
    {
        p.filter.setSelectedId (c.filter, juce::sendNotificationSync);
        EXPECT_EQ (p.library, c.rows) << c.filter;
        EXPECT_EQ (p.getNumRows(), c.rows.size());
    }

    // Under the favourites filter a star click takes the row out of the list and out of the file.
    p.filter.setSelectedId (PadsPanel::favourites, juce::sendNotificationSync);
    p.listBoxItemClicked (0, rowClick (p.list, 24));
    EXPECT_EQ (p.library, juce::Array<juce::File> ({ mine }));
    EXPECT_EQ (favouritesOnDisk(), juce::StringArray (mine.getFullPathName()));

    // Drag descriptions: the first selected row's path behind "sound:", nothing without a row.
    juce::SparseSet<int> rows;
    EXPECT_TRUE (p.getDragSourceDescription (rows).isVoid());
    rows.addRange ({ 0, 1 });
    EXPECT_EQ (p.getDragSourceDescription (rows).toString(), "sound:" + mine.getFullPathName());
    rows.clear();
    rows.addRange ({ 5, 6 });
    EXPECT_TRUE (p.getDragSourceDescription (rows).isVoid());
}

TEST_F (PadsPanelTest, DoubleClickFillsTheFirstEmptyPadOrAddsOne)
{
    const auto kick = builtInSound ("Kick");
    juce::File broken = SoundLib::userDir().getChildFile ("broken.wav");
    broken.replaceWithText ("not audio at all");
    auto& p = open();
    ASSERT_EQ (p.library.size(), 2);
    const juce::MouseEvent e = rowClick (p.list, 60);

    struct Case
    {
        int loaded, count;
        int row;
        int expectCount, expectPad; // -1: no pad got the sound
        int hooks;
    };
    const Case cases[] = {
        { 3, 8, 0, 8, 3, 1 },     // pads 1-3 loaded: pad 4
        { 8, 8, 0, 9, 8, 1 },     // all 8 loaded: pad 9 added
        { 32, 32, 0, 32, -1, 0 }, // 32 loaded: nothing
        { 8, 8, 1, 9, -1, 1 },    // undecodable: the added pad stays empty, the new count is told
    };
    for (const auto& c : cases)
    {
        for (int i = 0; i < MixerEngine::kNumPads; ++i)
            engine->emptyPad (i);
        for (int i = 0; i < c.loaded; ++i)
            fill (i, 100, 0.5f, "OLD");
        engine->padCount = c.count;
        p.rebuildPads();
        const int before = changes;
        p.listBoxItemDoubleClicked (c.row, e);
        EXPECT_EQ (changes - before, c.hooks) << c.loaded;
        EXPECT_EQ (engine->padCount.load(), c.expectCount) << c.loaded;
        EXPECT_EQ (p.pads.size(), c.expectCount);
        for (int i = 0; i < c.expectCount; ++i)
            EXPECT_EQ (engine->pads[i].name, i == c.expectPad ? "KICK" : i < c.loaded ? "OLD" : "") << c.loaded << " pad " << i;
        if (c.expectPad >= 0)
        {
            EXPECT_EQ (engine->pads[c.expectPad].icon, "kick");
            EXPECT_EQ (engine->pads[c.expectPad].path, kick.getFullPathName());
        }
    }
}

TEST_F (PadsPanelTest, DropsAndAssignment)
{
    const auto kick = builtInSound ("Kick");
    auto& p = open();
    auto& pad = *p.pads[2];
    auto& e2 = engine->pads[2];
    juce::Component source;
    auto details = [&] (const juce::String& text) { return juce::DragAndDropTarget::SourceDetails (text, &source, {}); };

    EXPECT_TRUE (pad.isInterestedInDragSource (details ("sound:" + kick.getFullPathName())));
    for (const char* refused : { "", "file:/tmp/a.wav", " sound:/tmp/a.wav", "SOUND:/tmp/a.wav" })
        EXPECT_FALSE (pad.isInterestedInDragSource (details (refused))) << refused;

    pad.itemDragEnter (details ("sound:x"));
    EXPECT_TRUE (pad.dropHover);
    pad.itemDragExit (details ("sound:x"));
    EXPECT_FALSE (pad.dropHover);

    // A drop assigns and resets the trim; mode, choke, note, velocity, loop and gain stay.
    e2.start = 0.3f;
    e2.end = 0.4f;
    e2.mode = 1;
    e2.choke = 2;
    e2.note = 36;
    e2.velocity = true;
    e2.loop = true;
    e2.gain = -3.0f;
    int changed = 0;
    p.onChanged = [&] { ++changed; };
    pad.itemDropped (details ("sound:" + kick.getFullPathName()));
    EXPECT_EQ (e2.name, "KICK");
    EXPECT_GT (e2.length.load(), 9000);
    EXPECT_FLOAT_EQ (e2.start.load(), 0.0f);
    EXPECT_FLOAT_EQ (e2.end.load(), 1.0f);
    EXPECT_EQ (e2.mode.load(), 1);
    EXPECT_EQ (e2.choke.load(), 2);
    EXPECT_EQ (e2.note.load(), 36);
    EXPECT_TRUE (e2.velocity.load() && e2.loop.load());
    EXPECT_FLOAT_EQ (e2.gain.load(), -3.0f);
    EXPECT_EQ (changed, 1);
    EXPECT_EQ (changes, 1);

    // A folder, a deleted file, a relative path or a pad out of range change nothing.
    const auto gone = builtInSound ("Gong");
    gone.deleteFile();
    for (const auto& text : { "sound:" + SoundLib::builtInDir().getFullPathName(), "sound:" + gone.getFullPathName(),
                              juce::String ("sound:Kick.wav") })
    {
        pad.itemDropped (details (text));
        EXPECT_EQ (e2.name, "KICK") << text;
    }
    p.assign (8, kick);
    p.assign (-1, kick);
    p.assign (2, juce::File());
    EXPECT_EQ (engine->pads[8].length.load(), 0);
    EXPECT_EQ (changed, 1);
}

TEST_F (PadsPanelTest, CancelledImportStillShowsOwnSoundsAndCopiesReplace)
{
    userSound ("take");
    auto& p = open();
    p.importChosen ({});
    vxtest::pumpMessages();
    EXPECT_EQ (p.filter.getSelectedId(), (int) PadsPanel::mine);
    EXPECT_EQ (p.library.size(), 1);

    // Copies land in the user folder under their own names, replacing one of that name.
    const auto outside = home.root.getChildFile ("elsewhere");
    outside.createDirectory();
    const auto longer = vxtest::PlayerFixture::writeTone (outside.getChildFile ("take.wav"), 0.5);
    const auto other = vxtest::PlayerFixture::writeTone (outside.getChildFile ("new one.wav"), 0.1);
    p.filter.setSelectedId (PadsPanel::allSounds, juce::sendNotificationSync);
    p.importChosen ({ longer, other, outside.getChildFile ("missing.wav") });
    vxtest::pumpMessages();
    EXPECT_EQ (p.filter.getSelectedId(), (int) PadsPanel::mine);
    ASSERT_EQ (p.library.size(), 2);
    EXPECT_EQ (p.library[0].getFileName(), "new one.wav");
    EXPECT_EQ (p.library[1].getSize(), longer.getSize());
}

TEST_F (PadsPanelTest, MenuOfAnEmptyPad)
{
    builtInSound ("Gong");
    const auto kick = builtInSound ("Kick");
    auto& p = open();

    auto m = p.buildPadMenu (4);
    juce::PopupMenu::MenuItemIterator it (m.menu, false);
    ASSERT_TRUE (it.next());
    EXPECT_TRUE (it.getItem().isSectionHeader);
    EXPECT_EQ (it.getItem().text, "PAD 5");
    const auto* favs = itemWithText (m.menu, juce::String (juce::CharPointer_UTF8 ("\xe2\x98\x85 ")) + "Favorit");
    ASSERT_NE (favs, nullptr);
    EXPECT_FALSE (favs->isEnabled) << "no favourites yet";
    ASSERT_NE (itemWithText (m.menu, "Suara bawaan"), nullptr);
    EXPECT_TRUE (itemWithText (m.menu, "Suara bawaan")->isEnabled);
    EXPECT_FALSE (itemWithText (m.menu, "Suara milik saya")->isEnabled);
    EXPECT_TRUE (itemWithId (m.menu, PadsPanel::pickFileId)->isEnabled);
    EXPECT_TRUE (itemWithId (m.menu, PadsPanel::iconId)->isEnabled);
    EXPECT_EQ (itemWithId (m.menu, PadsPanel::iconId)->text, "Ikon...");
    EXPECT_FALSE (itemWithId (m.menu, PadsPanel::editId)->isEnabled);
    EXPECT_FALSE (itemWithId (m.menu, PadsPanel::emptyId)->isEnabled);
    EXPECT_EQ (m.files.size(), 2);

    // A favourite built-in sound is listed twice with one id; a loaded pad's header has its name.
    Prefs::get().favSounds.add (kick.getFullPathName());
    fill (4, 100, 0.5f, "KICK");
    m = p.buildPadMenu (4);
    EXPECT_EQ (countId (m.menu, PadsPanel::kSoundIdBase + 1), 2);
    EXPECT_EQ (countId (m.menu, PadsPanel::kSoundIdBase), 1);
    EXPECT_TRUE (itemWithText (m.menu, juce::String (juce::CharPointer_UTF8 ("\xe2\x98\x85 ")) + "Favorit")->isEnabled);
    juce::PopupMenu::MenuItemIterator first (m.menu, false);
    first.next();
    EXPECT_EQ (first.getItem().text, "PAD 5  KICK");
    EXPECT_TRUE (itemWithId (m.menu, PadsPanel::editId)->isEnabled);
    EXPECT_TRUE (itemWithId (m.menu, PadsPanel::emptyId)->isEnabled);

    // A sound id assigns the kept file to the pad.
    PadsPanel::padMenuChosen (&p, 4, m.files, PadsPanel::kSoundIdBase + 1);
    EXPECT_EQ (engine->pads[4].path, kick.getFullPathName());
}

TEST_F (PadsPanelTest, MenuChoices)
{
    auto& p = open();
    int picked = -1, edited = -1, changed = 0;
    p.onPickFile = [&] (int pad) { picked = pad; };
    p.onEditPad = [&] (int pad) { edited = pad; };
    p.onChanged = [&] { ++changed; };
    fill (1);
    auto& pad = engine->pads[1];
    juce::Component::SafePointer<PadsPanel> safe (&p);

    PadsPanel::padMenuChosen (safe, 1, {}, PadsPanel::pickFileId);
    PadsPanel::padMenuChosen (safe, 1, {}, PadsPanel::editId);
    PadsPanel::padMenuChosen (safe, 1, {}, 0);
    PadsPanel::padMenuChosen (safe, 1, {}, PadsPanel::kSoundIdBase + 3); // outside the kept list
    EXPECT_EQ (picked, 1);
    EXPECT_EQ (edited, 1);
    EXPECT_EQ (changed, 0);

    // The icon: a picker opens at the pad; a choice changes the icon and nothing else.
    engine->padPress (1, 1.0f);
    ASSERT_TRUE (pad.playing.load());
    const int before = desktopCount();
    PadsPanel::padMenuChosen (safe, 1, {}, PadsPanel::iconId);
    vxtest::pumpMessages();
    ASSERT_GT (desktopCount(), before);
    IconPicker* picker = openPicker();
    ASSERT_NE (picker, nullptr);
    picker->onPick ("gong");
    EXPECT_EQ (pad.icon, "gong");
    EXPECT_TRUE (pad.playing.load()) << "an icon change keeps playback";
    EXPECT_GT (pad.length.load(), 0);
    EXPECT_EQ (changed, 1);
    closePopups();

    // Emptying a playing pad stops it, paints it empty and keeps its settings.
    pad.mode = 1;
    pad.choke = 2;
    pad.note = 40;
    pad.velocity = true;
    pad.loop = true;
    pad.gain = -4.0f;
    engine->padPress (1, 1.0f);
    PadsPanel::padMenuChosen (safe, 1, {}, PadsPanel::emptyId);
    EXPECT_FALSE (pad.playing.load());
    EXPECT_EQ (pad.length.load(), 0);
    EXPECT_TRUE (pad.name.isEmpty() && pad.icon.isEmpty());
    EXPECT_EQ (pad.mode.load(), 1);
    EXPECT_EQ (pad.choke.load(), 2);
    EXPECT_EQ (pad.note.load(), 40);
    EXPECT_TRUE (pad.velocity.load() && pad.loop.load());
    EXPECT_FLOAT_EQ (pad.gain.load(), -4.0f);
    EXPECT_EQ (changed, 2);
    auto& c = *p.pads[1];
    const auto image = c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
    EXPECT_TRUE (vxtest::near (vxtest::pixel (image, 10.0f, (float) c.getHeight() / 2.0f),
                               Col::panel3.withAlpha ((juce::uint8) 0x99), 12))
        << "painted as an empty pad";

    // A choice after the panel was deleted is ignored, the icon picker's too.
    fill (1);
    PadsPanel::padMenuChosen (safe, 1, {}, PadsPanel::iconId);
    vxtest::pumpMessages();
    picker = openPicker();
    ASSERT_NE (picker, nullptr);
    pads.reset();
    EXPECT_EQ (safe.getComponent(), nullptr);
    picker->onPick ("bell");
    EXPECT_TRUE (pad.icon.isEmpty());
    PadsPanel::padMenuChosen (safe, 1, {}, PadsPanel::emptyId);
    PadsPanel::padMenuChosen (safe, 1, {}, PadsPanel::pickFileId);
    EXPECT_EQ (picked, 1);
    EXPECT_GE (pad.length.load(), 1);
    closePopups();
}
