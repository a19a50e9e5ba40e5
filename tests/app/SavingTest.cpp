// Saving from the running console: the autosave hands the project to the writer thread, so the
// message thread goes on while a large project is written, and edits made meanwhile reach the
// file; a run killed during a save leaves temporary files that the next start removes.
#include "app/AppFixture.h"
#include "engine/Hooks.h"
#include "session/JsonInput.h"
#include "support/WriteHold.h"

using namespace vx;
using vxtest::AppTest;

namespace
{
float savedFader (const juce::File& project)
{
    juce::var v;
    return readJsonFileBounded (project, v).isEmpty() ? (float) v["channels"][0]["fader"] : 999.0f;
}

void editAndWaitForTheAutosave (MainComponent& m, float fader)
{
    m.engine.channel (0).params.setClamped (ch::fader, fader);
    notifyChanged();
    for (int i = 0; i < 30 && m.dirty; ++i)
        m.timerCallback();
    EXPECT_FALSE (m.dirty) << "the autosave ran";
}
} // namespace

TEST_F (AppTest, AutosaveWritesOffTheMessageThreadAndKeepsTheLastEdit)
{
    vxtest::WriteHold hold;
    auto& m = start();
    m.projectWriter.beforeWrite = hold.hook();

    editAndWaitForTheAutosave (m, -12.0f);
    ASSERT_TRUE (hold.waitUntilHeld());
    // The first write is held open; the console keeps running and takes two more edits.
    editAndWaitForTheAutosave (m, -6.0f);
    editAndWaitForTheAutosave (m, -3.0f);
    EXPECT_FALSE (home.projectFile().existsAsFile()) << "nothing was written on the message thread";

    hold.release();
    m.projectWriter.flush();
    EXPECT_EQ (hold.writes(), 2);
    EXPECT_EQ (savedFader (home.projectFile()), -3.0f);

    // The shut-down save is complete when the component is gone.
    m.engine.channel (0).params.setClamped (ch::fader, -1.0f);
    main.reset();
    EXPECT_EQ (savedFader (home.projectFile()), -1.0f);
}

TEST_F (AppTest, StartRemovesTemporaryFilesOfAnInterruptedSave)
{
    const auto folder = home.projectFile().getParentDirectory();
    ASSERT_TRUE (folder.createDirectory());
    const auto stale = folder.getChildFile (".native-state.json.tmp-k1LLed");
    const auto staleBackup = folder.getChildFile (".native-state.json.bak.tmp-k1LLed");
    for (const auto& f : { stale, staleBackup })
        ASSERT_TRUE (f.replaceWithText ("{\"channels\": ["));

    // A screenshot run changes no file, these included.
    MainComponent::readOnly = true;
    start();
    main.reset();
    EXPECT_TRUE (stale.existsAsFile());
    EXPECT_TRUE (staleBackup.existsAsFile());

    MainComponent::readOnly = false;
    start();
    EXPECT_FALSE (stale.exists());
    EXPECT_FALSE (staleBackup.exists());
}
