// The faceplate, the placement of the fixed controls, the routing and preset lists, and the
// meter step with its peak hold, latency readout, gate lamp and gain-reduction ladders.
#include "console/ChannelStripFixture.h"
#include "engine/Presets.h"
#include "support/ImageInk.h"

using namespace vx;

namespace
{
struct FaceTest : vxtest::StripFixture
{
};

// How many of the ladder's eight segments show their full colour.
int litSegments (float reductionDb, bool on)
{
    // Eight segments share the 80 px, 10 px each, so the samples at x 5, 15 and on to 75 hit their
    // centres. A segment counts as lit when its alpha is above 0xc0; one drawn fainter does not.
    const juce::Rectangle<int> area (0, 0, 80, 6);
    const auto image = vxtest::render (80, 6, [&] (juce::Graphics& g) { paintConsole (g, area, reductionDb, on); });
    int lit = 0;
    for (int i = 0; i < 8; ++i)
        lit += vxtest::pixel (image, (float) i * 10.0f + 5.0f, 3.0f).getAlpha() > 0xc0 ? 1 : 0;
    return lit;
}
} // namespace

TEST_F (FaceTest, FixedControlsAt160PixelsWide)
{
    // The arguments are channel index, bus kind, width and height; a bus kind of -1 makes an
    // ordinary channel strip.
    auto s = strip (0, -1, 160, 760);
    EXPECT_EQ (s->presetCombo.getBounds(), juce::Rectangle<int> (19, 46, 61, 18));
    EXPECT_EQ (s->prevButton.getBounds(), juce::Rectangle<int> (4, 46, 14, 18));
    // The buttons right of the list are placed from the right edge: next starts at 81, one pixel
    // after the list ends at 80, and copy, paste, save and reset follow from 96 in steps of 15.
    EXPECT_EQ (s->nextButton.getBounds(), juce::Rectangle<int> (160 - 79, 46, 14, 18));
    EXPECT_EQ (s->copyButton.getX(), 160 - 64);
    EXPECT_EQ (s->pasteButton.getX(), 160 - 49);
    EXPECT_EQ (s->saveButton.getX(), 160 - 34);
    EXPECT_EQ (s->resetButton.getBounds(), juce::Rectangle<int> (160 - 19, 46, 15, 18));
    EXPECT_EQ (s->muteToggle->getBounds(), juce::Rectangle<int> (17, 434, 36, 20));
    EXPECT_EQ (s->soloToggle->getBounds(), juce::Rectangle<int> (57, 434, 36, 20));
    EXPECT_EQ (s->safeToggle->getBounds(), juce::Rectangle<int> (97, 434, 46, 20));
    // The fader is centred, (160 - 78) / 2 = 41, and takes the height that is left: 760 - 516 =
    // 244 puts its bottom at 740, 2 px above the latency label.
    EXPECT_EQ (s->fader->getBounds(), juce::Rectangle<int> (41, 496, 78, 760 - 516));
    EXPECT_EQ (s->levelBar.getBounds(), juce::Rectangle<int> (41 + 72, 496, 6, 760 - 516 - 22));
    EXPECT_EQ (s->peakLabel.getBounds(), juce::Rectangle<int> (41 + 60, 484, 30, 11));
    EXPECT_EQ (s->outputCombo.getBounds(), juce::Rectangle<int> (6, 458, 74, 20));
    EXPECT_EQ (s->latencyLabel.getBounds(), juce::Rectangle<int> (0, 742, 160, 12));
    // Tabs are 46 px wide with a gap of 1, so the second one starts 47 px after the first.
    EXPECT_EQ (s->tabButtons[1]->getBounds(), juce::Rectangle<int> (9 + 47, 226, 46, 16));
    EXPECT_EQ (s->rackViewport.getBounds(), juce::Rectangle<int> (5, 243, 150, 145));

    // A second size shows which values follow the strip: the list grows to 200 - 12 = 188, the
    // fader moves to (200 - 78) / 2 = 61 and shrinks to 700 - 516 = 184, while the tops stay.
    auto bus = strip (0, 0, 200, 700);
    EXPECT_EQ (bus->outputCombo.getBounds(), juce::Rectangle<int> (6, 458, 188, 20));
    EXPECT_EQ (bus->kindLabel.getBounds(), juce::Rectangle<int> (5, 68, 190, 18));
    EXPECT_EQ (bus->fader->getBounds(), juce::Rectangle<int> (61, 496, 78, 184));
}

