/*
 * Fills a combo box with the insert effects and checks the menu it ends up with, against the
 * effect catalogue and without opening it on screen. The tests read the box's root menu through
 * the menu iterator, either the whole tree for ids and texts or one level for order. Item ids are
 * the effect type plus one, since id 1 is the empty slot, and the plug-in entry has an id of its
 * own, 100. The language preference is shared state that has to be set before the box is filled
 * and is put back after each test.
 */
#include "console/InsertCombo.h"
#include "effects/Effect.h"
#include "prefs/TempHome.h"
#include "session/Prefs.h"

#include <gtest/gtest.h>

#include <map>

using namespace vx;

namespace
{
// Every item of the box's menu tree, submenus included: id -> the texts it appears with.
std::multimap<int, juce::String> itemsOf (juce::ComboBox& box)
{
    // A multimap, because the favourite is listed twice under the same id. Submenu titles and
    // separators are left out, since they cannot be chosen.
    std::multimap<int, juce::String> items;
    for (juce::PopupMenu::MenuItemIterator it (*box.getRootMenu(), true); it.next();)
    {
        const auto& item = it.getItem();
        if (item.subMenu == nullptr && ! item.isSeparator && item.itemID != 0)
            items.emplace (item.itemID, item.text);
    }
    return items;
}

struct InsertComboFixture : ::testing::Test
{
    vxtest::TempHome home;
    void TearDown() override { Prefs::get().lang = 0; }
};
} // namespace

TEST_F (InsertComboFixture, OffersEveryTypeButThePluginTypeUnderItsId)
{
    juce::ComboBox box;
    box.addItem ("stale", 77);
    box.setSelectedId (77, juce::dontSendNotification);
    fillInsertCombo (box, "slot 3: empty");

    const auto items = itemsOf (box);
    EXPECT_EQ (items.count (77), 0u) << "the box is cleared first";
    EXPECT_EQ (box.getSelectedId(), 0);
    EXPECT_EQ (items.find (1)->second, "slot 3: empty");
    EXPECT_EQ (items.count (8), 0u) << "a plug-in is chosen through id 100 only";
    EXPECT_EQ (items.count (17), 2u) << "the favourite and its place in the category";
    for (int id = 2; id <= 55; ++id)
    {
        if (id == 8 || id == 17)
            continue;
        ASSERT_EQ (items.count (id), 1u) << id;
        // The id is one above the type, so id 2 must carry the name of type 1 and id 55 that of
        // type 54.
        EXPECT_EQ (items.find (id)->second, juce::String (fxRow (id - 1).name)) << id;
    }
    EXPECT_EQ (items.find (100)->second, "VST3 / AU plugin...");
    // The empty slot, ids 2 to 7, ids 9 to 55, the favourite's second place and the plug-in entry:
    // 56 in all.
    EXPECT_EQ (items.size(), 1u + 6u + 47u + 1u + 1u);
}

TEST_F (InsertComboFixture, RootMenuOrderAndCategorySubmenus)
{
    juce::ComboBox box;
    fillInsertCombo (box, "empty");

    // The root's own entries in order.
    juce::StringArray root;
    std::vector<int> rootIds;
    for (juce::PopupMenu::MenuItemIterator it (*box.getRootMenu(), false); it.next();)
    {
        const auto& item = it.getItem();
        root.add (item.isSeparator ? "---" : item.text);
        rootIds.push_back (item.itemID);
    }
    // Guards the fixed indexes below, which count from both ends of the list.
    ASSERT_GE (root.size(), 5);
    EXPECT_EQ (rootIds[0], 1);
    EXPECT_EQ (rootIds[1], 17);
    EXPECT_EQ (root[1], juce::String (juce::CharPointer_UTF8 ("\xe2\x98\x85 Voice Denoise")));
    EXPECT_EQ (root[root.size() - 1], "VST3 / AU plugin...");
    EXPECT_EQ (root[root.size() - 2], "---");
    EXPECT_EQ (root[root.size() - 3], "Cepat (1 knob)");

    // Categories in order of first appearance from type 8 on; the first is the dynamics group.
    juce::StringArray expected;
    for (const auto& row : fxCatalog())
        if (row.id >= 8)
            expected.addIfNotAlreadyThere (row.category);
    // Two entries stand before the categories, empty and the favourite, and three after them: the
    // quick menu, the separator and the plug-in entry.
    ASSERT_EQ (root.size(), 2 + expected.size() + 3);
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ (root[2 + i], expected[i]) << i;

    // Inside a category, catalogue order.
    for (juce::PopupMenu::MenuItemIterator it (*box.getRootMenu(), false); it.next();)
    {
        const auto& item = it.getItem();
        if (item.subMenu == nullptr || item.text.startsWith ("Cepat"))
            continue;
        int last = 0;
        for (juce::PopupMenu::MenuItemIterator sub (*item.subMenu, false); sub.next();)
        {
            const int id = sub.getItem().itemID;
            // Strictly rising from 0, which also rules out a repeated id inside one category.
            EXPECT_GT (id, last) << item.text;
            EXPECT_EQ (juce::String (fxRow (id - 1).category), item.text);
            last = id;
        }
    }
}

TEST_F (InsertComboFixture, QuickMenuTitleFollowsTheLanguage)
{
    if (std::getenv ("VX_LANG") != nullptr)
        GTEST_SKIP() << "VX_LANG is set for this run";
    // Language 1 gives the English title where 0 gives "Cepat". It is set before the fill because
    // the titles are written into the menu at that moment.
    Prefs::get().lang = 1;
    juce::ComboBox box;
    fillInsertCombo (box, "empty");
    bool quick = false;
    for (juce::PopupMenu::MenuItemIterator it (*box.getRootMenu(), false); it.next();)
        quick = quick || it.getItem().text == "Quick (1 knob)";
    EXPECT_TRUE (quick);
}
