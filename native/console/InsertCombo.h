#pragma once
// The insert type box shared by the strips' insert rows and the master section's inserts.

#include <juce_gui_basics/juce_gui_basics.h>

namespace vx
{

// Item ids of an insert type box beside the catalogue's type + 1.
inline constexpr int kInsertChoosePluginId = 100;

// Clears `box` without notification and fills it: id 1 `emptyText`, id 17 the favourite (shown
// again in its category), one submenu per catalogue category (id = type + 1 for types 8..54),
// the quick types 1..6 (ids 2..7), a separator and id 100 to choose a hosted plug-in. The
// plug-in type 7 has no item of its own.
void fillInsertCombo (juce::ComboBox& box, const juce::String& emptyText);

} // namespace vx
