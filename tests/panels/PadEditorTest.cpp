// The pad editor without a window: its layout, the trim handles, the information line, the
// waveform summary, the controls' writes and the learn report.
#include "panels/PadEditor.h"
#include "panels/PadsFixture.h"
#include "ui/Mouse.h"

using namespace vx;

namespace
{
struct PadEditorTest : vxtest::PadsFixture
{
    std::unique_ptr<PadEditor> editor;

    PadEditor& edit (int pad)
    {
        editor = std::make_unique<PadEditor> (*engine, pad);
        return *editor;
    }
    // A press, a drag to `to` and a release on the editor at waveform height.
    void dragHandle (float from, float to)
    {
        vxtest::MouseDriver m (*editor);
        const float y = (float) editor->waveArea.getCentreY();
        m.down ({ from, y });
        m.drag ({ to, y });
        m.up ({ to, y });
    }
    float xOf (float fraction) const
    {
        return (float) editor->waveArea.getX() + (float) editor->waveArea.getWidth() * fraction;
    }
};
} // namespace

TEST_F (PadEditorTest, LayoutAtItsOwnSize)
{
    fill (0, 48000);
    auto& e = edit (0);
    EXPECT_EQ (e.getWidth(), 620);
    EXPECT_EQ (e.getHeight(), 380);
    EXPECT_EQ (e.waveArea, juce::Rectangle<int> (14, 40, 592, 150));
    EXPECT_EQ (e.gain->getPosition(), juce::Point<int> (516, 234));
    EXPECT_EQ (e.gain->getWidth(), 90);
    EXPECT_EQ (e.playButton.getBounds(), juce::Rectangle<int> (14, 199, 70, 24));
    EXPECT_EQ (e.resetButton.getBounds(), juce::Rectangle<int> (14 + 70 + 6 + 60 + 6 + 110 + 6, 199, 110, 24));
    EXPECT_EQ (e.modeBox.getBounds(), juce::Rectangle<int> (94, 235, 260, 24));
    EXPECT_EQ (e.velocityToggle.getBounds(), juce::Rectangle<int> (94 + 120 + 10, 264, 140, 26));
    EXPECT_EQ (e.learnButton.getBounds(), juce::Rectangle<int> (94 + 160 + 6, 295, 80, 24));
    EXPECT_EQ ((int) e.peaks.size(), PadEditor::kColumns);
}

TEST_F (PadEditorTest, TrimHandles)
{
    fill (0, 48000);
    auto& pad = engine->pads[0];
    edit (0);
    struct Case
    {
        float start, end, pressAt, dragTo;
        float wantStart, wantEnd;
    };
    const Case cases[] = {
        { 0.25f, 0.75f, 0.24f, 0.95f, 0.748f, 0.75f }, // start past the end stops 0.002 before it
        { 0.25f, 0.75f, 0.76f, 0.0f, 0.25f, 0.252f },  // end to the far left stops 0.002 after the start
        { 0.25f, 0.75f, 0.5f, 0.6f, 0.25f, 0.6f },     // halfway takes the end handle
        { 0.25f, 0.75f, 0.49f, 0.1f, 0.1f, 0.75f },    // nearer the start takes the start
        { 0.0f, 1.0f, 0.1f, -0.5f, 0.0f, 1.0f },       // dragged out of the area: limited to 0 .. 1
    };
    for (const auto& c : cases)
    {
        pad.start = c.start;
        pad.end = c.end;
        const int before = changes;
        dragHandle (xOf (c.pressAt), xOf (c.dragTo));
        EXPECT_NEAR (pad.start.load(), c.wantStart, 1.0e-5f) << c.pressAt << " -> " << c.dragTo;
        EXPECT_NEAR (pad.end.load(), c.wantEnd, 1.0e-5f) << c.pressAt << " -> " << c.dragTo;
        EXPECT_EQ (changes, before + 1) << "one hook per drag";
    }

    // Outside the area, or on an empty pad, no handle is taken and the release runs no hook.
    pad.start = 0.25f;
    pad.end = 0.75f;
    const int before = changes;
    vxtest::MouseDriver m (*editor);
    m.down ({ 300.0f, 300.0f });
    m.drag ({ 20.0f, 100.0f });
    m.up ({ 20.0f, 100.0f });
    engine->emptyPad (0);
    dragHandle (xOf (0.75f), xOf (0.3f));
    EXPECT_FLOAT_EQ (pad.start.load(), 0.25f);
    EXPECT_FLOAT_EQ (pad.end.load(), 0.75f);
    EXPECT_EQ (changes, before);
}

