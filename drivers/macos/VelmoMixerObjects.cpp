// The object half of the driver: the factory, the interface table, the twelve objects and
// every property they answer, and the settable ones with their notifications.
#include "VelmoMixer.h"
#include "VelmoMixerBuild.h"
#include "linux/Platform.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string>
#include <vector>
#include <unistd.h>

namespace vm {

// ---- state ----
std::mutex gPlugIn_StateMutex;
// Null until Initialize stores it, so the code that calls the host checks it first.
std::atomic<const HostInterface*> gPlugIn_Host { nullptr };
double gDevice_SampleRate = 48000.0;
// Set by requestRate and copied to gDevice_SampleRate when the host performs action 1. The initial
// 0.0 is not a supported rate and stands for no request.
double gDevice_RequestedSampleRate = 0.0;
// Range 0 to 1, with 0.5 leaving the adjustable clock at the nominal rate.
float gPitch_Adjust = 0.5f;
std::atomic<bool> gPitch_Adjust_Enabled { false };
// 0 or 1. It indexes kClockSourceNames, and 1 makes the time stamps use the pitch-adjusted tick
// rate.
std::atomic<uint32_t> gClockSource_Value { 0 };
uint64_t gDevice_IOIsRunning = 0;
uint64_t gDevice2_IOIsRunning = 0;
// A linear gain from 0 to 1, shared by the input and output volume controls of both devices.
std::atomic<float> gVolume_Master_Value { 1.0f };
std::atomic<bool> gMute_Master_Value { false };

namespace {

// Stops at zero and at the maximum instead of wrapping. The driver is a static object, so reaching
// zero frees nothing.
std::atomic<uint32_t> gPlugIn_RefCount { 0 };
// While false, the plug-in and the box list no devices. The value is kept in the host's storage
// across runs.
bool gBox_Acquired = true;
// An owned reference, null until boxName or Initialize creates it.
StringRef gBox_Name = nullptr;
bool gStream_Input_IsActive = true;
bool gStream_Output_IsActive = true;

// The box name lives as long as the library.
struct BoxNameOwner
{
    ~BoxNameOwner() { refRelease (gBox_Name); }
} gBoxNameOwner;

constexpr const char* kManufacturer = "Velmo Digital Vorid";
constexpr const char* kBoxModel = "VelmoMixer";
constexpr const char* kBoxSerialNumber = "4B7E2C91-5D0A-4F36-8E1B-97C3A2D6F058";
constexpr const char* kIconResource = "VelmoMixer.icns";
// Read by Initialize and written by SetPropertyData; renaming it would orphan the value already
// stored.
constexpr const char* kStorageKey = "box acquired";
constexpr const char* kClockSourceNames[] = { "Internal Fixed", "Internal Adjustable" };
constexpr const char* kIdentifyMessage =
    "The identify property has been set on the Box implemented by the VelmoMixer driver.";

struct OwnedObject
{
    ObjectID id;
    bool isControl;
    uint32_t scope;
};

// The order matters: the mirror takes its rows from the front of the table, so a row meant for the
// main device alone belongs after the mute output row, and a shared one before it with
// kDevice2_ObjectCount raised.
constexpr OwnedObject kDevice_ObjectList[] = {
    { kObject_Stream_Input, false, kScopeInput },        { kObject_Volume_Input_Master, true, kScopeInput },
    { kObject_Mute_Input_Master, true, kScopeInput },    { kObject_Stream_Output, false, kScopeOutput },
    { kObject_Volume_Output_Master, true, kScopeOutput }, { kObject_Mute_Output_Master, true, kScopeOutput },
    { kObject_Pitch_Adjust, true, kScopeOutput },        { kObject_ClockSource, true, kScopeGlobal },
};
constexpr size_t kDevice2_ObjectCount = 6;   // the mirror owns the first six rows

// The array reference accepts just four characters and the terminator, so shorter codes carry a
// trailing space, as in "uid ". Being constexpr, the result can serve as a case label.
constexpr uint32_t sel (const char (&s)[5]) { return fourCC (s); }

// Creates the default name on first use, which covers queries that arrive before Initialize. The
// returned reference still belongs to gBox_Name; a caller that hands it on must retain it.
StringRef boxName()
{
    if (gBox_Name == nullptr)
        gBox_Name = refString (build::kDefaultBoxName);
    return gBox_Name;
}

// A property's value as the getter and the size query see it.
struct Value
{
    // String and Url hold text, and GetPropertyData turns it into a reference when it is handed
    // out, so a size query creates no object. Retained carries a reference that already exists.
    enum class Kind { Bytes, Array, String, Url, Retained };

    Kind kind = Kind::Bytes;
    // Fixed storage. put checks its type against it at compile time, but array does not check, so
    // callers must keep count * sizeof (T) within 256 bytes.
    alignas (8) unsigned char bytes[256] {};
    uint32_t size = 0;          // bytes needed (every element for an array)
    uint32_t element = 0;       // element size of an array
    bool arrayNeedsOne = false; // a buffer below one element is an error, not an empty array
    std::string text;
    Ref retained = nullptr;

    // Covers the paths where the reference never reaches the caller, such as size queries and
    // buffers that are too small.
    ~Value() { refRelease (retained); }

