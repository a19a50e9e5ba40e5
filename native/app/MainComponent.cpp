// The main component's life: start-up in a fixed order (theme, project, devices, engine,
// hooks, widgets, strips, first status), the heartbeat, and the shut-down that stops every
// thread before what it uses is destroyed.

#include "app/MainComponent.h"

#include "app/Toast.h"
#include "engine/Device.h"
#include "engine/Hooks.h"
#include "integration/SimulatedAudio.h"
#include "session/AtomicFile.h"
#include "session/PadLoader.h"
#include "session/Prefs.h"
#include "session/SoundLib.h"
#include "ui/Palette.h"
#include "ui/Text.h"

#include <cmath>

namespace vx
{

bool MainComponent::readOnly = false;

MainComponent::MainComponent()
{
    // 2. The look and keyboard focus.
    juce::LookAndFeel::setDefaultLookAndFeel (&look);
    setWantsKeyboardFocus (true);

    // 3. Theme, before anything is painted.
    applyThemePalette();
    look.applyColours();

    // 4, 5. The plug-in host and the project: the file, or when it cannot be read its backup,
    // or else the built-in default scene. A damaged file is moved aside rather than
    // overwritten by the next autosave. No message is shown.
    session.host = &pluginHost;
    if (! readOnly)
        for (const auto& file : { Session::stateFile(), Session::backupFile(), Prefs::file() })
            removeStaleTemporaries (file); // left by a run killed during a save
    session.loadAtStartup();

    // 6, 7, 8. Devices, the engine as their callback, device changes.
    openDevices();
    deviceManager.addAudioCallback (&engine);
    deviceManager.addChangeListener (this);

    // 9. Every control edit marks the project changed and restarts the autosave count.
    onModelChanged() = [this]
    {
        dirty = true;
        autosaveCountdown = 30;
    };

    // 11. Device types: listen for device lists and remember every device name seen.
    for (auto* type : deviceManager.getAvailableDeviceTypes())
    {
        type->addListener (this);
        for (bool input : { true, false })
            for (auto& name : type->getDeviceNames (input))
                knownDevices.addIfNotAlreadyThere (name);
    }
    // The types report no new devices here: the timer has their lists looked at again, and a
    // look that finds other names runs the same check.
    deviceWatch = std::make_unique<DeviceWatch> (deviceManager, [this] {
        if (listedDeviceNames (deviceManager) != knownDevices)
            audioDeviceListChanged();
    });

    // 14. Controls touched while learn mode is on are offered here.
    midiLearn().hook = [this] (std::atomic<float>* target, float min, float max, int kind, int extra,
                               const juce::String& label) { offerToLearn (target, min, max, kind, extra, label); };

    // 15. Every MIDI input, and the MIDI and key binding table from the project.
    enableMidiInputs();
    loadMidiMap();

    // 12 - 18. The top bar.
    setUpTopBar();

    // 17. The capture program is asked for the applications; the answer comes later.
    refreshAppList();

    // 19. The strip row scrolls horizontally only.
    viewport.setViewedComponent (&stripArea, false);
    viewport.setScrollBarsShown (false, true, false, false);
    addAndMakeVisible (viewport);
    btnAdd.setTooltip (T ("Tambah channel"));
    btnAdd.onClick = [this] { addChannel(); };
    stripArea.addAndMakeVisible (btnAdd);

    // 20. The master column.
    masterPanel = std::make_unique<MasterPanel> (engine);
    masterPanel->onLayoutChanged = [this] { resized(); };
    masterPanel->onToggleBusStrips = [this] { btnBus.triggerClick(); };
    wireMasterInserts();
    masterPanel->setPresetName (session.masterPreset);
    masterPanel->onRecord = [this] { toggleRecord(); };

    // 21. The pads panel and its callbacks.
    wirePadsPanel();

    // 22 - 24. Built-in sounds, the first-run pads, the preference that they were given.
    SoundLib::ensureBuiltIns();
    loadPadsOnFirstRun();
    if (! readOnly)
    {
        Prefs::get().padsInit = true;
        Prefs::get().save();
    }

    // 25, 26. The pads panel shows the engine's pads, pinned into the master when so preferred.
    placePadsPanel();

    // 27. Master column and status row.
    addAndMakeVisible (*masterPanel);
    for (auto* l : { &lblStatus, &lblDiag })
    {
        l->setFont (mono (10.0f, true));
        l->setColour (juce::Label::textColourId, Col::muted);
        addAndMakeVisible (*l);
    }
    lblStatus.setJustificationType (juce::Justification::centredLeft);
    lblDiag.setJustificationType (juce::Justification::centredRight);

    // 28. A strip that changes the shared rack layout lays out every strip again.
    ChannelStrip::onSharedLayout = [this] { sharedLayout(); };

    // 29. Strips, top bar, scenes and the first undo state.
    rebuildStrips();
    refreshTopBar();
    refreshScenes();
    session.recordHistory();
    dirty = false;
    lblDiag.addMouseListener (this, false);
    lblDiag.setTooltip (currentLanguage() == 1
                            ? "Click: audio diagnostics (overruns, DSP time per channel, multi-core)"
                            : "Klik: diagnostik audio (overrun, waktu DSP per channel, multi-core)");

    // The phone's commands arrive on the message thread; a posted one may outlive this component.
    webRemote.onCommand = [safe = juce::Component::SafePointer<MainComponent> (this)] (const juce::StringPairArray& q)
    {
        if (auto* main = safe.getComponent())
            main->handleRemoteCommand (q);
    };

    // 30 - 32. Multi-core, the retrospective buffer, the web remote.
    engine.setMultiCore (engine.masterRack.on (ms::multiCore));
    if (Prefs::get().retroOn && ! engine.retro.isEnabled())
        engine.setRetroEnabled (true);
    if (Prefs::get().remoteOn)
        webRemote.start (Prefs::get().remotePort, Prefs::get().remotePin);

    // 34. Theme, tooltips and language; this also rebuilds the master panel and the strips.
    applyThemeAndLanguage();

    // 35. The ten learnable top-bar buttons, once their own handlers are in place.
    const std::pair<juce::Button*, int> learnable[] = { { &btnPrev, 0 }, { &btnNext, 1 }, { &btnOnAir, 2 },
                                                        { &btnRec, 3 }, { &btnPanic, 4 }, { &btnKeyUp, 5 },
                                                        { &btnKeyDown, 6 }, { &btnRetro, 7 }, { &btnPlayer, 8 },
                                                        { &btnTap, 9 } };
    for (const auto& [button, action] : learnable)
        wrapLearn (*button, action);

    // 36. The first status line names the back end that opened; an error, or no device at all
    // (the initialisation reports none when there is nothing to open), reads as a failure.
    auto* device = deviceManager.getCurrentAudioDevice();
    if (device != nullptr && deviceError.isEmpty())
        setStatus (T ("Engine native JUCE berjalan.") + " (" + device->getTypeName() + ")", Col::green);
    else
        setStatus ("Audio device: " + (deviceError.isNotEmpty() ? deviceError : T ("Tidak ada audio device - buka SOUNDCARD & DRIVER")),
                   Col::accent);

    // 37.
    setSize (1680, 1000);
    startTimer (33);
}

void MainComponent::openDevices()
{
    // Looking for a JACK server must not fill standard error when none runs.
    silenceJackMessages();

    // The capture program's simulated system, when a world names it, is a device type too: its
    // devices and "Velmo Vorid Input" open like a sound card. The built-in types come first.
    if (SimulatedDeviceType::isWanted())
    {
        deviceManager.getAvailableDeviceTypes();
        deviceManager.addAudioDeviceType (std::make_unique<SimulatedDeviceType>());
    }

    std::unique_ptr<juce::XmlElement> xml;
    if (session.deviceState.isNotEmpty())
        xml = juce::parseXML (session.deviceState);

    // Without a saved set-up the default devices open on the preferred type of this platform.
    if (xml == nullptr || ! xml->hasTagName ("DEVICESETUP"))
    {
        const auto preferred = preferredDeviceType (deviceManager);
        for (auto* type : deviceManager.getAvailableDeviceTypes())
        {
            type->scanForDevices();
            if (type->getTypeName() == preferred && ! type->getDeviceNames (false).isEmpty())
                deviceManager.setCurrentAudioDeviceType (preferred, false);
        }
    }

    deviceError = deviceManager.initialise (64, 64, xml.get(), true);

    if (xml == nullptr)
    {
        auto setup = deviceManager.getAudioDeviceSetup();
        setup.sampleRate = 48000.0;
        setup.bufferSize = 128;
        const auto error = deviceManager.setAudioDeviceSetup (setup, true);
        if (deviceError.isEmpty())
            deviceError = error;
    }
}

void MainComponent::loadPadsOnFirstRun()
{
    if (Prefs::get().padsInit)
        return;
    for (int p = 0; p < engine.padCount.load(); ++p)
        if (engine.pads[p].length.load() > 0 || engine.pads[p].path.isNotEmpty())
            return;

    static const char* const names[] = { "Applause", "Air Horn", "Ba Dum Tss", "Correct",
                                         "Wrong", "Siren", "Tada", "Sad Trombone" };
    for (int p = 0; p < 8; ++p)
        assignSoundToPad (engine, p, SoundLib::builtInDir().getChildFile (juce::String (names[p]) + ".wav"));
    if (engine.padCount.load() < 8)
        engine.padCount = 8;
}

MainComponent::~MainComponent()
{
    // 1. The menu bar holds this model: detach it first.
    if (auto* window = findParentComponentOfClass<juce::DocumentWindow>())
        window->setMenuBar (nullptr);
    stopTimer();

    // A dialog's completion may run while the rest goes down: it goes first.
    alertWindow.reset();

    // 2, 3. Hooks into this component, then the remote's thread.
    ChannelStrip::onSharedLayout = nullptr;
    webRemote.stop(); // its thread copies the handler: stopped first, then cleared
    webRemote.onCommand = nullptr;

    // 4. Windows that show what is about to go; the device lists are no longer watched.
    toast.reset();
    deviceWatch.reset();
    closeToolWindows();
    closePadWindows();
    effectWindows.clear();

    // 5. DSP workers.
    engine.setMultiCore (false);

    // 6. A running master recording is finished and closed.
    stopRecording();

    // 7. The shut-down save is written before anything else goes.
    saveNow();
    projectWriter.flush();

    // 9. The clock's stop byte goes out, its thread ends, the output closes.
    setClockMode (0);

    // 8. No MIDI reaches this component any more.
    deviceManager.removeMidiInputDeviceCallback ({}, this);
    for (auto* type : deviceManager.getAvailableDeviceTypes())
        type->removeListener (this);

    // 10.
    midiLearn().hook = nullptr;
    midiLearn().active = false;

    // 11. Multitrack files are finished and closed.
    engine.stopMultitrack();

    // 12. From here the audio thread no longer enters the engine.
    deviceManager.removeAudioCallback (&engine);

    // 13.
    pluginWindows.clear();
    effectWindows.clear();

    // 14. The capture program ends before plug-ins go.
    capture.end();

    // 15. Hosted plug-ins of every channel, then of the master.
    for (int c = 0; c < MixerEngine::kMaxChannels; ++c)
        for (auto& slot : engine.channel (c).inserts)
            engine.removePlugin (slot);
    for (auto& slot : engine.masterInserts)
        engine.removePlugin (slot);

    // 16. Strips and the master column read the engine: they go while it still exists.
    strips.clear();
    busStrips.clear();
    masterPanel.reset();
    deviceManager.removeChangeListener (this);
    onModelChanged() = nullptr;
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

void MainComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    updateInputs();
    refreshTopBar();
    saveNow();
}

void MainComponent::saveNow()
{
    if (readOnly)
        return;
    session.midiMap = midiMapToVar();
    if (auto xml = deviceManager.createStateXml())
        session.deviceState = xml->toString();
    projectWriter.write (Session::stateFile(), session.documentToSave(), Session::backupFile());
}

void MainComponent::reportSave (juce::Component::SafePointer<MainComponent> target, const juce::String& error)
{
    juce::MessageManager::callAsync ([target, error]
    {
        if (auto* main = target.getComponent())
            main->saveReported (error);
    });
}

void MainComponent::saveReported (const juce::String& error)
{
    if (error.isEmpty())
    {
        saveFailureShown = false;
        return;
    }
    // The old file stays whole; the edit is kept and written again a second later.
    dirty = true;
    autosaveCountdown = 30;
    if (saveFailureShown)
        return;
    saveFailureShown = true;
    setStatus (error, Col::red);
}


namespace
{
// 20 log10 (x) above one millionth, else -120.
float dbOf (float x)
{
    return x > 1.0e-6f ? 20.0f * std::log10 (x) : -120.0f;
}

void setLabel (juce::Label& l, const juce::String& text, juce::Colour colour)
{
    l.setText (text, juce::dontSendNotification);
    l.setColour (juce::Label::textColourId, colour);
}

constexpr int kTempoDetectType = 50;
} // namespace

void MainComponent::timerCallback()
{
    // 1. Elapsed time, at most 0.1 s (the first tick and one after a stall take 0.1).
    const double now = juce::Time::getMillisecondCounterHiRes() / 1000.0;
    const float dt = (float) juce::jlimit (0.0, 0.1, now - lastTickSeconds);
    lastTickSeconds = now;

    // 2. Strip meters.
    for (auto* s : strips)
        s->updateMeters (dt, 0.0f, lamps);
    if (showBus)
        for (auto* s : busStrips)
            s->updateMeters (dt, 0.0f, lamps);

    float peakL = 0.0f, peakR = 0.0f;
    if (masterPanel != nullptr)
    {
        auto& mp = *masterPanel;
        // 3, 4. Master VU meters and gain-reduction bars.
        peakL = engine.masterMeter[0].exchange (0.0f);
        peakR = engine.masterMeter[2].exchange (0.0f);
        mp.vuLeft->update (engine.masterMeter[1].load(), peakL, dt, lamps);
        mp.vuRight->update (engine.masterMeter[3].load(), peakR, dt, lamps);
        mp.compGrBar.setDb (engine.masterCompGr.load());
        mp.limGrBar.setDb (engine.masterLimiterGr.load());

        // 5. The current tab's meters.
        if (mp.tab == "bus")
            for (int k = 0; k < juce::jmin (mp.tabMeters.size(), MixerEngine::kNumBuses); ++k)
                mp.tabMeters[k]->setDb (dbOf (engine.bus (k).postFaderRms.load() * 1.414f));
        else if (mp.tab == "rec" && mp.tabMeters.size() >= 2)
        {
            mp.tabMeters[0]->setDb (dbOf (engine.recordMeter[0].exchange (0.0f)));
            mp.tabMeters[1]->setDb (dbOf (engine.recordMeter[1].exchange (0.0f)));
        }

        // 6.
        if (mp.grLabel != nullptr)
            mp.grLabel->setText ("GR " + juce::String (engine.masterCompGr.load(), 1) + " dB", juce::dontSendNotification);

        // 7. Spectrum.
        if (mp.spectrum != nullptr && mp.spectrum->analyse())
            mp.spectrum->repaint();

        // 8, 9. Loudness blocks and the true peak.
        auto& lc = mp.loudness;
        lc.drain (engine.loudnessFeed);

        // 10. Loudness readouts against the target.
        const float target = engine.masterRack.get (ms::lufsTarget);
        setLabel (mp.lblM, "M " + loudnessText (lc.momentary), loudnessColour (lc.momentary, target));
        setLabel (mp.lblS, "S " + loudnessText (lc.shortTerm), loudnessColour (lc.shortTerm, target));
        setLabel (mp.lblI, "I " + loudnessText (lc.integrated), loudnessColour (lc.integrated, target));
        setLabel (mp.lblTP, "TP " + loudnessText (lc.truePeakMax), lc.truePeakMax > -1.0f ? Col::red : Col::muted);

        // 11. The minimised column.
        if (mp.minimised)
        {
            mp.miniLeft.setDb (dbOf (peakL));
            mp.miniRight.setDb (dbOf (peakR));
            setLabel (mp.lblMini, loudnessText (lc.shortTerm) + "\nLUFS-S", loudnessColour (lc.shortTerm, target));
        }

        // 12, 13. Ducking and recording readouts.
        if (mp.duckGrLabel != nullptr)
            mp.duckGrLabel->setText ("DUCK GR " + juce::String (engine.duckGainDb.load(), 1) + " dB",
                                     juce::dontSendNotification);
        if (mp.recStatusLabel != nullptr)
            mp.recStatusLabel->setText (engine.recorderWriter.load() != nullptr
                                            ? "REC  " + juce::File (engine.recordingPath).getFileName()
                                            : juce::String ("Siap merekam (WAV 24-bit)"),
                                        juce::dontSendNotification);
    }

    // 14. Top-bar mirrors.
    btnRetro.setToggleState (engine.retro.isEnabled(), juce::dontSendNotification);
    btnRemote.setToggleState (webRemote.isRunning(), juce::dontSendNotification);
    btnTalk.setToggleState (engine.masterRack.on (ms::talkOn), juce::dontSendNotification);

    // 15. The web remote's state, every 6th tick while it runs.
    if (webRemote.isRunning() && remotePushCounter++ >= 5)
    {
        remotePushCounter = 0;
        pushRemoteState();
    }

    // 16. Tempo detector inserts that the delay tempo follows, every 30th tick.
    if (tempoFollowCounter++ >= 29)
    {
        tempoFollowCounter = 0;
        followTempoInserts();
    }

    // 17. Pads that are shown repaint (their playing state and position).
    if (padsShown || Prefs::get().padsPinned)
        for (auto* pad : padsPanel->pads)
            pad->repaint();

    // 18. Edits made outside the interface (MIDI, keys, the remote).
    if (modelChangedFlag.exchange (false))
    {
        for (auto* s : strips)
            s->sync();
        for (auto* s : busStrips)
            s->sync();
        if (masterPanel != nullptr)
            masterPanel->sync();
        refreshTopBar();
        dirty = true;
        autosaveCountdown = 30;
    }

    // 19. The tempo detector on the master.
    followDetectedTempo();

    // 20. The external MIDI clock sets the delay tempo (not an edit of the project).
    if (clockMode == 2)
        if (const float ext = extBpm.load(); ext > 0.0f && std::abs (ext - engine.fxRack.get (fx::delayBpm)) >= 0.5f)
        {
            engine.fxRack.setClamped (fx::delayBpm, (float) juce::roundToInt (ext));
            refreshTopBar();
        }

    // Plug-ins that put out non-finite samples are reset here, off the audio thread.
    engine.serviceSlotResets();

    // 21. Periods: the application list every 300 ticks (with the application audio), the
    // device lists every 90, the CPU line and the recording time every 15.
    ++tick;
    if (tick % 300 == 0)
        refreshAppList();
    if (tick % 90 == 0 && deviceWatch != nullptr)
        deviceWatch->poll();
    if (tick % 15 == 0)
    {
        if (auto* device = deviceManager.getCurrentAudioDevice())
        {
            const double cpu = juce::jlimit (0.0, 100.0, deviceManager.getCpuUsage() * 100.0);
            const int xruns = juce::jmax (0, device->getXRunCount());
            const double rate = juce::jmax (1.0, device->getCurrentSampleRate());
            const double latency = (device->getInputLatencyInSamples() + device->getOutputLatencyInSamples()
                                    + 2 * device->getCurrentBufferSizeSamples()) * 1000.0 / rate;
            lblDiag.setText ("CPU " + juce::String (cpu, 1) + "%   XR " + juce::String (xruns) + "   Latency "
                                 + juce::String (latency, 1) + " ms roundtrip",
                             juce::dontSendNotification);
        }
        if (engine.recorderWriter.load() != nullptr)
        {
            const auto caption = recordingCaption (juce::Time::getMillisecondCounter() - recStartMs);
            if (btnRec.getButtonText() != caption)
                btnRec.setButtonText (caption);
        }
    }

    // 22. Autosave, 30 ticks after the last edit.
    if (dirty)
    {
        if (autosaveCountdown-- <= 1)
        {
            dirty = false;
            session.recordHistory();
            saveNow();
            refreshScenes();
            refreshTopBar();
            for (auto* s : strips)
                s->repaint();
        }
    }
}

juce::String MainComponent::recordingCaption (juce::uint32 elapsedMs)
{
    return juce::String::formatted ("REC %02d:%02d:%02d", (int) (elapsedMs / 3600000), (int) (elapsedMs / 60000 % 60),
                                    (int) (elapsedMs / 1000 % 60));
}

void MainComponent::followTempoInserts()
{
    auto& bpm = engine.fxRack.v[fx::delayBpm];
    const auto follow = [&] (MixerEngine::InsertSlot& slot) {
        if (slot.type.load() != kTempoDetectType || ! slot.on.load() || slot.params[2].load() < 0.5f
            || slot.effect == nullptr)
            return;
        const float readout = (float) juce::roundToInt (slot.effect->readout.load());
        if (readout < 40.0f || readout > 240.0f || std::abs (readout - bpm.load()) < 1.0f)
            return;
        engine.fxRack.setClamped (fx::delayBpm, readout);
        refreshTopBar();
    };
    for (int c = 0; c < engine.numChannels.load(); ++c)
        for (auto& slot : engine.channel (c).inserts)
            follow (slot);
    for (int b = 0; b < MixerEngine::kNumBuses; ++b)
        for (auto& slot : engine.bus (b).inserts)
            follow (slot);
    for (auto& slot : engine.masterInserts)
        follow (slot);
}

void MainComponent::followDetectedTempo()
{
    if (! tempoDetector.pull (engine.onsetFeed))
        return;
    const float estimate = tempoDetector.bpm;
    if (! btnAuto.getToggleState() || clockMode == 2 || tempoDetector.confidence <= 0.25f || estimate <= 0.0f)
        return;
    const int b = juce::roundToInt (estimate);
    if (std::abs ((float) b - engine.fxRack.get (fx::delayBpm)) >= 1.0f)
    {
        engine.fxRack.setClamped (fx::delayBpm, (float) b);
        refreshTopBar();
        notifyChanged();
    }
    const auto caption = "AUTO " + juce::String (b);
    if (btnAuto.getButtonText() != caption)
        btnAuto.setButtonText (caption);
}

} // namespace vx
