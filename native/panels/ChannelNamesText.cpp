// The custom channel names as text: one "IN k = name" or "OUT k = name" line per channel, "#"
// starting a comment.
#include "panels/PrefsPanel.h"

#include "session/Prefs.h"

namespace vx
{

namespace
{
// Bounds how far a typed channel number can make parseNames grow a list.
constexpr int kMaxChannel = 64;

void addLines (juce::StringArray& lines, const char* prefix, const juce::StringArray& custom,
               const juce::StringArray& device)
{
    // Runs to the longer list; a StringArray gives an empty string for an index past its end.
    for (int i = 1; i <= juce::jmax (custom.size(), device.size()); ++i)
    {
        auto line = juce::String (prefix) + juce::String (i) + " = " + custom[i - 1];
        // The device's name goes behind "#", so parseNames drops it and the channel stays unnamed.
        if (custom[i - 1].isEmpty())
            line += "   # " + device[i - 1];
        lines.add (line);
    }
}
} // namespace

juce::String PrefsPanel::namesText (const juce::StringArray& inNames, const juce::StringArray& outNames,
                                    const juce::StringArray& deviceInputs, const juce::StringArray& deviceOutputs)
{
    juce::StringArray lines;
    addLines (lines, "IN ", inNames, deviceInputs);
    addLines (lines, "OUT ", outNames, deviceOutputs);
    return lines.joinIntoString ("\n");
}

// Rebuilds both lists from the editor's text, so a channel whose line was deleted loses its name.
void PrefsPanel::parseNames()
{
    auto& prefs = Prefs::get();
    prefs.inNames.clear();
    prefs.outNames.clear();

    for (auto line : juce::StringArray::fromLines (names.getText()))
    {
        if (line.containsChar ('#'))
            line = line.upToFirstOccurrenceOf ("#", false, false);
        line = line.trim();
        juce::StringArray* list = nullptr;
        if (line.startsWithIgnoreCase ("IN "))
            list = &prefs.inNames;
        else if (line.startsWithIgnoreCase ("OUT "))
            list = &prefs.outNames;
        else
            continue;

        // Reads the leading digits only: "IN 3 = Kick" gives 3. Text without a number gives 0 and
        // is skipped.
        const int number = line.fromFirstOccurrenceOf (" ", false, false).trimStart().getIntValue();
        if (number < 1 || number > kMaxChannel)
            continue;
        const auto name = line.containsChar ('=') ? line.fromFirstOccurrenceOf ("=", false, false).trim() : juce::String();
        // Fills the gap with empty names: "IN 3 = Kick" on an empty list gives two empty entries,
        // then "Kick". A repeated number keeps its last name.
        while (list->size() < number)
            list->add ({});
        list->set (number - 1, name);
    }

    bool anyName = false;
    for (const auto* list : { &prefs.inNames, &prefs.outNames })
        for (const auto& n : *list)
            anyName = anyName || n.isNotEmpty();
    // One custom name is enough to stop following the hardware; with none, the setting stays as it
    // was.
    if (anyName)
    {
        prefs.namesFollowHardware = false;
        followToggle.setToggleState (false, juce::dontSendNotification);
    }
    // Saved first, so the callback runs with the new names already stored.
    prefs.save();
    call (onNamesChanged);
}

} // namespace vx
