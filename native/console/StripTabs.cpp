// The strip's tab area: the tab builder, the rack console's 24 controls, the layout of all
// three tabs in the scrolled tab body, and the count buttons of the insert and send tabs.
#include "console/ChannelStrip.h"

#include "engine/Hooks.h"
#include "ui/Palette.h"
#include "ui/Text.h"

namespace vx
{

namespace
{
// Empties and refills the strip's scrolled tab body for the current tab. buildTab deletes the old
// controls, lets one builder fill tabComps, then has layoutTab place them. tabComps owns the
// controls, while tabToggles and consoleKnobs only point at them. The rack layout finds controls
// by their position in tabComps, so the build order, moduleDefs and the literal positions in
// layoutRackAbs must change together. Bounds are computed in strip coordinates and then shifted
// once into the scrolled content.
void callSharedLayout()
{
    if (ChannelStrip::onSharedLayout)
        ChannelStrip::onSharedLayout();
}

constexpr int kRackControls = 24;

// Where the tab body sits in the strip.
constexpr int kBodyX = 5;

// The console's modules in display order: rackOpen index, title, colour, IN row, open height,
// the position of its IN toggle in tabComps and its knob row (positions in tabComps).
struct ModuleDef
{
    int index;
    const char* title;
    juce::uint32 colour;
    int enable;
    int openHeight;
    int inToggle;
    std::vector<int> knobs;
};

const std::vector<ModuleDef>& moduleDefs()
{
    // Rows stand in index order, and layoutRackAbs relies on that when it numbers the modules by
    // their count. The positions follow the build order instead: COMP is built first, so its
    // toggle is 0, while EQ starts at 11. The EQ row leaves out 16 to 19, the two filters, which
    // are placed separately.
    static const std::vector<ModuleDef> defs = {
        { 0, "EQ", 0xff3b97ff, ch::eqEnabled, 83, 11, { 12, 13, 14, 15 } },
        { 1, "COMP", 0xffd9a21c, ch::compEnabled, 48, 0, { 1, 2, 3, 4, 5 } },
        { 2, "GATE", 0xff2f9a52, ch::gateEnabled, 48, 6, { 7, 8, 9, 10 } },
        { 3, "DE-ESS", 0xffc0397c, ch::deessEnabled, 48, 20, { 21, 22, 23 } },
    };
    return defs;
}
} // namespace

void ChannelStrip::buildTab()
{
    for (auto* b : tabButtons)
        b->setToggleState (b->getProperties()["key"].toString() == tab, juce::dontSendNotification);

    for (auto* c : tabComps)
        rackContent.removeChildComponent (c);
    tabComps.clear (true);
    tabKnobs.clear();
    tabToggles.clear();
    insertRows.clear();
    sendRows.clear();
    consoleMods.clear();
    consoleKnobs.clear();
    compGrRect = gateGrRect = deessGrRect = {};

    allButton.setVisible (tab == "rack");
    if (tab == "rack")
        buildRackConsole();
    else if (tab == "ins")
        buildInsertRows();
    else
        buildSendRows();

    layoutTab();
    repaint();
}

void ChannelStrip::addConsoleToggle (const juce::String& label, int row, juce::Colour colour)
{
    auto* t = new ParamToggle (label, param (row), colour, [this] { repaint(); });
    tabComps.add (t);
    tabToggles.add (t);
    rackContent.addAndMakeVisible (t);
}

// Takes the next free position in tabComps, as addConsoleToggle does. def is the value a
// double-click returns to, whatever default the parameter itself has.
void ChannelStrip::addConsoleKnob (const juce::String& label, int row, float min, float max, float def,
                                   ValueFormatter formatter, juce::Colour colour, bool logarithmic, float step)
{
    auto* k = new ConsoleKnob (label, param (row), min, max, def, std::move (formatter), colour, logarithmic, step);
    tabComps.add (k);
    consoleKnobs.add (k);
    rackContent.addAndMakeVisible (k);
}

// The order of these calls is the layout's addressing: COMP takes positions 0 to 5, GATE 6 to 10,
// EQ 11 to 15, its filters 16 to 19 and DE-ESS 20 to 23. A control added in between moves the
// later ones, and the layout would then place the wrong controls.
void ChannelStrip::buildRackConsole()
{
    using C = juce::Colour;
    addConsoleToggle ("IN", ch::compEnabled, C (0xffb08a00));
    addConsoleKnob ("THR", ch::compThreshold, -50, 0, -20, fmt::db, C (0xffe6e6e6), false, 0.5f);
    addConsoleKnob ("RATIO", ch::compRatio, 1, 20, 3, fmt::ratio, C (0xffe6e6e6), false, 0.1f);
    addConsoleKnob ("ATK", ch::compAttack, 0.5f, 200, 10, fmt::ms, C (0xff9aa0a8), true, 0.5f);
    addConsoleKnob ("REL", ch::compRelease, 20, 1000, 120, fmt::ms, C (0xff9aa0a8), true, 1);
    // Makeup returns to no gain on a double-click, not to the parameter's own default.
    addConsoleKnob ("GAIN", ch::compMakeup, 0, 24, 0, fmt::db, C (0xffd9a21c), false, 0.5f);

    addConsoleToggle ("IN", ch::gateEnabled, C (0xff1c9b52));
    addConsoleKnob ("THR", ch::gateThreshold, -90, 0, -50, fmt::db, C (0xff2f9a52), false, 0.5f);
    addConsoleKnob ("RANGE", ch::gateRange, 0, 90, 30, fmt::db, C (0xff2f9a52), false, 1);
    addConsoleKnob ("HOLD", ch::gateHold, 0, 1000, 80, fmt::ms, C (0xff9aa0a8), false, 1);
    addConsoleKnob ("REL", ch::gateRelease, 10, 2000, 150, fmt::ms, C (0xff9aa0a8), true, 1);

    addConsoleToggle ("IN", ch::eqEnabled, C (0xff0e7fc2));
    addConsoleKnob ("HF", ch::eqHigh, -15, 15, 0, fmt::db, C (0xffc8322b), false, 0.5f);
    addConsoleKnob ("MF", ch::eqMid, -15, 15, 0, fmt::db, C (0xff2f9a52), false, 0.5f);
    addConsoleKnob ("FREQ", ch::eqMidFreq, 200, 8000, 2800, fmt::hz, C (0xff6ab683), true, 10);
    addConsoleKnob ("LF", ch::eqLow, -15, 15, 0, fmt::db, C (0xff8a5a2b), false, 0.5f);
    addConsoleToggle ("HPF", ch::hpf, C (0xffc76a0a));
    addConsoleKnob ("HPF", ch::hpfFreq, 20, 400, 80, fmt::hz, C (0xff2a63b8), true, 1);
    addConsoleToggle ("LPF", ch::lpf, C (0xffc76a0a));
    addConsoleKnob ("LPF", ch::lpfFreq, 1000, 20000, 16000, fmt::hz, C (0xff2a63b8), true, 50);

    addConsoleToggle ("IN", ch::deessEnabled, C (0xffc02677));
    addConsoleKnob ("FREQ", ch::deessFreq, 2000, 14000, 6500, fmt::hz, C (0xffc0397c), true, 50);
    addConsoleKnob ("THR", ch::deessThreshold, -60, 0, -32, fmt::db, C (0xffc0397c), false, 0.5f);
    addConsoleKnob ("RANGE", ch::deessRange, 0, 24, 8, fmt::db, C (0xff9aa0a8), false, 0.5f);
}

// Stacks the modules in strip coordinates with 3 pixels between them. All closed, they start at
// 245, 263, 281 and 299; all open, at 245, 331, 382 and 433.
void ChannelStrip::layoutRackAbs (int w)
{
    const bool allOpen = rackOpen[0] && rackOpen[1] && rackOpen[2] && rackOpen[3];
    allButton.setButtonText (juce::String (juce::CharPointer_UTF8 (allOpen ? "\xe2\x96\xb2 ALL" : "\xe2\x96\xbc ALL")));
    if (tabComps.size() < kRackControls)
        return;

    consoleMods.clear();
    const int mw = w - 16;
    int y = 245;
    for (const auto& def : moduleDefs())
    {
        const bool open = rackOpen[(size_t) def.index];
        ConsoleMod mod;
        mod.bounds = { 8, y, mw, open ? def.openHeight : 15 };
        mod.colour = juce::Colour (def.colour);
        mod.enableParam = def.enable;
        mod.index = (int) consoleMods.size();
        mod.open = rackOpen[(size_t) mod.index];
        mod.labels.push_back (def.title);
        mod.labelParams.push_back (-1);
        mod.labelRects.push_back ({ 24, y + 2, 60, 11 });
        consoleMods.push_back (mod);
        const int top = y;
        y += mod.bounds.getHeight() + 3;

        // The toggle sits in the title bar and is not hidden with the knobs, so a closed module
        // can still be switched. The rectangles below end 6 pixels before it.
        tabComps[def.inToggle]->setBounds (mw - 18, top + 2, 22, 11);
        if (def.index == 1)
            compGrRect = { 46, top + 4, mw - 70, 6 };
        else if (def.index == 2)
            gateGrRect = { 46, top + 4, mw - 70, 6 };
        else if (def.index == 3)
            deessGrRect = { 54, top + 4, mw - 78, 6 };

        const int n = (int) def.knobs.size();
        // Integer division keeps the knobs equally wide and drops the remainder: at w = 160, mw is
        // 144, five knobs get 27 pixels each and the last ends at 148, inside the module's edge at
        // 152.
        const int kw = (mw - 7) / n;
        for (int i = 0; i < n; ++i)
        {
            auto* knob = tabComps[def.knobs[(size_t) i]];
            knob->setBounds (13 + i * kw, top + 13, kw, 33);
            knob->setVisible (open);
        }
        if (def.index == 0)
        {
            // The fixed heights hold because EQ is the first module and so starts at 245: 293 is
            // 48 below that, within its open height of 83. At w = 160 half is 67, so HPF fills 14
            // to 79 and LPF 81 to 146.
            const int half = (mw - 10) / 2;
            tabComps[16]->setBounds (14, 303, 26, 12);
            tabComps[17]->setBounds (40, 293, half - 28, 33);
            tabComps[18]->setBounds (half + 14, 303, 26, 12);
            tabComps[19]->setBounds (half + 40, 293, half - 28, 33);
            for (int pos = 16; pos <= 19; ++pos)
                tabComps[pos]->setVisible (open);
        }
    }
}

void ChannelStrip::layoutTabAbs()
{
    const int w = getWidth();
    if (w <= 0)
        return;
    if (tab == "rack")
    {
        layoutRackAbs (w);
        return;
    }

    const bool inserts = tab == "ins";
    const int n = inserts ? insertRows.size() : sendRows.size();
    // The buttons follow the last row: three inserts end at 297 and the buttons start at 301; two
    // sends end at 300 and the buttons start at 304.
    const int countY = inserts ? 247 + 18 * n : 260 + 22 * n;
    int row = 0;
    for (auto* c : tabComps)
    {
        // A control without the property yields 0 here and is told apart by its type below. Rows
        // stack in the order in which they were added to tabComps.
        const int countBtn = c->getProperties()["countBtn"];
        if (countBtn == 1)
            c->setBounds (8, countY, w / 2 - 9, 17);
        else if (countBtn == 2)
            c->setBounds (w / 2 + 1, countY, w / 2 - 9, 17);
        else if (dynamic_cast<InsertRow*> (c) != nullptr)
            c->setBounds (8, 244 + 18 * row++, w - 16, 17);
        else if (dynamic_cast<SendRow*> (c) != nullptr)
            c->setBounds (8, 258 + 22 * row++, w - 16, 20);
        else if (dynamic_cast<juce::Label*> (c) != nullptr)
            c->setBounds (10, 244, w - 20, 12);
        else if (dynamic_cast<Knob*> (c) != nullptr)
            c->setBounds (w / 2 - 30, 282 + 22 * n, 60, 44);
    }
}

void ChannelStrip::layoutTab()
{
    const int w = getWidth();
    // Without a width nothing was placed, so nothing moves either.
    if (w > 0)
    {
        // Fresh strip coordinates must come first: the shift is relative, and applied to bounds
        // already shifted it would move everything further on each layout.
        layoutTabAbs();
        const juce::Point<int> shift (-kBodyX, -kTabTop);
        for (auto* c : tabComps)
            c->setTopLeftPosition (c->getPosition() + shift);
        for (auto& mod : consoleMods)
        {
            mod.bounds += shift;
            for (auto& r : mod.labelRects)
                r += shift;
        }
        for (auto* r : { &compGrRect, &gateGrRect, &deessGrRect })
            if (r->getWidth() > 0 && r->getHeight() > 0)
                *r += shift;
    }

    int bottom = 0;
    // Closed modules keep bounds for their hidden knobs, reaching 46 pixels below the module's
    // top. Counting them would leave empty space to scroll under a closed last module.
    for (auto* c : tabComps)
        if (c->isVisible())
            bottom = juce::jmax (bottom, c->getBottom());
    for (const auto& mod : consoleMods)
        bottom = juce::jmax (bottom, mod.bounds.getBottom());

    rackViewport.setBounds (kBodyX, kTabTop, juce::jmax (0, w - 10), kTabHeight + stretch());
    const int vh = rackViewport.getHeight();
    // Four pixels stay free at the bottom. With vh at 300, a bottom of 296 fits and 297 brings the
    // scroll bar, whose thickness then comes off the content's width.
    const bool scrolls = bottom + 4 > vh;
    rackContent.setSize (juce::jmax (0, rackViewport.getWidth() - (scrolls ? rackViewport.getScrollBarThickness() : 0)),
                         juce::jmax (bottom + 4, vh));
    rackContent.repaint();
}

// Both buttons edit a count held in a parameter. Their enabled state is set only here, so each
// handler ends in a rebuild that renews it.
void ChannelStrip::addCountButtons (int paramIndex, int maxCount, const juce::String& label)
{
    const int c = channel().params.whole (paramIndex);
    auto* plus = new juce::TextButton ("+ " + label);
    auto* minus = new juce::TextButton ("- " + label);
    plus->getProperties().set ("countBtn", 1);
    minus->getProperties().set ("countBtn", 2);
    plus->setEnabled (c < maxCount);
    minus->setEnabled (c > 0);

    // Both handlers end in a rebuild that deletes their button and this lambda with it: they
    // work from locals and touch nothing of theirs afterwards.
    plus->onClick = [this, paramIndex, maxCount] {
        auto* strip = this;
        const int row = paramIndex;
        auto& p = strip->channel().params;
        p.setClamped (row, (float) juce::jmin (p.whole (row) + 1, maxCount));
        notifyChanged();
        strip->buildTab();
        callSharedLayout();
    };
    minus->onClick = [this, paramIndex] {
        auto* strip = this;
        const int row = paramIndex;
        auto& chan = strip->channel();
        const int n = chan.params.whole (row);
        if (n <= 0)
            return;
        // k is both the last row's index and the new count: going from 3 to 2 clears row 2, then
        // stores 2.
        const int k = n - 1;
        if (row == ch::numInserts)
        {
            if (k < MixerEngine::kNumInserts)
            {
                auto& slot = chan.inserts[k];
                // The release hook runs first, while the slot still holds its plugin; type 0 is
                // set after it.
                if (slot.plugin != nullptr && strip->onReleasePlugin)
                    strip->onReleasePlugin (*strip, k);
                strip->engine.setInsertType (slot, 0, true);
            }
        }
        else if (k < 8)
        {
            // The removed send's settings go to 0 so that a later + does not bring its old
            // destination and level back.
            for (int r : { ch::sendDest (k), ch::sendLevel (k), ch::sendPre (k), ch::sendMute (k) })
                chan.params.setClamped (r, 0.0f);
        }
        chan.params.setClamped (row, (float) k);
        notifyChanged();
        strip->buildTab();
        callSharedLayout();
    };

    for (auto* b : { plus, minus })
    {
        b->setColour (juce::TextButton::buttonColourId, Col::panel3);
        tabComps.add (b);
        rackContent.addAndMakeVisible (b);
    }
}

} // namespace vx
