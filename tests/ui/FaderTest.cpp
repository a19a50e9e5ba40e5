/*
 * Checks the fader and the pan knob from their arithmetic up to their pixels. Tables pin down the
 * pure functions for the position law, the snapping and the parsing of typed text; the same rules
 * are then met again through live controls, where typing or dragging must end in a snapped value
 * in the atomic, a rewritten readout and a count in the fixture's changes. The last part paints
 * the fader and searches the column left of its slider for the scale marks. The fixed coordinates
 * there follow from the fader's layout, so a change of layout has to be carried over to them.
 */
#include "engine/Hooks.h"
#include "ui/Fader.h"
#include "ui/Look.h"
#include "ui/Palette.h"
#include "ui/Render.h"
#include "ui/Text.h"
#include "ui/HookRecorder.h"
#include "ui/Mouse.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using namespace vx;

namespace
{
using FaderFixture = vxtest::HookFixture;
using vxtest::Offer;

// Types into a readout the way a user does: double-click opens the editor, focus loss commits.
void typeInto (juce::Label& label, const juce::String& text)
{
    label.showEditor();
    auto* editor = label.getCurrentTextEditor();
    // ASSERT returns from this helper only, and the caller carries on; it also requires the
    // function to return void.
    ASSERT_NE (editor, nullptr);
    editor->setText (text, false);
    // The false keeps the typed text instead of discarding it, which makes this the commit.
    label.hideEditor (false);
}

// An input and its expected result, shared by the tables of the position law and of the snapping.
struct Pair
{
    double in, out;
};
} // namespace

TEST (FaderLaw, PositionToDbFollowsTheTable)
{
    // Positions up to 0.004 are silence. Just above, 0.0041 lies on the line from -90 at 0 to -60
    // at 0.05, which is 600 dB per unit: -60 - 0.0459 * 600 = -87.54. Positions outside 0 to 1 are
    // held at the ends.
    const Pair cases[] = { { 0.78, 0.0 },   { 0.5, -12.5 },   { 0.95, 7.5 }, { 0.05, -60.0 },
                           { 0.004, -90.0 }, { 0.0041, -87.54 }, { 1.2, 10.0 }, { -1.0, -90.0 },
                           { 1.0, 10.0 },   { 0.0, -90.0 } };
    for (const auto& c : cases)
        EXPECT_NEAR (faderPosToDb (c.in), c.out, 1e-9) << c.in;
}

TEST (FaderLaw, DbToPositionIsTheInverse)
{
    const Pair cases[] = { { 0.0, 0.78 }, { -12.5, 0.5 }, { 3.0, 0.852 }, { -45.0, 0.125 }, { -90.0, 0.0 }, { 12.0, 1.0 } };
    for (const auto& c : cases)
        EXPECT_NEAR (faderDbToPos (c.in), c.out, 1e-9) << c.in;
    // Starts above 0.004, because the positions below that all give -90 and cannot be told apart
    // on the way back.
    for (double p = 0.01; p < 1.0; p += 0.01)
        EXPECT_NEAR (faderDbToPos (faderPosToDb (p)), p, 1e-9) << p;
    // A broken input lands at the bottom, never as NaN.
    EXPECT_EQ (faderPosToDb (std::numeric_limits<double>::quiet_NaN()), -90.0);
    EXPECT_EQ (faderDbToPos (std::numeric_limits<double>::quiet_NaN()), 0.0);
}

TEST (FaderLaw, SnappingToTenthsZeroAndSilence)
{
    // Values round to tenths with halves going away from zero, but two zones catch more: anything
    // nearer to 0 than 0.35 becomes 0, and anything from -89.5 down becomes -90. So -0.34 gives 0
    // while -0.35 gives -0.4.
    const Pair cases[] = { { -3.14, -3.1 }, { 2.06, 2.1 }, { 0.2, 0.0 },   { -0.34, 0.0 },  { 0.35, 0.4 },
                           { -0.35, -0.4 }, { 9.96, 10.0 }, { -89.4, -89.4 }, { -89.6, -90.0 }, { -89.5, -90.0 } };
    for (const auto& c : cases)
        EXPECT_NEAR (Fader::snap (c.in), c.out, 1e-12) << c.in;
}

