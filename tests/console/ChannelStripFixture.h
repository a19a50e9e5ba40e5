#pragma once
// A real engine, the application look, the hooks recorded and the strips' shared statics put
// back afterwards; strips built on the engine at a given size, and mouse events through a real
// window's peer for the tests that put a strip on screen.
#include "console/ChannelStrip.h"
#include "prefs/TempHome.h"
#include "ui/HookRecorder.h"
#include "ui/Look.h"
#include "ui/Palette.h"
#include "ui/Mouse.h"
#include "ui/Render.h"

#include <gtest/gtest.h>

#include <memory>

namespace vxtest
{
struct StripFixture : HookFixture
{
    TempHome home;
    vx::VelmoLook look;
    std::unique_ptr<vx::MixerEngine> engine = std::make_unique<vx::MixerEngine>();
    int sharedLayouts = 0;

    StripFixture()
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&look);
        vx::ChannelStrip::rackOpen = { true, false, false, false };
        vx::ChannelStrip::onSharedLayout = [this] { ++sharedLayouts; };
    }
    ~StripFixture() override
    {
        vx::ChannelStrip::onSharedLayout = nullptr;
        vx::ChannelStrip::rackOpen = { true, false, false, false };
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    std::unique_ptr<vx::ChannelStrip> strip (int index, int busKind = -1, int width = 160, int height = 760)
    {
        auto s = std::make_unique<vx::ChannelStrip> (*engine, index, busKind);
        s->setSize (width, height);
        return s;
    }
};

// The strip's tab body child of a given type at position `n` among its kind.
template <typename T>
T* tabChild (vx::ChannelStrip& s, int n = 0)
{
    for (auto* c : s.tabComps)
        if (auto* t = dynamic_cast<T*> (c))
            if (n-- == 0)
                return t;
    return nullptr;
}

inline juce::TextButton* countButton (vx::ChannelStrip& s, int which)
{
    for (auto* c : s.tabComps)
        if ((int) c->getProperties()["countBtn"] == which)
            return dynamic_cast<juce::TextButton*> (c);
    return nullptr;
}

// Picks a combo box item as a user would: the change arrives through the box's own handler.
inline void choose (juce::ComboBox& box, int id)
{
    box.setSelectedId (id, juce::sendNotificationSync);
}

// Mouse events through the window system's peer of a component on the desktop, with rising
// times, as a real pointer would send them.
struct PeerMouse
{
    explicit PeerMouse (juce::Component& onDesktop) : top (onDesktop) {}

    juce::Component& top;
    juce::int64 time = juce::Time::currentTimeMillis();

    juce::ComponentPeer& peer() const { return *top.getPeer(); }
    void send (juce::Point<float> at, juce::ModifierKeys mods)
    {
        time += 30;
        peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods,
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 time);
    }
    // `at` in the top component's coordinates.
    void move (juce::Point<float> at) { send (at, {}); }
    void down (juce::Point<float> at) { send (at, juce::ModifierKeys::leftButtonModifier); }
    void drag (juce::Point<float> at) { send (at, juce::ModifierKeys::leftButtonModifier); }
    void up (juce::Point<float> at) { send (at, {}); }
    void click (juce::Point<float> at)
    {
        move (at);
        down (at);
        up (at);
        pumpMessages();
    }
    // The centre of a descendant in the top component's coordinates.
    juce::Point<float> centreOf (juce::Component& c) const
    {
        return top.getLocalPoint (&c, c.getLocalBounds().getCentre()).toFloat();
    }
};

// Shows a component as a window of its own and takes it off the desktop at the end.
struct OnScreen
{
    explicit OnScreen (juce::Component& c) : comp (c)
    {
        comp.addToDesktop (0);
        comp.setVisible (true);
        pumpMessages();
    }
    ~OnScreen() { comp.removeFromDesktop(); }
    juce::Component& comp;
};
} // namespace vxtest
