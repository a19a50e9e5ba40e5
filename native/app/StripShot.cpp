// The strip shot: a private engine with the built-in default project, four input strips showing
// the routing and pan variants, rendered offscreen. No window and no audio device.
#include "app/Screenshots.h"

#include "console/ChannelStrip.h"
#include "engine/MixerEngine.h"
#include "session/Session.h"
#include "ui/Look.h"

#include <memory>

namespace vx
{

void renderStripShot (const juce::String& path)
{
    VelmoLook look;
    look.applyColours();
    juce::LookAndFeel::setDefaultLookAndFeel (&look);
    {
        auto engine = std::make_unique<MixerEngine>();
        auto session = std::make_unique<Session> (*engine);
        session->loadDefaults();

        // Centre-pan law with a left pan, group A only, no output at all, group B with direct out.
        const struct { int channel, row; float value; } variants[] = {
            { 0, ch::panMode, 2.0f }, { 0, ch::pan, -35.0f }, { 1, ch::outMaster, 0.0f }, { 1, ch::outGrpA, 1.0f },
            { 2, ch::outMaster, 0.0f }, { 3, ch::outGrpB, 1.0f }, { 3, ch::directOut, 1.0f },
        };
        for (const auto& v : variants)
            engine->channel (v.channel).params.setClamped (v.row, v.value);

        auto container = std::make_unique<juce::Component>();
        container->setSize (704, 760);
        juce::OwnedArray<ChannelStrip> strips;
        for (int k = 0; k < 4; ++k)
        {
            auto* strip = strips.add (new ChannelStrip (*engine, k, -1));
            strip->setBounds (k * 176, 0, 170, 760);
            container->addAndMakeVisible (strip);
        }

        writeShot (container->createComponentSnapshot (container->getLocalBounds(), true, kShotScale), path);

        while (! strips.isEmpty())
            strips.removeLast();
        container.reset();
        session.reset();
        engine.reset();
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

} // namespace vx
