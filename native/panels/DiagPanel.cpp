/*
 * Shows the audio engine's health and keeps it current by polling it from a JUCE timer. Each tick
 * rewrites the text block, drains the engine's incident queue into a bounded list of log lines and
 * asks for a repaint of the bar area, where paint() reads the unit loads itself. The toggles write
 * into the master rack and report the change, and the reset button zeroes the counters that the
 * text block shows. Timer, clicks and painting run on the message thread, so the line list has no
 * lock; the engine's counters and loads are read with load().
 */
#include "panels/DiagPanel.h"

#include "engine/Hooks.h"
#include "panels/PanelText.h"
#include "ui/Look.h"
#include "ui/Palette.h"
#include "ui/Text.h"

namespace vx
{

DiagPanel::DiagPanel (MixerEngine& e, juce::AudioDeviceManager& d) : engine (e), devices (d)
{
    title.setText (langText ("DIAGNOSTIK AUDIO", "AUDIO DIAGNOSTICS"), juce::dontSendNotification);
    title.setFont (mono (12.0f, true));
    title.setColour (juce::Label::textColourId, Col::accent);
    title.setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (title);

    info.setFont (mono (10.5f));
    info.setColour (juce::Label::textColourId, Col::text);
    info.setJustificationType (juce::Justification::topLeft);
    addAndMakeVisible (info);

    const auto& m = engine.masterRack;
    multiCore.setButtonText (langText ("Multi-core (channel diproses paralel)", "Multi-core (channels processed in parallel)"));
    // Set without a notification, because this only mirrors the stored state and must not count as
    // a change by the user.
    multiCore.setToggleState (m.on (ms::multiCore), juce::dontSendNotification);
    multiCore.onClick = [this] {
        const bool on = multiCore.getToggleState();
        // Multi-core takes two writes: the call tells the engine directly, and the rack value is
        // what the constructor reads back the next time a panel is built. Live mode below goes
        // through the rack value alone.
        engine.setMultiCore (on);
        engine.masterRack.setClamped (ms::multiCore, on ? 1.0f : 0.0f);
        notifyChanged();
    };
    liveMode.setButtonText (langText ("Live Mode (limiter tanpa lookahead, latency minimum)",
                                      "Live Mode (no limiter look-ahead, minimum latency)"));
    liveMode.setToggleState (m.on (ms::liveMode), juce::dontSendNotification);
    liveMode.onClick = [this] {
        engine.masterRack.setClamped (ms::liveMode, liveMode.getToggleState() ? 1.0f : 0.0f);
        notifyChanged();
    };
    addAndMakeVisible (multiCore);
    addAndMakeVisible (liveMode);

    reset.setTooltip (langText ("Mengembalikan hitungan overrun, late dan blok terlewat ke nol",
                                "Resets the overrun, late and skipped counters to zero"));
    reset.onClick = [this] { resetCounters(); };
    addAndMakeVisible (reset);

    log.setMultiLine (true);
    log.setReadOnly (true);
    log.setFont (mono (11.0f));
    log.setColour (juce::TextEditor::backgroundColourId, Col::panel2);
    addAndMakeVisible (log);

    // setSize() runs resized() at once, so barArea exists before the first timerCallback() asks to
    // repaint it. The direct call fills the text immediately rather than after the first 200 ms.
    setSize (640, 560);
    timerCallback();
    startTimer (200);
}

DiagPanel::~DiagPanel() = default;

void DiagPanel::resetCounters()
{
    for (auto* count : { &engine.overrunCount, &engine.lateCount, &engine.skippedCount, &engine.nanResetCount,
                         &engine.recordDropCount })
        count->store (0);
    engine.peakLoad.store (0.0f);
    lines.clear();
    log.clear();
    // Shows the zeros at once and, while no incident is waiting in the queue, puts the help text
    // back into the emptied log.
    timerCallback();
}

juce::String DiagPanel::unitName (int unit) const
{
    // Channels and buses share one number range: 100 is added to a bus index, so unit 102 is bus 2
    // and unit 2 is the third channel. The scheme holds while channel indices stay below 100.
    if (unit >= 100 && unit < 100 + MixerEngine::kNumBuses)
        return MixerEngine::busName (unit - 100);
    // Checked against the current count, since channels may have been removed between the incident
    // and this call; such a unit falls through to "?".
    if (unit >= 0 && unit < engine.numChannels.load())
        return engine.channel (unit).name;
    return "?";
}

juce::String DiagPanel::incidentLine (const DiagEvent& e, juce::Time now) const
{
    auto line = now.formatted ("%H:%M:%S") + "  ";
    // Handled first because a negative worstUnit means something else here: the master recording,
    // where for the other kinds it means that no unit is named.
    if (e.kind == DiagKind::RecordDrop)
    {
        // A recorder block that found its writer's ring full: lost from the file, not the output.
        return line + "DROP   " + langText ("  rekaman: blok hilang", "  recording: block lost") + " ("
               + (e.worstUnit < 0 ? juce::String ("master") : unitName (e.worstUnit)) + ")";
    }
    // Keeps the index inside the four labels: a kind of 7 would be shown as entry 3. The labels
    // are padded to one width so that the text after them lines up in the monospaced log.
    const int kind = juce::jlimit (0, 3, e.kind);
    static const char* const labels[] = { "OVERRUN", "LATE   ", "SKIPPED", "NaN    " };
    line += labels[kind];
    switch (kind)
    {
        case DiagKind::Overrun:
            line += T ("  blok ") + juce::String (e.callbackMs, 2) + T (" ms dari ") + juce::String (e.blockMs, 2) + " ms";
            break;
        case DiagKind::Late:
            line += T ("  callback datang setelah ") + juce::String (e.intervalMs, 1) + " ms (buffer "
                    + juce::String (e.blockMs, 2) + " ms)";
            break;
        case DiagKind::Skipped: line += T ("  engine sedang diubah (1 blok sunyi = klik)"); break;
        default: break;
    }
    if (e.worstUnit >= 0)
        line += T ("  | terlambat: ") + unitName (e.worstUnit) + " " + juce::String (e.worstMs, 2) + " ms";
    return line;
}

void DiagPanel::readIncidents()
{
    DiagEvent e;
    bool took = false;
    // Taken once before the loop, so incidents popped in the same tick share a time stamp. It is
    // the time of reading, which can trail the incident by about a timer interval.
    const auto now = juce::Time::getCurrentTime();
    while (engine.popIncident (e))
    {
        lines.add (incidentLine (e, now));
        took = true;
    }
    // The text is replaced only when something arrived; otherwise the view would jump to the end
    // five times a second while the user scrolls or selects.
    if (took)
    {
        // Drops the oldest lines: with 203 lines and a limit of 200, the first three go.
        if (lines.size() > kMaxLines)
            lines.removeRange (0, lines.size() - kMaxLines);
        log.setText (lines.joinIntoString ("\n"), false);
        log.moveCaretToEnd();
        // An empty region at the end, so no text stays selected after the replacement.
        log.setHighlightedRegion ({ log.getTotalNumChars(), log.getTotalNumChars() });
    }
    // The help text goes straight into the editor and not into lines, so the first real incident
    // replaces it.
    if (lines.isEmpty())
        log.setText (langText ("Belum ada kejadian. OVERRUN = proses kita lebih lama dari buffer; LATE = callback terlambat "
                               "(sistem/driver/app lain); SKIPPED = mixer sedang diubah.",
                               "No events yet. OVERRUN = our processing took longer than the buffer; LATE = the callback "
                               "arrived late (system/driver/other apps); SKIPPED = the mixer was being changed."),
                     false);
}

void DiagPanel::timerCallback()
{
    const bool en = currentLanguage() == 1;
    juce::String text;
    // With no device open the pointer is null and the device line is left out; the counters still
    // show.
    if (auto* device = devices.getCurrentAudioDevice())
    {
        const double rate = device->getCurrentSampleRate();
        const int buffer = device->getCurrentBufferSizeSamples();
        // 512 samples at 48000 Hz give 10.67 ms. The lower limit of 1.0 prevents a division by
        // zero when the device reports no rate.
        text << device->getTypeName() << "  |  " << device->getName() << "  |  " << juce::String (rate / 1000.0, 1)
             << " kHz, " << buffer << " smp (" << juce::String (buffer * 1000.0 / juce::jmax (rate, 1.0), 2) << " ms)\n";
    }
    text << "Overrun " << engine.overrunCount.load() << "   Late " << engine.lateCount.load() << "   Skipped "
         << engine.skippedCount.load() << "   NaN reset " << engine.nanResetCount.load() << "   Drop "
         << engine.recordDropCount.load() << "   |   " << (en ? "last block " : "blok terakhir ")
         << juce::String (engine.callbackMs.load(), 2) << " ms, " << (en ? "worst " : "terburuk ")
         << juce::roundToInt (engine.peakLoad.load()) << "%\n"; // the engine keeps it in per cent
    text << "CPU " << juce::String (juce::jlimit (0.0, 100.0, devices.getCpuUsage() * 100.0), 1) << "%   "
         << (en ? "multi-core helpers: " : "helper multi-core: ") << engine.jobPool.numWorkers() << "   PDC "
         << engine.pdcLatency.load() << " smp";
    info.setText (text, juce::dontSendNotification);

    readIncidents();
    repaint (barArea);
}

void DiagPanel::paint (juce::Graphics& g)
{
    g.fillAll (Col::panel);
    g.setFont (mono (9.5f));

    // Read once, so the row count and the channel-or-bus test below agree even if the number
    // changes during the paint.
    const int channels = engine.numChannels.load();
    const int units = channels + MixerEngine::kNumBuses;
    // 25 units in 300 pixels get rows of 12. With more units the rows stop shrinking at 10, and
    // the loop below leaves out those that no longer fit, the buses first because they come last.
    const int rowH = juce::jlimit (10, 16, barArea.getHeight() / juce::jmax (1, units));
    if (barArea.getHeight() < rowH)
        return;
    // The name takes its width first, then the reading, and the bar gets the rest: 130, 90 and 396
    // of the 616 pixels at the initial size.
    const int nameW = juce::jmin (barArea.getWidth(), 130);
    const int readW = juce::jmin (barArea.getWidth() - nameW, 90);
    const int barX = barArea.getX() + nameW, barW = barArea.getWidth() - nameW - readW;
    // The time one block may take, in microseconds: 512 samples at 48000 Hz allow about 10667.
    const double budget = engine.blockSize.load() * 1000000.0 / juce::jmax (engine.sampleRate.load(), 1.0);

    int y = barArea.getY();
    for (int u = 0; u < units && y + rowH <= barArea.getBottom(); ++u, y += rowH)
    {
        const bool isChannel = u < channels;
        auto& unit = isChannel ? engine.channel (u) : engine.bus (u - channels);
        const auto name = isChannel ? juce::String (u + 1) + " " + unit.name : MixerEngine::busName (u - channels);
        g.setColour (Col::muted);
        g.drawText (name.substring (0, 16), barArea.getX(), y, nameW, rowH, juce::Justification::centredLeft);

        g.setColour (Col::panel3);
        g.fillRect (barX, y + 3, barW, rowH - 6);
        const float micros = unit.dspMicros.load();
        // The share of the block time this unit used: 2667 of 10667 microseconds is 0.25, a
        // quarter of the bar, drawn in amber.
        const float f = juce::jlimit (0.0f, 1.0f, (float) (micros / budget));
        g.setColour (f > 0.5f ? Col::red : f > 0.2f ? Col::amber : Col::green);
        g.fillRect (barX, y + 3, (int) (f * (float) barW), rowH - 6);

        g.setColour (Col::text);
        g.drawText (juce::String (micros / 1000.0f, 2) + " ms", barX + barW, y, readW, rowH,
                    juce::Justification::centredRight);
    }
}

void DiagPanel::resized()
{
    const int w = getWidth(), h = getHeight(), c = w - 24;
    auto top = juce::Rectangle<int> (12, 10, c, 22);
    reset.setBounds (top.removeFromRight (juce::jmin (c, 90)));
    title.setBounds (top);
    info.setBounds (12, 32, c, 58);
    multiCore.setBounds (12, 90, c, 24);
    liveMode.setBounds (12, 114, c, 24);

    // The log is served before the bars. At a height of 560 it gets its full 150 from y 400,
    // leaving 248 for the bars; at 300 it gets 146 and the bars get nothing, which paint() handles
    // by returning early.
    const int below = 144, logH = juce::jmin (juce::jmax (0, h - 10 - below), 150);
    log.setBounds (12, h - 10 - logH, c, logH);
    barArea = { 12, below, c, juce::jmax (0, log.getY() - 8 - below) };
}

} // namespace vx
