// The main timer: its own tick count, the autosave 30 ticks after the last edit, the delay tempo
// following tempo-detector inserts, the loudness readouts and the recording time.
#include "app/AppFixture.h"
#include "engine/Hooks.h"
#include "ui/Look.h"
#include "ui/Palette.h"

using namespace vx;
using vxtest::AppTest;

// Calls the timer callback by hand, so time is counted in ticks and no test waits for a real
// timer. Each test puts a value where the running program would leave it, such as an edit notice,
// an effect's readout or a loudness figure, runs some ticks, and reads what the console made of
// it. The recording caption is a plain function of milliseconds and needs no console.
TEST_F (AppTest, EachConsoleCountsItsOwnTicks)
{
    auto& m = start();
    MainComponent other;
    for (int i = 0; i < 15; ++i)
        m.timerCallback();
    EXPECT_EQ (m.tick, 15);
    EXPECT_EQ (other.tick, 0);
}

TEST_F (AppTest, AnEditIsSavedThirtyTicksAfterTheLastOne)
{
    auto& m = start();
    const auto project = home.projectFile();
    const auto ticksUntilSaved = [&] {
        for (int t = 1; t <= 100; ++t)
        {
            m.timerCallback();
            if (! m.dirty)
                return t;
        }
        // Gives up after 100 ticks, so a save that never comes fails the comparison instead of
        // hanging the test.
        return -1;
    };
    notifyChanged();
    EXPECT_EQ (ticksUntilSaved(), 30);

    // Edits every 20 ticks postpone the save until 30 ticks after the last.
    notifyChanged();
    for (int i = 0; i < 20; ++i)
        m.timerCallback();
    notifyChanged();
    for (int i = 0; i < 20; ++i)
        m.timerCallback();
    // 40 ticks have passed since the first edit; without the restart by the second one, the save
    // would have come at tick 30.
    EXPECT_TRUE (m.dirty);
    notifyChanged();
    EXPECT_EQ (ticksUntilSaved(), 30);
    // The file is written by projectWriter, so its pending work is finished before the file is
    // looked for.
    m.projectWriter.flush();
    EXPECT_TRUE (project.existsAsFile());
}

TEST_F (AppTest, TheDelayTempoFollowsTempoDetectorInserts)
{
    auto& m = start();
    auto& slot = m.engine.channel (0).inserts[0];
    m.engine.setInsertType (slot, 50, true);
    ASSERT_NE (slot.effect, nullptr);
    slot.params[2].store (1.0f); // FOLLOW
    m.engine.fxRack.setClamped (fx::delayBpm, 120.0f);

    const auto afterThirtyTicks = [&] (float readout) {
        slot.effect->readout.store (readout); // what the running detector reports
        for (int i = 0; i < 30; ++i)
            m.timerCallback();
        return m.engine.fxRack.get (fx::delayBpm);
    };
    EXPECT_FLOAT_EQ (afterThirtyTicks (119.6f), 120.0f) << "less than 1 BPM away";
    EXPECT_FLOAT_EQ (afterThirtyTicks (241.0f), 120.0f) << "out of range";
    // The tempo is taken over as a whole number: 96.4 becomes 96.
    EXPECT_FLOAT_EQ (afterThirtyTicks (96.4f), 96.0f);
    slot.params[2].store (0.0f);
    // 130 differs from 96 by far more than 1 BPM, so only the switch can be what holds the tempo.
    EXPECT_FLOAT_EQ (afterThirtyTicks (130.0f), 96.0f) << "FOLLOW off";
}

TEST_F (AppTest, LoudnessReadoutsAreColouredAgainstTheTarget)
{
    auto& m = start();
    m.engine.masterRack.setClamped (ms::lufsTarget, -14.0f);
    auto& lc = m.masterPanel->loudness;
    struct Case
    {
        float shortTerm;
        const char* text;
        juce::Colour colour;
    };
    // Against the target of -14: 1.5 below is green, 3.5 below is yellow and 1.5 above is red. -70
    // is shown as -inf in the quiet colour.
    const Case cases[] = { { -15.5f, "S -15.5", juce::Colour (0xff4ce38c) }, { -17.5f, "S -17.5", Col::yellow },
                           { -12.5f, "S -12.5", Col::red }, { -70.0f, "S -inf", quietText() } };
    for (const auto& c : cases)
    {
        lc.shortTerm = c.shortTerm;
        m.timerCallback();
        EXPECT_EQ (m.masterPanel->lblS.getText(), c.text);
        EXPECT_EQ (m.masterPanel->lblS.findColour (juce::Label::textColourId), c.colour) << c.text;
    }
    lc.truePeakMax = -0.5f;
    m.timerCallback();
    EXPECT_EQ (m.masterPanel->lblTP.getText(), "TP -0.5");
    EXPECT_EQ (m.masterPanel->lblTP.findColour (juce::Label::textColourId), Col::red);
    // The warning colour also has to go again once the peak is back at -1.5.
    lc.truePeakMax = -1.5f;
    m.timerCallback();
    EXPECT_EQ (m.masterPanel->lblTP.findColour (juce::Label::textColourId), Col::muted);
}

TEST (RecordingCaption, HoursMinutesAndSeconds)
{
    // 3723000 ms is 3600000 + 120000 + 3000: one hour, two minutes and three seconds.
    EXPECT_EQ (MainComponent::recordingCaption (3723000), "REC 01:02:03");
    EXPECT_EQ (MainComponent::recordingCaption (999), "REC 00:00:00");
    // One millisecond short of an hour: part seconds are dropped, not rounded up.
    EXPECT_EQ (MainComponent::recordingCaption (59 * 60000 + 59999), "REC 00:59:59");
}
