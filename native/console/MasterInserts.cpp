// The INS tab of the master panel: the two master insert slots, each a type box, a switch and
// either an amount bar (built-in types) or an editor button (plug-in, catalogue effect).
#include "console/InsertCombo.h"
#include "console/MasterPanel.h"

#include "engine/Hooks.h"
#include "ui/Palette.h"

namespace vx
{

namespace
{
// Widths worked out from a narrow panel can go negative: with bw 80, bw - 90 is -10 and becomes 0.
void place (juce::Component& c, int x, int y, int w, int h)
{
    c.setBounds (x, y, juce::jmax (0, w), juce::jmax (0, h));
}
} // namespace

// Each control carries its slot number as a property, because layoutIns() later walks the body and
// knows the controls only by these properties and their class. The heading gets no slot.
void MasterPanel::buildIns()
{
    addLabel ("MASTER INSERTS (setelah imager, sebelum limiter)", Col::amber, 8.5f);

    for (int k = 0; k < 2; ++k)
    {
        auto& slot = engine.masterInserts[k];
        const int type = slot.type.load();

        addLabel ("SLOT " + juce::String (k + 1), Col::muted, 9.0f)->getProperties().set ("slot", k);

        auto* box = addBody (std::make_unique<juce::ComboBox>());
        box->getProperties().set ("slot", k);
        fillInsertCombo (*box, "Empty");
        // A hosted plug-in has no item to select, since type 7 would need id 8, so its name is set
        // as plain text.
        if (type == 7 && slot.plugin != nullptr)
            box->setText (slot.pluginName, juce::dontSendNotification);
        else
            box->setSelectedId (type + 1, juce::dontSendNotification);
        box->onChange = [this, box, k] {
            // The rebuild below deletes this box and this handler with its captures: everything
            // needed afterwards is copied into locals first.
            MasterPanel* const self = this;
            const int index = k;
            const int id = box->getSelectedId();
            auto& s = engine.masterInserts[index];
            // Only the callback runs here; the slot's type is left untouched by this branch.
            if (id == kInsertChoosePluginId)
            {
                if (onChoosePlugin)
                    onChoosePlugin (index);
                return;
            }
            if (id < 1)
                return;
            // The old plug-in goes to the owner while the slot still has its old type. Only then
            // is the new type set, as id 17 giving type 16.
            if (s.plugin != nullptr && onReleasePlugin)
                onReleasePlugin (index);
            engine.setInsertType (s, id - 1, true);
            notifyChanged();
            self->build();
            // Ids from 9 up are types from 8 up, the catalogue effects, whose editor opens at
            // once.
            if (id >= 9 && self->onEditEffect)
                self->onEditEffect (index);
        };

        auto* bypass = addBody (std::make_unique<juce::TextButton> ("B"));
        bypass->getProperties().set ("slot", k);
        bypass->getProperties().set ("bypass", true);
        bypass->setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff1c9b52));
        // Lit means that the slot is on and filled; an empty slot stays dark even if its switch is
        // on.
        bypass->setToggleState (slot.on.load() && type != 0, juce::dontSendNotification);
        bypass->onClick = [this, k] {
            auto& s = engine.masterInserts[k];
            s.on.store (! s.on.load());
            notifyChanged();
            // Must stay last: the rebuild deletes this button together with the running handler
            // and its captures.
            build();
        };

        // Types 0 to 6 get the amount bar, disabled for the empty type 0. All higher types get the
        // editor button instead.
        if (type <= 6)
        {
            auto* amount = addBody (std::make_unique<juce::Slider> (juce::Slider::LinearBar, juce::Slider::NoTextBox));
            amount->getProperties().set ("slot", k);
            amount->setRange (0.0, 100.0, 1.0);
            amount->setColour (juce::Slider::trackColourId, Col::amber.withAlpha ((juce::uint8) 0xb2));
            amount->setValue (slot.amount.load(), juce::dontSendNotification);
            amount->setEnabled (type != 0);
            amount->onValueChange = [this, amount, k] {
                engine.masterInserts[k].amount.store ((float) amount->getValue());
                notifyChanged();
            };
        }
        else
        {
            auto* edit = addBody (std::make_unique<juce::TextButton> ("EDIT"));
            edit->getProperties().set ("slot", k);
            edit->getProperties().set ("edit", true);
            edit->setColour (juce::TextButton::buttonColourId, juce::Colour (0xff5a2fd6));
            edit->setColour (juce::TextButton::textColourOffId, juce::Colours::white);
            // The kind is fixed when the button is made; choosing another type in the box rebuilds
            // the tab and so renews it.
            const bool plugin = type == 7;
            edit->onClick = [this, k, plugin] {
                auto& callback = plugin ? onEditPlugin : onEditEffect;
                if (callback)
                    callback (k);
            };
        }
    }
}

// Each slot takes 48 pixels in two lines. Slot 1's lower line ends at 76 + 48 + 24 + 16 = 164
// below y1, inside the 170 that masterTabHeight() gives this tab.
void MasterPanel::layoutIns (int x1, int y1, int bx, int bw, int)
{
    for (auto* c : body)
    {
        // Tests for presence, not value, since a missing property would also read as slot 0.
        if (! c->getProperties().contains ("slot"))
        {
            place (*c, bx, y1 + 52, bw, 16);
            continue;
        }
        const int y = y1 + 76 + 48 * (int) c->getProperties()["slot"];
        if (dynamic_cast<juce::Label*> (c) != nullptr)
            place (*c, bx, y, 60, 20);
        else if (dynamic_cast<juce::ComboBox*> (c) != nullptr)
            place (*c, x1 + 70, y, bw - 90, 20);
        else if (c->getProperties().contains ("bypass"))
            place (*c, bx + bw - 24, y, 24, 20);
        else
            place (*c, x1 + 70, y + 24, bw - 90, 16);
    }
}

} // namespace vx
