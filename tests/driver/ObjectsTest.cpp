// The driver's object tree and properties, seen through the interface table as the audio
// server sees them.
#include "driver/DriverFixture.h"

#include <limits>
#include <thread>

using namespace vxtest;
using namespace std::chrono_literals;

namespace {

// Short scope names keep the property tables below to a few rows per screen. Input, output and
// global are separate questions: the same selector on the same object can have a different size,
// or not exist at all, depending on which of the three is asked.
constexpr uint32_t kIn = kScopeInput, kOut = kScopeOutput, kGlob = kScopeGlobal;

std::vector<uint32_t> selectorsOf (const Notification& n) { return n.selectors; }

} // namespace

TEST_F (DriverTest, FactoryAndInterfaceFollowTheFactoryConvention)
{
    // The factory takes a type id, not an interface id. The interface UUID is refused here
    // although QueryInterface accepts it further down, and the plug-in type UUID works here but is
    // refused there.
    auto create = host->factory();
    EXPECT_EQ (create (nullptr, kDriverInterfaceUUID), nullptr);
    EXPECT_EQ (create (nullptr, kUnknownInterfaceUUID), nullptr);
    void* unknown = create (nullptr, kPlugInTypeUUID);
    ASSERT_EQ (unknown, host->driver());

    auto& t = host->api();
    void* out = nullptr;
    // AddRef returns the count after adding, which gives the base for the arithmetic below. If it
    // returns 3, the two successful queries raise the count to 5 and the next Release returns 4,
    // which is before + 1.
    const uint32_t before = t.AddRef (unknown);
    EXPECT_EQ (t.QueryInterface (unknown, kUnknownInterfaceUUID, &out), kHResultOk);
    EXPECT_EQ (out, unknown);
    EXPECT_EQ (t.QueryInterface (unknown, kDriverInterfaceUUID, &out), kHResultOk);
    EXPECT_EQ (t.Release (unknown), before + 1) << "each successful query adds a reference";
    // A failed query also clears the result: out still holds the driver from the query above, so
    // the null check that follows proves a write and not just a leftover.
    EXPECT_EQ (t.QueryInterface (unknown, kPlugInTypeUUID, &out), kHResultNoInterface);
    EXPECT_EQ (out, nullptr);
    EXPECT_EQ (t.QueryInterface (unknown, kDriverInterfaceUUID, nullptr), kIllegalOperation);
    // Two of the three references taken since AddRef are still held, because the failing queries
    // added none. These two calls give them back, so the count ends one below the value in before.
    t.Release (unknown);
    t.Release (unknown);
}

TEST_F (DriverTest, ReleaseStopsAtZero)
{
    auto& t = host->api();
    void* d = host->driver();
    // The loop drops whatever references the fixture and the load have taken, without assuming how
    // many there are. It ends when Release reports 0.
    while (t.Release (d) > 0)
    {
    }
    // The count is unsigned, so a decrement at zero would wrap to a huge number. AddRef answering
    // 1 afterwards confirms that the stored count stayed at 0, and that the driver can still be
    // called once it has reached zero.
    EXPECT_EQ (t.Release (d), 0u);
    EXPECT_EQ (t.AddRef (d), 1u);
}

TEST_F (DriverTest, ForeignDriverPointerAndForeignDevicesAreRefused)
{
    DriverInterface* foreignTable = &host->api();   // the right table behind the wrong pointer
    // A driver reference is a pointer to a pointer to the table. This one leads to the real table,
    // so looking at the table cannot tell the two apart; the refusal has to depend on the address
    // of the reference itself.
    auto foreign = &foreignTable;
    auto& t = host->api();
    const PropertyAddress a { sel ("clas"), kGlob, 0 };
    uint32_t size = 0, value = 0;
    bool flag = false;
    double st = 0;
    uint64_t ht = 0, seed = 0;
    float buffer[32] {};
    const IOCycleInfo cycle = DriverHost::cycleAt (0, 16);

    // These entries do not return a status, so a refusal shows as false or as a count of 0.
    EXPECT_FALSE (t.HasProperty (foreign, kDevice, 0, &a));
    EXPECT_EQ (t.AddRef (foreign), 0u);
    EXPECT_EQ (t.Release (foreign), 0u);
    void* out = nullptr;
    EXPECT_EQ (t.QueryInterface (foreign, kDriverInterfaceUUID, &out), kBadObject);
    // The other arguments are often null or idle, yet the expected answer is the bad object code
    // throughout. The driver check therefore comes before the others: CreateDevice gives "!obj"
    // here but "unop" further down, where the driver pointer is the right one.
    const OSStatus statuses[] = {
        t.Initialize (foreign, nullptr),
        t.CreateDevice (foreign, nullptr, nullptr, nullptr),
        t.DestroyDevice (foreign, kDevice),
        t.AddDeviceClient (foreign, kDevice, nullptr),
        t.RemoveDeviceClient (foreign, kDevice, nullptr),
        t.PerformDeviceConfigurationChange (foreign, kDevice, 2, nullptr),
        t.AbortDeviceConfigurationChange (foreign, kDevice, 2, nullptr),
        t.IsPropertySettable (foreign, kDevice, 0, &a, &flag),
        t.GetPropertyDataSize (foreign, kDevice, 0, &a, 0, nullptr, &size),
        t.GetPropertyData (foreign, kDevice, 0, &a, 0, nullptr, 4, &size, &value),
        t.SetPropertyData (foreign, kDevice, 0, &a, 0, nullptr, 4, &value),
        t.StartIO (foreign, kDevice, 0),
        t.StopIO (foreign, kDevice, 0),
        t.GetZeroTimeStamp (foreign, kDevice, 0, &st, &ht, &seed),
        t.WillDoIOOperation (foreign, kDevice, 0, kOpReadInput, &flag, &flag),
        t.BeginIOOperation (foreign, kDevice, 0, kOpReadInput, 16, &cycle),
        t.DoIOOperation (foreign, kDevice, kInputStream, 0, kOpReadInput, 16, &cycle, buffer, nullptr),
        t.EndIOOperation (foreign, kDevice, 0, kOpReadInput, 16, &cycle),
    };
    // The codes are compared as text so that a failure prints four readable letters. The entry
    // number is the zero-based position in the array above, so keep the order in mind when adding
    // a call.
    for (size_t i = 0; i < std::size (statuses); ++i)
        EXPECT_EQ (fourCCText (statuses[i]), "!obj") << "entry " << i;

    // Entries that take a device accept only the two devices.
    auto d = host->driver();
    // Id 5 is a real object, one of the input controls, so this checks the kind of object and not
    // just whether the id exists. Entry 10 turns it round: the device is right and 5 stands where
    // the stream belongs.
    const OSStatus onDevice5[] = {
        t.AddDeviceClient (d, 5, nullptr),
        t.RemoveDeviceClient (d, 5, nullptr),
        t.PerformDeviceConfigurationChange (d, 5, 2, nullptr),
        t.AbortDeviceConfigurationChange (d, 5, 2, nullptr),
        t.StartIO (d, 5, 0),
        t.StopIO (d, 5, 0),
        t.GetZeroTimeStamp (d, 5, 0, &st, &ht, &seed),
        t.WillDoIOOperation (d, 5, 0, kOpReadInput, &flag, &flag),
        t.BeginIOOperation (d, 5, 0, kOpReadInput, 16, &cycle),
        t.DoIOOperation (d, 5, kInputStream, 0, kOpReadInput, 16, &cycle, buffer, nullptr),
        t.DoIOOperation (d, kDevice, 5, 0, kOpReadInput, 16, &cycle, buffer, nullptr),
        t.EndIOOperation (d, 5, 0, kOpReadInput, 16, &cycle),
    };
    for (size_t i = 0; i < std::size (onDevice5); ++i)
        EXPECT_EQ (fourCCText (onDevice5[i]), "!obj") << "entry " << i;
    // With the right driver pointer these two are refused as unsupported, even for a device that
    // exists: the set of devices is fixed and the host can neither add to it nor take from it.
    EXPECT_EQ (fourCCText (t.CreateDevice (d, nullptr, nullptr, nullptr)), "unop");
    EXPECT_EQ (fourCCText (t.DestroyDevice (d, kDevice)), "unop");
    // The mirror counts as a device for client calls, and a null client description is accepted.
    // Aborting a change that was not requested is accepted too, unlike performing one.
    EXPECT_EQ (t.AddDeviceClient (d, kMirror, nullptr), kNoError);
    EXPECT_EQ (t.AbortDeviceConfigurationChange (d, kDevice, 1, nullptr), kNoError);
}

