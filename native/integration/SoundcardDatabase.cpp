// GCC's sanitizer builds see libstdc++'s own regex compiler as reading a member before it is
// set (a false report inside <bits/std_function.h>); it must be off before any header.
#if defined(__GNUC__) && ! defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "integration/SoundcardDatabase.h"

#include "BinaryData.h"

namespace vx
{

std::vector<SoundcardInfo> parseSoundcards (const juce::String& json)
{
    std::vector<SoundcardInfo> out;
    const auto parsed = juce::JSON::parse (json);
    const auto* records = parsed.getArray();
    if (records == nullptr)
        return out;

    out.reserve ((size_t) records->size());
    for (const auto& r : *records)
    {
        SoundcardInfo info;
        info.id = r["id"].toString();
        info.brand = r["brand"].toString();
        info.model = r["model"].toString();
        info.kind = r["kind"].toString();
        info.conn = r["conn"].toString();
        info.io = r["io"].toString();
        info.mac = r["mac"].toString();
        info.win = r["win"].toString();
        info.drv = r["drv"].toString();
        info.url = r["url"].toString();
        info.maxSr = (int) r["maxSr"];
        if (const auto* tips = r["tips"].getArray())
            for (const auto& t : *tips)
                info.tips.add (t.toString());
        try
        {
            info.re = std::regex (r["re"].toString().toStdString(), std::regex::ECMAScript | std::regex::icase);
        }
        catch (const std::regex_error&)
        {
            // A broken pattern would recognise nothing, or the wrong thing: the record goes.
            continue;
        }
        out.push_back (std::move (info));
    }
    return out;
}

std::vector<SoundcardInfo> loadSoundcards()
{
    return parseSoundcards (juce::String::fromUTF8 (BinaryData::soundcards_json, BinaryData::soundcards_jsonSize));
}

const SoundcardInfo* matchSoundcard (const std::vector<SoundcardInfo>& database, const juce::String& deviceName)
{
    const auto name = deviceName.toStdString();
    for (const auto& record : database)
    {
        try
        {
            if (std::regex_search (name, record.re))
                return &record;
        }
        catch (const std::regex_error&)
        {
            // A name the search cannot finish on (too long, too complex) is not that device.
        }
    }
    return nullptr;
}

} // namespace vx
