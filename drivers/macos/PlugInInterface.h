// The audio-server plug-in interface as this driver and its test host use it: the plain types,
// the four-character codes, the UUIDs of the factory convention, the host's and the driver's
// call tables, and the reference-counted values (strings, URLs, booleans, numbers) that cross
// between them. Only what the driver needs is here; the layout is the project's own.
//
// The reference functions are inline on purpose: the driver and the host each carry their own
// copy, objects are plain malloc blocks, so either side may release what the other created.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/types.h>

namespace vxhal {

using OSStatus = int32_t;
using ObjectID = uint32_t;
using HResult = int32_t;

constexpr uint32_t fourCC (const char (&s)[5])
{
    return (uint32_t (uint8_t (s[0])) << 24) | (uint32_t (uint8_t (s[1])) << 16)
         | (uint32_t (uint8_t (s[2])) << 8) | uint32_t (uint8_t (s[3]));
}

// ---- status codes ----
constexpr OSStatus kNoError = 0;
constexpr OSStatus kBadObject = OSStatus (fourCC ("!obj"));
constexpr OSStatus kUnknownProperty = OSStatus (fourCC ("who?"));
constexpr OSStatus kBadSize = OSStatus (fourCC ("!siz"));
constexpr OSStatus kIllegalOperation = OSStatus (fourCC ("nope"));
constexpr OSStatus kUnsupportedFormat = OSStatus (fourCC ("!dat"));
constexpr OSStatus kUnspecified = OSStatus (fourCC ("what"));
constexpr OSStatus kUnsupportedOperation = OSStatus (fourCC ("unop"));

// The factory convention's results of QueryInterface.
constexpr HResult kHResultOk = 0;
constexpr HResult kHResultNoInterface = HResult (0x80000004u);

// ---- scopes ----
constexpr uint32_t kScopeGlobal = fourCC ("glob");
constexpr uint32_t kScopeInput = fourCC ("inpt");
constexpr uint32_t kScopeOutput = fourCC ("outp");

// ---- I/O operations ----
constexpr uint32_t kOpReadInput = fourCC ("read");
constexpr uint32_t kOpWriteMix = fourCC ("rite");

// ---- UUIDs ----
struct UUIDBytes
{
    uint8_t b[16];
    bool operator== (const UUIDBytes&) const = default;
};

// Base unknown interface of the factory convention.
constexpr UUIDBytes kUnknownInterfaceUUID { { 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                              0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46 } };
// The audio-server plug-in type (what the property list registers the factory for).
// "6A0E54C2-3B1F-4D8A-9E27-5F04C1B8D913"
constexpr UUIDBytes kPlugInTypeUUID { { 0x6A, 0x0E, 0x54, 0xC2, 0x3B, 0x1F, 0x4D, 0x8A,
                                        0x9E, 0x27, 0x5F, 0x04, 0xC1, 0xB8, 0xD9, 0x13 } };
// The driver interface of that type. "E3B51D07-7C42-4F96-A1D8-28C6F0E94B5A"
constexpr UUIDBytes kDriverInterfaceUUID { { 0xE3, 0xB5, 0x1D, 0x07, 0x7C, 0x42, 0x4F, 0x96,
                                             0xA1, 0xD8, 0x28, 0xC6, 0xF0, 0xE9, 0x4B, 0x5A } };

// ---- reference-counted values ----
enum class RefKind : uint32_t { String = 1, Url = 2, Boolean = 3, Number = 4 };

struct RefObject
{
    uint32_t magic;
    RefKind kind;
    std::atomic<uint32_t> count;
    double number;      // Boolean (0 / 1) and Number
    uint32_t length;    // String and Url: bytes of text, without the terminating zero
    char text[1];       // String and Url: UTF-8, zero-terminated
};

using Ref = const RefObject*;       // any value
using StringRef = Ref;              // a String
using UrlRef = Ref;                 // a Url
using PropertyListRef = Ref;        // what storage holds

constexpr uint32_t kRefMagic = 0x56785246u;

inline RefObject* refAllocate (RefKind kind, const char* text, size_t length, double number)
{
    const size_t bytes = offsetof (RefObject, text) + length + 1;
    void* block = std::malloc (bytes < sizeof (RefObject) ? sizeof (RefObject) : bytes);
    if (block == nullptr)
        return nullptr;
    auto* r = new (block) RefObject { kRefMagic, kind, { 1u }, number, uint32_t (length), { 0 } };
    if (length > 0)
        std::memcpy (r->text, text, length);
    r->text[length] = 0;
    return r;
}

inline StringRef refString (const char* utf8) { return refAllocate (RefKind::String, utf8, std::strlen (utf8), 0); }
inline UrlRef refUrl (const char* url) { return refAllocate (RefKind::Url, url, std::strlen (url), 0); }
inline Ref refBoolean (bool b) { return refAllocate (RefKind::Boolean, "", 0, b ? 1.0 : 0.0); }
inline Ref refNumber (double v) { return refAllocate (RefKind::Number, "", 0, v); }

inline bool refValid (Ref r) { return r != nullptr && r->magic == kRefMagic; }
inline bool refIs (Ref r, RefKind k) { return refValid (r) && r->kind == k; }

inline Ref refRetain (Ref r)
{
    if (refValid (r))
        const_cast<RefObject*> (r)->count.fetch_add (1, std::memory_order_relaxed);
    return r;
}

inline void refRelease (Ref r)
{
    if (! refValid (r))
        return;
    auto* m = const_cast<RefObject*> (r);
    if (m->count.fetch_sub (1, std::memory_order_acq_rel) == 1)
    {
        m->magic = 0;
        m->~RefObject();
        std::free (m);
    }
}

// Text of a String or Url ("" for anything else).
inline const char* refText (Ref r)
{
    return (refIs (r, RefKind::String) || refIs (r, RefKind::Url)) ? r->text : "";
}

// ---- plain data of the properties ----
struct PropertyAddress
{
    uint32_t selector;
    uint32_t scope;
    uint32_t element;
};

struct ValueRange
{
    double minimum;
    double maximum;
};

struct StreamFormat   // 40 bytes
{
    double sampleRate;
    uint32_t formatID;
    uint32_t formatFlags;
    uint32_t bytesPerPacket;
    uint32_t framesPerPacket;
    uint32_t bytesPerFrame;
    uint32_t channelsPerFrame;
    uint32_t bitsPerChannel;
    uint32_t reserved;
};

struct RangedStreamFormat   // 56 bytes
{
    StreamFormat format;
    ValueRange rateRange;
};

struct ChannelDescription   // 20 bytes
{
    uint32_t label;
    uint32_t flags;
    float coordinates[3];
};

struct StereoChannelLayout   // 52 bytes
{
    uint32_t tag;
    uint32_t bitmap;
    uint32_t numberDescriptions;
    ChannelDescription descriptions[2];
};

static_assert (sizeof (ValueRange) == 16);
static_assert (sizeof (StreamFormat) == 40);
static_assert (sizeof (RangedStreamFormat) == 56);
static_assert (sizeof (StereoChannelLayout) == 52);

constexpr uint32_t kFormatLinearPCM = fourCC ("lpcm");
constexpr uint32_t kFormatFlagsFloatPacked = 9;   // floating point (1) | packed (8)
constexpr uint32_t kLayoutTagUseDescriptions = 0;
constexpr uint32_t kChannelLabelLeft = 1;
constexpr uint32_t kChannelLabelRight = 2;

struct TimeStamp
{
    double sampleTime;
    uint64_t hostTime;
    double rateScalar;
    uint64_t wordClockTime;
    uint32_t flags;
    uint32_t reserved;
};

struct IOCycleInfo
{
    uint64_t cycleCounter;
    uint32_t nominalIOBufferFrameSize;
    uint32_t reserved;
    TimeStamp inputTime;
    TimeStamp outputTime;
    TimeStamp currentTime;
};

struct ClientInfo
{
    uint32_t clientID;
    pid_t processID;
    bool isNativeEndian;
    StringRef bundleID;
};

// ---- the host's table (what the audio server offers the driver) ----
struct HostInterface
{
    OSStatus (*PropertiesChanged) (const HostInterface* host, ObjectID object, uint32_t count,
                                   const PropertyAddress* addresses);
    // Gives the caller a new reference (or null when the key is unknown).
    OSStatus (*CopyFromStorage) (const HostInterface* host, StringRef key, PropertyListRef* outData);
    OSStatus (*WriteToStorage) (const HostInterface* host, StringRef key, PropertyListRef data);
    OSStatus (*DeleteFromStorage) (const HostInterface* host, StringRef key);
    OSStatus (*RequestDeviceConfigurationChange) (const HostInterface* host, ObjectID device,
                                                  uint64_t action, void* info);
};

// ---- the driver's table (22 entries after the reserved slot) ----
struct DriverInterface;
using DriverRef = DriverInterface**;

struct DriverInterface
{
    void* reserved;
    HResult (*QueryInterface) (void* driver, UUIDBytes uuid, void** outInterface);
    uint32_t (*AddRef) (void* driver);
    uint32_t (*Release) (void* driver);
    OSStatus (*Initialize) (DriverRef driver, const HostInterface* host);
    OSStatus (*CreateDevice) (DriverRef driver, StringRef description, const ClientInfo* client,
                              ObjectID* outDevice);
    OSStatus (*DestroyDevice) (DriverRef driver, ObjectID device);
    OSStatus (*AddDeviceClient) (DriverRef driver, ObjectID device, const ClientInfo* client);
    OSStatus (*RemoveDeviceClient) (DriverRef driver, ObjectID device, const ClientInfo* client);
    OSStatus (*PerformDeviceConfigurationChange) (DriverRef driver, ObjectID device,
                                                  uint64_t action, void* info);
    OSStatus (*AbortDeviceConfigurationChange) (DriverRef driver, ObjectID device,
                                                uint64_t action, void* info);
    bool (*HasProperty) (DriverRef driver, ObjectID object, pid_t client,
                         const PropertyAddress* address);
    OSStatus (*IsPropertySettable) (DriverRef driver, ObjectID object, pid_t client,
                                    const PropertyAddress* address, bool* outSettable);
    OSStatus (*GetPropertyDataSize) (DriverRef driver, ObjectID object, pid_t client,
                                     const PropertyAddress* address, uint32_t qualifierSize,
                                     const void* qualifier, uint32_t* outSize);
    // For the level conversions ('lcsd', 'lcds') the buffer carries the value in and the result out.
    OSStatus (*GetPropertyData) (DriverRef driver, ObjectID object, pid_t client,
                                 const PropertyAddress* address, uint32_t qualifierSize,
                                 const void* qualifier, uint32_t dataSize, uint32_t* outSize,
                                 void* outData);
    OSStatus (*SetPropertyData) (DriverRef driver, ObjectID object, pid_t client,
                                 const PropertyAddress* address, uint32_t qualifierSize,
                                 const void* qualifier, uint32_t dataSize, const void* data);
    OSStatus (*StartIO) (DriverRef driver, ObjectID device, uint32_t clientID);
    OSStatus (*StopIO) (DriverRef driver, ObjectID device, uint32_t clientID);
    OSStatus (*GetZeroTimeStamp) (DriverRef driver, ObjectID device, uint32_t clientID,
                                  double* outSampleTime, uint64_t* outHostTime, uint64_t* outSeed);
    OSStatus (*WillDoIOOperation) (DriverRef driver, ObjectID device, uint32_t clientID,
                                   uint32_t operation, bool* outWillDo, bool* outInPlace);
    OSStatus (*BeginIOOperation) (DriverRef driver, ObjectID device, uint32_t clientID,
                                  uint32_t operation, uint32_t frames, const IOCycleInfo* cycle);
    OSStatus (*DoIOOperation) (DriverRef driver, ObjectID device, ObjectID stream,
                               uint32_t clientID, uint32_t operation, uint32_t frames,
                               const IOCycleInfo* cycle, void* mainBuffer, void* secondaryBuffer);
    OSStatus (*EndIOOperation) (DriverRef driver, ObjectID device, uint32_t clientID,
                                uint32_t operation, uint32_t frames, const IOCycleInfo* cycle);
};

// The factory every bundle exports (its name is in the bundle's property list).
using FactoryFunction = void* (*) (void* allocator, UUIDBytes requestedType);
constexpr const char* kFactoryName = "VelmoMixer_Create";

} // namespace vxhal