// Which object answers which selector, and how large its value is.
TEST_F (DriverTest, EveryObjectAnswersItsPropertiesWithTheirSizes)
{
    struct Row
    {
        ObjectID object;
        const char* selector;
        uint32_t scope;
        uint32_t size;   // 0: the object does not have it
    };
    // Sizes follow from the contents: 4 bytes for an id or flag, 8 for a string reference or a
    // double. Lists scale with their length, so the device's "ownd" is 8 ids × 4 = 32 globally and
    // 4 × 4 = 16 for output. "nsr#" is 4 ranges × 16 = 64, "sfma" is 4 × 56 = 224, and "srnd" is a
    // 12-byte head plus 2 × 20 = 52. The "ctrl" sizes hold for the fixed clock; the adjustable one
    // adds an entry.
    const Row rows[] = {
        { kPlugIn, "bcls", kGlob, 4 }, { kPlugIn, "clas", kGlob, 4 }, { kPlugIn, "box#", kGlob, 4 },
        { kPlugIn, "dev#", kGlob, 8 }, { kPlugIn, "ownd", kGlob, 8 }, { kPlugIn, "lmak", kGlob, 8 },
        { kPlugIn, "rsrc", kGlob, 8 }, { kPlugIn, "uidb", kGlob, 4 }, { kPlugIn, "uidd", kGlob, 4 },
        { kPlugIn, "stdv", kGlob, 4 }, { kPlugIn, "lnam", kGlob, 0 }, { kPlugIn, "nsrt", kGlob, 0 },
        { kBox, "lnam", kGlob, 8 }, { kBox, "lmod", kGlob, 8 }, { kBox, "lmak", kGlob, 8 },
        { kBox, "snum", kGlob, 8 }, { kBox, "fwvn", kGlob, 8 }, { kBox, "buid", kGlob, 8 },
        { kBox, "tran", kGlob, 4 }, { kBox, "bhau", kGlob, 4 }, { kBox, "bhvi", kGlob, 4 },
        { kBox, "bhmi", kGlob, 4 }, { kBox, "bpro", kGlob, 4 }, { kBox, "bxon", kGlob, 4 },
        { kBox, "bxof", kGlob, 4 }, { kBox, "bdv#", kGlob, 8 }, { kBox, "iden", kGlob, 4 },
        { kBox, "ownd", kGlob, 0 + 0 }, { kBox, "stdv", kGlob, 4 }, { kBox, "dev#", kGlob, 0 },
        { kDevice, "lnam", kGlob, 8 }, { kDevice, "uid ", kGlob, 8 }, { kDevice, "muid", kGlob, 8 },
        { kDevice, "akin", kGlob, 4 }, { kDevice, "clkd", kGlob, 4 }, { kDevice, "livn", kGlob, 4 },
        { kDevice, "goin", kGlob, 4 }, { kDevice, "hidn", kGlob, 4 }, { kDevice, "ring", kGlob, 4 },
        { kDevice, "nsrt", kGlob, 8 }, { kDevice, "nsr#", kGlob, 64 }, { kDevice, "icon", kGlob, 8 },
        { kDevice, "stm#", kGlob, 8 }, { kDevice, "stm#", kIn, 4 }, { kDevice, "ownd", kGlob, 32 },
        { kDevice, "ownd", kOut, 16 }, { kDevice, "ctrl", kGlob, 20 }, { kDevice, "stdv", kGlob, 4 },
        { kDevice, "dflt", kIn, 4 }, { kDevice, "sflt", kOut, 4 }, { kDevice, "ltnc", kOut, 4 },
        { kDevice, "saft", kIn, 4 }, { kDevice, "dch2", kOut, 8 }, { kDevice, "srnd", kOut, 52 },
        { kDevice, "dflt", kGlob, 0 }, { kDevice, "ltnc", kGlob, 0 }, { kDevice, "srnd", kGlob, 0 },
        { kMirror, "ownd", kGlob, 24 }, { kMirror, "ctrl", kGlob, 16 }, { kMirror, "dch2", kIn, 8 },
        { kInputStream, "sact", kGlob, 4 }, { kInputStream, "sdir", kGlob, 4 }, { kInputStream, "term", kGlob, 4 },
        { kInputStream, "schn", kGlob, 4 }, { kOutputStream, "ltnc", kGlob, 4 }, { kOutputStream, "sfmt", kGlob, 40 },
        { kOutputStream, "pft ", kGlob, 40 }, { kInputStream, "sfma", kGlob, 224 }, { kInputStream, "pfta", kGlob, 224 },
        { kInputStream, "stdv", kGlob, 4 }, { kInputStream, "nsrt", kGlob, 0 },
        { kInputVolume, "cscp", kGlob, 4 }, { kInputVolume, "celm", kGlob, 4 }, { kOutputVolume, "lcsv", kGlob, 4 },
        { kOutputVolume, "lcdv", kGlob, 4 }, { kOutputVolume, "lcdr", kGlob, 16 }, { kOutputVolume, "lcsd", kGlob, 4 },
        { kOutputVolume, "lcds", kGlob, 4 }, { kOutputVolume, "bcvl", kGlob, 0 }, { kInputMute, "bcvl", kGlob, 4 },
        { kOutputMute, "lcsv", kGlob, 0 }, { kPitch, "spcv", kGlob, 4 }, { kPitch, "cscp", kGlob, 4 },
        { kClockSource, "scai", kGlob, 8 }, { kClockSource, "scci", kGlob, 4 }, { kClockSource, "scin", kGlob, 8 },
        { kClockSource, "stdv", kGlob, 4 }, { kClockSource, "spcv", kGlob, 0 },
    };
    for (const auto& r : rows)
    {
        const uint32_t s = code (r.selector);
        // Size 0 normally marks an absent property, but the box does have "ownd" and its list is
        // just empty. That one row is picked out by name, so another property that exists with
        // size 0 would need the same exception.
        const bool expected = r.size > 0 || (r.object == kBox && std::string (r.selector) == "ownd");
        EXPECT_EQ (host->has (r.object, s, r.scope), expected) << r.object << " '" << r.selector << "'";
        // An unlikely starting value exposes a driver that reports success without filling in the
        // size.
        uint32_t size = 12345;
        const OSStatus status = host->size (r.object, s, size, r.scope);
        if (expected)
        {
            EXPECT_EQ (status, kNoError) << r.object << " '" << r.selector << "'";
            EXPECT_EQ (size, r.size) << r.object << " '" << r.selector << "'";
        }
        else
            EXPECT_EQ (fourCCText (status), "who?") << r.object << " '" << r.selector << "'";
    }
    // Ids run from the plug-in up to the mirror at 12, so 13 and 0 lie just outside either end.
    // The size query separates the two kinds of failure: "!obj" for an unknown object, "who?" for
    // a known object without that selector. HasProperty can only say false for both.
    EXPECT_FALSE (host->has (13, sel ("clas")));
    EXPECT_FALSE (host->has (0, sel ("clas")));
    uint32_t size = 0;
    EXPECT_EQ (fourCCText (host->size (13, sel ("clas"), size)), "!obj");
    EXPECT_FALSE (host->api().HasProperty (host->driver(), kDevice, 0, nullptr));
}

