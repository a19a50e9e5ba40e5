#pragma once
// The user's preferences that do not belong to a project, the application's folders and the
// interface language. One process-wide object, filled once from "prefs.json" at first use and
// written back only by an explicit save.

#include <juce_core/juce_core.h>

#include <array>

namespace vx
{

struct Prefs
{
    int lang = 0;                    // 0 Indonesian, 1 English
    bool tooltips = true;
    int theme = 0;                   // 0..5 built-in themes, 6 the custom colours
    bool namesFollowHardware = true;
    juce::StringArray inNames;       // index = device input number - 1
    juce::StringArray outNames;
    juce::String recFolder;          // empty = recordingsDir's default folder
    bool retroOn = false;
    juce::StringArray favSounds;     // full paths
    bool padsInit = false;
    bool padsPinned = false;
    bool remoteOn = false;
    int remotePort = 8787;
    juce::String remotePin;          // replaced at load when shorter than four characters
    // Custom theme colours as ARGB: accent, secondary, background, panel, text.
    std::array<juce::uint32, 5> custom { 0xffffb020u, 0xffff9f43u, 0xff0b0d11u, 0xff12151bu,
                                         0xffd7dce4u };

    // The one object; its first use also loads prefs.json, once, even when two threads ask
    // first (a reader thread's texts go through the language preference too).
    static Prefs& get()
    {
        static Prefs& prefs = [] () -> Prefs& {
            static Prefs first;
            first.readFile();
            return first;
        }();
        return prefs;
    }

    // Fills the object from prefs.json.
    static void load() { get().readFile(); }
    void readFile();
    // Writes the object to prefs.json (mode 0600: it holds the remote's PIN). False when the
    // file could not be written; the previous file is then unchanged.
    bool save() const;

    // The load rules applied to this object, from the text of a prefs.json or its parsed form
    // (anything but an object gives the defaults).
    void loadFromText (const juce::String& json);
    void loadFromVar (const juce::var& parsed);
    // The prefs.json object, keys in file order.
    juce::var toVar() const;

    // $XDG_CONFIG_HOME/Velmo Digital Vorid/prefs.json; not created.
    static juce::File file();
    // A sub-folder of the user media folder, created if missing.
    static juce::File userDir (const juce::String& sub);
    // recFolder when it is a full path, else the media folder's "Recordings"; created if missing.
    juce::File recordingsDir() const;

    // The user's own name for a device channel (input number - 1, or an output), or empty when
    // the names follow the hardware or none was given: the one rule every view of channel names
    // shares.
    juce::String customChannelName (int index, bool output) const
    {
        const auto& names = output ? outNames : inNames;
        return namesFollowHardware ? juce::String() : names[index];
    }

    // Display names of the custom colours, index as in `custom`; empty outside 0..4.
    static const char* customName (int index)
    {
        static const char* const names[] = { "Aksen", "Sekunder", "Background", "Panel", "Teks" };
        return index >= 0 && index < 5 ? names[index] : "";
    }
};

// The interface language: VX_LANG when set (read once per process, any value of 0 or more is
// returned as it is), else the preference `lang`, read at every call. Callers compare it with
// 1 for English; it is never an index.
int currentLanguage();

// The forced language that VX_LANG's text gives: -1 when unset, else its leading integer as atoi
// reads it (0 for text without digits), limited to the range of int.
int forcedLanguageFrom (const char* envValue);

// $XDG_DATA_HOME/Velmo Digital Vorid (default ~/.local/share/...); not created.
juce::File appDataDir();

// The user's music folder ($XDG_MUSIC_DIR, else the desktop's music folder, else ~/Music) with
// "Velmo Vorid" below it; not created.
juce::File userMediaDir();

} // namespace vx
