/*
 * Stacks three collapsible sections of master controls (level and loudness, a tabbed processing
 * area, the fader with its gain-reduction bars) or shows a narrow strip when minimised. Choosing a
 * tab runs build(), which discards the old tab body, lets the tab's build function fill a new one
 * and ends in resized(), which calls the matching layout function. layoutVisibility() decides what
 * shows from the minimised flag, the open flags and the tab. Controls are bound to the engine's
 * own parameters, and sync() brings the toggles, knobs and faders up to date after changes made
 * elsewhere.
 */
#include "console/MasterPanel.h"

#include "engine/Hooks.h"
#include "engine/Presets.h"
#include "ui/Look.h"
#include "ui/Palette.h"

#include <cmath>

namespace vx
{

namespace
{
constexpr int kHeader = 26;     // a section's header row; a closed section is this alone
constexpr int kSectionGap = 6;
constexpr int kBussOpen = 138;  // MASTER BUSS open
// MONO, the leftmost of the three, starts at W - 152, so 8 pixels are spare. Clicks in the gaps
// between the buttons do not fold the section. Change this together with the button positions in
// resized().
constexpr int kBussHeaderClickExcluded = 160; // MONO, DIM and the minimise button

// Bounds with negative sizes counted as empty.
void place (juce::Component& c, int x, int y, int w, int h)
{
    c.setBounds (x, y, juce::jmax (0, w), juce::jmax (0, h));
}

void setUpReadout (juce::Label& label, float size)
{
    label.setFont (mono (size, true));
    label.setColour (juce::Label::textColourId, Col::text);
    label.setJustificationType (juce::Justification::centred);
}

const char* const kSectionTitles[3] = { "MASTER BUSS", "PROCESSING", "STEREO MASTER FADER" };
} // namespace

// Full height of the open PROCESSING frame, its header and tab buttons included. Keys not listed,
// such as "rack" and "rec", get 220. resized() cuts the result to the height that is left.
int masterTabHeight (const juce::String& tab) noexcept
{
    if (tab == "pads") return 350;
    if (tab == "vca") return 290;
    if (tab == "bus") return 256;
    if (tab == "spec") return 270;
    if (tab == "ins") return 170;
    if (tab == "duck") return 320;
    return 220;
}

MasterPanel::MasterPanel (MixerEngine& e) : engine (e)
{
    compGrBar.gainReduction = limGrBar.gainReduction = true;

    vuLeft = std::make_unique<VUMeter> ("LEFT", "PEAK");
    vuRight = std::make_unique<VUMeter> ("RIGHT", "PEAK");
    addAndMakeVisible (*vuLeft);
    addAndMakeVisible (*vuRight);

    monoButton = std::make_unique<ParamToggle> ("MONO", master (ms::mono), juce::Colour (0xffd4b000), nullptr);
    dimButton = std::make_unique<ParamToggle> ("DIM -20", master (ms::dim), juce::Colour (0xffc42a20), nullptr);
    addAndMakeVisible (*monoButton);
    addAndMakeVisible (*dimButton);

    // The pads tab is not in this list; setPadsView() adds its button when a view is given.
    static const char* const tabs[][2] = { { "rack", "RACK" }, { "bus", "BUS" },   { "vca", "VCA" },  { "rec", "REC" },
                                           { "ins", "INS" },   { "spec", "SPEC" }, { "duck", "DUCK" } };
    for (const auto& t : tabs)
        addTabButton (t[0], t[1]);

    fader = std::make_unique<Fader> (master (ms::masterFader), true);
    addAndMakeVisible (*fader);
    addAndMakeVisible (compGrBar);
    addAndMakeVisible (limGrBar);

    for (auto* l : { &lblM, &lblS, &lblI, &lblTP })
    {
        setUpReadout (*l, 10.0f);
        addAndMakeVisible (*l);
    }

    btnReset.onClick = [this] { loudness.reset(); };
    addAndMakeVisible (btnReset);

    lufsBox.addItem ("-14 Streaming", 1);
    lufsBox.addItem ("-16 Podcast", 2);
    lufsBox.addItem ("-23 Broadcast", 3);

    presetBox.setTextWhenNothingSelected ("PRESET MASTER...");
    const auto& presets = masterPresets();
    // Item ids are the preset index plus one, as id 0 means no selection; the handler takes the
    // one off again.
    for (size_t i = 0; i < presets.size(); ++i)
        presetBox.addItem (juce::String::fromUTF8 (presets[i].name), (int) i + 1);
    presetBox.onChange = [this] {
        const int id = presetBox.getSelectedId();
        if (id > 0 && onMasterPreset)
            onMasterPreset (id - 1);
    };
    presetBox.setTooltip ("Preset mastering per genre (standar podcast: -16 LUFS, -1 dBTP)");
    presetBox.setColour (juce::ComboBox::textColourId, Col::accent);
    addAndMakeVisible (presetBox);

    // A stored target other than -16 or -23 shows as the -14 entry. The stored value itself stays
    // as it is until the user picks an entry.
    const int target = engine.masterRack.whole (ms::lufsTarget);
    lufsBox.setSelectedId (target == -16 ? 2 : (target == -23 ? 3 : 1), juce::dontSendNotification);
    lufsBox.onChange = [this] {
        const int id = lufsBox.getSelectedId();
        const float v = id == 2 ? -16.0f : (id == 3 ? -23.0f : -14.0f);
        engine.masterRack.setClamped (ms::lufsTarget, v);
        notifyChanged();
    };
    addAndMakeVisible (lufsBox);

    // Visibility changes at once, but new bounds are left to the owner's handler, as nothing here
    // calls resized().
    btnMinimise.onClick = [this] {
        minimised = ! minimised;
        layoutVisibility();
        if (onLayoutChanged)
            onLayoutChanged();
    };
    btnMinimise.setTooltip ("Minimize / expand master");
    addAndMakeVisible (btnMinimise);

    // Added hidden: the mini meters and readout appear only once layoutVisibility() finds the
    // panel minimised.
    addChildComponent (miniLeft);
    addChildComponent (miniRight);
    setUpReadout (lblMini, 9.0f);
    addChildComponent (lblMini);

    // Has to come last, because it ends in resized() and layoutVisibility(), which use the meters,
    // MONO, DIM and the fader without null checks.
    build();
}

MasterPanel::~MasterPanel() = default;

// The button does not toggle itself; build() lights the one whose "key" property equals the
// current tab. Tab buttons outlive a rebuild, so a click handler may call build() without deleting
// its own button.
juce::TextButton* MasterPanel::addTabButton (const juce::String& key, const juce::String& text)
{
    auto* b = tabButtons.add (new juce::TextButton (text));
    b->setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff2a303b));
    b->setColour (juce::TextButton::textColourOnId, Col::accent);
    b->setClickingTogglesState (false);
    b->setToggleState (tab == key, juce::dontSendNotification);
    b->onClick = [this, key] {
        tab = key;
        build();
    };
    b->getProperties().set ("key", key);
    addAndMakeVisible (b);
    return b;
}