TEST_F (DriverTest, ClassesAndFixedValuesOfEachObject)
{
    struct Row
    {
        ObjectID object;
        const char* base;
        const char* cls;
        uint32_t stdv;
    };
    // The last column is the id of the parent object. Streams and controls answer 3, the main
    // device, although the mirror lists 4 to 9 among its own objects as well: shared objects have
    // one parent, and it is not the mirror.
    const Row rows[] = {
        { kPlugIn, "aobj", "aplg", 0 },       { kBox, "aobj", "abox", 1 },          { kDevice, "aobj", "adev", 1 },
        { kInputStream, "aobj", "astr", 3 },  { kInputVolume, "lvel", "vlme", 3 },  { kInputMute, "togl", "mute", 3 },
        { kOutputStream, "aobj", "astr", 3 }, { kOutputVolume, "lvel", "vlme", 3 }, { kOutputMute, "togl", "mute", 3 },
        { kPitch, "span", "span", 3 },        { kClockSource, "slct", "clck", 3 },  { kMirror, "aobj", "adev", 1 },
    };
    for (const auto& r : rows)
    {
        // Class codes are read as plain 32-bit numbers; the cast only lets the status formatter
        // turn them into text for comparison.
        EXPECT_EQ (fourCCText (OSStatus (host->u32 (r.object, sel ("bcls")))), r.base) << r.object;
        EXPECT_EQ (fourCCText (OSStatus (host->u32 (r.object, sel ("clas")))), r.cls) << r.object;
        EXPECT_EQ (host->u32 (r.object, sel ("stdv")), r.stdv) << r.object;
    }

    EXPECT_EQ (host->ids (kPlugIn, sel ("box#")), std::vector<uint32_t> ({ 2 }));
    EXPECT_EQ (host->text (kPlugIn, sel ("lmak")), "Velmo Digital Vorid");
    EXPECT_EQ (host->text (kPlugIn, sel ("rsrc")), "");
    EXPECT_EQ (host->text (kBox, sel ("lmak")), "Velmo Digital Vorid");
    EXPECT_EQ (host->text (kBox, sel ("lmod")), "VelmoMixer");
    EXPECT_EQ (host->text (kBox, sel ("buid")), "Velmo Vorid Out_UID");
    EXPECT_EQ (fourCCText (OSStatus (host->u32 (kBox, sel ("tran")))), "virt");
    EXPECT_EQ (host->u32 (kBox, sel ("bhau")), 1u);
    // Five flags are checked through one sum, which is 0 when they are all 0. A failure does not
    // say which of them was set.
    EXPECT_EQ (host->u32 (kBox, sel ("bhvi")) + host->u32 (kBox, sel ("bhmi")) + host->u32 (kBox, sel ("bpro"))
                   + host->u32 (kBox, sel ("bxof")) + host->u32 (kBox, sel ("iden")),
               0u);
    EXPECT_TRUE (host->ids (kBox, sel ("ownd")).empty());

    // The serial number is checked for its form and not for a fixed value. The size is asserted
    // first because the loop below relies on the hyphen positions of a 36-character text.
    const std::string serial = host->text (kBox, sel ("snum"));
    ASSERT_EQ (serial.size(), 36u);
    for (size_t i = 0; i < serial.size(); ++i)
    {
        // The groups have 8, 4, 4, 4 and 12 digits, which puts the hyphens at 8, 13, 18 and 23.
        // The cast below matters because isxdigit is undefined for a negative char.
        if (i == 8 || i == 13 || i == 18 || i == 23)
            EXPECT_EQ (serial[i], '-');
        else
            EXPECT_TRUE (std::isxdigit (static_cast<unsigned char> (serial[i]))) << serial;
    }

    EXPECT_EQ (host->text (kDevice, sel ("lnam")), "Velmo Vorid Out");
    EXPECT_EQ (host->text (kMirror, sel ("lnam")), "Velmo Vorid Out (mirror)");
    // The main device's UID is the same text as the box's "buid" above. The two are told apart by
    // which translation selector is asked, so a lookup must not treat UIDs as unique across object
    // kinds.
    EXPECT_EQ (host->text (kDevice, sel ("uid ")), "Velmo Vorid Out_UID");
    EXPECT_EQ (host->text (kMirror, sel ("uid ")), "Velmo Vorid Out_2_UID");
    EXPECT_EQ (host->text (kMirror, sel ("muid")), "Velmo Vorid Out_ModelUID");
    EXPECT_EQ (host->text (kMirror, sel ("lmak")), "Velmo Digital Vorid");
    // The mirror relates to itself alone: it does not name device 3 here, even though the two
    // share streams and controls.
    EXPECT_EQ (host->ids (kMirror, sel ("akin")), std::vector<uint32_t> ({ 12 }));
    EXPECT_EQ (host->u32 (kDevice, sel ("hidn")), 0u);
    EXPECT_EQ (host->u32 (kMirror, sel ("hidn")), 1u);
    EXPECT_EQ (host->u32 (kDevice, sel ("livn")), 1u);
    EXPECT_EQ (host->u32 (kDevice, sel ("goin")), 0u);
    EXPECT_EQ (host->u32 (kDevice, sel ("ring")), 16384u);
    EXPECT_EQ (host->f64 (kDevice, sel ("nsrt")), 48000.0);
    EXPECT_EQ (host->ids (kDevice, sel ("stm#"), kIn), std::vector<uint32_t> ({ 4 }));
    EXPECT_EQ (host->ids (kDevice, sel ("stm#"), kOut), std::vector<uint32_t> ({ 7 }));
    EXPECT_EQ (host->ids (kMirror, sel ("stm#")), std::vector<uint32_t> ({ 4, 7 }));
    // Object 10, the pitch control, is owned even while the fixed clock is selected and the "ctrl"
    // list leaves it out. Ownership is constant; only the control list varies. The clock source,
    // 11, belongs to the global scope and so is missing from the output list below.
    EXPECT_EQ (host->ids (kDevice, sel ("ownd")), std::vector<uint32_t> ({ 4, 5, 6, 7, 8, 9, 10, 11 }));
    EXPECT_EQ (host->ids (kDevice, sel ("ownd"), kOut), std::vector<uint32_t> ({ 7, 8, 9, 10 }));
    EXPECT_EQ (host->ids (kMirror, sel ("ownd")), std::vector<uint32_t> ({ 4, 5, 6, 7, 8, 9 }));
    EXPECT_EQ (host->u32 (kDevice, sel ("dflt"), kOut), 1u);
    EXPECT_EQ (host->u32 (kDevice, sel ("sflt"), kOut), 0u);

    // Each rate comes as a minimum and maximum pair of doubles, so four rates take 4 × 2 × 8 = 64
    // bytes. Both ends are equal because the device runs at these exact rates and at nothing in
    // between.
    double rates[4] [2] {};
    uint32_t written = 0;
    ASSERT_EQ (host->get (kDevice, sel ("nsr#"), rates, sizeof rates, &written), kNoError);
    ASSERT_EQ (written, 64u);
    const double expectedRates[] = { 44100, 48000, 88200, 96000 };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (rates[i][0], expectedRates[i]);
        EXPECT_EQ (rates[i][1], expectedRates[i]);
    }

    // The preferred stereo pair counts channels from one, so it reads 1 and 2 and not 0 and 1.
    uint32_t pair[2] {};
    ASSERT_EQ (host->get (kDevice, sel ("dch2"), pair, sizeof pair, &written, kIn), kNoError);
    EXPECT_EQ (pair[0], 1u);
    EXPECT_EQ (pair[1], 2u);
    StereoChannelLayout layout {};
    // Filling the layout with junk after it was zeroed makes the zero checks below mean something:
    // flags, bitmap and coordinates are 0 only if the driver wrote them.
    std::memset (&layout, 0xAB, sizeof layout);
    ASSERT_EQ (host->get (kMirror, sel ("srnd"), &layout, sizeof layout, &written, kOut), kNoError);
    EXPECT_EQ (written, 52u);
    EXPECT_EQ (layout.tag, kLayoutTagUseDescriptions);
    EXPECT_EQ (layout.bitmap, 0u);
    EXPECT_EQ (layout.numberDescriptions, 2u);
    EXPECT_EQ (layout.descriptions[0].label, kChannelLabelLeft);
    EXPECT_EQ (layout.descriptions[1].label, kChannelLabelRight);
    EXPECT_EQ (layout.descriptions[1].flags, 0u);
    EXPECT_EQ (layout.descriptions[1].coordinates[2], 0.0f);
}

