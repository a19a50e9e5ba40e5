// Every control of a strip and of the master panel, pressed, turned, dragged or chosen with
// real pointer and key events through its window's peer, changes exactly the parameter it is
// for and no other: a button that writes the wrong parameter shows here, whatever it reads.
#include "console/ChannelStripFixture.h"
#include "console/MasterPanel.h"
#include "support/MessagePump.h"

#include <cmath>
#include <functional>
#include <set>

using namespace vx;

namespace
{
// Every user parameter of the engine under a readable name, read in one go.
struct ParamSet
{
    // The order is fixed at construction, and read returns its values in the same order, so an
    // index in one stands for the same parameter in the other.
    std::vector<std::pair<juce::String, std::function<float()>>> all;

    // The readers hold references into the engine, so it must stay alive and in place for as long
    // as this set is used.
    explicit ParamSet (MixerEngine& e)
    {
        // The index i picks both the name from the definitions and the value from the store, so
        // the two must be in the same order. Channel 0 with the key "gain" becomes "ch1.gain".
        const auto block = [this] (const juce::String& where, auto& params, const ParamDef* defs, int n)
        {
            for (int i = 0; i < n; ++i)
                all.push_back ({ where + "." + defs[i].key, [&params, i] { return params.get (i); } });
        };
        // Names count channels and slots from one while the engine counts from zero: inserts[0] of
        // channel(0) is "ch1.slot1". The cases below must spell them in the same way.
        for (int c = 0; c < 8; ++c)
        {
            auto& chan = e.channel (c);
            const juce::String where = "ch" + juce::String (c + 1);
            block (where, chan.params, chDefs, kNumChannelParams);
            for (int s = 0; s < MixerEngine::kNumInserts; ++s)
                insert (where + ".slot" + juce::String (s + 1), chan.inserts[s]);
        }
        for (int s = 0; s < 2; ++s)
            insert ("master.slot" + juce::String (s + 1), e.masterInserts[s]);
        // The bus tests build their expected names with the same busName call, so the prefixes
        // match whatever text it returns.
        for (int b = 0; b < MixerEngine::kNumBuses; ++b)
            block (MixerEngine::busName (b), e.bus (b).params, chDefs, kNumChannelParams);
        block ("master", e.masterRack, masterDefs, kNumMasterParams);
        block ("fx", e.fxRack, fxDefs, kNumFxParams);
    }

    // The lambdas capture slot by reference. That refers to the engine's slot and not to this
    // function's parameter, so the readers stay valid after the return. Type and switch are turned
    // into floats so that one vector can hold every value.
    void insert (const juce::String& at, MixerEngine::InsertSlot& slot)
    {
        all.push_back ({ at + ".type", [&slot] { return (float) slot.type.load(); } });
        all.push_back ({ at + ".amount", [&slot] { return slot.amount.load(); } });
        all.push_back ({ at + ".on", [&slot] { return slot.on.load() ? 1.0f : 0.0f; } });
        // The counter is captured by value; by reference, the readers would be left with a dead
        // loop variable.
        for (int k = 0; k < kFxSlotParams; ++k)
            all.push_back ({ at + ".p" + juce::String (k), [&slot, k] { return slot.params[k].load(); } });
    }

    // Everything of one insert slot: choosing its type sets its parameters to the type's own.
    static std::set<juce::String> slot (const juce::String& at)
    {
        // The spelling has to follow insert above, since the sets are compared by name.
        std::set<juce::String> names { at + ".type", at + ".amount", at + ".on" };
        for (int k = 0; k < kFxSlotParams; ++k)
            names.insert (at + ".p" + juce::String (k));
        return names;
    }

    std::vector<float> read() const
    {
        std::vector<float> values;
        for (const auto& p : all)
            values.push_back (p.second());
        return values;
    }

