// The built-in sound files, the library's folders and list, and the icons of sound files.
#include "SoundHome.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>

using vx::SoundLib;

namespace
{
// The stream is released into createReaderFor(), and the final true makes JUCE delete it when the
// file is not a readable WAV. The result is then null and nothing leaks, so callers can test for
// null.
std::unique_ptr<juce::AudioFormatReader> wavReader (const juce::File& f)
{
    juce::WavAudioFormat wav;
    return std::unique_ptr<juce::AudioFormatReader> (wav.createReaderFor (f.createInputStream().release(), true));
}

// A file that cannot be read gives an empty block, which then differs from the bytes expected.
juce::MemoryBlock bytesOf (const juce::File& f)
{
    juce::MemoryBlock b;
    f.loadFileAsData (b);
    return b;
}

// Keeps the order of the list, so it can be used to check sorting, and makes the paths independent
// of where the test's folder lies.
juce::StringArray namesIn (const juce::Array<juce::File>& files, const juce::File& root)
{
    juce::StringArray names;
    for (const auto& f : files)
        names.add (f.getRelativePathFrom (root));
    return names;
}
} // namespace

TEST (BuiltInFiles, FirstRunWritesAll23As24BitStereo48kThatReadBackLoud)
{
    vxtest::SoundHome home;
    SoundLib::ensureBuiltIns();

    const auto dir = SoundLib::builtInDir();
    EXPECT_EQ (dir, home.root.getChildFile ("music/Velmo Vorid/Sounds/Built-in"));
    // Nothing but the sounds: no temporary files left behind.
    EXPECT_EQ (dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 23);
    // The same count again, this time with hidden files included. As both counts are 23, no dot
    // file can be lying beside the sounds.
    EXPECT_EQ (dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 23);

    for (const auto& d : SoundLib::builtIns())
    {
        auto r = wavReader (home.builtIn (d.name));
        ASSERT_NE (r, nullptr) << d.name;
        EXPECT_EQ (r->sampleRate, 48000.0);
        EXPECT_EQ (r->numChannels, 2u);
        EXPECT_EQ (r->bitsPerSample, 24u);
        EXPECT_FALSE (r->usesFloatingPointData);
        // The length follows from the table's seconds at 48 kHz: 1.9 seconds, for example, make
        // 91200 frames.
        EXPECT_EQ (r->lengthInSamples, (juce::int64) (48000.0 * d.seconds)) << d.name;

        juce::AudioBuffer<float> b (2, (int) r->lengthInSamples);
        r->read (&b, 0, b.getNumSamples(), 0, true, true);
        EXPECT_GT (b.getMagnitude (0, b.getNumSamples()), 0.5f) << d.name;
        // The peak alone could come from a single click, so the average level of the left channel
        // has to be above -45 dB too.
        EXPECT_GT (juce::Decibels::gainToDecibels (b.getRMSLevel (0, 0, b.getNumSamples())), -45.0f) << d.name;
        // 24-bit quantisation of the synthesised sound.
        const auto s = SoundLib::synth (d.name);
        // Checks every 101st sample of the right channel against a fresh synthesis. One 24-bit
        // step is 1/8388608, so the file may differ by two steps at most. The match also requires
        // synth() to give the same sound each time.
        for (int i = 0; i < b.getNumSamples(); i += 101)
            ASSERT_NEAR (b.getSample (1, i), s.getSample (1, i), 2.0f / 8388608.0f) << d.name << " at " << i;
    }
}

TEST (BuiltInFiles, AMissingFileIsRecreatedIdenticallyAndNoOtherIsTouched)
{
    vxtest::SoundHome home;
    SoundLib::ensureBuiltIns();
    const auto snare = home.builtIn ("Snare");
    // The bytes are kept before the file is deleted, so the recreated file has to match in header
    // and samples alike.
    const auto before = bytesOf (snare);
    ASSERT_TRUE (snare.deleteFile());

    // A user's own file in a built-in's place is never read or rewritten.
    const auto kick = home.builtIn ("Kick");
    ASSERT_TRUE (kick.replaceWithText ("my own kick"));
    const auto untouched = home.builtIn ("Gong");
    const auto old = juce::Time (2020, 0, 1, 0, 0);
    // An old modification time makes a rewrite visible even if it wrote the same bytes. Months
    // count from 0 in juce::Time, so this is the first of January.
    ASSERT_TRUE (untouched.setLastModificationTime (old));

    SoundLib::ensureBuiltIns();
    EXPECT_EQ (bytesOf (snare), before);
    EXPECT_EQ (kick.loadFileAsString(), "my own kick");
    EXPECT_EQ (untouched.getLastModificationTime(), old);
}

