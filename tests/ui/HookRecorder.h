#pragma once
// Records what controls hand to the process-wide hooks: model-changed calls and MIDI learn
// offers. Both hooks are left empty (and learn inactive) when the fixture ends.
#include "engine/Hooks.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace vxtest
{
struct Offer
{
    std::atomic<float>* target;
    float min, max;
    int kind, extra;
    juce::String label;

    bool operator== (const Offer& o) const
    {
        return target == o.target && min == o.min && max == o.max && kind == o.kind && extra == o.extra
               && label == o.label;
    }
    friend std::ostream& operator<< (std::ostream& os, const Offer& o)
    {
        return os << "(" << o.min << ".." << o.max << " kind " << o.kind << " extra " << o.extra << " \""
                  << o.label << "\")";
    }
};

struct HookFixture : ::testing::Test
{
    int changes = 0;
    std::vector<Offer> offers;

    HookFixture() { vx::onModelChanged() = [this] { ++changes; }; }
    ~HookFixture() override
    {
        vx::onModelChanged() = nullptr;
        vx::midiLearn().active = false;
        vx::midiLearn().hook = nullptr;
    }
    void startLearn()
    {
        vx::midiLearn().active = true;
        vx::midiLearn().hook = [this] (std::atomic<float>* t, float mn, float mx, int kind, int extra,
                                       const juce::String& l) { offers.push_back ({ t, mn, mx, kind, extra, l }); };
    }
};
} // namespace vxtest
