/*
 * Fills insert slots with hosted plug-ins, turns slots into JSON and back, and keeps the list of
 * scanned plug-ins on disk. A scan forks a child that writes its findings as XML into a pipe; the
 * parent reads them under a deadline and adds them to the known list or blacklists the file. A
 * stored slot passes through slotFromVar, then findAllowed, which checks it against that list,
 * then loadInto, which creates the instance asynchronously and swaps it in under the engine lock.
 * Preparing and freeing instances stays outside that lock.
 */
#include "session/PluginHost.h"

#include "session/AtomicFile.h"
#include "session/Prefs.h"
#include "session/SystemUnits.h"
#include "ui/Text.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vx
{

namespace
{
// The slot type whose sound comes from slot.plugin. Ids below 8 are stored without parameters or
// sidechain, ids from 8 up with both.
constexpr int kPluginTypeId = 7;
constexpr juce::int64 kMaxKnownListBytes = juce::int64 (16) << 20;

// A JSON number (infinities included, as 1e999 reads); false for NaN and every other type.
bool readNumber (const juce::var& v, double& out)
{
    if (! (v.isInt() || v.isInt64() || v.isDouble()))
        return false;
    const double d = (double) v;
    // NaN has to stop here: it compares false with both limits, so the jlimit calls further down
    // would let it through, whereas an infinity ends at the nearer limit.
    if (std::isnan (d))
        return false;
    out = d;
    return true;
}

// A number counts as true unless it is zero; text, a missing value or NaN gives `fallback`.
bool readBool (const juce::var& v, bool fallback)
{
    double d = 0.0;
    if (v.isBool())
        return (bool) v;
    if (readNumber (v, d))
        return d != 0.0;
    return fallback;
}

// A sidechain source the engine knows: -1 none, 0..31 channel, 100..105 bus; all else is none.
int readSidechain (const juce::var& v)
{
    double d = 0.0;
    if (! readNumber (v, d) || ! std::isfinite (d))
        return -1;
    // Rounded and range-tested as a double, so a huge value never reaches the cast to int. 31.4
    // becomes channel 31, while 31.5 becomes 32 and so none.
    const double r = std::round (d);
    const bool valid = r == -1.0 || (r >= 0.0 && r < MixerEngine::kMaxChannels)
                       || (r >= 100.0 && r < 100.0 + MixerEngine::kNumBuses);
    return valid ? (int) r : -1;
}

// Runs in the forked child: lists the file's plug-ins as XML on `fd`, then ends the process
// without running any destructor of the parent's objects.
[[noreturn]] void scanInChild (juce::AudioPluginFormat& format, const juce::String& fileOrIdentifier, int fd)
{
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, fileOrIdentifier);
    juce::XmlElement list ("SCANNED");
    // The list element takes ownership of each released child.
    for (auto* d : found)
        list.addChildElement (d->createXml().release());
    const auto text = list.toString();
    // The exit code tells the parent whether the whole answer was written; it parses nothing
    // unless the code is 0.
    const bool ok = writeFully (fd, text.toRawUTF8(), text.getNumBytesAsUTF8());
    ::_exit (ok ? 0 : 1);
}
// The known list's scanner: the list blacklists a file for which it answers false.
struct OutOfProcessScanner : juce::KnownPluginList::CustomScanner
{
    bool findPluginTypesFor (juce::AudioPluginFormat& format, juce::OwnedArray<juce::PluginDescription>& result,
                             const juce::String& fileOrIdentifier) override
    {
        return PluginHost::scanOutOfProcess (format, fileOrIdentifier, 20000, result);
    }
};
} // namespace

juce::File PluginHost::knownListFile() { return appDataDir().getChildFile ("plugins.xml"); }
juce::File PluginHost::scanSettingsFile() { return appDataDir().getChildFile ("plugin-scan.settings"); }
juce::File PluginHost::scanCrashFile() { return appDataDir().getChildFile ("plugin-scan-crash.txt"); }

PluginHost::PluginHost()
{
    // The manager takes ownership of both formats, and scan walks them in the order it holds them.
    formatManager.addFormat (new SystemUnitFormat());
    formatManager.addFormat (new juce::VST3PluginFormat());

    appDataDir().createDirectory();

    // The file is passed explicitly below, so the name and folder options don't decide where it
    // lies; what counts here is the XML storage and the save three seconds after a change.
    juce::PropertiesFile::Options options;
    options.applicationName = "plugin-scan";
    options.filenameSuffix = ".settings";
    options.folderName = appDataDir().getFullPathName();
    options.osxLibrarySubFolder = {};
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    scanSettings = std::make_unique<juce::PropertiesFile> (scanSettingsFile(), options);

    // The size is tested before parsing, since parseXML loads the whole file. Without a usable
    // file the known list simply starts empty.
    const auto file = knownListFile();
    if (file.existsAsFile() && file.getSize() <= kMaxKnownListBytes)
        if (const auto xml = juce::parseXML (file))
            knownList.recreateFromXml (*xml);

    // Every scan that goes through the known list (the plug-in list component's too) runs in a
    // child process: a plug-in that crashes while scanned costs its file, not the program.
    knownList.setCustomScanner (std::make_unique<OutOfProcessScanner>());
}