TEST_F (FaceTest, HeaderRunsFromTheChannelColourToTwoThirdsOfIt)
{
    auto& c = engine->channel (0);
    c.color = "#3366cc";
    auto s = strip (0);
    EXPECT_EQ (s->channelColour(), juce::Colour (0xff3366cc));
    const auto image = vxtest::render (160, 760, [&] (juce::Graphics& g) { s->paint (g); });
    // Two thirds of each component: 0x33 becomes 0x22, 0x66 becomes 0x44 and 0xcc becomes 0x88.
    // The samples lie a pixel inside the edges, where the gradient has already moved a little,
    // hence the tolerance.
    EXPECT_TRUE (vxtest::near (vxtest::pixel (image, 1, 19), juce::Colour (0xff3366cc), 4));
    EXPECT_TRUE (vxtest::near (vxtest::pixel (image, 158, 19), juce::Colour (0xff224488), 4));
    // The header ends straight at y 22 in the body colour.
    EXPECT_TRUE (vxtest::near (vxtest::pixel (image, 80, 23), Col::panel, 2));

    struct Case
    {
        const char* type;
        juce::Colour colour;
        const char* icon;
    };
    // A colour set on the channel goes before its type, so it has to be emptied for the types to
    // show.
    c.color = {};
    for (const auto& t : { Case { "mic", Col::orange, "mic" }, Case { "loopback", Col::blue, "music" },
                           Case { "guest", Col::green, "users" }, Case { "line", Col::purple, "line" },
                           Case { "return", Col::purple, "star" } })
    {
        c.type = t.type;
        EXPECT_EQ (s->channelColour(), t.colour) << t.type;
        EXPECT_EQ (s->iconId(), t.icon) << t.type;
    }
    // Bus strips take their colour from the bus kind: channel 0 is still a "return" here, yet
    // neither strip is purple.
    EXPECT_EQ (strip (0, 1)->channelColour(), juce::Colour (0xffc9a227));
    EXPECT_EQ (strip (0, 4)->channelColour(), juce::Colour (0xff7a5af0));
}

TEST_F (FaceTest, RoutingSummaryInTheOutputList)
{
    auto s = strip (0);
    auto& p = engine->channel (0).params;
    // Master, a and b are switches. Direct is a zero-based stereo pair, with -1 for none: pair n
    // starts at output 2n + 1, so 0 reads OUT1 and 3 reads OUT7. A selected id of 0 means that no
    // single list item describes the routing and the text is set freely.
    struct Case
    {
        float master, a, b, direct;
        int selected;
        const char* text;
        juce::Colour colour;
    };
    const Case cases[] = {
        { 0, 0, 0, 3, 0, "OUT7", Col::text },       { 1, 1, 0, -1, 0, "MST + A", Col::accent },
        { 1, 0, 0, -1, 1, "Stereo Out", Col::text }, { 0, 1, 0, -1, 3, "Bus GRP A", Col::text },
        { 0, 0, 0, -1, 2, "No Output", Col::red },   { 1, 1, 1, 0, 0, "MST + A + B + OUT1", Col::accent },
    };
    for (const auto& c : cases)
    {
        // All four parameters are written for each case, so nothing is left over from the case
        // before.
        p.setClamped (ch::outMaster, c.master);
        p.setClamped (ch::outGrpA, c.a);
        p.setClamped (ch::outGrpB, c.b);
        p.setClamped (ch::directOut, c.direct);
        s->refreshRouteButtons();
        EXPECT_EQ (s->outputCombo.getSelectedId(), c.selected) << c.text;
        EXPECT_EQ (s->outputCombo.getText(), c.text);
        // Accent marks several destinations at once and red marks none; a single destination, a
        // direct output included, keeps the normal text colour.
        EXPECT_EQ (s->outputCombo.findColour (juce::ComboBox::textColourId), c.colour) << c.text;
    }

    auto bus = strip (0, 0);
    EXPECT_EQ (bus->outputCombo.getSelectedId(), 1);
    EXPECT_EQ (bus->outputCombo.getNumItems(), 1);
    EXPECT_EQ (bus->outputCombo.findColour (juce::ComboBox::textColourId), Col::text);
    EXPECT_EQ (s->vcaButton.getButtonText(), "VCA");
}

