// The insert tab's rows (one per active slot, in processing order) and the send tab's rows.
// Rows hold no state beyond their controls; every handler names its slot or send by index.
#include "console/ChannelStrip.h"

#include "console/InsertCombo.h"
#include "effects/Effect.h"
#include "engine/Hooks.h"
#include "ui/Look.h"
#include "ui/Palette.h"
#include "ui/Text.h"

namespace vx
{

namespace
{
// Four fixed processors plus eight insert slots, the most that the count buttons of the insert tab
// allow.
constexpr int kOrderSize = 12;
constexpr int kFirstSlotEntry = 4; // insertOrder entries 0..3 are the gate, EQ, comp and de-esser

// Tells whether an order entry is an insert slot in use. With three active slots, entries 4, 5 and
// 6 qualify, while 3 is a fixed processor and 7 an unused slot.
bool isActiveSlot (int entry, int numActive) noexcept
{
    return entry >= kFirstSlotEntry && entry - kFirstSlotEntry < numActive;
}

// Shared setup for the amount and send level bars: whole steps from 0 to 100 and no text box. Call
// it before setValue(), because a slider limits values to the range it has at that moment.
void setUpBar (juce::Slider& s, juce::Colour track)
{
    s.setSliderStyle (juce::Slider::LinearBar);
    s.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    s.setRange (0.0, 100.0, 1.0);
    s.setColour (juce::Slider::trackColourId, track);
}
} // namespace

//==============================================================================
ChannelStrip::InsertRow::InsertRow()
{
    label.setVisible (false);
}

ChannelStrip::InsertRow::~InsertRow() = default;

// Takes fixed widths from both ends and gives the rest to the type box. A 150 px row loses 26 for
// the arrows, 17 for the bypass button, 26 for the amount bar and 6 for gaps, leaving 75; with an
// edit button the box gets 83. Rows without a type box give the space to the label.
void ChannelStrip::InsertRow::resized()
{
    auto area = getLocalBounds();
    const int h = getHeight();
    for (auto* arrow : { &upButton, &downButton })
    {
        const auto slice = area.removeFromLeft (juce::jmin (area.getWidth(), 13));
        arrow->setBounds (slice.getX() + 2, slice.getY() + 3, juce::jmax (0, slice.getWidth() - 4), juce::jmax (0, h - 6));
    }
    area.removeFromLeft (2);
    bypassButton.setBounds (area.removeFromRight (17));
    if (! hasTypeBox)
    {
        label.setBounds (area);
        return;
    }
    area.removeFromRight (2);
    auto& right = hasEdit ? static_cast<juce::Component&> (editButton) : amountSlider;
    const auto slice = area.removeFromRight (hasEdit ? 18 : 26);
    right.setBounds (slice.getX(), 3, slice.getWidth(), juce::jmax (0, h - 6));
    area.removeFromRight (2);
    typeBox.setBounds (area);
}

ChannelStrip::SendRow::SendRow() = default;
ChannelStrip::SendRow::~SendRow() = default;

// The destination takes half the row, at most 62 px, and the two flags 16 px each from the right.
// The level bar fills the middle: in a 150 px row it runs from 64 to 114, 4 px short of the pre
// button.
void ChannelStrip::SendRow::resized()
{
    const int w = getWidth(), h = getHeight();
    auto area = getLocalBounds();
    const int destWidth = juce::jmin (w / 2, 62);
    destBox.setBounds (area.removeFromLeft (destWidth));
    muteButton.setBounds (area.removeFromRight (16));
    preButton.setBounds (area.removeFromRight (16));
    levelSlider.setBounds (destWidth + 2, 3, juce::jmax (0, preButton.getX() - destWidth - 2 - 4), juce::jmax (0, h - 6));
}

//==============================================================================
void ChannelStrip::buildInsertRows()
{
    const int n = channel().params.whole (ch::numInserts);
    std::vector<int> positions;
    for (int p = 0; p < kOrderSize; ++p)
        if (isActiveSlot (channel().insertOrder[p].load(), n))
            positions.push_back (p);

    const int rows = (int) positions.size();
    for (int r = 0; r < rows; ++r)
        addInsertRow (positions[(size_t) r], channel().insertOrder[positions[(size_t) r]].load() - kFirstSlotEntry,
                      r == 0, r == rows - 1);

    addCountButtons (ch::numInserts, 8, "INSERT");
}

// Builds one row. position is the place in insertOrder and is used only for moves; s is the slot
// number and is used for everything else. They differ as soon as inserts have been reordered, so
// they must not be mixed up.
void ChannelStrip::addInsertRow (int position, int s, bool first, bool last)
{
    auto& slot = channel().inserts[s];
    const int type = slot.type.load();
    auto* row = new InsertRow();

    row->upButton.setEnabled (! first);
    row->downButton.setEnabled (! last);
    // Moves, the on/off switch and the type box rebuild the tab, which deletes the row and its
    // handlers: each works from locals and touches nothing of the row afterwards.
    row->upButton.onClick = [this, position] {
        auto* strip = this;
        const int at = position;
        strip->moveInsert (at, -1);
    };
    row->downButton.onClick = [this, position] {
        auto* strip = this;
        const int at = position;
        strip->moveInsert (at, +1);
    };

    fillInsertCombo (row->typeBox, "slot " + juce::String (s + 1) + ": empty");
    // A loaded plugin shows its own name, which is not a menu entry. Otherwise ids are the type
    // plus one, because an id of 0 means no selection in a combo box.
    if (type == 7 && slot.plugin != nullptr)
        row->typeBox.setText (slot.pluginName, juce::dontSendNotification);
    else
        row->typeBox.setSelectedId (type + 1, juce::dontSendNotification);
    auto* box = &row->typeBox;
    row->typeBox.onChange = [this, s, box] {
        auto* strip = this;
        const int slotIndex = s;
        const int id = box->getSelectedId();
        strip->insertTypeChosen (slotIndex, id);
    };

    // An empty slot is shown as off even if its on flag is set.
    row->bypassButton.setToggleState (slot.on.load() && type != 0, juce::dontSendNotification);
    row->bypassButton.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff1c9b52));
    row->bypassButton.onClick = [this, s] {
        auto* strip = this;
        auto& target = strip->channel().inserts[s];
        target.on = ! target.on.load();
        notifyChanged();
        strip->buildTab();
    };

    // The type decides the control at the right: plugins (7) and effects (8 and up) get an edit
    // button, lower types an amount bar. hasEdit must be set before the row is laid out, as
    // resized() places only the control it selects.
    if (type == 7)
    {
        row->hasEdit = true;
        row->editButton.onClick = [this, s] {
            if (onEditPlugin)
                onEditPlugin (*this, s);
        };
        row->editButton.setTooltip (T ("Buka editor ") + slot.pluginName);
    }
    else if (type >= 8)
    {
        row->hasEdit = true;
        row->editButton.onClick = [this, s] {
            if (onEditEffect)
                onEditEffect (*this, s);
        };
        row->editButton.setTooltip (T ("Buka editor ") + fxRow (type).name);
        row->typeBox.setTooltip (T (fxRow (type).description));
    }
    else
    {
        setUpBar (row->amountSlider, Col::amber.withAlpha ((juce::uint8) 0xb2));
        // The value is set silently and before the handler is attached, so building the tab
        // doesn't report a change.
        row->amountSlider.setValue (slot.amount.load(), juce::dontSendNotification);
        row->amountSlider.setTooltip ("Amount");
        row->amountSlider.setEnabled (type != 0);
        auto* slider = &row->amountSlider;
        row->amountSlider.onValueChange = [this, s, slider] {
            channel().inserts[s].amount = (float) slider->getValue();
            notifyChanged();
        };
    }
    row->editButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff5a2fd6));
    row->editButton.setColour (juce::TextButton::textColourOffId, juce::Colours::white);

    for (juce::Component* c : { static_cast<juce::Component*> (&row->upButton), static_cast<juce::Component*> (&row->downButton),
                                static_cast<juce::Component*> (&row->bypassButton), static_cast<juce::Component*> (&row->typeBox) })
        row->addAndMakeVisible (c);
    // Only the control chosen by hasEdit is visible. The other one and the label are added hidden.
    row->addAndMakeVisible (row->hasEdit ? static_cast<juce::Component&> (row->editButton) : row->amountSlider);
    row->addChildComponent (row->label);
    if (! row->hasEdit)
        row->addChildComponent (row->editButton);
    else
        row->addChildComponent (row->amountSlider);

    rackContent.addAndMakeVisible (row);
    insertRows.add (row);
    tabComps.add (row);
}

