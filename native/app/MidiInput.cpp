// MIDI input: clock pulses, pad note learn, pads played by note, MIDI learn and the bindings it
// makes; key learn and key bindings. The MIDI thread writes only atomics and posts the rest.
#include "app/MainComponent.h"

#include "engine/Hooks.h"
#include "ui/Fader.h"
#include "ui/Palette.h"
#include "ui/Text.h"

namespace vx
{

namespace
{
// 49 stamps enclose 48 intervals, which is two quarter notes at 24 pulses each.
constexpr int kMaxClockStamps = 49;

bool isPad (int pad)
{
    return pad >= 0 && pad < MixerEngine::kNumPads;
}

// Applies one binding of kind 0..3; `value` is the message's 0..1 (a pad's velocity).
void applyBinding (MixerEngine& engine, const MainComponent::MidiBinding& b, float value, bool press)
{
    // Kinds 0 and 1 follow the value continuously, kind 2 acts on a press alone, and kind 3
    // handles press and release. Kind 4 is dealt with by the callers and never changes anything
    // here.
    switch (b.kind)
    {
        case 0:
            // Linear between the two ends: min -12, max 12 and a value of 0.75 give 6.
            if (b.target != nullptr)
                b.target->store (b.min + (b.max - b.min) * value);
            break;
        case 1:
            // The value is taken as a fader position and converted to dB by the fader's own curve,
            // so min and max play no part.
            if (b.target != nullptr)
                b.target->store ((float) faderPosToDb (value));
            break;
        case 2:
            // A controller button that sends 127 and then 0 flips the switch once, since the 0 is
            // not a press.
            if (b.target != nullptr && press)
                b.target->store (b.target->load() >= 0.5f ? 0.0f : 1.0f);
            break;
        case 3:
            if (! isPad (b.extra))
                break;
            if (press)
                engine.padPress (b.extra, value);
            else if (engine.pads[b.extra].mode.load() == 2)
                engine.padStop (b.extra); // a hold pad stops on release
            break;
        default: break;
    }
}
} // namespace

// Clock pulses, a learned pad note and a learned control each end the handling of a message.
// Playing a pad does not: the same note-on goes on to step 4 and can also be learned or fire
// bindings.
void MainComponent::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& m)
{
    // 1. Clock pulses: the tempo of the last 49.
    if (m.isMidiClock())
    {
        // Taken before the lock, so that time spent waiting for it does not shift the stamp.
        const double now = juce::Time::getMillisecondCounterHiRes();
        const juce::ScopedLock sl (midiLock);
        clockStamps.add (now);
        while (clockStamps.size() > kMaxClockStamps)
            clockStamps.remove (0);
        // No tempo is stored until 25 stamps, one full quarter note, have come in.
        if (clockStamps.size() > 24)
        {
            // The average over the whole window evens out jitter in single pulses. If 49 stamps
            // span 1000 ms, the interval is 1000 / 48 = 20.83 ms and the tempo 60000 / (24 *
            // 20.83) = 120 BPM.
            const double interval = (clockStamps.getLast() - clockStamps.getFirst()) / (clockStamps.size() - 1);
            if (interval > 0.0)
                extBpm.store ((float) (60000.0 / (24.0 * interval)));
        }
        return;
    }

    // A note-on with velocity 0 is the usual MIDI form of a note-off. The two flags sort it that
    // way, so it can neither start a pad nor be learned.
    const bool noteOn = m.isNoteOn (false);
    const bool noteOff = m.isNoteOff (true);

    // 2. A pad waiting for its note takes this one.
    if (noteOn && padLearnIndex.load() >= 0)
    {
        // Reads and clears the index in one step, so only one note is taken. The result is checked
        // again because the index may have changed since the test above.
        const int pad = padLearnIndex.exchange (-1);
        if (isPad (pad))
        {
            const int note = m.getNoteNumber();
            engine.pads[pad].note.store (note);
            // Status text and pad display belong to the message thread, so they are posted. The
            // pointer turns null if the component is deleted before the call runs.
            juce::Component::SafePointer<MainComponent> safe (this);
            juce::MessageManager::callAsync ([safe, pad, note] {
                if (safe == nullptr)
                    return;
                safe->setStatus ("PAD " + juce::String (pad + 1) + " <- MIDI " + midiNoteName (note), Col::cyan);
                safe->padLearned (pad);
                notifyChanged();
            });
        }
        return;
    }

    // 3. Pads by their notes, on any channel; a hold pad stops at its note-off.
    if (noteOn || noteOff)
        for (int p = 0; p < MixerEngine::kNumPads; ++p)
            if (engine.pads[p].note.load() == m.getNoteNumber())
            {
                // The loop does not stop at the first match: pads that share a note all respond.
                if (noteOn)
                    engine.padPress (p, m.getVelocity() / 127.0f);
                else if (engine.pads[p].mode.load() == 2)
                    engine.padStop (p);
            }

    // 4. Only control changes and note-ons bind.
    if (! m.isController() && ! noteOn)
        return;
    const int ch = m.getChannel();
    const int num = noteOn ? m.getNoteNumber() : m.getControllerNumber();
    // For a bound control a note counts as full value however softly it is played; its velocity is
    // kept separately and goes to pads alone.
    const float value = noteOn ? 1.0f : m.getControllerValue() / 127.0f;
    const float padVelocity = noteOn ? m.getVelocity() / 127.0f : value;
    // A controller is pressed from the middle upwards: 64 / 127 = 0.504 counts, 63 / 127 = 0.496
    // does not.
    const bool press = noteOn || value >= 0.5f;

    // Held to the end of the method, so the table cannot change while it is being searched.
    const juce::ScopedLock sl (midiLock);
    if (pendingLearn.has_value())
    {
        // 5. Learning: one binding per address and per control.
        auto b = *pendingLearn;
        pendingLearn.reset();
        b.ch = ch;
        b.num = num;
        b.note = noteOn;
        // Drops whatever this address drove before and any earlier address of this control. Pads
        // and actions are told apart by `extra`. The second test ignores the channel, so a key
        // binding of the same control goes as well.
        std::erase_if (bindings, [&] (const MidiBinding& o) {
            return (o.ch == b.ch && o.num == b.num && o.note == b.note)
                   || (o.target == b.target && o.kind == b.kind && o.extra == b.extra);
        });
        bindings.push_back (b);
        const auto address = juce::String (noteOn ? "Note " : "CC ") + juce::String (num) + " ch" + juce::String (ch);
        juce::Component::SafePointer<MainComponent> safe (this);
        juce::MessageManager::callAsync ([safe, label = b.label, address] {
            if (safe == nullptr)
                return;
            safe->setStatus ("MIDI: " + label + " -> " + address + T ("  (sentuh kontrol lain untuk mapping berikutnya)"),
                             Col::cyan);
            notifyChanged();
        });
        return;
    }

    // 6. Every binding of this address, in table order.
    for (const auto& b : bindings)
    {
        // The note flag is part of the address: note 20 and CC 20 on one channel are different
        // bindings.
        if (b.ch != ch || b.num != num || b.note != noteOn)
            continue;
        if (b.kind == 4)
        {
            if (press)
            {
                juce::Component::SafePointer<MainComponent> safe (this);
                juce::MessageManager::callAsync ([safe, action = b.extra] {
                    if (safe != nullptr)
                        safe->performAction (action);
                });
            }
        }
        else
        {
            // Pads get the played velocity, other kinds the control value.
            applyBinding (engine, b, b.kind == 3 ? padVelocity : value, press);
        }
        // An atomic flag is enough to report the change from the MIDI thread without calling into
        // the interface.
        modelChangedFlag.store (true);
    }
}

