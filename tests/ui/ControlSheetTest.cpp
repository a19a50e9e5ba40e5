// One sheet of every control of the toolkit, drawn by the application look, for people to see
// (build/screenshots/controls-sheet.png) and checked for the faults a sheet shows: empty panels
// and text that does not fit.
#include "engine/MixerEngine.h"
#include "engine/Params.h"
#include "ui/Controls.h"
#include "ui/Fader.h"
#include "ui/Icons.h"
#include "ui/Look.h"
#include "ui/Meters.h"
#include "ui/Palette.h"
#include "ui/Render.h"
#include "ui/TalkButton.h"
#include "ui/Text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace vx;

namespace
{
// Painted in plain Col::panel, the colour the pixel count below compares with, so a pixel that
// differs comes from a control on top.
struct Sheet : juce::Component
{
    void paint (juce::Graphics& g) override { g.fillAll (Col::panel); }
};
} // namespace

TEST (ControlSheet, EveryControlDrawsSomethingInItsPlace)
{
    ASSERT_TRUE (mono (10.0f).getTypefaceName().isNotEmpty());
    VelmoLook look;
    MixerEngine engine;
    std::atomic<float> gain { 3.5f }, freq { 2500.0f }, low { -4.0f }, mute { 1.0f }, solo { 0.0f };
    std::atomic<float> choice { 1.0f }, fader { -6.0f }, masterDb { 0.0f }, pan { -30.0f };
    static const char* const modes[] = { "STEREO", "MONO", "LEFT", "RIGHT" };
    // With choice at 1.0 the combo stands on index 1 of modes, MONO, in a range of 0 to 3.
    const ParamDef modeDef { "mode", 0.0f, 0.0f, 3.0f, kChoice, modes, 4 };

    Sheet sheet;
    // Set on the parent alone: a JUCE component without a look of its own takes that of the
    // nearest parent that has one. The look is declared before the sheet and the controls, so it
    // outlives them.
    sheet.setLookAndFeel (&look);
    Knob knob ("GAIN", gain, -12.0f, 12.0f, 0.0f, fmt::db, Col::accent, false, 0.0f);
    Knob logKnob ("FREQ", freq, 20.0f, 20000.0f, 1000.0f, fmt::hz, Col::cyan, true, 0.0f);
    ConsoleKnob console ("LOW", low, -12.0f, 12.0f, 0.0f, fmt::db, Col::amber, false, 0.0f);
    ParamToggle muteButton ("MUTE", mute, Col::red, nullptr);
    ParamToggle soloButton ("SOLO", solo, Col::yellow, nullptr);
    ChoiceCombo combo (choice, modeDef);
    Fader channelFader (fader, false);
    Fader masterFader (masterDb, true);
    PanKnob panKnob (pan);
    VUMeter vu ("CH 1", "PEAK");
    BarMeter level, reduction, across;
    SpectrumView spectrum (engine);
    TalkButton talk;
    IconButton undo (0), redo (1), copy (2), paste (3), save (4), reset (5);

    struct Place
    {
        juce::Component* c;
        juce::Rectangle<int> r;
    };
    // The rectangles are in unscaled sheet coordinates and serve twice, as bounds and as the areas
    // searched for drawn pixels. Keep them apart and inside 470 by 290, or a control could be
    // credited with its neighbour's pixels or have part of its area outside the picture.
    const std::vector<Place> places = {
        { &knob, { 10, 10, 40, 60 } },          { &logKnob, { 60, 10, 40, 60 } },
        { &console, { 110, 18, 34, 44 } },      { &muteButton, { 160, 14, 54, 22 } },
        { &soloButton, { 160, 42, 54, 22 } },   { &combo, { 224, 14, 96, 22 } },
        { &talk, { 224, 42, 60, 22 } },         { &panKnob, { 330, 14, 80, 24 } },
        { &channelFader, { 10, 80, 66, 200 } }, { &masterFader, { 86, 80, 66, 200 } },
        { &vu, { 162, 80, 160, 80 } },          { &level, { 330, 80, 8, 80 } },
        { &reduction, { 344, 80, 8, 80 } },    { &across, { 360, 80, 100, 8 } },
        { &spectrum, { 162, 170, 300, 110 } },  { &undo, { 360, 100, 28, 20 } },
        { &redo, { 392, 100, 28, 20 } },        { &copy, { 424, 100, 28, 20 } },
        { &paste, { 360, 126, 28, 20 } },       { &save, { 392, 126, 28, 20 } },
        { &reset, { 424, 126, 28, 20 } },
    };
    for (const auto& p : places)
    {
        // Ownership stays here: the controls are locals declared after the sheet, so they are
        // destroyed first and take themselves off it.
        sheet.addAndMakeVisible (p.c);
        p.c->setBounds (p.r);
    }
    sheet.setSize (470, 290);

    talk.setToggleState (true, juce::dontSendNotification);
    // Calls the handler directly with a made-up event, so the picture shows the hovered state
    // without a real pointer.
    console.mouseEnter (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f,
                                          0.0f, 0.0f, 0.0f, &console, &console, juce::Time(), {}, juce::Time(), 1, false));
    for (int i = 0; i < 30; ++i)
        vu.update (0.09f, 0.95f, 0.033f, true, 1000);
    level.value = 0.72f;
    reduction.gainReduction = true;
    reduction.value = 0.3f;
    across.horizontal = true;
    across.value = 0.85f;
    // Three sines of amplitude 0.3, 0.1 and 0.03, so the sum stays within 0.43 of zero.
    std::vector<float> music (4096);
    for (int i = 0; i < 4096; ++i)
        music[(size_t) i] = 0.3f * std::sin (0.02f * (float) i) + 0.1f * std::sin (0.31f * (float) i)
                            + 0.03f * std::sin (1.7f * (float) i);
    // The samples go in before analyse() is called; if either call reports false the test ends
    // here, before a picture is saved.
    ASSERT_TRUE (engine.spectrumFifo.push (music.data(), 4096));
    ASSERT_TRUE (spectrum.analyse());

    // The scale of 2 gives an image of 940 by 580 pixels, which is why the areas below are
    // doubled.
    const auto image = sheet.createComponentSnapshot (sheet.getLocalBounds(), true, 2.0f);
    vxtest::savePng (image, "controls-sheet.png");

    // No control leaves its place empty: each shows pixels other than the panel colour.
    for (const auto& p : places)
    {
        // The first knob's 40 by 60 at (10, 10) becomes 80 by 120 at (20, 20) in the image.
        const auto area = p.r * 2;
        int drawn = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                drawn += vxtest::near (image.getPixelAt (x, y), Col::panel, 4) ? 0 : 1;
        // More than a twentieth of the area has to be drawn: over 480 of the first knob's 9600
        // pixels, over 128 of an upright bar's 2560. EXPECT lets the loop go on, so one run names
        // all the controls that fail.
        EXPECT_GT (drawn, area.getWidth() * area.getHeight() / 20) << p.c->getName() << " at " << p.r.toString();
    }
    // Readouts fit their boxes at these sizes.
    for (auto* label : { &channelFader.valueLabel, &masterFader.valueLabel, &panKnob.valueLabel, &knob.valueLabel,
                         &logKnob.valueLabel, &knob.nameLabel })
        EXPECT_LE (label->getFont().getStringWidthFloat (label->getText()), (float) label->getWidth())
            << label->getText();

    // Detached while the look still exists, so the sheet no longer refers to it when it is
    // destroyed.
    sheet.setLookAndFeel (nullptr);
}
