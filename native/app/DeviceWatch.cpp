#include "app/DeviceWatch.h"

#include "integration/SimulatedAudio.h"

#include <alsa/asoundlib.h>

#include <cstdlib>

namespace vx
{

std::vector<ListedDevice> listedDevices (juce::AudioDeviceManager& manager)
{
    // Asking for the types runs a scan the manager still owes them.
    const auto& types = manager.getAvailableDeviceTypes();
    const auto currentType = manager.getCurrentAudioDeviceType();
    std::vector<ListedDevice> out;
    juce::StringArray seen;
    for (auto* type : types)
        for (bool input : { true, false })
            for (const auto& name : type->getDeviceNames (input))
            {
                if (const int at = seen.indexOf (name); at >= 0)
                {
                    if (type->getTypeName() == currentType)
                        out[(size_t) at].type = currentType;
                    continue;
                }
                seen.add (name);
                out.push_back ({ name, type->getTypeName() });
            }
    return out;
}

juce::StringArray listedDeviceNames (juce::AudioDeviceManager& manager)
{
    juce::StringArray names;
    for (const auto& d : listedDevices (manager))
        names.add (d.name);
    return names;
}

// --- the rescanning ALSA type ---

RescanningAlsaType::RescanningAlsaType() : juce::AudioIODeviceType ("ALSA") {}

RescanningAlsaType::~RescanningAlsaType() = default;

std::unique_ptr<juce::AudioIODeviceType> RescanningAlsaType::makeScanner()
{
    return std::unique_ptr<juce::AudioIODeviceType> (juce::AudioIODeviceType::createAudioIODeviceType_ALSA());
}

juce::String RescanningAlsaType::hintSignature()
{
    // The same hints JUCE's type lists its devices from.
    void** hints = nullptr;
    if (snd_device_name_hint (-1, "pcm", &hints) != 0 || hints == nullptr)
        return {};
    juce::String text;
    for (auto** h = reinterpret_cast<char**> (hints); *h != nullptr; ++h)
        for (const char* key : { "NAME", "DESC", "IOID" })
        {
            char* value = snd_device_name_get_hint (*h, key);
            text << juce::String::fromUTF8 (value != nullptr ? value : "") << '\n';
            std::free (value);
        }
    snd_device_name_free_hint (hints);
    return text;
}

void RescanningAlsaType::adopt (std::unique_ptr<juce::AudioIODeviceType> scanned, const juce::String& hints)
{
    if (scanned == nullptr)
        return;
    current = scanned.get();
    signature = hints;
    scanners.push_back (std::move (scanned));
}

void RescanningAlsaType::scanForDevices()
{
    auto fresh = makeScanner();
    if (fresh == nullptr)
        return;
    const auto hints = hintSignature();
    fresh->scanForDevices();
    adopt (std::move (fresh), hints);
}

juce::StringArray RescanningAlsaType::getDeviceNames (bool wantInputNames) const
{
    return current != nullptr ? current->getDeviceNames (wantInputNames) : juce::StringArray();
}

int RescanningAlsaType::getDefaultDeviceIndex (bool forInput) const
{
    return current != nullptr ? current->getDefaultDeviceIndex (forInput) : -1;
}

int RescanningAlsaType::getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const
{
    // Device ids are ALSA's own, the same in every list.
    return current != nullptr ? current->getIndexOfDevice (device, asInput) : -1;
}

juce::AudioIODevice* RescanningAlsaType::createDevice (const juce::String& outputDeviceName,
                                                       const juce::String& inputDeviceName)
{
    return current != nullptr ? current->createDevice (outputDeviceName, inputDeviceName) : nullptr;
}

void ConsoleDeviceManager::createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types)
{
    juce::AudioDeviceManager::createAudioDeviceTypes (types);
    for (int i = 0; i < types.size(); ++i)
        if (types[i]->getTypeName() == "ALSA")
        {
            // JUCE's goes first: its destructor switches the library's error printing back on,
            // and the rescanning type's first list switches it off again.
            types.remove (i);
            types.insert (i, new RescanningAlsaType());
        }
}

// --- the watch ---

DeviceWatch::DeviceWatch (juce::AudioDeviceManager& m, std::function<void()> onScanned)
    : juce::Thread ("VelmoMixer Devices"), manager (m), scanned (std::move (onScanned))
{
}

DeviceWatch::~DeviceWatch()
{
    // A look that is under way finishes (opening a JACK client or reading ALSA's lists takes
    // moments, not seconds); its result is dropped.
    stopThread (5000);
}

std::unique_ptr<juce::AudioIODeviceType> DeviceWatch::freshType (const juce::String& name)
{
    if (name == "ALSA")
        return RescanningAlsaType::makeScanner();
    if (name == "JACK")
        return std::unique_ptr<juce::AudioIODeviceType> (juce::AudioIODeviceType::createAudioIODeviceType_JACK());
    if (name == SimulatedDeviceType::kTypeName)
        return std::make_unique<SimulatedDeviceType>();
    return nullptr;
}

void DeviceWatch::poll()
{
    if (looking())
        return;
    typeNames.clear();
    alsaHints.clear();
    for (auto* type : manager.getAvailableDeviceTypes())
    {
        typeNames.add (type->getTypeName());
        if (auto* alsa = dynamic_cast<RescanningAlsaType*> (type))
            alsaHints = alsa->listedSignature();
    }
    if (self == nullptr)
        self = this;
    startThread (juce::Thread::Priority::low);
}

void DeviceWatch::run()
{
    auto looks = std::make_shared<std::vector<Look>>();
    // A look is not cut short when the watch goes: it takes moments, and what it made is then
    // dropped on the message thread like any other result.
    for (const auto& name : typeNames)
    {
        Look look;
        look.type = name;
        if (name == "ALSA")
        {
            // Unchanged hints: nothing came or went, and no type is made to be kept.
            look.hints = RescanningAlsaType::hintSignature();
            if (look.hints == alsaHints)
                continue;
        }
        look.fresh = freshType (name);
        if (look.fresh == nullptr)
            continue;
        look.fresh->scanForDevices();
        look.inputs = look.fresh->getDeviceNames (true);
        look.outputs = look.fresh->getDeviceNames (false);
        looks->push_back (std::move (look));
    }
    delivering = true;
    // The weak reference is only read on the message thread, where the watch is destroyed.
    juce::MessageManager::callAsync ([weak = self, looks]
    {
        if (auto* watch = weak.get())
            watch->deliver (*looks);
    });
}

void DeviceWatch::deliver (std::vector<Look>& looks)
{
    delivering = false;
    for (auto& look : looks)
        for (auto* type : manager.getAvailableDeviceTypes())
        {
            if (type->getTypeName() != look.type)
                continue;
            if (auto* alsa = dynamic_cast<RescanningAlsaType*> (type))
                alsa->adopt (std::move (look.fresh), look.hints); // made only for changed hints
            else if (type->getDeviceNames (true) != look.inputs || type->getDeviceNames (false) != look.outputs)
                type->scanForDevices(); // a JACK type's open device refers to its type: it stays
        }
    if (scanned)
        scanned();
}

} // namespace vx
