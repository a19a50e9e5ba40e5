// The channel strips' input lists, and other applications' audio: the capture program lists the
// applications, and a pick has it combine the soundcard's inputs and a stereo pair per picked
// application into one input device, which the console then opens.

#include "app/MainComponent.h"

#include "engine/Device.h"
#include "engine/Hooks.h"
#include "integration/DeviceSwitch.h"
#include "integration/ReplyFields.h"
#include "panels/PanelText.h"
#include "ui/Palette.h"
#include "ui/Text.h"

#include <algorithm>

namespace vx
{

namespace
{
// Keeps each strip's input box in step with the open device and with the applications the capture
// program reports, and carries out a pick. refreshAppList asks for the list, appListReplied stores
// it in `apps`, and updateInputs refills the boxes from it. pickApp sends the list of picked
// applications, and aggregateReplied opens the combined device and points the strip at its pair.
// `appInputNames`, keyed by device input, passes the tap names from aggregateReplied to
// updateInputs.
constexpr const char* kAggregate = "Velmo Vorid Input";

// Input list item ids.
constexpr int kNoInputItem = 1, kPadsItem = 2, kPlayerItem = 3, kNoteItem = 499;
// With at most 64 inputs the mono ids run from 100 to 163 and the stereo ids from 300 to 362, so
// neither reaches the next range. The application ids come last because their number has no limit
// here.
constexpr int kMonoBase = 100, kStereoBase = 300, kAppBase = 500;

constexpr int kMaxInputs = 64;                 // device inputs 0..63 reach a channel
constexpr int kLastTapOffset = kMaxInputs - 2; // a tap's pair ends on the last input
constexpr int kNoteLength = 90;
constexpr int kNameLength = 18;

juce::String inputLabel (int k) { return "In " + juce::String (k + 1); }

// The names of the device inputs a channel can take: the active hardware inputs in order.
juce::StringArray deviceInputNames (juce::AudioDeviceManager& manager)
{
    juce::StringArray names;
    if (auto* device = manager.getCurrentAudioDevice())
    {
        const auto hardware = device->getInputChannelNames();
        const auto active = device->getActiveInputChannels();
        // The result is indexed by position among the active inputs, not by hardware number: with
        // hardware inputs 0, 2 and 3 active, names[1] is hardware input 2.
        for (int i = 0; i < hardware.size() && names.size() < kMaxInputs; ++i)
            if (active[i])
                names.add (MainComponent::hardwareName (hardware, i, false));
    }
    return names;
}

void fillInputList (juce::ComboBox& box, const juce::StringArray& names, const std::map<int, juce::String>& labels,
                    const juce::StringArray& appNames, const juce::String& appNote)
{
    const auto labelOf = [&labels] (int k) {
        const auto found = labels.find (k);
        return found != labels.end() ? found->second : juce::String();
    };

    box.clear (juce::dontSendNotification);
    box.addItem ("- no input -", kNoInputItem);
    box.addItem ("Sample Pads (stereo)", kPadsItem);
    box.addItem ("PLAYER (stereo)", kPlayerItem);
    box.addSeparator();
    for (int k = 0; k < names.size(); ++k)
    {
        const auto label = labelOf (k);
        box.addItem (inputLabel (k) + (label.isNotEmpty() ? " [" + label + "]" : " " + names[k]), kMonoBase + k);
    }
    // Pairs start at even inputs and need both halves: five names give pairs at 0 and 2 (ids 300
    // and 302), and the fifth input is offered in mono only. The pair shows the label of its left
    // input.
    for (int k = 0; k + 1 < names.size(); k += 2)
    {
        const auto label = labelOf (k);
        const auto pair = inputLabel (k) + "/" + juce::String (k + 2);
        box.addItem (pair + (label.isNotEmpty() ? " [" + label + "]" : juce::String (" stereo")), kStereoBase + k);
    }
    if (appNames.isEmpty() && appNote.isEmpty())
        return;
    box.addSeparator();
    box.addSectionHeading (T ("Audio aplikasi"));
    // j is the position in `apps`, because updateInputs copies the names in that order, and
    // pickApp takes such a position.
    for (int j = 0; j < appNames.size(); ++j)
        box.addItem ("App: " + appNames[j], kAppBase + j);
    if (appNote.isNotEmpty())
    {
        box.addItem (appNote.substring (0, kNoteLength), kNoteItem);
        box.setItemEnabled (kNoteItem, false);
    }
}

// The channel's source selected, or "In n (offline)" when the device has no such input.
void showSource (juce::ComboBox& box, const ParamBlock<kNumChannelParams>& params)
{
    const int c = params.whole (ch::inputCh);
    // Codes -3 and -2 are the two internal sources, and other negative values mean no input. Input
    // 4 gives item 304 in stereo and 104 in mono.
    const int id = c == -3 ? kPlayerItem : c == -2 ? kPadsItem : c < 0 ? kNoInputItem
                 : (params.on (ch::inputStereo) ? kStereoBase : kMonoBase) + c;
    // The three fixed items are in every list, so just a real input can be missing. Then the box
    // shows plain text and the parameter stays as it is, so the choice is not lost while the
    // device is away.
    if (box.indexOfItemId (id) >= 0)
        box.setSelectedId (id, juce::dontSendNotification);
    else
        box.setText (inputLabel (c) + " (offline)", juce::dontSendNotification);
}

juce::String errorOf (const juce::var& reply)
{
    const auto error = replyText (reply["error"]);
    return error.isNotEmpty() ? error : langText ("jawaban tidak terbaca", "unreadable reply");
}

// A channel named like an untouched input takes the application's name.
bool hasInputName (const juce::String& name)
{
    return name.startsWith ("CH ") || name.contains ("LINE") || name.contains ("INPUT");
}

juce::String appIcon (const juce::String& appName)
{
    return appName.containsIgnoreCase ("discord") || appName.containsIgnoreCase ("zoom") ? "chat" : "app";
}
} // namespace

void MainComponent::updateInputs()
{
    const auto names = deviceInputNames (deviceManager);
    const bool aggregateOpen = deviceManager.getAudioDeviceSetup().inputDeviceName == kAggregate;
    const std::map<int, juce::String> noLabels;
    // The labels belong to the combined device's inputs; on another device the same numbers are
    // other inputs, so an empty map stands in. Both are named objects, so the reference binds
    // without a copy.
    const auto& labels = aggregateOpen ? appInputNames : noLabels;

    for (auto* strip : strips)
    {
        strip->appNames.clear();
        for (const auto& app : apps)
            strip->appNames.add (app.second);
        strip->appNote = appListError;
        fillInputList (strip->inputCombo, names, labels, strip->appNames, strip->appNote);
        showSource (strip->inputCombo, strip->channel().params);
    }
}

void MainComponent::refreshAppList()
{
    // The client writes each request to the program; one that stopped reading is not sent more.
    if (appListPending)
        return;
    // Set before the request goes out, so that a reply arriving within the call could still clear
    // it.
    appListPending = true;
    juce::DynamicObject::Ptr request = new juce::DynamicObject();
    request->setProperty ("cmd", "list");
    capture.request (request, [safe = juce::Component::SafePointer<MainComponent> (this)] (const juce::var& reply) {
        if (auto* main = safe.getComponent())
        {
            // Cleared whatever the reply holds, or a single bad answer would stop all later
            // requests.
            main->appListPending = false;
            main->appListReplied (reply);
        }
    });
}

void MainComponent::appListReplied (const juce::var& reply)
{
    // Anything but a plain yes or no is no answer at all: what is listed stays.
    const auto& ok = reply["ok"];
    if (! ok.isBool())
        return;
    const bool succeeded = (bool) ok;
    const auto* entries = reply["apps"].getArray();
    if (succeeded && entries == nullptr)
        return;

    // Success yields an empty error, which differs from a stored one and so removes the old note
    // from the boxes.
    const auto error = succeeded ? juce::String() : replyText (reply["error"]);
    if (error != appListError)
    {
        appListError = error;
        if (error.isNotEmpty())
            setStatus ("Audio aplikasi tidak tersedia: " + error, Col::accent);
        updateInputs();
    }
    if (! succeeded)
        return;

    std::vector<std::pair<juce::String, juce::String>> listed;
    for (const auto& entry : *entries)
    {
        if (entry.getDynamicObject() == nullptr || ! (replyFlag (entry["isApp"]) || replyFlag (entry["playing"])))
            continue;
        const auto key = replyText (entry["key"]);
        if (key.isNotEmpty())
            listed.emplace_back (key, replyText (entry["name"]));
    }
    if (listed != apps)
    {
        apps = std::move (listed);
        updateInputs();
    }
}

void MainComponent::pickApp (ChannelStrip& strip, int k)
{
    if (k < 0 || k >= (int) apps.size())
        return;
    const auto key = apps[(size_t) k].first;
    const auto name = apps[(size_t) k].second;
    // Each key is held once, and the request below carries the whole list, because the device is
    // rebuilt from it: leaving out an earlier pick would drop its tap.
    if (std::none_of (tappedApps.begin(), tappedApps.end(), [&key] (const auto& app) { return app.first == key; }))
        tappedApps.emplace_back (key, name);

    // While the combined device is open, `hardwareInput` keeps the soundcard chosen before it;
    // otherwise the request would name the combined device as its own source.
    const auto input = deviceManager.getAudioDeviceSetup().inputDeviceName;
    if (input != kAggregate)
        hardwareInput = input;
    if (hardwareInput.isEmpty())
    {
        setStatus (T ("Pilih input soundcard dulu di SOUNDCARD & DRIVER."), Col::accent);
        updateInputs();
        return;
    }

    juce::Array<juce::var> picked;
    for (const auto& [appKey, appName] : tappedApps)
    {
        juce::DynamicObject::Ptr app = new juce::DynamicObject();
        app->setProperty ("key", appKey);
        app->setProperty ("name", appName);
        picked.add (juce::var (app.get()));
    }
    juce::DynamicObject::Ptr request = new juce::DynamicObject();
    request->setProperty ("cmd", "aggregate");
    request->setProperty ("input", hardwareInput);
    request->setProperty ("apps", picked);
    request->setProperty ("mute", true);
    // Both pointers are weak, as the answer may come after the strip or the whole component is
    // gone. A missing strip is passed on as null and the device is still opened.
    capture.request (request, [safe = juce::Component::SafePointer<MainComponent> (this),
                               target = juce::Component::SafePointer<ChannelStrip> (&strip), key = key, name = name] (const juce::var& reply) {
        if (auto* main = safe.getComponent())
            main->aggregateReplied (target.getComponent(), key, name, reply);
    });
    setStatus ("Menangkap audio " + name + T ("... (izinkan tangkapan audio bila diminta)"),
               Col::accent);
}

void MainComponent::aggregateReplied (ChannelStrip* strip, const juce::String& key, const juce::String& name,
                                      const juce::var& reply)
{
    const auto failed = [this, &name] (const juce::String& error) {
        setStatus (T ("Gagal menangkap ") + name + ": " + error, Col::red);
        updateInputs();
    };
    const auto* taps = reply["taps"].getArray();
    if (! replyFlag (reply["ok"]) || taps == nullptr)
        return failed (errorOf (reply));

    // The program has rebuilt the device with these taps; a tap that names no input pair of it
    // is left out.
    appInputNames.clear();
    int mine = -1;
    for (const auto& tap : *taps)
    {
        int offset = 0;
        const auto label = replyText (tap["name"]);
        if (tap.getDynamicObject() == nullptr || label.isEmpty() || ! replyWholeNumber (tap["offset"], 0, kLastTapOffset, offset))
            continue;
        // A tap at offset 2 named "Chat" labels inputs 2 and 3 as "Chat" and "Chat R"; the list
        // then shows "In 3 [Chat]", "In 4 [Chat R]" and "In 3/4 [Chat]".
        appInputNames[offset] = label;
        appInputNames[offset + 1] = label + " R";
        if (replyText (tap["key"]) == key)
            mine = offset;
    }

    // The new device is listed before it opens; only a device that then runs counts.
    rescanDeviceTypes (deviceManager);
    auto* device = deviceManager.getCurrentAudioDevice();
    const int setupBuffer = deviceManager.getAudioDeviceSetup().bufferSize;
    // The size is settled before the device is closed, as `device` must not be used after that:
    // first the set-up's value, then the running device's, then 128.
    const int buffer = setupBuffer > 0 ? setupBuffer : device != nullptr ? device->getCurrentBufferSizeSamples() : 128;
    // The program replaced an open aggregate by one of the same name: the manager would keep
    // the old one for an unchanged set-up, so it is closed first.
    if (deviceManager.getAudioDeviceSetup().inputDeviceName == kAggregate)
        deviceManager.closeAudioDevice();
    if (const auto error = switchDevice (deviceManager, deviceManager.getCurrentAudioDeviceType(), kAggregate, {}, buffer);
        error.isNotEmpty())
        return failed (error);
    // Tested after the switch, so the device is open for the other taps even when this application
    // is not among them.
    if (mine < 0)
        return failed (langText ("aplikasi tidak ada di Velmo Vorid Input", "the application is not in Velmo Vorid Input"));

    juce::String target = langText ("(channel sudah tidak ada)", "(the channel is gone)");
    // The list compares addresses without touching the object, so a strip that has left it is not
    // read.
    if (strip != nullptr && strips.contains (strip))
    {
        auto& channel = strip->channel();
        channel.params.setClamped (ch::inputCh, (float) mine);
        channel.params.setClamped (ch::inputStereo, 1.0f);
        if (hasInputName (channel.name))
            channel.name = name.toUpperCase().substring (0, kNameLength);
        if (channel.icon.isEmpty())
            channel.icon = appIcon (name);
        target = channel.name;
    }
    rebuildStrips();
    if (auto& hook = onModelChanged())
        hook();
    setStatus (name + " -> " + target + " (Velmo Vorid Input: soundcard + " + juce::String ((int) tappedApps.size())
                   + T (" aplikasi)."),
               Col::green);
}

} // namespace vx
