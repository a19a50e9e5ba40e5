/*
 * Loads one driver library into this process and plays the server's side of its interface. load()
 * opens the library, gets an interface from the factory and hands Initialize a table of static
 * callbacks; the driver calls back through that table, and owner() turns its pointer into the
 * DriverHost again. The callbacks record what they are told under one mutex and wake the wait
 * functions through one condition variable. The property and I/O helpers dereference the driver
 * reference, so a successful load() must come first. The simulated clock belongs to the process,
 * not to a host, and keeps its state from one host to the next.
 */
#include "driver/DriverHost.h"

#include <cmath>
#include <cstring>
#include <dlfcn.h>

namespace {

std::atomic<uint64_t> gSharedTicks { 1'000'000'000'000ull };
// Zero means that the thread has no time of its own, so a thread cannot be put at tick 0 this way:
// it would see the shared time.
thread_local uint64_t tThreadTicks = 0;

uint64_t simulatedNow() { return tThreadTicks != 0 ? tThreadTicks : gSharedTicks.load(); }

} // namespace

// Found by the driver with dlsym in the program's own symbols.
extern "C" {
// C linkage keeps the name unmangled for dlsym, and default visibility keeps it exported even in a
// build that hides symbols. With 1/1 a tick is one nanosecond.
__attribute__ ((visibility ("default"))) vxhal::TestClock VxDriverTestClock = { simulatedNow, 1, 1 };
}