// Applies a choice from a type box. Picking the plugin entry only asks the host through its
// callback and leaves the slot as it is. Ids below 1 mean nothing is selected and are ignored.
void ChannelStrip::insertTypeChosen (int s, int id)
{
    if (id == kInsertChoosePluginId)
    {
        if (onChoosePlugin)
            onChoosePlugin (*this, s);
        return;
    }
    if (id < 1)
        return;
    auto& slot = channel().inserts[s];
    // A loaded plugin is handed back before the type changes, while the slot still holds it.
    if (slot.plugin != nullptr && onReleasePlugin)
        onReleasePlugin (*this, s);
    // Menu ids are one above the type, so id 9 sets type 8, the first effect with an editor. The
    // editor is opened only after the tab has been rebuilt.
    engine.setInsertType (slot, id - 1, true);
    notifyChanged();
    buildTab();
    // Choosing an effect opens its editor at once.
    if (id >= 9 && onEditEffect)
        onEditEffect (*this, s);
}

// Moves an insert past its nearest active neighbour by swapping the two entries. Fixed processors
// and unused slots in between are skipped and keep their places: with two active slots, moving the
// last of 4, 1, 5 up gives 5, 1, 4. Without a neighbour in that direction nothing changes. A
// direction of 0 is refused because the loop would never advance.
void ChannelStrip::moveInsert (int position, int direction)
{
    if (position < 0 || position >= kOrderSize || direction == 0)
        return;
    auto& order = channel().insertOrder;
    const int n = channel().params.whole (ch::numInserts);
    for (int idx = position + direction; idx >= 0 && idx < kOrderSize; idx += direction)
    {
        const int entry = order[idx].load();
        if (isActiveSlot (entry, n))
        {
            engine.swapInsertOrder (channel(), idx, position);
            notifyChanged();
            buildTab();
            return;
        }
    }
}

