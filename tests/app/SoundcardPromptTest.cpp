// The new-soundcard prompt: devices plugged into the simulated audio system while the console
// runs are found by the device watch, recognised by the database's first match and offered in
// the lower right corner; the prompt's buttons are clicked through the window's peer, and its
// 30 s closing runs on a clock the test moves.
#include "app/AppFixture.h"
#include "app/Toast.h"
#include "console/ChannelStripFixture.h"
#include "engine/Device.h"
#include "integration/DeviceSwitch.h"
#include "integration/SimulatedAudio.h"
#include "support/MessagePump.h"
#include "ui/Render.h"
#include "ui/Palette.h"

using namespace vx;

namespace
{
struct SoundcardPromptTest : vxtest::AppTest
{
    juce::File world = home.root.getChildFile ("world.json");

    // The delayed calls the console asked for, on the test's clock.
    struct Delayed
    {
        juce::int64 due;
        std::function<void()> call;
    };
    std::vector<Delayed> delayed;
    juce::int64 nowMs = 0;

    SoundcardPromptTest()
    {
        home.set ("VX_VIZADO_WORLD", world);
        plugged ({ "Card" });
    }

    MainComponent& startConsole()
    {
        auto& m = start();
        m.afterDelay = [this] (int ms, std::function<void()> call) { delayed.push_back ({ nowMs + ms, std::move (call) }); };
        EXPECT_TRUE (useDevice (m.deviceManager, SimulatedDeviceType::kTypeName, "Card", "Card", 128).isEmpty());
        return m;
    }

    // The simulated system's devices are now these.
    void plugged (const juce::StringArray& names)
    {
        juce::String devices;
        for (const auto& n : names)
            devices << (devices.isEmpty() ? "" : ",") << R"({"name": ")" << n << R"(", "uid": ")" << n
                    << R"(", "inputs": 2, "outputs": 2})";
        world.replaceWithText (R"({"devices": [)" + devices + "]}");
    }
    // Plugs these devices and lets the console's device watch look once, as its timer would.
    void plugAndLook (const juce::StringArray& names)
    {
        plugged (names);
        main->deviceWatch->poll();
        ASSERT_TRUE (vxtest::pumpUntil ([&] { return ! main->deviceWatch->looking(); }, 10000));
        vxtest::pumpFor (20);
    }
    void advance (int ms)
    {
        nowMs += ms;
        for (size_t i = 0; i < delayed.size(); ++i)
            if (delayed[i].due <= nowMs && delayed[i].call)
                std::exchange (delayed[i].call, nullptr)();
    }
    juce::String promptText() const { return main->toast != nullptr ? main->toast->message.getText() : juce::String(); }
};

juce::String promptFor (const juce::String& brandAndModel)
{
    return "Audio device baru terhubung: " + brandAndModel + "\nGunakan sebagai input & output?";
}
} // namespace