TEST_F (DriverTest, StreamsDescribeTheirDirectionAndFormats)
{
    EXPECT_EQ (host->u32 (kInputStream, sel ("sdir")), 1u);
    EXPECT_EQ (host->u32 (kOutputStream, sel ("sdir")), 0u);
    EXPECT_EQ (fourCCText (OSStatus (host->u32 (kInputStream, sel ("term")))), "micr");
    EXPECT_EQ (fourCCText (OSStatus (host->u32 (kOutputStream, sel ("term")))), "spkr");
    // The starting channel is counted from one within the stream's own direction.
    EXPECT_EQ (host->u32 (kOutputStream, sel ("schn")), 1u);
    EXPECT_EQ (host->u32 (kOutputStream, sel ("sact")), 1u);
    EXPECT_TRUE (host->ids (kOutputStream, sel ("ownd")).empty());

    StreamFormat f {};
    uint32_t written = 0;
    ASSERT_EQ (host->get (kInputStream, sel ("pft "), &f, sizeof f, &written), kNoError);
    EXPECT_EQ (written, 40u);
    // The sizes depend on each other: 2 channels × 32 bits is 64 bits, or 8 bytes per frame, and
    // one frame per packet makes the packet 8 bytes as well. Changing the channel count or sample
    // width means changing all of them.
    EXPECT_EQ (f.sampleRate, 48000.0);
    EXPECT_EQ (f.formatID, kFormatLinearPCM);
    EXPECT_EQ (f.formatFlags, 9u);
    EXPECT_EQ (f.bytesPerPacket, 8u);
    EXPECT_EQ (f.framesPerPacket, 1u);
    EXPECT_EQ (f.bytesPerFrame, 8u);
    EXPECT_EQ (f.channelsPerFrame, 2u);
    EXPECT_EQ (f.bitsPerChannel, 32u);

    // There is room for five entries, one more than exist. The 280 bytes offered come back as 224
    // written, so the driver reports what it has and not what would fit. Each entry is a 40-byte
    // format plus a 16-byte range.
    RangedStreamFormat all[5] {};
    ASSERT_EQ (host->get (kOutputStream, sel ("sfma"), all, sizeof all, &written), kNoError);
    ASSERT_EQ (written, 4u * 56u);
    const double rates[] = { 44100, 48000, 88200, 96000 };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (all[i].format.sampleRate, rates[i]);
        EXPECT_EQ (all[i].rateRange.minimum, rates[i]);
        EXPECT_EQ (all[i].rateRange.maximum, rates[i]);
        EXPECT_EQ (all[i].format.channelsPerFrame, 2u);
    }
    // Room for one and a half formats holds one.
    ASSERT_EQ (host->get (kOutputStream, sel ("pfta"), all, 84, &written), kNoError);
    EXPECT_EQ (written, 56u);
}

TEST_F (DriverTest, BuffersAreCheckedBeforeAnythingIsWritten)
{
    // The marker value 99 shows which slots were touched. With 4 bytes of room the first device id
    // arrives and the second slot must still hold 99, although the driver has two ids to give.
    uint32_t ids[4] { 99, 99, 99, 99 };
    uint32_t written = 77;
    ASSERT_EQ (host->get (kPlugIn, sel ("dev#"), ids, 4, &written), kNoError);
    EXPECT_EQ (written, 4u);
    EXPECT_EQ (ids[0], 3u);
    EXPECT_EQ (ids[1], 99u);
    // Two bytes hold no whole id, yet the call succeeds with nothing written. The plug-in's device
    // list treats a short buffer as a request for fewer elements, in this case none.
    ASSERT_EQ (host->get (kPlugIn, sel ("dev#"), ids, 2, &written), kNoError);
    EXPECT_EQ (written, 0u);
    ASSERT_EQ (host->get (kPlugIn, sel ("dev#"), ids, 7, &written), kNoError) << "cut to whole elements";
    EXPECT_EQ (written, 4u);
    // The box's device list is stricter than the plug-in's: it is cut to whole ids as well, but if
    // there are devices and not even one id fits, it fails.
    EXPECT_EQ (fourCCText (host->get (kBox, sel ("bdv#"), ids, 2, &written)), "!siz");
    ASSERT_EQ (host->get (kBox, sel ("bdv#"), ids, 4, &written), kNoError);
    EXPECT_EQ (written, 4u);

    // Scalars need their whole size; the buffer is left as it was.
    struct Case
    {
        ObjectID object;
        const char* selector;
        uint32_t scope;
        uint32_t given;
    };
    // Each given size is short of the full one, some by a single byte: 51 of 52 for "srnd", 39 of
    // 40 for "sfmt". "dch2" with 4 of 8 bytes and "lcdr" with 8 of 16 show that a fixed pair is
    // refused and not cut in half like a list.
    const Case cases[] = {
        { kDevice, "clas", kGlob, 3 }, { kDevice, "nsrt", kGlob, 7 }, { kDevice, "lnam", kGlob, 4 },
        { kBox, "lnam", kGlob, 7 },    { kDevice, "dch2", kIn, 4 },   { kDevice, "srnd", kOut, 51 },
        { kInputStream, "sfmt", kGlob, 39 }, { kOutputVolume, "lcdr", kGlob, 8 }, { kDevice, "icon", kGlob, 4 },
        { kClockSource, "scin", kGlob, 4 },  { kOutputVolume, "lcsd", kGlob, 2 },
    };
    for (const auto& c : cases)
    {
        // 64 bytes is more than the largest value asked for, 52, so even a driver that ignored the
        // given size would stay inside the buffer and be caught by the marker byte.
        unsigned char buffer[64];
        std::memset (buffer, 0x5A, sizeof buffer);
        // The clock source name needs an item number as qualifier, and a missing one also gives
        // "!siz". Passing a valid item leaves the short value buffer as the only reason for the
        // refusal.
        const uint32_t item = 0;
        const void* q = c.object == kClockSource ? &item : nullptr;
        const uint32_t qs = q != nullptr ? 4 : 0;
        const OSStatus s = host->get (c.object, code (c.selector), buffer,
                                      c.given, &written, c.scope, q, qs);
        EXPECT_EQ (fourCCText (s), "!siz") << c.object << " '" << c.selector << "'";
        EXPECT_EQ (buffer[0], 0x5A) << c.object << " '" << c.selector << "'";
    }
}

