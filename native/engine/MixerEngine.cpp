/*
 * Builds the mixing graph, resets it whenever the audio device starts, and carries out structural
 * changes while audio runs. The constructor allocates all channels, buses and work buffers at
 * their largest size; the device start then hands its rate to prepare, which passes it on to each
 * strip, slot, feed and the master state. Changes share one pattern: the new object is made first,
 * pointers are exchanged under the spin lock that a block holds, and the old object is destroyed
 * after the lock is released. Slow work therefore stays out of the audio thread's way.
 */
#include "engine/MixerEngine.h"

#include "engine/FfmpegAudioFormat.h"
#include "engine/Recording.h"

#include <algorithm>
#include <type_traits>

namespace vx
{

namespace
{
// Indexed by bus position, which is the BusId minus 100: index 2 is REVERB, id 102.
const char* const kBusNames[MixerEngine::kNumBuses] = { "GRP A", "GRP B", "REVERB", "DELAY", "HARMONY", "CHORUS" };

// Doubles from 1 until n is reached, so 4800 gives 8192 and anything up to 1 gives 1.
int nextPow2AtLeast (int n) noexcept
{
    int p = 1;
    while (p < n)
        p <<= 1;
    return p;
}

// Restores full length as well as silence: clearForBlock may have re-laid the buffer to a shorter
// block, and the length test then sends it through setSize again.
void allocStereo (juce::AudioBuffer<float>& b)
{
    if (b.getNumChannels() != 2 || b.getNumSamples() != MixerEngine::kMaxBlock)
        b.setSize (2, MixerEngine::kMaxBlock);
    b.clear();
}
} // namespace

// ---------------------------------------------------------------------------------------------

void DelayLine::resize (int minSamples)
{
    // The power-of-two size is what lets every index wrap with a bit mask instead of a division.
    // The floor of 1 keeps the vector non-empty, so push and tap have an element even for a
    // request of 0.
    const int size = nextPow2AtLeast (std::max (1, minSamples));
    data.assign ((size_t) size, 0.0f);
    mask = size - 1;
    write = 0;
}

// Copies in at most two runs, up to the end of the buffer and then from its start. With size 8,
// write 3 and n 10, two samples are skipped and write becomes 5; three samples go to 5..7, five to
// 0..4, and write ends at 5, just where ten single pushes would leave it.
void DelayLine::pushBlock (const float* x, int n) noexcept
{
    const int size = mask + 1;
    if (n > size) // only the last `size` samples stay in the line
    {
        const int skip = n - size;
        // The index still moves over the skipped samples, otherwise the line would end at a
        // different position than with single pushes.
        write = (write + skip) & mask;
        x += skip;
        n = size;
    }
    const int first = std::min (n, size - write);
    std::copy (x, x + first, data.begin() + write);
    std::copy (x + first, x + n, data.begin());
    write = (write + n) & mask;
}

void DelayLine::clear() noexcept
{
    std::fill (data.begin(), data.end(), 0.0f);
    write = 0;
}

// ---------------------------------------------------------------------------------------------

void MixerEngine::InsertSlot::prepare (double sampleRate)
{
    rate = sampleRate;
    limRate = sampleRate;
    // A tenth of a second: 4800 samples at 48 kHz, which resize rounds up to 8192.
    const int lineSize = (int) (sampleRate * 0.1);
    lineL.resize (lineSize);
    lineR.resize (lineSize);
    limEnvDb = -120.0f;
    limGrDb = 0.0f;
    phoneHp.reset();
    phoneLp.reset();
    exciterHp.reset();
    if (effect != nullptr)
        effect->prepare (sampleRate, kMaxBlock);
    if (plugin != nullptr)
    {
        // Prepared for the largest block the engine accepts, so no block ever exceeds it.
        plugin->setRateAndBufferSizeDetails (sampleRate, kMaxBlock);
        plugin->prepareToPlay (sampleRate, kMaxBlock);
        // Tells the plug-in that it runs against a live device, not an offline render.
        plugin->setNonRealtime (false);
    }
}

void MixerEngine::InsertSlot::clearState() noexcept
{
    phoneHp.clearState();
    phoneLp.clearState();
    exciterHp.clearState();
    lineL.clear();
    lineR.clear();
    limEnvDb = -120.0f;
    limGrDb = 0.0f;
    if (effect != nullptr)
        effect->reset();
}

// Clamping uses the row of the type stored at this moment, so a caller that changes both must set
// the type first. An index past the row's end but within the slot's array is stored unclamped.
void MixerEngine::InsertSlot::setParam (int index, float value) noexcept
{
    if (index < 0 || index >= kFxSlotParams || ! std::isfinite (value))
        return;
    const FxDef& row = fxRow (type.load());
    if (index < (int) row.params.size())
        value = clampFxParam (row.params[(size_t) index], value);
    params[index].store (value);
}

MixerEngine::Channel::Channel()
{
    // Starts with the identity order, each of the 12 stages once; swapInsertOrder only exchanges
    // entries, so it keeps that property.
    for (int i = 0; i < 12; ++i)
        insertOrder[i].store (i);
    buffer.setSize (2, kMaxBlock);
    buffer.clear();
    keyBuffer.setSize (2, kMaxBlock);
    keyBuffer.clear();
    preFader.setSize (2, kMaxBlock);
    preFader.clear();
    pdcLineL.resize (kPdcLineSize);
    pdcLineR.resize (kPdcLineSize);
    // A usable state at a default rate, so the strip has sized lines before any device has
    // reported its own.
    prepare (48000.0);
}

// Allocates, so it does not belong on the audio thread; clearInputState is the counterpart for use
// there. Gain states restart at unity and envelopes at zero or the -120 dB floor, so nothing from
// the old rate carries over.
void MixerEngine::Channel::prepare (double sr)
{
    gateRate = compRate = deessRate = sr;
    gateEnv = 0.0f;
    gateGain = 1.0f;
    compEnvDb = -120.0f;
    compGrDb = 0.0f;
    deessLowL = deessLowR = deessEnv = 0.0f;
    for (auto* f : { &hpfFilter, &lpfFilter, &eqLowFilter, &eqMidFilter, &eqHighFilter })
        f->reset();

    for (auto& slot : inserts)
        slot.prepare (sr);

    buffer.clear();
    keyBuffer.clear();

    // 4 ms plus a margin of 8 samples: 200 at 48 kHz, rounded up to 256.
    binauralLine.resize ((int) (sr * 0.004) + 8);
    binauralFilter.reset();
    binauralDelay = 0.0f;

    // This line has a fixed length at every rate, so it is normally just cleared and not allocated
    // again.
    if ((int) pdcLineL.data.size() != kPdcLineSize)
    {
        pdcLineL.resize (kPdcLineSize);
        pdcLineR.resize (kPdcLineSize);
    }
    pdcLineL.clear();
    pdcLineR.clear();

    // Room for 500 ms of delay plus 8 samples: 24008 at 48 kHz, rounded up to 32768. The positions
    // and the fade below restart because they refer to the old contents.
    syncLineL.resize ((int) (sr * 500.0 / 1000.0) + 8);
    syncLineR.resize ((int) (sr * 500.0 / 1000.0) + 8);
    syncCurrent = syncPrevious = syncFadeLeft = 0;
    keyPeak = 0.0f;
}

void MixerEngine::Channel::clearInputState() noexcept
{
    for (auto* f : { &hpfFilter, &lpfFilter, &eqLowFilter, &eqMidFilter, &eqHighFilter })
        f->clearState();
    gateEnv = 0.0f;
    gateGain = 1.0f;
    gateHoldLeft = 0;
    gateIsOpen = true;
    compEnvDb = -120.0f;
    compGrDb = 0.0f;
    deessLowL = deessLowR = deessEnv = 0.0f;
    for (auto& slot : inserts)
        slot.clearState();
}

// A slot counts its plug-in only while its type is 7, and otherwise its effect object;
// switched-off slots and those with neither add nothing. It follows pointers that are exchanged
// under the engine lock, so no exchange may run during the call.
int MixerEngine::Channel::insertLatency() const
{
    int total = 0;
    for (const auto& slot : inserts)
    {
        if (! slot.on.load())
            continue;
        if (slot.type.load() == 7 && slot.plugin != nullptr)
            total += slot.plugin->getLatencySamples();
        else if (slot.effect != nullptr)
            total += slot.effect->latency();
    }
    return total;
}

// ---------------------------------------------------------------------------------------------

MixerEngine::MixerEngine()
{
    for (auto& slot : masterInserts)
        slot.prepare (rate);

    for (auto& t : threads)
    {
        t.scratch.setSize (kRouterChannels, kMaxBlock);
        t.routerBuffer.setSize (kRouterChannels, kMaxBlock);
        t.scratch.clear();
        t.routerBuffer.clear();
        t.midi.ensureSize (16);
    }

    std::vector<juce::AudioBuffer<float>*> work;
    stereoWorkBuffers (work);
    for (auto* b : work)
        allocStereo (*b);
    routerBus.setSize (kRouterChannels, kMaxBlock);
    routerBus.clear();

    prepareReturns();
    reverb.setSampleRate (44100.0); // until the first prepare

    // All 32 objects exist from the start, so adding a channel later only has to raise the count
    // and never allocates a strip.
    for (int i = 0; i < kMaxChannels; ++i)
    {
        channels[(size_t) i] = std::make_unique<Channel>();
        channels[(size_t) i]->inUse = i < numChannels.load();
    }

    for (int i = 0; i < kNumBuses; ++i)
    {
        auto b = std::make_unique<Channel>();
        b->busIndex = i;
        b->inUse = true;
        b->name = busName (i);
        b->type = i < 2 ? "group" : "return";
        // Buses start without low cut, record arm or sends, and with a stereo input, in place of
        // the channel defaults.
        b->params.setClamped (ch::hpf, 0.0f);
        b->params.setClamped (ch::recEnable, 0.0f);
        b->params.setClamped (ch::inputStereo, 1.0f);
        for (int k = 0; k < 8; ++k)
            b->params.setClamped (ch::sendDest (k), 0.0f);
        buses[(size_t) i] = std::move (b);
    }

    prepareMaster();

    jobPool.setJob (this, &MixerEngine::poolJob);
    recorderThread.startThread();
    registerAudioFileFormats (formatManager);
    playerThread.startThread();
}

MixerEngine::~MixerEngine()
{
    // Workers call back into this engine: they stop first (no block runs any more).
    jobPool.exchange (nullptr).reset();

    {
        const juce::ScopedLock sl (recorderLock);
        // The shared pointer is withdrawn before the writer it points to is destroyed below.
        recorderWriter = nullptr;
    }
    recorder.reset();

    // Closes the channel files while the recorder thread they were created with is still running;
    // that thread stops only afterwards.
    stopMultitrack();

    recorderThread.stopThread (2000);
    player.load (nullptr);
    playerThread.stopThread (2000);
    recordingPath.clear();
}

juce::String MixerEngine::busName (int i)
{
    return (i >= 0 && i < kNumBuses) ? juce::String (kBusNames[i]) : juce::String();
}

// The one list of two-channel work buffers, used by both the constructor and prepare; a new stereo
// bus must be added here to be allocated. The router bus has 32 channels and is sized separately.
void MixerEngine::stereoWorkBuffers (std::vector<juce::AudioBuffer<float>*>& list)
{
    list = { &masterBus, &grpABus, &grpBBus, &reverbBus, &delayBus, &harmonyBus, &chorusBus,
             &auxBus, &pflBus, &mixBus, &padsBus, &talkBuffer, &playerBuffer };
}

void MixerEngine::prepare (double newRate, int newBlockSize)
{
    // Set before the steps below because prepareMaster reads it. The atomic copy serves callers
    // such as startMultitrack.
    rate = newRate;
    sampleRate = newRate;
    // Only recorded: buffers are sized for kMaxBlock whatever the device announces.
    blockSize = newBlockSize;
    fxContext.sampleRate = newRate;

    std::vector<juce::AudioBuffer<float>*> work;
    stereoWorkBuffers (work);
    for (auto* b : work)
        allocStereo (*b);

    for (auto& c : channels)
        c->prepare (newRate);
    for (auto& b : buses)
        b->prepare (newRate);
    for (auto& slot : masterInserts)
        slot.prepare (newRate);
    prepareReturns();
    loudnessFeed.prepare (newRate);
    onsetFeed.prepare (newRate);
    retro.prepare (newRate, lock);
    player.prepare (newRate);
    prepareMaster();
}

void MixerEngine::prepareMaster()
{
    for (auto& f : masterEq)
        f.reset();
    for (auto& f : imagerHp)
        f.reset();
    masterCompEnvDb = -120.0f;
    masterCompRate = rate;

    // 1.5 ms of look-ahead, 72 samples at 48 kHz and never fewer than 8. The rings and the
    // minimum's window share this length, so a peak's demand is known while its sample still waits
    // in the ring.
    limLength = std::max (8, (int) std::lround (0.0015 * rate));
    limRingL.assign ((size_t) limLength, 0.0f);
    limRingR.assign ((size_t) limLength, 0.0f);
    limLowestDemand.prepare (limLength);
    // An index kept from a higher rate could lie beyond a shorter ring.
    limIndex = 0;
    limSmoothed = 1.0f;
    // The time constant is 0.3 of the look-ahead: at 72 samples it is 21.6, so the gain covers
    // about 96% of the way to a new demand before the peak leaves the ring. The clamp in
    // runMasterChain catches the rest.
    limAttackCoef = std::exp (-1.0f / (0.3f * (float) limLength));

    talkFilter.clearState();
}

void MixerEngine::setMultiCore (bool on)
{
    const int wanted = JobPool::workersFor (on);
    // An unchanged count keeps the running workers instead of restarting them.
    if (wanted == jobPool.numWorkers())
        return;
    // The new workers are started outside the lock and the old ones joined after it: the
    // lock covers the pointer exchange only, so the audio thread never waits on a join.
    auto crew = jobPool.makeCrew (wanted);
    {
        const juce::SpinLock::ScopedLockType sl (lock);
        crew = jobPool.exchange (std::move (crew));
    }
    crew.reset();
}

void MixerEngine::serviceSlotResets()
{
    auto service = [] (InsertSlot& slot) {
        if (! slot.pluginResetPending.load (std::memory_order_acquire))
            return;
        // The slot skips the plug-in while the flag is set, so nothing else is in it now.
        if (slot.plugin != nullptr)
            slot.plugin->reset();
        // Cleared last and with release order, so a thread that acquires the cleared flag also
        // sees the finished reset. It is cleared without a plug-in too, or the flag would stay
        // pending.
        slot.pluginResetPending.store (false, std::memory_order_release);
    };
    for (auto& c : channels)
        for (auto& slot : c->inserts)
            service (slot);
    for (auto& b : buses)
        for (auto& slot : b->inserts)
            service (slot);
    for (auto& slot : masterInserts)
        service (slot);
}

void MixerEngine::stopMultitrack()
{
    multitrackActive = false;
    // Walks every channel object, not just the live ones: a removed channel is parked and may
    // still hold its writer.
    for (auto& c : channels)
    {
        std::unique_ptr<RecorderWriter> old;
        {
            const juce::SpinLock::ScopedLockType sl (lock);
            old = std::move (c->multitrackWriter);
        }
        old.reset(); // flushes and closes the file outside the lock
    }
}

// Opens one file for each live channel that has an input assigned. A writer that cannot be created
// skips its channel only, and the result is false when none opened.
bool MixerEngine::startMultitrack (const juce::File& folder)
{
    stopMultitrack();
    folder.createDirectory();
    int count = 0;
    const int live = numChannels.load();
    for (int i = 0; i < live; ++i)
    {
        auto& c = *channels[(size_t) i];
        if (c.params.whole (ch::inputCh) < 0)
            continue;
        auto writer = createMultitrackWriter (folder, i, c.name, sampleRate.load(), recorderThread);
        if (writer == nullptr)
            continue;
        {
            const juce::SpinLock::ScopedLockType sl (lock);
            std::swap (c.multitrackWriter, writer);
        }
        writer.reset();
        ++count;
    }
    // Raised after all writers are in place, so the files of one take can start in the same block.
    multitrackActive = count > 0;
    return count > 0;
}

void MixerEngine::setRetroEnabled (bool on)
{
    retro.setEnabled (on, sampleRate.load(), lock);
}

int MixerEngine::addChannel()
{
    const int i = numChannels.load();
    if (i >= kMaxChannels)
        return -1;

    // The object at position i is not processed until numChannels covers it, and names are
    // only touched on the message thread: only the count needs the lock.
    Channel& c = *channels[(size_t) i];
    c.params.resetToDefaults();
    c.params.setClamped (ch::fader, chDefs[ch::fader].min); // a new channel starts silent
    c.name = "CH " + juce::String (i + 1);
    c.type = "line";
    c.color.clear();
    {
        const juce::SpinLock::ScopedLockType sl (lock);
        c.inUse = true;
        numChannels = i + 1;
    }
    return i;
}

void MixerEngine::removeChannel (int index)
{
    const juce::SpinLock::ScopedLockType sl (lock);
    const int live = numChannels.load();
    // Checked under the lock, where the count cannot change; the last remaining channel is never
    // removed.
    if (index < 0 || index >= live || live <= 1)
        return;
    channels[(size_t) index]->inUse = false;
    // The removed object parks at the old last live position; the ones behind it move up.
    std::rotate (channels.begin() + index, channels.begin() + index + 1, channels.begin() + live);
    numChannels = live - 1;
}

void MixerEngine::setInsertType (InsertSlot& slot, int type, bool applyDefaults)
{
    std::unique_ptr<Effect> fresh;
    // Only these types have an effect object. For the others `fresh` stays null, and the exchange
    // below thereby removes the old effect.
    if (type >= 8 && type <= 54)
    {
        fresh = createEffect (type);
        if (fresh != nullptr)
            fresh->prepare (rate, kMaxBlock);
    }

    float defaults[kFxSlotParams] {};
    if (applyDefaults)
    {
        const FxDef& row = fxRow (type);
        // Parameters beyond the type's row become 0, so no value of the previous type lingers.
        for (int p = 0; p < kFxSlotParams; ++p)
            defaults[p] = p < (int) row.params.size() ? row.params[(size_t) p].def : 0.0f;
    }

    // The new type's values go in together with its effect, under the lock a block holds from
    // start to end: a block sees the old effect with its own values or the new one with the new
    // values, never the old effect on values it was not made for.
    {
        const juce::SpinLock::ScopedLockType sl (lock);
        std::swap (slot.effect, fresh);
        slot.type = type;
        if (applyDefaults)
        {
            for (int p = 0; p < kFxSlotParams; ++p)
                slot.params[p].store (defaults[p]);
            slot.sc = -1;
        }
    }
    fresh.reset(); // the replaced object dies outside the lock
}

void MixerEngine::swapInsertOrder (Channel& channel, int a, int b)
{
    // Taken from the array's declaration, so the bounds check follows if its length changes.
    constexpr int size = (int) std::extent_v<decltype (Channel::insertOrder)>;
    if (a < 0 || b < 0 || a >= size || b >= size || a == b)
        return;
    const juce::SpinLock::ScopedLockType sl (lock);
    const int entry = channel.insertOrder[a].load();
    channel.insertOrder[a].store (channel.insertOrder[b].load());
    channel.insertOrder[b].store (entry);
}

void MixerEngine::removePlugin (InsertSlot& slot)
{
    if (slot.plugin == nullptr)
        return;
    std::unique_ptr<juce::AudioPluginInstance> old;
    juce::String oldName;
    {
        const juce::SpinLock::ScopedLockType sl (lock);
        std::swap (old, slot.plugin);
        std::swap (oldName, slot.pluginName);
        // A slot already switched to another type keeps it; only a plug-in slot becomes empty, in
        // the same locked step that takes its plug-in.
        if (slot.type.load() == 7)
            slot.type = 0;
    }
    old->releaseResources();
    old.reset();
}

// ---------------------------------------------------------------------------------------------

void MixerEngine::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    if (device == nullptr)
        return;
    // Counts the enabled channels, not the highest channel number, so gaps in the device's
    // selection are not included.
    activeInputs = device->getActiveInputChannels().countNumberOfSetBits();
    activeOutputs = device->getActiveOutputChannels().countNumberOfSetBits();
    inputLatency = device->getInputLatencyInSamples();
    outputLatency = device->getOutputLatencyInSamples();
    prepare (device->getCurrentSampleRate(), device->getCurrentBufferSizeSamples());
}

} // namespace vx
