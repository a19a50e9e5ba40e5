#pragma once
// The thread that sends MIDI clock at the console's tempo: 24 pulses per quarter note, each
// scheduled from the previous target time (never from when the last one left), so the pulses do
// not drift; a coarse sleep, then a short spin onto the target.
#include <juce_core/juce_core.h>

#include <functional>

namespace vx
{

class MidiClockThread : public juce::Thread
{
public:
    // `bpm` is read before every pulse; `send` gets each timing-clock byte (0xF8).
    MidiClockThread (std::function<double()> bpm, std::function<void (juce::uint8)> send);
    ~MidiClockThread() override;

    // Milliseconds between pulses at `bpm`, which is held within 30..300.
    static double intervalMs (double bpm);

    void run() override;

private:
    std::function<double()> bpm;
    std::function<void (juce::uint8)> send;
};

} // namespace vx