    // Values are compared exactly, without a tolerance, so that the smallest stray write is found.
    // NaN differs even from itself, so a parameter that is NaN in both readings is left out
    // explicitly; otherwise it would be reported after every gesture.
    std::set<juce::String> changedSince (const std::vector<float>& before) const
    {
        std::set<juce::String> changed;
        const auto now = read();
        for (size_t i = 0; i < now.size(); ++i)
            if (now[i] != before[i] && ! (std::isnan (now[i]) && std::isnan (before[i])))
                changed.insert (all[i].first);
        return changed;
    }
};

// The set is sorted, so the names in a failure message come in a stable order.
std::string join (const std::set<juce::String>& names)
{
    juce::StringArray list;
    for (const auto& n : names)
        list.add (n);
    return list.joinIntoString (", ").toStdString();
}

// The gestures, with real events through the peer of the window the control is in.
struct Hand
{
    vxtest::PeerMouse mouse;
    explicit Hand (juce::Component& window) : mouse (window) {}

    // Turns a point inside a control into the coordinates of the window's top component, in which
    // the mouse calls are made.
    juce::Point<float> at (juce::Component& c, juce::Point<float> local) const
    {
        return mouse.top.getLocalPoint (&c, local);
    }

    // Messages are run after the click so that reactions deferred to the message loop have
    // happened before the parameters are read again.
    void press (juce::Component& c)
    {
        mouse.click (mouse.centreOf (c));
        vxtest::pumpMessages();
    }

    // Around the centre, from twelve o'clock, a fifth of the travel away from the nearer end.
    void turn (juce::Slider& knob)
    {
        const auto centre = knob.getLocalBounds().toFloat().getCentre();
        // The drag runs on a circle at 0.35 of the shorter side, inside the knob but away from its
        // centre, where a position has no angle.
        const float r = (float) juce::jmin (knob.getWidth(), knob.getHeight()) * 0.35f;
        // A knob past the middle of its range is turned back and the others forward, so that a
        // value at or near an end still has room to change.
        const double sign = knob.valueToProportionOfLength (knob.getValue()) > 0.5 ? -1.0 : 1.0;
        const auto point = [&] (double turn)
        {
            // A turn of 0 gives 2 pi, which is twelve o'clock. With sign 1 a turn of 0.2 gives 2.3
            // pi, 54 degrees clockwise from there; with sign -1 it gives 1.7 pi, as far the other
            // way.
            const double a = juce::MathConstants<double>::pi * (2.0 + 1.5 * turn * sign);
            return at (knob, { centre.x + r * (float) std::sin (a), centre.y - r * (float) std::cos (a) });
        };
        mouse.move (point (0.0));
        mouse.down (point (0.0));
        // Eight steps of 0.025 follow the arc and end at 0.2, the point where the button is
        // released.
        for (int i = 1; i <= 8; ++i)
            mouse.drag (point (0.025 * i));
        mouse.up (point (0.2));
        vxtest::pumpMessages();
    }

    // Along a linear slider's track, from a fifth to three fifths of its length.
    void slide (juce::Slider& s)
    {
        const bool across = s.isHorizontal();
        // The look and feel's own layout gives the track, so the points fall on the travel and not
        // on a text box or margin that belongs to the slider.
        const auto track = s.getLookAndFeel().getSliderLayout (s).sliderBounds.toFloat();
        const auto point = [&] (float f)
        {
            // A vertical track is measured from its bottom because y grows downwards. With the
            // bottom at 110 and a height of 100, the drag runs from y 90 at 0.2 to y 50 at 0.6.
            return at (s, across ? juce::Point<float> (track.getX() + track.getWidth() * f, track.getCentreY())
                                 : juce::Point<float> (track.getCentreX(), track.getBottom() - track.getHeight() * f));
        };
        mouse.move (point (0.2f));
        mouse.down (point (0.2f));
        for (int i = 1; i <= 4; ++i)
            mouse.drag (point (0.2f + 0.1f * (float) i));
        mouse.up (point (0.6f));
        vxtest::pumpMessages();
    }

