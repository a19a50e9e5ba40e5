// The audio device callback: one block of the whole console in a fixed order. The steps that
// later parts of the engine fill in (pads, player, worker pool, effect returns, feeds,
// retrospective buffer, recorders) already have their place here.

#include "engine/MixerEngine.h"
#include "engine/StripDsp.h"

namespace vx
{

void MixerEngine::audioDeviceIOCallbackWithContext (const float* const* in, int numIn, float* const* out,
                                                    int numOut, int n, const juce::AudioIODeviceCallbackContext&)
{
    processBlock (in, numIn, out, numOut, n);
}

bool MixerEngine::popIncident (DiagEvent& event) noexcept
{
    return diagFifo.pop (event);
}

void MixerEngine::processBlock (const float* const* in, int numIn, float* const* out, int numOut, int n) noexcept
{
    // 1: denormals flushed for the whole block, the previous mode restored on every exit.
    const juce::ScopedNoDenormals noDenormals;

    // 2: timing.
    const juce::int64 t0 = juce::Time::getHighResolutionTicks();
    const double now = juce::Time::getMillisecondCounterHiRes();
    n = std::max (n, 0);
    const double blockMs = 1000.0 * n / rate;
    const double intervalMs = lastCallbackMs > 0.0 ? now - lastCallbackMs : blockMs;
    lastCallbackMs = now;
    ++blockNumber;

    // 3: silent outputs; an over-size block ends here.
    if (out != nullptr)
        for (int c = 0; c < numOut; ++c)
            if (out[c] != nullptr)
                juce::FloatVectorOperations::clear (out[c], n);
    if (n > kMaxBlock)
        return;

    // 4: try the structure lock once; a structural change in progress skips the block.
    if (! lock.tryEnter())
    {
        recordSkippedBlock (diagFifo, skippedCount, now, blockMs);
        return;
    }

    BlockState b;
    b.in = in;
    b.numIn = in != nullptr ? numIn : 0;
    b.out = out;
    b.numOut = out != nullptr ? numOut : 0;
    b.n = n;
    b.startTicks = t0;
    b.startMs = now;
    b.blockMs = blockMs;
    b.intervalMs = intervalMs;

    // 5: the effect context of this block.
    fxContext.sampleRate = rate;
    fxContext.tempo = fxRack.get (fx::delayBpm);
    fxContext.transpose = transpose.load (std::memory_order_relaxed);
    fxContext.liveMode = masterRack.on (ms::liveMode);
    fxContext.router = &routerBus;
    for (auto& t : threads)
        t.hasOutput = false;

    clearBlockBuses (n);            // 6
    scanChannels (b);               // 7
    playPads (b);                   // 8
    playPlayer (b);                 // 9
    updatePdcTarget (b);            // 10
    updateDucker (b);               // 11
    assignInputs (b);               // 12
    runInputStages (b);             // 13
    mergeRouter (n);                // 14
    runOutputStages (b);            // 15
    padsAndPlayerToMaster (b);      // 16, 17
    runGroupBuses (b);              // 18
    processEffectReturns (b);       // 19: the returns' effects,
    runReturnBuses (b);             //     then their bus channels
    runMasterChain (b);             // 20
    runMasterFeeds (b);             // 21
    mergeRouter (n);                // 22
    writeRetro (b);                 // 23
    programOutput (b);              // 24
    talkbackSignal (b);             // 25
    monitorOutput (b);              // 26
    talkbackOutput (b);             // 27
    routerToDevice (b);             // 28
    writeRecorders (b);             // 29
    timingDiagnostics (b);          // 30
    leaveRecorder (b);              // 31
    lock.exit();
}

void MixerEngine::clearBlockBuses (int n) noexcept
{
    for (auto* bus : { &masterBus, &grpABus, &grpBBus, &reverbBus, &delayBus, &harmonyBus, &chorusBus,
                       &auxBus, &pflBus, &mixBus, &routerBus })
        clearForBlock (*bus, n);
}

void MixerEngine::scanChannels (BlockState& b) noexcept
{
    b.live = std::clamp (numChannels.load(), 0, kMaxChannels);
    bool pads = false, player = false;
    for (int i = 0; i < b.live; ++i)
    {
        const auto& p = channels[(size_t) i]->params;
        b.anySolo = b.anySolo || p.on (ch::solo);
        const int input = p.whole (ch::inputCh);
        pads = pads || input == -2;
        player = player || input == -3;
    }
    padsRouted = pads;
    playerRouted = player;
    jobMultitrack = multitrackActive.load();
    b.soloMode = masterRack.whole (ms::soloMode);
}

void MixerEngine::playPads (BlockState& b) noexcept
{
    renderPads (b.n);
}

void MixerEngine::playPlayer (BlockState& b) noexcept
{
    renderPlayer (b.n);
}

void MixerEngine::updatePdcTarget (BlockState& b) noexcept
{
    pdcTarget = 0;
    if (masterRack.on (ms::pdcEnabled))
        for (int i = 0; i < b.live; ++i)
        {
            const auto& c = *channels[(size_t) i];
            if (! c.params.on (ch::pdcBypass))
                pdcTarget = std::max (pdcTarget, c.insertLatency());
        }
    pdcLatency = pdcTarget;
}

void MixerEngine::assignInputs (BlockState& b) noexcept
{
    for (int i = 0; i < b.live; ++i)
    {
        auto& c = *channels[(size_t) i];
        c.inL = c.inR = nullptr;
        const int k = c.params.whole (ch::inputCh);
        if (k == -3)
        {
            c.inL = playerBuffer.getReadPointer (0);
            c.inR = playerBuffer.getReadPointer (1);
        }
        else if (k == -2)
        {
            c.inL = padsBus.getReadPointer (0);
            c.inR = padsBus.getReadPointer (1);
        }
        else if (k >= 0 && k < b.numIn)
        {
            c.inL = b.in[k];
            if (c.inL != nullptr && c.params.on (ch::inputStereo) && k + 1 < b.numIn)
                c.inR = b.in[k + 1];
        }
        // A channel that had no input in the previous block (none patched, not live, or the
        // block skipped) was silent there, and its gains have moved on without it: it starts
        // again from silence at the fader and at the input gain it has now, not from values
        // it left behind (a fader pulled down meanwhile would otherwise burst out for a block).
        if (c.inL != nullptr)
        {
            if (c.inputBlock + 1 != blockNumber)
            {
                c.lastFaderGain = 0.0f;
                c.lastInputGain = c.inputGainTarget();
            }
            c.inputBlock = blockNumber;
        }
        jobChannels[i] = &c;
    }
    numJobChannels = b.live;
    jobBlockSize = b.n;
}

void MixerEngine::runInputStages (BlockState& b) noexcept
{
    outputStripsDone = false;
    if (masterRack.on (ms::multiCore) && runInputStagesOnPool (b))
        return;
    for (int i = 0; i < b.live; ++i)
        stageA (*jobChannels[i], b.n, threads[0]);
}

bool MixerEngine::runInputStagesOnPool (BlockState& b) noexcept
{
    if (jobPool.numWorkers() < 1)
        return false;
    jobAnySolo = b.anySolo;
    jobPflMode = b.soloMode == 0;
    jobKeys = ! channelKeysReadByInputs (b.live);
    sumsDone = 0;
    jobPool.run (b.live, &MixerEngine::sumFinishedStrips);
    outputStripsDone = true;
    return true;
}

bool MixerEngine::sumFinishedStrips (void* context)
{
    // The buses other than the router take nothing during the input stages, so adding the
    // finished channels early, in order, gives the same sums. The router bus and the keys wait:
    // the router first takes the threads' router buffers, and the keys are still being read.
    auto& e = *static_cast<MixerEngine*> (context);
    const int before = e.sumsDone;
    while (e.sumsDone < e.numJobChannels
           && e.jobChannels[e.sumsDone]->stripBlock.load (std::memory_order_acquire) == e.blockNumber)
        e.outputSums (*e.jobChannels[e.sumsDone++], e.jobBlockSize, e.jobPflMode, false);
    return e.sumsDone > before;
}

void MixerEngine::poolJob (void* context, int jobIndex, int threadIndex)
{
    auto& e = *static_cast<MixerEngine*> (context);
    if (e.jobsAreReturns)
    {
        // The returns' tails decay into the denormal range: flushed as on the audio thread, so
        // that a return gives the same samples on a worker.
        const juce::ScopedNoDenormals noDenormals;
        auto& ctx = e.threads[juce::jlimit (0, kNumThreads - 1, threadIndex)];
        if (jobIndex >= kNumReturns) // a group's strip
        {
            auto& group = *e.buses[(size_t) (jobIndex - kNumReturns)];
            e.stageA (group, e.jobBlockSize, ctx);
            e.outputStrip (group, e.jobBlockSize, false, e.jobPflMode);
            return;
        }
        e.processReturn (jobIndex, e.jobBlockSize);
        if (e.returnBusesInJobs)
        {
            auto& bus = *e.buses[(size_t) (jobIndex + 2)];
            e.stageA (bus, e.jobBlockSize, ctx);
            e.outputStrip (bus, e.jobBlockSize, false, e.jobPflMode);
        }
        return;
    }
    // A channel's output strip touches only that channel, so it follows its input stage on the
    // same thread, and so does its key when no input stage reads keys; the sums into the shared
    // buses stay on the audio thread.
    auto& c = *e.jobChannels[jobIndex];
    e.stageA (c, e.jobBlockSize, e.threads[juce::jlimit (0, kNumThreads - 1, threadIndex)]);
    e.outputStrip (c, e.jobBlockSize, e.jobAnySolo, e.jobPflMode);
    if (e.jobKeys)
        e.outputKey (c, e.jobBlockSize);
    c.stripBlock.store (e.blockNumber, std::memory_order_release);
}

void MixerEngine::mergeRouter (int n) noexcept
{
    const int busChannels = routerBus.getNumChannels();
    for (auto& t : threads)
    {
        if (! t.hasOutput || t.routerBuffer.hasBeenCleared() || n <= 0 || busChannels == 0)
            continue;
        const int chans = std::min (busChannels, t.routerBuffer.getNumChannels());
        for (int c = 0; c < chans; ++c)
            routerBus.addFrom (c, 0, t.routerBuffer, c, 0, n); // copies into a clear bus
    }
    for (auto& t : threads)
        t.hasOutput = false;
}

void MixerEngine::runOutputStages (BlockState& b) noexcept
{
    // In channel order, so that every bus sums its channels in the same order either way.
    const bool pfl = b.soloMode == 0;
    if (! outputStripsDone)
    {
        for (int i = 0; i < b.live; ++i)
            stageB (*channels[(size_t) i], b.n, b.anySolo, pfl);
        return;
    }
    for (int i = sumsDone; i < b.live; ++i)
        outputSums (*channels[(size_t) i], b.n, pfl, false);
    for (int i = 0; i < b.live; ++i)
    {
        if (! jobKeys)
            outputKey (*channels[(size_t) i], b.n);
        outputDirect (*channels[(size_t) i], b.n);
    }
}

void MixerEngine::padsAndPlayerToMaster (BlockState& b) noexcept
{
    if (b.n <= 0)
        return;
    if (! padsRouted.load() && ! padsBus.hasBeenCleared())
    {
        masterBus.addFrom (0, 0, padsBus, 0, 0, b.n);
        masterBus.addFrom (1, 0, padsBus, 1, 0, b.n);
    }
    if (! playerRouted.load() && masterRack.whole (ms::playerOut) == 0 && ! playerBuffer.hasBeenCleared())
    {
        masterBus.addFrom (0, 0, playerBuffer, 0, 0, b.n);
        masterBus.addFrom (1, 0, playerBuffer, 1, 0, b.n);
    }
}

void MixerEngine::runGroupBuses (BlockState& b) noexcept
{
    juce::AudioBuffer<float>* inputs[2] = { &grpABus, &grpBBus };
    for (int i = 0; i < 2; ++i)
    {
        buses[(size_t) i]->inL = inputs[i]->getReadPointer (0);
        buses[(size_t) i]->inR = inputs[i]->getReadPointer (1);
    }
    // When the returns go to the pool and take nothing from the groups, the group strips join
    // their batch; the groups' sums follow it, before the return buses', as in this order.
    // (With the returns resting, the bus strips alone are too short to gain from a batch.)
    groupsInJobs = returnsOnPool (b.n) && returnBusesMayRunApart() && groupsMayRunWithReturns();
    if (groupsInJobs)
        return;
    for (int i = 0; i < 2; ++i)
    {
        auto& bus = *buses[(size_t) i];
        stageA (bus, b.n, threads[0]);
        stageB (bus, b.n, false, b.soloMode == 0);
    }
}

bool MixerEngine::poolRunning() const noexcept
{
    return masterRack.on (ms::multiCore) && jobPool.numWorkers() >= 1;
}

bool MixerEngine::channelKeysReadByInputs (int live) const noexcept
{
    // A sidechain on a channel's key, read by an input stage: every key then waits for the
    // last input stage, as all of them read the keys of the previous block.
    for (int i = 0; i < live; ++i)
        for (const auto& slot : channels[(size_t) i]->inserts)
        {
            const int sc = slot.sc.load (std::memory_order_relaxed);
            if (sc >= 0 && sc < kMaxChannels && slot.type.load (std::memory_order_relaxed) != 0)
                return true;
        }
    return false;
}

bool MixerEngine::returnsOnPool (int n) noexcept
{
    // The returns are independent of each other: with two or more of them awake they are jobs
    // of the pool, like the input stages. Resting ones cost nothing and are not handed out.
    if (! poolRunning())
        return false;
    int awake = 0;
    for (int i = 0; i < kNumReturns; ++i)
        awake += returnRests (i, n) ? 0 : 1;
    return awake >= 2;
}

bool MixerEngine::groupsMayRunWithReturns() const noexcept
{
    // A group that sends to a return feeds it; one keyed by the other group, or a return bus
    // keyed by a group, reads a key this order writes before it; the router keeps the order
    // of its sources.
    for (int g = 0; g < 2; ++g)
    {
        const auto& p = buses[(size_t) g]->params;
        for (int k = 0; k < 8; ++k)
        {
            const int d = p.whole (ch::sendDest (k));
            if (d >= 1 && d <= kNumReturns && ! p.on (ch::sendMute (k)) && p.get (ch::sendLevel (k)) > 0.0f)
                return false;
        }
        for (const auto& slot : buses[(size_t) g]->inserts)
        {
            const int sc = slot.sc.load (std::memory_order_relaxed);
            if (((sc == 100 || sc == 101) && sc != 100 + g) || slot.type.load (std::memory_order_relaxed) == 44)
                return false;
        }
    }
    for (int i = 2; i < kNumBuses; ++i)
        for (const auto& slot : buses[(size_t) i]->inserts)
        {
            const int sc = slot.sc.load (std::memory_order_relaxed);
            if (sc == 100 || sc == 101)
                return false;
        }
    return true;
}

void MixerEngine::processEffectReturns (BlockState& b) noexcept
{
    if (groupsInJobs || returnsOnPool (b.n))
    {
        // Each return's bus takes only that return: its strip can follow on the same thread.
        returnBusesInJobs = returnBusesMayRunApart();
        if (returnBusesInJobs)
            connectReturnBuses();
        jobBlockSize = b.n;
        jobPflMode = b.soloMode == 0;
        jobsAreReturns = true;
        jobPool.run (kNumReturns + (groupsInJobs ? 2 : 0));
        jobsAreReturns = false;
        if (groupsInJobs)
        {
            groupsInJobs = false;
            for (int i = 0; i < 2; ++i)
            {
                outputKey (*buses[(size_t) i], b.n);
                outputSums (*buses[(size_t) i], b.n, b.soloMode == 0, true);
            }
        }
        return;
    }
    processReturns (b.n);
}

bool MixerEngine::returnBusesMayRunApart() const noexcept
{
    // In the serial order a return bus sees the keys the earlier return buses wrote in this
    // block, and the output router adds its sources in the order they run: a bus keyed by
    // another return bus, or one with a router, keeps that order.
    for (int i = 2; i < kNumBuses; ++i)
        for (const auto& slot : buses[(size_t) i]->inserts)
        {
            const int sc = slot.sc.load (std::memory_order_relaxed);
            if ((sc >= 102 && sc < 100 + kNumBuses && sc != 100 + i) || slot.type.load (std::memory_order_relaxed) == 44)
                return false;
        }
    return true;
}

void MixerEngine::connectReturnBuses() noexcept
{
    juce::AudioBuffer<float>* inputs[4] = { &reverbBus, &delayBus, &harmonyBus, &chorusBus };
    for (int i = 0; i < 4; ++i)
    {
        auto& bus = *buses[(size_t) (i + 2)];
        bus.inL = inputs[i]->getReadPointer (0);
        bus.inR = inputs[i]->getReadPointer (1);
    }
}

void MixerEngine::runReturnBuses (BlockState& b) noexcept
{
    const bool pfl = b.soloMode == 0;
    if (returnBusesInJobs)
    {
        returnBusesInJobs = false;
        for (int i = 2; i < kNumBuses; ++i)
        {
            outputKey (*buses[(size_t) i], b.n);
            outputSums (*buses[(size_t) i], b.n, pfl, true);
        }
        return;
    }
    connectReturnBuses();
    for (int i = 2; i < kNumBuses; ++i)
    {
        auto& bus = *buses[(size_t) i];
        stageA (bus, b.n, threads[0]);
        stageB (bus, b.n, false, pfl);
    }
}

void MixerEngine::runMasterFeeds (BlockState& b) noexcept
{
    const float* l = masterBus.getReadPointer (0);
    const float* r = masterBus.getReadPointer (1);
    meterPeakRms (masterMeter, l, r, b.n);
    if (spectrumSource.load() < 0)
        pushSpectrum (l, r, b.n);
    loudnessFeed.process (l, r, b.n);
    onsetFeed.process (l, r, b.n);
}

void MixerEngine::writeRetro (BlockState& b) noexcept
{
    if (! retro.isEnabled())
        return;
    // A channel as source only while it had an input this block; otherwise the program.
    const int k = masterRack.whole (ms::retroSource);
    const juce::AudioBuffer<float>* src = &masterBus;
    if (k >= 0 && k < b.live && channels[(size_t) k]->hasInput.load())
        src = &channels[(size_t) k]->buffer;
    retro.write (src->getReadPointer (0), src->getReadPointer (1), b.n);
}

void MixerEngine::routerToDevice (BlockState& b) noexcept
{
    if (panic.load() || routerBus.hasBeenCleared() || b.n <= 0)
        return;
    // Direct outs of several channels on one pair, or an output router's gain, can pass the
    // float range: a router output holding a NaN or an infinity is left out of this block.
    const int chans = std::min (routerBus.getNumChannels(), b.numOut);
    bool dropped = false;
    for (int c = 0; c < chans; ++c)
        if (b.out[c] != nullptr)
        {
            const float* src = routerBus.getReadPointer (c);
            if (anyNonFinite (src, b.n))
                dropped = true;
            else
                juce::FloatVectorOperations::add (b.out[c], src, b.n);
        }
    if (dropped)
        nanResetCount.fetch_add (1);
}

void MixerEngine::writeRecorders (BlockState& b) noexcept
{
    // The record mix is a sum of guarded channels that can still overflow; the master bus has
    // passed the master chain's own guard.
    const bool fromMix = masterRack.whole (ms::recSource) == 1;
    if (fromMix)
        dropNonFinite (mixBus, b.n);
    const auto& src = fromMix ? mixBus : masterBus;
    meterPeaks (recordMeter, src.getReadPointer (0), src.getReadPointer (1), b.n);
    // Only tried: a busy lock (the writer being swapped) drops this block from the recording.
    b.recorderEntered = recorderLock.tryEnter();
    if (! b.recorderEntered)
        return;
    if (auto* w = recorderWriter.load())
        w->write (src.getArrayOfReadPointers(), b.n);
    reportRecordDrops (b);
}

void MixerEngine::reportRecordDrops (BlockState& b) noexcept
{
    // The writers count their own drops (a multitrack block may have been dropped on a worker);
    // the audio thread, the incident ring's only producer, queues them: unit -1 the master
    // recording, 0 .. 31 that channel's multitrack file.
    auto report = [&] (RecorderWriter* w, int unit) {
        const int drops = w != nullptr ? w->takeNewDrops() : 0;
        if (drops <= 0)
            return;
        recordDropCount.fetch_add (drops);
        for (int i = 0; i < drops; ++i)
            diagFifo.push (DiagEvent { b.startMs, DiagKind::RecordDrop, 0.0f, (float) b.blockMs, (float) b.intervalMs, 0.0f, unit });
    };
    if (b.recorderEntered)
        report (recorderWriter.load(), -1);
    for (int i = 0; i < kMaxChannels; ++i)
        report (channels[(size_t) i]->multitrackWriter.get(), i);
}

void MixerEngine::timingDiagnostics (BlockState& b) noexcept
{
    const double ms = ticksToMs (juce::Time::getHighResolutionTicks() - b.startTicks);
    recordBlockTiming ({ diagFifo, overrunCount, lateCount, callbackMs, peakLoad }, b.startMs, ms, b.blockMs,
                       b.intervalMs, b.live, [this] (int unit) {
                           return (unit < 100 ? *channels[(size_t) unit] : *buses[(size_t) (unit - 100)]).dspMicros.load();
                       });
}

void MixerEngine::leaveRecorder (BlockState& b) noexcept
{
    if (b.recorderEntered)
        recorderLock.exit();
    b.recorderEntered = false;
}

} // namespace vx