TEST (BuiltInFiles, AFolderInTheWayMakesOnlyThatSoundFailSilently)
{
    vxtest::SoundHome home;
    // A folder with the sound's file name blocks the write for that one sound. The call reports
    // nothing, so the test can only look at what is on disk afterwards.
    ASSERT_TRUE (home.builtIn ("Gong").createDirectory());
    SoundLib::ensureBuiltIns();

    EXPECT_TRUE (home.builtIn ("Gong").isDirectory());
    for (const auto& d : SoundLib::builtIns())
    {
        if (d.name != "Gong")
        {
            EXPECT_TRUE (home.builtIn (d.name).existsAsFile()) << d.name;
        }
    }
    // The failed sound leaves no temporary file either.
    EXPECT_EQ (SoundLib::builtInDir().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 23);
    // The folder contains 23 entries, but one of them is the Gong folder. The list takes files
    // only, hence 22.
    EXPECT_EQ (SoundLib::all().size(), 22);
}

TEST (BuiltInFiles, AHalfWrittenTemporaryFileFromAnInterruptedStartIsNeverTakenForASound)
{
    // Only complete files take a sound's name; an older temporary file is not listed.
    vxtest::SoundHome home;
    // The leftover is in place before the first call, as after a start that was cut short. Its
    // name ends in something other than .wav, so the list passes over it, and its four bytes could
    // not be read as a sound.
    const auto stale = SoundLib::builtInDir().getChildFile (".Kick.wav.partial-abc123");
    ASSERT_TRUE (stale.replaceWithText ("RIFF"));
    SoundLib::ensureBuiltIns();
    EXPECT_NE (wavReader (home.builtIn ("Kick")), nullptr);
    EXPECT_FALSE (SoundLib::all().contains (stale));
}

TEST (SoundLibrary, ListsExistingBuiltInsInTableOrderThenUserFilesSortedIgnoringCase)
{
    vxtest::SoundHome home;
    // Listing creates nothing: in a new home the list is empty until ensureBuiltIns() has run.
    EXPECT_TRUE (SoundLib::all().isEmpty());

    SoundLib::ensureBuiltIns();
    // With one of the 23 deleted, 22 built-ins remain. Of the 14 user names that follow,
    // "notes.txt", "wav" and "old.wav.txt" do not count, which leaves 11.
    ASSERT_TRUE (home.builtIn ("Tada").deleteFile());
    // Extensions count in any case; other names, folders and names that only contain an
    // extension do not.
    for (const char* user : { "b.wav", "A.mp3", "sub/c.flac", "Sub2/deeper/Kick.ogg", "a2.aiff", "x.aif", "y.m4a",
                              "notes.txt", "loud.WAV", "Clap.wav", "sub/Take.Flac", "Mix.MP3", "wav", "old.wav.txt" })
        ASSERT_TRUE (home.user (user).replaceWithText ("x"));
    // Folders whose own names end in a sound extension must not be listed as sounds.
    home.user ("folder.wav").createDirectory();
    home.user ("FOLDER.OGG").createDirectory();

    const auto list = SoundLib::all();
    ASSERT_EQ (list.size(), 22 + 11);
    // The index i walks the list and row walks the table. At the deleted Tada only row moves on,
    // so the sounds after it are still compared with their own table entries.
    for (int i = 0, row = 0; i < 22; ++i, ++row)
    {
        if (SoundLib::builtIns()[row].name == "Tada")
            ++row;
        EXPECT_EQ (list[i], home.builtIn (SoundLib::builtIns()[row].name));
    }
    juce::Array<juce::File> user;
    for (int i = 22; i < list.size(); ++i)
        user.add (list[i]);
    // Sorting uses the relative path without regard to case. "A.mp3" comes before "a2.aiff"
    // because a dot sorts before a digit, and "sub/" comes before "Sub2/" because a slash does
    // too.
    EXPECT_EQ (namesIn (user, SoundLib::userDir()),
               juce::StringArray ({ "A.mp3", "a2.aiff", "b.wav", "Clap.wav", "loud.WAV", "Mix.MP3", "sub/c.flac",
                                    "sub/Take.Flac", "Sub2/deeper/Kick.ogg", "x.aif", "y.m4a" }));
}

TEST (SoundLibrary, IconsComeFromTheBuiltInWithTheExactSameName)
{
    struct Case { const char* file; const char* icon; };
    // Only the last extension is removed, and the rest must equal a built-in's name, case and
    // spaces included. "Hi-Hat.ogg" matches, while "Hi-Hat.x.wav" leaves "Hi-Hat.x" and "Sad
    // Trombone .wav" keeps its trailing space, so both get the music icon. The paths need not
    // exist, as only the name counts.
    const Case cases[] = {
        { "/any/where/Clap.wav", "clap" }, { "/u/clap.wav", "music" }, { "/u/Kick.mp3", "kick" },
        { "/u/Ba Dum Tss.flac", "drumroll" }, { "/u/Drum Roll", "drumroll" }, { "/u/Hi-Hat.x.wav", "music" },
        { "/u/Hi-Hat.ogg", "hihat" }, { "/u/Sad Trombone .wav", "music" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (SoundLib::iconFor (juce::File (c.file)), c.icon) << c.file;
}
