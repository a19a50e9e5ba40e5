#include "engine/Device.h"

#include <dlfcn.h>

namespace vx
{

namespace
{
void dropJackMessage (const char*) {}
} // namespace

void silenceJackMessages()
{
    // The same library the toolkit loads on its first JACK scan; a machine without it has
    // nothing to silence. The handle stays open for the process, as the toolkit's does.
    static const bool done = []
    {
        void* jack = dlopen ("libjack.so.0", RTLD_LAZY);
        if (jack == nullptr)
            jack = dlopen ("libjack.so", RTLD_LAZY);
        if (jack == nullptr)
            return false;
        using SetHandler = void (*) (void (*) (const char*));
        for (const char* name : { "jack_set_error_function", "jack_set_info_function" })
            if (auto set = reinterpret_cast<SetHandler> (dlsym (jack, name)))
                set (dropJackMessage);
        return true;
    }();
    juce::ignoreUnused (done);
}

juce::String preferredDeviceType (juce::AudioDeviceManager& manager)
{
    silenceJackMessages();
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
    {
        manager.setCurrentAudioDeviceType (type, true);
        // The manager ignores a type it does not have: the devices would open on another one.
        if (manager.getCurrentAudioDeviceType() != type)
            return "No audio device type \"" + type + "\"";
    }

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