    template <typename T>
    OSStatus put (const T& v)
    {
        static_assert (sizeof (T) <= sizeof (bytes));
        std::memcpy (bytes, &v, sizeof (T));
        size = sizeof (T);
        return kNoError;
    }
    OSStatus u32 (uint32_t v) { return put (v); }
    OSStatus f32 (float v) { return put (v); }
    OSStatus f64 (double v) { return put (v); }
    template <typename T>
    OSStatus array (const T* items, size_t count)
    {
        kind = Kind::Array;
        element = sizeof (T);
        size = uint32_t (count * sizeof (T));
        // An empty list may have a null begin, which memcpy must not be given even for zero bytes.
        if (size > 0)
            std::memcpy (bytes, items, size);
        return kNoError;
    }
    OSStatus ids (std::initializer_list<ObjectID> list) { return array (list.begin(), list.size()); }
    OSStatus string (std::string s)
    {
        kind = Kind::String;
        text = std::move (s);
        // What the caller receives is a reference, so the size does not depend on the text.
        size = sizeof (Ref);
        return kNoError;
    }
    OSStatus url (std::string s)
    {
        // string sets the kind to String, so the Url kind has to be set after it.
        string (std::move (s));
        kind = Kind::Url;
        return kNoError;
    }
    OSStatus retain (Ref r)
    {
        kind = Kind::Retained;
        // The extra reference keeps the object alive after the mutex is released, even if a setter
        // replaces the box name meanwhile.
        retained = refRetain (r);
        size = sizeof (Ref);
        return kNoError;
    }
};

// Interleaved 32-bit float stereo: two channels of 4 bytes make 8 bytes per frame, with one frame
// per packet. setLocked compares incoming formats with these same numbers.
StreamFormat currentFormat (double rate)
{
    return { rate, kFormatLinearPCM, kFormatFlagsFloatPacked, 8, 1, 8, 2, 32, 0 };
}

// The qualifier points to a reference, not to the text, so the caller must have checked that it is
// non-null and the size of a Ref. A reference of another kind counts as no match.
bool sameText (const void* qualifier, const char* text)
{
    Ref r = nullptr;
    std::memcpy (&r, qualifier, sizeof (Ref));
    return refIs (r, RefKind::String) && std::strcmp (refText (r), text) == 0;
}

// ---- the properties of each object (state mutex held) ----
OSStatus describePlugIn (const PropertyAddress& a, uint32_t qs, const void* q, bool sizing, Value& v)
{
    switch (a.selector)
    {
        case sel ("bcls"): return v.u32 (sel ("aobj"));
        case sel ("clas"): return v.u32 (sel ("aplg"));
        case sel ("box#"): return v.ids ({ kObject_Box });
        case sel ("dev#"): return gBox_Acquired ? v.ids ({ kObject_Device, kObject_Device2 }) : v.ids ({});
        case sel ("ownd"): return gBox_Acquired ? v.ids ({ kObject_Box, kObject_Device }) : v.ids ({ kObject_Box });
        case sel ("lmak"): return v.string (kManufacturer);
        case sel ("rsrc"): return v.string ("");
        case sel ("uidb"):
        case sel ("uidd"):
        {
            // Sets the size first, so that a size or existence query succeeds without a qualifier.
            v.u32 (0);
            if (sizing)
                return kNoError;
            if (qs != sizeof (Ref))
                return kBadSize;
            if (q == nullptr)
                return kIllegalOperation;
            // The box reports the main device's UID as its own in "buid", so that is the one to
            // compare here.
            if (a.selector == sel ("uidb"))
                return v.u32 (sameText (q, build::kDeviceUID) ? ObjectID (kObject_Box) : 0u);
            // An unknown UID is not an error: the answer is object 0.
            return v.u32 (sameText (q, build::kDeviceUID)         ? ObjectID (kObject_Device)
                          : sameText (q, build::kMirrorDeviceUID) ? ObjectID (kObject_Device2)
                                                                  : 0u);
        }
        case sel ("stdv"): return v.u32 (0);
        default: return kUnknownProperty;
    }
}

// A size query does not open the bundle, so the property can exist and report a size while reading
// it fails with kUnspecified.
OSStatus bundleString (bool sizing, const char* key, Value& v)
{
    if (sizing)
        return v.string ("");
    const std::string bundle = platform::ownBundlePath (build::kBundleIdentifier);
    std::string value;
    if (bundle.empty() || ! platform::bundleInfoString (bundle, key, value))
        return kUnspecified;
    return v.string (value);
}

OSStatus describeBox (const PropertyAddress& a, bool sizing, Value& v)
{
    switch (a.selector)
    {
        case sel ("bcls"): return v.u32 (sel ("aobj"));
        case sel ("clas"): return v.u32 (sel ("abox"));
        // Hands out the current name itself with its own reference, not a copy of the text.
        case sel ("lnam"): return v.retain (boxName());
        case sel ("lmod"): return v.string (kBoxModel);
        case sel ("lmak"): return v.string (kManufacturer);
        case sel ("snum"): return v.string (kBoxSerialNumber);
        case sel ("fwvn"): return bundleString (sizing, "CFBundleShortVersionString", v);
        case sel ("buid"): return v.string (build::kDeviceUID);
        case sel ("tran"): return v.u32 (sel ("virt"));
        case sel ("bhau"): return v.u32 (1);
        case sel ("bhvi"):
        case sel ("bhmi"):
        case sel ("bpro"):
        case sel ("bxof"):
        case sel ("iden"): return v.u32 (0);
        case sel ("bxon"): return v.u32 (gBox_Acquired ? 1 : 0);
        case sel ("bdv#"):
            // Without acquisition the list is empty and fits a buffer of any size. With it, a
            // buffer too small for one identifier is an error.
            if (! gBox_Acquired)
                return v.ids ({});
            v.arrayNeedsOne = true;
            return v.ids ({ kObject_Device, kObject_Device2 });
        case sel ("ownd"): return v.ids ({});
        case sel ("stdv"): return v.u32 (1);
        default: return kUnknownProperty;
    }
}

OSStatus describeDevice (ObjectID device, const PropertyAddress& a, bool sizing, Value& v)
{
    const bool main = device == kObject_Device;
    // The mirror stops before the pitch and clock source rows, so those controls belong to the
    // main device.
    const size_t rows = main ? std::size (kDevice_ObjectList) : kDevice2_ObjectCount;
    const bool scoped = a.scope == kScopeInput || a.scope == kScopeOutput;
    // This first switch answers most selectors whatever the scope, though the object lists filter
    // by it. Selectors that exist per direction are left for the second switch.
    switch (a.selector)
    {
        case sel ("bcls"): return v.u32 (sel ("aobj"));
        case sel ("clas"): return v.u32 (sel ("adev"));
        case sel ("lnam"): return v.string (main ? build::kDeviceName : build::kMirrorDeviceName);
        case sel ("lmak"): return v.string (kManufacturer);
        case sel ("uid "): return v.string (main ? build::kDeviceUID : build::kMirrorDeviceUID);
        case sel ("muid"): return v.string (build::kModelUID);
        case sel ("tran"): return v.u32 (sel ("virt"));
        case sel ("akin"): return v.ids ({ device });
        case sel ("clkd"): return v.u32 (0);
        case sel ("livn"): return v.u32 (1);
        // The counts are separate, so one device can report running while the other is idle.
        case sel ("goin"): return v.u32 ((main ? gDevice_IOIsRunning : gDevice2_IOIsRunning) != 0 ? 1 : 0);
        case sel ("hidn"): return v.u32 (main ? 0 : 1);
        // Must be the same constant GetZeroTimeStamp steps by, since it announces the distance
        // between two time stamps.
        case sel ("ring"): return v.u32 (kZeroTimeStampPeriod);
        // One rate for both devices, as they share the clock and the ring.
        case sel ("nsrt"): return v.f64 (gDevice_SampleRate);
        case sel ("nsr#"):
        {
            ValueRange ranges[std::size (kSampleRates)];
            // The rates are discrete, so each range has equal ends, such as 48000 to 48000.
            for (size_t i = 0; i < std::size (kSampleRates); ++i)
                ranges[i] = { kSampleRates[i], kSampleRates[i] };
            return v.array (ranges, std::size (ranges));
        }
        case sel ("icon"):
        {
            if (sizing)
                return v.url ("");
            const std::string bundle = platform::ownBundlePath (build::kBundleIdentifier);
            const std::string icon = bundle + "/Contents/Resources/" + kIconResource;
            // Reports an error rather than a URL to a file that cannot be read.
            if (bundle.empty() || access (icon.c_str(), R_OK) != 0)
                return kUnspecified;
            return v.url (platform::fileUrl (icon));
        }
        case sel ("stm#"):
            if (a.scope == kScopeInput)
                return v.ids ({ kObject_Stream_Input });
            if (a.scope == kScopeOutput)
                return v.ids ({ kObject_Stream_Output });
            if (a.scope == kScopeGlobal)
                return v.ids ({ kObject_Stream_Input, kObject_Stream_Output });
            // An unfamiliar scope gives an empty list, not an error.
            return v.ids ({});
        case sel ("ownd"):
        case sel ("ctrl"):
        {
            // "ownd" lists streams and controls alike, the pitch control included even while
            // disabled. "ctrl" drops the streams and shows the pitch control only while it is
            // enabled.
            const bool controls = a.selector == sel ("ctrl");
            ObjectID found[std::size (kDevice_ObjectList)];
            size_t n = 0;
            for (size_t i = 0; i < rows; ++i)
            {
                const auto& row = kDevice_ObjectList[i];
                // A global query takes rows of every scope. For "ctrl" on the main device, input
                // scope gives 5 and 6; output gives 8 and 9, plus 10 when pitch is enabled; global
                // adds 11.
                if (a.scope != kScopeGlobal && row.scope != a.scope)
                    continue;
                if (controls && (! row.isControl || (row.id == kObject_Pitch_Adjust && ! gPitch_Adjust_Enabled.load())))
                    continue;
                found[n++] = row.id;
            }
            return v.array (found, n);
        }
        case sel ("stdv"): return v.u32 (1);
        default: break;
    }
    // The remaining selectors describe one direction, so a global query for them reports an
    // unknown property.
    if (! scoped)
        return kUnknownProperty;
    switch (a.selector)
    {
        case sel ("dflt"): return v.u32 (1);
        case sel ("sflt"):
        case sel ("ltnc"):
        case sel ("saft"): return v.u32 (0);
        case sel ("dch2"):
        {
            const uint32_t pair[2] = { 1, 2 };
            // Stored with put, not array, so a buffer too short for both channel numbers is an
            // error and never yields half a pair.
            return v.put (pair);
        }
        case sel ("srnd"):
        {
            // Zeroed first, so the fields not set below go to the caller as zero.
            StereoChannelLayout layout {};
            layout.tag = kLayoutTagUseDescriptions;
            layout.numberDescriptions = 2;
            layout.descriptions[0].label = kChannelLabelLeft;
            layout.descriptions[1].label = kChannelLabelRight;
            return v.put (layout);
        }
        default: return kUnknownProperty;
    }
}

OSStatus describeStream (ObjectID stream, const PropertyAddress& a, Value& v)
{
    const bool input = stream == kObject_Stream_Input;
    switch (a.selector)
    {
        case sel ("bcls"): return v.u32 (sel ("aobj"));
        case sel ("clas"): return v.u32 (sel ("astr"));
        case sel ("sact"): return v.u32 ((input ? gStream_Input_IsActive : gStream_Output_IsActive) ? 1 : 0);
        case sel ("sdir"): return v.u32 (input ? 1 : 0);
        case sel ("term"): return v.u32 (input ? sel ("micr") : sel ("spkr"));
        case sel ("schn"): return v.u32 (1);
        case sel ("ltnc"): return v.u32 (0);
        case sel ("sfmt"):
        // Both selectors return the same format, because the driver does no conversion between
        // them.
        case sel ("pft "): return v.put (currentFormat (gDevice_SampleRate));
        case sel ("sfma"):
        case sel ("pfta"):
        {
            RangedStreamFormat formats[std::size (kSampleRates)];
            // One entry per supported rate, alike except for the rate. Adding rates to
            // kSampleRates enlarges this array, which has to fit in Value::bytes.
            for (size_t i = 0; i < std::size (kSampleRates); ++i)
                formats[i] = { currentFormat (kSampleRates[i]), { kSampleRates[i], kSampleRates[i] } };
            return v.array (formats, std::size (formats));
        }
        case sel ("ownd"): return v.ids ({});
        case sel ("stdv"): return v.u32 (3);
        default: return kUnknownProperty;
    }
}

OSStatus describeControl (ObjectID control, const PropertyAddress& a, const void* io, uint32_t qs,
                          const void* q, bool sizing, Value& v)
{
    // Answers common to the controls come first; the rest depend on the kind of control.
    switch (a.selector)
    {
        case sel ("celm"): return v.u32 (0);
        case sel ("ownd"): return v.ids ({});
        case sel ("stdv"): return v.u32 (3);
        default: break;
    }
    switch (control)
    {
        case kObject_Volume_Input_Master:
        case kObject_Volume_Output_Master:
        {
            const float gain = gVolume_Master_Value.load();
            // "lcsd" and "lcds" convert a number the caller leaves in the output buffer. It stays
            // 0 for size queries and for buffers shorter than a float.
            float in = 0;
            if (io != nullptr)
                std::memcpy (&in, io, sizeof (float));
            switch (a.selector)
            {
                case sel ("bcls"): return v.u32 (sel ("lvel"));
                case sel ("clas"): return v.u32 (sel ("vlme"));
                case sel ("cscp"): return v.u32 (control == kObject_Volume_Input_Master ? kScopeInput : kScopeOutput);
                // Scalar and decibels both come from the one stored gain, so the two readings
                // cannot drift apart.
                case sel ("lcsv"): return v.f32 (volumeScalar (gain));
                case sel ("lcdv"): return v.f32 (volumeDecibels (gain));
                case sel ("lcdr"): return v.put (ValueRange { -64.0, 0.0 });
                // The conversions use the caller's number and leave the current volume alone: 0.5
                // in gives -48 out.
                case sel ("lcsd"): return v.f32 (scalarToDecibels (in));
                case sel ("lcds"): return v.f32 (decibelsToScalar (in));
                default: return kUnknownProperty;
            }
        }
        case kObject_Mute_Input_Master:
        case kObject_Mute_Output_Master:
            switch (a.selector)
            {
                case sel ("bcls"): return v.u32 (sel ("togl"));
                case sel ("clas"): return v.u32 (sel ("mute"));
                case sel ("cscp"): return v.u32 (control == kObject_Mute_Input_Master ? kScopeInput : kScopeOutput);
                case sel ("bcvl"): return v.u32 (gMute_Master_Value.load() ? 1 : 0);
                default: return kUnknownProperty;
            }
        case kObject_Pitch_Adjust:
            switch (a.selector)
            {
                case sel ("bcls"):
                case sel ("clas"): return v.u32 (sel ("span"));
                case sel ("cscp"): return v.u32 (kScopeOutput);
                case sel ("spcv"): return v.f32 (gPitch_Adjust);
                default: return kUnknownProperty;
            }
        // describe sends no other identifier here, so the default case can stand for the clock
        // source.
        default:   // the clock source selector
            switch (a.selector)
            {
                case sel ("bcls"): return v.u32 (sel ("slct"));
                case sel ("clas"): return v.u32 (sel ("clck"));
                case sel ("cscp"): return v.u32 (kScopeGlobal);
                case sel ("scai"):
                {
                    // The item numbers are the indexes into kClockSourceNames and the values
                    // "scci" takes.
                    const uint32_t items[2] = { 0, 1 };
                    return v.array (items, 2);
                }
                case sel ("scci"): return v.u32 (gClockSource_Value.load());
                case sel ("scin"):
                {
                    // The size is known without an item, so a size query needs no qualifier.
                    if (sizing)
                        return v.string ("");
                    if (qs != sizeof (uint32_t))
                        return kBadSize;
                    if (q == nullptr)
                        return kIllegalOperation;
                    uint32_t item = 0;
                    std::memcpy (&item, q, sizeof item);
                    // The item number comes from the caller and is used as an index just below.
                    if (item >= std::size (kClockSourceNames))
                        return kIllegalOperation;
                    return v.string (kClockSourceNames[item]);
                }
                default: return kUnknownProperty;
            }
    }
}

// The one path behind the existence, size, settable and data calls, so they agree on which
// properties exist. With sizing set it skips qualifiers and bundle access.
OSStatus describe (ObjectID object, const PropertyAddress& a, uint32_t qs, const void* q, const void* io,
                   bool sizing, Value& v)
{
    switch (object)
    {
        case kObject_PlugIn: return describePlugIn (a, qs, q, sizing, v);
        case kObject_Box: return describeBox (a, sizing, v);
        case kObject_Device:
        case kObject_Device2: return describeDevice (object, a, sizing, v);
        case kObject_Stream_Input:
        case kObject_Stream_Output: return describeStream (object, a, v);
        case kObject_Volume_Input_Master:
        case kObject_Mute_Input_Master:
        case kObject_Volume_Output_Master:
        case kObject_Mute_Output_Master:
        case kObject_Pitch_Adjust:
        case kObject_ClockSource: return describeControl (object, a, io, qs, q, sizing, v);
        default: return kBadObject;
    }
}

// Has to list the same selectors setLocked handles: one missing here is refused before setLocked
// sees it, and one listed here alone ends there as an unknown property.
bool isSettable (ObjectID object, uint32_t selector)
{
    switch (object)
    {
        case kObject_Box: return selector == sel ("lnam") || selector == sel ("bxon") || selector == sel ("iden");
        case kObject_Device:
        case kObject_Device2: return selector == sel ("nsrt");
        case kObject_Stream_Input:
        case kObject_Stream_Output:
            return selector == sel ("sact") || selector == sel ("sfmt") || selector == sel ("pft ");
        case kObject_Volume_Input_Master:
        case kObject_Volume_Output_Master: return selector == sel ("lcsv") || selector == sel ("lcdv");
        case kObject_Mute_Input_Master:
        case kObject_Mute_Output_Master: return selector == sel ("bcvl");
        case kObject_Pitch_Adjust: return selector == sel ("spcv");
        case kObject_ClockSource: return selector == sel ("scci");
        default: return false;
    }
}

// ---- host calls ----
void notify (ObjectID object, std::initializer_list<uint32_t> selectors)
{
    const HostInterface* host = gPlugIn_Host.load();
    if (host == nullptr || host->PropertiesChanged == nullptr || selectors.size() == 0)
        return;
    // Room for four selectors and no check in the loop, so a longer list needs a larger array.
    PropertyAddress addresses[4];
    uint32_t n = 0;
    for (uint32_t s : selectors)
        addresses[n++] = { s, kScopeGlobal, 0 };
    host->PropertiesChanged (host, object, n, addresses);
}

// Asks the host for a change; the host answers by calling PerformDeviceConfigurationChange with
// the same action number. The request names the main device even when the mirror was set, since
// the rate and clock are shared.
void requestChangeLater (uint64_t action)
{
    platform::runLater (0.0, [action] {
        // Loaded when the task runs, not when it was queued.
        const HostInterface* host = gPlugIn_Host.load();
        if (host != nullptr && host->RequestDeviceConfigurationChange != nullptr)
            host->RequestDeviceConfigurationChange (host, kObject_Device, action, nullptr);
    });
}

void notifyLater (double delaySeconds, ObjectID object, uint32_t selector)
{
    // The selector is captured by value and the list is built inside the task, because an
    // initializer_list would not outlive this call.
    platform::runLater (delaySeconds, [object, selector] { notify (object, { selector }); });
}

// What a setter decided under the mutex, to be done after it is released.
struct Effects
{
    ObjectID object = 0;
    std::vector<uint32_t> changed;
    // Says that storage has to be written; acquired holds the value to write, copied under the
    // mutex so that a later setter cannot change it in between.
    bool writeAcquired = false;
    bool acquired = false;
    bool deviceListLater = false;
    bool identifyLater = false;
    // 0 for none, 1 to apply the requested rate, 2 to show the pitch control, 3 to hide it. The
    // numbers must match the switch in PerformDeviceConfigurationChange.
    uint64_t requestAction = 0;
};

template <typename T>
bool readValue (uint32_t size, const void* data, T& out)
{
    // An exact match is required, larger sizes included; on failure out keeps its value.
    if (size != sizeof (T))
        return false;
    std::memcpy (&out, data, sizeof (T));
    return true;
}

OSStatus requestRate (double rate, Effects& fx)
{
    if (! isSupportedRate (rate))
        return kIllegalOperation;
    // Stored even when it equals the current rate, so it replaces a request still waiting. At
    // 48000 with 96000 pending, setting 48000 again makes the pending action apply 48000.
    gDevice_RequestedSampleRate = rate;
    if (rate != gDevice_SampleRate)
        fx.requestAction = 1;
    return kNoError;
}

// Changes state and notes in fx what must follow, without calling the host, because the state
// mutex is held. Checks come before changes in each branch, so a refused value leaves the state as
// it was.
OSStatus setLocked (ObjectID object, uint32_t selector, uint32_t size, const void* data, Effects& fx)
{
    fx.object = object;
    switch (object)
    {
        case kObject_Box:
            if (selector == sel ("bxon"))
            {
                uint32_t value = 0;
                if (! readValue (size, data, value))
                    return kBadSize;
                // Acts on a real change only, so writing the same state again causes neither a
                // storage write nor a notification.
                if ((value != 0) != gBox_Acquired)
                {
                    gBox_Acquired = value != 0;
                    // The plug-in's device list depends on this flag, so the host is told about
                    // that list as well, in a separate later call.
                    fx.writeAcquired = fx.deviceListLater = true;
                    fx.acquired = gBox_Acquired;
                    fx.changed = { sel ("bxon"), sel ("bdv#") };
                }
                return kNoError;
            }
            if (selector == sel ("iden"))
            {
                // Read for the size check alone; setting any value triggers the identification.
                uint32_t value = 0;
                if (! readValue (size, data, value))
                    return kBadSize;
                fx.identifyLater = true;
                return kNoError;
            }
            if (selector == sel ("lnam"))
            {
                Ref name = nullptr;
                if (! readValue (size, data, name))
                    return kBadSize;
                // Checked before refText is used and before the old name is given up.
                if (! refIs (name, RefKind::String))
                    return kIllegalOperation;
                // The comparison has to come before the release below, which may destroy the old
                // text.
                const bool differs = std::strcmp (refText (name), refText (boxName())) != 0;
                // Retain before release: if the caller passes the very object already stored,
                // releasing first could free it.
                refRetain (name);
                refRelease (gBox_Name);
                gBox_Name = name;
                if (differs)
                    fx.changed = { sel ("lnam") };
                return kNoError;
            }
            return kUnknownProperty;

        case kObject_Device:
        case kObject_Device2:
        {
            if (selector != sel ("nsrt"))
                return kUnknownProperty;
            double rate = 0;
            if (! readValue (size, data, rate))
                return kBadSize;
            // The rate does not change here. requestRate records it, and it takes effect when the
            // host performs the change.
            return requestRate (rate, fx);
        }

        case kObject_Stream_Input:
        case kObject_Stream_Output:
            if (selector == sel ("sact"))
            {
                uint32_t value = 0;
                if (! readValue (size, data, value))
                    return kBadSize;
                bool& flag = object == kObject_Stream_Input ? gStream_Input_IsActive : gStream_Output_IsActive;
                // Compared before the assignment, since the flag is a reference to the state
                // itself.
                if (flag != (value != 0))
                    fx.changed = { sel ("sact") };
                flag = value != 0;
                return kNoError;
            }
            if (selector == sel ("sfmt") || selector == sel ("pft "))
            {
                StreamFormat f {};
                if (! readValue (size, data, f))
                    return kBadSize;
                // The rate is the one field free to vary. A rate outside the table is refused by
                // requestRate with kIllegalOperation, not as an unsupported format.
                if (f.formatID != kFormatLinearPCM || f.formatFlags != kFormatFlagsFloatPacked || f.bytesPerPacket != 8
                    || f.framesPerPacket != 1 || f.bytesPerFrame != 8 || f.channelsPerFrame != 2 || f.bitsPerChannel != 32)
                    return kUnsupportedFormat;
                return requestRate (f.sampleRate, fx);
            }
            return kUnknownProperty;

        case kObject_Volume_Input_Master:
        case kObject_Volume_Output_Master:
        {
            if (selector != sel ("lcsv") && selector != sel ("lcdv"))
                return kUnknownProperty;
            float value = 0;
            if (! readValue (size, data, value))
                return kBadSize;
            // NaN passes every comparison in the gain laws and would reach each reader's samples.
            if (! std::isfinite (value))
                return kIllegalOperation;
            // Both laws return a gain from 0 to 1: scalar 0.5 and -32 dB each give about 0.025.
            const float gain = selector == sel ("lcsv") ? gainFromScalar (value) : gainFromDecibels (value);
            if (gain != gVolume_Master_Value.load())
            {
                gVolume_Master_Value.store (gain);
                // Both readings derive from the gain, so both are announced whichever one was set.
                fx.changed = { sel ("lcsv"), sel ("lcdv") };
            }
            return kNoError;
        }

        case kObject_Mute_Input_Master:
        case kObject_Mute_Output_Master:
        {
            if (selector != sel ("bcvl"))
                return kUnknownProperty;
            uint32_t value = 0;
            if (! readValue (size, data, value))
                return kBadSize;
            // exchange stores the new state and returns the old one in a single step, so the
            // comparison tells whether anything changed.
            if (gMute_Master_Value.exchange (value != 0) != (value != 0))
                fx.changed = { sel ("bcvl") };
            return kNoError;
        }

        case kObject_Pitch_Adjust:
        {
            if (selector != sel ("spcv"))
                return kUnknownProperty;
            float value = 0;
            if (! readValue (size, data, value))
                return kBadSize;
            if (! std::isfinite (value)) // clamping keeps NaN, and the clock's time stamps would stop
                return kIllegalOperation;
            // Values out of range are pulled in, not refused: 1.5 becomes 1.0. The comparison
            // below then uses the clamped value.
            value = std::clamp (value, 0.0f, 1.0f);
            if (value != gPitch_Adjust)
                fx.changed = { sel ("spcv") };
            gPitch_Adjust = value;
            // Must follow the assignment, as it reads gPitch_Adjust. The new tick rate counts from
            // the next time stamp on, if the adjustable clock is selected.
            computeTicksPerFrame();
            return kNoError;
        }

        case kObject_ClockSource:
        {
            if (selector != sel ("scci"))
                return kUnknownProperty;
            uint32_t value = 0;
            if (! readValue (size, data, value))
                return kBadSize;
            // Any other non-zero number becomes 1, which keeps the value a valid index and matches
            // the clock's test for 1.
            value = value != 0 ? 1 : 0;
            if (gClockSource_Value.exchange (value) != value)
                fx.changed = { sel ("scci") };
            // Asked for on each set, changed or not. The time stamps follow the new source at
            // once, while the pitch control appears or goes when the host performs the action.
            fx.requestAction = value == 1 ? 2 : 3;
            return kNoError;
        }

        case kObject_PlugIn: return kUnknownProperty;
        default: return kBadObject;
    }
}

// ---- the table's entries ----
HResult VelmoMixer_QueryInterface (void* driver, UUIDBytes uuid, void** outInterface)
{
    if (! isOurDriver (driver))
        return kBadObject;
    if (outInterface == nullptr)
        return kIllegalOperation;
    // Both identifiers lead to the same interface pointer, and a match takes one reference, which
    // the caller gives back through Release.
    if (uuid == kUnknownInterfaceUUID || uuid == kDriverInterfaceUUID)
    {
        uint32_t c = gPlugIn_RefCount.load();
        // A failed exchange reloads c, so the limit is tested again on each round and the count
        // never wraps to zero.
        while (c != std::numeric_limits<uint32_t>::max() && ! gPlugIn_RefCount.compare_exchange_weak (c, c + 1))
        {
        }
        *outInterface = &gAudioServerPlugInDriverInterfacePtr;
        return kHResultOk;
    }
    *outInterface = nullptr;
    return kHResultNoInterface;
}

uint32_t VelmoMixer_AddRef (void* driver)
{
    if (! isOurDriver (driver))
        return 0;
    uint32_t c = gPlugIn_RefCount.load();
    while (c != std::numeric_limits<uint32_t>::max() && ! gPlugIn_RefCount.compare_exchange_weak (c, c + 1))
    {
    }
    // After a successful exchange c still holds the old count, hence the + 1; at the limit the
    // count was not raised.
    return c == std::numeric_limits<uint32_t>::max() ? c : c + 1;
}

uint32_t VelmoMixer_Release (void* driver)
{
    if (! isOurDriver (driver))
        return 0;
    uint32_t c = gPlugIn_RefCount.load();
    // Stops at zero, so a surplus Release cannot wrap the count to its maximum.
    while (c != 0 && ! gPlugIn_RefCount.compare_exchange_weak (c, c - 1))
    {
    }
    return c == 0 ? 0 : c - 1;
}

OSStatus VelmoMixer_Initialize (DriverRef driver, const HostInterface* host)
{
    if (! isOurDriver (driver))
        return kBadObject;
    if (host == nullptr)
        return kIllegalOperation;
    gPlugIn_Host.store (host);

    // Storage is read outside the mutex: it is a call into the host.
    std::optional<bool> stored;
    if (host->CopyFromStorage != nullptr)
    {
        StringRef key = refString (kStorageKey);
        PropertyListRef value = nullptr;
        // A boolean or a number is accepted, and any non-zero value means acquired. A value of
        // another kind is ignored and still released below.
        if (host->CopyFromStorage (host, key, &value) == kNoError
            && (refIs (value, RefKind::Boolean) || refIs (value, RefKind::Number)))
            stored = value->number != 0;
        refRelease (value);
        refRelease (key);
    }

    platform::lookUpClock();
    std::lock_guard<std::mutex> lock (gPlugIn_StateMutex);
    // With nothing usable stored, the box keeps its default of acquired.
    if (stored)
        gBox_Acquired = *stored;
    // The name may already exist, from an earlier query or an earlier Initialize, so its reference
    // is released before it is replaced.
    refRelease (gBox_Name);
    gBox_Name = refString (build::kDefaultBoxName);
    // Both tick rates are zero until this first computation.
    computeTicksPerFrame();
    return kNoError;
}

OSStatus VelmoMixer_CreateDevice (DriverRef driver, StringRef, const ClientInfo*, ObjectID*)
{
    // The two devices are fixed, so the host can neither add nor remove any.
    return isOurDriver (driver) ? kUnsupportedOperation : kBadObject;
}

OSStatus VelmoMixer_DestroyDevice (DriverRef driver, ObjectID)
{
    return isOurDriver (driver) ? kUnsupportedOperation : kBadObject;
}

OSStatus VelmoMixer_AddDeviceClient (DriverRef driver, ObjectID device, const ClientInfo*)
{
    // Clients are not tracked; the call only confirms the device identifier.
    return isOurDriver (driver) && isDevice (device) ? kNoError : kBadObject;
}

OSStatus VelmoMixer_RemoveDeviceClient (DriverRef driver, ObjectID device, const ClientInfo*)
{
    return isOurDriver (driver) && isDevice (device) ? kNoError : kBadObject;
}

OSStatus VelmoMixer_AbortDeviceConfigurationChange (DriverRef driver, ObjectID device, uint64_t, void*)
{
    // Nothing to undo for a rate: the setter stored only the request, and the current rate changes
    // in PerformDeviceConfigurationChange.
    return isOurDriver (driver) && isDevice (device) ? kNoError : kBadObject;
}

bool VelmoMixer_HasProperty (DriverRef driver, ObjectID object, pid_t, const PropertyAddress* address)
{
    if (! isOurDriver (driver) || address == nullptr)
        return false;
    std::lock_guard<std::mutex> lock (gPlugIn_StateMutex);
    Value v;
    // Sizing mode lets properties that need a qualifier be found without one. An unknown object or
    // selector gives false.
    return describe (object, *address, 0, nullptr, nullptr, true, v) == kNoError;
}

OSStatus VelmoMixer_IsPropertySettable (DriverRef driver, ObjectID object, pid_t, const PropertyAddress* address,
                                        bool* outSettable)
{
    if (! isOurDriver (driver))
        return kBadObject;
    if (address == nullptr || outSettable == nullptr)
        return kIllegalOperation;
    std::lock_guard<std::mutex> lock (gPlugIn_StateMutex);
    Value v;
    // Runs first so that an unknown property gives an error, while a known read-only one gives
    // success with false.
    if (const OSStatus s = describe (object, *address, 0, nullptr, nullptr, true, v); s != kNoError)
        return s;
    *outSettable = isSettable (object, address->selector);
    return kNoError;
}

OSStatus VelmoMixer_GetPropertyDataSize (DriverRef driver, ObjectID object, pid_t, const PropertyAddress* address,
                                         uint32_t qualifierSize, const void* qualifier, uint32_t* outSize)
{
    if (! isOurDriver (driver))
        return kBadObject;
    if (address == nullptr || outSize == nullptr)
        return kIllegalOperation;
    std::lock_guard<std::mutex> lock (gPlugIn_StateMutex);
    Value v;
    // For arrays this is the size of the full list, even though GetPropertyData also accepts less.
    if (const OSStatus s = describe (object, *address, qualifierSize, qualifier, nullptr, true, v); s != kNoError)
        return s;
    *outSize = v.size;
    return kNoError;
}

OSStatus VelmoMixer_GetPropertyData (DriverRef driver, ObjectID object, pid_t, const PropertyAddress* address,
                                     uint32_t qualifierSize, const void* qualifier, uint32_t dataSize,
                                     uint32_t* outSize, void* outData)
{
    if (! isOurDriver (driver))
        return kBadObject;
    if (address == nullptr || outSize == nullptr || outData == nullptr)
        return kIllegalOperation;
    // Declared outside the locked block, so references are created and data is copied out after
    // the mutex is released.
    Value v;
    {
        std::lock_guard<std::mutex> lock (gPlugIn_StateMutex);
        // For the two volume conversions the output buffer is also the input, so it is passed on
        // when it can hold a float.
        const void* io = dataSize >= sizeof (float) ? outData : nullptr;
        if (const OSStatus s = describe (object, *address, qualifierSize, qualifier, io, false, v); s != kNoError)
            return s;
    }
    if (v.kind == Value::Kind::Array)
    {
        if (v.arrayNeedsOne && v.size > 0 && dataSize < v.element)
            return kBadSize;
        // Arrays are cut to whole elements that fit: two 4-byte identifiers into 6 bytes give one,
        // and outSize becomes 4.
        const uint32_t count = std::min (v.size, dataSize) / v.element;
        std::memcpy (outData, v.bytes, size_t (count) * v.element);
        *outSize = count * v.element;
        return kNoError;
    }
    // Anything but an array is delivered whole or refused.
    if (dataSize < v.size)
        return kBadSize;
    switch (v.kind)
    {
        case Value::Kind::String:
        case Value::Kind::Url:
        {
            // A new reference that passes to the caller, who has to release it.
            Ref r = v.kind == Value::Kind::String ? refString (v.text.c_str()) : refUrl (v.text.c_str());
            std::memcpy (outData, &r, sizeof r);
            break;
        }
        case Value::Kind::Retained:
        {
            Ref r = v.retained;
            // Clearing it keeps the Value destructor from releasing what the caller now owns.
            v.retained = nullptr;   // the caller's reference now
            std::memcpy (outData, &r, sizeof r);
            break;
        }
        default: std::memcpy (outData, v.bytes, v.size); break;
    }
    *outSize = v.size;
    return kNoError;
}

OSStatus VelmoMixer_SetPropertyData (DriverRef driver, ObjectID object, pid_t, const PropertyAddress* address,
                                     uint32_t, const void*, uint32_t dataSize, const void* data)
{
    if (! isOurDriver (driver))
        return kBadObject;
    if (address == nullptr || data == nullptr)
        return kIllegalOperation;
    if (object == kObject_Box && address->selector == sel ("iden"))
        platform::logNotice (kIdentifyMessage);

    // Filled under the mutex and acted on below, after the block has released it.
    Effects fx;
    {
        std::lock_guard<std::mutex> lock (gPlugIn_StateMutex);
        Value v;
        // Gives an unknown object or property its own error before the settable check and the
        // change.
        if (const OSStatus s = describe (object, *address, 0, nullptr, nullptr, true, v); s != kNoError)
            return s;
        if (! isSettable (object, address->selector))
            return kUnknownProperty;
        if (const OSStatus s = setLocked (object, address->selector, dataSize, data, fx); s != kNoError)
            return s;
    }

    // From here on the mutex is free. The host may answer a notification by reading properties at
    // once, and those calls take the same non-recursive mutex.
    const HostInterface* host = gPlugIn_Host.load();
    if (fx.writeAcquired && host != nullptr && host->WriteToStorage != nullptr)
    {
        StringRef key = refString (kStorageKey);
        Ref value = refBoolean (fx.acquired);
        host->WriteToStorage (host, key, value);
        // The references were created here, so they are released here once the host call returns.
        refRelease (value);
        refRelease (key);
    }
    // These notifications go out directly, before the call returns; the ones below are queued
    // through runLater.
    if (! fx.changed.empty() && host != nullptr && host->PropertiesChanged != nullptr)
    {
        std::vector<PropertyAddress> addresses;
        for (uint32_t s : fx.changed)
            addresses.push_back ({ s, kScopeGlobal, 0 });
        host->PropertiesChanged (host, fx.object, uint32_t (addresses.size()), addresses.data());
    }
    if (fx.deviceListLater)
        notifyLater (0.0, kObject_PlugIn, sel ("dev#"));
    if (fx.identifyLater)
        notifyLater (2.0, kObject_Box, sel ("iden"));
    if (fx.requestAction != 0)
        requestChangeLater (fx.requestAction);
    return kNoError;
}

// Filled by position, so the entries must stay in the order in which DriverInterface declares its
// members.
DriverInterface gAudioServerPlugInDriverInterface = {
    nullptr,
    VelmoMixer_QueryInterface,
    VelmoMixer_AddRef,
    VelmoMixer_Release,
    VelmoMixer_Initialize,
    VelmoMixer_CreateDevice,
    VelmoMixer_DestroyDevice,
    VelmoMixer_AddDeviceClient,
    VelmoMixer_RemoveDeviceClient,
    VelmoMixer_PerformDeviceConfigurationChange,
    VelmoMixer_AbortDeviceConfigurationChange,
    VelmoMixer_HasProperty,
    VelmoMixer_IsPropertySettable,
    VelmoMixer_GetPropertyDataSize,
    VelmoMixer_GetPropertyData,
    VelmoMixer_SetPropertyData,
    VelmoMixer_StartIO,
    VelmoMixer_StopIO,
    VelmoMixer_GetZeroTimeStamp,
    VelmoMixer_WillDoIOOperation,
    VelmoMixer_BeginIOOperation,
    VelmoMixer_DoIOOperation,
    VelmoMixer_EndIOOperation,
};

} // namespace

// The address of this pointer is the driver reference itself: the host receives it from the
// factory or QueryInterface, and isOurDriver compares against it.
DriverInterface* gAudioServerPlugInDriverInterfacePtr = &gAudioServerPlugInDriverInterface;

} // namespace vm

// The bundle's only exported function: the factory its property list names.
extern "C" __attribute__ ((visibility ("default"))) void* VelmoMixer_Create (void*, vxhal::UUIDBytes requestedType)
{
    // Any other type gets null. The factory does not touch the reference count, unlike
    // QueryInterface.
    if (requestedType == vxhal::kPlugInTypeUUID)
        return &vm::gAudioServerPlugInDriverInterfacePtr;
    return nullptr;
}
