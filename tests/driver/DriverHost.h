// A stand-in for the audio server: loads a driver bundle with dlopen, calls its factory and its
// interface table, records the notifications it sends, keeps its storage, collects and performs
// the configuration changes it asks for, and runs I/O cycles in the server's order on the
// simulated host clock below.
#pragma once

#include "PlugInInterface.h"
#include "linux/Platform.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vxtest {

using namespace vxhal;

constexpr uint32_t sel (const char (&s)[5]) { return fourCC (s); }

// ---- the simulated host clock the driver finds in this process ----
// Every thread sees the shared time unless it has set a time of its own (a server thread per
// device, each at its own point of the cycle).
void setSimulatedTime (uint64_t ticks);
uint64_t simulatedTime();
void setThreadTime (uint64_t ticks);   // 0: back to the shared time
void setTimeBase (uint32_t numerator, uint32_t denominator);

std::string bundledDriver (const char* name);   // the copy next to the test program
std::string builtDriver (const char* name);     // the bundle in the build's drivers folder
std::string libraryOf (const std::string& bundle);

// Storage that outlives one load of the driver, so that a reload sees what was written.
struct Storage
{
    std::mutex mutex;
    std::map<std::string, Ref> values;
    ~Storage();
    Ref copy (const std::string& key);   // a new reference or null
};

struct Notification
{
    ObjectID object;
    std::vector<uint32_t> selectors;
    std::thread::id thread;
};

struct Request
{
    ObjectID device;
    uint64_t action;
};

class DriverHost
{
public:
    explicit DriverHost (std::string bundle, std::shared_ptr<Storage> storage = std::make_shared<Storage>());
    ~DriverHost();

    // dlopen, factory, QueryInterface and Initialize; false with `error` set when one fails.
    bool load (std::string& error);
    void unload();
    bool loaded() const { return handle != nullptr; }

    DriverRef driver() const { return ref; }
    DriverInterface& api() const { return **ref; }
    void* libraryHandle() const { return handle; }
    FactoryFunction factory() const { return create; }
    const std::shared_ptr<Storage>& storage() const { return store; }

    // ---- properties ----
    OSStatus get (ObjectID object, uint32_t selector, void* data, uint32_t size, uint32_t* outSize,
                  uint32_t scope = kScopeGlobal, const void* qualifier = nullptr, uint32_t qualifierSize = 0);
    uint32_t u32 (ObjectID object, uint32_t selector, uint32_t scope = kScopeGlobal);
    float f32 (ObjectID object, uint32_t selector);
    double f64 (ObjectID object, uint32_t selector);
    std::string text (ObjectID object, uint32_t selector, uint32_t scope = kScopeGlobal);
    std::vector<uint32_t> ids (ObjectID object, uint32_t selector, uint32_t scope = kScopeGlobal);
    bool has (ObjectID object, uint32_t selector, uint32_t scope = kScopeGlobal);
    OSStatus size (ObjectID object, uint32_t selector, uint32_t& out, uint32_t scope = kScopeGlobal);
    OSStatus set (ObjectID object, uint32_t selector, const void* data, uint32_t size, uint32_t scope = kScopeGlobal);
    template <typename T>
    OSStatus setValue (ObjectID object, uint32_t selector, const T& v) { return set (object, selector, &v, sizeof v); }

    // ---- what the driver told the host ----
    std::vector<Notification> notifications();
    void clearNotifications();
    bool waitForNotification (ObjectID object, uint32_t selector, std::chrono::milliseconds timeout);
    std::vector<Request> requests();
    bool waitForRequests (size_t count, std::chrono::milliseconds timeout);
    // Performs and forgets every collected request; returns their statuses.
    std::vector<OSStatus> performRequests();

    // ---- I/O as the server drives it ----
    struct Stamp
    {
        double sampleTime;
        uint64_t hostTime;
    };
    Stamp zeroTimeStamp (ObjectID device);
    // The device's sample time now, from its latest zero time stamp and `ticksPerFrame`.
    double sampleTimeNow (ObjectID device, double ticksPerFrame, uint64_t hostNow);
    static IOCycleInfo cycleAt (double now, uint32_t frames, uint64_t counter = 0);
    OSStatus io (ObjectID device, ObjectID stream, uint32_t operation, const IOCycleInfo& cycle, float* buffer,
                 uint32_t frames);

private:
    static OSStatus propertiesChanged (const HostInterface*, ObjectID, uint32_t, const PropertyAddress*);
    static OSStatus copyFromStorage (const HostInterface*, StringRef, PropertyListRef*);
    static OSStatus writeToStorage (const HostInterface*, StringRef, PropertyListRef);
    static OSStatus deleteFromStorage (const HostInterface*, StringRef);
    static OSStatus requestChange (const HostInterface*, ObjectID, uint64_t, void*);
    static DriverHost& owner (const HostInterface* h);

    struct Table
    {
        HostInterface host;   // first, so that the driver's host pointer leads back here
        DriverHost* owner;
    };

    std::string bundle;
    std::shared_ptr<Storage> store;
    Table table;
    void* handle = nullptr;
    FactoryFunction create = nullptr;
    DriverRef ref = nullptr;

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Notification> received;
    std::vector<Request> asked;
};

} // namespace vxtest
