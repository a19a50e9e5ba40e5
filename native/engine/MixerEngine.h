#pragma once
// The whole mixing graph in one object: input channels, buses, master and effect-return
// parameters, insert slots, sample pads, file player, recorders and per-thread scratch.
// It is the audio device's callback.

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_dsp/juce_dsp.h>

#include "effects/DelayBlocks.h"
#include "effects/DspBlocks.h"
#include "effects/Effect.h"
#include "engine/Feeds.h"
#include "engine/FilePlayer.h"
#include "engine/JobPool.h"
#include "engine/Loudness.h"
#include "engine/Recording.h"
#include "engine/RetroBuffer.h"
#include "engine/Params.h"
#include "engine/SafeDecoder.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace vx
{

// A power-of-two delay line: buffer, index mask and write index.
struct DelayLine
{
    std::vector<float> data;
    int mask = 0;
    int write = 0;

    // Sizes the line to the smallest power of two of at least `minSamples`, cleared.
    void resize (int minSamples);
    void clear() noexcept;
    void push (float x) noexcept { data[(size_t) write] = x; write = (write + 1) & mask; }
    // Pushes n samples at once, as n calls of push would.
    void pushBlock (const float* x, int n) noexcept;
    // The sample written `delay` pushes ago (delay 1 = the last one pushed).
    float tap (int delay) const noexcept { return data[(size_t) ((write - delay) & mask)]; }
    // The sample written d samples before the last one pushed (d = 0: that one), linearly
    // interpolated for fractional d.
    float readBack (float d) const noexcept
    {
        const int i0 = (int) d;
        const float frac = d - (float) i0;
        const float a = tap (i0 + 1);
        return a + (tap (i0 + 2) - a) * frac;
    }
};

// Clears the first `numSamples` of every channel and flags the buffer clear. The buffer is
// re-laid over its existing allocation at that length, which never allocates (the engine's
// buffers are allocated for the largest block) and lets untouched sums cost nothing.
inline void clearForBlock (juce::AudioBuffer<float>& b, int numSamples) noexcept
{
    b.setSize (b.getNumChannels(), numSamples, false, false, true);
    b.clear();
}

class MixerEngine : public juce::AudioIODeviceCallback
{
public:
    static constexpr int kMaxChannels = 32;
    static constexpr int kNumBuses = 6;
    static constexpr int kMaxBlock = 8192;
    static constexpr int kNumPads = 32;
    static constexpr int kNumThreads = 9;     // 0 audio thread, 1..8 DSP workers
    static constexpr int kRouterChannels = 32;
    static constexpr int kNumInserts = 8;
    static constexpr int kPdcLineSize = 16384;
    static constexpr int kPdcMaxDelay = 16382;

    enum BusId { GrpA = 100, GrpB = 101, Reverb = 102, Delay = 103, Harmony = 104, Chorus = 105 };

    struct InsertSlot
    {
        std::atomic<int> type { 0 };        // catalogue id 0..54
        std::atomic<float> amount { 50.0f }; // % for the built-in types 1..6
        std::atomic<bool> on { true };
        std::unique_ptr<juce::AudioPluginInstance> plugin;
        juce::String pluginName;
        // The hosted plug-in put out a non-finite sample: the slot passes its input unchanged
        // and leaves the plug-in alone until the message thread has reset it (a plug-in's reset
        // may deactivate and reactivate it, which the audio thread must not wait for). Set by
        // the thread that ran the slot, cleared by serviceSlotResets.
        std::atomic<bool> pluginResetPending { false };

        // State of the built-in types.
        double rate = 48000.0;
        Biquad phoneHp, phoneLp, exciterHp;
        DelayLine lineL, lineR;
        float limEnvDb = -120.0f;
        float limGrDb = 0.0f;
        double limRate = 48000.0;
        float tremoloPhase = 0.0f;
        float doublerPhase = 0.0f;

        std::unique_ptr<Effect> effect;     // types 8..54, swapped under the engine lock
        std::atomic<float> params[kFxSlotParams] {};
        std::atomic<int> sc { -1 };         // -1 own input, 0..31 channel, 100..105 bus

        // Resets the built-in state for a new rate and prepares the effect or plug-in.
        void prepare (double sampleRate);

        // Clears the processing state (built-in, effect object) after non-finite samples went
        // through it. Audio thread; allocates nothing. A hosted plug-in is not touched here: it
        // guards its own output (see pluginResetPending).
        void clearState() noexcept;

        // Stores parameter `index` clamped into the current type's catalogue row; a NaN or an
        // infinity keeps the stored value. Any thread.
        void setParam (int index, float value) noexcept;
    };

    struct Channel
    {
        Channel();

        ParamBlock<kNumChannelParams> params { chDefs };
        juce::String name { "CH" };
        juce::String type { "line" };
        juce::String color;
        std::atomic<bool> inUse { false };

        Biquad hpfFilter, lpfFilter, eqLowFilter, eqMidFilter, eqHighFilter;

        float gateEnv = 0.0f, gateGain = 1.0f, gateMinGain = 1.0f;
        int gateHoldLeft = 0;
        bool gateIsOpen = true;
        double gateRate = 48000.0;

        float compEnvDb = -120.0f, compGrDb = 0.0f;
        std::atomic<float> compGrMin { 0.0f };
        double compRate = 48000.0;

        float deessLowL = 0.0f, deessLowR = 0.0f, deessEnv = 0.0f;
        std::atomic<float> deessMaxRed { 0.0f };
        double deessRate = 48000.0;

        float lastFaderGain = 0.0f;
        std::atomic<float> lastInputGain { 1.0f };
        // Number of the last block in which the callback gave this channel an input (audio
        // thread): a gap means the gain ramps above were not followed meanwhile.
        std::uint32_t inputBlock = 0;
        std::atomic<float> inputPeak { 0.0f }, inputRms { 0.0f };
        std::atomic<float> postFaderPeak { 0.0f }, postFaderRms { 0.0f };
        std::atomic<float> compGr { 0.0f }, gateGr { 0.0f }, deessGr { 0.0f };
        std::atomic<bool> gateOpen { true };

        std::atomic<int> insertOrder[12];
        InsertSlot inserts[kNumInserts];
        juce::String icon;
        juce::String preset;
        int busIndex = -1;

        DelayLine pdcLineL, pdcLineR;
        float keyPeak = 0.0f;
        DelayLine syncLineL, syncLineR;
        int syncCurrent = 0, syncPrevious = 0, syncFadeLeft = 0;
        std::atomic<int> pdcDelay { 0 };
        std::atomic<int> syncDelaySamples { 0 };

        std::unique_ptr<RecorderWriter> multitrackWriter;

        juce::AudioBuffer<float> buffer;    // stage A output, then stage B output
        juce::AudioBuffer<float> keyBuffer; // sidechain key read by other slots
        juce::AudioBuffer<float> preFader;  // stage A output kept by the output strip for the sums

        // What the output strip decided for this block's sums into the engine's buses.
        struct OutputSend { juce::AudioBuffer<float>* dest; float level; bool pre; };
        OutputSend outSends[8] {};
        int numOutSends = 0;
        bool outMuted = false, outSoloOn = false, outSilent = true;
        float outMonitor = 0.0f;
        std::atomic<std::uint32_t> stripBlock { 0 }; // number of the block whose output strip is done
        const float* inL = nullptr;         // null: no input this block
        const float* inR = nullptr;         // null: mono
        std::atomic<bool> hasInput { false };
        std::atomic<bool> stereo { false };
        std::atomic<float> preFaderPeak { 0.0f }, preFaderRms { 0.0f };

        DelayLine binauralLine;
        Biquad binauralFilter;
        float binauralDelay = 0.0f;

        std::atomic<float> dspMicros { 0.0f };

        bool isBus() const noexcept { return busIndex >= 0; }

        // Input gain the stage ramps to this block: the gain with polarity.
        float inputGainTarget() const noexcept;

        // Sum of the switched-on slots' latencies, in samples.
        int insertLatency() const;

        // Sizes and resets every DSP state for a new rate.
        void prepare (double sampleRate);

        // Clears filter, dynamics and insert states that a non-finite block poisoned, keeping
        // coefficients and delay lines. Audio thread; allocates nothing.
        void clearInputState() noexcept;
    };

    struct Pad
    {
        juce::AudioBuffer<float> sample;
        std::atomic<bool> playing { false };
        // Settings that the project reader and the pad panel change while the audio thread and
        // the pad presses read them (relaxed: each value stands on its own).
        std::atomic<bool> loop { false };
        std::atomic<float> gain { 0.0f };
        std::atomic<int> position { 0 };
        std::atomic<int> length { 0 };
        juce::String name, path, icon;
        std::atomic<int> choke { 0 };
        std::atomic<int> note { -1 };
        std::atomic<int> mode { 0 }; // 0 toggle, 1 one-shot, 2 hold
        std::atomic<bool> velocity { false };
        std::atomic<float> start { 0.0f }, end { 1.0f };
        std::atomic<float> level { 1.0f };

        // A press from another thread is handed to the audio thread as a command, so that a
        // re-trigger during a block is never overwritten by that block's end of playback.
        enum Command { None = 0, Start = 1, Stop = 2 };
        std::atomic<int> command { None };
    };

    struct ThreadCtx
    {
        juce::AudioBuffer<float> scratch;      // handed to hosted plug-ins
        juce::AudioBuffer<float> routerBuffer; // this thread's share of the output-router bus
        juce::MidiBuffer midi;
        bool hasOutput = false;
    };

    MixerEngine();
    ~MixerEngine() override;

    // juce::AudioIODeviceCallback
    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels,
                                           int numSamples, const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override {}

    void prepare (double sampleRate, int blockSize);

    // The strip stages and one insert slot (see the .cpp files of the same names). Stage A may
    // run on any thread with that thread's context. Stage B is the output strip, which touches
    // only its own channel and may run on any thread once the channel's stage A is done, then
    // the output sums into the engine's buses, on the audio thread after every input stage.
    void stageA (Channel& channel, int numSamples, ThreadCtx& ctx) noexcept;
    void stageB (Channel& channel, int numSamples, bool anySolo, bool pflMode) noexcept;
    void outputStrip (Channel& channel, int numSamples, bool anySolo, bool pflMode) noexcept;
    void outputKey (Channel& channel, int numSamples) noexcept;
    void outputSums (Channel& channel, int numSamples, bool pflMode, bool withDirectOut) noexcept;
    void outputDirect (Channel& channel, int numSamples) noexcept;
    void runInsert (InsertSlot& slot, float* left, float* right, int numSamples, ThreadCtx& ctx) noexcept;

    // Pan gains of the output stage: direct gL, gR and cross cL (right into left), cR (left into right).
    struct PanGains { float gL, gR, cL, cR; };
    static PanGains panGains (float pan, int law, int panMode, bool stereo) noexcept;

    // Whether a channel with this bus index (-1 input channel) may send to destination `dest`.
    static bool sendAllowed (int busIndex, int dest) noexcept;

    // Look-ahead of the master limiter in samples for the prepared rate.
    int limiterLookahead() const noexcept { return limLength; }

    // Post-fader audio for the spectrum view (the spectrum feed is not connected yet).
    void pushSpectrum (const float* left, const float* right, int n) noexcept;

    // Takes the oldest queued audio incident; false when none is queued.
    bool popIncident (DiagEvent& out) noexcept;

    // Structural changes; each takes `lock` for its pointer exchanges only.
    int addChannel();                 // new index, or -1 with 32 live channels
    void removeChannel (int index);
    void setInsertType (InsertSlot& slot, int type, bool applyDefaults);
    // Exchanges two entries of the channel's processing order (0..11) under `lock`: a block
    // runs on the old order or the new one, never on a mix that runs one stage twice.
    void swapInsertOrder (Channel& channel, int a, int b);
    // Replaces the whole processing order under `lock`, for the same reason.
    void setInsertOrder (Channel& channel, const std::array<int, 12>& entries);
    // Takes a hosted plug-in out of the slot under `lock` (a plug-in slot becomes empty), then
    // releases and destroys it after the lock. Message thread.
    void removePlugin (InsertSlot& slot);

    static juce::String busName (int busIndex);

    // Sample pads: any thread may press or stop a pad. Stops go through padStop, so that a
    // stop and a pending press reach the audio thread in the order they were made.
    void padPress (int pad, float velocity);
    void padStop (int pad);
    // A press without padPress's toggle test: a playing pad starts over. Its position is set
    // to the region start at once, not only when the audio thread takes the start.
    void padRetrigger (int pad, float velocity);
    // Takes the pad's sound away, message thread: stops it and swaps an empty two-channel
    // sample in under `lock` (length and position 0, no press pending); the old sample is freed
    // after the lock, and the name, path and icon are cleared. Its settings (mode, choke, note,
    // velocity, loop, gain, trim) stay for the next sound. Nothing for an index outside 0..31.
    void emptyPad (int pad);

    // Message thread: resets every hosted plug-in whose slot was bypassed after a non-finite
    // output, and lets those slots run again. The owner's message-thread timer calls it (the
    // main component's, a few times a second; private engines after their blocks).
    void serviceSlotResets();

    // Worker pool for the channels' input stages; message thread, never under `lock`.
    void setMultiCore (bool on);

    // Recorders, message thread: one file per channel with an input (true when any opened),
    // and the retrospective ring.
    bool startMultitrack (const juce::File& folder);
    void stopMultitrack();
    void setRetroEnabled (bool on);

    // File player, message thread. The file is decoded by a decoder process: a file it cannot
    // read leaves the previous one loaded, and playerError() says why.
    bool loadPlayerFile (const juce::File& file);
    void playerPlay (bool play);
    // Why the last load failed, or why the loaded file stopped (its decoder failed while it
    // played). Untranslated: the caller shows T (key) followed by the file name.
    struct PlayerMessage
    {
        const char* key = nullptr; // one of decoderText; null when all is well
        juce::String fileName;     // the file that stopped, after "Gagal memuat "; else empty
        bool isEmpty() const noexcept { return key == nullptr; }
    };
    PlayerMessage playerError() const;

    Channel& channel (int i) noexcept { return *channels[(size_t) i]; }
    Channel& bus (int i) noexcept { return *buses[(size_t) i]; }

    // --- members, in the order of the data model ---
    std::array<std::unique_ptr<Channel>, kMaxChannels> channels;
    std::atomic<int> numChannels { 8 };
    ParamBlock<kNumMasterParams> masterRack { masterDefs };
    ParamBlock<kNumFxParams> fxRack { fxDefs };
    std::atomic<bool> panic { false };
    juce::SpinLock lock;
    std::array<std::unique_ptr<Channel>, kNumBuses> buses;
    std::atomic<bool> padsRouted { false };

    std::atomic<float> duckGainDb { 0.0f };
    std::atomic<float> masterCompGr { 0.0f };    // lowest bus-compressor reduction of the block, dB
    std::atomic<float> masterLimiterGr { 0.0f }; // lowest limiter gain of the block, dB
    std::atomic<int> pdcLatency { 0 };
    std::atomic<int> inputLatency { 0 }, outputLatency { 0 };
    std::atomic<bool> multitrackActive { false };
    InsertSlot masterInserts[2];
    Pad pads[kNumPads];
    std::atomic<int> padCount { 8 };
    std::atomic<float> padsLevel { 0.0f };
    std::atomic<int> spectrumSource { -1 };
    std::atomic<int> transpose { 0 };
    std::atomic<bool> playerRouted { false };

    // Meters and feeds that leave the audio thread.
    std::atomic<float> masterMeter[4] {}; // peak L, RMS L, peak R, RMS R after the master chain
    std::atomic<float> recordMeter[2] {}; // peak L, peak R of the record source
    SpectrumRing spectrumFifo;
    LoudnessFeed loudnessFeed;
    OnsetFeed onsetFeed;
    RetroBuffer retro;
    DiagRing diagFifo;
    std::atomic<int> overrunCount { 0 }, lateCount { 0 }, skippedCount { 0 }, nanResetCount { 0 };
    std::atomic<int> recordDropCount { 0 }; // recorder blocks that found their writer's ring full
    std::atomic<float> callbackMs { 0.0f }, peakLoad { 0.0f };
    int activeInputs = 0, activeOutputs = 0;
    std::atomic<double> sampleRate { 48000.0 };
    std::atomic<int> blockSize { 128 };
    double rate = 48000.0;

    // Expires with the engine: work that completes later on the message thread (a plug-in
    // created asynchronously) holds a weak reference and drops its result once the engine is gone.
    const std::shared_ptr<const bool> alive = std::make_shared<const bool> (true);

    ThreadCtx threads[kNumThreads];
    JobPool jobPool; // its workers call back into this engine: emptied first by the destructor
    Channel* jobChannels[kMaxChannels] {};
    int jobBlockSize = 0, numJobChannels = 0;
    // multitrackActive as the channel scan read it: every channel of a block writes its
    // multitrack file, or none does, so the files of one take start and end together.
    bool jobMultitrack = false;
    // What the pool's jobs are in the current run: input stages (job i: channel i) or effect
    // returns (job i: return i). Set by the audio thread before it hands out the jobs.
    bool jobsAreReturns = false;
    // The return jobs also run their return bus's input stage and output strip (see
    // returnBusesMayRunApart); the audio thread then only adds the buses in, in order.
    bool returnBusesInJobs = false;
    bool returnBusesMayRunApart() const noexcept;
    // The group buses' strips run in the returns' batch (see groupsMayRunWithReturns).
    bool groupsInJobs = false;
    bool groupsMayRunWithReturns() const noexcept;
    // Whether this block's returns go to the pool: multi-core on and two or more awake.
    bool returnsOnPool (int numSamples) noexcept;
    bool poolRunning() const noexcept; // multi-core on and workers in place
    // Whether an insert of a live channel takes a channel's key as its sidechain.
    bool channelKeysReadByInputs (int live) const noexcept;
    // The input stage jobs also run their channel's output strip, with these block values;
    // the audio thread then only adds the channels into the buses.
    bool jobAnySolo = false, jobPflMode = true;
    // The input stage jobs also write their channel's key (no input stage reads a key).
    bool jobKeys = false;
    bool outputStripsDone = false;
    // The audio thread adds the channels whose strips are done in this block (stripBlock equal
    // to blockNumber) into the buses, in channel order, while the workers finish the others.
    int sumsDone = 0;
    static bool sumFinishedStrips (void* engine);
    FxContext fxContext;
    double lastCallbackMs = 0.0;
    std::uint32_t blockNumber = 0; // counts every callback, skipped ones too (audio thread)

    juce::AudioFormatManager formatManager;
    juce::TimeSliceThread playerThread { "VelmoMixer Player" };
    FilePlayer player { playerThread }; // read-ahead on playerThread, lock-free to the audio thread
    juce::File playerFile;
    juce::AudioBuffer<float> playerBuffer;
    DecoderDeadlines playerDeadlines;

    juce::AudioBuffer<float> masterBus, grpABus, grpBBus, reverbBus, delayBus, harmonyBus, chorusBus,
        auxBus, pflBus, mixBus, padsBus, talkBuffer;
    juce::AudioBuffer<float> routerBus;

    // Master chain and ducker state (audio thread).
    Biquad masterEq[4];
    Biquad imagerHp[2];
    float masterCompEnvDb = -120.0f;
    double masterCompRate = 48000.0;
    std::vector<float> limRingL, limRingR;
    SlidingMinimum limLowestDemand; // lowest gain demand over the look-ahead
    int limLength = 72;
    int limIndex = 0;
    float limSmoothed = 1.0f;
    float limAttackCoef = 0.0f;
    float limLiveGain = 1.0f;
    float masterGain = 1.0f;
    float duckEnv = 0.0f;
    float duckGain = 1.0f;

    // Output ramps and talkback (audio thread).
    float programGain = 0.0f;
    float monitorGain = 1.0f;
    float monitorDim = 1.0f;
    float talkGain = 0.0f;
    Biquad talkFilter;

    int pdcTarget = 0; // audio thread only

    juce::TimeSliceThread recorderThread { "VelmoMixer Recorder" };
    std::unique_ptr<RecorderWriter> recorder;
    std::atomic<RecorderWriter*> recorderWriter { nullptr };
    juce::CriticalSection recorderLock;
    juce::String recordingPath;

    // Block step of the four effect returns, in place on their input buses (audio thread).
    void processReturns (int n) noexcept;
    // One of them: 0 REVERB, 1 DELAY, 2 HARMONY, 3 CHORUS. Each touches only its own bus and
    // state, so the four may run on different threads at once.
    static constexpr int kNumReturns = 4;
    void processReturn (int which, int n) noexcept;
    // True when the return rests this block (see Returns.cpp).
    bool returnRests (int which, int n) noexcept;
    juce::AudioBuffer<float>& returnInput (int which) noexcept;

    // Silences the first n samples of every channel of `b` when any of them is NaN or infinite,
    // counting it in `nanResetCount`; true when it did. A clear buffer costs nothing.
    bool dropNonFinite (juce::AudioBuffer<float>& b, int n) noexcept;

    // Effect-return state.
    juce::Reverb reverb;
    Biquad reverbPreFilter;
    DelayLine reverbPreDelay;
    StereoDelay returnDelay;
    Harmonizer harmonizer;
    int harmonySettingsKey = -1;
    Biquad formantHigh, formantLow;
    juce::dsp::Chorus<float> chorus;
    // Per return (reverb, delay, harmony, chorus): samples in a row with silent input and an
    // output below -120 dBFS; past the return's longest path it rests (Returns.cpp).
    std::array<int, 4> returnQuietSamples {};

    // Block steps of the pads and the player (audio thread; the callback calls them in order).
    void renderPads (int n) noexcept;
    void renderPlayer (int n) noexcept;

private:
    // What a press does after the toggle test: the choke group stopped, the level set and the
    // start handed to the audio thread. False (nothing done) without a sample or under PANIC.
    bool startPad (int pad, float velocity);

    // The one place where the player's file is opened for reading: through a decoder process.
    std::unique_ptr<juce::AudioFormatReader> openPlayerReader (const juce::File& file);
    // Loads are numbered; the player thread records the number of a load whose decoder failed.
    std::atomic<int> playerLoadNumber { 0 }, playerLostNumber { -1 };
    const char* playerLoadError = nullptr; // one of decoderText
    bool playerLost() const { return playerLostNumber.load() == playerLoadNumber.load(); }

    void prepareReturns();
    // The four returns, in place on their buses, and the reset of one return's processing
    // (0 REVERB, 1 DELAY, 2 HARMONY, 3 CHORUS) after non-finite samples; allocation-free.
    void runReturn (int which, int n) noexcept;
    void resetReturn (int index) noexcept;
    static void poolJob (void* engine, int jobIndex, int threadIndex);
    // What the block's steps share (audio thread).
    struct BlockState
    {
        const float* const* in = nullptr;
        int numIn = 0;
        float* const* out = nullptr;
        int numOut = 0;
        int n = 0;
        int live = 0;        // live input channels of this block
        bool anySolo = false;
        int soloMode = 0;    // 0 pfl, 1 sip
        bool talkExists = false;
        bool recorderEntered = false;
        juce::int64 startTicks = 0;
        double startMs = 0.0;    // block start on the high-resolution millisecond counter
        double blockMs = 0.0;
        double intervalMs = 0.0; // since the previous block's start
    };

    void processBlock (const float* const* in, int numIn, float* const* out, int numOut, int n) noexcept;
    void stereoWorkBuffers (std::vector<juce::AudioBuffer<float>*>& list);
    void prepareMaster();

    // The block's steps, in the order they run.
    void clearBlockBuses (int n) noexcept;
    void scanChannels (BlockState& b) noexcept;
    void playPads (BlockState& b) noexcept;
    void playPlayer (BlockState& b) noexcept;
    void updatePdcTarget (BlockState& b) noexcept;
    void updateDucker (BlockState& b) noexcept;
    void assignInputs (BlockState& b) noexcept;
    void runInputStages (BlockState& b) noexcept;
    bool runInputStagesOnPool (BlockState& b) noexcept;
    void mergeRouter (int n) noexcept;
    void runOutputStages (BlockState& b) noexcept;
    void padsAndPlayerToMaster (BlockState& b) noexcept;
    void runGroupBuses (BlockState& b) noexcept;
    void processEffectReturns (BlockState& b) noexcept;
    void runReturnBuses (BlockState& b) noexcept;
    void connectReturnBuses() noexcept;
    void runMasterChain (BlockState& b) noexcept;
    void runMasterFeeds (BlockState& b) noexcept;
    void writeRetro (BlockState& b) noexcept;
    void programOutput (BlockState& b) noexcept;
    void talkbackSignal (BlockState& b) noexcept;
    void monitorOutput (BlockState& b) noexcept;
    void talkbackOutput (BlockState& b) noexcept;
    void routerToDevice (BlockState& b) noexcept;
    void writeRecorders (BlockState& b) noexcept;
    void reportRecordDrops (BlockState& b) noexcept;
    void timingDiagnostics (BlockState& b) noexcept;
    void leaveRecorder (BlockState& b) noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MixerEngine)
};

} // namespace vx
