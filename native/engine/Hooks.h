#pragma once
// Process-wide hooks: controls and engine services reach the main component through these
// without depending on it. Both are empty until the main component installs its handlers.

#include <juce_core/juce_core.h>
#include <atomic>
#include <functional>

namespace vx
{

inline std::function<void()>& onModelChanged()
{
    static std::function<void()> hook;
    return hook;
}

// Marks the project changed; does nothing while no handler is installed.
inline void notifyChanged()
{
    if (auto& hook = onModelChanged())
        hook();
}

struct MidiLearn
{
    // Learn kinds passed to the hook.
    enum Kind { Continuous = 0, FaderDb = 1, Toggle = 2, Pad = 3, Action = 4 };

    std::atomic<bool> active { false };
    std::function<void (std::atomic<float>* target, float min, float max, int kind, int extra,
                        const juce::String& label)> hook;

    // Offers a control to MIDI learn; true when learn took it (the click must do nothing else).
    bool offer (std::atomic<float>* target, float min, float max, int kind, int extra,
                const juce::String& label) const
    {
        if (! active.load() || ! hook)
            return false;
        hook (target, min, max, kind, extra, label);
        return true;
    }
};

inline MidiLearn& midiLearn()
{
    static MidiLearn learn;
    return learn;
}

} // namespace vx
