#pragma once
// A fresh folder that holds HOME, TMPDIR and the XDG folders of one self-test run, without a
// display. Each test case runs as a process of its own, so the environment is changed for the
// rest of the process.
#include <juce_core/juce_core.h>

#include <cstdlib>

namespace vxtest
{
struct RunFolder
{
    juce::File root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("vxtest-selftest-" + juce::Uuid().toString());
    juce::File tmp = root.getChildFile ("tmp");
    juce::File data = root.getChildFile ("data");

    RunFolder()
    {
        tmp.createDirectory();
        setenv ("HOME", root.getChildFile ("home").getFullPathName().toRawUTF8(), 1);
        setenv ("TMPDIR", tmp.getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_CONFIG_HOME", root.getChildFile ("config").getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_DATA_HOME", data.getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_CACHE_HOME", root.getChildFile ("cache").getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_STATE_HOME", root.getChildFile ("state").getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_MUSIC_DIR", root.getChildFile ("music").getFullPathName().toRawUTF8(), 1);
        // The web remote check reads through JUCE's own HTTP client, which sends every request
        // to a proxy named here, loopback ones too.
        for (const char* name : { "XDG_RUNTIME_DIR", "DISPLAY", "WAYLAND_DISPLAY", "VX_LANG", "http_proxy", "HTTP_PROXY",
                                  "VX_SELFTEST_REMOTE_PIN" })
            unsetenv (name);
    }
    ~RunFolder() { root.deleteRecursively(); }

    // What an interrupted run leaves behind: a damaged pad file and a multitrack folder with
    // an extra take in it.
    void plantLeftovers() const
    {
        tmp.getChildFile ("vx-pad-test.wav").replaceWithText ("not a sound file");
        const auto folder = tmp.getChildFile ("vx-multitrack-test");
        folder.createDirectory();
        folder.getChildFile ("03 OLD TAKE.wav").replaceWithText ("RIFF");
        folder.getChildFile ("01 MIC INPUT 1.wav").replaceWithText ("RIFF");
    }

    juce::StringArray leftovers() const
    {
        juce::StringArray names;
        for (const auto& f : tmp.findChildFiles (juce::File::findFilesAndDirectories, false, "vx-*"))
            names.add (f.getFileName());
        return names;
    }
};

} // namespace vxtest
