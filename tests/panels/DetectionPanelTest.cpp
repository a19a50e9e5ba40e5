// The detection tab over the simulated devices: which cards a set of devices gives and in
// what order, the hints, the facts before and after they arrive (and after the window went),
// and what "Gunakan" opens and reports.
#include "panels/DetectionFixture.h"

#include "engine/Device.h"
#include "ui/Palette.h"

#include <atomic>

using namespace vx;
using vxtest::device;

namespace
{
// The tests build a DetectionPanel over a simulated world and compare its cards, hints and reports
// with what the devices should give. A scan builds the views at once and starts a facts job; the
// job's result arrives later through the message loop and rebuilds them, so view pointers taken
// before that are stale. The job calls the static factsReader, which a test therefore replaces
// before it scans. The fixture's destructor puts the reader, the language and the facts root back
// for the next test.
struct DetectionPanelTest : vxtest::DetectionFixture
{
    // As a member of the derived fixture it is destroyed before the base closes the device and
    // clears the look.
    std::unique_ptr<DetectionPanel> panel;

    // Each call replaces the world and the panel, so a reference from an earlier call is dead
    // afterwards. The size is set before the scan so that the views are laid out at their real
    // width.
    DetectionPanel& scanned (const juce::String& devicesJson)
    {
        useWorld (devicesJson);
        panel = std::make_unique<DetectionPanel> (context);
        panel->setSize (876, 640);
        panel->scan();
        return *panel;
    }
    // Scanned, with the facts job's result taken (it rebuilds the views).
    DetectionPanel& settled (const juce::String& devicesJson)
    {
        // One entry for a device that no world has: the map is not empty, so the wait below can
        // end, yet no card's text changes.
        DetectionPanel::factsReader = [] { return DeviceFactsMap { { "elsewhere", {} } }; };
        auto& p = scanned (devicesJson);
        EXPECT_TRUE (vxtest::pumpUntil ([&] { return ! p.facts.empty(); }));
        return p;
    }
    // Five devices but four cards, since the two Velmo Vorid devices share one.
    juce::String scarlettWorld()
    {
        // The built-in device comes first in the listing: the cards are sorted by kind.
        return "[" + device ("Built-in Audio, Analog", 2, 2) + ", " + device ("Scarlett 2i2 USB, USB Audio", 2, 2) + ", "
               + device ("Velmo Vorid Out", 2, 2) + ", " + device ("Velmo Vorid Zorad", 2, 2) + ", "
               + device ("USB Audio CODEC", 1, 2) + "]";
    }
};
} // namespace