TEST_F (DriverTest, ReleasingTheBoxEmptiesTheDeviceListsAndIsStored)
{
    EXPECT_EQ (host->ids (kPlugIn, sel ("dev#")), std::vector<uint32_t> ({ 3, 12 }));
    // The mirror, 12, is published as a device but is not among the objects the plug-in owns; the
    // two lists are built separately and must not be assumed equal.
    EXPECT_EQ (host->ids (kPlugIn, sel ("ownd")), std::vector<uint32_t> ({ 2, 3 }));
    EXPECT_EQ (host->ids (kBox, sel ("bdv#")), std::vector<uint32_t> ({ 3, 12 }));
    EXPECT_EQ (host->u32 (kBox, sel ("bxon")), 1u);

    // The box flag gates the device lists immediately, without a configuration change. The box
    // itself stays in the plug-in's owned list, which leaves the host an object on which to
    // acquire the devices again.
    ASSERT_EQ (host->setValue (kBox, sel ("bxon"), uint32_t (0)), kNoError);
    EXPECT_TRUE (host->ids (kPlugIn, sel ("dev#")).empty());
    EXPECT_EQ (host->ids (kPlugIn, sel ("ownd")), std::vector<uint32_t> ({ 2 }));
    EXPECT_TRUE (host->ids (kBox, sel ("bdv#")).empty());
    uint32_t size = 0;
    ASSERT_EQ (host->size (kPlugIn, sel ("ownd"), size), kNoError);
    EXPECT_EQ (size, 4u);
    // Starting at 9 shows that the driver really sets the written size to 0. Two bytes were too
    // few for this same list while it had devices.
    uint32_t written = 9;
    uint32_t one = 0;
    EXPECT_EQ (host->get (kBox, sel ("bdv#"), &one, 2, &written), kNoError) << "an empty list needs no room";
    EXPECT_EQ (written, 0u);
    EXPECT_EQ (host->u32 (kBox, sel ("bxon")), 0u);

    // The flag goes to storage as a boolean under this key. The copy hands the test a reference of
    // its own, which it has to release.
    Ref stored = host->storage()->copy ("box acquired");
    ASSERT_TRUE (refIs (stored, RefKind::Boolean));
    EXPECT_EQ (stored->number, 0.0);
    refRelease (stored);

    // The box's notification is sent on the calling thread before the set returns, while the
    // plug-in's comes later from another thread. Waiting for the later one first makes the
    // snapshot below complete and its order predictable.
    ASSERT_TRUE (host->waitForNotification (kPlugIn, sel ("dev#"), 2000ms));
    const auto n = host->notifications();
    ASSERT_EQ (n.size(), 2u);
    EXPECT_EQ (n[0].object, ObjectID (kBox));
    EXPECT_EQ (selectorsOf (n[0]), std::vector<uint32_t> ({ sel ("bxon"), sel ("bdv#") }));
    EXPECT_EQ (n[0].thread, std::this_thread::get_id());
    EXPECT_EQ (n[1].object, ObjectID (kPlugIn));
    EXPECT_EQ (selectorsOf (n[1]), std::vector<uint32_t> ({ sel ("dev#") }));
    EXPECT_NE (n[1].thread, std::this_thread::get_id()) << "the device list is announced from the queue";

    // The same value again changes nothing and announces nothing.
    host->clearNotifications();
    ASSERT_EQ (host->setValue (kBox, sel ("bxon"), uint32_t (0)), kNoError);
    // That nothing arrives can only be tested by giving the queue some time. Checking right away
    // would miss a late announcement from the other thread.
    std::this_thread::sleep_for (100ms);
    EXPECT_TRUE (host->notifications().empty());

    // Reloading starts a new driver on the same storage, so the released state can only have come
    // from the stored flag.
    reload();
    EXPECT_TRUE (host->ids (kPlugIn, sel ("dev#")).empty());
    EXPECT_EQ (host->u32 (kBox, sel ("bxon")), 0u);

    // Acquired again (any nonzero value), and that too survives a reload.
    ASSERT_EQ (host->setValue (kBox, sel ("bxon"), uint32_t (7)), kNoError);
    EXPECT_EQ (host->u32 (kBox, sel ("bxon")), 1u);
    reload();
    EXPECT_EQ (host->ids (kPlugIn, sel ("dev#")), std::vector<uint32_t> ({ 3, 12 }));
}

TEST_F (DriverTest, AStoredNumberCountsAsTheAcquiredFlagAndOtherValuesAreIgnored)
{
    // The storage is filled before the load because the driver takes the flag from it when
    // starting. A number is accepted in place of a boolean, so 0 means released.
    auto storage = std::make_shared<Storage>();
    storage->values["box acquired"] = refNumber (0);
    load (bundledDriver ("VelmoMixerOut"), storage);
    EXPECT_EQ (host->u32 (kBox, sel ("bxon")), 0u);

    // A string is neither a boolean nor a number, so it is ignored, not interpreted: even "no"
    // leaves the box at its default, acquired.
    auto other = std::make_shared<Storage>();
    other->values["box acquired"] = refString ("no");
    load (bundledDriver ("VelmoMixerOut"), other);
    EXPECT_EQ (host->u32 (kBox, sel ("bxon")), 1u);
}