    // Opens the list with a click and takes the item below the current one with the keys.
    void choose (juce::ComboBox& box)
    {
        auto& desktop = juce::Desktop::getInstance();
        // The open list is a desktop window of its own, so a rise in this count shows that it has
        // opened and a return to it that it has closed.
        const int before = desktop.getNumComponents();
        press (box);
        // A failed ASSERT leaves only this function. The caller goes on, and reports as well that
        // the gesture changed nothing.
        ASSERT_TRUE (vxtest::pumpUntil ([&] { return desktop.getNumComponents() > before; }, 2000)) << "no list opened";
        // The list is taken to be the last desktop component, as the newest window is added at the
        // end.
        auto* list = desktop.getComponent (desktop.getNumComponents() - 1);
        // The keys go to the list's own window, with messages run after each so that the highlight
        // has moved before return accepts it. There must be an item below the current one, or
        // nothing new is chosen.
        for (auto key : { juce::KeyPress::downKey, juce::KeyPress::returnKey })
        {
            list->getPeer()->handleKeyPress (juce::KeyPress (key));
            vxtest::pumpFor (30);
        }
        // Waits for the list to go, so that the next gesture starts from a true window count. The
        // pump after it gives the combo box time to deliver its choice, which arrives through the
        // message loop.
        vxtest::pumpUntil ([&] { return desktop.getNumComponents() == before; }, 2000);
        vxtest::pumpFor (30);
    }
};

enum class Gesture { press, turn, slide, choose };

struct Case
{
    juce::String what;
    // Asked only when its case runs. It can therefore find a control that was made after the case
    // was listed, or scroll it into view first.
    std::function<juce::Component*()> control;
    Gesture gesture;
    std::set<juce::String> allowed; // the parameters the control is for; at least one must change
};

// After each gesture `resync` runs, as the main window's timer resyncs the strips after a
// model change (two controls of a strip can share a parameter: HPF).
void run (juce::Component& window, ParamSet& params, const std::vector<Case>& cases,
          const std::function<void()>& resync = nullptr)
{
    // All cases share one hand on one window, and each starts from the state the previous ones
    // left.
    Hand hand (window);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what.toStdString());
        auto* control = c.control();
        // A missing or hidden control ends the whole run, because the later steps would
        // dereference null or send events that cannot reach it.
        ASSERT_NE (control, nullptr);
        ASSERT_TRUE (control->isShowing());
        // Read afresh for each case, so that writes by earlier cases or by a resync are not
        // charged to this one.
        const auto before = params.read();
        switch (c.gesture)
        {
            case Gesture::press: hand.press (*control); break;
            // The casts are not checked: a case must pair turn and slide with a slider, and choose
            // with a combo box.
            case Gesture::turn: hand.turn (*dynamic_cast<juce::Slider*> (control)); break;
            case Gesture::slide: hand.slide (*dynamic_cast<juce::Slider*> (control)); break;
            case Gesture::choose: hand.choose (*dynamic_cast<juce::ComboBox*> (control)); break;
        }
        // Compared before the resync, so that only what the gesture itself wrote is judged.
        const auto changed = params.changedSince (before);
        if (resync)
            resync();
        EXPECT_FALSE (changed.empty()) << "changed nothing";
        // The allowed names are an upper bound: one of them has to change, not all. The output
        // list may touch four routes, but a choice that alters only two of them passes.
        for (const auto& name : changed)
            EXPECT_EQ (c.allowed.count (name), 1u) << "wrote " << name << "; all changed: " << join (changed);
    }
}

struct BindingsTest : vxtest::StripFixture
{
    // Needs the engine to exist already, which holds because the base fixture is constructed
    // before this member.
    ParamSet params { *engine };
};

// The strip's control of a rack position, or of a send or insert row.
template <typename T>
T* at (ChannelStrip& s, int position)
{
    // Gives null when the control at that position is of another type, so callers have to ask for
    // the right one.
    return dynamic_cast<T*> (s.tabComps[position]);
}
} // namespace

