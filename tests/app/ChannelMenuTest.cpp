// The strip's "..." menu: what it offers and ticks for input and bus strips, what each answer
// does to the channel, deleting presets and channels (with their bindings), renaming, and one
// real pop-up answered by keys.
#include "app/AppFixture.h"
#include "console/ChannelStripFixture.h"
#include "engine/Presets.h"
#include "panels/ToolWindow.h"
#include "support/MessagePump.h"
#include "ui/Palette.h"

using namespace vx;
using vxtest::AppTest;
using vxtest::findItem;
using vxtest::findText;

namespace
{
// Appends presets P1 to Pcount straight to the session's list, each with the settings of the
// engine's first channel. Numbering starts again at P1 on a further call, so the list can then
// hold a name twice.
void addPresets (MainComponent& m, int count)
{
    for (int i = 0; i < count; ++i)
    {
        // The new object is reference-counted and has no owner until juce::var (o) takes it below.
        auto* o = new juce::DynamicObject();
        o->setProperty ("name", "P" + juce::String (i + 1));
        o->setProperty ("params", m.session.stripToVar (m.engine.channel (0), 0, true));
        m.session.channelPresets.add (juce::var (o));
    }
    // The list was changed directly, so the strips' combos have to be filled again here.
    m.refreshPresetCombos();
}

// The ids of the items ticked in the menu and its sub-menus.
std::vector<int> ticked (const juce::PopupMenu& menu)
{
    // Callers compare the result as a whole, so an unexpected tick fails as much as a lacking one,
    // and the expected ids must stand in menu order.
    std::vector<int> ids;
    for (auto* item : vxtest::allItems (menu))
        if (item->isTicked)
            ids.push_back (item->itemID);
    return ids;
}

// The items of a sub-menu by its title.
int itemsIn (const juce::PopupMenu& menu, const juce::String& title)
{
    const auto* sub = findText (menu, title);
    // -1 stands for a title that is not found or an item without a sub-menu, which keeps both
    // apart from the 0 of an empty sub-menu.
    return sub != nullptr && sub->subMenu != nullptr ? sub->subMenu->getNumItems() : -1;
}

// Tells user presets from factory ones by id alone: the factory ids in the combo start at 1000.
int userItemsInCombo (ChannelStrip& s)
{
    int n = 0;
    for (int i = 0; i < s.presetCombo.getNumItems(); ++i)
        n += s.presetCombo.getItemId (i) < 1000 ? 1 : 0;
    return n;
}
} // namespace

