#pragma once
// A real engine with the application look, a temporary HOME (presets land there), the hooks
// recorded, and effect editors built on the engine's insert slots.
#include "panels/EffectEditor.h"
#include "prefs/TempHome.h"
#include "session/Prefs.h"
#include "support/MessagePump.h"
#include "ui/HookRecorder.h"
#include "ui/Look.h"

#include <gtest/gtest.h>

#include <memory>

namespace vxtest
{
struct EditorFixture : HookFixture
{
    TempHome home;
    vx::VelmoLook look;
    std::unique_ptr<vx::MixerEngine> engine = std::make_unique<vx::MixerEngine>();

    EditorFixture() { juce::LookAndFeel::setDefaultLookAndFeel (&look); }
    ~EditorFixture() override
    {
        vx::Prefs::get().lang = 0;
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    // Insert `index` of channel `channel`, holding `type` with the catalogue defaults.
    vx::MixerEngine::InsertSlot& slotWith (int type, int channel = 0, int index = 0)
    {
        auto& s = engine->channel (channel).inserts[index];
        engine->setInsertType (s, type, true);
        return s;
    }

    std::unique_ptr<vx::EffectEditor> editorOn (vx::MixerEngine::InsertSlot& s,
                                                const juce::String& where = "CH 1  VOX HOST")
    {
        auto e = std::make_unique<vx::EffectEditor> (*engine, s, where);
        e->resized();
        return e;
    }

    // The control of parameter `label`, as its class.
    template <typename T>
    static T* control (vx::EffectEditor& e, const juce::String& label)
    {
        const auto& params = e.row.params;
        for (size_t i = 0; i < params.size(); ++i)
            if (label == params[i].label)
                return dynamic_cast<T*> (e.controls[(int) i]);
        return nullptr;
    }

    // The modal dialog on screen, if any.
    static juce::AlertWindow* openDialog()
    {
        return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    }

    static juce::TextButton* dialogButton (juce::AlertWindow& dialog, const juce::String& text)
    {
        for (auto* child : dialog.getChildren())
            if (auto* b = dynamic_cast<juce::TextButton*> (child); b != nullptr && b->getButtonText() == text)
                return b;
        return nullptr;
    }
};
} // namespace vxtest
