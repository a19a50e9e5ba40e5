// The device lists looked at again: ALSA devices that appear after the first scan (PCM devices
// that the test's own ~/.asoundrc names, as the library lists a card that was plugged in) reach
// the console's ALSA type and its new-soundcard prompt, where JUCE's own type keeps its first
// list for good.
#include "app/AppFixture.h"
#include "app/Toast.h"
#include "support/MessagePump.h"

#include <alsa/asoundlib.h>

using namespace vx;

namespace
{
struct DeviceWatchTest : vxtest::AppTest
{
    juce::File asoundrc = home.home().getChildFile (".asoundrc");

    // PCM devices that discard what they play and record silence, listed under these names.
    void alsaCards (const juce::StringArray& names)
    {
        juce::String text;
        for (int i = 0; i < names.size(); ++i)
            text << "pcm.vxcard" << i << " {\n type null\n hint { show on\n description \"" << names[i] << "\" }\n}\n";
        const bool existed = asoundrc.existsAsFile();
        asoundrc.replaceWithText (text);
        // The library reads its files again when their time changed: make it change for sure.
        if (existed)
            asoundrc.setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::seconds (2 * names.size()));
    }
    static bool lists (juce::AudioIODeviceType& type, const juce::String& name)
    {
        return type.getDeviceNames (true).contains (name) && type.getDeviceNames (false).contains (name);
    }
};
} // namespace

TEST_F (DeviceWatchTest, TheAlsaTypeListsACardThatCameAfterItsFirstScan)
{
    alsaCards ({ "First Card" });
    RescanningAlsaType alsa;
    std::unique_ptr<juce::AudioIODeviceType> juceOwn (juce::AudioIODeviceType::createAudioIODeviceType_ALSA());
    ASSERT_NE (juceOwn, nullptr);
    alsa.scanForDevices();
    juceOwn->scanForDevices();
    ASSERT_TRUE (lists (alsa, "First Card")) << alsa.getDeviceNames (false).joinIntoString (", ");
    ASSERT_TRUE (lists (*juceOwn, "First Card"));

    alsaCards ({ "First Card", "Scarlett 2i2 USB" });
    juceOwn->scanForDevices();
    EXPECT_FALSE (lists (*juceOwn, "Scarlett 2i2 USB")) << "JUCE's type keeps its first list";
    alsa.scanForDevices();
    EXPECT_TRUE (lists (alsa, "Scarlett 2i2 USB"));
    EXPECT_TRUE (lists (alsa, "First Card"));

    // A list scanned elsewhere is taken over as it is.
    alsaCards ({ "Scarlett 2i2 USB" });
    const auto hints = RescanningAlsaType::hintSignature();
    EXPECT_NE (hints, alsa.listedSignature()) << "the hints tell that a card went";
    auto scanned = RescanningAlsaType::makeScanner();
    scanned->scanForDevices();
    alsa.adopt (std::move (scanned), hints);
    EXPECT_EQ (alsa.listedSignature(), RescanningAlsaType::hintSignature());
    EXPECT_FALSE (lists (alsa, "First Card"));
    EXPECT_TRUE (lists (alsa, "Scarlett 2i2 USB"));
}

TEST_F (DeviceWatchTest, AnAlsaCardPluggedInWhileTheConsoleRunsIsOfferedAndOpens)
{
    alsaCards ({ "First Card" });
    auto& m = start();
    m.stopTimer();
    RescanningAlsaType* alsa = nullptr;
    for (auto* type : m.deviceManager.getAvailableDeviceTypes())
        if (auto* r = dynamic_cast<RescanningAlsaType*> (type))
            alsa = r;
    ASSERT_NE (alsa, nullptr) << "the console's ALSA type lists again";
    EXPECT_TRUE (m.knownDevices.contains ("First Card"));

    // Looks while nothing changes make no new list (each one is kept for the run).
    const auto made = alsa->listsMade();
    for (int i = 0; i < 3; ++i)
    {
        m.deviceWatch->poll();
        ASSERT_TRUE (vxtest::pumpUntil ([&] { return ! m.deviceWatch->looking(); }, 10000));
    }
    EXPECT_EQ (alsa->listsMade(), made);
    EXPECT_EQ (m.toast, nullptr);

    alsaCards ({ "First Card", "Scarlett 2i2 USB" });
    // The library lists a changed ~/.asoundrc at once but opens its devices only once it read
    // its configuration again (a real card's devices need no such file).
    snd_config_update_free_global();
    m.deviceWatch->poll();
    ASSERT_TRUE (vxtest::pumpUntil ([&] { return m.toast != nullptr; }, 10000));
    EXPECT_TRUE (lists (*alsa, "Scarlett 2i2 USB")) << "the manager's type took the new list";
    EXPECT_TRUE (m.knownDevices.contains ("Scarlett 2i2 USB"));

    m.toast->btnUse.triggerClick();
    ASSERT_TRUE (vxtest::pumpUntil ([&] { return m.toast == nullptr; }, 4000));
    auto* device = m.deviceManager.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr) << m.lblStatus.getText();
    EXPECT_EQ (device->getTypeName(), "ALSA");
    EXPECT_EQ (device->getName(), "Scarlett 2i2 USB");
    EXPECT_EQ (m.lblStatus.getText(), "Focusrite Scarlett 2i2 dipakai.");
}