//==============================================================================
void MasterPanel::layoutVisibility()
{
    // Sets visibility only, never bounds, so it can run before the layout and as often as needed.
    const bool m = minimised;
    for (auto* c : std::initializer_list<juce::Component*> { vuLeft.get(), vuRight.get(), &lblM, &lblS, &lblI, &lblTP,
                                                             &btnReset, &lufsBox })
        c->setVisible (! m && sectionOpen[0]);
    for (auto* c : std::initializer_list<juce::Component*> { monoButton.get(), dimButton.get(), &presetBox })
        c->setVisible (! m);

    const bool processing = ! m && sectionOpen[1];
    for (auto* b : tabButtons)
        b->setVisible (processing);
    for (auto* c : body)
        c->setVisible (processing);
    if (spectrum != nullptr)
        spectrum->setVisible (processing);
    // The pads view is kept apart from the body and stays a hidden child on other tabs, so the tab
    // is tested as well.
    if (padsView != nullptr)
        padsView->setVisible (processing && tab == "pads");

    // The minimised strip keeps the fader even if its section was closed; the two reduction bars
    // go.
    fader->setVisible (m || sectionOpen[2]);
    compGrBar.setVisible (! m && sectionOpen[2]);
    limGrBar.setVisible (! m && sectionOpen[2]);
    for (auto* c : std::initializer_list<juce::Component*> { &miniLeft, &miniRight, &lblMini })
        c->setVisible (m);

    const juce::String caption = m ? ">>" : "<<";
    if (btnMinimise.getButtonText() != caption)
        btnMinimise.setButtonText (caption);
}