TEST (FaderLaw, TypedTextNeverGivesANonFiniteValue)
{
    struct Case
    {
        const char* text;
        double value;
    };
    // A comma works as the decimal point and a trailing unit is ignored. Infinity typed as a word
    // means silence whatever its sign, whereas a number too large to represent is held at the end
    // on its own side. Text without a number gives 0. Parsing does not snap, so 0.2 stays 0.2.
    const Case cases[] = { { " -6,5 ", -6.5 }, { "+3.14 dB", 3.14 }, { "-INF", -90.0 }, { "inf", -90.0 },
                           { "nan", 0.0 },    { "abc", 0.0 },       { "20", 10.0 },    { "-120", -90.0 },
                           { "1e999", 10.0 }, { "-1e999", -90.0 },  { "", 0.0 },       { "0.2", 0.2 } };
    for (const auto& c : cases)
        EXPECT_EQ (Fader::parseDb (c.text), c.value) << c.text;
}

TEST_F (FaderFixture, TypingCommitsTheSnappedValueAndRewritesTheReadout)
{
    std::atomic<float> db { -10.0f };
    Fader fader (db, false);
    fader.setSize (66, 200);
    EXPECT_EQ (fader.valueLabel.getText(), "-10.0 dB");

    struct Case
    {
        const char* text;
        float value;
    };
    // The results are those of parsing followed by snapping: 3.14 becomes 3.1 and 0.2 becomes 0.
    // The last entry leaves the fader at 0, which the check after the loop relies on.
    const Case cases[] = { { " -6,5 ", -6.5f }, { "+3.14 dB", 3.1f }, { "-INF", -90.0f }, { "nan", 0.0f },
                           { "-3", -3.0f },     { "20", 10.0f },      { "1e999", 10.0f }, { "0.2", 0.0f } };
    for (const auto& c : cases)
    {
        typeInto (fader.valueLabel, c.text);
        EXPECT_FLOAT_EQ (db.load(), c.value) << c.text;
        EXPECT_EQ (fader.valueLabel.getText(), fmt::faderDb (c.value)) << c.text;
    }

    // The value it already has: nothing stored, no hook, but the text is the formatted value.
    changes = 0;
    // 0.1 snaps to 0, the value already stored.
    typeInto (fader.valueLabel, "+0.1");
    EXPECT_EQ (db.load(), 0.0f);
    EXPECT_EQ (changes, 0);
    EXPECT_EQ (fader.valueLabel.getText(), fmt::faderDb (0.0f));
}

TEST_F (FaderFixture, DragStoresEveryStepAndOffersTheFaderToLearnOnce)
{
    std::atomic<float> db { -90.0f };
    Fader fader (db, false);
    fader.setSize (66, 200);
    startLearn();
    vxtest::MouseDriver mouse (fader.slider);
    const float x = (float) fader.slider.getWidth() * 0.5f;
    // Near the bottom of a slider 178 pixels high, which suits the starting value of -90.
    mouse.down ({ x, 170.0f });
    mouse.drag ({ x, 120.0f });
    mouse.drag ({ x, 60.0f });
    mouse.up ({ x, 60.0f });
    EXPECT_GT (db.load(), -30.0f);
    // Snapping the stored value again changes nothing, so the drag stored a snapped one.
    EXPECT_EQ (db.load(), (float) Fader::snap (db.load()));
    EXPECT_GE (changes, 2);
    EXPECT_EQ (offers, std::vector<Offer> ({ { &db, -90.0f, 10.0f, MidiLearn::FaderDb, 0, "FADER" } }));

    changes = 0;
    mouse.doubleClick ({ x, 60.0f });
    EXPECT_EQ (db.load(), 0.0f);
    EXPECT_EQ (changes, 1);

    // Written directly to the atomic; sync() must bring the slider and the readout along without
    // another call of the hook, so the count stays at 1.
    db = -20.0f;
    fader.sync();
    EXPECT_EQ (fader.slider.getValue(), -20.0);
    EXPECT_EQ (fader.valueLabel.getText(), "-20.0 dB");
    EXPECT_EQ (changes, 1);
}