// A built menu is a snapshot, so it is built anew after the copy, after the presets are added and
// after the channels are removed.
TEST_F (AppTest, ChannelMenuOfAnInputAndOfABusStrip)
{
    auto& m = start();
    auto& s = *m.strips[1];
    s.channel().name = "VOX";
    auto menu = m.buildChannelMenu (s);
    ASSERT_NE (findText (menu, "CH 2 - VOX"), nullptr);
    EXPECT_TRUE (findText (menu, "CH 2 - VOX")->isSectionHeader);
    EXPECT_NE (findText (menu, "Tipe"), nullptr);
    ASSERT_NE (findItem (menu, 4), nullptr);
    EXPECT_TRUE (findItem (menu, 4)->isEnabled);
    EXPECT_FALSE (findItem (menu, 2)->isEnabled) << "nothing to paste yet";
    EXPECT_FALSE (findText (menu, "Load preset")->isEnabled);
    EXPECT_FALSE (findText (menu, "Hapus preset")->isEnabled);
    // Width ids count from 410 in steps of 25%: 410 is 0%, 414 is 100% and 418 is 200%. Seven
    // widths are offered; 411, which would be 25%, is not among them.
    EXPECT_EQ (itemsIn (menu, "Lebar stereo (width)"), 7);
    EXPECT_EQ (findItem (menu, 410)->text, "0% (mono)");
    EXPECT_EQ (findItem (menu, 414)->text, "100% (normal)");
    EXPECT_EQ (findItem (menu, 411), nullptr);
    EXPECT_EQ (findItem (menu, 61)->text, "Ikon...");

    // The factory presets under their section headings, in table order.
    const auto& factory = factoryChannelPresets();
    EXPECT_EQ (findItem (menu, 2000)->text, juce::String::fromUTF8 (factory[0].name));
    // A factory item's id is 2000 plus its index in the table, so the last one is 2000 + size - 1.
    EXPECT_EQ (findItem (menu, 2000 + (int) factory.size() - 1)->text, juce::String::fromUTF8 (factory.back().name));
    EXPECT_TRUE (findText (menu, juce::String::fromUTF8 (factory.back().section))->isSectionHeader);

    // The copy fills the clipboard, which is what enables item 2 (paste) in the next menu.
    m.presetAction (s, "copy", 0);
    addPresets (m, 2);
    menu = m.buildChannelMenu (s);
    EXPECT_TRUE (findItem (menu, 2)->isEnabled);
    EXPECT_TRUE (findText (menu, "Load preset")->isEnabled);
    // Load ids are 100 plus the list index and delete ids 300 plus the same index, so P2 at index
    // 1 is 101 and 301.
    EXPECT_EQ (findItem (menu, 101)->text, "P2");
    EXPECT_EQ (findItem (menu, 301)->text, "P2");

    // A bus strip: its name alone, no type, no delete.
    auto busMenu = m.buildChannelMenu (*m.busStrips[0]);
    ASSERT_NE (findText (busMenu, "GRP A"), nullptr);
    EXPECT_TRUE (findText (busMenu, "GRP A")->isSectionHeader);
    EXPECT_EQ (findText (busMenu, "CH "), nullptr);
    EXPECT_EQ (findText (busMenu, "Tipe"), nullptr);
    EXPECT_EQ (findItem (busMenu, 4), nullptr);
    EXPECT_EQ (findItem (busMenu, 10), nullptr);

    // The last channel cannot be deleted.
    while (m.engine.numChannels.load() > 1)
        m.engine.removeChannel (0);
    // Channels removed through the engine leave the strips as they were. They are rebuilt before
    // strips[0] is looked up again; s from above is not used any more.
    m.rebuildStrips();
    EXPECT_FALSE (findItem (m.buildChannelMenu (*m.strips[0]), 4)->isEnabled);
}

TEST_F (AppTest, ChannelMenuTicksWhatTheChannelHolds)
{
    auto& m = start();
    auto& s = *m.strips[0];
    auto& c = s.channel();
    // Values without an item of their own tick nothing in their group: the width 110, the colour
    // "#123456" and the type "Line", which differs from "line" only in case. Fractions tick their
    // whole number: pan mode 2.4 gives 402, meter source 1.4 gives 431.
    struct Case { const char* color; float width; float pan; float meter; const char* type; std::vector<int> ticks; };
    const Case cases[] = {
        { "", 100.0f, 0.0f, 0.0f, "mic", { 10, 20, 400, 414, 430 } },
        { "#33c870", 110.0f, 1.0f, 2.0f, "guest", { 12, 27, 401, 432 } },
        { "#123456", 50.0f, 2.4f, 1.4f, "Line", { 402, 412, 431 } },
        { "#8d99ae", 0.0f, 0.0f, 0.0f, "line", { 13, 29, 400, 410, 430 } },
    };
    for (const auto& k : cases)
    {
        c.color = k.color;
        c.type = k.type;
        // With no preset name, no factory item is ticked, so the expected lists need no id from
        // 2000 up.
        c.preset = "";
        c.params.setClamped (ch::width, k.width);
        c.params.setClamped (ch::panMode, k.pan);
        c.params.setClamped (ch::meterSrc, k.meter);
        EXPECT_EQ (ticked (m.buildChannelMenu (s)), k.ticks) << k.color << " " << k.width << " " << k.type;
    }
    // The tick follows the stored name: the preset at table index 2 is item 2002.
    c.preset = juce::String::fromUTF8 (factoryChannelPresets()[2].name);
    EXPECT_TRUE (findItem (m.buildChannelMenu (s), 2002)->isTicked);
}