void MasterPanel::resized()
{
    // build() ends in this method too, so the controls of a fresh tab body take on the section's
    // open state and the minimised state here.
    layoutVisibility();
    const int W = getWidth(), H = getHeight();

    if (minimised)
    {
        place (btnMinimise, 6, 6, W - 12, 20);
        place (lblMini, 4, 50, W - 8, 30);
        // For H = 600, hh is 514: the bars run from 114 to 552 and the fader from 94 to 592. Below
        // H = 103, hh is fixed at 16 and all three get height 0.
        int hh = H - 86;
        if (hh < 17)
            hh = 16;
        place (miniLeft, 6, 114, 6, hh - 76);
        place (miniRight, juce::jmax (W - 12, 0), 114, 6, hh - 76);
        place (*fader, 14, 94, W - 12 >= 17 ? W - 28 : 0, hh - 16);
        return;
    }

    // The three frames, stacked from the top, each limited by the height left.
    const int V = masterTabHeight (tab);
    // Each frame and gap takes its share from what the ones above left over, so nothing passes the
    // bottom. With H = 500, all open and the rack tab: 138, gap 6, 220, gap 6, leaving 130 for the
    // fader.
    const int h0 = juce::jmin (H, sectionOpen[0] ? kBussOpen : kHeader);
    int left = H - h0;
    const int g1 = juce::jmin (kSectionGap, left);
    left -= g1;
    const int h1 = juce::jmin (left, sectionOpen[1] ? V : kHeader);
    left -= h1;
    const int g2 = juce::jmin (kSectionGap, left);
    left -= g2;
    // When open, the last section takes the whole rest instead of a fixed height.
    const int h2 = sectionOpen[2] ? left : juce::jmin (left, kHeader);
    sectionBounds[0] = { 0, 0, W, h0 };
    sectionBounds[1] = { 0, h0 + g1, W, h1 };
    sectionBounds[2] = { 0, h0 + g1 + h1 + g2, W, h2 };

    const auto f1 = sectionBounds[1];
    const int x1 = f1.getX(), y1 = f1.getY(), w1 = f1.getWidth();

    // These four sit in header rows, so they are placed, and remain visible, even when their
    // section is closed.
    place (btnMinimise, W - 30, 3, 24, 20);
    place (*dimButton, W - 92, 3, 58, 20);
    place (*monoButton, W - 152, 3, 56, 20);
    place (presetBox, x1 + w1 - 176, y1 + 3, 170, 20);

    if (sectionOpen[0])
    {
        const auto f0 = sectionBounds[0];
        const int x0 = f0.getX(), y0 = f0.getY();
        // iw is the width still free, used up from the right: reset button, target box, then the
        // readouts. For W = 300 it starts at 282, giving two meters of 137; the button takes 30
        // and the box 96, and the last 156 make four readouts of 39.
        int iw = juce::jmax (f0.getWidth() - 18, 0);
        const int vw = (iw - 8) / 2;
        place (*vuLeft, x0 + 9, y0 + 30, vw, 68);
        place (*vuRight, x0 + vw + 17, y0 + 30, vw, 68);
        const int rw = juce::jmin (iw, 30);
        place (btnReset, x0 + iw + 9 - rw, y0 + 108, rw, 22);
        iw -= rw;
        const int cw = juce::jmin (iw, 96);
        place (lufsBox, x0 + iw - cw + 11, y0 + 108, juce::jmax (cw, 4) - 4, 22);
        iw -= cw;
        const int q = iw / 4;
        int x = x0 + 9;
        for (auto* l : { &lblM, &lblS, &lblI, &lblTP })
        {
            const int w = juce::jmin (iw, q);
            place (*l, x, y0 + 104, w, 30);
            x += w;
            iw -= w;
        }
    }

    if (sectionOpen[1])
    {
        const int n = tabButtons.size();
        // At W = 300 seven tabs get 40 pixels each, of which 2 are the gap; the eighth, PADS,
        // brings this down to 35. The lower bound of 1 avoids a division by zero.
        const int tw = (w1 - 16) / juce::jmax (n, 1);
        for (int i = 0; i < n; ++i)
            place (*tabButtons[i], x1 + 8 + i * tw, y1 + 28, tw - 2, 20);
        const int bw = juce::jmax (w1 - 16, 0);
        // inner is the height below the header less 8, and bh also leaves out the row of tab
        // buttons. For h1 = 220 they are 186 and 160. At h1 of 60 or less bh is 0 and no tab body
        // is laid out.
        const int inner = juce::jmax (h1 - kHeader, 0) - 8;
        const int bh = juce::jmax (inner, 26) - 26;
        if (bw > 0 && bh > 0)
        {
            // The pads tab has no entry in tabBodies, so its view is placed here directly.
            if (tab == "pads")
            {
                if (padsView != nullptr)
                    place (*padsView, x1 + 8, y1 + 52, bw, bh);
            }
            else if (auto* t = currentTabBody())
            {
                (this->*(t->layout)) (x1, y1, x1 + 8, bw, inner);
            }
        }
    }

    if (sectionOpen[2])
    {
        const auto f2 = sectionBounds[2];
        const int iw2 = juce::jmax (f2.getWidth() - 20, 0);
        // Centres an 80 pixel fader: at W = 300 it starts at x = 110. A frame 130 high gives it
        // 84, which ends 10 pixels above the frame's bottom.
        place (*fader, f2.getX() + (iw2 - 80) / 2 + 10, f2.getY() + 36, 80, juce::jmax (f2.getHeight() - 20, 26) - 26);
        // The reduction bars are derived from the fader's new bounds, so the fader must be placed
        // first.
        const auto fb = fader->getBounds();
        const int gh = juce::jmax (fb.getHeight(), 22) - 42;
        place (compGrBar, fb.getX() - 26, fb.getY() + 10, 8, gh);
        place (limGrBar, fb.getRight() + 4, fb.getY() + 10, 8, gh);
    }
}

