/*
 * Sends a steady pulse from its own thread: each round reads the tempo, moves the target time on
 * by one interval, waits for it and sends the byte. Both callbacks run on that thread, and the
 * destructor asks it to stop before they are destroyed.
 */
#include "app/MidiClock.h"

namespace vx
{

MidiClockThread::MidiClockThread (std::function<double()> b, std::function<void (juce::uint8)> s)
    : juce::Thread ("MIDI clock"), bpm (std::move (b)), send (std::move (s))
{
}

MidiClockThread::~MidiClockThread()
{
    stopThread (500);
}

double MidiClockThread::intervalMs (double tempo)
{
    // At 120 BPM this is 60000 / (120 * 24), about 20.83 ms.
    return 60000.0 / (juce::jlimit (30.0, 300.0, tempo) * 24.0);
}

void MidiClockThread::run()
{
    const auto now = [] { return juce::Time::getMillisecondCounterHiRes(); };
    double next = now();
    while (! threadShouldExit())
    {
        next += intervalMs (bpm());
        // Sleeps aim 1 ms short of the target because a sleep may overrun; the spin below covers
        // the rest.
        while (next - now() > 1.5 && ! threadShouldExit())
            if (const int ms = (int) (next - now() - 1.0); ms > 0)
                juce::Thread::sleep (ms);
        while (now() < next && ! threadShouldExit())
        {
        }
        if (! threadShouldExit())
            send (0xf8);
    }
}

} // namespace vx