TEST_F (DriverTest, ControlListsFollowTheClockSource)
{
    using V = std::vector<uint32_t>;
    // With the fixed clock, pitch control 10 is missing from the list. Clock source 11 appears
    // globally but under neither input nor output.
    EXPECT_EQ (host->ids (kDevice, sel ("ctrl")), V ({ 5, 6, 8, 9, 11 }));
    EXPECT_EQ (host->ids (kDevice, sel ("ctrl"), kOut), V ({ 8, 9 }));
    EXPECT_EQ (host->ids (kDevice, sel ("ctrl"), kIn), V ({ 5, 6 }));
    EXPECT_EQ (host->ids (kMirror, sel ("ctrl")), V ({ 5, 6, 8, 9 }));

    // The request to the host comes asynchronously, hence the wait. Action 2 stands for switching
    // to the adjustable clock, 3 for switching back to the fixed one, and 1, in the rate test, for
    // a new sample rate.
    ASSERT_EQ (host->setValue (kClockSource, sel ("scci"), uint32_t (1)), kNoError);
    ASSERT_TRUE (host->waitForRequests (1, 2000ms));
    EXPECT_EQ (host->requests()[0].device, ObjectID (kDevice));
    EXPECT_EQ (host->requests()[0].action, 2u);
    EXPECT_EQ (host->ids (kDevice, sel ("ctrl")), V ({ 5, 6, 8, 9, 11 })) << "only once the change is performed";
    // Performing returns one status per request and also empties the queue. The second half of
    // this test relies on that: requests()[0] there must be the new request with action 3.
    EXPECT_EQ (host->performRequests(), std::vector<OSStatus> ({ kNoError }));
    EXPECT_EQ (host->u32 (kClockSource, sel ("scci")), 1u);
    EXPECT_EQ (host->ids (kDevice, sel ("ctrl")), V ({ 5, 6, 8, 9, 10, 11 }));
    EXPECT_EQ (host->ids (kDevice, sel ("ctrl"), kOut), V ({ 8, 9, 10 }));
    EXPECT_EQ (host->ids (kDevice, sel ("ctrl"), kIn), V ({ 5, 6 }));
    // The mirror's list is the same before and after, because neither the clock source nor the
    // pitch control belongs to it.
    EXPECT_EQ (host->ids (kMirror, sel ("ctrl")), V ({ 5, 6, 8, 9 }));
    uint32_t size = 0;
    ASSERT_EQ (host->size (kDevice, sel ("ctrl"), size), kNoError);
    EXPECT_EQ (size, 24u);

    ASSERT_EQ (host->setValue (kClockSource, sel ("scci"), uint32_t (0)), kNoError);
    ASSERT_TRUE (host->waitForRequests (1, 2000ms));
    EXPECT_EQ (host->requests()[0].action, 3u);
    host->performRequests();
    EXPECT_EQ (host->ids (kDevice, sel ("ctrl")), V ({ 5, 6, 8, 9, 11 }));
}

TEST_F (DriverTest, UidTranslationsNeedOneStringQualifier)
{
    struct Case
    {
        const char* selector;
        const char* uid;
        uint32_t expected;
    };
    // An unknown UID is no error: the call succeeds and gives object 0. The mirror's UID finds a
    // device but no box, and the Music UID belongs to the other build, so this one does not know
    // it.
    const Case cases[] = {
        { "uidd", "Velmo Vorid Out_UID", 3 },   { "uidd", "Velmo Vorid Out_2_UID", 12 },
        { "uidd", "Velmo Vorid Music_UID", 0 }, { "uidd", "", 0 },
        { "uidb", "Velmo Vorid Out_UID", 2 },   { "uidb", "Velmo Vorid Out_2_UID", 0 },
        { "uidb", "nothing", 0 },
    };
    for (const auto& c : cases)
    {
        // The qualifier is the address of the string reference, not the string itself, so its size
        // is that of a pointer. The marker in value makes sure that a result of 0 was really
        // written.
        StringRef uid = refString (c.uid);
        uint32_t value = 0xFFFF, written = 0;
        ASSERT_EQ (host->get (kPlugIn, code (c.selector), &value, 4, &written,
                              kGlob, &uid, sizeof uid),
                   kNoError);
        EXPECT_EQ (value, c.expected) << c.selector << " " << c.uid;
        EXPECT_EQ (written, 4u);
        refRelease (uid);
    }
    StringRef uid = refString ("Velmo Vorid Out_UID");
    uint32_t value = 0, written = 0;
    // Three ways to get the size error: half a reference as qualifier, no qualifier at all, and a
    // good qualifier with a value buffer one byte short.
    EXPECT_EQ (fourCCText (host->get (kPlugIn, sel ("uidd"), &value, 4, &written, kGlob, &uid, 4)), "!siz");
    EXPECT_EQ (fourCCText (host->get (kPlugIn, sel ("uidd"), &value, 4, &written, kGlob, nullptr, 0)), "!siz");
    EXPECT_EQ (fourCCText (host->get (kPlugIn, sel ("uidb"), &value, 3, &written, kGlob, &uid, sizeof uid)), "!siz");
    refRelease (uid);
}

TEST_F (DriverTest, ClockSourceItemsAndTheirNames)
{
    EXPECT_EQ (host->ids (kClockSource, sel ("scai")), std::vector<uint32_t> ({ 0, 1 }));
    EXPECT_EQ (fourCCText (OSStatus (host->u32 (kClockSource, sel ("cscp")))), "glob");
    const char* names[] = { "Internal Fixed", "Internal Adjustable" };
    // The item number goes in as a 4-byte qualifier and selects the name. The returned string is a
    // reference the caller owns, which is why it is released on each pass.
    for (uint32_t item = 0; item < 2; ++item)
    {
        Ref name = nullptr;
        uint32_t written = 0;
        ASSERT_EQ (host->get (kClockSource, sel ("scin"), &name, sizeof name, &written, kGlob, &item, 4), kNoError);
        EXPECT_STREQ (refText (name), names[item]);
        EXPECT_EQ (written, 8u);
        refRelease (name);
    }
    Ref name = nullptr;
    uint32_t written = 0;
    // Item 2 is one past the last. With the right qualifier size the item is refused as "nope";
    // with 2 bytes the size is refused. In both cases name must keep its null, so a caller has
    // nothing to release after a failure.
    const uint32_t two = 2;
    EXPECT_EQ (fourCCText (host->get (kClockSource, sel ("scin"), &name, 8, &written, kGlob, &two, 4)), "nope");
    EXPECT_EQ (fourCCText (host->get (kClockSource, sel ("scin"), &name, 8, &written, kGlob, &two, 2)), "!siz");
    EXPECT_EQ (name, nullptr);
}