TEST_F (FaceTest, PresetListSelectsByNameOrShowsIt)
{
    auto s = strip (0);
    auto& c = engine->channel (0);
    const auto& factory = factoryChannelPresets();
    // Stops the test before factory[2] could be read past the end.
    ASSERT_GT (factory.size(), 2u);

    c.preset = juce::String::fromUTF8 (factory[2].name);
    s->refreshPresets();
    // Factory presets have ids from 1000 up by index, so index 2 is 1002.
    EXPECT_EQ (s->presetCombo.getSelectedId(), 1002);
    EXPECT_EQ (s->presetCombo.getTooltip(), juce::String::fromUTF8 (factory[2].description));

    s->getUserPresetNames = [&] { return juce::StringArray { "Mine", juce::String::fromUTF8 (factory[2].name) }; };
    s->refreshPresets();
    // User presets count from 1 in the order of the hook's list, which makes the second name id 2.
    // The factory preset of that name is still listed but not selected.
    EXPECT_EQ (s->presetCombo.getSelectedId(), 2) << "a user preset of the same name wins";

    c.preset = "Nowhere";
    s->refreshPresets();
    // A name found in neither list selects nothing, but the box still shows it, so the channel's
    // preset name is not lost from view.
    EXPECT_EQ (s->presetCombo.getSelectedId(), 0);
    EXPECT_EQ (s->presetCombo.getText(), "Nowhere");
    c.preset = {};
    s->refreshPresets();
    EXPECT_EQ (s->presetCombo.getText(), "Default");
    // The factory presets plus the two names from the hook; the "Default" shown for an empty name
    // adds no item.
    EXPECT_EQ (s->presetCombo.getNumItems(), (int) factory.size() + 2);
}

TEST_F (FaceTest, PeakHoldFallsAfter2501MsAndTurnsRedNearFullScale)
{
    auto s = strip (0);
    auto& c = engine->channel (0);
    const juce::uint32 t0 = 100000;

    c.postFaderPeak = juce::Decibels::decibelsToGain (-0.3f);
    s->meterStep (0.033f, true, t0);
    EXPECT_EQ (s->peakLabel.getText(), "-0.3");
    EXPECT_EQ (s->peakLabel.findColour (juce::Label::backgroundColourId), juce::Colour (0xffc42a20));
    EXPECT_FLOAT_EQ (c.postFaderPeak.load(), 0.0f) << "the bar's reading takes the peak";
    const float barAfterPeak = s->levelBar.value;
    // The bar maps -60 to 0 dB onto 0 to 1, so -0.3 dB gives 59.7 / 60 = 0.995. A rise is taken
    // over at once, without smoothing.
    EXPECT_NEAR (barAfterPeak, (60.0f - 0.3f) / 60.0f, 1e-4);

    // Lower readings within the hold keep the label; the bar falls smoothly.
    c.postFaderPeak = juce::Decibels::decibelsToGain (-20.0f);
    // Exactly 2500 ms is still inside the hold; only a longer time releases it.
    s->meterStep (0.033f, true, t0 + 2500);
    EXPECT_EQ (s->peakLabel.getText(), "-0.3");
    // A fall keeps 85 % of the old value and adds 15 % of the new one: 0.85 * 0.995 + 0.15 *
    // 0.6667 = 0.9458.
    EXPECT_NEAR (s->levelBar.value, 0.85f * barAfterPeak + 0.15f * (40.0f / 60.0f), 1e-4);

    // 2501 ms after the peak silence replaces it.
    s->meterStep (0.033f, true, t0 + 2501);
    // The step before already took the -20 dB peak and left 0, so what follows the hold is
    // silence; the lower reading is not kept for later.
    EXPECT_EQ (s->peakLabel.getText(), "-inf");
    EXPECT_EQ (s->peakLabel.findColour (juce::Label::backgroundColourId), juce::Colours::transparentBlack);

    // After a press reset any signal shows at once.
    c.postFaderPeak = juce::Decibels::decibelsToGain (-12.0f);
    // A reading above the held one needs no wait: -12 dB replaces -inf only 99 ms after the label
    // last changed.
    s->meterStep (0.033f, true, t0 + 2600);
    EXPECT_EQ (s->peakLabel.getText(), "-12.0");
}