PluginHost::~PluginHost()
{
    save();
    // Destroying the properties file writes changes still waiting for their delayed save.
    scanSettings.reset();
}

bool PluginHost::save()
{
    const auto xml = knownList.createXml();
    if (xml == nullptr)
        return false;
    // The folder is looked up from the environment at each call, so it may not be the one the
    // constructor created.
    appDataDir().createDirectory();
    return writeFileAtomically (knownListFile(), xml->toString(), 0644);
}

void PluginHost::loadInto (MixerEngine& engine, MixerEngine::InsertSlot& slot, const juce::PluginDescription& description,
                           const juce::MemoryBlock* state, std::function<void (const juce::String&)> onDone)
{
    const double rate = engine.sampleRate.load();
    const int block = std::max (engine.blockSize.load(), 32);

    // The handler runs after this call has returned, when the caller's block may be gone:
    // slotFromVar passes the address of a local.
    juce::MemoryBlock stateCopy;
    if (state != nullptr)
        stateCopy = *state;
    // The handler holds plain references to the engine and slot, so it must test this weak pointer
    // before touching either.
    std::weak_ptr<const bool> engineAlive = engine.alive;

    auto handler = [engineAlive, &engine, &slot, stateCopy, onDone, name = description.name] (
                       std::unique_ptr<juce::AudioPluginInstance> instance, const juce::String& error)
    {
        if (engineAlive.expired())
            return; // the engine and its slots are gone; the instance dies here
        if (instance == nullptr)
        {
            if (onDone)
                onDone (error.isNotEmpty() ? error : T ("Gagal membuat plugin"));
            return;
        }

        instance->enableAllBuses();
        // A plug-in without input channels, such as an instrument, keeps its input bus as it is;
        // otherwise the main buses are asked for stereo.
        if (auto* in = instance->getBus (true, 0); in != nullptr && in->getNumberOfChannels() > 0)
            in->setCurrentLayout (juce::AudioChannelSet::stereo());
        if (auto* out = instance->getBus (false, 0))
            out->setCurrentLayout (juce::AudioChannelSet::stereo());
        // Read again because the rate or block size may have changed since the creation was
        // requested. The instance is prepared and given its state before the swap, so the lock is
        // held only for a few assignments.
        const double r = engine.sampleRate.load();
        const int b = std::max (engine.blockSize.load(), 32);
        instance->setRateAndBufferSizeDetails (r, b);
        instance->prepareToPlay (r, b);
        instance->setNonRealtime (false);
        if (stateCopy.getSize() > 0)
            instance->setStateInformation (stateCopy.getData(), (int) stateCopy.getSize());

        // What the slot held comes out into these locals, so nothing is freed under the lock.
        std::unique_ptr<juce::AudioPluginInstance> old = std::move (instance);
        juce::String oldName = name;
        {
            const juce::SpinLock::ScopedLockType sl (engine.lock);
            std::swap (old, slot.plugin);
            std::swap (oldName, slot.pluginName);
            slot.type = kPluginTypeId;
            slot.on = true;
        }
        // From here the slot no longer refers to the old instance. It still exists while `onDone`
        // runs and is destroyed last.
        if (old != nullptr)
            old->releaseResources();
        if (onDone)
            onDone ({});
        old.reset();
    };

    formatManager.createPluginInstanceAsync (description, rate, block, std::move (handler));
}

bool PluginHost::findAllowed (const juce::PluginDescription& stored, juce::PluginDescription& toCreate) const
{
    // Both the format name and the identifier must match; a document that merely claims the system
    // format falls through to the known list.
    if (stored.pluginFormatName == SystemUnitFormat::kFormatName && SystemUnitFormat::isOwnUnit (stored.fileOrIdentifier))
    {
        SystemDelayUnit::describe (toCreate);
        return true;
    }
    // Tested before the lookup, so a blacklisted file is refused even if the known list still has
    // an entry for it.
    if (knownList.getBlacklistedFiles().contains (stored.fileOrIdentifier))
        return false;
    const auto known = knownList.getTypeForIdentifierString (stored.createIdentifierString());
    if (known == nullptr)
        return false;
    // Only the identifier string of the stored description takes part in the match; the fields
    // used for creation come from the list.
    toCreate = *known;
    return true;
}