void MasterPanel::paint (juce::Graphics& g)
{
    const float W = (float) getWidth(), H = (float) getHeight();
    if (minimised)
    {
        if (W >= 1.0f && H >= 1.0f)
        {
            g.setColour (Col::panel);
            g.fillRoundedRectangle (0.0f, 0.0f, W, H, 7.0f);
            g.setColour (Col::line);
            g.drawRoundedRectangle (0.5f, 0.5f, W - 1.0f, H - 1.0f, 7.0f, 1.0f);
        }
        g.setColour (Col::accent);
        g.setFont (mono (11.0f, true));
        g.drawText ("MASTER", juce::Rectangle<float> (0.0f, 30.0f, W, 16.0f), juce::Justification::centred, false);
        return;
    }

    for (int i = 0; i < 3; ++i)
    {
        // Frames come from the last resized(); a change to the open flags or the tab needs that
        // call before painting.
        const auto r = sectionBounds[i].toFloat();
        const float x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();
        if (w >= 1.0f && h >= 1.0f)
        {
            g.setColour (Col::panel);
            g.fillRoundedRectangle (r, 7.0f);
            g.setColour (Col::line);
            g.drawRoundedRectangle (x + 0.5f, y + 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f), 7.0f,
                                    1.0f);
        }
        const juce::Colour titleColour = i == 0 ? Col::accent : (i == 1 ? Col::muted : juce::Colour (0xffff5a4f));
        g.setColour (titleColour);
        juce::Path triangle;
        // The triangle points up in an open section and down in a closed one.
        if (sectionOpen[i])
            triangle.addTriangle (x + 8.0f, y + 15.0f, x + 16.0f, y + 15.0f, x + 12.0f, y + 10.0f);
        else
            triangle.addTriangle (x + 8.0f, y + 11.0f, x + 16.0f, y + 11.0f, x + 12.0f, y + 16.0f);
        g.fillPath (triangle);
        if (i == 0)
        {
            g.setColour (Col::red);
            g.fillEllipse (x + 22.0f, y + 9.0f, 8.0f, 8.0f);
            g.setColour (Col::accent);
        }
        g.setFont (mono (i == 0 ? 12.0f : 10.0f, true));
        g.drawText (sectionTitle (i), juce::Rectangle<float> (x + (i == 0 ? 36.0f : 24.0f), y, 220.0f, 26.0f),
                    juce::Justification::centredLeft, false);
    }

    if (sectionOpen[2])
    {
        g.setColour (quietText());
        g.setFont (mono (8.0f, true));
        // Captions follow the bars' placed positions. Each is 24 wide and starts 8 to the left of
        // its 8 pixel bar, which centres it above the bar.
        const auto c = compGrBar.getPosition().toFloat();
        g.drawText ("COMP", juce::Rectangle<float> (c.x - 8.0f, c.y - 12.0f, 24.0f, 10.0f), juce::Justification::centred,
                    false);
        const auto l = limGrBar.getPosition().toFloat();
        g.drawText ("LIM", juce::Rectangle<float> (l.x - 8.0f, l.y - 12.0f, 24.0f, 10.0f), juce::Justification::centred,
                    false);
    }
}

