// A newly connected soundcard: recognised against the built-in database when the device lists
// change, offered in a prompt in the window's lower right corner, and used as input and output
// at once with a buffer that suits its kind.

#include "app/MainComponent.h"

#include "app/Toast.h"
#include "integration/DeviceSwitch.h"
#include "ui/Palette.h"
#include "ui/Text.h"

namespace vx
{

namespace
{
// Devices that are never offered: virtual drivers, the machine's own audio, and the system's
// own loopback devices.
bool offered (const SoundcardInfo& card, const juce::String& deviceName)
{
    return card.kind != "virtual" && card.kind != "builtin" && ! deviceName.startsWith ("Velmo ");
}
} // namespace

int MainComponent::soundcardBufferSize (const SoundcardInfo& card)
{
    // Cheap live cards and USB microphones run safely only with the larger buffer.
    return card.kind == "livecard" || card.kind == "usbmic" ? 256 : 128;
}

void MainComponent::audioDeviceListChanged()
{
    const auto listed = listedDevices (deviceManager);
    for (const auto& device : listed)
    {
        if (knownDevices.contains (device.name))
            continue;
        const auto* card = matchSoundcard (soundcards, device.name);
        if (card == nullptr || ! offered (*card, device.name))
            continue;
        showSoundcardPrompt (device.name, device.type, *card);
        break; // one prompt per change
    }

    // Devices that went are forgotten, so that plugging them in again offers them again.
    knownDevices.clear();
    for (const auto& device : listed)
        knownDevices.add (device.name);
    updateInputs();
}

void MainComponent::showSoundcardPrompt (const juce::String& deviceName, const juce::String& typeName,
                                         const SoundcardInfo& card)
{
    toast = std::make_unique<Toast>(); // replaces the earlier prompt
    toast->message.setText (T ("Audio device baru terhubung: ") + card.brand + " " + card.model
                                + "\nGunakan sebagai input & output?",
                            juce::dontSendNotification);
    addAndMakeVisible (*toast);
    toast->setBounds (getWidth() - 400, getHeight() - 150, Toast::kWidth, Toast::kHeight);

    // The records live in `soundcards` for the whole run.
    toast->btnUse.onClick = [this, deviceName, typeName, record = &card]
    {
        useSoundcard (deviceName, typeName, *record);
        closeToastAfter (0);
    };
    toast->btnIgnore.onClick = [this] { closeToastAfter (0); };
    closeToastAfter (30000);
}

void MainComponent::closeToastAfter (int delayMs)
{
    // A closing takes whatever prompt is on screen when it comes due: one prompt at a time,
    // and a replacing prompt ends with the first one's thirty seconds.
    auto close = [main = juce::Component::SafePointer<MainComponent> (this)]
    {
        if (main != nullptr)
            main->toast.reset();
    };
    if (delayMs <= 0)
        juce::MessageManager::callAsync (std::move (close));
    else
        afterDelay (delayMs, std::move (close));
}

void MainComponent::useSoundcard (const juce::String& deviceName, const juce::String& typeName, const SoundcardInfo& card)
{
    // Success only when the manager then has this device open; otherwise the devices that were
    // open stay and the reason is shown.
    const auto error = switchDevice (deviceManager, typeName, deviceName, deviceName, soundcardBufferSize (card));
    if (error.isEmpty())
        setStatus (card.brand + " " + card.model + T (" dipakai."), Col::green);
    else
    {
        // The device manager's texts run over several lines; the status line has one.
        auto lines = juce::StringArray::fromLines (error);
        lines.removeEmptyStrings();
        setStatus (card.brand + " " + card.model + ": " + lines.joinIntoString (" "), Col::red);
    }
}

} // namespace vx
