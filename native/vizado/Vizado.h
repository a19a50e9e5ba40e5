// The capture program's commands: the application listing, the per-application taps and the
// aggregate input device "Velmo Vorid Input", over an AudioSystem. One thread serves requests;
// nothing here blocks or touches the request pipes.
#pragma once

#include "vizado/AudioSystem.h"
#include "vizado/Json.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vizado
{
inline constexpr const char* kAggregateInputName = "Velmo Vorid Input";
inline constexpr const char* kAggregateInputUID = "com.velmo.riredudedade.aggregate.input";
inline constexpr const char* kAppAggregateUIDPrefix = "com.velmo.riredudedade.vizado.";

struct AppEntry
{
    std::string key;
    std::string name;
    std::vector<ObjectID> objects;
    bool playing = false;
};

// The folded bundle identifier of a process, or empty when the process is not to be listed.
std::string foldBundleID (const std::string& bundle);

class Vizado
{
public:
    Vizado (AudioSystem& system, int32_t ownPid);

    // Runs one request object and gives its reply ("id" included).
    json::Value handle (const json::Value& request);

    // Destroys every tap and aggregate device the program made. The caller ends the process.
    void Cleanup();

    std::map<std::string, AppEntry> ListApps();
    std::vector<ObjectID> GetIDs (IdList which);
    uint32_t InputChannels (ObjectID device);
    void DestroyAggregateInput();

private:
    AudioSystem& sys;
    int32_t ownPid;
    std::map<std::string, std::pair<ObjectID, ObjectID>> gTaps; // label to [tap, aggregate device]
    std::vector<ObjectID> gAggTaps;
    ObjectID gAggInput = 0;

    json::Value list();
    json::Value tap (const json::Value& request);
    json::Value aggregate (const json::Value& request);
    json::Value untap (const json::Value& request);
    void destroyLeftInput();
    std::string appName (const std::string& key, int32_t pid);
    std::string uidOf (ObjectID device);
};
} // namespace vizado