TEST_F (FaceTest, VuSourceFollowsMeterSource)
{
    auto s = strip (0);
    auto& c = engine->channel (0);
    auto& p = c.params;
    for (int source : { 0, 1, 2 })
    {
        p.setClamped (ch::meterSrc, (float) source);
        // Each step takes the peaks it reads and leaves 0, so all three are filled again for every
        // source. The one that drops to 0 tells which the VU read: 0 input, 1 pre-fader, 2
        // post-fader.
        c.inputPeak = 0.5f;
        c.preFaderPeak = 0.5f;
        c.postFaderPeak = 0.5f;
        s->meterStep (0.033f, true, 5000);
        EXPECT_FLOAT_EQ (c.inputPeak.load(), source == 0 ? 0.0f : 0.5f) << source;
        EXPECT_FLOAT_EQ (c.preFaderPeak.load(), source == 1 ? 0.0f : 0.5f) << source;
        EXPECT_FLOAT_EQ (c.postFaderPeak.load(), 0.0f) << "the level bar always takes the post-fader peak";
    }
}

TEST_F (FaceTest, LatencyLabelNamesItsSources)
{
    auto s = strip (0);
    auto& c = engine->channel (0);
    engine->sampleRate = 48000.0;
    engine->blockSize = 240;
    engine->inputLatency = 0;
    engine->outputLatency = 0;

    s->meterStep (0.033f, true, 1000);
    // With no device latency the buffers alone remain: two blocks of 240 samples are 480 / 48000 s
    // = 10 ms.
    EXPECT_EQ (s->latencyLabel.getText(), "LAT 10.0 ms");
    EXPECT_EQ (s->latencyLabel.findColour (juce::Label::textColourId), quietText());
    EXPECT_TRUE (s->latencyLabel.getTooltip().startsWith ("Latency channel 10.0 ms\n  Device I/O + buffer: 10.0 ms"));

    // 480 samples of compensation add another 10 ms and turn the label from the quiet colour to
    // amber.
    c.pdcDelay = 480;
    s->meterStep (0.033f, true, 1033);
    EXPECT_EQ (s->latencyLabel.getText(), "LAT 20.0 ms");
    EXPECT_EQ (s->latencyLabel.findColour (juce::Label::textColourId), juce::Colour (0xffe0a030));

    // 48 samples are 1 ms. The compensation is still there, so the blue shows that a sync delay
    // decides the colour before it does.
    c.syncDelaySamples = 48;
    s->meterStep (0.033f, true, 1066);
    EXPECT_EQ (s->latencyLabel.getText(), "LAT 21.0 ms");
    EXPECT_EQ (s->latencyLabel.findColour (juce::Label::textColourId), juce::Colour (0xff4fb3ff));
    EXPECT_TRUE (s->latencyLabel.getTooltip().contains ("PDC (kompensasi): 10.0 ms\n  Sync delay: 1.0"));

    // A rate below 1 counts as 1.
    engine->sampleRate = 0.0;
    c.syncDelaySamples = 0;
    c.pdcDelay = 0;
    s->meterStep (0.033f, true, 1100);
    // The 480 buffer samples at a rate of 1 last 480 s. Without the lower limit this would be a
    // division by zero.
    EXPECT_EQ (s->latencyLabel.getText(), "LAT 480000.0 ms");
}

