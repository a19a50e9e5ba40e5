/*
 * Turns the ALSA card files into a map from pcm name to channel counts and sample rate. Control
 * runs in one line through readDeviceFacts: deviceFactsRoot picks the folder, deviceFactsReport
 * walks cards, pcms and subdevices into a JSON-shaped tree, and parseDeviceFacts flattens the text
 * of that tree into the map. A file that cannot be opened reads as empty text, which ends up as
 * zeros rather than an error. The root override is the one piece of shared state and is reached
 * under its lock.
 */
#include "integration/DeviceFacts.h"

#include <cstdlib>
#include <mutex>

namespace vx
{

namespace
{
// Guards rootSetting, since the facts may be read on a background thread while another thread sets
// the root.
std::mutex rootLock;
std::optional<juce::File> rootSetting;

// Files of /proc stay small; a fixture or a strange kernel gets no more than this read.
constexpr int kMaxFileBytes = 64 * 1024;
constexpr int kMaxCards = 64;
constexpr int kMaxPcms = 64;

juce::String readSmall (const juce::File& file)
{
    juce::FileInputStream in (file);
    if (! in.openedOk())
        return {};
    // The block grows to what was actually read, so nothing here depends on the reported file
    // size, which is 0 for files of /proc.
    juce::MemoryBlock bytes;
    in.readIntoMemoryBlock (bytes, kMaxFileBytes);
    return juce::String::fromUTF8 ((const char*) bytes.getData(), (int) bytes.getSize());
}

// "key: value" of a line of a card file, empty when the file has no such line.
juce::String field (const juce::String& text, const juce::String& key)
{
    // The key must start the line, leading blanks aside, and the first match wins. For "rate:
    // 48000 (48000/1)" and key "rate" the result is "48000 (48000/1)", from which getIntValue
    // later takes 48000.
    for (const auto& line : juce::StringArray::fromLines (text))
        if (line.trimStart().startsWith (key + ":"))
            return line.fromFirstOccurrenceOf (":", false, false).trim();
    return {};
}

struct Stream
{
    int channels = 0;
    int rate = 0;
};

// What the open substream folders of one direction of a pcm report: the most channels and the rate.
Stream openStream (const juce::Array<juce::File>& subs)
{
    Stream s;
    for (const auto& sub : subs)
    {
        // A closed substream has no rate or channels line, so both fields come back empty, count
        // as 0 and leave the result unchanged.
        const auto params = readSmall (sub.getChildFile ("hw_params"));
        const auto rate = field (params, "rate").getIntValue();
        if (rate > 0)
            s.rate = rate;
        s.channels = juce::jmax (s.channels, field (params, "channels").getIntValue());
    }
    return s;
}

juce::Array<juce::File> subsOf (const juce::File& pcmDir)
{
    return pcmDir.findChildFiles (juce::File::findDirectories, false, "sub*");
}

// The largest "Channels:" of a USB card's stream file section ("Playback:" or "Capture:").
int streamChannels (const juce::String& streamText, const juce::String& section)
{
    int most = 0;
    bool inside = false;
    for (const auto& line : juce::StringArray::fromLines (streamText))
    {
        // A section header switches `inside` on or off, so Channels lines of the other direction
        // are ignored. A Playback section listing 2 and then 4 channels gives 4.
        const auto t = line.trim();
        if (t == "Playback:" || t == "Capture:")
            inside = t == section + ":";
        else if (inside && t.startsWith ("Channels:"))
            most = juce::jmax (most, t.fromFirstOccurrenceOf (":", false, false).getIntValue());
    }
    return most;
}

juce::var item (const juce::String& name, int inputs, int outputs, int rate)
{
    // The var made from this pointer takes shared ownership, so the object needs no delete.
    auto* o = new juce::DynamicObject();
    o->setProperty ("_name", name);
    o->setProperty ("coreaudio_device_input", inputs);
    o->setProperty ("coreaudio_device_output", outputs);
    o->setProperty ("coreaudio_device_srate", rate);
    return juce::var (o);
}

int wholeOf (const juce::var& v)
{
    // Numbers are cast, anything else goes through its text: "48000" gives 48000, and a missing
    // value has empty text and gives 0.
    return v.isInt() || v.isInt64() || v.isDouble() ? (int) v : v.toString().getIntValue();
}
} // namespace

juce::File deviceFactsRoot()
{
    {
        const std::lock_guard<std::mutex> guard (rootLock);
        if (rootSetting.has_value())
            return *rootSetting;
    }
    // A relative path in the variable is ignored and the default folder is used instead.
    if (const char* env = std::getenv ("VX_ASOUND_ROOT"); env != nullptr && juce::File::isAbsolutePath (env))
        return juce::File (env);
    return juce::File ("/proc/asound");
}

void setDeviceFactsRoot (std::optional<juce::File> root)
{
    const std::lock_guard<std::mutex> guard (rootLock);
    rootSetting = std::move (root);
}

juce::var deviceFactsReport (const juce::File& root)
{
    juce::Array<juce::var> items;

    // "  1 [USB            ]: USB-Audio - Scarlett 2i2 USB": number, id, driver, short name.
    int cards = 0;
    for (const auto& line : juce::StringArray::fromLines (readSmall (root.getChildFile ("cards"))))
    {
        const auto t = line.trim();
        // The order of the tests matters: the counter goes up just for lines already recognised as
        // a card's first line, so the second, descriptive line of an entry does not use up the
        // limit.
        if (t.isEmpty() || ! juce::CharacterFunctions::isDigit (t[0]) || ! t.contains ("]:") || ++cards > kMaxCards)
            continue;
        const int number = t.getIntValue();
        const auto id = t.fromFirstOccurrenceOf ("[", false, false).upToFirstOccurrenceOf ("]", false, false).trim();
        // For "1 [USB ]: USB-Audio - Scarlett 2i2 USB" this leaves "Scarlett 2i2 USB". Without a "
        // - " the name is empty, and the id or the number takes its place.
        auto cardName = t.fromFirstOccurrenceOf ("]:", false, false).fromFirstOccurrenceOf (" - ", false, false).trim();
        if (cardName.isEmpty())
            cardName = id.isNotEmpty() ? id : juce::String (number);

        const auto card = root.getChildFile ("card" + juce::String (number));
        // Pcm numbers may have gaps, so a missing number is skipped and does not end the search.
        for (int pcm = 0; pcm < kMaxPcms; ++pcm)
        {
            const auto playback = card.getChildFile ("pcm" + juce::String (pcm) + "p");
            const auto capture = card.getChildFile ("pcm" + juce::String (pcm) + "c");
            if (! playback.isDirectory() && ! capture.isDirectory())
                continue;
            // The device type names a pcm after its playback side's info when it has one.
            const auto named = playback.isDirectory() ? playback : capture;
            const auto info = readSmall (named.getChildFile ("info"));
            const auto pcmName = cardName + ", " + field (info, "name");
            const int subdevices = field (info, "subdevices_count").getIntValue();

            // A missing info file gives 0 and is handled like a pcm with a single subdevice.
            if (subdevices <= 1)
            {
                const auto out = openStream (subsOf (playback));
                const auto in = openStream (subsOf (capture));
                const auto streams = readSmall (card.getChildFile ("stream" + juce::String (pcm)));
                // An open stream's real channel count wins over the largest one the stream file
                // offers. A direction without a folder stays 0, so a playback-only pcm never shows
                // inputs.
                const int outputs = out.channels > 0 ? out.channels : (playback.isDirectory() ? streamChannels (streams, "Playback") : 0);
                const int inputs = in.channels > 0 ? in.channels : (capture.isDirectory() ? streamChannels (streams, "Capture") : 0);
                // The playback rate goes first and the capture rate fills in; with neither side
                // open the rate is 0.
                items.add (item (pcmName, inputs, outputs, out.rate > 0 ? out.rate : in.rate));
                continue;
            }
            // A pcm of several subdevices is listed once per subdevice, "<name> {<subname>}".
            for (int sub = 0; sub < juce::jmin (subdevices, kMaxPcms); ++sub)
            {
                const auto subFolder = "sub" + juce::String (sub);
                const auto subName = field (readSmall (named.getChildFile (subFolder).getChildFile ("info")), "subname");
                // Subdevices get their counts from open streams alone, so a closed one is listed
                // with 0 channels. A folder that does not exist reads the same way.
                const auto out = openStream ({ playback.getChildFile (subFolder) });
                const auto in = openStream ({ capture.getChildFile (subFolder) });
                items.add (item (pcmName + " {" + subName + "}", in.channels, out.channels, out.rate > 0 ? out.rate : in.rate));
            }
        }
    }

    auto* group = new juce::DynamicObject();
    group->setProperty ("_items", items);
    auto* report = new juce::DynamicObject();
    report->setProperty ("SPAudioDataType", juce::Array<juce::var> { juce::var (group) });
    return juce::var (report);
}

DeviceFactsMap parseDeviceFacts (const juce::String& report)
{
    DeviceFactsMap facts;
    const auto parsed = juce::JSON::parse (report);
    // Text that is not valid JSON parses to a void value, whose members are void too, so this is
    // null and the map stays empty.
    const auto* groups = parsed["SPAudioDataType"].getArray();
    if (groups == nullptr)
        return facts;
    for (const auto& g : *groups)
        if (const auto* items = g["_items"].getArray())
            for (const auto& i : *items)
            {
                if (i.getDynamicObject() == nullptr)
                    continue;
                facts[i["_name"].toString()] = { wholeOf (i["coreaudio_device_input"]), wholeOf (i["coreaudio_device_output"]),
                                                 wholeOf (i["coreaudio_device_srate"]) };
            }
    return facts;
}

DeviceFactsMap readDeviceFacts()
{
    // The tree goes through text so that the system's report takes the same parser as any other
    // report text.
    return parseDeviceFacts (juce::JSON::toString (deviceFactsReport (deviceFactsRoot()), true));
}

} // namespace vx
