/*
 * Builds a fresh engine and panel for each test and finds controls through the panel's own lists,
 * so tests need no coordinates for them. Tab buttons come from tabButtons by their "key" property;
 * tab contents come from body by property, type or visible text. The finders return borrowed
 * pointers, so a test looks a control up again once the panel has rebuilt its body.
 */
#pragma once
// A master panel on its own engine, sized like the console's column, with helpers to find the
// body's components by their property tags and to click where the user would.
#include "console/MasterPanel.h"
#include "ui/HookRecorder.h"
#include "ui/Look.h"
#include "ui/Mouse.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace vxtest
{
struct MasterFixture : HookFixture
{
    vx::VelmoLook look;
    vx::MixerEngine engine;
    std::unique_ptr<vx::MasterPanel> panel;

    MasterFixture()
    {
        // Set before the panel is made, so that its constructor already sees this look as the
        // default.
        juce::LookAndFeel::setDefaultLookAndFeel (&look);
        panel = std::make_unique<vx::MasterPanel> (engine);
        panel->setSize (340, 1000);
    }
    ~MasterFixture() override
    {
        // The panel goes first, while its engine and look still exist; the default is then cleared
        // because look dies with the fixture.
        panel.reset();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    // A plain click on a header point of the panel.
    void clickPanel (int x, int y)
    {
        MouseDriver mouse (*panel);
        mouse.down ({ (float) x, (float) y });
        mouse.up ({ (float) x, (float) y });
    }

    juce::TextButton* tabButton (const juce::String& key)
    {
        for (auto* b : panel->tabButtons)
            if (b->getProperties()["key"].toString() == key)
                return b;
        return nullptr;
    }

    void showTab (const juce::String& key)
    {
        auto* b = tabButton (key);
        // A failed ASSERT leaves only this helper; the calling test runs on.
        ASSERT_NE (b, nullptr) << key;
        click (*b);
    }

    // A void value matches any component carrying the tag; otherwise the property must equal it
    // too.
    template <typename C = juce::Component>
    std::vector<C*> bodyWith (const char* property, juce::var value = {})
    {
        std::vector<C*> found;
        for (auto* c : panel->body)
            if (c->getProperties().contains (property) && (value.isVoid() || c->getProperties()[property] == value))
                if (auto* typed = dynamic_cast<C*> (c))
                    found.push_back (typed);
        return found;
    }

    template <typename C>
    std::vector<C*> bodyOf()
    {
        std::vector<C*> found;
        for (auto* c : panel->body)
            if (auto* typed = dynamic_cast<C*> (c))
                found.push_back (typed);
        return found;
    }

    juce::Label* labelWithText (const juce::String& text)
    {
        for (auto* l : bodyOf<juce::Label>())
            if (l->getText() == text)
                return l;
        return nullptr;
    }

    juce::TextButton* buttonWithText (const juce::String& text)
    {
        for (auto* b : bodyOf<juce::TextButton>())
            if (b->getButtonText() == text)
                return b;
        return nullptr;
    }
};
} // namespace vxtest
