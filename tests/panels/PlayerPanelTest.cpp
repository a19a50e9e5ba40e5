// The player panel: its list of recordings and added files, the transport buttons and the
// readouts that the timer takes from the engine.
#include "panels/PlayerFixture.h"
#include "ui/Mouse.h"

using namespace vx;
using vxtest::PlayerFixture;

namespace
{
struct PlayerPanelTest : PlayerFixture
{
    // The list hands its double-clicks on with the row's mouse event; the panel does not read it.
    void doubleClick (int row)
    {
        const vxtest::MouseDriver mouse (*panel);
        panel->listBoxItemDoubleClicked (row, mouse.event ({ 10.0f, 10.0f }, 2));
    }
};
} // namespace

TEST (PlayerPanelClock, WholeSecondsAsMinutesAndTwoDigits)
{
    const std::pair<double, const char*> cases[] = {
        { 0.0, "0:00" }, { 0.99, "0:00" }, { 65.9, "1:05" }, { 187.0, "3:07" }, { 3600.0, "60:00" }, { 4502.4, "75:02" },
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ (PlayerPanel::clockText (seconds), text) << seconds;
}

TEST_F (PlayerPanelTest, AnEmptyListKeepsOneHintRowThatDoesNothing)
{
    auto& p = open();
    EXPECT_EQ (p.getWidth(), 560);
    EXPECT_EQ (p.getHeight(), 510);
    EXPECT_EQ (p.getNumRows(), 1);
    EXPECT_TRUE (p.rows.isEmpty());

    p.selectedRowsChanged (0);
    doubleClick (0);
    EXPECT_EQ (engine->playerFile, juce::File());
    EXPECT_FALSE (engine->player.isPlaying());
    EXPECT_EQ (p.fileLabel.getText(), "Tidak ada file");
    EXPECT_EQ (p.timeLabel.getText(), "0:00 / 0:00");
}

TEST_F (PlayerPanelTest, RowsAreNewestFirstAndAddedFilesAreListedOnce)
{
    const auto old = writeTone (folder.getChildFile ("old.wav"), 0.1, 0.5f, 600);
    const auto mid = writeTone (folder.getChildFile ("mid.flac"), 0.0, 0.5f, 300);
    folder.getChildFile ("notes.txt").replaceWithText ("not audio");
    folder.getChildFile ("sub.wav").createDirectory();
    const auto outside = writeTone (home.root.getChildFile ("outside.wav"), 0.1, 0.5f, 60);

    auto& p = open();
    ASSERT_EQ (p.rows.size(), 2);
    EXPECT_EQ (p.rows[0], mid);
    EXPECT_EQ (p.rows[1], old);

    // Chosen by hand: a file outside the folder and one already in it, twice.
    p.addChosenFiles ({ outside, old });
    p.addChosenFiles ({ outside });
    EXPECT_EQ (p.added.size(), 2);
    ASSERT_EQ (p.rows.size(), 3);
    EXPECT_EQ (p.rows[0], outside);

    // A new recording is row 0 after the next refresh; a removed added file leaves the rows
    // but comes back when it is there again.
    const auto fresh = writeTone (folder.getChildFile ("fresh.wav"), 0.1);
    outside.moveFileTo (home.root.getChildFile ("away.wav"));
    p.refreshList();
    ASSERT_EQ (p.rows.size(), 3);
    EXPECT_EQ (p.rows[0], fresh);
    EXPECT_FALSE (p.rows.contains (outside));
    home.root.getChildFile ("away.wav").moveFileTo (outside);
    p.refreshList();
    EXPECT_TRUE (p.rows.contains (outside));
}

TEST_F (PlayerPanelTest, AClickLoadsWhenStoppedAndWhilePlayingOnlyADoubleClickChangesTheFile)
{
    const auto a = writeTone (folder.getChildFile ("a.wav"), 2.0, 0.5f, 100);
    const auto b = writeTone (folder.getChildFile ("b.wav"), 1.0, 0.5f, 50);
    auto& p = open();
    ASSERT_EQ (p.rows[1], a);

    p.selectedRowsChanged (1);
    EXPECT_EQ (engine->playerFile, a);
    EXPECT_FALSE (engine->player.isPlaying()) << "a click loads, it does not play";

    doubleClick (1);
    ASSERT_TRUE (engine->player.isPlaying());
    EXPECT_TRUE (playUntil (0.1));

    p.selectedRowsChanged (0);
    EXPECT_EQ (engine->playerFile, a) << "while playing a click only moves the highlight";

    doubleClick (0);
    EXPECT_EQ (engine->playerFile, b);
    EXPECT_TRUE (engine->player.isPlaying());
    EXPECT_LT (engine->player.getCurrentPosition(), 0.01) << "the new file starts from its beginning";

    // A file that no reader accepts changes nothing, clicked or double-clicked.
    folder.getChildFile ("broken.wav").replaceWithText ("RIFF but nothing more");
    p.refreshList();
    const int broken = p.rows.indexOf (folder.getChildFile ("broken.wav"));
    ASSERT_GE (broken, 0);
    doubleClick (broken);
    EXPECT_EQ (engine->playerFile, b);
    EXPECT_TRUE (engine->player.isPlaying());
}

TEST_F (PlayerPanelTest, TheTimerShowsTransportFileAndRoutingHint)
{
    const auto a = writeTone (folder.getChildFile ("tone.wav"), 2.0);
    auto& p = open();
    p.selectedRowsChanged (0);
    p.timerCallback();
    EXPECT_EQ (p.fileLabel.getText(), "tone.wav");
    EXPECT_EQ (p.timeLabel.getText(), "0:00 / 0:02");
    EXPECT_EQ (p.playButton.getButtonText(), "PLAY");

    p.playButton.triggerClick();
    vxtest::pumpFor (20);
    ASSERT_TRUE (engine->player.isPlaying());
    ASSERT_TRUE (playUntil (1.0));
    p.timerCallback();
    EXPECT_EQ (p.playButton.getButtonText(), "PAUSE");
    EXPECT_TRUE (p.playButton.getToggleState());
    EXPECT_EQ (p.timeLabel.getText(), "0:01 / 0:02");
    EXPECT_NEAR (p.position.getValue(), engine->player.getCurrentPosition() / 2.0, 1e-3);

    p.stopButton.triggerClick();
    vxtest::pumpFor (20);
    p.timerCallback();
    EXPECT_FALSE (engine->player.isPlaying());
    EXPECT_EQ (p.timeLabel.getText(), "0:00 / 0:02");

    // Output only through a channel while no channel takes the player: the hint, until one does.
    p.outputBox.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (engine->masterRack.get (ms::playerOut), 1.0f);
    EXPECT_EQ (changes, 1);
    runBlocks (1);
    p.timerCallback();
    EXPECT_EQ (p.fileLabel.getText(), "tone.wav   (pilih input PLAYER di sebuah channel)");
    engine->channel (0).params.setClamped (ch::inputCh, -3.0f);
    runBlocks (1);
    p.timerCallback();
    EXPECT_EQ (p.fileLabel.getText(), "tone.wav");

    // A loaded file gone from disk.
    a.deleteFile();
    p.timerCallback();
    EXPECT_EQ (p.fileLabel.getText(), "Tidak ada file");
}

TEST_F (PlayerPanelTest, LoopAndOutputStartFromTheEngineAndWriteIt)
{
    engine->masterRack.setClamped (ms::playerLoop, 1.0f);
    engine->masterRack.setClamped (ms::playerOut, 1.0f);
    auto& p = open();
    EXPECT_TRUE (p.loopButton.getToggleState());
    EXPECT_EQ (p.outputBox.getSelectedId(), 2);

    p.loopButton.triggerClick();
    vxtest::pumpFor (20);
    EXPECT_FLOAT_EQ (engine->masterRack.get (ms::playerLoop), 0.0f);
    EXPECT_EQ (changes, 0) << "LOOP runs no model-changed hook";

    // A change made elsewhere does not move the open panel's button.
    engine->masterRack.setClamped (ms::playerLoop, 1.0f);
    p.timerCallback();
    EXPECT_FALSE (p.loopButton.getToggleState());

    // The gain knob follows its parameter on each tick.
    engine->masterRack.setClamped (ms::playerGain, -12.0f);
    p.timerCallback();
    EXPECT_DOUBLE_EQ (p.gain->slider.getValue(), -12.0);
}
