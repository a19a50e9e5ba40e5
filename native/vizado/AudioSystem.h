// The system calls of the capture program, behind one interface: the audio server's object
// properties, its process-tap and aggregate-device calls, and the system's list of running
// applications. Every audio-server call answers a status code (0 is success) the way the
// server does, so that the program's failure paths and the texts that carry those codes are
// the same whatever serves the interface.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vizado
{
using ObjectID = uint32_t;
using Status = int32_t;

// Object lists of the system object (global scope, main element).
enum class IdList { Processes, Devices };

enum class ActivationPolicy { Regular, Accessory, Prohibited };

struct RunningApp
{
    std::optional<std::string> localizedName; // none when the application has no name
    ActivationPolicy policy = ActivationPolicy::Regular;
};

struct TapDescription
{
    std::vector<ObjectID> processes; // mixed down to stereo
    std::string uuid;                // standard string form
    std::string name;
    bool isPrivate = false;
    bool mutedWhileRead = true;
};

struct AggregateTap
{
    std::string uid;
    bool driftCompensation = true;
};

struct AggregateDescription
{
    std::string name;
    std::string uid;
    std::string master;
    bool isPrivate = false;
    bool stacked = false;
    bool tapAutoStart = true;
    std::vector<std::string> subdevices; // device UIDs
    std::vector<AggregateTap> taps;
};

class AudioSystem
{
public:
    virtual ~AudioSystem() = default;

    // An object list: its size in bytes first, then the data (bytes is in: capacity, out: filled).
    virtual Status idListSize (IdList which, uint32_t& bytes) = 0;
    virtual Status idListData (IdList which, uint32_t& bytes, std::vector<ObjectID>& out) = 0;
    // The device for alerts and sound effects.
    virtual Status defaultSystemOutput (ObjectID& device) = 0;

    virtual Status processPID (ObjectID process, int32_t& pid) = 0;
    virtual Status processBundleID (ObjectID process, std::string& bundle) = 0;
    virtual Status processRunningOutput (ObjectID process, uint32_t& running) = 0;

    virtual Status deviceName (ObjectID device, std::string& name) = 0;
    virtual Status deviceUID (ObjectID device, std::string& uid) = 0;
    // The input stream configuration: its size, then one channel count per buffer.
    virtual Status inputConfigurationSize (ObjectID device, uint32_t& bytes) = 0;
    virtual Status inputConfiguration (ObjectID device, std::vector<uint32_t>& channelsPerBuffer) = 0;

    virtual Status createProcessTap (const TapDescription& description, ObjectID& tap) = 0;
    virtual Status destroyProcessTap (ObjectID tap) = 0;
    virtual Status createAggregateDevice (const AggregateDescription& description, ObjectID& device) = 0;
    virtual Status destroyAggregateDevice (ObjectID device) = 0;

    // Running applications with that bundle identifier, in the system's order.
    virtual std::vector<RunningApp> runningApplications (const std::string& bundleID) = 0;
    virtual std::optional<RunningApp> runningApplication (int32_t pid) = 0;
};
} // namespace vizado