TEST_F (DetectionPanelTest, DevicesGiveOneCardPerRecordAndTypeInKindOrderAndTheHintsForWhatIsMissing)
{
    // An empty result adds nothing to the cards, so the lists depend on the devices alone.
    DetectionPanel::factsReader = [] { return DeviceFactsMap(); };
    struct Case
    {
        const char* what;
        juce::String devices;
        juce::StringArray cards;
        juce::StringArray hintTexts;
    };
    const auto virtualHint = "Belum ada driver virtual (Kavern / Velmo Vorid Out). Pasang lewat tab \"Virtual Driver & App Audio\" "
                             "untuk mengirim audio ke aplikasi streaming.";
    const auto noCardHint = "Belum ada soundcard yang dikenali. Sambungkan soundcard lalu klik Scan ulang.";
    // Studio Card matches no record and gets no card. The built-in device is enough to drop the
    // second hint, but not the one about the virtual driver.
    const Case cases[] = {
        { "interface, virtual pair, built-in",
          "[" + device ("Built-in Speakers", 0, 2) + ", " + device ("Velmo Vorid Zorad", 2, 2) + ", " + device ("Scarlett 2i2 USB", 2, 2)
              + ", " + device ("Velmo Vorid Out", 2, 2) + ", " + device ("Studio Card", 2, 2) + "]",
          { "scarlett-2i2", "velmo-virtual", "builtin-main" }, {} },
        { "built-in alone", "[" + device ("Built-in Speakers", 2, 2) + "]", { "builtin-main" }, { virtualHint } },
        { "nothing recognised", "[" + device ("Studio Card", 2, 2) + "]", {}, { virtualHint, noCardHint } },
        { "no device at all", "[]", {}, { virtualHint, noCardHint } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The old panel goes first, so it sees neither the closing of the device nor the next
        // world.
        panel.reset();
        devices.closeAudioDevice();
        auto& p = scanned (c.devices);
        juce::StringArray got;
        for (auto* v : cardViews (p))
            got.add (v->card.info->id);
        EXPECT_EQ (got, c.cards);
        juce::StringArray hintsGot;
        for (auto* l : hints (p))
        {
            hintsGot.add (l->getText());
            EXPECT_EQ (l->getHeight(), 40);
        }
        EXPECT_EQ (hintsGot, c.hintTexts);
        // Cards first, then the hints, 8 pixels apart.
        int y = 0;
        for (auto& v : p.views)
        {
            EXPECT_EQ (v->getY(), y);
            y = v->getBottom() + 8;
        }
        // The gap after the last view counts too: two hints of 40 pixels sit at 0 and 48, and the
        // content is 96 high.
        EXPECT_EQ (p.content.getHeight(), y);
    }

    // Both devices of the virtual driver share one card, in listing order, in both lists.
    auto* pair = viewOf (scanned ("[" + device ("Velmo Vorid Out", 2, 2) + ", " + device ("Velmo Vorid Zorad", 0, 2) + "]"),
                         "velmo-virtual");
    ASSERT_NE (pair, nullptr);
    // Zorad has no inputs in this world, so it is listed among the outputs only.
    EXPECT_EQ (pair->card.inputs, juce::StringArray ({ "Velmo Vorid Out" }));
    EXPECT_EQ (pair->card.outputs, juce::StringArray ({ "Velmo Vorid Out", "Velmo Vorid Zorad" }));
    EXPECT_EQ (pair->card.typeName, "Simulated");
    EXPECT_EQ (pair->headerLine(), "VELMO DIGITAL VORID  -  Virtual Loopback Driver");
    // Inputs stand before the bar and outputs after it, each list joined by commas.
    EXPECT_EQ (pair->endpointLine(), "Endpoint: Velmo Vorid Out | Velmo Vorid Out, Velmo Vorid Zorad");
}

TEST_F (DetectionPanelTest, TheRecordsChannelsShowUntilTheFactsArriveAndARateOffTheEngineIsWarnedAbout)
{
    // Selects the wording with "running"; with 0 the same line says "berjalan".
    Prefs::get().lang = 1;
    // The fixture has already pointed the facts root at this folder. The tree must be filled
    // before the scan, because the scan starts the job that reads it.
    vxtest::AsoundTree tree (home.root.getChildFile ("asound"));
    vxtest::addScarlett (tree);
    engine.sampleRate = 48000.0;
    auto& p = scanned (scarlettWorld());

    // Valid only until messages are pumped: the arriving facts replace the views.
    auto* before = viewOf (p, "scarlett-2i2");
    ASSERT_NE (before, nullptr);
    EXPECT_EQ (before->connectionLine(), "USB-C  -  2 in / 2 out  -  maks 192 kHz  -  Simulated");
    EXPECT_FALSE (before->adviceLine().startsWith ("Device running"));

    ASSERT_TRUE (vxtest::pumpUntil ([&] { return ! p.facts.empty(); }));
    auto* after = viewOf (p, "scarlett-2i2");
    // The inputs go from the record's 2 to the kernel's 4, and the running rate appears in front
    // of the maximum.
    EXPECT_EQ (after->connectionLine(), "USB-C  -  4 in / 2 out  -  running 44.1 kHz  -  maks 192 kHz  -  Simulated");
    EXPECT_TRUE (after->adviceLine().startsWith ("Device running at 44.1 kHz, engine 48.0 kHz - match it in the system's audio settings.  -  "))
        << after->adviceLine();
    EXPECT_EQ (after->driverLine(), juce::String::fromUTF8 ("\xe2\x9c\x93 Class compliant - no driver needed"));

    // A device the facts do not name, and one running at the engine's rate, show no warning.
    const DeviceFactsMap same { { "Scarlett 2i2 USB, USB Audio", { 2, 2, 48000 } } };
    // Handed over directly, so the views change at once without pumping. The key is the full
    // device name as listed, and the values are inputs, outputs and rate.
    p.takeFacts (same);
    EXPECT_FALSE (viewOf (p, "scarlett-2i2")->adviceLine().startsWith ("Device running"));
    // Without facts this card names neither channels nor a running rate.
    EXPECT_EQ (viewOf (p, "generic-usb")->connectionLine(), "USB  -  maks 48 kHz  -  Simulated");
}

TEST_F (DetectionPanelTest, FactsOfAPanelThatWentAreDropped)
{
    juce::WaitableEvent release;
    std::atomic<bool> returned { false };
    // The reader runs on another thread and holds references to locals of this test, so the test
    // must not end before it has returned.
    DetectionPanel::factsReader = [&] {
        // The limit keeps a test that stops early from holding the job forever.
        release.wait (5000);
        returned = true;
        return DeviceFactsMap { { "Scarlett 2i2 USB, USB Audio", { 9, 9, 44100 } } };
    };
    scanned (scarlettWorld());
    // Destroyed while its job is still held at the event, so the result comes too late for it.
    panel.reset();
    release.signal();
    ASSERT_TRUE (vxtest::pumpUntil ([&] { return returned.load(); }));
    // The flag is set before the map is returned, so the delivery may still be on its way; pumping
    // gives it time to arrive with the panel gone.
    vxtest::pumpFor (100);

    // A panel that lives gets its own job's result.
    DetectionPanel::factsReader = [] { return DeviceFactsMap { { "Scarlett 2i2 USB, USB Audio", { 9, 9, 44100 } } }; };
    auto& p = scanned (scarlettWorld());
    ASSERT_TRUE (vxtest::pumpUntil ([&] { return ! p.facts.empty(); }));
    // The world gives this device 2 inputs, so 9 can only come from the reader.
    EXPECT_EQ (viewOf (p, "scarlett-2i2")->facts.inputs, 9);
}

TEST_F (DetectionPanelTest, UseOpensTheDeviceWithTheKindsBufferAndSaysSoOnlyWhenItIsOpen)
{
    auto& p = settled (scarlettWorld());
    // Starts at 512 samples, a size no case asks for, so the first click has to change it.
    ASSERT_EQ (useDevice (devices, SimulatedDeviceType::kTypeName, "USB Audio CODEC", "USB Audio CODEC", 512), "");
    for (int i = 0; i < 2; ++i)
    {
        // Marker values that no card writes: what still holds them later was left alone.
        engine.channel (i).params.setClamped (ch::inputCh, 5.0f);
        engine.channel (i).params.setClamped (ch::inputStereo, 1.0f);
    }
    engine.channel (2).params.setClamped (ch::inputCh, 7.0f);

    struct Case
    {
        const char* id;
        int buffer;
        const char* input;
        const char* output;
        const char* status;
    };
    // The order matters. The generic card runs while channel 1 still holds its marker, and the
    // virtual card expects the input that the Scarlett case left open.
    const Case cases[] = {
        { "generic-usb", 256, "USB Audio CODEC", "USB Audio CODEC", "Generic USB Audio Device (class compliant) dipakai (48 kHz / 256 smp)." },
        { "scarlett-2i2", 128, "Scarlett 2i2 USB, USB Audio", "Scarlett 2i2 USB, USB Audio", "Focusrite Scarlett 2i2 dipakai (48 kHz / 128 smp)." },
        // The virtual driver's card keeps the input and takes the output only.
        { "velmo-virtual", 128, "Scarlett 2i2 USB, USB Audio", "Velmo Vorid Out",
          "Velmo Digital Vorid Velmo Vorid Out / Zorad (driver virtual bawaan) dipakai (48 kHz / 128 smp)." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto* view = viewOf (p, c.id);
        ASSERT_NE (view, nullptr);
        // Emptied so that the wait below ends on this click's report and not on the last one.
        statuses.clear();
        const int before = channelChanges;
        // triggerClick only posts a message, so the device is opened while the next line pumps.
        view->useButton.triggerClick();
        ASSERT_TRUE (vxtest::pumpUntil ([&] { return ! statuses.empty(); }));
        const auto setup = devices.getAudioDeviceSetup();
        EXPECT_EQ (setup.inputDeviceName, c.input);
        EXPECT_EQ (setup.outputDeviceName, c.output);
        EXPECT_EQ (setup.bufferSize, c.buffer);
        EXPECT_EQ (setup.sampleRate, 48000.0);
        EXPECT_EQ (statuses.back().text, c.status);
        EXPECT_EQ (statuses.back().colour, Col::green);
        // One notice for each successful use, even for a card that leaves the channels as they
        // were.
        EXPECT_EQ (channelChanges, before + 1);
        // Only the interface puts channels 1 and 2 on its first two inputs, in mono.
        const bool interface = juce::String (c.id) == "scarlett-2i2";
        if (juce::String (c.id) == "generic-usb")
        {
            EXPECT_EQ (engine.channel (0).params.whole (ch::inputCh), 5);
        }
        if (interface)
            for (int i = 0; i < 2; ++i)
            {
                // Inputs count from zero: channel 1 gets input 0 and channel 2 gets input 1.
                EXPECT_EQ (engine.channel (i).params.whole (ch::inputCh), i);
                EXPECT_EQ (engine.channel (i).params.whole (ch::inputStereo), 0);
            }
        EXPECT_EQ (engine.channel (2).params.whole (ch::inputCh), 7);
    }

    // Records without a url have their download button disabled.
    EXPECT_FALSE (viewOf (p, "generic-usb")->driverButton.isEnabled());
    EXPECT_FALSE (viewOf (p, "velmo-virtual")->driverButton.isEnabled());
    EXPECT_TRUE (viewOf (p, "scarlett-2i2")->driverButton.isEnabled());
}

TEST_F (DetectionPanelTest, ADeviceThatDoesNotOpenIsReportedInRedWithTheManagersError)
{
    auto& p = settled (scarlettWorld());
    // A working device is opened first, and channel 1 gets a marker, to show what a failed use
    // leaves in place.
    ASSERT_EQ (useDevice (devices, SimulatedDeviceType::kTypeName, "USB Audio CODEC", "USB Audio CODEC", 128), "");
    engine.channel (0).params.setClamped (ch::inputCh, 5.0f);

    // The Scarlett is unplugged after the scan: another scan of its type no longer lists it.
    world->world.replaceWithText ("{\"devices\": [" + device ("USB Audio CODEC", 1, 2) + "]}");
    devices.getCurrentDeviceTypeObject()->scanForDevices();
    // The panel itself has not scanned again, so the card is still there with the name of the
    // missing device.
    auto* view = viewOf (p, "scarlett-2i2");
    ASSERT_NE (view, nullptr);
    view->useButton.triggerClick();
    ASSERT_TRUE (vxtest::pumpUntil ([&] { return ! statuses.empty(); }));

    const auto& s = statuses.back();
    EXPECT_TRUE (s.text.startsWith ("Focusrite Scarlett 2i2: device tidak bisa dibuka. ")) << s.text;
    // Only the presence of more text is checked, since its wording belongs to the manager.
    EXPECT_GT (s.text.length(), juce::String ("Focusrite Scarlett 2i2: device tidak bisa dibuka. ").length()) << "the manager's error follows";
    EXPECT_EQ (s.colour, Col::red);
    EXPECT_EQ (channelChanges, 0);
    // The channels are routed only after a successful open, so the marker survives and no notice
    // is sent.
    EXPECT_EQ (engine.channel (0).params.whole (ch::inputCh), 5);
}
