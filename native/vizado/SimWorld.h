// The simulated audio system that serves AudioSystem on Linux, read from a JSON "world" file.
//
// VX_VIZADO_WORLD holds the world file's path. Without it (or when the file cannot be read or
// parsed) the system is empty: no processes, no devices, no applications, no state file.
//
// World keys (all optional):
//   "processes": [{"pid": 501 or "self", "bundle": "com.x.App", "running": true,
//                  "fail": ["pid", "bundle", "running"]}]
//       the audio process objects in the server's order; object IDs 100, 101, ... in that order.
//       "self" is the program's own PID. "fail" names property reads that fail (status 2003332927);
//       a missing "pid"/"bundle" also fails its read. "running" defaults to false.
//   "apps": [{"bundle": "com.x.App", "pid": 501, "name": "X", "policy": "regular"}]
//       running applications; "policy" is "regular" (the default), "accessory" or "prohibited";
//       no "name": the application has no localized name.
//   "devices": [{"name": "Card", "uid": "card-1", "inputs": 2 or [2, 2], "fail": ["name", "uid", "inputs"]}]
//       audio devices in the server's order; object IDs 200, 201, ...; "inputs" is the channel
//       count of each input buffer (a number is one buffer; default none: an output-only device).
//   "defaultOutput": "card-1"            UID of the default system output device; none: the read fails
//   "statuses": [{"call": "createProcessTap", "status": -50, "nth": 2}]
//       a status that the nth call (1-based, counted over the run) of that name answers instead
//       of doing anything; without "nth" every call of that name fails. Call names:
//       processListSize, processListData, deviceListSize, deviceListData, defaultSystemOutput,
//       processPID, processBundleID, processRunningOutput, deviceName, deviceUID,
//       inputConfigurationSize, inputConfiguration, createProcessTap, destroyProcessTap,
//       createAggregateDevice, destroyAggregateDevice.
//   "state": "path"   the state file (relative to the world's folder); default: world path + ".state"
//   Request hooks for client tests, each one object or an array of them. A hook matches a request
//   by "cmd" and/or "request" (1-based count of the lines that parsed as objects); a hook with
//   neither matches every request.
//   "stall": {"cmd": "list", "ms": 60000}       waits before handling the request (SIGTERM or
//                                               SIGINT still end the program at once, cleanly)
//   "split": {"request": 2, "at": 5, "ms": 100} writes the reply in two writes, the first "at"
//                                               bytes (default half), "ms" apart (default 100)
//   "end":   {"request": 3, "reply": true, "status": 0}
//       ends the program after that request (after its reply; "reply": false: before handling it)
//       with _exit(status) and no clean-up, as a crash would: the state file keeps what it held.
//
// State file, rewritten (write and rename) after every creation or destruction, loaded at start
// so that objects a killed run left behind still exist:
//   {"taps": [{"id", "uid", "name", "private", "mute": bool, "mixdown": "stereo", "processes": [ids]}],
//    "aggregates": [{"id", "name", "uid", "master", "private", "stacked", "tapautostart",
//                    "subdevices": [{"uid"}], "taps": [{"drift", "uid"}], "inputs": channel count}]}
// Aggregates also appear in the device list (after the world's devices) with their name, UID and
// input channels: the subdevices' inputs plus 2 per tap. Creating an aggregate whose UID an
// existing device has answers 1852797029. Created objects get IDs from 1000 up, above any loaded.
#pragma once

#include "vizado/AudioSystem.h"
#include "vizado/Json.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vizado
{
inline constexpr const char* kWorldVariable = "VX_VIZADO_WORLD";

struct RequestHook
{
    std::optional<std::string> cmd;
    std::optional<int64_t> request;
    int64_t ms = 0;
    int64_t at = -1; // split: bytes in the first write, -1 for half
    bool reply = true;
    int status = 0;

    bool matches (const std::string& command, int64_t requestNumber) const;
};

struct RequestHooks
{
    std::vector<RequestHook> stall, split, end;
    static const RequestHook* first (const std::vector<RequestHook>& hooks, const std::string& cmd, int64_t n);
};

class SimWorld final : public AudioSystem
{
public:
    // An empty system.
    SimWorld() = default;
    // Reads the world (and the state file beside it); an unreadable world leaves the system empty.
    static SimWorld fromFile (const std::string& path, int32_t ownPid);
    static SimWorld fromEnvironment (int32_t ownPid);

    const RequestHooks& hooks() const { return requestHooks; }

    Status idListSize (IdList which, uint32_t& bytes) override;
    Status idListData (IdList which, uint32_t& bytes, std::vector<ObjectID>& out) override;
    Status defaultSystemOutput (ObjectID& device) override;
    Status processPID (ObjectID process, int32_t& pid) override;
    Status processBundleID (ObjectID process, std::string& bundle) override;
    Status processRunningOutput (ObjectID process, uint32_t& running) override;
    Status deviceName (ObjectID device, std::string& name) override;
    Status deviceUID (ObjectID device, std::string& uid) override;
    Status inputConfigurationSize (ObjectID device, uint32_t& bytes) override;
    Status inputConfiguration (ObjectID device, std::vector<uint32_t>& channelsPerBuffer) override;
    Status createProcessTap (const TapDescription& description, ObjectID& tap) override;
    Status destroyProcessTap (ObjectID tap) override;
    Status createAggregateDevice (const AggregateDescription& description, ObjectID& device) override;
    Status destroyAggregateDevice (ObjectID device) override;
    std::vector<RunningApp> runningApplications (const std::string& bundleID) override;
    std::optional<RunningApp> runningApplication (int32_t pid) override;

private:
    struct Process
    {
        ObjectID id = 0;
        std::optional<int32_t> pid;
        std::optional<std::string> bundle;
        bool running = false;
        bool runningFails = false;
    };
    struct App
    {
        std::string bundle;
        std::optional<int32_t> pid;
        RunningApp info;
    };
    struct Device
    {
        ObjectID id = 0;
        std::optional<std::string> name, uid;
        std::vector<uint32_t> inputs;
        bool inputsFail = false;
    };
    struct Tap
    {
        ObjectID id = 0;
        TapDescription description;
    };
    struct Aggregate
    {
        ObjectID id = 0;
        AggregateDescription description;
        uint32_t inputs = 0;
    };
    struct StatusRule
    {
        std::string call;
        Status status = 0;
        std::optional<int64_t> nth;
    };

    std::vector<Process> processes;
    std::vector<App> apps;
    std::vector<Device> devices;
    std::optional<std::string> defaultOutputUID;
    std::vector<StatusRule> rules;
    std::map<std::string, int64_t> callCounts;
    std::vector<Tap> taps;
    std::vector<Aggregate> aggregates;
    ObjectID nextID = 1000;
    std::string statePath;
    RequestHooks requestHooks;

    // Counts the call and answers an injected status, or 0.
    Status injected (const char* call);
    const Process* process (ObjectID id) const;
    const Device* device (ObjectID id) const;
    const Aggregate* aggregate (ObjectID id) const;
    std::vector<ObjectID> deviceIDs() const;
    uint32_t inputsOfUID (const std::string& uid) const;
    Status deviceText (const char* call, ObjectID id, std::string AggregateDescription::*ofAggregate,
                       std::optional<std::string> Device::*ofDevice, std::string& out);
    Status inputBuffers (ObjectID id, std::vector<uint32_t>& channelsPerBuffer) const;
    template <typename Objects>
    Status destroyObject (const char* call, Objects& list, ObjectID id);
    void loadState();
    void writeState() const;
};
} // namespace vizado
