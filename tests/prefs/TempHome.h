#pragma once
// Points HOME and the XDG folders at a fresh temporary folder for one test and restores the
// environment afterwards. Every folder function reads the environment at each call, so the
// program's files land in the temporary folder only.
#include <juce_core/juce_core.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace vxtest
{
class TempHome
{
public:
    juce::File root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("vx-prefs-test-" + juce::Uuid().toString());

    TempHome()
    {
        root.createDirectory();
        set ("HOME", root.getChildFile ("home"));
        unset ("XDG_CONFIG_HOME");
        unset ("XDG_DATA_HOME");
        unset ("XDG_MUSIC_DIR");
    }
    ~TempHome()
    {
        for (auto it = saved.rbegin(); it != saved.rend(); ++it)
        {
            if (it->second)
                ::setenv (it->first.c_str(), it->second->c_str(), 1);
            else
                ::unsetenv (it->first.c_str());
        }
        root.deleteRecursively();
    }

    juce::File home() const { return root.getChildFile ("home"); }

    void set (const char* name, const juce::File& value) { set (name, value.getFullPathName()); }
    void set (const char* name, const juce::String& value)
    {
        remember (name);
        ::setenv (name, value.toRawUTF8(), 1);
    }
    void unset (const char* name)
    {
        remember (name);
        ::unsetenv (name);
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;

    void remember (const char* name)
    {
        const char* old = std::getenv (name);
        saved.emplace_back (name, old != nullptr ? std::optional<std::string> (old) : std::nullopt);
    }
};
} // namespace vxtest