//==============================================================================
void ChannelStrip::buildSendRows()
{
    const bool fxReturn = busKind >= 2;
    auto* heading = new juce::Label();
    heading->setText (fxReturn ? "SEND (return: MON saja)" : "SENDS  (P = pre-fader, M = mute)",
                      juce::dontSendNotification);
    heading->setFont (mono (kSmallestText, true));
    heading->setColour (juce::Label::textColourId, Col::violet);
    heading->setJustificationType (juce::Justification::centredLeft);
    tabComps.add (heading);
    rackContent.addAndMakeVisible (heading);

    // The count is limited to the eight sends the tab offers before it is used as a loop bound.
    const int n = juce::jlimit (0, 8, channel().params.whole (ch::numSends));
    for (int k = 0; k < n; ++k)
        addSendRow (k);

    addCountButtons (ch::numSends, 8, "SEND");

    auto* mon = new Knob ("MON (HP)", param (ch::monSend), 0.0f, 100.0f, 0.0f, fmt::pct, juce::Colour (0xff7ee0a8),
                          false, 1.0f);
    // The knob goes into tabKnobs as well as tabComps, unlike the heading, which is only a general
    // tab component.
    tabComps.add (mon);
    tabKnobs.add (mon);
    rackContent.addAndMakeVisible (mon);
}