// Arms a learn for one control. The next bindable MIDI message or key press completes it, Escape
// cancels it, and another offer before that replaces it.
void MainComponent::offerToLearn (std::atomic<float>* target, float min, float max, int kind, int extra,
                                  const juce::String& label)
{
    {
        const juce::ScopedLock sl (midiLock);
        MidiBinding b;
        // A placeholder: the MIDI handler puts in the real channel, the key handler -1.
        b.ch = 0;
        b.target = target;
        b.min = min;
        b.max = max;
        b.kind = kind;
        b.extra = extra;
        b.label = label;
        pendingLearn = b;
    }
    setStatus ("MIDI LEARN: \"" + label + T ("\" dipilih - sekarang gerakkan kontrol di MIDI controller..."), Col::cyan);
}

// Call this after the button's onClick is set. The present handler is copied into the new one, so
// assigning onClick later would remove the learning step.
void MainComponent::wrapLearn (juce::Button& button, int action)
{
    auto kept = button.onClick;
    juce::Component::SafePointer<juce::Button> safeButton (&button);
    button.onClick = [safeButton, kept, action] {
        const auto label = T (actionName (action));
        // True means the click was taken for learning, and the button's own handler is then
        // skipped. An action has no target value, so it is identified by `extra` alone.
        if (midiLearn().offer (nullptr, 0.0f, 1.0f, MidiLearn::Action, action, label))
        {
            // The learning click changes nothing.
            if (safeButton != nullptr && safeButton->getClickingTogglesState())
                safeButton->setToggleState (! safeButton->getToggleState(), juce::dontSendNotification);
            return;
        }
        // A button without a handler leaves this empty, and calling an empty std::function throws.
        if (kept)
            kept();
    };
}

