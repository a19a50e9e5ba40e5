/*
 * Fills a caller's combo box from the effect catalogue: one pass collects the category names, then
 * a submenu is built for each, with the effect type plus one as item id because a combo box keeps
 * id 0 for no selection.
 */
#include "console/InsertCombo.h"

#include "effects/Effect.h"
#include "session/Prefs.h"
#include "ui/Text.h"

namespace vx
{

namespace
{
constexpr int kFavouriteType = 16;
constexpr int kFirstCatalogueType = 8;
} // namespace

void fillInsertCombo (juce::ComboBox& box, const juce::String& emptyText)
{
    box.clear (juce::dontSendNotification);
    const auto& catalog = fxCatalog();
    auto* root = box.getRootMenu();

    root->addItem (1, emptyText);
    root->addItem (kFavouriteType + 1,
                   juce::String (juce::CharPointer_UTF8 ("\xe2\x98\x85 ")) + fxRow (kFavouriteType).name);

    // Categories keep the order of their first appearance in the catalogue, and each gives one
    // submenu.
    juce::StringArray categories;
    for (const auto& row : catalog)
        if (row.id >= kFirstCatalogueType)
            categories.addIfNotAlreadyThere (row.category);

    for (const auto& category : categories)
    {
        juce::PopupMenu sub;
        for (const auto& row : catalog)
            if (row.id >= kFirstCatalogueType && category == row.category)
                sub.addItem (row.id + 1, row.name);
        root->addSubMenu (T (category.toRawUTF8()), sub);
    }

    // Types 1 to 6 lie below kFirstCatalogueType, so the category loops skip them.
    juce::PopupMenu quick;
    for (int type = 1; type <= 6; ++type)
        quick.addItem (type + 1, fxRow (type).name);
    root->addSubMenu (currentLanguage() == 1 ? "Quick (1 knob)" : "Cepat (1 knob)", quick);

    root->addSeparator();
    root->addItem (kInsertChoosePluginId, "VST3 / AU plugin...");
}

} // namespace vx