juce::var PluginHost::slotToVar (const MixerEngine::InsertSlot& slot, bool withPlugin)
{
    auto* o = new juce::DynamicObject();
    // Owns the object from the start, so it is released on every way out.
    juce::var result (o);
    // Read once, so that the stored key and the decision about parameters agree even if the type
    // changes meanwhile.
    const int type = slot.type.load();
    o->setProperty ("type", juce::String (fxRow (type).key));
    o->setProperty ("amount", (double) slot.amount.load());
    o->setProperty ("on", slot.on.load());
    if (type >= 8)
    {
        juce::Array<juce::var> params;
        for (const auto& p : slot.params)
            params.add ((double) p.load());
        o->setProperty ("params", params);
        o->setProperty ("sc", slot.sc.load());
    }
    if (withPlugin && slot.plugin != nullptr)
    {
        juce::PluginDescription d;
        slot.plugin->fillInPluginDescription (d);
        if (const auto xml = d.createXml())
            o->setProperty ("plugin", xml->toString (juce::XmlElement::TextFormat().singleLine()));
        juce::MemoryBlock state;
        slot.plugin->getStateInformation (state);
        // This is JUCE's own encoding with the size in front, not standard Base64, so it has to be
        // read back with fromBase64Encoding.
        o->setProperty ("pluginState", state.toBase64Encoding());
        o->setProperty ("pluginName", slot.pluginName);
    }
    return result;
}

void PluginHost::slotFromVar (MixerEngine& engine, MixerEngine::InsertSlot& slot, const juce::var& v, bool loadPlugins)
{
    const auto* o = v.getDynamicObject();
    if (o == nullptr)
        return;

    // A missing or unknown type stays 0 and takes the branch for ids below 8, which also removes a
    // hosted plug-in.
    int id = 0;
    if (const auto& t = o->getProperty ("type"); t.isString())
        for (const auto& row : fxCatalog())
            if (t.toString() == row.key)
                id = row.id;

    double amount = 50.0;
    if (! readNumber (o->getProperty ("amount"), amount))
        amount = 50.0;
    // 250 becomes 100 and -5 becomes 0; a missing or wrongly typed amount becomes 50. Amount and
    // on are set before the type is handled, so they apply even when the plug-in part below
    // returns early.
    slot.amount = (float) juce::jlimit (0.0, 100.0, amount);
    slot.on = readBool (o->getProperty ("on"), true);

    if (id == kPluginTypeId)
    {
        if (! loadPlugins)
            return;
        const auto& text = o->getProperty ("plugin");
        const auto xml = text.isString() ? juce::parseXML (text.toString()) : nullptr;
        juce::PluginDescription stored;
        if (xml == nullptr || ! stored.loadFromXml (*xml))
            return;
        juce::MemoryBlock state;
        // State text that cannot be decoded is dropped whole, and the plug-in is then created
        // without a state.
        if (const auto& s = o->getProperty ("pluginState"); s.isString() && ! state.fromBase64Encoding (s.toString()))
            state.reset();

        // When the same plug-in already runs in the slot, only its state is replaced; no new
        // instance is created. An empty state leaves it as it is.
        if (slot.plugin != nullptr && slot.type.load() == kPluginTypeId)
        {
            juce::PluginDescription running;
            slot.plugin->fillInPluginDescription (running);
            if (running.createIdentifierString() == stored.createIdentifierString())
            {
                if (state.getSize() > 0)
                    slot.plugin->setStateInformation (state.getData(), (int) state.getSize());
                return;
            }
        }
        juce::PluginDescription toCreate;
        // A refused plug-in leaves the slot's current plug-in and type in place.
        if (findAllowed (stored, toCreate))
            loadInto (engine, slot, toCreate, &state, {});
        return;
    }

    engine.removePlugin (slot);
    if (id < 8)
    {
        if (slot.effect != nullptr || slot.type.load() != id)
            engine.setInsertType (slot, id, false);
        return;
    }

    // An effect of the right type is kept and only gets new parameter values.
    if (slot.type.load() != id || slot.effect == nullptr)
        engine.setInsertType (slot, id, true);
    const auto& row = fxRow (id);
    if (const auto* params = o->getProperty ("params").getArray())
    {
        // The smallest of three counts: with 6 stored values and 4 parameters in the row, the last
        // 2 are ignored. Parameters without a stored number keep their present value.
        const int n = std::min ({ params->size(), kFxSlotParams, (int) row.params.size() });
        for (int i = 0; i < n; ++i)
        {
            double value = 0.0;
            if (readNumber (params->getReference (i), value))
            {
                const auto& p = row.params[(size_t) i];
                slot.params[i] = (float) juce::jlimit ((double) p.min, (double) p.max, value);
            }
        }
    }
    slot.sc = readSidechain (o->getProperty ("sc"));
}

