#pragma once
// What the detection tab's tests share: a kernel card-file tree of their own for the facts, a
// device manager that offers only the simulated world's devices, the built-in soundcard
// database and a recorder of the tab's status messages.
#include "integration/DetectionPanel.h"
#include "panels/SimulatedWorld.h"
#include "session/Prefs.h"
#include "support/MessagePump.h"
#include "ui/HookRecorder.h"
#include "ui/Look.h"

#include <gtest/gtest.h>

#include <vector>

namespace vxtest
{

// A stand-in for /proc/asound: the cards file and each card's pcm folders.
struct AsoundTree
{
    juce::File root;
    juce::String cardsText;

    explicit AsoundTree (const juce::File& folder) : root (folder) { root.createDirectory(); }

    // One card; pcm 0 with playback and capture sides named `pcmName`.
    juce::File addCard (int number, const juce::String& id, const juce::String& name)
    {
        cardsText << juce::String (number).paddedLeft (' ', 2) << " [" << id.paddedRight (' ', 15) << "]: USB-Audio - " << name
                  << "\n                      " << name << " at usb-0000:00:14.0-1, high speed\n";
        root.getChildFile ("cards").replaceWithText (cardsText);
        return root.getChildFile ("card" + juce::String (number));
    }
    // A pcm side: "p" or "c"; `hwParams` is what its open substream reports, "closed" when not.
    static void addPcm (const juce::File& card, int pcm, const char* side, const juce::String& pcmName,
                        const juce::String& hwParams = "closed")
    {
        const auto dir = card.getChildFile ("pcm" + juce::String (pcm) + side);
        dir.getChildFile ("sub0").createDirectory();
        dir.getChildFile ("info").replaceWithText ("card: 1\ndevice: 0\nsubdevice: 0\nstream: " + juce::String (side)
                                                   + "\nid: USB Audio\nname: " + pcmName + "\nsubname: subdevice #0\n");
        dir.getChildFile ("sub0/hw_params").replaceWithText (hwParams);
    }
    static juce::String openAt (int rate, int channels)
    {
        return "access: MMAP_INTERLEAVED\nformat: S32_LE\nsubformat: STD\nchannels: " + juce::String (channels)
               + "\nrate: " + juce::String (rate) + " (" + juce::String (rate) + "/1)\nperiod_size: 128\nbuffer_size: 256\n";
    }
};

// The Scarlett of the detection tests as the kernel shows it: running at 44.1 kHz with 2
// outputs open, 4 capture channels known from its stream file only.
inline void addScarlett (AsoundTree& tree)
{
    const auto card = tree.addCard (1, "USB", "Scarlett 2i2 USB");
    AsoundTree::addPcm (card, 0, "p", "USB Audio", AsoundTree::openAt (44100, 2));
    AsoundTree::addPcm (card, 0, "c", "USB Audio");
    card.getChildFile ("stream0").replaceWithText ("Focusrite Scarlett 2i2 USB at usb-0000:00:14.0-1, high speed : USB Audio\n\n"
                                                   "Playback:\n  Status: Running\n  Interface 1\n    Altset 1\n    Format: S32_LE\n"
                                                   "    Channels: 2\n    Rates: 44100, 48000\n\nCapture:\n  Status: Stop\n"
                                                   "  Interface 2\n    Altset 1\n    Format: S32_LE\n    Channels: 4\n");
}

struct Status
{
    juce::String text;
    juce::Colour colour;
};

struct DetectionFixture : HookFixture
{
    TempHome home;
    vx::VelmoLook look;
    vx::MixerEngine engine;
    juce::AudioDeviceManager devices;
    std::vector<vx::SoundcardInfo> soundcards = vx::loadSoundcards();
    vx::SetupContext context;
    std::vector<Status> statuses;
    int channelChanges = 0;
    std::unique_ptr<SimulatedWorld> world;

    DetectionFixture()
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&look);
        context.deviceManager = &devices;
        context.engine = &engine;
        context.soundcards = &soundcards;
        context.onStatus = [this] (const juce::String& t, juce::Colour c) { statuses.push_back ({ t, c }); };
        context.onChannelsChanged = [this] { ++channelChanges; };
        vx::setDeviceFactsRoot (home.root.getChildFile ("asound"));
    }
    ~DetectionFixture() override
    {
        vx::setDeviceFactsRoot (std::nullopt);
        vx::DetectionPanel::factsReader = vx::readDeviceFacts;
        vx::Prefs::get().lang = 0;
        devices.closeAudioDevice();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    // The manager lists the world's devices only, so no sound card of the machine takes part.
    void useWorld (const juce::String& devicesJson) { useWorldText ("{\"devices\": " + devicesJson + "}"); }
    void useWorldText (const juce::String& json)
    {
        world = std::make_unique<SimulatedWorld> (home, json);
        devices.addAudioDeviceType (std::make_unique<vx::SimulatedDeviceType>());
        devices.setCurrentAudioDeviceType (vx::SimulatedDeviceType::kTypeName, true);
    }

    static std::vector<vx::DetectionPanel::CardView*> cardViews (vx::DetectionPanel& panel)
    {
        std::vector<vx::DetectionPanel::CardView*> out;
        for (auto& v : panel.views)
            if (auto* c = dynamic_cast<vx::DetectionPanel::CardView*> (v.get()))
                out.push_back (c);
        return out;
    }
    static std::vector<juce::Label*> hints (vx::DetectionPanel& panel)
    {
        std::vector<juce::Label*> out;
        for (auto& v : panel.views)
            if (auto* l = dynamic_cast<juce::Label*> (v.get()))
                out.push_back (l);
        return out;
    }
    static vx::DetectionPanel::CardView* viewOf (vx::DetectionPanel& panel, const juce::String& id)
    {
        for (auto* c : cardViews (panel))
            if (c->card.info->id == id)
                return c;
        return nullptr;
    }
};

// A world device of `inputs` and `outputs` channels.
inline juce::String device (const juce::String& name, int inputs, int outputs)
{
    return "{\"name\": \"" + name + "\", \"uid\": \"" + name.toLowerCase().removeCharacters (" ,") + "\", \"inputs\": "
           + juce::String (inputs) + ", \"outputs\": " + juce::String (outputs) + "}";
}

} // namespace vxtest
