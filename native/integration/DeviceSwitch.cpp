/*
 * Changes the audio device and then checks the manager's state instead of relying on the absence
 * of an error. switchDevice remembers the current type and setup, tries the new devices and puts
 * the old ones back if the result is not what was asked. typeListing finds the type name to pass
 * to it, and rescanDeviceTypes renews the lists typeListing searches.
 */
#include "integration/DeviceSwitch.h"

#include "engine/Device.h"
#include "panels/PanelText.h"

namespace vx
{

juce::String switchDevice (juce::AudioDeviceManager& manager, const juce::String& type,
                           const juce::String& inputName, const juce::String& outputName, int bufferSize)
{
    // A switch that fails must not leave the mixer without the devices it had.
    const auto previousType = manager.getCurrentAudioDeviceType();
    // Taken before useDevice runs, because afterwards the manager no longer holds the old setup.
    const auto previous = manager.getAudioDeviceSetup();
    const bool hadDevice = manager.getCurrentAudioDevice() != nullptr;
    const auto restore = [&] {
        if (! hadDevice)
            return;
        // The type goes back first, since the device names in the setup belong to that type.
        if (manager.getCurrentAudioDeviceType() != previousType)
            manager.setCurrentAudioDeviceType (previousType, true);
        manager.setAudioDeviceSetup (previous, true);
    };

    const auto error = useDevice (manager, type, inputName, outputName, bufferSize);
    if (error.isNotEmpty())
    {
        restore();
        return error;
    }

    const auto setup = manager.getAudioDeviceSetup();
    auto* device = manager.getCurrentAudioDevice();
    // An empty type or name was not asked for, so it is not compared.
    const bool open = device != nullptr && device->isOpen()
                      && (type.isEmpty() || manager.getCurrentAudioDeviceType() == type)
                      && (inputName.isEmpty() || setup.inputDeviceName == inputName)
                      && (outputName.isEmpty() || setup.outputDeviceName == outputName);
    if (open)
        return {};
    restore();
    juce::StringArray names { inputName, outputName };
    names.removeEmptyStrings();
    // One device used for both directions is named once in the message.
    names.removeDuplicates (false);
    return langText ("device tidak terbuka", "the device did not open") + " (" + names.joinIntoString (", ") + ")";
}

juce::String typeListing (juce::AudioDeviceManager& manager, const juce::String& deviceName, bool asInput)
{
    for (auto* type : manager.getAvailableDeviceTypes())
        if (type->getDeviceNames (asInput).contains (deviceName))
            return type->getTypeName();
    return manager.getCurrentAudioDeviceType();
}

void rescanDeviceTypes (juce::AudioDeviceManager& manager)
{
    for (auto* type : manager.getAvailableDeviceTypes())
        type->scanForDevices();
}

} // namespace vx
