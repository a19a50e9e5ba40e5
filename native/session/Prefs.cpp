#include "session/Prefs.h"

#include "session/AtomicFile.h"
#include "session/JsonInput.h"
#include "session/SecureRandom.h"
#include "ui/Text.h"

#include <climits>
#include <cmath>
#include <cstdlib>

namespace vx
{

namespace
{
constexpr const char* kAppFolder = "Velmo Digital Vorid";
constexpr const char* kMediaFolder = "Velmo Vorid";

// An XDG base folder from the environment, read at every call so that a changed HOME or XDG_*
// takes effect at once. Unset, empty or relative values fall back to ~/<fallback>.
juce::File xdgFolder (const char* variable, const char* fallback)
{
    if (const char* value = std::getenv (variable))
    {
        const auto path = juce::String::fromUTF8 (value);
        if (juce::File::isAbsolutePath (path))
            return juce::File (path);
    }
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (fallback);
}

juce::File createdFolder (const juce::File& folder)
{
    folder.createDirectory();
    return folder;
}

void readStrings (const juce::var& from, juce::StringArray& into)
{
    into.clear();
    if (auto* array = from.getArray())
        for (const auto& element : *array)
            into.add (element.toString());
}

// A value as an integer by var's conversion, except for a double beyond the range of int, which
// that conversion leaves undefined: an infinity (the text 1e999) or NaN counts as missing, any
// other double is limited to the range of int.
int intFrom (const juce::var& value, int missing)
{
    if (! value.isDouble())
        return (int) value;
    const double d = value;
    return std::isfinite (d) ? (int) juce::jlimit ((double) INT_MIN, (double) INT_MAX, d) : missing;
}

juce::var stringsVar (const juce::StringArray& strings)
{
    juce::Array<juce::var> array;
    for (const auto& s : strings)
        array.add (s);
    return array;
}
} // namespace

juce::File appDataDir()
{
    return xdgFolder ("XDG_DATA_HOME", ".local/share").getChildFile (kAppFolder);
}

juce::File userMediaDir()
{
    if (const char* value = std::getenv ("XDG_MUSIC_DIR"))
    {
        const auto path = juce::String::fromUTF8 (value);
        if (juce::File::isAbsolutePath (path))
            return juce::File (path).getChildFile (kMediaFolder);
    }
    // JUCE reads the desktop's user-dirs.dirs and falls back to ~/Music.
    return juce::File::getSpecialLocation (juce::File::userMusicDirectory).getChildFile (kMediaFolder);
}

juce::File Prefs::file()
{
    return xdgFolder ("XDG_CONFIG_HOME", ".config").getChildFile (kAppFolder).getChildFile ("prefs.json");
}

juce::File Prefs::userDir (const juce::String& sub)
{
    return createdFolder (userMediaDir().getChildFile (sub));
}

juce::File Prefs::recordingsDir() const
{
    // Only a full path names a folder; a relative text (a hand-edited file) would otherwise land
    // wherever the program happened to be started.
    return createdFolder (juce::File::isAbsolutePath (recFolder)
                              ? juce::File (recFolder)
                              : userMediaDir().getChildFile ("Recordings"));
}

void Prefs::readFile()
{
    // A missing, unreadable or damaged file leaves the result void: all defaults.
    juce::var parsed;
    readJsonFileBounded (file(), parsed);
    loadFromVar (parsed);
}

void Prefs::loadFromText (const juce::String& json)
{
    juce::var parsed;
    parseJsonBounded (json, parsed);
    loadFromVar (parsed);
}

void Prefs::loadFromVar (const juce::var& parsed)
{
    if (auto* o = parsed.getDynamicObject())
    {
        auto value = [o] (const char* key, const juce::var& missing) {
            return o->hasProperty (key) ? o->getProperty (key) : missing;
        };
        lang = intFrom (value ("lang", 0), 0);
        tooltips = (bool) value ("tooltips", true);
        theme = intFrom (value ("theme", 0), 0);
        namesFollowHardware = (bool) value ("namesFollowHardware", true);
        readStrings (o->getProperty ("inNames"), inNames);
        readStrings (o->getProperty ("outNames"), outNames);
        recFolder = value ("recFolder", juce::String()).toString();
        retroOn = (bool) value ("retroOn", false);
        readStrings (o->getProperty ("favSounds"), favSounds);
        padsInit = (bool) value ("padsInit", false);
        padsPinned = (bool) value ("padsPinned", false);
        if (auto* colours = o->getProperty ("custom").getArray())
            for (int i = 0; i < juce::jmin (colours->size(), (int) custom.size()); ++i)
                custom[(size_t) i] = (juce::uint32) (*colours)[i].toString().getHexValue32();
        remoteOn = (bool) value ("remoteOn", false);
        remotePort = intFrom (value ("remotePort", 8787), 8787);
        remotePin = value ("remotePin", juce::String()).toString();
        if (remotePin.length() >= 4)
            return;
    }
    // The new PIN reaches prefs.json with the next save.
    remotePin = newRemotePin();
}

juce::var Prefs::toVar() const
{
    auto* o = new juce::DynamicObject();
    o->setProperty ("lang", lang);
    o->setProperty ("tooltips", tooltips);
    o->setProperty ("theme", theme);
    o->setProperty ("namesFollowHardware", namesFollowHardware);
    o->setProperty ("inNames", stringsVar (inNames));
    o->setProperty ("outNames", stringsVar (outNames));
    o->setProperty ("recFolder", recFolder);
    o->setProperty ("retroOn", retroOn);
    o->setProperty ("favSounds", stringsVar (favSounds));
    o->setProperty ("padsInit", padsInit);
    o->setProperty ("padsPinned", padsPinned);
    juce::Array<juce::var> colours;
    for (auto c : custom)
        colours.add (juce::String::toHexString (c));
    o->setProperty ("custom", colours);
    o->setProperty ("remoteOn", remoteOn);
    o->setProperty ("remotePort", remotePort);
    o->setProperty ("remotePin", remotePin);
    return juce::var (o);
}

bool Prefs::save() const
{
    const auto target = file();
    target.getParentDirectory().createDirectory();
    const auto text = juce::JSON::toString (toVar(), false).replace ("\r\n", "\n").replace ("\n", "\r\n");
    return writeFileAtomically (target, text, 0600);
}

int forcedLanguageFrom (const char* envValue)
{
    if (envValue == nullptr)
        return -1;
    // atoi's conversion, without its undefined result for numbers outside int.
    const long long v = std::strtoll (envValue, nullptr, 10);
    return (int) juce::jlimit ((long long) INT_MIN, (long long) INT_MAX, v);
}

int currentLanguage()
{
    static const int forced = forcedLanguageFrom (std::getenv ("VX_LANG"));
    return forced >= 0 ? forced : Prefs::get().lang;
}

namespace
{
// The interface texts follow the language from the start of every program that keeps these
// preferences; the text table itself knows nothing of them.
[[maybe_unused]] const bool languageHandedIn = (setLanguageSource (&currentLanguage), true);
} // namespace

} // namespace vx
