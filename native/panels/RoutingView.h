#pragma once
// The routing window: the whole signal routing as a patch bay. Every source and destination is a
// row of jacks and every routing setting a cable from an OUT jack to an IN jack. The view keeps
// no routing of its own: cables are derived from the engine's parameters on every paint, and a
// new or unplugged cable writes them.
#include "engine/MixerEngine.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vx
{

class RoutingView : public juce::Component, private juce::Timer
{
public:
    enum class JackKind : int
    {
        HwIn = 0, Pads, Player, ChannelInL, ChannelInR, ChannelMain, ChannelGroupA, ChannelGroupB, ChannelDirect,
        ChannelSend, BusIn, BusMain, BusSend, MixIn, MonAux, Program, Monitor, HwOut
    };

    struct Unit
    {
        juce::String name;
        juce::Colour colour;
        int channel = -1;
        int bus = -1;
        juce::Rectangle<float> bounds;
    };

    struct Jack
    {
        int unit = 0;
        JackKind kind = JackKind::HwIn;
        int index = 0;
        int sub = 0;
        bool output = false;
        juce::String label;
        juce::Point<float> pos;
    };

    struct Cable
    {
        int from = -1, to = -1;
        juce::Colour colour;
        bool fixed = false;
        bool inactive = false;
    };

    RoutingView (MixerEngine& engine, juce::AudioDeviceManager& devices);
    ~RoutingView() override;

    // Units and jacks anew from the engine, the open device and the preferences; then the layout.
    void rebuild();
    int find (JackKind kind, int index, int sub = 0) const;
    juce::Array<Cable> cables() const;
    // One cable from OUT jack `from` to IN jack `to`; false (nothing written) when refused.
    bool connect (int from, int to);
    void disconnect (int from, int to);

    void layout();
    juce::Colour cableColour (int jack) const;
    static void paintCable (juce::Graphics&, juce::Point<float> from, juce::Point<float> to, juce::Colour colour,
                            bool inactive, int n);
    // The jack whose centre lies within 11 px of `p`, or -1.
    int hitJack (juce::Point<float> p) const;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    // After every connection made and every unplugging, after the model-changed hook.
    std::function<void()> onChanged;

    MixerEngine& engine;
    juce::AudioDeviceManager& devices;
    juce::Array<Unit> units;
    juce::Array<Jack> jacks;

    int dragFrom = -1;
    int hover = -1;
    juce::Point<float> dragPos;
    juce::String message;
    juce::ToggleButton transparentCables, showInactiveSends;

    static constexpr int kRefusalMs = 1500;

private:
    void timerCallback() override;
    void changed();
    void refuse();
    void addJack (int unit, JackKind kind, int index, int sub, bool output, const juce::String& label);
    void addCable (juce::Array<Cable>& out, int from, int to, bool fixed, bool inactive) const;
    // The parameters a channel's or bus's jack stands for.
    ParamBlock<kNumChannelParams>& strip (const Jack& j) const;

    friend class RoutingPanel;
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RoutingView)
};

class RoutingPanel : public juce::Component
{
public:
    RoutingPanel (MixerEngine& engine, juce::AudioDeviceManager& devices);
    void resized() override;

    RoutingView view;
    juce::Viewport viewport;
};

} // namespace vx
