#pragma once
// The player fixture's engine, look and temporary home, whose sound library the test fills, no
// favourites, and a pads panel on them; pads filled in memory or from sound files.
#include "panels/PadsPanel.h"
#include "panels/PlayerFixture.h"
#include "session/SoundLib.h"

namespace vxtest
{
struct PadsFixture : PlayerFixture
{
    juce::StringArray savedFavourites = vx::Prefs::get().favSounds;
    std::unique_ptr<vx::PadsPanel> pads;

    PadsFixture() { vx::Prefs::get().favSounds.clear(); }
    ~PadsFixture() override
    {
        pads.reset();
        vx::Prefs::get().favSounds = savedFavourites;
    }

    vx::PadsPanel& open()
    {
        pads = std::make_unique<vx::PadsPanel> (*engine);
        return *pads;
    }

    // A sound of `length` samples at `value` on both channels, put in as a loader would.
    void fill (int pad, int length = 4800, float value = 0.5f, const juce::String& name = "TONE")
    {
        juce::AudioBuffer<float> sound (2, length);
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (sound.getWritePointer (c), value, length);
        auto& p = engine->pads[pad];
        std::swap (p.sample, sound);
        p.length = length;
        p.name = name;
    }

    // A tone file in the built-in or the user sound folder.
    static juce::File builtInSound (const juce::String& name, double seconds = 0.2)
    {
        return PlayerFixture::writeTone (vx::SoundLib::builtInDir().getChildFile (name + ".wav"), seconds);
    }
    static juce::File userSound (const juce::String& name, double seconds = 0.2)
    {
        return PlayerFixture::writeTone (vx::SoundLib::userDir().getChildFile (name + ".wav"), seconds);
    }

    // Device blocks through the engine's callback; the largest master peak they left.
    float masterPeakOver (int blocks)
    {
        float peak = 0.0f;
        for (int b = 0; b < blocks; ++b)
        {
            runBlocks (1);
            peak = std::max (peak, engine->masterMeter[0].load());
        }
        return peak;
    }

    // The favourites as prefs.json holds them now.
    static juce::StringArray favouritesOnDisk()
    {
        juce::StringArray list;
        const auto parsed = juce::JSON::parse (vx::Prefs::file());
        if (const auto* a = parsed["favSounds"].getArray())
            for (const auto& v : *a)
                list.add (v.toString());
        return list;
    }

    // Desktop components (menus, call-out boxes) beyond the ones there now are closed again.
    static int desktopCount() { return juce::Desktop::getInstance().getNumComponents(); }
    static void closePopups()
    {
        juce::PopupMenu::dismissAllActiveMenus();
        for (int i = desktopCount(); --i >= 0;)
            if (auto* box = dynamic_cast<juce::CallOutBox*> (juce::Desktop::getInstance().getComponent (i)))
                box->dismiss();
        pumpFor (50);
    }
};
} // namespace vxtest