TEST_F (BindingsTest, EveryStripControlWritesItsOwnParameter)
{
    // All modules are opened before the strip is built, as the rack cases below reach into each of
    // them.
    ChannelStrip::rackOpen = { true, true, true, true };
    // The first slot gets a type, and the counts below ask for one send and one insert, so that
    // the rows driven later exist and have their controls.
    engine->setInsertType (engine->channel (0).inserts[0], 1, true);
    engine->channel (0).params.setClamped (ch::numSends, 1.0f);
    engine->channel (0).params.setClamped (ch::numInserts, 1.0f);
    auto s = strip (0, -1, 160, ChannelStrip::kDesignHeight + 300);
    vxtest::OnScreen shown (*s);
    // From here this name hides the fixture's strip function. It is a plain pointer for the
    // lambdas to copy, while s keeps the ownership.
    auto* strip = s.get();
    const auto one = [] (const char* key) { return std::set<juce::String> { juce::String ("ch1.") + key }; };
    // For controls that stay the same object through the run; those on a rebuilt tab are looked up
    // at the time of use instead.
    const auto fixed = [] (juce::Component* c) { return [c] { return c; }; };
    // All four are allowed together because one choice in the output list can set one route and
    // clear the others.
    const std::set<juce::String> routing { "ch1.outMaster", "ch1.outGrpA", "ch1.outGrpB", "ch1.directOut" };
    // The input list as the main window fills it: none, pads, player, a mono and a stereo input.
    for (const auto& [text, id] : { std::pair<const char*, int> { "-", 1 }, { "PADS", 2 }, { "PLAYER", 3 },
                                    { "In 1", 100 }, { "In 1-2", 300 } })
        strip->inputCombo.addItem (text, id);
    // Starts on PADS, so the down key reaches PLAYER, id 3. Without a notification, the
    // preselection itself writes nothing.
    strip->inputCombo.setSelectedId (2, juce::dontSendNotification);

    std::vector<Case> cases = {
        { "GAIN", fixed (&strip->gainKnob->slider), Gesture::turn, one ("gain") },
        { "polarity", fixed (strip->polarityToggle.get()), Gesture::press, one ("polarity") },
        { "HPF", fixed (strip->hpfToggle.get()), Gesture::press, one ("hpf") },
        { "M", fixed (strip->muteToggle.get()), Gesture::press, one ("mute") },
        { "S", fixed (strip->soloToggle.get()), Gesture::press, one ("solo") },
        { "SAFE", fixed (strip->safeToggle.get()), Gesture::press, one ("safe") },
        { "R", fixed (strip->recToggle.get()), Gesture::press, one ("recEnable") },
        { "fader", fixed (&strip->fader->slider), Gesture::slide, one ("fader") },
        { "pan", fixed (&strip->pan->slider), Gesture::turn, one ("pan") },
        { "pan mode", fixed (&strip->panModeCombo), Gesture::choose, one ("panMode") },
        { "output", fixed (&strip->outputCombo), Gesture::choose, routing },
        { "input", fixed (&strip->inputCombo), Gesture::choose, { "ch1.inputCh", "ch1.inputStereo" } },
    };
    // The rack console in the order of its table: position, what it is for.
    const std::pair<int, const char*> rack[] = {
        { 0, "compEnabled" },   { 1, "compThreshold" }, { 2, "compRatio" },     { 3, "compAttack" },
        { 4, "compRelease" },   { 5, "compMakeup" },    { 6, "gateEnabled" },   { 7, "gateThreshold" },
        { 8, "gateRange" },     { 9, "gateHold" },      { 10, "gateRelease" },  { 11, "eqEnabled" },
        { 12, "eqHigh" },       { 13, "eqMid" },        { 14, "eqMidFreq" },    { 15, "eqLow" },
        { 16, "hpf" },          { 17, "hpfFreq" },      { 18, "lpf" },          { 19, "lpfFreq" },
        { 20, "deessEnabled" }, { 21, "deessFreq" },    { 22, "deessThreshold" }, { 23, "deessRange" },
    };
    for (const auto& [position, key] : rack)
    {
        // Copied into a plain variable because C++17 does not let a lambda capture a structured
        // binding.
        const int pos = position;
        // The type of the control found at the position decides the gesture: a switch is pressed,
        // and anything else is taken for a console knob and turned by its slider.
        const bool toggle = dynamic_cast<ParamToggle*> (strip->tabComps[pos]) != nullptr;
        cases.push_back ({ "rack " + juce::String (key),
                           [strip, pos, toggle]() -> juce::Component* {
                               // A module low in the body is scrolled into view first.
                               auto* c = strip->tabComps[pos];
                               // Leaves the control 20 pixels below the top edge: one at y 300
                               // scrolls the view to 280, while one at y 12 would give -8 and is
                               // held at 0.
                               strip->rackViewport.setViewPosition (0, juce::jmax (0, c->getY() - 20));
                               return toggle ? c : static_cast<juce::Component*> (&at<ConsoleKnob> (*strip, pos)->slider);
                           },
                           toggle ? Gesture::press : Gesture::turn, one (key) });
    }
    // Without this the rack's HPF switch would still show the state from before the header's HPF
    // was pressed. Its click could then write the value already there and count as no change.
    const auto resync = [strip] { strip->sync(); };
    run (*s, params, cases, resync);

    // The send tab: one send row and the monitor send.
    strip->tab = "fx";
    // The rows belong to the tab, so it has to be rebuilt after the name is set and before
    // anything below looks them up.
    strip->buildTab();
    // Fetches the row on each use and keeps no pointer to it, so a row remade between two cases
    // does no harm.
    const auto send = [strip] { return strip->sendRows[0]; };
    // Send names count from zero, as their keys do, while insert slots count from one: the first
    // send is "send0", the first insert "slot1".
    run (*s, params,
         { { "send destination", [send] { return &send()->destBox; }, Gesture::choose, one ("send0.dest") },
           { "send level", [send] { return &send()->levelSlider; }, Gesture::slide, one ("send0.level") },
           { "send pre", [send] { return &send()->preButton; }, Gesture::press, one ("send0.pre") },
           { "send mute", [send] { return &send()->muteButton; }, Gesture::press, one ("send0.mute") },
           { "MON (HP)", [strip] { return &strip->tabKnobs[0]->slider; }, Gesture::turn, one ("monSend") } },
         resync);

    // The insert tab: the first slot's on switch and amount.
    strip->tab = "ins";
    strip->buildTab();
    const auto row = [strip] { return strip->insertRows[0]; };
    // The bypass button is expected to write the slot's on value, as there is no separate bypass
    // parameter. Choosing a type may change anything in the slot, hence the full set of names.
    run (*s, params,
         { { "insert bypass", [row] { return &row()->bypassButton; }, Gesture::press, { "ch1.slot1.on" } },
           { "insert amount", [row] { return &row()->amountSlider; }, Gesture::slide, { "ch1.slot1.amount" } },
           // Last: another type may replace the amount with an edit button.
           { "insert type", [row] { return &row()->typeBox; }, Gesture::choose, ParamSet::slot ("ch1.slot1") } },
         resync);
}

