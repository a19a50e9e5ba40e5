// Check 35 by itself: talk on and off are measured from the same state, so the program level on
// OUT1 reads the same with and without talk, and the word beside it says what the figures say.
#include "selftest/KeptConsoles.h"
#include "selftest/RunFolder.h"
#include "selftest/SelfTest.h"
#include "selftest/SelfTestRun.h"

#include <gtest/gtest.h>

#include <regex>

TEST (TalkbackCheck, ProgramLevelWithAndWithoutTalkIsMeasuredLikeWithLike)
{
    vxtest::RunFolder folder;
    vx::selftest::Run run;
    vx::selftest::KeptConsoles kept;
    vx::selftest::checksWidthToTalkback (run, kept);
    kept.tearDown();

    const std::string line = run.lines[run.lines.size() - 1].toStdString();
    const std::regex shape ("Talkback: program OUT1 tanpa/dengan talk (-?[0-9.]+) / (-?[0-9.]+) dB \\(([^)]*)\\), "
                            "monitor OUT3: mic saja (-?[0-9.]+) -> (-?[0-9.]+) dB, program di monitor di-dim (-?[0-9.]+) dB "
                            "\\(setelan 20 dB\\)");
    std::smatch m;
    ASSERT_TRUE (std::regex_match (line, m, shape)) << line;
    EXPECT_EQ (m[1].str(), m[2].str()) << line;
    EXPECT_EQ (m[3].str(), m[1].str() == m[2].str() ? "tidak berubah" : "BERUBAH") << line;
    EXPECT_NEAR (std::stod (m[6].str()), 20.0, 0.5) << line;
}
