// The main component on a running device: a private JACK server at 48000 Hz and 128 samples is
// the sound card, the engine is its callback, the top bar names it and the meters move. And
// pictures of the whole window at its start size and at its minimum size, for people to look at.
#include "app/AppFixture.h"
#include "support/JackServer.h"
#include "support/ImageInk.h"
#include "support/MessagePump.h"
#include "ui/Palette.h"

using namespace vx;
using vxtest::AppTest;
using vxtest::writeDeviceState;

namespace
{
// A clear difference from the background in these shots.
constexpr float kInk = 0.25f;

juce::File shotFile (const juce::String& name)
{
    return juce::File (VXTEST_BUILD_DIR).getChildFile ("app-shots").getChildFile (name);
}

void save (const juce::Image& image, const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    juce::PNGImageFormat().writeImageToStream (image, out);
}
} // namespace

namespace
{
// Whether the private server lists its ports to a client of its own.
bool jackReady()
{
    juce::AudioDeviceManager probe;
    probe.initialise (0, 0, nullptr, false);
    for (auto* t : probe.getAvailableDeviceTypes())
        if (t->getTypeName() == "JACK")
            return vxtest::waitForSystemPorts (*t);
    return false;
}
} // namespace

TEST_F (AppTest, RunsOnAJackDeviceAndNamesItInTheTopBar)
{
    vxtest::JackServer jack;
    if (! jack.isRunning())
        GTEST_SKIP() << "jackd is not installed";
    ASSERT_TRUE (jackReady());

    auto& m = start();
    auto* device = m.deviceManager.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr) << m.lblStatus.getText();
    EXPECT_EQ (device->getTypeName(), "JACK");
    EXPECT_EQ (m.lblStatus.getText(), "Engine native JUCE berjalan. (JACK)") << "the status names the back end";
    const auto text = m.lblDevice.getText();
    EXPECT_TRUE (text.startsWith ("JACK  |  ")) << text;
    EXPECT_TRUE (text.contains ("  |  48.0 kHz  |  128 smp  |  in ")) << text;
    EXPECT_EQ (m.engine.sampleRate.load(), 48000.0);

    // The server drives the engine; the timer reads its meters and the CPU line.
    ASSERT_TRUE (vxtest::pumpUntil ([&] { return m.engine.callbackMs.load() > 0.0f; }, 5000));
    for (int i = 0; i < 16; ++i)
        m.timerCallback();
    EXPECT_TRUE (m.lblDiag.getText().startsWith ("CPU ")) << m.lblDiag.getText();
    EXPECT_TRUE (m.lblDiag.getText().endsWith (" ms roundtrip"));

    // The direct-out menu lists the device's output pairs.
    const auto menu = m.buildOutputMenu (*m.strips[0]);
    const int outputs = device->getOutputChannelNames().size();
    for (int k = 0; k < juce::jmin (16, outputs / 2); ++k)
        EXPECT_NE (vxtest::findItem (menu, 101 + k), nullptr) << k;
    EXPECT_EQ (vxtest::findItem (menu, 101 + outputs / 2), nullptr);

    // A device change is saved at once.
    ASSERT_FALSE (home.projectFile().existsAsFile());
    m.deviceManager.sendSynchronousChangeMessage();
    m.projectWriter.flush();
    EXPECT_TRUE (home.projectFile().existsAsFile());
    main.reset();
}

TEST_F (AppTest, DeviceStatesThatCannotBeRestoredOpenTheDefaultDevice)
{
    vxtest::JackServer jack;
    if (! jack.isRunning())
        GTEST_SKIP() << "jackd is not installed";
    ASSERT_TRUE (jackReady());

    // Text that is no XML counts as no saved state: the default device at 48000 / 128.
    writeDeviceState (home, "not xml <");
    {
        auto& m = start();
        ASSERT_NE (m.deviceManager.getCurrentAudioDevice(), nullptr);
        EXPECT_EQ (m.deviceManager.getCurrentAudioDeviceType(), "JACK");
        EXPECT_EQ (m.deviceManager.getAudioDeviceSetup().sampleRate, 48000.0);
        EXPECT_EQ (m.deviceManager.getAudioDeviceSetup().bufferSize, 128);
        main.reset();
    }

    // A saved set-up naming a device that is gone falls back to the default device.
    writeDeviceState (home, R"(<DEVICESETUP deviceType="JACK" audioOutputDeviceName="gone" audioInputDeviceName="gone" audioDeviceRate="44100" audioDeviceBufferSize="512"/>)");
    auto& m = start();
    ASSERT_NE (m.deviceManager.getCurrentAudioDevice(), nullptr) << m.lblStatus.getText();
    EXPECT_NE (m.deviceManager.getCurrentAudioDevice()->getName(), "gone");
    EXPECT_TRUE (m.lblDevice.getText().contains ("48.0 kHz")) << m.lblDevice.getText();
}

TEST_F (AppTest, PicturesAtTheStartSizeAndTheMinimumSize)
{
    auto& m = start();
    ASSERT_TRUE (juce::Font::getDefaultMonospacedFontName().isNotEmpty());
    for (auto size : { juce::Point<int> (1680, 1000), juce::Point<int> (1200, 780) })
    {
        m.setSize (size.x, size.y);
        for (int i = 0; i < 3; ++i)
            m.timerCallback();
        const auto image = m.createComponentSnapshot (m.getLocalBounds(), true, 1.0f);
        save (image, shotFile ("main-" + juce::String (size.x) + "x" + juce::String (size.y) + ".png"));

        EXPECT_EQ (image.getPixelAt (size.x / 2, 2), juce::Colour (0xff0f1217)) << "the top bar";
        EXPECT_TRUE (vxtest::hasInk (image, m.lblName.getBounds(), juce::Colour (0xff0f1217), kInk)) << "the mixer name";
        EXPECT_TRUE (vxtest::hasInk (image, m.lblStatus.getBounds(), Col::bg, kInk)) << "the status line";
        EXPECT_TRUE (vxtest::hasInk (image, m.masterPanel->getBounds(), Col::bg, kInk)) << "the master column";
        EXPECT_TRUE (vxtest::hasInk (image, { 12, 100, 100, 60 }, Col::bg, kInk)) << "the first strip";
    }
}