TEST_F (DriverTest, NominalRateChangesGoThroughAConfigurationChange)
{
    // This has to come before any rate is set: performing action 1 needs a rate that was requested
    // earlier, and on a fresh driver there is none.
    EXPECT_EQ (fourCCText (host->api().PerformDeviceConfigurationChange (host->driver(), kDevice, 1, nullptr)), "!obj")
        << "no rate was requested yet";

    // Setting the rate already in use succeeds but must not trouble the host, because a
    // configuration change interrupts IO. The pause gives a wrongly posted request time to show
    // up.
    ASSERT_EQ (host->setValue (kDevice, sel ("nsrt"), 48000.0), kNoError);
    std::this_thread::sleep_for (200ms);
    EXPECT_TRUE (host->requests().empty()) << "the current rate needs no change";

    // A rate outside the four supported ones is refused, not rounded to the nearest. The string in
    // the next call offers 8 readable bytes while claiming 4, so the stated size is the reason for
    // the refusal.
    EXPECT_EQ (fourCCText (host->setValue (kDevice, sel ("nsrt"), 50000.0)), "nope");
    EXPECT_EQ (fourCCText (host->set (kDevice, sel ("nsrt"), "12345678", 4)), "!siz");

    // The mirror has no rate of its own. Setting it asks for a change on the main device, and the
    // extra pause confirms that no second request follows for the mirror.
    ASSERT_EQ (host->setValue (kMirror, sel ("nsrt"), 44100.0), kNoError);
    ASSERT_TRUE (host->waitForRequests (1, 2000ms));
    std::this_thread::sleep_for (100ms);
    ASSERT_EQ (host->requests().size(), 1u);
    EXPECT_EQ (host->requests()[0].device, ObjectID (kDevice));
    EXPECT_EQ (host->requests()[0].action, 1u);
    EXPECT_EQ (host->f64 (kDevice, sel ("nsrt")), 48000.0) << "not before the change is performed";
    EXPECT_EQ (host->performRequests(), std::vector<OSStatus> ({ kNoError }));
    // One performed change moves both devices and the stream format together, since they read the
    // same rate.
    EXPECT_EQ (host->f64 (kDevice, sel ("nsrt")), 44100.0);
    EXPECT_EQ (host->f64 (kMirror, sel ("nsrt")), 44100.0);
    StreamFormat f {};
    ASSERT_EQ (host->get (kOutputStream, sel ("sfmt"), &f, sizeof f, nullptr), kNoError);
    EXPECT_EQ (f.sampleRate, 44100.0);

    // A stream format asks the same way; a format other than stereo float is refused.
    f.sampleRate = 96000;
    // The format starts as a copy of what the driver returned, so each refusal comes from the
    // field changed here. A wrong layout gives "!dat", while a correct layout at an unsupported
    // rate such as 22050 gives "nope".
    f.channelsPerFrame = 1;
    EXPECT_EQ (fourCCText (host->setValue (kInputStream, sel ("sfmt"), f)), "!dat");
    f.channelsPerFrame = 2;
    f.sampleRate = 22050;
    EXPECT_EQ (fourCCText (host->setValue (kInputStream, sel ("pft "), f)), "nope");
    f.sampleRate = 96000;
    EXPECT_EQ (fourCCText (host->set (kInputStream, sel ("sfmt"), &f, 39)), "!siz");
    // Setting the physical format of one stream moves the whole device to 96000, by the same
    // request and perform steps as a direct rate change.
    ASSERT_EQ (host->setValue (kInputStream, sel ("pft "), f), kNoError);
    ASSERT_TRUE (host->waitForRequests (1, 2000ms));
    EXPECT_EQ (host->performRequests(), std::vector<OSStatus> ({ kNoError }));
    EXPECT_EQ (host->f64 (kDevice, sel ("nsrt")), 96000.0);
    EXPECT_TRUE (host->notifications().empty()) << "rate requests announce nothing themselves";
}

TEST_F (DriverTest, RenamedBoxKeepsItsNameUntilTheDriverIsLoadedAgain)
{
    EXPECT_EQ (host->text (kBox, sel ("lnam")), "Velmo Vorid Out Box");
    StringRef name = refString ("Studio B");
    ASSERT_EQ (host->setValue (kBox, sel ("lnam"), name), kNoError);
    refRelease (name);   // the driver keeps its own reference
    EXPECT_EQ (host->text (kBox, sel ("lnam")), "Studio B");
    // No wait is needed here: the rename is announced before the set returns.
    const auto n = host->notifications();
    ASSERT_EQ (n.size(), 1u);
    EXPECT_EQ (n[0].object, ObjectID (kBox));
    EXPECT_EQ (n[0].selectors, std::vector<uint32_t> ({ sel ("lnam") }));

    EXPECT_EQ (fourCCText (host->set (kBox, sel ("lnam"), &name, 4)), "!siz");
    // A number reference has the right size but is not a string, so it passes the size check and
    // is refused for its kind. The earlier name stays.
    Ref number = refNumber (3);
    EXPECT_EQ (fourCCText (host->setValue (kBox, sel ("lnam"), number)), "nope");
    refRelease (number);
    EXPECT_EQ (host->text (kBox, sel ("lnam")), "Studio B");

    ASSERT_EQ (host->api().Initialize (host->driver(), nullptr), kIllegalOperation);
    reload();
    EXPECT_EQ (host->text (kBox, sel ("lnam")), "Velmo Vorid Out Box");
    // Unlike the acquired flag, the name lives in the running driver alone, and nothing was
    // written to storage during this test.
    EXPECT_TRUE (host->storage()->values.empty()) << "the name is never stored";
}

TEST_F (DriverTest, TheMusicBuildHasItsOwnNamesAndIds)
{
    load (bundledDriver ("VelmoMixerMusic"));
    // The shown name and the UID use different words in this build, Zorad and Music, so neither
    // can be derived from the other. The other build happens to use the same words for both.
    EXPECT_EQ (host->text (kDevice, sel ("lnam")), "Velmo Vorid Zorad");
    EXPECT_EQ (host->text (kMirror, sel ("lnam")), "Velmo Vorid Zorad (mirror)");
    EXPECT_EQ (host->text (kDevice, sel ("uid ")), "Velmo Vorid Music_UID");
    EXPECT_EQ (host->text (kMirror, sel ("uid ")), "Velmo Vorid Music_2_UID");
    EXPECT_EQ (host->text (kDevice, sel ("muid")), "Velmo Vorid Music_ModelUID");
    EXPECT_EQ (host->text (kBox, sel ("lnam")), "Velmo Vorid Zorad Box");
    EXPECT_EQ (host->text (kBox, sel ("buid")), "Velmo Vorid Music_UID");
    EXPECT_EQ (host->text (kPlugIn, sel ("lmak")), "Velmo Digital Vorid");

    // Each build resolves its own UIDs and answers 0 for those of the other one, so the two can be
    // told apart when both are installed.
    for (const auto& [uid, expected] : { std::pair { "Velmo Vorid Music_2_UID", 12u }, { "Velmo Vorid Out_2_UID", 0u } })
    {
        StringRef r = refString (uid);
        uint32_t value = 99;
        ASSERT_EQ (host->get (kPlugIn, sel ("uidd"), &value, 4, nullptr, kGlob, &r, sizeof r), kNoError);
        EXPECT_EQ (value, expected) << uid;
        refRelease (r);
    }
}

TEST_F (DriverTest, SettablePropertiesAreExactlyTheListedOnes)
{
    struct Row
    {
        ObjectID object;
        const char* selector;
        bool settable;
    };
    // Being readable does not make a property settable: "lcdr" and "scai" describe what is
    // possible, while the value next to them, such as "lcdv" or "scci", can be changed.
    const Row rows[] = {
        { kBox, "lnam", true },         { kBox, "bxon", true },         { kBox, "iden", true },
        { kBox, "lmod", false },        { kPlugIn, "dev#", false },     { kDevice, "nsrt", true },
        { kMirror, "nsrt", true },      { kDevice, "lnam", false },     { kInputStream, "sact", true },
        { kOutputStream, "sfmt", true }, { kOutputStream, "pft ", true }, { kOutputStream, "sfma", false },
        { kInputVolume, "lcsv", true }, { kOutputVolume, "lcdv", true }, { kOutputVolume, "lcdr", false },
        { kInputMute, "bcvl", true },   { kPitch, "spcv", true },       { kClockSource, "scci", true },
        { kClockSource, "scai", false },
    };
    for (const auto& r : rows)
    {
        const PropertyAddress a { code (r.selector), kGlob, 0 };
        // Starting from the opposite of the expected answer makes the check fail if the driver
        // returns success without writing the result.
        bool settable = ! r.settable;
        ASSERT_EQ (host->api().IsPropertySettable (host->driver(), r.object, 0, &a, &settable), kNoError) << r.selector;
        EXPECT_EQ (settable, r.settable) << r.object << " '" << r.selector << "'";
    }
    // The order of the checks shows here: with a null result pointer the unknown selector gives
    // "nope" and not "who?", so null arguments are refused before the selector is looked up.
    bool settable = false;
    const PropertyAddress unknown { sel ("zzzz"), kGlob, 0 };
    EXPECT_EQ (fourCCText (host->api().IsPropertySettable (host->driver(), kBox, 0, &unknown, &settable)), "who?");
    EXPECT_EQ (fourCCText (host->api().IsPropertySettable (host->driver(), 40, 0, &unknown, &settable)), "!obj");
    EXPECT_EQ (fourCCText (host->api().IsPropertySettable (host->driver(), kBox, 0, nullptr, &settable)), "nope");
    EXPECT_EQ (fourCCText (host->api().IsPropertySettable (host->driver(), kBox, 0, &unknown, nullptr)), "nope");

    // Setting a property that can be read but not set gives the same "who?" as one that does not
    // exist. Callers who need to know the difference have to ask IsPropertySettable first.
    const uint32_t one = 1;
    EXPECT_EQ (fourCCText (host->setValue (kPlugIn, sel ("dev#"), one)), "who?");
    EXPECT_EQ (fourCCText (host->setValue (kBox, sel ("lmod"), one)), "who?");
    EXPECT_EQ (fourCCText (host->setValue (kBox, sel ("zzzz"), one)), "who?");
    EXPECT_EQ (fourCCText (host->setValue (13, sel ("bxon"), one)), "!obj");
}

