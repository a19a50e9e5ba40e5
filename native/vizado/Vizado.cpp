/*
 * Answers JSON requests that capture the sound of running applications through an AudioSystem.
 * handle() picks a command, and each command replies with an object that carries "ok". Process
 * objects are grouped into applications by a key folded from their bundle identifier, and list(),
 * tap() and aggregate() work from a table that ListApps() builds afresh per request. Two kinds of
 * capture are kept apart: gTaps maps a label to one tap with its own aggregate device, while
 * gAggInput and gAggTaps hold the single input device that joins a real input with several taps.
 * Cleanup() releases both kinds.
 */
#include "vizado/Vizado.h"

#include <algorithm>
#include <cwctype>
#include <cwchar>
#include <random>

namespace vizado
{
using json::Value;

namespace
{
// How bundle identifiers fold into application keys and which keys are never listed.
// Markers are tried in table order; the first one found anywhere cuts the identifier there.
enum class Rule { PrefixBecomes, CutAtMarker, ExcludeContaining, ExcludeEqual };
struct IdentifierRule
{
    Rule rule;
    const char* text;
    const char* key; // PrefixBecomes only
};
// Folding rows match case-sensitively, which is why the helper marker appears in two spellings.
// Exclusion rows are tested against a lower-cased key, so a capital letter in their text would
// never match.
constexpr IdentifierRule kIdentifierRules[] = {
    { Rule::PrefixBecomes, "com.apple.WebKit", "com.apple.Safari" }, // the system browser's engine processes
    { Rule::CutAtMarker, ".helper", nullptr },
    { Rule::CutAtMarker, ".Helper", nullptr },
    { Rule::CutAtMarker, ".framework", nullptr },
    // Compared with the key in lower case.
    { Rule::ExcludeContaining, "velmo", nullptr },               // the mixer's own processes
    { Rule::ExcludeContaining, "com.github.electron", nullptr }, // a framework's generic identifier
    { Rule::ExcludeEqual, "com.apple.coreaudiod", nullptr },     // the audio server itself
};

// Only tap() answers with this; aggregate() leaves out an application it can't find and carries
// on.
const char* const kUnknownAppText = "Aplikasi tidak sedang aktif di server audio (putar audio di aplikasi itu dulu)";

// Used for every tap creation that fails, whatever the status, so the number in the text is the
// only clue to another cause. The separator is the arrow drawn between the settings' menu levels.
std::string permissionText (Status s, const char* separator)
{
    return "Process tap ditolak (" + std::to_string (s) + "). Izinkan Velmo Vorid di System Settings " + separator
           + " Privacy & Security " + separator + " Screen & System Audio Recording.";
}

Value failure (std::string text)
{
    Value r = Value::object();
    r.set ("ok", Value::boolean (false));
    r.set ("error", Value::string (std::move (text)));
    return r;
}

Value success()
{
    Value r = Value::object();
    r.set ("ok", Value::boolean (true));
    return r;
}

// Muting is the default: a missing "mute", or one that is neither boolean nor number, gives true.
// Numbers count as true unless zero.
bool muteOf (const Value& request)
{
    const Value* m = request.find ("mute");
    if (m != nullptr && m->isBool())
        return m->asBool();
    if (m != nullptr && m->isNumber())
        return m->asDouble() != 0.0;
    return true;
}

std::string newUUID()
{
    // Seeded once, on the first call, from two draws that fill the upper and lower half of the
    // 64-bit seed. Later calls continue the same sequence.
    static std::random_device device;
    static std::mt19937_64 bits ((static_cast<uint64_t> (device()) << 32) ^ device());
    unsigned char b[16];
    for (int i = 0; i < 16; i += 8)
    {
        const uint64_t r = bits();
        for (int k = 0; k < 8; ++k)
            b[i + k] = static_cast<unsigned char> (r >> (8 * k));
    }
    // Sets the version 4 and variant bits of a random UUID and keeps the other bits: 0xA7 in byte
    // 6 becomes 0x47, and 0xFF in byte 8 becomes 0xBF.
    b[6] = static_cast<unsigned char> ((b[6] & 0x0F) | 0x40);
    b[8] = static_cast<unsigned char> ((b[8] & 0x3F) | 0x80);
    static const char* hex = "0123456789ABCDEF";
    std::string s;
    for (int i = 0; i < 16; ++i)
    {
        // Hyphens before these bytes give the usual 8-4-4-4-12 grouping of hex digits.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            s += '-';
        s += hex[b[i] >> 4];
        s += hex[b[i] & 0xF];
    }
    return s;
}

// Changes ASCII letters only, so the exclusion test in foldBundleID() doesn't depend on the
// locale.
std::string lower (std::string s)
{
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char> (c - 'A' + 'a');
    return s;
}

// UTF-8 to wide characters, lower-cased by the user's locale; bytes that are not UTF-8 count as
// themselves.
std::wstring foldedWide (const std::string& s)
{
    std::wstring out;
    for (size_t i = 0; i < s.size();)
    {
        const unsigned char c = static_cast<unsigned char> (s[i]);
        uint32_t cp = c;
        size_t n = 1;
        // The lead byte gives the sequence length and the top bits of the code point; the loop
        // below adds six bits per following byte. For C3 A9, cp starts as 3 and becomes (3 << 6) |
        // 0x29 = 0xE9.
        if (c >= 0xC0 && c < 0xE0) { n = 2; cp = c & 0x1F; }
        else if (c >= 0xE0 && c < 0xF0) { n = 3; cp = c & 0x0F; }
        else if (c >= 0xF0 && c < 0xF8) { n = 4; cp = c & 0x07; }
        // A sequence cut off by the end of the string takes the else branch and uses up one byte,
        // so the loop doesn't read past the end and still advances.
        if (n > 1 && i + n <= s.size())
            for (size_t k = 1; k < n; ++k)
                cp = (cp << 6) | (static_cast<unsigned char> (s[i + k]) & 0x3F);
        else
            n = 1, cp = c;
        out += static_cast<wchar_t> (std::towlower (static_cast<wint_t> (cp)));
        i += n;
    }
    return out;
}

bool nameBefore (const AppEntry& a, const AppEntry& b)
{
    const int c = std::wcscoll (foldedWide (a.name).c_str(), foldedWide (b.name).c_str());
    // Names that collate as equal are ordered by key. Keys are unique in the table, so the sorted
    // order stays the same from one listing to the next.
    return c != 0 ? c < 0 : a.key < b.key;
}
} // namespace

// Maps the identifiers of an application's helper processes to one key, or to an empty string when
// the process must not be listed. "com.x.App.helper.Renderer" gives "com.x.App", and
// "com.apple.WebKit.GPU" gives "com.apple.Safari".
std::string foldBundleID (const std::string& bundle)
{
    if (bundle.empty())
        return {};
    std::string key;
    bool folded = false;
    for (const auto& r : kIdentifierRules)
    {
        // Only the first matching row folds. An identifier holding both helper spellings is cut at
        // the lower-case one, even if that stands later in the text.
        if (folded)
            break;
        if (r.rule == Rule::PrefixBecomes && bundle.rfind (r.text, 0) == 0)
            key = r.key, folded = true;
        else if (r.rule == Rule::CutAtMarker)
            if (const auto at = bundle.find (r.text); at != std::string::npos)
                key = bundle.substr (0, at), folded = true;
    }
    if (! folded)
        key = bundle;
    // The exclusions look at the folded key, not the full identifier, so a helper of an excluded
    // application is dropped along with it.
    const std::string low = lower (key);
    for (const auto& r : kIdentifierRules)
        if ((r.rule == Rule::ExcludeContaining && low.find (r.text) != std::string::npos)
            || (r.rule == Rule::ExcludeEqual && low == r.text))
            return {};
    return key;
}

Vizado::Vizado (AudioSystem& system, int32_t pid) : sys (system), ownPid (pid) {}

// Asks for the size first, then for the data. A failed call and an empty list both come back as an
// empty vector, so callers can't tell them apart.
std::vector<ObjectID> Vizado::GetIDs (IdList which)
{
    uint32_t bytes = 0;
    if (sys.idListSize (which, bytes) != 0 || bytes == 0)
        return {};
    std::vector<ObjectID> ids;
    if (sys.idListData (which, bytes, ids) != 0)
        return {};
    // The second call may change bytes, as the list can shrink between the two calls. IDs beyond
    // that size are dropped, and the min keeps resize from padding the vector with zero IDs.
    ids.resize (std::min<size_t> (ids.size(), bytes / sizeof (ObjectID)));
    return ids;
}

// Adds up the channels of all input buffers, so buffers of 2 and 2 give 4. A failed read gives 0,
// which aggregate() takes as a device without input.
uint32_t Vizado::InputChannels (ObjectID device)
{
    uint32_t bytes = 0;
    if (sys.inputConfigurationSize (device, bytes) != 0 || bytes == 0)
        return 0;
    std::vector<uint32_t> buffers;
    if (sys.inputConfiguration (device, buffers) != 0)
        return 0;
    uint32_t sum = 0;
    for (auto c : buffers)
        sum += c;
    return sum;
}

std::string Vizado::appName (const std::string& key, int32_t pid)
{
    // The bundle lookup goes first because pid may belong to a helper process, while the folded
    // key names the application itself. A missing or empty localized name falls through to the
    // next source.
    const auto byBundle = sys.runningApplications (key);
    if (! byBundle.empty() && byBundle.front().localizedName && ! byBundle.front().localizedName->empty())
        return *byBundle.front().localizedName;
    if (const auto byPid = sys.runningApplication (pid); byPid && byPid->localizedName && ! byPid->localizedName->empty())
        return *byPid->localizedName;
    // The last part of the key that has text; the key itself when no part has.
    size_t end = key.size();
    // Walks back over empty parts: for "com.x.App." the text after the last dot is empty, so end
    // moves to that dot and the next round returns "App".
    while (end > 0)
    {
        const auto dot = key.rfind ('.', end - 1);
        const size_t start = dot == std::string::npos ? 0 : dot + 1;
        if (start < end)
            return key.substr (start, end - start);
        if (dot == std::string::npos)
            break;
        end = dot;
    }
    return key;
}

std::map<std::string, AppEntry> Vizado::ListApps()
{
    std::map<std::string, AppEntry> table;
    for (const ObjectID object : GetIDs (IdList::Processes))
    {
        int32_t pid = 0;
        // A failed read is turned into a value that the test below rejects, so a process without a
        // usable PID or bundle identifier is skipped and the rest are still listed.
        if (sys.processPID (object, pid) != 0)
            pid = 0;
        std::string bundle;
        if (sys.processBundleID (object, bundle) != 0)
            bundle.clear();
        if (pid <= 0 || pid == ownPid || bundle.empty())
            continue;
        const std::string key = foldBundleID (bundle);
        if (key.empty())
            continue;
        uint32_t running = 0;
        // A failed read counts as not playing; the process still joins its application's entry.
        const bool playing = sys.processRunningOutput (object, running) == 0 && running != 0;
        auto it = table.find (key);
        // The name is looked up once per key, with the PID of the first process met. Later
        // processes only add their object and may switch playing on.
        if (it == table.end())
            it = table.emplace (key, AppEntry { key, appName (key, pid), {}, false }).first;
        it->second.objects.push_back (object);
        if (playing)
            it->second.playing = true;
    }
    return table;
}

std::string Vizado::uidOf (ObjectID device)
{
    std::string uid;
    if (device == 0 || sys.deviceUID (device, uid) != 0)
        return {};
    return uid;
}

//------------------------------------------------------------------------------------------
Value Vizado::handle (const Value& request)
{
    const Value* id = request.find ("id");
    const std::string cmd = request.stringOr ("cmd", "");
    const Value* cmdValue = request.find ("cmd");
    // A "cmd" that is missing or not a string ends in the "unknown command" reply.
    const bool hasCmd = cmdValue != nullptr && cmdValue->isString();

    Value reply;
    if (hasCmd && cmd == "list")
        reply = list();
    else if (hasCmd && cmd == "tap")
        reply = tap (request);
    else if (hasCmd && cmd == "aggregate")
        reply = aggregate (request);
    else if (hasCmd && cmd == "unaggregate")
    {
        DestroyAggregateInput();
        reply = success();
    }
    else if (hasCmd && cmd == "untap")
        reply = untap (request);
    else
        reply = failure ("unknown command");

    // The request's "id" is copied back whatever its type, so the caller can match replies to
    // requests. The command's own members follow it.
    Value out = Value::object();
    out.set ("id", id != nullptr ? *id : Value());
    for (const auto& [k, v] : reply.members())
        out.set (k, v);
    return out;
}

Value Vizado::list()
{
    const auto table = ListApps();
    std::vector<AppEntry> entries;
    for (const auto& [key, entry] : table)
        entries.push_back (entry);
    // Playing applications come first, and each of the two groups is sorted by name.
    std::sort (entries.begin(), entries.end(), [] (const AppEntry& a, const AppEntry& b) {
        if (a.playing != b.playing)
            return a.playing;
        return nameBefore (a, b);
    });
    Value apps = Value::array();
    for (const auto& e : entries)
    {
        const auto running = sys.runningApplications (e.key);
        Value r = Value::object();
        r.set ("key", Value::string (e.key));
        r.set ("name", Value::string (e.name));
        r.set ("playing", Value::boolean (e.playing));
        r.set ("isApp", Value::boolean (! running.empty() && running.front().policy == ActivationPolicy::Regular));
        r.set ("processes", Value::integer (static_cast<int64_t> (e.objects.size())));
        apps.push (std::move (r));
    }
    // Holds the labels that untap() accepts. Taps that belong to the aggregate input are not
    // included.
    Value active = Value::array();
    for (const auto& [label, objects] : gTaps)
        active.push (Value::string (label));
    Value reply = success();
    reply.set ("apps", std::move (apps));
    reply.set ("active", std::move (active));
    return reply;
}

Value Vizado::tap (const Value& request)
{
    const std::string label = "Velmo App: " + request.stringOr ("name", "App");
    // The label comes from "name" alone, so a repeated name gets the existing tap back, marked
    // "existing", without looking at "key" or "mute".
    if (gTaps.count (label) != 0)
    {
        Value reply = success();
        reply.set ("label", Value::string (label));
        reply.set ("existing", Value::boolean (true));
        return reply;
    }
    const auto table = ListApps();
    const auto entry = table.find (request.stringOr ("key", ""));
    if (entry == table.end())
        return failure (kUnknownAppText);

    TapDescription td;
    // The tap covers the process objects known at this moment; nothing here adds processes that
    // the application starts later.
    td.processes = entry->second.objects;
    td.uuid = newUUID();
    td.name = "Velmo Tap " + request.stringOr ("name", "App");
    td.mutedWhileRead = muteOf (request);
    ObjectID tapID = 0;
    if (const Status s = sys.createProcessTap (td, tapID); s != 0)
        return failure (permissionText (s, "\xE2\x80\xBA"));

    // A failed read leaves 0, which uidOf() turns into an empty UID. The request still goes on,
    // and the result of createAggregateDevice decides it.
    ObjectID output = 0;
    if (sys.defaultSystemOutput (output) != 0)
        output = 0;
    const std::string outputUID = uidOf (output);

    AggregateDescription ad;
    ad.name = label;
    // The fresh UUID gives each tap's device its own UID, so several can exist side by side,
    // unlike the input device with its fixed UID.
    ad.uid = kAppAggregateUIDPrefix + td.uuid;
    ad.master = outputUID;
    ad.subdevices = { outputUID };
    ad.taps = { { td.uuid, true } };
    ObjectID device = 0;
    if (const Status s = sys.createAggregateDevice (ad, device); s != 0)
    {
        // The tap isn't in gTaps yet, so neither untap() nor Cleanup() could reach it; it has to
        // be released here.
        sys.destroyProcessTap (tapID);
        return failure ("Gagal membuat aggregate device (" + std::to_string (s) + ")");
    }
    // Tap first, device second: untap() and Cleanup() rely on this order within the pair.
    gTaps[label] = { tapID, device };
    Value reply = success();
    reply.set ("label", Value::string (label));
    return reply;
}

// An unknown label also succeeds, so a repeated request does no harm. The entry is erased whatever
// statuses the two destroy calls return.
Value Vizado::untap (const Value& request)
{
    const auto it = gTaps.find (request.stringOr ("label", ""));
    if (it != gTaps.end())
    {
        // The device goes before the tap it reads from, the reverse of the order of creation.
        sys.destroyAggregateDevice (it->second.second);
        sys.destroyProcessTap (it->second.first);
        gTaps.erase (it);
    }
    return success();
}

void Vizado::destroyLeftInput()
{
    // A run that was killed leaves its device behind under the same fixed UID, and the server
    // refuses a second device with that UID: remove it before building anew.
    for (const ObjectID device : GetIDs (IdList::Devices))
        if (device != gAggInput && uidOf (device) == kAggregateInputUID)
            sys.destroyAggregateDevice (device);
}

// Builds the one input device anew: the channels of the named input first, then two per tapped
// application. Without an "apps" array it holds the input alone.
Value Vizado::aggregate (const Value& request)
{
    // The old device goes before anything is checked, so a request that fails later leaves no
    // aggregate input. It also has input channels of its own, and would otherwise turn up in the
    // device search below.
    DestroyAggregateInput();
    destroyLeftInput();

    const std::string inputName = request.stringOr ("input", "");
    ObjectID input = 0;
    for (const ObjectID device : GetIDs (IdList::Devices))
    {
        // Devices without input channels are passed over, so an output that shares the wanted name
        // isn't chosen. Among inputs of the same name the first in the server's order wins.
        if (InputChannels (device) == 0)
            continue;
        std::string name;
        if (sys.deviceName (device, name) == 0 && name == inputName)
        {
            input = device;
            break;
        }
    }
    if (input == 0)
        return failure ("Input device \"" + inputName + "\" tidak ditemukan");

    const std::string inputUID = uidOf (input);
    const uint32_t base = InputChannels (input);
    const auto table = ListApps();
    const bool mute = muteOf (request);

    AggregateDescription ad;
    ad.name = kAggregateInputName;
    ad.uid = kAggregateInputUID;
    ad.master = inputUID;
    ad.subdevices = { inputUID };
    Value records = Value::array();
    // Channel at which the next tap starts in the combined device. With a base of 2, two tapped
    // applications get offsets 2 and 4.
    int64_t offset = base;
    if (const Value* apps = request.find ("apps"); apps != nullptr && apps->isArray())
        for (const auto& app : apps->items())
        {
            if (! app.isObject())
                continue;
            const std::string key = app.stringOr ("key", "");
            const std::string name = app.stringOr ("name", "App");
            const auto entry = table.find (key);
            // A skipped application takes no channels and gets no record, so the caller sees from
            // "taps" which ones were captured.
            if (entry == table.end())
                continue;
            TapDescription td;
            td.processes = entry->second.objects;
            td.uuid = newUUID();
            td.name = "Velmo Tap " + name;
            td.mutedWhileRead = mute;
            ObjectID tapID = 0;
            if (const Status s = sys.createProcessTap (td, tapID); s != 0)
            {
                // Releases the taps made earlier in this loop. The one that failed was never added
                // to gAggTaps.
                DestroyAggregateInput();
                return failure (permissionText (s, ">"));
            }
            // Recorded at once, before the device exists, so that either failure path below or in
            // the next round can release it.
            gAggTaps.push_back (tapID);
            ad.taps.push_back ({ td.uuid, true });
            Value r = Value::object();
            r.set ("name", Value::string (name));
            r.set ("key", Value::string (key));
            r.set ("offset", Value::integer (offset));
            records.push (std::move (r));
            offset += 2;
        }

    ObjectID device = 0;
    const Status s = sys.createAggregateDevice (ad, device);
    if (s != 0)
    {
        // gAggInput is still 0 here, so this destroys only the taps.
        DestroyAggregateInput();
        return failure ("Gagal membuat aggregate input (" + std::to_string (s) + ")");
    }
    gAggInput = device;
    Value reply = success();
    reply.set ("label", Value::string (kAggregateInputName));
    reply.set ("base", Value::integer (base));
    reply.set ("taps", std::move (records));
    return reply;
}

// Does nothing when no input device or tap is held, which lets aggregate() call it both at its
// start and on failure. The device goes before its taps.
void Vizado::DestroyAggregateInput()
{
    if (gAggInput != 0)
        sys.destroyAggregateDevice (gAggInput);
    gAggInput = 0;
    for (const ObjectID t : gAggTaps)
        sys.destroyProcessTap (t);
    gAggTaps.clear();
}

// Releases everything recorded in gTaps and then the aggregate input. Clearing the records means a
// second call doesn't destroy the same IDs again.
void Vizado::Cleanup()
{
    for (const auto& [label, objects] : gTaps)
    {
        sys.destroyAggregateDevice (objects.second);
        sys.destroyProcessTap (objects.first);
    }
    gTaps.clear();
    DestroyAggregateInput();
}
} // namespace vizado