TEST_F (FaderFixture, LayoutAndScale)
{
    std::atomic<float> db { 0.0f };
    Fader fader (db, true);
    EXPECT_TRUE ((bool) fader.slider.getProperties()["master"]);
    fader.setSize (66, 200);
    EXPECT_EQ (fader.valueLabel.getBounds(), juce::Rectangle<int> (0, 182, 66, 18));
    // The slider ends 22 rows above the bottom, 18 for the readout and 4 for a gap, and keeps 24
    // columns free on its left for the scale.
    EXPECT_EQ (fader.slider.getBounds(), juce::Rectangle<int> (24, 0, 30, 178));
    fader.setSize (10, 10);
    // Too small for both parts, the fader gives the slider an empty rectangle, never a negative
    // size, while the readout keeps its 18 rows and sticks out above the top: 10 - 18 = -4.
    EXPECT_EQ (fader.slider.getBounds(), juce::Rectangle<int> (10, 0, 0, 0));
    EXPECT_EQ (fader.valueLabel.getBounds(), juce::Rectangle<int> (0, -4, 10, 18));
    fader.setSize (66, 200);

    // Only the 0 dB mark is in the accent colour: its ink lies in its box at y = 42.
    VelmoLook look;
    fader.setLookAndFeel (&look);
    const auto image = fader.createComponentSnapshot (fader.getLocalBounds(), true, 1.0f);
    fader.setLookAndFeel (nullptr);
    vxtest::savePng (image, "controls-fader-master.png");
    int top = 1000, bottom = -1, inkTop = 1000, inkBottom = -1;
    // The 178 rows are the slider's height, and the 21 columns stop short of the slider at x = 24,
    // so neither the readout nor the slider is searched.
    for (int y = 0; y < 178; ++y) // above the readout
        for (int x = 0; x < 21; ++x)
        {
            const auto c = image.getPixelAt (x, y);
            if (c.getAlpha() > 120 && vxtest::near (c.withAlpha ((juce::uint8) 255), Col::accent, 40))
                top = juce::jmin (top, y), bottom = juce::jmax (bottom, y);
            if (c.getAlpha() > 120)
                inkTop = juce::jmin (inkTop, y), inkBottom = juce::jmax (inkBottom, y);
        }
    EXPECT_GE (top, 42);
    EXPECT_LT (bottom, 52);
    EXPECT_GE (inkTop, 9);   // "+10"
    EXPECT_LE (inkTop, 13);
    // This mark's box starts 41 rows above the bottom, at 159, and is 10 rows high.
    EXPECT_LT (inkBottom, 169); // "-inf"
    EXPECT_GE (inkBottom, 163);
}

TEST (PanParse, ReadsSidesCentreAndNumbers)
{
    struct Case
    {
        const char* text;
        float value;
    };
    // The side letter may stand before or after the number and in either case. A minus sign still
    // counts after R, so R-30 is -30. Results are held within 100 on both sides; a side without a
    // number, and nan, give the centre. Here INF means fully right, where the fader reads it as
    // silence.
    const Case cases[] = { { "", 0 },      { "c", 0 },     { "Center", 0 }, { "tengah", 0 }, { "L30", -30 },
                           { "30L", -30 }, { "l 30", -30 }, { "R45", 45 },   { "45r", 45 },   { "-30", -30 },
                           { "30", 30 },   { "L", 0 },     { "R-30", -30 }, { "L150", -100 }, { "CENTRE", 0 },
                           { "INF", 100 }, { "LINF", -100 }, { "nan", 0 },   { "Lnan", 0 },   { "r45", 45 },
                           { "C", 0 },     { "-20", -20 },  { "1e999", 100 } };
    for (const auto& c : cases)
        EXPECT_EQ (PanKnob::parse (c.text), c.value) << c.text;
}