// Each setter: a value of the wrong size changes nothing; a new value is announced on the
// object that was set.
TEST_F (DriverTest, SettersCheckTheSizeAndAnnounceChangesOnTheirObject)
{
    struct Row
    {
        ObjectID object;
        const char* selector;
        uint32_t value;   // bits of a 4-byte value
        std::vector<uint32_t> announced;
    };
    // The values must differ from the ones in force, because the loop expects a visible change.
    // Copying the bits with memcpy lets floats and integers share the 32-bit column in the table.
    const float half = 0.25f, quiet = -20.0f, pitch = 0.75f;
    uint32_t halfBits, quietBits, pitchBits;
    std::memcpy (&halfBits, &half, 4);
    std::memcpy (&quietBits, &quiet, 4);
    std::memcpy (&pitchBits, &pitch, 4);
    // Both volume rows announce two selectors because one gain is shown as a scalar and in
    // decibels, and a change moves both. The announcement names the object that was set and not
    // its twin, although the twin now reads differently too. Row order counts as well: the -20 dB
    // of the input row replaces the 0.25 of the output row.
    const Row rows[] = {
        { kInputStream, "sact", 0, { sel ("sact") } },
        { kOutputVolume, "lcsv", halfBits, { sel ("lcsv"), sel ("lcdv") } },
        { kInputVolume, "lcdv", quietBits, { sel ("lcsv"), sel ("lcdv") } },
        { kOutputMute, "bcvl", 1, { sel ("bcvl") } },
        { kPitch, "spcv", pitchBits, { sel ("spcv") } },
        { kClockSource, "scci", 5, { sel ("scci") } },
    };
    for (const auto& r : rows)
    {
        const uint32_t s = code (r.selector);
        const uint32_t before = host->u32 (r.object, s);
        host->clearNotifications();
        // The wide copy makes 8 bytes readable for the oversized call. On a little-endian machine
        // its first four bytes are the new value, so a driver that ignored the size would take it
        // and fail the comparison with before.
        const uint64_t wide = r.value;
        EXPECT_EQ (fourCCText (host->set (r.object, s, &wide, 8)), "!siz") << r.selector;
        EXPECT_EQ (fourCCText (host->set (r.object, s, &wide, 2)), "!siz") << r.selector;
        EXPECT_EQ (host->u32 (r.object, s), before) << r.selector;
        EXPECT_TRUE (host->notifications().empty()) << r.selector;

        ASSERT_EQ (host->setValue (r.object, s, r.value), kNoError) << r.selector;
        EXPECT_NE (host->u32 (r.object, s), before) << r.selector;
        // The notifications are read without waiting, so these setters have to announce before
        // they return.
        const auto n = host->notifications();
        ASSERT_EQ (n.size(), 1u) << r.selector;
        EXPECT_EQ (n[0].object, r.object) << r.selector;
        EXPECT_EQ (n[0].selectors, r.announced) << r.selector;
    }
    // The clock selection reads back as soon as it is set, although no request is performed in
    // this test. Only the control list waits for the configuration change. The 5 that was set has
    // become 1.
    EXPECT_EQ (host->u32 (kClockSource, sel ("scci")), 1u) << "nonzero means the adjustable clock";
    EXPECT_EQ (host->u32 (kInputMute, sel ("bcvl")), 1u) << "one flag behind both mute controls";
    EXPECT_FLOAT_EQ (host->f32 (kOutputVolume, sel ("lcdv")), -20.0f) << "one gain behind both volume controls";

    // A finite pitch out of range is accepted and limited: 3.0 reads back as 1.0. Infinity is
    // treated differently and refused, as the next test shows.
    const float outside = 3.0f;
    ASSERT_EQ (host->setValue (kPitch, sel ("spcv"), outside), kNoError);
    EXPECT_EQ (host->f32 (kPitch, sel ("spcv")), 1.0f);
    // Two bytes are too few for the flag. Had the 0 been taken, the box would have been released,
    // so reading 1 shows that the value was left alone.
    EXPECT_EQ (fourCCText (host->setValue (kBox, sel ("bxon"), uint16_t (0))), "!siz");
    EXPECT_EQ (host->u32 (kBox, sel ("bxon")), 1u);
    EXPECT_EQ (fourCCText (host->api().SetPropertyData (host->driver(), kBox, 0, nullptr, 0, nullptr, 4, &outside)), "nope");
}

// NaN and infinities are no volume and no pitch: refused, and the value before stays, unannounced.
TEST_F (DriverTest, NonFiniteValuesAreRefusedAndTheValueKept)
{
    struct Row
    {
        ObjectID object;
        const char* selector;
        float value;
    };
    // The first two rows write the same gain through different controls and units, so the -12 dB
    // of the second is what remains at the end of the test.
    const Row rows[] = { { kOutputVolume, "lcsv", 0.5f }, { kInputVolume, "lcdv", -12.0f }, { kPitch, "spcv", 0.25f } };
    // NaN compares false with every number, so limiting a value with < and > alone can let it
    // through. Both signs are tried, since a NaN carries a sign bit that a check on the raw bits
    // might trip over.
    const float refused[] = { std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() };
    for (const auto& r : rows)
    {
        const uint32_t s = code (r.selector);
        ASSERT_EQ (host->setValue (r.object, s, r.value), kNoError) << r.selector;
        // The value is read back instead of taken from the row because a gain may pass through a
        // unit conversion and round. The comparisons below are exact, so they need what the driver
        // really reports.
        const float before = host->f32 (r.object, s);
        for (float v : refused)
        {
            // Setting the good value announced a change of its own. Clearing first makes sure that
            // anything found afterwards comes from the refused value.
            host->clearNotifications();
            EXPECT_EQ (fourCCText (host->setValue (r.object, s, v)), "nope") << r.selector << " " << v;
            EXPECT_EQ (host->f32 (r.object, s), before) << r.selector << " " << v;
            EXPECT_TRUE (host->notifications().empty()) << r.selector << " " << v;
        }
    }
    EXPECT_FLOAT_EQ (host->f32 (kOutputVolume, sel ("lcdv")), -12.0f) << "the shared gain is the last finite one";
}