namespace
{
// Members are built in the order they stand and destroyed in reverse: the home folder is there
// before the engine, and the parameter readers, which refer to the engine, go before it does.
struct MasterBindingsTest : vxtest::HookFixture
{
    vxtest::TempHome home;
    VelmoLook look;
    MixerEngine engine;
    ParamSet params { engine };
    std::unique_ptr<MasterPanel> panel;

    MasterBindingsTest()
    {
        // The look is made the default before the panel exists, so that the panel is built and
        // laid out with it.
        juce::LookAndFeel::setDefaultLookAndFeel (&look);
        panel = std::make_unique<MasterPanel> (engine);
        panel->setSize (340, 1000);
    }
    ~MasterBindingsTest() override
    {
        // The panel goes first, while the look it draws with is still the default; the default is
        // then cleared before the look itself is destroyed.
        panel.reset();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    // Building replaces the body's controls, so pointers taken before it must not be used after
    // it. That is why captioned and nthOf return functions that search when called.
    void show (const juce::String& tab, const juce::String& module = "comp")
    {
        panel->tab = tab;
        panel->rackModule = module;
        panel->build();
        vxtest::pumpMessages();
    }

    // The body's control that carries that caption: a switch's text or a knob's name.
    std::function<juce::Component*()> captioned (const juce::String& caption, int nth = 0)
    {
        return [this, caption, nth]() -> juce::Component* {
            // Depth first through the panel: the duck rows sit in a scrolled list.
            int n = nth;
            // Held in a std::function because a lambda has no name by which to call itself.
            std::function<juce::Component* (juce::Component&)> find = [&] (juce::Component& parent) -> juce::Component* {
                for (auto* c : parent.getChildren())
                {
                    // The count is tested last, so it only falls on a control whose type and
                    // caption match. For nth 2 the first two matches lower it to 0 and the third
                    // is returned. Switches and knobs share the count.
                    if (auto* t = dynamic_cast<ParamToggle*> (c); t != nullptr && t->getButtonText() == caption && n-- == 0)
                        return t;
                    // A knob is found by its label, but its slider is returned, as that is what
                    // the turn gesture drives.
                    if (auto* k = dynamic_cast<Knob*> (c); k != nullptr && k->nameLabel.getText() == caption && n-- == 0)
                        return &k->slider;
                    // Each child is tested before its own children, and the first hit ends the
                    // search, so nth follows the order of the component tree.
                    if (auto* inner = find (*c))
                        return inner;
                }
                return nullptr;
            };
            return find (*panel);
        };
    }

    // Counts only the body's direct entries of type T and does not look inside them. The optional
    // part picks the component to drive, such as the slider within a Fader.
    template <typename T>
    std::function<juce::Component*()> nthOf (int nth, std::function<juce::Component* (T*)> part = nullptr)
    {
        return [this, nth, part]() -> juce::Component* {
            int n = nth;
            for (auto* c : panel->body)
                if (auto* t = dynamic_cast<T*> (c); t != nullptr && n-- == 0)
                    return part ? part (t) : t;
            return nullptr;
        };
    }
};

std::set<juce::String> master (const char* key)
{
    return { juce::String ("master.") + key };
}
} // namespace

TEST_F (MasterBindingsTest, EveryMasterControlWritesItsOwnParameter)
{
    vxtest::OnScreen shown (*panel);
    auto* p = panel.get();
    const auto fixed = [] (juce::Component* c) { return [c] { return c; }; };
    // These controls lie outside the tabs and need no show call. No resync is passed, as no two
    // cases of this list share a parameter.
    run (*panel, params,
         { { "MONO", fixed (p->monoButton.get()), Gesture::press, master ("mono") },
           { "DIM -20", fixed (p->dimButton.get()), Gesture::press, master ("dim") },
           { "master fader", fixed (&p->fader->slider), Gesture::slide, master ("masterFader") },
           { "loudness target", fixed (&p->lufsBox), Gesture::choose, master ("lufsTarget") } });

    struct Module { const char* key; std::vector<std::pair<const char*, const char*>> controls; };
    // Captions repeat between modules, IN in three of them and RELEASE in two, so each module is
    // shown by itself before its controls are searched for by caption.
    const Module modules[] = {
        { "eq", { { "IN", "eqEnabled" }, { "LOW", "eqLow" }, { "LO-MID", "eqLowMid" }, { "HI-MID", "eqHighMid" }, { "AIR", "eqHigh" } } },
        { "comp", { { "ACTIVE", "compBussEnabled" }, { "THRESH", "compThreshold" }, { "RATIO", "compRatio" },
                    { "ATTACK", "compAttack" }, { "RELEASE", "compRelease" }, { "MAKEUP", "compMakeup" } } },
        { "imager", { { "IN", "imagerEnabled" }, { "WIDTH", "stereoWidth" }, { "BASS MONO", "bassMonoFreq" },
                      { "TUBE DRIVE", "warmVintageAnalogDrive" } } },
        { "limiter", { { "IN", "limiterEnabled" }, { "CEILING", "limiterCeiling" }, { "RELEASE", "limiterRelease" } } },
    };
    for (const auto& m : modules)
    {
        show ("rack", m.key);
        std::vector<Case> cases;
        for (const auto& [caption, key] : m.controls)
        {
            // The captions IN and ACTIVE belong to switches, and the other entries of the table
            // are knobs. The juce::String makes this a comparison of text and not of pointers.
            const bool toggle = juce::String (caption) == "IN" || juce::String (caption) == "ACTIVE";
            cases.push_back ({ juce::String (m.key) + " " + caption, captioned (caption), toggle ? Gesture::press : Gesture::turn,
                               master (key) });
        }
        run (*panel, params, cases);
    }

    show ("bus");
    std::vector<Case> bus;
    for (int b = 0; b < MixerEngine::kNumBuses; ++b)
    {
        const juce::String name = MixerEngine::busName (b);
        // The nth M switch and the nth slider are both taken to belong to bus n, so the tab has to
        // list its rows in bus order for these pairs to hold.
        bus.push_back ({ name + " M", captioned ("M", b), Gesture::press, { name + ".mute" } });
        bus.push_back ({ name + " fader", nthOf<juce::Slider> (b), Gesture::slide, { name + ".fader" } });
    }
    run (*panel, params, bus);

    show ("vca");
    std::vector<Case> vca;
    for (int v = 0; v < 4; ++v)
    {
        const juce::String n (v + 1);
        vca.push_back ({ "VCA " + n + " M", captioned ("M", v), Gesture::press, { "master.vca" + n + "Mute" } });
        // The VCA faders sit inside Fader components, where the bus tab has plain sliders in its
        // body, so the slider is reached through the part function.
        vca.push_back ({ "VCA " + n + " fader", nthOf<Fader> (v, [] (Fader* f) -> juce::Component* { return &f->slider; }),
                         Gesture::slide, { "master.vca" + n + "Fader" } });
    }
    run (*panel, params, vca);

    show ("rec");
    run (*panel, params,
         { { "MULTITRACK", captioned ("MULTITRACK"), Gesture::press, master ("multitrack") },
           { "record source", nthOf<juce::ComboBox> (0), Gesture::choose, master ("recSource") } });

    // Done before the tab is shown, so that the first row is built with a type loaded and has its
    // switch and amount. The type case uses the second list, which belongs to the second slot.
    engine.setInsertType (engine.masterInserts[0], 1, true);
    show ("ins");
    run (*panel, params,
         { { "master insert bypass", nthOf<juce::TextButton> (0), Gesture::press, { "master.slot1.on" } },
           { "master insert amount", nthOf<juce::Slider> (0), Gesture::slide, { "master.slot1.amount" } },
           { "master insert type", nthOf<juce::ComboBox> (1), Gesture::choose, ParamSet::slot ("master.slot2") } });

    show ("duck");
    std::vector<Case> duck = { { "duck ON", captioned ("ON"), Gesture::press, master ("duckEnabled") },
                               { "THRESH", captioned ("THRESH"), Gesture::turn, master ("duckThreshold") },
                               { "AMOUNT", captioned ("AMOUNT"), Gesture::turn, master ("duckAmount") },
                               { "ATTACK", captioned ("ATTACK"), Gesture::turn, master ("duckAttack") },
                               { "RELEASE", captioned ("RELEASE"), Gesture::turn, master ("duckRelease") } };
    // The first three channels stand for the rest. Their rows lie inside a scrolled list, which
    // captioned searches and nthOf would not; the nth KEY and TARGET must be those of channel n.
    for (int c = 0; c < 3; ++c)
    {
        const juce::String chan = "ch" + juce::String (c + 1);
        duck.push_back ({ chan + " KEY", captioned ("KEY", c), Gesture::press, { chan + ".duckKey" } });
        duck.push_back ({ chan + " TARGET", captioned ("TARGET", c), Gesture::press, { chan + ".duckTarget" } });
    }
    run (*panel, params, duck);
}