// The section number is clamped to 0..2. A closed PROCESSING section also names its tab, as in
// "PROCESSING  -  INS", since the lit tab button is hidden then.
juce::String MasterPanel::sectionTitle (int section) const
{
    juce::String title (kSectionTitles[juce::jlimit (0, 2, section)]);
    if (section == 1 && ! sectionOpen[1])
        title << "  -  " << tab.toUpperCase();
    return title;
}

void MasterPanel::mouseDown (const juce::MouseEvent& e)
{
    if (minimised)
        return;
    // Brings the position into this panel's coordinates, in which sectionBounds are kept.
    const auto p = e.getEventRelativeTo (this).getPosition();
    auto inHeader = [&p] (const juce::Rectangle<int>& r, int excludedRight) {
        return p.x >= r.getX() && p.x < r.getRight() - excludedRight && p.y >= r.getY() && p.y < r.getY() + kHeader;
    };
    // Stays -1 for a click below the header rows or between sections, which then folds nothing.
    int hit = -1;
    if (inHeader (sectionBounds[0], kBussHeaderClickExcluded))
        hit = 0;
    else if (inHeader (sectionBounds[1], 0))
        hit = 1;
    else if (inHeader (sectionBounds[2], 0))
        hit = 2;
    if (hit < 0)
        return;
    sectionOpen[hit] = ! sectionOpen[hit];
    layoutVisibility();
    // The panel's own size has not changed, so the toolkit would not call this by itself. The
    // frames are painted, not components, hence the repaint as well.
    resized();
    repaint();
}

//==============================================================================
void MasterPanel::setPadsView (juce::Component* view)
{
    // The old view is only detached, not deleted. Passing null takes the pads tab away, and
    // passing the same view again keeps it attached.
    if (padsView != nullptr && padsView != view)
        removeChildComponent (padsView);
    padsView = view;

    juce::TextButton* padsButton = nullptr;
    for (auto* b : tabButtons)
        if (b->getProperties()["key"].toString() == "pads")
            padsButton = b;

    // If the removed tab was the current one, the rack takes over, so that the tab always has a
    // button.
    if (view == nullptr && padsButton != nullptr)
    {
        tabButtons.removeObject (padsButton);
        if (tab == "pads")
            tab = "rack";
    }
    else if (view != nullptr && padsButton == nullptr)
    {
        // Only the first view brings the pads tab to the front and opens the section. Replacing a
        // view keeps the user's current tab.
        addTabButton ("pads", "PADS");
        tab = "pads";
        sectionOpen[1] = true;
    }
    build();
    resized();
}

// Shows a name without applying the preset, as no notification reaches the box's handler. A name
// that is not in the list clears the text, and the box shows its prompt again.
void MasterPanel::setPresetName (const juce::String& name)
{
    const auto& presets = masterPresets();
    for (size_t i = 0; i < presets.size(); ++i)
    {
        if (juce::String::fromUTF8 (presets[i].name) == name)
        {
            presetBox.setSelectedId ((int) i + 1, juce::dontSendNotification);
            return;
        }
    }
    presetBox.setText ({}, juce::dontSendNotification);
}

// Reads from parameters to controls. The toggles are set without notification, so that showing a
// value does not count as a user's change.
void MasterPanel::sync()
{
    monoButton->setToggleState (engine.masterRack.on (ms::mono), juce::dontSendNotification);
    dimButton->setToggleState (engine.masterRack.on (ms::dim), juce::dontSendNotification);
    fader->sync();
    // These lists hold the current tab's controls only; build() empties them for each new tab.
    for (auto* k : knobs)
        k->sync();
    // Switches are kept as floats, and 0.5 or more counts as on.
    for (auto* t : toggles)
        t->setToggleState (t->param->load() >= 0.5f, juce::dontSendNotification);
    for (auto* f : faders)
        f->sync();
}