namespace vxtest {

void setSimulatedTime (uint64_t ticks) { gSharedTicks.store (ticks); }
uint64_t simulatedTime() { return gSharedTicks.load(); }
void setThreadTime (uint64_t ticks) { tThreadTicks = ticks; }
// Nanoseconds are ticks * numerator / denominator: 125/3 makes a tick 41.67 ns, which is a 24 MHz
// clock. The values stay for the whole process, so a test that changes them puts 1/1 back.
void setTimeBase (uint32_t numerator, uint32_t denominator)
{
    VxDriverTestClock.numerator = numerator;
    VxDriverTestClock.denominator = denominator;
}

std::string bundledDriver (const char* name) { return std::string (VXTEST_BUNDLED_DRIVERS) + "/" + name + ".driver"; }
std::string builtDriver (const char* name) { return std::string (VXTEST_BUILD_DRIVERS) + "/" + name + ".driver"; }

// "/x/Foo.driver" becomes "/x/Foo.driver/Contents/MacOS/Foo". The name must end in ".driver",
// because that many characters are cut without a look at them. Without a slash, rfind gives npos,
// npos + 1 wraps to 0, and the whole text is the name.
std::string libraryOf (const std::string& bundle)
{
    const auto slash = bundle.rfind ('/');
    std::string name = bundle.substr (slash + 1);
    name.erase (name.size() - std::strlen (".driver"));
    return bundle + "/Contents/MacOS/" + name;
}

// Each stored value holds one reference, given back here when the last host or test lets go of the
// storage.
Storage::~Storage()
{
    for (auto& [key, value] : values)
        refRelease (value);
}

Ref Storage::copy (const std::string& key)
{
    // The reference is taken before the lock is dropped; otherwise a write or delete on another
    // thread could release the value between the lookup and the retain.
    std::lock_guard<std::mutex> lock (mutex);
    const auto it = values.find (key);
    return it == values.end() ? nullptr : refRetain (it->second);
}

DriverHost::DriverHost (std::string b, std::shared_ptr<Storage> s) : bundle (std::move (b)), store (std::move (s))
{
    // The order must match the fields of HostInterface.
    table.host = { propertiesChanged, copyFromStorage, writeToStorage, deleteFromStorage, requestChange };
    table.owner = this;
}

// Unloading in the destructor's body means that the table, the mutex and the storage still exist
// if the driver calls back while it is released.
DriverHost::~DriverHost() { unload(); }

bool DriverHost::load (std::string& error)
{
    // RTLD_NOW makes an unresolved symbol fail here, with a message, instead of in the middle of a
    // test. RTLD_LOCAL keeps the driver's symbols out of the lookups of libraries loaded later.
    handle = dlopen (libraryOf (bundle).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
    {
        error = dlerror();
        return false;
    }
    create = reinterpret_cast<FactoryFunction> (dlsym (handle, kFactoryName));
    if (create == nullptr)
    {
        error = "no factory";
        return false;
    }
    auto* unknown = static_cast<DriverRef> (create (nullptr, kPlugInTypeUUID));
    if (unknown == nullptr)
    {
        error = "the factory gave no interface";
        return false;
    }
    void* driver = nullptr;
    if ((*unknown)->QueryInterface (unknown, kDriverInterfaceUUID, &driver) != kHResultOk || driver == nullptr)
    {
        error = "no driver interface";
        return false;
    }
    // Set before Initialize, since api() goes through it, and so that unload() also releases a
    // driver whose Initialize failed.
    ref = static_cast<DriverRef> (driver);
    if (const OSStatus s = api().Initialize (ref, &table.host); s != kNoError)
    {
        error = "Initialize failed: " + std::to_string (s);
        return false;
    }
    return true;
}

// Release runs code inside the library, so it must come before dlclose. The null assignments make
// a second call do nothing, which lets a test unload by hand before the destructor runs.
void DriverHost::unload()
{
    if (ref != nullptr)
        api().Release (ref);
    ref = nullptr;
    create = nullptr;
    if (handle != nullptr)
        dlclose (handle);
    handle = nullptr;
}

// The cast holds only because `host` is the first member of Table and the driver passes back the
// very pointer that Initialize got.
DriverHost& DriverHost::owner (const HostInterface* h) { return *reinterpret_cast<const Table*> (h)->owner; }

OSStatus DriverHost::propertiesChanged (const HostInterface* h, ObjectID object, uint32_t count,
                                        const PropertyAddress* addresses)
{
    auto& self = owner (h);
    // Selectors are copied because the address array belongs to the caller; scope and element are
    // not kept. The thread id records which thread the driver called from.
    Notification n { object, {}, std::this_thread::get_id() };
    for (uint32_t i = 0; i < count; ++i)
        n.selectors.push_back (addresses[i].selector);
    {
        std::lock_guard<std::mutex> lock (self.mutex);
        self.received.push_back (std::move (n));
    }
    self.changed.notify_all();
    return kNoError;
}

// A missing key is no error: the driver gets kNoError with a null value. A value that is found
// comes with a reference the driver must release.
OSStatus DriverHost::copyFromStorage (const HostInterface* h, StringRef key, PropertyListRef* out)
{
    if (out == nullptr)
        return kIllegalOperation;
    *out = owner (h).store->copy (refText (key));
    return kNoError;
}

OSStatus DriverHost::writeToStorage (const HostInterface* h, StringRef key, PropertyListRef data)
{
    auto& s = *owner (h).store;
    std::lock_guard<std::mutex> lock (s.mutex);
    // A new key gets a null slot here. The storage keeps a reference of its own to the data, apart
    // from the driver's.
    Ref& slot = s.values[refText (key)];
    refRelease (slot);
    slot = refRetain (data);
    return kNoError;
}

OSStatus DriverHost::deleteFromStorage (const HostInterface* h, StringRef key)
{
    auto& s = *owner (h).store;
    std::lock_guard<std::mutex> lock (s.mutex);
    if (const auto it = s.values.find (refText (key)); it != s.values.end())
    {
        refRelease (it->second);
        s.values.erase (it);
    }
    return kNoError;
}

// Only queues the request. The change itself waits for performRequests(), so the driver's call
// returns before anything is reconfigured.
OSStatus DriverHost::requestChange (const HostInterface* h, ObjectID device, uint64_t action, void*)
{
    auto& self = owner (h);
    {
        std::lock_guard<std::mutex> lock (self.mutex);
        self.asked.push_back ({ device, action });
    }
    self.changed.notify_all();
    return kNoError;
}

OSStatus DriverHost::get (ObjectID object, uint32_t selector, void* data, uint32_t size, uint32_t* outSize,
                          uint32_t scope, const void* qualifier, uint32_t qualifierSize)
{
    const PropertyAddress a { selector, scope, 0 };
    uint32_t ignored = 0;
    return api().GetPropertyData (ref, object, 0, &a, qualifierSize, qualifier, size,
                                  outSize != nullptr ? outSize : &ignored, data);
}

uint32_t DriverHost::u32 (ObjectID object, uint32_t selector, uint32_t scope)
{
    // The status is dropped, so this start value is what a caller sees when the driver refuses and
    // writes nothing. f32() and f64() do the same with -1000 and -1.
    uint32_t v = 0xDEADBEEF;
    get (object, selector, &v, sizeof v, nullptr, scope);
    return v;
}

float DriverHost::f32 (ObjectID object, uint32_t selector)
{
    float v = -1000.0f;
    get (object, selector, &v, sizeof v, nullptr);
    return v;
}

double DriverHost::f64 (ObjectID object, uint32_t selector)
{
    double v = -1.0;
    get (object, selector, &v, sizeof v, nullptr);
    return v;
}

std::string DriverHost::text (ObjectID object, uint32_t selector, uint32_t scope)
{
    Ref r = nullptr;
    if (get (object, selector, &r, sizeof r, nullptr, scope) != kNoError)
        return "<error>";
    std::string t = refText (r);
    // The property handed over a reference; the text is already copied, so it can go.
    refRelease (r);
    return t;
}

std::vector<uint32_t> DriverHost::ids (ObjectID object, uint32_t selector, uint32_t scope)
{
    uint32_t buffer[32] {};
    uint32_t written = 0;
    // One id of all ones marks a failed call, which keeps it apart from an empty list. The buffer
    // has room for 32 ids.
    if (get (object, selector, buffer, sizeof buffer, &written, scope) != kNoError)
        return { 0xFFFFFFFF };
    // `written` counts bytes: 12 bytes are 3 ids.
    return std::vector<uint32_t> (buffer, buffer + written / sizeof (uint32_t));
}

bool DriverHost::has (ObjectID object, uint32_t selector, uint32_t scope)
{
    const PropertyAddress a { selector, scope, 0 };
    return api().HasProperty (ref, object, 0, &a);
}

OSStatus DriverHost::size (ObjectID object, uint32_t selector, uint32_t& out, uint32_t scope)
{
    const PropertyAddress a { selector, scope, 0 };
    return api().GetPropertyDataSize (ref, object, 0, &a, 0, nullptr, &out);
}

OSStatus DriverHost::set (ObjectID object, uint32_t selector, const void* data, uint32_t size, uint32_t scope)
{
    const PropertyAddress a { selector, scope, 0 };
    return api().SetPropertyData (ref, object, 0, &a, 0, nullptr, size, data);
}

std::vector<Notification> DriverHost::notifications()
{
    std::lock_guard<std::mutex> lock (mutex);
    return received;
}

void DriverHost::clearNotifications()
{
    std::lock_guard<std::mutex> lock (mutex);
    received.clear();
}

// A matching notification that came earlier also counts and returns at once; call
// clearNotifications() first to wait for a new one. False means that the time ran out.
bool DriverHost::waitForNotification (ObjectID object, uint32_t selector, std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock (mutex);
    return changed.wait_for (lock, timeout, [&] {
        for (const auto& n : received)
            for (uint32_t s : n.selectors)
                if (n.object == object && s == selector)
                    return true;
        return false;
    });
}

std::vector<Request> DriverHost::requests()
{
    std::lock_guard<std::mutex> lock (mutex);
    return asked;
}

bool DriverHost::waitForRequests (size_t count, std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock (mutex);
    return changed.wait_for (lock, timeout, [&] { return asked.size() >= count; });
}

std::vector<OSStatus> DriverHost::performRequests()
{
    std::vector<Request> todo;
    {
        std::lock_guard<std::mutex> lock (mutex);
        // The list is taken under the lock but performed without it: a driver that notifies or
        // asks again during the change enters a callback that locks the same mutex. New requests
        // stay for the next call.
        todo.swap (asked);
    }
    std::vector<OSStatus> results;
    for (const auto& r : todo)
        results.push_back (api().PerformDeviceConfigurationChange (ref, r.device, r.action, nullptr));
    return results;
}

DriverHost::Stamp DriverHost::zeroTimeStamp (ObjectID device)
{
    Stamp s { -1.0, 0 };
    uint64_t seed = 0;
    api().GetZeroTimeStamp (ref, device, 0, &s.sampleTime, &s.hostTime, &seed);
    return s;
}

double DriverHost::sampleTimeNow (ObjectID device, double ticksPerFrame, uint64_t hostNow)
{
    const Stamp s = zeroTimeStamp (device);
    // The signed cast lets `hostNow` lie before the stamp. At 500 ticks per frame, 500 ticks early
    // gives -1 frame, where the unsigned difference would be huge.
    const double offset = (double (int64_t (hostNow - s.hostTime))) / ticksPerFrame;
    return std::round (s.sampleTime + offset);
}

// Output lies one buffer ahead of now and input one buffer behind: now 1000 with 512 frames gives
// output 1512 and input 488. The other fields stay zero.
IOCycleInfo DriverHost::cycleAt (double now, uint32_t frames, uint64_t counter)
{
    IOCycleInfo c {};
    c.cycleCounter = counter;
    c.nominalIOBufferFrameSize = frames;
    c.currentTime.sampleTime = now;
    c.outputTime.sampleTime = now + frames;
    c.inputTime.sampleTime = now - frames;
    return c;
}

// A refused begin ends the operation there, with no matching end. After a begin that worked, the
// end is called even if the operation failed, and the operation's own status is returned.
OSStatus DriverHost::io (ObjectID device, ObjectID stream, uint32_t operation, const IOCycleInfo& cycle,
                         float* buffer, uint32_t frames)
{
    auto& t = api();
    if (const OSStatus s = t.BeginIOOperation (ref, device, 0, operation, frames, &cycle); s != kNoError)
        return s;
    const OSStatus s = t.DoIOOperation (ref, device, stream, 0, operation, frames, &cycle, buffer, nullptr);
    t.EndIOOperation (ref, device, 0, operation, frames, &cycle);
    return s;
}

} // namespace vxtest