TEST_F (SoundcardPromptTest, KnownCardsAreOfferedWithTheBufferOfTheirKindAndOthersNever)
{
    auto& m = startConsole();
    m.setSize (1680, 1000);
    vxtest::OnScreen shown (m);
    vxtest::PeerMouse mouse (m);

    struct Case
    {
        const char* device;
        const char* kind; // of its first record; empty: no record at all
        int buffer;       // 0: never offered
    };
    const Case cases[] = {
        { "Maono PD200X", "usbmic", 256 },
        { "V8 Live Sound Card", "livecard", 256 },
        { "Scarlett 2i2 USB", "interface", 128 },
        { "Maonocaster AM200", "console", 128 },
        { "Kavern 2ch", "virtual", 0 },
        { "Built-in Audio, Analog", "builtin", 0 },
        { "Velmo USB Audio", "livecard", 0 }, // the system's own devices, whatever they match
        { "Some Unknown Box", "", 0 },
    };
    juce::StringArray devices { "Card" };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.device);
        const auto* card = matchSoundcard (m.soundcards, c.device);
        ASSERT_EQ (card != nullptr ? card->kind : juce::String(), juce::String (c.kind)) << "the table's premise";

        devices.add (c.device);
        plugAndLook (devices);
        EXPECT_TRUE (m.knownDevices.contains (c.device)) << "remembered, offered or not";
        if (c.buffer == 0)
        {
            EXPECT_EQ (m.toast, nullptr);
            continue;
        }
        ASSERT_NE (m.toast, nullptr);
        EXPECT_EQ (promptText(), promptFor (card->brand + " " + card->model));
        EXPECT_EQ (m.toast->getBounds(), juce::Rectangle<int> (1280, 850, 380, 116));

        mouse.click (mouse.centreOf (m.toast->btnUse));
        ASSERT_TRUE (vxtest::pumpUntil ([&] { return m.toast == nullptr; }, 2000)) << "closed after its action";
        auto* device = m.deviceManager.getCurrentAudioDevice();
        ASSERT_NE (device, nullptr);
        EXPECT_EQ (device->getName(), c.device);
        EXPECT_EQ (m.deviceManager.getAudioDeviceSetup().inputDeviceName, c.device);
        EXPECT_EQ (device->getCurrentBufferSizeSamples(), c.buffer);
        EXPECT_EQ (device->getCurrentSampleRate(), 48000.0);
        EXPECT_EQ (m.lblStatus.getText(), card->brand + " " + card->model + " dipakai.");
        EXPECT_EQ (m.lblStatus.findColour (juce::Label::textColourId), Col::green);
        vxtest::pumpFor (50);
        EXPECT_TRUE (m.lblDevice.getText().contains (c.device)) << m.lblDevice.getText();
    }

    // Two new known devices in one change: the first listed is offered, the other only remembered.
    devices.addArray ({ "UMC202HD 192k", "Focusrite USB Audio" });
    plugAndLook (devices);
    EXPECT_EQ (promptText(), promptFor ("Behringer U-PHORIA UMC202HD"));
    EXPECT_TRUE (m.knownDevices.contains ("Focusrite USB Audio"));
}

TEST_F (SoundcardPromptTest, IgnoringClosesTheOfferAndAReplugOffersItAgain)
{
    auto& m = startConsole();
    m.setSize (1400, 900);
    vxtest::OnScreen shown (m);
    vxtest::PeerMouse mouse (m);

    // A device present at start-up is never offered.
    EXPECT_TRUE (m.knownDevices.contains ("Card"));
    plugAndLook ({ "Card" });
    EXPECT_EQ (m.toast, nullptr);

    plugAndLook ({ "Card", "Scarlett 2i2 USB" });
    ASSERT_NE (m.toast, nullptr);
    EXPECT_EQ (m.toast->getBounds(), juce::Rectangle<int> (1000, 750, 380, 116));
    mouse.click (mouse.centreOf (m.toast->btnIgnore));
    ASSERT_TRUE (vxtest::pumpUntil ([&] { return m.toast == nullptr; }, 2000));
    EXPECT_EQ (m.deviceManager.getCurrentAudioDevice()->getName(), "Card") << "ignoring changes nothing";

    // Looking again with nothing changed offers nothing; unplugging forgets, replugging offers.
    plugAndLook ({ "Card", "Scarlett 2i2 USB" });
    EXPECT_EQ (m.toast, nullptr);
    plugAndLook ({ "Card" });
    EXPECT_FALSE (m.knownDevices.contains ("Scarlett 2i2 USB"));
    EXPECT_EQ (m.toast, nullptr);
    plugAndLook ({ "Card", "Scarlett 2i2 USB" });
    ASSERT_NE (m.toast, nullptr);
    EXPECT_EQ (promptText(), promptFor ("Focusrite Scarlett 2i2"));
}

TEST_F (SoundcardPromptTest, ASecondCardReplacesTheOfferWhichTheFirstOnesThirtySecondsClose)
{
    auto& m = startConsole();
    m.setSize (1680, 1000);

    plugAndLook ({ "Card", "Scarlett 2i2 USB" });
    ASSERT_NE (m.toast, nullptr);
    juce::Component::SafePointer<juce::Component> first (m.toast.get());

    advance (20000);
    ASSERT_NE (m.toast, nullptr) << "still there after 20 s";
    plugAndLook ({ "Card", "Scarlett 2i2 USB", "Maono PD200X" });
    ASSERT_NE (m.toast, nullptr);
    EXPECT_EQ (first, nullptr) << "the first prompt was replaced and deleted";
    EXPECT_EQ (promptText(), promptFor ("Maono USB Microphone"));
    EXPECT_EQ (m.getIndexOfChildComponent (m.toast.get()) >= 0, true);

    // The first prompt's closing comes due 10 s later and closes the prompt on screen.
    advance (9999);
    EXPECT_NE (m.toast, nullptr);
    advance (1);
    EXPECT_EQ (m.toast, nullptr) << "closed by the first prompt's 30 s, 10 s after it appeared";
    advance (30000); // its own closing then finds nothing to close
    EXPECT_EQ (m.toast, nullptr);
}

