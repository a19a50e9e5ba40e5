#include "engine/Device.h"

namespace vx
{

juce::String preferredDeviceType (juce::AudioDeviceManager& manager)
{
    // A running JACK server lists devices; otherwise ALSA is the direct route to the hardware.
    for (auto* type : manager.getAvailableDeviceTypes())
    {
        if (type->getTypeName() == "JACK")
        {
            type->scanForDevices();
            if (type->getDeviceNames().size() > 0)
                return type->getTypeName();
        }
    }
    return "ALSA";
}

juce::String useDevice (juce::AudioDeviceManager& manager, const juce::String& type,
                const juce::String& inputName, const juce::String& outputName, int bufferSize)
{
    if (type.isNotEmpty() && type != manager.getCurrentAudioDeviceType())
        manager.setCurrentAudioDeviceType (type, true);

    auto setup = manager.getAudioDeviceSetup();
    if (inputName.isNotEmpty())
        setup.inputDeviceName = inputName;
    if (outputName.isNotEmpty())
        setup.outputDeviceName = outputName;
    setup.sampleRate = 48000.0;
    setup.bufferSize = bufferSize;
    setup.inputChannels.clear();
    setup.inputChannels.setRange (0, 64, true);
    setup.outputChannels.clear();
    setup.outputChannels.setRange (0, 64, true);
    setup.useDefaultInputChannels = false;
    setup.useDefaultOutputChannels = false;
    return manager.setAudioDeviceSetup (setup, true);
}

} // namespace vx