int MainComponent::keyCode (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    // The command flag is set only where Command is a key of its own; where it is the same as
    // Ctrl, bit 2 already stands for it.
    const int flags = (mods.isShiftDown() ? 1 : 0) | (mods.isCtrlDown() ? 2 : 0) | (mods.isAltDown() ? 4 : 0)
                      | (mods.isCommandDown() && ! mods.isCtrlDown() ? 8 : 0);
    // The key code fills the low 16 bits and the modifiers the four above: Shift and Ctrl with key
    // code 0x5A give 0x3005A. Bindings thus match only with exactly the same modifiers.
    return (key.getKeyCode() & 0xffff) | ((flags & 15) << 16);
}

bool MainComponent::handleKeyBinding (const juce::KeyPress& key)
{
    const int code = keyCode (key);
    bool used = false;
    std::vector<int> actions;
    {
        const juce::ScopedLock sl (midiLock);
        if (pendingLearn.has_value())
        {
            // Compared by key code alone, so Escape cancels with any modifiers held and can never
            // be learned itself.
            if (key.getKeyCode() == juce::KeyPress::escapeKey)
            {
                pendingLearn.reset(); // nothing learned
                return true;
            }
            auto b = *pendingLearn;
            pendingLearn.reset();
            b.ch = -1;
            b.num = code;
            b.note = false;
            // Only key bindings (channel -1) are replaced, so a control keeps its MIDI address
            // when it also gets a key.
            std::erase_if (bindings, [&] (const MidiBinding& o) {
                return o.ch == -1 && (o.num == code || (o.target == b.target && o.kind == b.kind && o.extra == b.extra));
            });
            bindings.push_back (b);
            juce::Component::SafePointer<MainComponent> safe (this);
            juce::MessageManager::callAsync ([safe, text = key.getTextDescription(), label = b.label] {
                if (safe == nullptr)
                    return;
                safe->setStatus ("KEY LEARN: [" + text + "] -> " + label, Col::cyan);
                notifyChanged();
            });
            return true;
        }

        for (const auto& b : bindings)
        {
            if (b.ch != -1 || b.num != code)
                continue;
            used = true;
            modelChangedFlag.store (true);
            switch (b.kind)
            {
                case 0:
                case 1:
                    // A key has no position to give, so each press jumps to the far end: with a
                    // range of 0 to 1, 0.3 goes to 1 and the next press goes back to 0.
                    if (b.target != nullptr)
                        b.target->store (b.target->load() < (b.min + b.max) / 2.0f ? b.max : b.min);
                    break;
                case 2:
                    if (b.target != nullptr)
                        b.target->store (b.target->load() >= 0.5f ? 0.0f : 1.0f);
                    break;
                case 3:
                    // A key carries no velocity, so the pad plays at full level.
                    if (isPad (b.extra))
                        engine.padPress (b.extra, 1.0f);
                    break;
                // Gathered here and posted once the lock is free, so no action runs while the
                // table is held.
                case 4: actions.push_back (b.extra); break;
                default: break;
            }
        }
    }
    juce::Component::SafePointer<MainComponent> safe (this);
    for (int action : actions)
        juce::MessageManager::callAsync ([safe, action] {
            if (safe != nullptr)
                safe->performAction (action);
        });
    return used;
}

bool MainComponent::keyPressed (const juce::KeyPress& key)
{
    // A bound key fires instead of any shortcut of the same key.
    return handleKeyBinding (key) || padKeyPressed (key);
}

void MainComponent::enableMidiInputs()
{
    for (const auto& device : juce::MidiInput::getAvailableDevices())
        if (! deviceManager.isMidiInputDeviceEnabled (device.identifier))
            deviceManager.setMidiInputDeviceEnabled (device.identifier, true);
    // Removed before it is added again, so calling this repeatedly leaves one registration and no
    // message is handled twice.
    deviceManager.removeMidiInputDeviceCallback ({}, this);
    setClockMode (0);
    deviceManager.addMidiInputDeviceCallback ({}, this);
}

} // namespace vx
