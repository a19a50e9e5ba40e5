// The clock button's three modes: the console's tempo kept to itself, sent as MIDI clock to one
// output, or taken from the MIDI clock that comes in.
#include "app/MainComponent.h"

#include "ui/Palette.h"
#include "ui/Text.h"

namespace vx
{

// Switches the clock mode and runs the button's menu. setClockMode is the one place here that
// changes the mode: it first ends whatever was sending, drops the collected external timing, then
// opens an output and starts the sending thread for mode 1. If no output opens, it falls back to
// mode 0. The menu handler passes a picked mode to it, or stores a picked output in `clockOutId`
// and restarts mode 1 if that is running. Since every call tears down first, calling it again with
// the same mode is a restart.
void MainComponent::setClockMode (int mode)
{
    // Torn down first: the thread stops before the output it sends through is closed.
    clockThread.reset();
    if (clockOut != nullptr)
    {
        clockOut->sendMessageNow (juce::MidiMessage::midiStop());
        clockOut.reset();
    }
    clockMode = juce::jlimit (0, 2, mode);
    extBpm.store (0.0f);
    {
        const juce::ScopedLock sl (midiLock);
        clockStamps.clearQuick();
        clockStamps.minimiseStorageOverheads();
    }

    if (clockMode == 2)
        setStatus (T ("EXT: BPM mengikuti MIDI clock dari controller / DAW."), Col::cyan);
    if (clockMode == 1)
    {
        const auto outputs = juce::MidiOutput::getAvailableDevices();
        // A local copy: falling back to the first output does not alter the stored choice.
        auto id = clockOutId;
        if (id.isEmpty() && ! outputs.isEmpty())
            id = outputs[0].identifier;
        clockOut = id.isNotEmpty() ? juce::MidiOutput::openDevice (id) : nullptr;
        if (clockOut != nullptr)
        {
            // Start goes out before the thread exists, so it precedes the first clock byte.
            clockOut->sendMessageNow (juce::MidiMessage::midiStart());
            auto* out = clockOut.get();
            // Held by reference, so the thread reads the current tempo each time it asks and
            // follows changes while running. `out` is a raw pointer, valid because setClockMode
            // destroys the thread before `clockOut`.
            auto& tempo = engine.fxRack.v[fx::delayBpm];
            clockThread = std::make_unique<MidiClockThread> ([&tempo] { return (double) tempo.load(); },
                                                             [out] (juce::uint8 byte) { out->sendMessageNow (juce::MidiMessage (byte)); });
            clockThread->startThread (juce::Thread::Priority::highest);
            setStatus (T ("MIDI clock dikirim ke ") + clockOut->getName() + " @ "
                           + juce::String (juce::roundToInt (engine.fxRack.get (fx::delayBpm))) + " BPM",
                       Col::cyan);
        }
        else
        {
            clockMode = 0;
            setStatus (T ("Tidak ada MIDI output untuk clock."), Col::accent);
        }
    }

    static const char* const captions[] = { "INT", "INT>OUT", "EXT" };
    if (btnInt.getButtonText() != captions[clockMode])
        btnInt.setButtonText (captions[clockMode]);
    btnInt.setColour (juce::TextButton::buttonColourId, clockMode == 0 ? Col::panel3 : juce::Colour (0xff0b6f8f));
}

juce::PopupMenu MainComponent::buildClockMenu()
{
    juce::PopupMenu menu;
    // Mode item ids are mode + 1, as 0 means the menu was closed without a choice.
    menu.addItem (1, T ("INT - clock internal (tanpa kirim)"), true, clockMode == 0);
    menu.addItem (2, T ("INT > OUT - kirim MIDI clock"), true, clockMode == 1);
    menu.addItem (3, T ("EXT - ikuti MIDI clock masuk"), true, clockMode == 2);
    juce::PopupMenu outputs;
    const auto devices = juce::MidiOutput::getAvailableDevices();
    for (int k = 0; k < devices.size(); ++k)
        outputs.addItem (100 + k, devices[k].name, true, devices[k].identifier == clockOutId);
    menu.addSubMenu (T ("MIDI output untuk clock"), outputs, ! devices.isEmpty());
    return menu;
}

void MainComponent::applyClockMenuResult (int result)
{
    if (result >= 1 && result <= 3)
    {
        setClockMode (result - 1);
        return;
    }
    if (result < 100)
        return;
    // The list is read again: an output that went meanwhile selects none.
    const auto devices = juce::MidiOutput::getAvailableDevices();
    const int k = result - 100;
    // An empty id makes setClockMode take the first output.
    clockOutId = k < devices.size() ? devices[k].identifier : juce::String();
    if (clockMode == 1)
        setClockMode (1);
}

void MainComponent::showClockMenu()
{
    juce::Component::SafePointer<MainComponent> safe (this);
    buildClockMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&btnInt), [safe] (int result) {
        if (safe != nullptr)
            safe->applyClockMenuResult (result);
    });
}

} // namespace vx