TEST_F (SoundcardPromptTest, ACardThatCannotBeOpenedIsReportedInRedAndTheDevicesStay)
{
    auto& m = startConsole();
    m.setSize (1680, 1000);
    vxtest::OnScreen shown (m);
    vxtest::PeerMouse mouse (m);

    plugAndLook ({ "Card", "Scarlett 2i2 USB" });
    ASSERT_NE (m.toast, nullptr);
    // Pulled out again before "Gunakan": the device list no longer holds it.
    plugged ({ "Card" });
    rescanDeviceTypes (m.deviceManager);

    mouse.click (mouse.centreOf (m.toast->btnUse));
    ASSERT_TRUE (vxtest::pumpUntil ([&] { return m.toast == nullptr; }, 2000));
    const auto status = m.lblStatus.getText();
    EXPECT_TRUE (status.startsWith ("Focusrite Scarlett 2i2: ")) << status;
    EXPECT_FALSE (status.contains ("dipakai")) << status;
    EXPECT_GT (status.length(), juce::String ("Focusrite Scarlett 2i2: ").length()) << "the reason is shown";
    EXPECT_EQ (m.lblStatus.findColour (juce::Label::textColourId), Col::red);
    vxtest::savePng (m.createComponentSnapshot (m.lblStatus.getBounds().withWidth (900), true, 1.0f), "soundcard-failed-status.png");
    ASSERT_NE (m.deviceManager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (m.deviceManager.getCurrentAudioDevice()->getName(), "Card") << "the devices that were open stay";
}

TEST_F (SoundcardPromptTest, TheConsoleLooksAtTheDeviceListsEveryNinetyTicks)
{
    auto& m = startConsole();
    m.stopTimer(); // the test gives the ticks
    plugged ({ "Card", "Scarlett 2i2 USB" });
    for (int i = 0; i < 89; ++i)
        m.timerCallback();
    vxtest::pumpFor (300);
    EXPECT_EQ (m.toast, nullptr) << "no look before the 90th tick";
    m.timerCallback();
    ASSERT_TRUE (vxtest::pumpUntil ([&] { return m.toast != nullptr; }, 10000));
    EXPECT_EQ (promptText(), promptFor ("Focusrite Scarlett 2i2"));
}

TEST_F (SoundcardPromptTest, TheDestructorDeletesAnOpenPromptAndLaterClosingsAndLooksFindNothing)
{
    auto& m = startConsole();
    plugAndLook ({ "Card", "Scarlett 2i2 USB" });
    ASSERT_NE (m.toast, nullptr);
    juce::Component::SafePointer<juce::Component> prompt (m.toast.get());
    // A look under way as the console goes: its result arrives for nobody.
    plugged ({ "Card", "Scarlett 2i2 USB", "Maono PD200X" });
    m.deviceWatch->poll();
    main.reset();
    EXPECT_EQ (prompt, nullptr);
    advance (30000); // the pending closing runs against a console that is gone
    vxtest::pumpFor (300);
}

TEST_F (SoundcardPromptTest, PicturesOfThePromptOverTheWindow)
{
    auto& m = startConsole();
    m.setSize (1680, 1000);
    // The longest brand and model of the database, and the language of the other half.
    plugAndLook ({ "Card", "Apollo Twin X" });
    ASSERT_NE (m.toast, nullptr);
    EXPECT_EQ (promptText(), promptFor ("Universal Audio Apollo (Twin / x4 / x6 / x8 / x16 / Solo)"));
    m.timerCallback();
    const auto shot = m.createComponentSnapshot (m.getLocalBounds(), true, 1.0f);
    vxtest::savePng (shot, "soundcard-prompt.png");
    vxtest::savePng (shot.getClippedImage (m.toast->getBounds().expanded (20)), "soundcard-prompt-close.png");
    EXPECT_EQ (shot.getPixelAt (m.toast->getX() + 6, m.toast->getY() + 40), juce::Colour (0xff1b1f27));
    EXPECT_EQ (shot.getPixelAt (m.toast->getX() + m.toast->btnUse.getX() + 4, m.toast->getY() + m.toast->btnUse.getY() + 4).getRed(),
               juce::Colour (0xffd98800).getRed());
}
