// The sound library's folders and list, the icons of sound files and the writing of the
// built-in sound files.
#include "session/SoundLib.h"

#include "session/Prefs.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace vx
{

namespace
{
juce::File createdFolder (const juce::File& f)
{
    f.createDirectory(); // a failure shows later, when the folder is used
    return f;
}

juce::File builtInFile (const SoundLib::Def& d) { return SoundLib::builtInDir().getChildFile (d.name + ".wav"); }

// Writes the sound as 24-bit stereo 48 kHz WAV into `file`, which must exist and be empty.
// True when every sample is on disk.
bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& sound)
{
    juce::WavAudioFormat wav;
    {
        auto stream = std::make_unique<juce::FileOutputStream> (file, 16384);
        if (! stream->openedOk())
            return false;
        // The writer owns the stream only when it is made.
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), SoundLib::kRate, 2, 24, {}, 0));
        if (writer == nullptr)
            return false;
        stream.release();
        if (! writer->writeFromAudioSampleBuffer (sound, 0, sound.getNumSamples()))
            return false;
    }
    // The writer fixes the header when it closes and cannot report a failed flush: read the
    // header back to know that the file is whole.
    std::unique_ptr<juce::AudioFormatReader> check (wav.createReaderFor (file.createInputStream().release(), true));
    if (check == nullptr || check->lengthInSamples != sound.getNumSamples() || check->numChannels != 2)
        return false;

    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
    const bool synced = fd >= 0 && ::fsync (fd) == 0;
    if (fd >= 0)
        ::close (fd);
    return synced;
}

bool renameWithoutReplacing (const char* from, const char* to)
{
    if (::renameat2 (AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return true;
    // File systems without the flag: a hard link fails as well when the name is taken.
    if ((errno == EINVAL || errno == ENOSYS) && ::link (from, to) == 0)
        return ::unlink (from), true;
    return false;
}

// Writes one missing built-in file. The sound goes to a temporary file in the same folder first
// and takes its name only when complete, and never replaces a file that appeared meanwhile: an
// interrupted start leaves no half-written sound behind that would then stay for good.
void writeBuiltIn (const SoundLib::Def& d, const juce::File& target)
{
    std::string temp = target.getParentDirectory().getChildFile ("." + target.getFileName() + ".partial-XXXXXX").getFullPathName().toStdString();
    const int fd = ::mkostemp (temp.data(), O_CLOEXEC);
    if (fd < 0)
        return;
    ::close (fd);

    const bool ok = writeWav (juce::File (juce::String::fromUTF8 (temp.c_str())), SoundLib::synth (d.name))
                    && renameWithoutReplacing (temp.c_str(), target.getFullPathName().toRawUTF8());
    if (! ok)
        ::unlink (temp.c_str());
}
} // namespace

juce::File SoundLib::builtInDir() { return createdFolder (Prefs::userDir ("Sounds").getChildFile ("Built-in")); }

juce::File SoundLib::userDir() { return createdFolder (Prefs::userDir ("Sounds").getChildFile ("User")); }

void SoundLib::ensureBuiltIns()
{
    for (const auto& d : builtIns())
        if (const auto file = builtInFile (d); ! file.existsAsFile())
            writeBuiltIn (d, file);
}

juce::Array<juce::File> SoundLib::all()
{
    juce::Array<juce::File> list;
    for (const auto& d : builtIns())
        if (const auto file = builtInFile (d); file.existsAsFile())
            list.add (file);

    // Extensions are matched ignoring case ("loud.WAV" is a sound): the toolkit's own wildcard
    // search follows the file system's case rule, which on Linux tells ".WAV" from ".wav".
    const auto patterns = juce::StringArray::fromTokens (kFilePattern, ";", "");
    juce::Array<juce::File> user;
    for (const auto& entry : juce::RangedDirectoryIterator (userDir(), true, "*", juce::File::findFiles))
    {
        const auto name = entry.getFile().getFileName();
        for (const auto& pattern : patterns)
            if (name.matchesWildcard (pattern, true))
            {
                user.add (entry.getFile());
                break;
            }
    }
    struct ByPathIgnoringCase
    {
        static int compareElements (const juce::File& a, const juce::File& b)
        {
            return a.getFullPathName().compareIgnoreCase (b.getFullPathName());
        }
    } order;
    user.sort (order, true);
    list.addArray (user);
    return list;
}

juce::String SoundLib::iconFor (const juce::File& file)
{
    const auto name = file.getFileNameWithoutExtension();
    for (const auto& d : builtIns())
        if (name == d.name)
            return d.icon;
    return "music";
}

} // namespace vx