TEST_F (PadEditorTest, InformationTitleAndReset)
{
    fill (2, 48000, 0.5f, "GONG");
    auto& pad = engine->pads[2];
    pad.start = 0.25f;
    pad.end = 0.75f;
    auto& e = edit (2);
    EXPECT_EQ (e.title.getText(), "PAD 3   GONG");
    EXPECT_EQ (e.info.getText(), "START 0.25 s   END 0.75 s   / 1.00 s");

    // RESET TRIM: the whole sound, one hook.
    vxtest::click (e.resetButton);
    EXPECT_FLOAT_EQ (pad.start.load(), 0.0f);
    EXPECT_FLOAT_EQ (pad.end.load(), 1.0f);
    EXPECT_EQ (changes, 1);
    e.timerCallback();
    EXPECT_EQ (e.info.getText(), "START 0.00 s   END 1.00 s   / 1.00 s");

    // An empty pad: "(kosong)", no information, no peaks.
    engine->emptyPad (2);
    e.rebuildPeaks();
    e.timerCallback();
    EXPECT_EQ (e.title.getText(), "PAD 3   (kosong)");
    EXPECT_TRUE (e.info.getText().isEmpty());
    EXPECT_TRUE (e.peaks.empty());
}

TEST_F (PadEditorTest, PeaksCoverEverySampleAndReachTheCentre)
{
    // 300 samples: still 592 columns, each of at least one sample.
    fill (0, 300, 0.0f);
    auto& pad = engine->pads[0];
    for (int i = 0; i < 300; ++i)
    {
        pad.sample.setSample (0, i, i == 150 ? 0.8f : 0.2f);
        pad.sample.setSample (1, i, i == 10 ? -0.6f : 0.1f);
    }
    auto& e = edit (0);
    ASSERT_EQ ((int) e.peaks.size(), 592);
    for (const auto& [lo, hi] : e.peaks)
    {
        EXPECT_LE (lo, 0.0f);
        EXPECT_GE (hi, 0.2f);
    }
    EXPECT_FLOAT_EQ (e.peaks[296].second, 0.8f); // the column whose first sample is 150
    EXPECT_FLOAT_EQ (e.peaks[20].first, -0.6f);  // and 10
    EXPECT_FLOAT_EQ (e.peaks[0].first, 0.0f);

    // A sample buffer shorter than the length counts only what is there; none at all, no peaks.
    pad.length = 100000;
    e.rebuildPeaks();
    EXPECT_EQ ((int) e.peaks.size(), 592);
    pad.sample.setSize (2, 0);
    e.rebuildPeaks();
    EXPECT_TRUE (e.peaks.empty());
}

TEST_F (PadEditorTest, ControlsWriteThePadWithinItsRanges)
{
    fill (1);
    auto& pad = engine->pads[1];
    pad.mode = 7;   // out of range, as no writer leaves it: shown as the nearest choice
    pad.note = 300;
    auto& e = edit (1);
    EXPECT_EQ (e.modeBox.getSelectedId(), 3);
    EXPECT_EQ (e.noteBox.getSelectedId(), 129);
    EXPECT_EQ (e.noteBox.getItemText (61), "C3 (60)");

    struct Case
    {
        juce::ComboBox& box;
        int id;
        std::atomic<int>& field;
        int want;
    };
    const Case cases[] = { { e.modeBox, 2, pad.mode, 1 }, { e.chokeBox, 5, pad.choke, 4 },
                           { e.chokeBox, 1, pad.choke, 0 }, { e.noteBox, 62, pad.note, 60 },
                           { e.noteBox, 1, pad.note, -1 } };
    int hooks = changes;
    for (const auto& c : cases)
    {
        c.box.setSelectedId (c.id, juce::sendNotificationSync);
        EXPECT_EQ (c.field.load(), c.want) << c.id;
        EXPECT_EQ (changes, ++hooks);
    }
    EXPECT_EQ (e.chokeBox.getItemText (4), "Grup 4");

    vxtest::click (e.velocityToggle);
    vxtest::click (e.loopToggle);
    EXPECT_TRUE (pad.velocity.load());
    EXPECT_TRUE (pad.loop.load());
    EXPECT_EQ (changes, hooks + 2);

    // PLAY and STOP run no hook; LEARN reports the pad, then -1.
    vxtest::click (e.playButton);
    EXPECT_TRUE (pad.playing.load());
    vxtest::click (e.stopButton);
    EXPECT_FALSE (pad.playing.load());
    EXPECT_EQ (changes, hooks + 2);
    std::vector<int> learns;
    int replaced = -1;
    e.onLearn = [&] (int v) { learns.push_back (v); };
    e.onReplaceFile = [&] (int v) { replaced = v; };
    vxtest::click (e.learnButton);
    vxtest::click (e.learnButton);
    EXPECT_EQ (learns, (std::vector<int> { 1, -1 }));
    vxtest::click (e.replaceButton);
    EXPECT_EQ (replaced, 1);
}
