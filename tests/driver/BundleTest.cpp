// The two bundles as the build lays them out, what each library exports, what the driver reads
// from its own bundle, and the delayed work that must not outlive the library.
#include "driver/DriverFixture.h"

#include <dlfcn.h>
#include <elf.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

using namespace vxtest;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Checks the driver bundles as files on disk and then as loaded libraries. The helpers read a
// whole file into memory and search it there, so layout, plist values and exported names are
// tested without running the driver. An unreadable file reads as an empty string, which
// plistString reports as <missing> and exportedSymbols as <unreadable>. The later tests talk to
// the driver through the fixture's host; those that need a damaged bundle alter a temporary copy
// first and load it afterwards.
std::string readFile (const fs::path& p)
{
    std::ifstream in (p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The <string> after <key>key</key>, or "<missing>".
std::string plistString (const std::string& plist, const std::string& key)
{
    const auto k = plist.find ("<key>" + key + "</key>");
    if (k == std::string::npos)
        return "<missing>";
    // This is a plain text search from the key onwards, so the key's value has to be a string
    // element. 8 is the length of the opening tag: with the tag at 0 and the closing one at 11,
    // three characters are taken from position 8.
    const auto open = plist.find ("<string>", k);
    const auto close = plist.find ("</string>", open);
    return plist.substr (open + 8, close - open - 8);
}

// Names of the symbols a shared library defines for others (its dynamic symbol table).
std::set<std::string> exportedSymbols (const std::string& library)
{
    const std::string image = readFile (library);
    std::set<std::string> names;
    // A file too short for an ELF header gives a name that no expected set contains, so the
    // comparison fails with a readable reason.
    if (image.size() < sizeof (Elf64_Ehdr))
        return { "<unreadable>" };
    const auto* base = reinterpret_cast<const unsigned char*> (image.data());
    const auto* eh = reinterpret_cast<const Elf64_Ehdr*> (base);
    const auto* sections = reinterpret_cast<const Elf64_Shdr*> (base + eh->e_shoff);
    for (int i = 0; i < eh->e_shnum; ++i)
    {
        if (sections[i].sh_type != SHT_DYNSYM)
            continue;
        // For a symbol table, sh_link is the index of the section holding its names; st_name is an
        // offset into that section.
        const auto& strtab = sections[sections[i].sh_link];
        const auto* syms = reinterpret_cast<const Elf64_Sym*> (base + sections[i].sh_offset);
        const size_t count = sections[i].sh_size / sizeof (Elf64_Sym);
        for (size_t s = 0; s < count; ++s)
        {
            const int binding = ELF64_ST_BIND (syms[s].st_info);
            // Undefined entries are imports, and the empty first entry of each table is one of
            // them too. Local symbols cannot be used from outside; weak ones can, so they are
            // kept.
            if (syms[s].st_shndx == SHN_UNDEF || binding == STB_LOCAL)
                continue;
            names.insert (reinterpret_cast<const char*> (base + strtab.sh_offset + syms[s].st_name));
        }
    }
    return names;
}

// A copy of the Out bundle in a fresh folder, to be damaged by the test.
struct BundleCopy
{
    fs::path root;
    fs::path bundle;

    BundleCopy()
    {
        // The process id separates test programs running at the same time, and the counter
        // separates copies within one process.
        root = fs::temp_directory_path() / ("vx-driver-" + std::to_string (getpid()) + "-" + std::to_string (counter()++));
        fs::create_directories (root);
        bundle = root / "VelmoMixerOut.driver";
        fs::copy (bundledDriver ("VelmoMixerOut"), bundle, fs::copy_options::recursive);
    }
    ~BundleCopy()
    {
        // The overload with an error code does not throw, so a folder that cannot be removed does
        // not end the test program from a destructor.
        std::error_code ec;
        fs::remove_all (root, ec);
    }
    void replaceInPlist (const std::string& from, const std::string& to)
    {
        const fs::path p = bundle / "Contents" / "Info.plist";
        std::string text = readFile (p);
        const auto at = text.find (from);
        // If the text is absent, this records the failure and leaves only this helper; the calling
        // test goes on. Only the first occurrence is replaced.
        ASSERT_NE (at, std::string::npos) << from;
        text.replace (at, from.size(), to);
        // The stream is a temporary, so the file is written out and closed at the end of this
        // statement, before a test loads the bundle.
        std::ofstream (p, std::ios::binary | std::ios::trunc) << text;
    }
    static int& counter()
    {
        static int n = 0;
        return n;
    }
};

} // namespace

TEST (DriverBundles, BothBundlesAreLaidOutInTheBuildAndBesideTheProgram)
{
    struct Expected
    {
        const char* name;
        const char* identifier;
    };
    const Expected bundles[] = { { "VelmoMixerOut", "com.velmo.riredudedade.driver.out" },
                                 { "VelmoMixerMusic", "com.velmo.riredudedade.driver.music" } };
    for (const auto& folder : { std::string (VXTEST_BUILD_DRIVERS), std::string (VXTEST_BUNDLED_DRIVERS) })
    {
        for (const auto& b : bundles)
        {
            const fs::path bundle = fs::path (folder) / (std::string (b.name) + ".driver");
            SCOPED_TRACE (bundle.string());
            ASSERT_TRUE (fs::is_directory (bundle));
            EXPECT_TRUE (fs::is_regular_file (bundle / "Contents" / "MacOS" / b.name));
            const std::string icon = readFile (bundle / "Contents" / "Resources" / "VelmoMixer.icns");
            // An icns file begins with an 8 byte header, four for the mark and four for the
            // length, so a valid icon must be longer than that.
            ASSERT_GT (icon.size(), 8u);
            EXPECT_EQ (icon.substr (0, 4), "icns");
            const std::string plist = readFile (bundle / "Contents" / "Info.plist");
            EXPECT_EQ (plistString (plist, "CFBundleIdentifier"), b.identifier);
            EXPECT_EQ (plistString (plist, "CFBundleExecutable"), b.name);
            EXPECT_NE (plistString (plist, "CFBundleVersion"), "<missing>");
            EXPECT_FALSE (plistString (plist, "CFBundleVersion").empty());
            EXPECT_NE (plistString (plist, "CFBundleShortVersionString"), "<missing>");
            EXPECT_NE (plist.find ("<string>VelmoMixer_Create</string>"), std::string::npos);
            EXPECT_NE (plist.find ("<key>6A0E54C2-3B1F-4D8A-9E27-5F04C1B8D913</key>"), std::string::npos)
                << "the factory is registered for the plug-in type";
            // The sets must be equal, so one additional exported symbol fails the test just as a
            // missing factory does.
            EXPECT_EQ (exportedSymbols ((bundle / "Contents" / "MacOS" / b.name).string()),
                       std::set<std::string> ({ "VelmoMixer_Create" }));
        }
    }
}

TEST_F (DriverTest, FirmwareVersionAndIconComeFromTheDriversOwnBundle)
{
    const std::string plist = readFile (fs::path (bundledDriver ("VelmoMixerOut")) / "Contents" / "Info.plist");
    EXPECT_EQ (host->text (kBox, sel ("fwvn")), plistString (plist, "CFBundleShortVersionString"));
    const std::string url = host->text (kDevice, sel ("icon"));
    // The expected path is made canonical because the driver reports its location with links and
    // relative parts resolved.
    const std::string expected = "file://" + fs::canonical (bundledDriver ("VelmoMixerOut")).string()
                               + "/Contents/Resources/VelmoMixer.icns";
    EXPECT_EQ (url, expected);
    EXPECT_EQ (host->text (kMirror, sel ("icon")), expected);
}

TEST_F (DriverTest, AMissingIconOrVersionIsAnErrorThatLeavesTheBufferAlone)
{
    BundleCopy noIcon;
    fs::remove (noIcon.bundle / "Contents" / "Resources" / "VelmoMixer.icns");
    load (noIcon.bundle.string());
    // A recognisable value that is only compared and not dereferenced. If a failing read wrote
    // anything to the buffer, even null, the comparison would show it.
    Ref untouched = reinterpret_cast<Ref> (uintptr_t (0x1234));
    Ref r = untouched;
    EXPECT_EQ (fourCCText (host->get (kDevice, sel ("icon"), &r, sizeof r, nullptr)), "what");
    EXPECT_EQ (r, untouched);
    // Only the damaged property may fail: the version is still readable without the icon, and
    // further down the icon without the version.
    EXPECT_NE (host->text (kBox, sel ("fwvn")), "<error>");

    BundleCopy noVersion;
    // Renaming the key makes the version missing while the rest of the plist stays as it was.
    noVersion.replaceInPlist ("<key>CFBundleShortVersionString</key>", "<key>SomethingElse</key>");
    load (noVersion.bundle.string());
    EXPECT_EQ (fourCCText (host->get (kBox, sel ("fwvn"), &r, sizeof r, nullptr)), "what");
    EXPECT_EQ (r, untouched);
    EXPECT_NE (host->text (kDevice, sel ("icon")), "<error>");

    // A bundle that carries another identifier is not the driver's bundle.
    BundleCopy otherId;
    // The icon and the version are both still present in this copy, so the two errors come from
    // the identifier alone.
    otherId.replaceInPlist ("com.velmo.riredudedade.driver.out", "com.example.other");
    load (otherId.bundle.string());
    EXPECT_EQ (fourCCText (host->get (kBox, sel ("fwvn"), &r, sizeof r, nullptr)), "what");
    EXPECT_EQ (fourCCText (host->get (kDevice, sel ("icon"), &r, sizeof r, nullptr)), "what");
}

TEST_F (DriverTest, IdentifyIsAnnouncedTwoSecondsLaterFromTheQueue)
{
    // Two bytes are the wrong size for this 32 bit value. The single notification counted at the
    // end also shows that the refused call scheduled nothing.
    EXPECT_EQ (fourCCText (host->set (kBox, sel ("iden"), "ab", 2)), "!siz");
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ (host->setValue (kBox, sel ("iden"), uint32_t (1)), kNoError);
    EXPECT_TRUE (host->notifications().empty());
    EXPECT_EQ (host->u32 (kBox, sel ("iden")), 0u) << "nothing is stored";
    ASSERT_TRUE (host->waitForNotification (kBox, sel ("iden"), 4000ms));
    // The clock starts before the property is set, so a delay of two seconds cannot measure less
    // than that; the bound leaves 100 ms of tolerance.
    EXPECT_GE (std::chrono::steady_clock::now() - started, 1900ms);
    const auto n = host->notifications();
    ASSERT_EQ (n.size(), 1u);
    EXPECT_EQ (n[0].object, ObjectID (kBox));
    // The notice must come from another thread, not from within the call that set the property.
    EXPECT_NE (n[0].thread, std::this_thread::get_id());
}

TEST_F (DriverTest, DelayedWorkNeverRunsAfterTheLibraryIsUnloaded)
{
    const std::string library = libraryOf (bundledDriver ("VelmoMixerOut"));
    ASSERT_EQ (host->setValue (kBox, sel ("iden"), uint32_t (1)), kNoError);
    const auto started = std::chrono::steady_clock::now();
    host->unload();
    EXPECT_LT (std::chrono::steady_clock::now() - started, 1000ms) << "unloading does not wait for the work";
    // With RTLD_NOLOAD, dlopen only finds a library that is already in memory, so null means that
    // it has been unmapped.
    EXPECT_EQ (dlopen (library.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "the library is really gone";
    // Waits past the two second delay, so work left pending would come due here, with its code
    // already gone.
    std::this_thread::sleep_for (2500ms);
    EXPECT_TRUE (host->notifications().empty());
}
