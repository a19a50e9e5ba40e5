#pragma once
// The main window's tests: a fresh HOME with its XDG folders for every case, the preferences
// read again from it, and helpers that look into pop-up menus built for a strip.
#include "app/MainComponent.h"
#include "prefs/TempHome.h"
#include "session/Prefs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

namespace vxtest
{

// The shared temporary HOME, with explicit XDG folders (a program started from the test finds
// the same ones) and the preferences read again from it.
struct AppHome : TempHome
{
    juce::File config = root.getChildFile ("config");
    juce::File data = root.getChildFile ("data");

    AppHome()
    {
        home().createDirectory();
        set ("XDG_CONFIG_HOME", config);
        set ("XDG_DATA_HOME", data);
        set ("XDG_CACHE_HOME", root.getChildFile ("cache"));
        set ("XDG_MUSIC_DIR", root.getChildFile ("music"));
        unset ("VX_LANG");
        vx::Prefs::get() = vx::Prefs();
        vx::Prefs::load();
    }

    juce::File prefsFile() const { return config.getChildFile ("Velmo Digital Vorid").getChildFile ("prefs.json"); }
    juce::File projectFile() const { return data.getChildFile ("Velmo Digital Vorid").getChildFile ("native-state.json"); }
};

// A project whose only entry is the given device state.
inline void writeDeviceState (const AppHome& home, const juce::String& state)
{
    home.projectFile().getParentDirectory().createDirectory();
    auto* o = new juce::DynamicObject();
    o->setProperty ("deviceState", state);
    home.projectFile().replaceWithText (juce::JSON::toString (juce::var (o)));
}

struct AppTest : ::testing::Test
{
    AppHome home;
    std::unique_ptr<vx::MainComponent> main;

    AppTest() { vx::MainComponent::readOnly = false; }
    ~AppTest() override
    {
        main.reset();
        vx::MainComponent::readOnly = false;
    }

    vx::MainComponent& start()
    {
        main = std::make_unique<vx::MainComponent>();
        return *main;
    }
};

// The item of that id anywhere in the menu or its sub-menus; null when there is none.
inline const juce::PopupMenu::Item* findItem (const juce::PopupMenu& menu, int id)
{
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().itemID == id)
            return &it.getItem();
    return nullptr;
}

// Every item in the menu and its sub-menus, sub-menu titles included (id 0).
inline std::vector<const juce::PopupMenu::Item*> allItems (const juce::PopupMenu& menu)
{
    std::vector<const juce::PopupMenu::Item*> items;
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        items.push_back (&it.getItem());
    return items;
}

inline const juce::PopupMenu::Item* findText (const juce::PopupMenu& menu, const juce::String& start)
{
    for (auto* item : allItems (menu))
        if (item->text.startsWith (start))
            return item;
    return nullptr;
}

} // namespace vxtest