int PluginHost::scan (const juce::FileSearchPath& where, int timeoutMs)
{
    int added = 0;
    // The scan is recursive and blocks the caller: ten hanging files at the default timeout take
    // 200 seconds.
    for (auto* format : formatManager.getFormats())
        for (const auto& file : format->searchPathsForPlugins (where, true, false))
            added += scanFile (*format, file, timeoutMs);
    return added;
}

bool PluginHost::scanOutOfProcess (juce::AudioPluginFormat& format, const juce::String& fileOrIdentifier, int timeoutMs,
                                   juce::OwnedArray<juce::PluginDescription>& found)
{
    int fds[2];
    // Close-on-exec keeps the pipe ends out of programs started elsewhere in the process.
    if (::pipe2 (fds, O_CLOEXEC) != 0)
        return false;
    const pid_t pid = ::fork();
    if (pid < 0)
    {
        ::close (fds[0]);
        ::close (fds[1]);
        return false;
    }
    if (pid == 0)
    {
        ::close (fds[0]);
        scanInChild (format, fileOrIdentifier, fds[1]);
    }
    ::close (fds[1]);

    // Read the child's answer until it closes its end, dies or runs out of time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    juce::MemoryOutputStream answer;
    bool timedOut = false;
    for (;;)
    {
        // Measured on the steady clock, so a change of the system time neither shortens nor
        // extends the wait.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
        {
            timedOut = true;
            break;
        }
        pollfd p { fds[0], POLLIN, 0 };
        // Waits at most a second at a time and then returns to the deadline test; with 300 ms left
        // it waits 300.
        const int ready = ::poll (&p, 1, (int) std::min<long long> (left, 1000));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            continue;
        char buffer[4096];
        const auto got = ::read (fds[0], buffer, sizeof (buffer));
        if (got < 0 && errno == EINTR)
            continue;
        // Zero means end of file, which arrives only when no write end is open. That is why the
        // parent closed its own copy before this loop.
        if (got <= 0)
            break;
        answer.write (buffer, (size_t) got);
    }
    ::close (fds[0]);

    // A child that closed its end but does not end is stopped at the same deadline.
    int status = -1;
    while (! timedOut)
    {
        const pid_t done = ::waitpid (pid, &status, WNOHANG);
        // If waitpid fails for good, `status` is still -1, which does not read as a normal exit,
        // so the scan counts as failed.
        if (done == pid || (done < 0 && errno != EINTR))
            break;
        if (std::chrono::steady_clock::now() >= deadline)
            timedOut = true;
        else
            ::usleep (2000);
    }
    if (timedOut)
    {
        ::kill (pid, SIGKILL);
        // Waits for the killed child, which would otherwise remain as a zombie.
        while (::waitpid (pid, &status, 0) < 0 && errno == EINTR) {}
    }

    // Text from a child that crashed or was stopped is never parsed, even if some arrived.
    const bool exitedCleanly = ! timedOut && WIFEXITED (status) && WEXITSTATUS (status) == 0;
    const auto xml = exitedCleanly ? juce::parseXML (answer.toString()) : nullptr;
    if (xml == nullptr || ! xml->hasTagName ("SCANNED"))
        return false;
    // An empty list still returns true: a file without plug-ins is an answer, and scanFile does
    // not blacklist it.
    for (auto* e : xml->getChildIterator())
    {
        auto d = std::make_unique<juce::PluginDescription>();
        if (d->loadFromXml (*e))
            found.add (d.release());
    }
    return true;
}

int PluginHost::scanFile (juce::AudioPluginFormat& format, const juce::String& fileOrIdentifier, int timeoutMs)
{
    if (knownList.getBlacklistedFiles().contains (fileOrIdentifier))
        return 0;
    juce::OwnedArray<juce::PluginDescription> found;
    if (! scanOutOfProcess (format, fileOrIdentifier, timeoutMs, found))
    {
        knownList.addToBlacklist (fileOrIdentifier);
        return 0;
    }
    int added = 0;
    // addType answers false for a plug-in already listed, so scanning an unchanged file again adds
    // 0.
    for (auto* d : found)
        if (knownList.addType (*d))
            ++added;
    return added;
}

} // namespace vx