TEST_F (FaderFixture, PanKnobTypedEntryDragLearnAndLayout)
{
    std::atomic<float> pan { 0.0f };
    PanKnob knob (pan);
    knob.setSize (80, 24);
    EXPECT_EQ (knob.slider.getBounds(), juce::Rectangle<int> (0, 0, 24, 24));
    // The slider is a square as high as the knob; the readout starts 4 pixels after it and takes
    // the rest, 80 - 28 = 52.
    EXPECT_EQ (knob.valueLabel.getBounds(), juce::Rectangle<int> (28, 0, 52, 16));
    EXPECT_EQ (knob.valueLabel.getText(), "C");
    // Both start as the opposite of what is expected, so the checks pass only if the call really
    // wrote them.
    bool self = true, children = false;
    knob.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_TRUE (children);

    typeInto (knob.valueLabel, "L30.6");
    // Typed values round to whole numbers: -30.6 becomes -31.
    EXPECT_EQ (pan.load(), -31.0f);
    EXPECT_EQ (knob.valueLabel.getText(), "L31");
    typeInto (knob.valueLabel, "INF");
    EXPECT_EQ (pan.load(), 100.0f);
    EXPECT_EQ (changes, 2);

    startLearn();
    knob.setSize (48, 48);
    vxtest::MouseDriver mouse (knob.slider);
    // The drag turns the knob from its value by the angle travelled; from the centre here.
    knob.slider.setValue (0.0, juce::dontSendNotification);
    mouse.down ({ 24.0f, 4.0f });  // twelve o'clock
    mouse.drag ({ 4.0f, 24.0f });  // nine o'clock: a third of the way to the left stop
    mouse.up ({ 4.0f, 24.0f });
    EXPECT_EQ (offers, std::vector<Offer> ({ { &pan, -100.0f, 100.0f, MidiLearn::Continuous, 0, "PAN" } }));
    // A quarter turn is 90 of the 135 degrees from the centre to the left stop, so the result is
    // -66.7, rounded to -67.
    EXPECT_EQ (pan.load(), -67.0f); // the drag went on, in whole steps

    mouse.doubleClick ({ 24.0f, 24.0f });
    EXPECT_EQ (pan.load(), 0.0f);
}

namespace
{
// Rows of the scale column (left of the slider, above the readout) that hold ink, grouped into
// runs of adjacent rows: one run per mark when no two marks touch.
struct InkRun
{
    // Both rows belong to the run, so its height is last - first + 1.
    int first, last;
};
// Goes down the rows once and either extends the latest run or opens a new one. Ink in rows 9 to
// 16 and 20 to 27 gives { 9, 16 } and { 20, 27 }; an image without ink gives an empty list.
std::vector<InkRun> scaleInkRuns (const juce::Image& image, int rows)
{
    std::vector<InkRun> runs;
    for (int y = 0; y < rows; ++y)
    {
        bool ink = false;
        for (int x = 0; x < 21 && ! ink; ++x)
            ink = image.getPixelAt (x, y).getAlpha() > 60;
        if (! ink)
            continue;
        if (! runs.empty() && runs.back().last == y - 1)
            runs.back().last = y;
        else
            runs.push_back ({ y, y });
    }
    return runs;
}
} // namespace

TEST_F (FaderFixture, ScaleMarksNeverTouchOnAShortFaderAndKeepBothEnds)
{
    // From the master panel's short VCA faders to a full strip: every mark stands apart with
    // a blank row or more to its neighbours and is no taller than one mark ("+10" at the top),
    // and the top and bottom marks sit in their own places.
    VelmoLook look;
    std::atomic<float> db { 0.0f };
    Fader fader (db, false);
    fader.setLookAndFeel (&look);
    for (int height : { 90, 110, 130, 160, 200, 300 })
    {
        fader.setSize (66, height);
        const auto image = fader.createComponentSnapshot (fader.getLocalBounds(), true, 1.0f);
        if (height == 110)
            vxtest::savePng (image, "controls-fader-short.png");
        // The readout and its gap take the lowest 22 rows, so the search ends where the slider
        // does.
        const auto runs = scaleInkRuns (image, height - 22);
        // Has to be an ASSERT: front() and back() below need a list that is not empty.
        ASSERT_GE (runs.size(), 3u) << height;
        // The top mark sets the measure: marks that ran into each other would form one taller run.
        const int markRows = runs.front().last - runs.front().first + 1;
        EXPECT_GE (runs.front().first, 9) << height; // "+10" in its box at y = 9
        EXPECT_LE (runs.front().last, 19) << height;
        EXPECT_GE (runs.back().first, height - 41) << height; // "-inf" in its box at y = h - 41
        EXPECT_LE (runs.back().last, height - 31) << height;
        for (size_t i = 0; i < runs.size(); ++i)
        {
            EXPECT_LE (runs[i].last - runs[i].first + 1, markRows) << height << ": marks overlap at y = " << runs[i].first;
            if (i > 0)
            {
                // A difference of 3 leaves at least two blank rows: after a run ending at 19 the
                // next may start at 22.
                EXPECT_GE (runs[i].first - runs[i - 1].last, 3) << height << ": marks touch at y = " << runs[i].first;
            }
        }
    }
    fader.setLookAndFeel (nullptr);
}