//==============================================================================
void MasterPanel::build()
{
    // The current tab's key alone decides which button is lit, also when the tab was changed from
    // code.
    for (auto* b : tabButtons)
        b->setToggleState (b->getProperties()["key"].toString() == tab, juce::dontSendNotification);

    // Neither the spectrum view nor the engine's source setting survives a rebuild. This comes
    // before the tab's build function, which can then set up its own.
    spectrum.reset();
    engine.spectrumSource.store (-1);

    for (auto* c : body)
        removeChildComponent (c);

    if (padsView != nullptr)
    {
        if (tab == "pads")
        {
            addAndMakeVisible (padsView);
        }
        else
        {
            padsView->setVisible (false);
        }
    }

    // These lists and label pointers refer to controls that the body owns, so they are emptied
    // before body.clear() deletes those controls. Otherwise a later sync() would follow dangling
    // pointers.
    knobs.clear();
    toggles.clear();
    faders.clear();
    tabMeters.clear();
    duckGrLabel = grLabel = recStatusLabel = nullptr;
    body.clear();

    // Null for the pads tab, whose view was attached above; the body then stays empty.
    if (auto* t = currentTabBody())
        (this->*(t->build)) ();

    // Gives the new controls their bounds and visibility, which the build functions leave open.
    resized();
    repaint();
}

// The body owns the label, so the returned pointer is good only until the next build(). The same
// holds for the helpers below.
juce::Label* MasterPanel::addLabel (const juce::String& text, juce::Colour colour, float size)
{
    auto label = std::make_unique<juce::Label> (juce::String(), text);
    label->setFont (mono (size, true));
    label->setColour (juce::Label::textColourId, colour);
    label->setJustificationType (juce::Justification::centredLeft);
    return addBody (std::move (label));
}

ParamToggle* MasterPanel::addToggle (std::atomic<float>& parameter, const juce::String& label, juce::Colour colour)
{
    auto* t = addBody (std::make_unique<ParamToggle> (label, parameter, colour, nullptr));
    // Registered so that sync() can refresh it; a toggle added with addBody() alone would not
    // follow outside changes.
    toggles.add (t);
    return t;
}

Knob* MasterPanel::addKnob (const juce::String& label, int masterKey, float min, float max, float def,
                            ValueFormatter formatter, juce::Colour colour, bool logarithmic, float step)
{
    auto* k = addBody (std::make_unique<Knob> (label, master (masterKey), min, max, def, std::move (formatter), colour,
                                               logarithmic, step));
    // Listed for sync(), like the toggles.
    knobs.add (k);
    return k;
}

BarMeter* MasterPanel::addMeter (bool horizontal)
{
    auto meter = std::make_unique<BarMeter>();
    meter->horizontal = horizontal;
    auto* m = addBody (std::move (meter));
    // The list gives access to this tab's meters without searching the body.
    tabMeters.add (m);
    return m;
}

// Pairs each tab key with its build and layout functions. The keys must match those of the tab
// buttons exactly. A new tab needs a button, an entry here with the array size raised, and a
// height in masterTabHeight() unless 220 suits it.
const MasterPanel::TabBody MasterPanel::tabBodies[7] = {
    { "rack", &MasterPanel::buildRack, &MasterPanel::layoutRack }, { "bus", &MasterPanel::buildBus, &MasterPanel::layoutBus },
    { "vca", &MasterPanel::buildVca, &MasterPanel::layoutVca },    { "rec", &MasterPanel::buildRec, &MasterPanel::layoutRec },
    { "ins", &MasterPanel::buildIns, &MasterPanel::layoutIns },    { "spec", &MasterPanel::buildSpec, &MasterPanel::layoutSpec },
    { "duck", &MasterPanel::buildDuck, &MasterPanel::layoutDuck },
};

// Gives null for a key without an entry, such as "pads", so callers must test the result.
const MasterPanel::TabBody* MasterPanel::currentTabBody() const
{
    for (const auto& t : tabBodies)
        if (tab == t.key)
            return &t;
    return nullptr;
}

// Exactly -60 still prints as "-60.0"; only lower values read "-inf".
juce::String loudnessText (float lufs)
{
    return lufs < -60.0f ? juce::String ("-inf") : juce::String (lufs, 1);
}

juce::Colour loudnessColour (float lufs, float target)
{
    // Silence is tested first, as it would otherwise count as too quiet and turn yellow. For a
    // target of -14, above -13 is red, below -17 is yellow and -17 to -13 inclusive is green.
    if (lufs < -60.0f)
        return quietText(); // silence reads quietly, yet legibly: the dim shade is for disabled widgets
    if (lufs > target + 1.0f)
        return Col::red;
    if (lufs < target - 3.0f)
        return Col::yellow;
    return juce::Colour (0xff4ce38c);
}

} // namespace vx