TEST_F (AppTest, ChannelMenuAnswersChangeTheChannel)
{
    auto& m = start();
    auto& s = *m.strips[0];
    auto& c = s.channel();
    // The cases run in order on one channel and build on each other: 418 sets the width to 200,
    // 410 takes it to 0, and 429 (19 steps of 25, so 475) is held at 200 again.
    struct Case { int id; std::function<bool()> holds; };
    const Case cases[] = {
        { 418, [&] { return c.params.get (ch::width) == 200.0f; } },
        { 410, [&] { return c.params.get (ch::width) == 0.0f; } },
        { 429, [&] { return c.params.get (ch::width) == 200.0f; } }, // clamped into its range
        { 402, [&] { return c.params.get (ch::panMode) == 2.0f; } },
        { 431, [&] { return c.params.get (ch::meterSrc) == 1.0f; } },
        { 11, [&] { return c.type == "loopback"; } },
        { 13, [&] { return c.type == "line"; } },
        { 22, [&] { return c.color == "#e0452b"; } },
        { 20, [&] { return c.color.isEmpty(); } },
        { 2003, [&] { return c.preset == juce::String::fromUTF8 (factoryChannelPresets()[3].name); } },
    };
    for (const auto& k : cases)
    {
        // Cleared for each case, so that every answer has to set the mark itself.
        m.dirty = false;
        m.applyChannelMenuResult (s, k.id);
        EXPECT_TRUE (k.holds()) << k.id;
        EXPECT_TRUE (m.dirty) << k.id;
    }
    // 0 is what a JUCE menu reports when it is dismissed without a choice; it must change nothing.
    m.dirty = false;
    m.applyChannelMenuResult (s, 0);
    EXPECT_FALSE (m.dirty);

    m.applyChannelMenuResult (s, 1);
    EXPECT_EQ (m.lblStatus.getText(), "Setting " + c.name + " disalin.");
    EXPECT_NE (m.channelClipboard.getDynamicObject(), nullptr);
}

TEST_F (AppTest, DeletingAUserPresetKeepsTheOthersOnEveryStrip)
{
    auto& m = start();
    addPresets (m, 3);
    // 301 is delete id 300 plus index 1, which is P2.
    m.applyChannelMenuResult (*m.strips[0], 301);
    ASSERT_EQ (m.session.channelPresets.size(), 2);
    EXPECT_EQ (m.session.channelPresets[0]["name"].toString(), "P1");
    EXPECT_EQ (m.session.channelPresets[1]["name"].toString(), "P3");
    for (auto* list : { &m.strips, &m.busStrips })
        for (auto* s : *list)
            EXPECT_EQ (userItemsInCombo (*s), 2);
    EXPECT_TRUE (m.dirty);

    // 399 means index 99, while only two presets are left.
    m.applyChannelMenuResult (*m.strips[0], 399);
    EXPECT_EQ (m.session.channelPresets.size(), 2) << "an index that is not there removes nothing";

    // Loading goes through the preset action.
    m.applyChannelMenuResult (*m.strips[3], 101);
    // The deletion closed the gap, so index 1 (load id 101) now means P3.
    EXPECT_EQ (m.strips[3]->channel().preset, "P3");

    // At most 100 user presets are listed, so that no id reaches the pan items.
    addPresets (m, 150);
    // The list now holds 2 + 150 presets. Delete ids end at 399 for index 99, which is P98 of the
    // second batch; one more would be 400, the first pan item.
    const auto menu = m.buildChannelMenu (*m.strips[0]);
    EXPECT_EQ (itemsIn (menu, "Load preset"), 100);
    EXPECT_EQ (itemsIn (menu, "Hapus preset"), 100);
    EXPECT_EQ (findItem (menu, 399)->text, m.session.channelPresets[99]["name"].toString());
    EXPECT_EQ (findItem (menu, 400)->text, "Balance (default)");
}