TEST_F (FaceTest, GateLampAndReductionLadders)
{
    auto s = strip (0);
    auto& c = engine->channel (0);
    auto& p = c.params;
    // The lamp needs both the gate switched on and the gate open; the steps below take away one
    // condition at a time.
    p.setClamped (ch::gateEnabled, 1.0f);
    c.gateOpen = true;
    s->meterStep (0.033f, true, 1000);
    EXPECT_TRUE (s->gateLit);
    c.gateOpen = false;
    s->meterStep (0.033f, true, 1033);
    EXPECT_FALSE (s->gateLit);
    c.gateOpen = true;
    p.setClamped (ch::gateEnabled, 0.0f);
    s->meterStep (0.033f, true, 1066);
    EXPECT_FALSE (s->gateLit);

    // The steps are uneven: 5 dB lights four segments, 7 dB five and 16 dB all eight, while half a
    // decibel lights none. The sign does not matter, as the +7 case shows.
    EXPECT_EQ (litSegments (-5.0f, true), 4);
    EXPECT_EQ (litSegments (-5.0f, false), 0);
    EXPECT_EQ (litSegments (-0.5f, true), 0);
    EXPECT_EQ (litSegments (-16.0f, true), 8);
    EXPECT_EQ (litSegments (7.0f, true), 5);

    // The console repaints only when the weighted sum moves.
    c.compGr = -5.0f;
    s->meterStep (0.033f, true, 1100);
    // The compressor's reduction has weight 7 in the sum, and -5 * 7 = -35. At -5.005 the sum
    // would be -35.035, and a move of 0.035 is too small to replace the stored value.
    EXPECT_FLOAT_EQ (s->rackGrSum, -35.0f);
    c.compGr = -5.005f;
    s->meterStep (0.033f, true, 1133);
    EXPECT_FLOAT_EQ (s->rackGrSum, -35.0f);
}

TEST_F (FaceTest, ThePresetBoxShowsTheFirstWordOfAFactoryPresetAt160Pixels)
{
    auto s = strip (0, -1, 160, 760);
    s->channel().preset = "Podcast / Ngobrol";
    s->refreshPresets();
    // The combo box gives no access to its text label, so it is looked up among the children by
    // type.
    juce::Label* text = nullptr;
    for (auto* c : s->presetCombo.getChildren())
        if (auto* l = dynamic_cast<juce::Label*> (c))
            text = l;
    ASSERT_NE (text, nullptr);
    ASSERT_EQ (text->getText(), "Podcast / Ngobrol");

    // What the label draws: its font, its width and the squeeze it allows, on one line.
    const auto area = text->getBorderSize().subtractedFrom (text->getLocalBounds());
    juce::GlyphArrangement shown;
    // Fitted text is squeezed down to the allowed scale and then cut short, so the glyphs
    // collected here are what remains visible and may be fewer than the label's text.
    shown.addFittedText (text->getFont(), text->getText(), 0.0f, 0.0f, (float) area.getWidth(),
                         (float) area.getHeight(), text->getJustificationType(), 1, text->getMinimumHorizontalScale());
    juce::String drawn;
    for (int i = 0; i < shown.getNumGlyphs(); ++i)
        drawn << juce::String::charToString (shown.getGlyph (i).getCharacter());
    EXPECT_TRUE (drawn.startsWith ("Podcast")) << drawn;
    EXPECT_GE (text->getFont().getHeight(), kSmallestText);
}

namespace
{
// The strongest contrast any pixel of the area has against the background: the core of the
// text drawn there.
double inkContrast (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background)
{
    // 1.0 is the ratio of a colour to itself, the lowest there is, so an area without ink fails
    // any higher demand. The maximum is used because the blended edge pixels of thin text have
    // less contrast than its core.
    double best = 1.0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            best = juce::jmax (best, vxtest::contrastRatio (image.getPixelAt (x, y), background));
    return best;
}
} // namespace

TEST_F (FaceTest, SmallLabelsReadAtFourAndAHalfToOneOnTheStrip)
{
    auto s = strip (0, -1, 160, 760);
    engine->sampleRate = 48000.0;
    // The latency label gets its text in this step; it has to come before the snapshot, or there
    // would be no reading to measure.
    s->meterStep (0.033f, true, 1000);
    const auto image = s->createComponentSnapshot (s->getLocalBounds(), true, 1.0f);
    EXPECT_GE (inkContrast (image, s->latencyLabel.getBounds(), Col::panel), 4.5) << "LAT";
    // The fader scale's bottom mark, "-inf", in the quiet colour (the 0 mark is accent).
    const auto f = s->fader->getBounds();
    // A 21 by 10 px window at the fader's left edge, starting 41 px above its bottom: for this
    // strip x 41 and y 699.
    EXPECT_GE (inkContrast (image, { f.getX(), f.getBottom() - 41, 21, 10 }, Col::panel), 4.5) << "fader scale";
    // The colours themselves are compared too, on both panel shades, independent of how the text
    // is rendered.
    EXPECT_GE (vxtest::contrastRatio (quietText(), Col::panel), 4.5);
    EXPECT_GE (vxtest::contrastRatio (quietText(), Col::panel2), 4.5);
}
