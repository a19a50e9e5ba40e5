/*
 * Stands in for the audio server with a world described by a JSON file: processes, applications
 * and devices are read once, then queried through calls that return a status, 0 meaning success.
 * Taps and aggregate devices created here live in lists that are saved to a state file after each
 * creation or removal and loaded again by the next world that uses the same file. Calls that can
 * be scripted to fail first ask injected(), which counts them by name and may return a status from
 * the world file's rules. The request hooks read here are applied by the program's request loop,
 * not by the world itself.
 */
#include "vizado/SimWorld.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace vizado
{
namespace
{
constexpr Status kUnknownProperty = 2003332927; // the server's "who?"
constexpr Status kBadObject = 560947818;        // "!obj"
constexpr Status kIllegalOperation = 1852797029; // "nope"
// Ids count up from these bases in file order, so the first process is 100 and the third is 102.
// Elements that are not objects are skipped and use up no id.
constexpr ObjectID kFirstProcess = 100, kFirstDevice = 200;

// Keeps a file that cannot be opened (nullopt) apart from an empty one (an empty string). Both
// callers end up treating them alike, because an empty text does not parse.
std::optional<std::string> readFile (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    if (! in)
        return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Accepts a null list, so the result of find() can be passed straight in: an object without a
// "fail" list has no failing properties.
bool listHas (const json::Value* list, std::string_view word)
{
    if (list == nullptr || ! list->isArray())
        return false;
    return std::any_of (list->items().begin(), list->items().end(),
                        [&] (const json::Value& v) { return v.isString() && v.asString() == word; });
}

// Unlike stringOr(), keeps a missing member apart from an empty string. Properties read this way
// stay unset, and answer() later turns that into an error status.
std::optional<std::string> optString (const json::Value& o, std::string_view key)
{
    const json::Value* v = o.find (key);
    return v != nullptr && v->isString() ? std::optional<std::string> (v->asString()) : std::nullopt;
}

bool boolOr (const json::Value& o, std::string_view key, bool fallback)
{
    const json::Value* v = o.find (key);
    return v != nullptr && v->isBool() ? v->asBool() : fallback;
}

// Accepts one hook object or an array of them. For ms and at, -1 means not given: fromFile() fills
// in ms for the stall and split hooks, and the request loop takes a negative at as half of the
// reply.
std::vector<RequestHook> readHooks (const json::Value* v)
{
    std::vector<RequestHook> hooks;
    if (v == nullptr)
        return hooks;
    const auto one = [&] (const json::Value& o) {
        if (! o.isObject())
            return;
        RequestHook h;
        h.cmd = optString (o, "cmd");
        h.request = o.integerOf ("request");
        h.ms = o.integerOf ("ms").value_or (-1);
        h.at = o.integerOf ("at").value_or (-1);
        h.reply = boolOr (o, "reply", true);
        h.status = static_cast<int> (o.integerOf ("status").value_or (0));
        hooks.push_back (h);
    };
    if (v->isArray())
        for (const auto& e : v->items())
            one (e);
    else
        one (*v);
    return hooks;
}

// Calls fn for every object in the array under key; other elements are skipped.
template <typename Fn>
void forEachObject (const json::Value& parent, std::string_view key, Fn&& fn)
{
    if (const json::Value* list = parent.find (key); list != nullptr && list->isArray())
        for (const auto& element : list->items())
            if (element.isObject())
                fn (element);
}

// "/t/w.json" gives "/t" and "w.json" gives ".". For "/w.json" the result is empty, which still
// works because fromFile() adds the slash itself.
std::string folderOf (const std::string& path)
{
    const auto slash = path.rfind ('/');
    return slash == std::string::npos ? std::string (".") : path.substr (0, slash);
}
} // namespace

// A condition that is not given matches everything, so a hook with neither cmd nor request applies
// to each request. When both are given, both must hold.
bool RequestHook::matches (const std::string& command, int64_t requestNumber) const
{
    return (! cmd || *cmd == command) && (! request || *request == requestNumber);
}

// The order in the world file decides when several hooks match, so a specific hook must stand
// before a general one. The pointer leads into hooks and holds as long as that vector is
// unchanged.
const RequestHook* RequestHooks::first (const std::vector<RequestHook>& hooks, const std::string& cmd, int64_t n)
{
    for (const auto& h : hooks)
        if (h.matches (cmd, n))
            return &h;
    return nullptr;
}

SimWorld SimWorld::fromEnvironment (int32_t ownPid)
{
    const char* path = std::getenv (kWorldVariable);
    if (path == nullptr || *path == 0)
        return {};
    return fromFile (path, ownPid);
}

// An unreadable or invalid file yields the world as constructed, before a state path is set or
// earlier state is loaded. Otherwise the lists are filled first and the saved state comes last.
SimWorld SimWorld::fromFile (const std::string& path, int32_t ownPid)
{
    SimWorld w;
    const auto text = readFile (path);
    const auto world = text ? json::parse (*text) : std::nullopt;
    if (! world || ! world->isObject())
        return w;

    forEachObject (*world, "processes", [&] (const json::Value& p) {
        Process proc;
        proc.id = kFirstProcess + static_cast<ObjectID> (w.processes.size());
        const json::Value* fail = p.find ("fail");
        // A property named in "fail" is left unset even if the file gives a value, so processPID()
        // then answers kUnknownProperty. The pid "self" stands for this program's own process,
        // whose number the file cannot know in advance.
        if (const json::Value* pid = p.find ("pid"); pid != nullptr && ! listHas (fail, "pid"))
        {
            if (pid->isString() && pid->asString() == "self")
                proc.pid = ownPid;
            else if (const auto n = p.integerOf ("pid"))
                proc.pid = static_cast<int32_t> (*n);
        }
        if (! listHas (fail, "bundle"))
            proc.bundle = optString (p, "bundle");
        proc.running = boolOr (p, "running", false);
        // running is a plain bool with no unset state, so its failure needs a flag of its own.
        proc.runningFails = listHas (fail, "running");
        w.processes.push_back (proc);
    });

    forEachObject (*world, "apps", [&] (const json::Value& a) {
        App app;
        app.bundle = a.stringOr ("bundle", "");
        if (const auto n = a.integerOf ("pid"))
            app.pid = static_cast<int32_t> (*n);
        app.info.localizedName = optString (a, "name");
        const std::string policy = a.stringOr ("policy", "regular");
        // An unknown policy word counts as Regular, the same as a missing one.
        app.info.policy = policy == "accessory"    ? ActivationPolicy::Accessory
                          : policy == "prohibited" ? ActivationPolicy::Prohibited
                                                   : ActivationPolicy::Regular;
        w.apps.push_back (app);
    });

    forEachObject (*world, "devices", [&] (const json::Value& d) {
        Device dev;
        dev.id = kFirstDevice + static_cast<ObjectID> (w.devices.size());
        const json::Value* fail = d.find ("fail");
        if (! listHas (fail, "name"))
            dev.name = optString (d, "name");
        if (! listHas (fail, "uid"))
            dev.uid = optString (d, "uid");
        dev.inputsFail = listHas (fail, "inputs");
        // An array gives the channels of each buffer, a single number gives one buffer: [2, 1] is
        // two buffers, 2 is one. A single 0 means no buffer, while a 0 inside an array keeps an
        // empty buffer. The range tests come before the casts, so negative or huge numbers are
        // dropped and not converted.
        if (const json::Value* in = d.find ("inputs"); in != nullptr)
        {
            if (in->isArray())
            {
                for (const auto& c : in->items())
                    if (c.isNumber() && c.asDouble() >= 0 && c.asDouble() < 1024)
                        dev.inputs.push_back (static_cast<uint32_t> (c.asDouble()));
            }
            else if (const auto n = d.integerOf ("inputs"); n && *n > 0 && *n < 1024)
                dev.inputs.push_back (static_cast<uint32_t> (*n));
        }
        w.devices.push_back (dev);
    });

    w.defaultOutputUID = optString (*world, "defaultOutput");

    forEachObject (*world, "statuses", [&] (const json::Value& r) {
        // Without "status" the rule returns -1; without "nth" it applies to each call of that
        // name.
        w.rules.push_back ({ r.stringOr ("call", ""), static_cast<Status> (r.integerOf ("status").value_or (-1)), r.integerOf ("nth") });
    });

    w.requestHooks.stall = readHooks (world->find ("stall"));
    w.requestHooks.split = readHooks (world->find ("split"));
    w.requestHooks.end = readHooks (world->find ("end"));
    // The defaults differ by kind, which is why readHooks() leaves them open: a stall without ms
    // lasts 60 seconds, a split pauses for 100 ms.
    for (auto& h : w.requestHooks.stall)
        if (h.ms < 0)
            h.ms = 60000;
    for (auto& h : w.requestHooks.split)
        if (h.ms < 0)
            h.ms = 100;

    // A relative state path is taken from the world file's folder, not from the working directory.
    // For "/t/w.json", "s.json" gives "/t/s.json", and no "state" at all gives "/t/w.json.state".
    if (const auto state = optString (*world, "state"); state && ! state->empty())
        w.statePath = (*state)[0] == '/' ? *state : folderOf (path) + "/" + *state;
    else
        w.statePath = path + ".state";
    // Needs statePath, so it must come after the choice above.
    w.loadState();
    return w;
}

//------------------------------------------------------------------------------------------
Status SimWorld::injected (const char* call)
{
    const int64_t n = ++callCounts[call];
    for (const auto& r : rules)
        if (r.call == call && (! r.nth || *r.nth == n))
            return r.status;
    return 0;
}

const SimWorld::Process* SimWorld::process (ObjectID id) const
{
    for (const auto& p : processes)
        if (p.id == id)
            return &p;
    return nullptr;
}

const SimWorld::Device* SimWorld::device (ObjectID id) const
{
    for (const auto& d : devices)
        if (d.id == id)
            return &d;
    return nullptr;
}

// The pointer leads into aggregates, so creating or destroying an aggregate may invalidate it.
const SimWorld::Aggregate* SimWorld::aggregate (ObjectID id) const
{
    for (const auto& a : aggregates)
        if (a.id == id)
            return &a;
    return nullptr;
}

// Plain devices come first, then aggregates in order of creation. idListSize() counts the same two
// lists, and the two must stay in step.
std::vector<ObjectID> SimWorld::deviceIDs() const
{
    std::vector<ObjectID> ids;
    for (const auto& d : devices)
        ids.push_back (d.id);
    for (const auto& a : aggregates)
        ids.push_back (a.id);
    return ids;
}

// Adds up the buffers of the first device with that UID: [2, 1] gives 3. Devices whose input read
// is set to fail are passed over, aggregates are not searched, and an unknown UID gives 0.
uint32_t SimWorld::inputsOfUID (const std::string& uid) const
{
    uint32_t sum = 0;
    for (const auto& d : devices)
        if (d.uid && *d.uid == uid && ! d.inputsFail)
        {
            for (auto c : d.inputs)
                sum += c;
            break;
        }
    return sum;
}

// First half of a two-step read: the caller learns the size here, then passes it to idListData()
// as its capacity. The steps have separate names for injected(), so either can be made to fail
// alone.
Status SimWorld::idListSize (IdList which, uint32_t& bytes)
{
    if (const Status s = injected (which == IdList::Processes ? "processListSize" : "deviceListSize"))
        return s;
    const size_t n = which == IdList::Processes ? processes.size() : devices.size() + aggregates.size();
    bytes = static_cast<uint32_t> (n * sizeof (ObjectID));
    return 0;
}

Status SimWorld::idListData (IdList which, uint32_t& bytes, std::vector<ObjectID>& out)
{
    if (const Status s = injected (which == IdList::Processes ? "processListData" : "deviceListData"))
        return s;
    std::vector<ObjectID> ids;
    if (which == IdList::Processes)
        for (const auto& p : processes)
            ids.push_back (p.id);
    else
        ids = deviceIDs();
    // bytes comes in as the caller's capacity and goes out as the amount delivered. If the list
    // has grown to three ids since the size was read and there is room for two, the first two are
    // returned without an error.
    ids.resize (std::min<size_t> (ids.size(), bytes / sizeof (ObjectID)));
    bytes = static_cast<uint32_t> (ids.size() * sizeof (ObjectID));
    out = std::move (ids);
    return 0;
}

// The world file names the default output by UID, and the lookup happens on each call. A UID that
// matches no device gives the same status as no default at all; that includes a device whose "uid"
// is listed in "fail", since its UID was left unset.
Status SimWorld::defaultSystemOutput (ObjectID& out)
{
    if (const Status s = injected ("defaultSystemOutput"))
        return s;
    if (! defaultOutputUID)
        return kUnknownProperty;
    for (const auto& d : devices)
        if (d.uid && *d.uid == *defaultOutputUID)
        {
            out = d.id;
            return 0;
        }
    return kUnknownProperty;
}

namespace
{
// A property read: fails as the server does when the object lacks the value.
template <typename T>
Status answer (const std::optional<T>& value, T& out)
{
    if (! value)
        return kUnknownProperty;
    out = *value;
    return 0;
}
} // namespace

// Two failures are kept apart: an id that is no process gives kBadObject, a process without a pid
// gives kUnknownProperty. In both cases the output argument keeps its old value.
Status SimWorld::processPID (ObjectID id, int32_t& pid)
{
    if (const Status s = injected ("processPID"))
        return s;
    const Process* p = process (id);
    return p == nullptr ? kBadObject : answer (p->pid, pid);
}

Status SimWorld::processBundleID (ObjectID id, std::string& bundle)
{
    if (const Status s = injected ("processBundleID"))
        return s;
    const Process* p = process (id);
    return p == nullptr ? kBadObject : answer (p->bundle, bundle);
}

Status SimWorld::processRunningOutput (ObjectID id, uint32_t& running)
{
    if (const Status s = injected ("processRunningOutput"))
        return s;
    const Process* p = process (id);
    if (p == nullptr)
        return kBadObject;
    // Wraps the flag in an optional so that answer() yields the status here as well; the value is
    // 1 or 0, not a bool.
    return answer (p->runningFails ? std::nullopt : std::optional<uint32_t> (p->running ? 1 : 0), running);
}

// Shared body of deviceName() and deviceUID(); the member pointers select which text is read. An
// aggregate's text is a plain string, so that read succeeds even when it is empty, while a device
// may lack the value. The call name keeps the two reads apart for injected().
Status SimWorld::deviceText (const char* call, ObjectID id, std::string AggregateDescription::*ofAggregate,
                             std::optional<std::string> Device::*ofDevice, std::string& out)
{
    if (const Status s = injected (call))
        return s;
    if (const Aggregate* a = aggregate (id))
        return answer (std::optional<std::string> (a->description.*ofAggregate), out);
    const Device* d = device (id);
    return d == nullptr ? kBadObject : answer (d->*ofDevice, out);
}

Status SimWorld::deviceName (ObjectID id, std::string& name)
{
    return deviceText ("deviceName", id, &AggregateDescription::name, &Device::name, name);
}

Status SimWorld::deviceUID (ObjectID id, std::string& uid)
{
    return deviceText ("deviceUID", id, &AggregateDescription::uid, &Device::uid, uid);
}

// Does not go through injected(), so the size and data calls can share it and still be counted
// separately. An aggregate shows its channels as one buffer, or as none when it has no inputs.
Status SimWorld::inputBuffers (ObjectID id, std::vector<uint32_t>& channelsPerBuffer) const
{
    if (const Aggregate* a = aggregate (id))
    {
        channelsPerBuffer.clear();
        if (a->inputs > 0)
            channelsPerBuffer.push_back (a->inputs);
        return 0;
    }
    const Device* d = device (id);
    if (d == nullptr)
        return kBadObject;
    if (d->inputsFail)
        return kUnknownProperty;
    channelsPerBuffer = d->inputs;
    return 0;
}

// Two buffers give 8 + 16 * 2 = 40 bytes, and a device without inputs gives 8. The size follows
// the number of buffers, not their channels.
Status SimWorld::inputConfigurationSize (ObjectID id, uint32_t& bytes)
{
    if (const Status s = injected ("inputConfigurationSize"))
        return s;
    std::vector<uint32_t> buffers;
    if (const Status s = inputBuffers (id, buffers))
        return s;
    // The size of a buffer list: a count, then one (channels, size, data) record per buffer.
    bytes = static_cast<uint32_t> (8 + 16 * buffers.size());
    return 0;
}

Status SimWorld::inputConfiguration (ObjectID id, std::vector<uint32_t>& channelsPerBuffer)
{
    if (const Status s = injected ("inputConfiguration"))
        return s;
    return inputBuffers (id, channelsPerBuffer);
}

Status SimWorld::createProcessTap (const TapDescription& description, ObjectID& tap)
{
    if (const Status s = injected ("createProcessTap"))
        return s;
    // Taps and aggregates draw on the same counter, so a tap and an aggregate created here do not
    // get the same id.
    tap = nextID++;
    taps.push_back ({ tap, description });
    writeState();
    return 0;
}

// Works for taps and aggregates alike, as it needs just an id member. The state file is rewritten
// only when something was removed; an unknown id gives kBadObject and changes nothing.
template <typename Objects>
Status SimWorld::destroyObject (const char* call, Objects& list, ObjectID id)
{
    if (const Status s = injected (call))
        return s;
    const auto it = std::find_if (list.begin(), list.end(), [&] (const auto& o) { return o.id == id; });
    if (it == list.end())
        return kBadObject;
    list.erase (it);
    writeState();
    return 0;
}

Status SimWorld::destroyProcessTap (ObjectID id)
{
    return destroyObject ("destroyProcessTap", taps, id);
}

// A UID must be unique among devices and aggregates. A duplicate is refused before an id is taken,
// so nothing has changed when kIllegalOperation comes back.
Status SimWorld::createAggregateDevice (const AggregateDescription& description, ObjectID& out)
{
    if (const Status s = injected ("createAggregateDevice"))
        return s;
    for (const ObjectID id : deviceIDs())
    {
        const Aggregate* a = aggregate (id);
        const Device* d = device (id);
        if ((a != nullptr && a->description.uid == description.uid) || (d != nullptr && d->uid && *d->uid == description.uid))
            return kIllegalOperation;
    }
    // The channel count is fixed at creation: the subdevices' inputs plus two for each tap,
    // matching the "stereo" mixdown in the state file. A subdevice with buffers [2, 1] and one tap
    // give 3 + 2 = 5.
    Aggregate a { nextID++, description, 0 };
    for (const auto& sub : description.subdevices)
        a.inputs += inputsOfUID (sub);
    a.inputs += static_cast<uint32_t> (2 * description.taps.size());
    aggregates.push_back (a);
    out = a.id;
    writeState();
    return 0;
}

Status SimWorld::destroyAggregateDevice (ObjectID id)
{
    return destroyObject ("destroyAggregateDevice", aggregates, id);
}

// Several applications can share a bundle identifier, so this returns each match in file order,
// whereas the lookup by pid stops at the first.
std::vector<RunningApp> SimWorld::runningApplications (const std::string& bundleID)
{
    std::vector<RunningApp> found;
    for (const auto& a : apps)
        if (a.bundle == bundleID)
            found.push_back (a.info);
    return found;
}

std::optional<RunningApp> SimWorld::runningApplication (int32_t pid)
{
    for (const auto& a : apps)
        if (a.pid && *a.pid == pid)
            return a.info;
    return std::nullopt;
}

//------------------------------------------------------------------------------------------
void SimWorld::loadState()
{
    const auto text = readFile (statePath);
    const auto state = text ? json::parse (*text) : std::nullopt;
    if (! state || ! state->isObject())
        return;
    // A missing or non-integer id becomes 0, which the two loops below take as no id and skip.
    const auto idOf = [] (const json::Value& o) { return static_cast<ObjectID> (o.integerOf ("id").value_or (0)); };
    forEachObject (*state, "taps", [&] (const json::Value& t) {
        if (idOf (t) == 0)
            return;
        Tap tap { idOf (t), {} };
        tap.description.uuid = t.stringOr ("uid", "");
        tap.description.name = t.stringOr ("name", "");
        tap.description.isPrivate = boolOr (t, "private", false);
        tap.description.mutedWhileRead = boolOr (t, "mute", true);
        if (const auto* procs = t.find ("processes"); procs != nullptr && procs->isArray())
            for (const auto& p : procs->items())
                if (p.isNumber())
                    tap.description.processes.push_back (static_cast<ObjectID> (p.asDouble()));
        taps.push_back (tap);
        // Moves the counter past each restored id, so that a new object cannot take the number of
        // one still listed: after loading id 310, nextID is at least 311.
        nextID = std::max (nextID, tap.id + 1);
    });
    forEachObject (*state, "aggregates", [&] (const json::Value& o) {
        if (idOf (o) == 0)
            return;
        // The input count is taken from the file and not worked out again, so it stays as it was
        // at creation even if the world file's devices have changed since.
        Aggregate a { idOf (o), {}, static_cast<uint32_t> (o.integerOf ("inputs").value_or (0)) };
        auto& d = a.description;
        d.name = o.stringOr ("name", "");
        d.uid = o.stringOr ("uid", "");
        d.master = o.stringOr ("master", "");
        d.isPrivate = boolOr (o, "private", false);
        d.stacked = boolOr (o, "stacked", false);
        d.tapAutoStart = boolOr (o, "tapautostart", true);
        if (const auto* subs = o.find ("subdevices"); subs != nullptr && subs->isArray())
            for (const auto& s : subs->items())
                d.subdevices.push_back (s.stringOr ("uid", ""));
        if (const auto* ts = o.find ("taps"); ts != nullptr && ts->isArray())
            for (const auto& t : ts->items())
                d.taps.push_back ({ t.stringOr ("uid", ""), boolOr (t, "drift", true) });
        aggregates.push_back (a);
        nextID = std::max (nextID, a.id + 1);
    });
}

// Writes the complete state each time, not just the change. Failure is not reported: the calling
// method still returns success, and the lists in memory remain correct for this run. Without a
// state path the objects live in memory only.
void SimWorld::writeState() const
{
    if (statePath.empty())
        return;
    using json::Value;
    Value state = Value::object();
    Value tapList = Value::array();
    for (const auto& t : taps)
    {
        Value o = Value::object();
        o.set ("id", Value::integer (t.id));
        o.set ("uid", Value::string (t.description.uuid));
        o.set ("name", Value::string (t.description.name));
        o.set ("private", Value::boolean (t.description.isPrivate));
        o.set ("mute", Value::boolean (t.description.mutedWhileRead));
        // A fixed value; loadState() does not read this key back.
        o.set ("mixdown", Value::string ("stereo"));
        Value procs = Value::array();
        for (auto p : t.description.processes)
            procs.push (Value::integer (p));
        o.set ("processes", std::move (procs));
        tapList.push (std::move (o));
    }
    Value aggList = Value::array();
    for (const auto& a : aggregates)
    {
        const auto& d = a.description;
        Value o = Value::object();
        o.set ("id", Value::integer (a.id));
        o.set ("name", Value::string (d.name));
        o.set ("uid", Value::string (d.uid));
        o.set ("master", Value::string (d.master));
        o.set ("private", Value::boolean (d.isPrivate));
        o.set ("stacked", Value::boolean (d.stacked));
        o.set ("tapautostart", Value::boolean (d.tapAutoStart));
        Value subs = Value::array();
        // push() returns the element inside the array, so set() fills that element and not a
        // temporary copy. loadState() expects this form, an object with a "uid" for each
        // subdevice.
        for (const auto& s : d.subdevices)
            subs.push (Value::object()).set ("uid", Value::string (s));
        o.set ("subdevices", std::move (subs));
        Value ts = Value::array();
        for (const auto& t : d.taps)
        {
            Value e = Value::object();
            e.set ("drift", Value::boolean (t.driftCompensation));
            e.set ("uid", Value::string (t.uid));
            ts.push (std::move (e));
        }
        o.set ("taps", std::move (ts));
        o.set ("inputs", Value::integer (a.inputs));
        aggList.push (std::move (o));
    }
    state.set ("taps", std::move (tapList));
    state.set ("aggregates", std::move (aggList));
    const std::string text = json::write (state) + "\n";

    // Written beside and renamed, so that a reader never sees half a file.
    const std::string temp = statePath + ".tmp";
    // The temporary file lies in the same folder as the target, since rename() cannot move a file
    // across file systems. O_TRUNC clears what an interrupted earlier write may have left.
    const int fd = ::open (temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    size_t done = 0;
    // write() may take less than it was given, so the loop goes on from done until the text is out
    // or a call fails.
    while (done < text.size())
    {
        const ssize_t n = ::write (fd, text.data() + done, text.size() - done);
        if (n <= 0)
            break;
        done += static_cast<size_t> (n);
    }
    const bool complete = done == text.size();
    ::close (fd);
    // A partly written file is removed and not renamed, so the previous state file stays in place.
    if (complete)
        std::rename (temp.c_str(), statePath.c_str());
    else
        ::unlink (temp.c_str());
}
} // namespace vizado