TEST_F (AppTest, DeletingAChannelClosesEveryEditorAndDropsItsBindings)
{
    auto& m = start();
    // Bindings and effect windows refer to channels by address. The removed object stays alive in
    // the engine, so this reference may still be used after the deletion.
    auto& gone = m.engine.channel (2);
    auto& kept = m.engine.channel (3);
    const auto keptName = kept.name;
    // The window belongs to an insert of the first channel, not of the one deleted, so an empty
    // map afterwards shows that deleting closes the editors of other channels too.
    m.effectWindows[&m.engine.channel (0).inserts[0]] =
        std::make_unique<ToolWindow> ("fx", new juce::Component(), [] {}, false);
    // num serves as a tag that tells afterwards which bindings survived.
    const auto bind = [&] (std::atomic<float>* target, int num)
    {
        MainComponent::MidiBinding b;
        b.ch = 1;
        b.num = num;
        b.target = target;
        m.bindings.push_back (b);
    };
    bind (&gone.params.v[ch::fader], 1);
    bind (&gone.params.v[ch::meterSrc], 2);
    bind (&kept.params.v[ch::fader], 3);
    bind (&m.engine.masterRack.v[ms::onAir], 4);
    bind (nullptr, 5);
    // The copy holds the same target address in the removed channel, so clearing the list alone
    // would not be enough.
    m.pendingLearn = m.bindings[1]; // a learn that waits for its controller

    m.applyChannelMenuResult (*m.strips[2], 4);
    EXPECT_FALSE (m.pendingLearn.has_value());
    EXPECT_EQ (m.engine.numChannels.load(), 7);
    EXPECT_EQ (m.strips.size(), 7);
    EXPECT_EQ (m.engine.channel (2).name, keptName);
    EXPECT_TRUE (m.effectWindows.empty());
    std::vector<int> left;
    for (auto& b : m.bindings)
        left.push_back (b.num);
    // Only the two bindings on the removed channel go; the neighbour's, the master's and the one
    // without a target stay, in their order.
    EXPECT_EQ (left, (std::vector<int> { 3, 4, 5 }));
    EXPECT_TRUE (m.dirty);

    // The parked object comes back as the next channel with no binding on it.
    m.addChannel();
    // The same address is in use again, so a binding left behind would now move the new channel's
    // controls.
    EXPECT_EQ (&m.engine.channel (7), &gone);
    EXPECT_EQ (m.bindings.size(), 3u);
}

TEST_F (AppTest, RenameStoresTheTrimmedUpperCaseName)
{
    auto& m = start();
    auto& s = *m.strips[0];
    // Opens the dialog by menu answer 6, types the text and ends it with the given result: 1
    // accepts, 0 cancels.
    const auto rename = [&] (const juce::String& typed, int result)
    {
        m.applyChannelMenuResult (s, 6);
        ASSERT_NE (m.alertWindow, nullptr);
        EXPECT_EQ (m.alertWindow->getName(), "Rename channel");
        m.alertWindow->getTextEditor ("name")->setText (typed);
        m.alertWindow->exitModalState (result);
        // The modal result is delivered through the message loop, so the name may be checked only
        // after the dialog is gone.
        ASSERT_TRUE (vxtest::pumpUntil ([&] { return m.alertWindow == nullptr; }));
    };
    rename ("  vox ", 1);
    EXPECT_EQ (s.channel().name, "VOX");
    EXPECT_EQ (s.nameLabel.getText(), "VOX");
    // A name that is blank after trimming is not taken, and the old one stays.
    rename ("   ", 1);
    EXPECT_EQ (s.channel().name, "VOX");
    rename ("guitar", 0);
    EXPECT_EQ (s.channel().name, "VOX");

    m.applyChannelMenuResult (s, 6);
    EXPECT_EQ (m.alertWindow->getTextEditorContents ("name"), "VOX") << "the field holds the name";
    m.alertWindow->exitModalState (0);
    ASSERT_TRUE (vxtest::pumpUntil ([&] { return m.alertWindow == nullptr; }));
}

TEST_F (AppTest, TheChannelMenuPopsUpFromTheStripAndIsAnsweredByKeys)
{
    auto& m = start();
    m.setSize (1200, 780);
    vxtest::OnScreen shown (m);
    auto& s = *m.strips[0];
    ASSERT_TRUE ((bool) s.onMenu);

    auto& desktop = juce::Desktop::getInstance();
    // The menu is a desktop component of its own, so a count above this one tells that it opened.
    const int before = desktop.getNumComponents();
    vxtest::PeerMouse mouse (m);
    mouse.click (mouse.centreOf (s.menuButton));
    ASSERT_TRUE (vxtest::pumpUntil ([&] { return desktop.getNumComponents() > before; }));
    vxtest::pumpFor (100);
    auto* window = desktop.getComponent (desktop.getNumComponents() - 1);
    // Guards the lookup above: with the main window in its place, the keys below would go to the
    // console.
    ASSERT_NE (window, &m);
    vxtest::savePng (window->createComponentSnapshot (window->getLocalBounds()), "channel-menu.png");

    // The first item below the header is "Copy setting (C)".
    window->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::downKey));
    window->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
    // The chosen item's answer arrives later as a message, so the test waits for its effect, the
    // filled clipboard.
    ASSERT_TRUE (vxtest::pumpUntil ([&] { return m.channelClipboard.getDynamicObject() != nullptr; }));
    EXPECT_EQ (m.lblStatus.getText(), "Setting " + s.channel().name + " disalin.");
}
