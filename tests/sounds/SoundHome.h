#pragma once
// A test's own music folder: the sound library's folders land in a fresh temporary folder that
// is removed afterwards.
#include "prefs/TempHome.h"
#include "session/SoundLib.h"

namespace vxtest
{
struct SoundHome : TempHome
{
    SoundHome() { set ("XDG_MUSIC_DIR", root.getChildFile ("music")); }

    juce::File builtIn (const juce::String& name) const { return vx::SoundLib::builtInDir().getChildFile (name + ".wav"); }
    juce::File user (const juce::String& relativePath) const
    {
        const auto f = vx::SoundLib::userDir().getChildFile (relativePath);
        f.getParentDirectory().createDirectory();
        return f;
    }
};
} // namespace vxtest