// Builds one send row whose handlers write straight to the parameters. A destination value is the
// combo id minus one. On a bus strip some targets are greyed out: a group bus loses 5 and 6, a
// return loses 1 to 6, so it can't feed a return or a group.
void ChannelStrip::addSendRow (int k)
{
    static const juce::uint32 tracks[4] = { 0xffa881ff, 0xff2ec5ff, 0xff2cc46a, 0xffff9f43 };
    auto& p = channel().params;
    auto* row = new SendRow();

    for (int i = 0; i < 8; ++i)
        row->destBox.addItem (kSendDestNames[i], i + 1);
    // Destinations 1..4 are the effect returns, 5 and 6 the group buses.
    if (busKind >= 0)
        for (int i = busKind <= 1 ? 5 : 1; i <= 6; ++i)
            row->destBox.setItemEnabled (i + 1, false);
    row->destBox.setSelectedId (p.whole (ch::sendDest (k)) + 1, juce::dontSendNotification);
    auto* box = &row->destBox;
    row->destBox.onChange = [this, k, box] {
        channel().params.setClamped (ch::sendDest (k), (float) (box->getSelectedId() - 1));
        notifyChanged();
        // The send lamp on the faceplate depends on the destination too, so the strip is redrawn.
        repaint();
    };

    // There are four track colours, so the fifth send starts again with the first.
    setUpBar (row->levelSlider, juce::Colour (tracks[k % 4]).withAlpha ((juce::uint8) 0xbf));
    row->levelSlider.setDoubleClickReturnValue (true, 0.0, juce::ModifierKeys::altModifier);
    row->levelSlider.setValue (p.get (ch::sendLevel (k)), juce::dontSendNotification);
    auto* slider = &row->levelSlider;
    row->levelSlider.onValueChange = [this, k, slider] {
        // The old state must be read before the new level is stored, or the comparison at the end
        // would find no change. Dragging between two levels above zero therefore causes no
        // faceplate repaint.
        auto& params = channel().params;
        const bool wasSending = params.get (ch::sendLevel (k)) > 0.0f;
        params.setClamped (ch::sendLevel (k), (float) slider->getValue());
        slider->setTooltip (juce::String (juce::roundToInt (slider->getValue())) + "%");
        notifyChanged();
        // The send lamp follows a level that leaves or reaches zero at once.
        if (wasSending != (params.get (ch::sendLevel (k)) > 0.0f))
            repaint (lampArea());
    };
    // Starting a drag offers this level to MIDI learn with its range of 0 to 100. Sends are
    // numbered from 1 in the name, so k = 0 is "SEND 1".
    row->levelSlider.onDragStart = [this, k] {
        midiLearn().offer (&param (ch::sendLevel (k)), 0.0f, 100.0f, MidiLearn::Continuous, 0,
                           "SEND " + juce::String (k + 1));
    };

    const std::tuple<juce::TextButton*, int, juce::uint32> flags[] = {
        { &row->preButton, ch::sendPre (k), 0xff6a3fe0 }, { &row->muteButton, ch::sendMute (k), 0xffc42a20 }
    };
    for (const auto& [button, flagRow, onColour] : flags)
    {
        button->setColour (juce::TextButton::buttonOnColourId, juce::Colour (onColour));
        button->setToggleState (p.on (flagRow), juce::dontSendNotification);
        // Plain copies are made because structured bindings can't be portably captured by a
        // lambda. Each handler also needs its own row and button, not those of a later pass.
        const int r = flagRow;
        auto* b = button;
        button->onClick = [this, r, b] {
            auto& params = channel().params;
            params.setClamped (r, params.on (r) ? 0.0f : 1.0f);
            // The button shows what the parameter holds after the write rather than toggling
            // itself, so the two can't drift apart.
            b->setToggleState (params.on (r), juce::dontSendNotification);
            notifyChanged();
        };
        row->addAndMakeVisible (button);
    }
    row->addAndMakeVisible (row->destBox);
    row->addAndMakeVisible (row->levelSlider);

    rackContent.addAndMakeVisible (row);
    sendRows.add (row);
    tabComps.add (row);
}

} // namespace vx
