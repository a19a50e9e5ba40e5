/*
 * Checks how the interface language is chosen and which texts T() translates. The tests write the
 * language into the shared Prefs::get() object and then read currentLanguage() or T(). A VX_LANG
 * set from outside overrides that object, so the parts that depend on it are skipped then.
 */
#include "prefs/TempHome.h"
#include "session/Prefs.h"
#include "ui/Text.h"

#include <gtest/gtest.h>

#include <climits>

using namespace vx;

namespace
{
// The preferences object in a temporary home, language restored afterwards.
struct LanguageFixture : ::testing::Test
{
    vxtest::TempHome home;
    // TempHome restores the environment but not the shared preferences object, so the language is
    // put back here.
    void TearDown() override { Prefs::get().lang = 0; }
    bool forcedByEnvironment() const { return std::getenv ("VX_LANG") != nullptr; }
};
} // namespace

TEST_F (LanguageFixture, FollowsThePreferenceUnlessVxLangForcesIt)
{
    struct Case
    {
        const char* env;
        int forced;
    };
    // -1 stands for "not forced", as for an unset variable. Other text is read as its leading
    // number: "1abc" gives 1, "abc" gives 0, and a number too large for int stops at INT_MAX.
    const Case cases[] = { { nullptr, -1 }, { "1", 1 },   { "0", 0 },    { "-1", -1 },
                           { "abc", 0 },    { "", 0 },    { "2", 2 },    { " 1", 1 },
                           { "1abc", 1 },   { "99999999999", INT_MAX } };
    for (const auto& c : cases)
        EXPECT_EQ (forcedLanguageFrom (c.env), c.forced) << (c.env != nullptr ? c.env : "(unset)");

    // The table above passes its texts directly, so it is checked even in a run that is skipped
    // from here.
    if (forcedByEnvironment())
        GTEST_SKIP() << "VX_LANG is set for this run";
    Prefs::get().lang = 1;
    EXPECT_EQ (currentLanguage(), 1);
    Prefs::get().lang = 0;
    EXPECT_EQ (currentLanguage(), 0);
}

TEST_F (LanguageFixture, TextIsTranslatedOnlyInEnglishAndOnlyForExactSources)
{
    if (forcedByEnvironment())
        GTEST_SKIP() << "VX_LANG is set for this run";
    const auto star = juce::String::fromUTF8 ("\xe2\x98\x85 Favorit");
    // 2 and -1 are no known translation: like 0, they must give the source text back.
    for (int lang : { 0, 1, 2, -1 })
    {
        Prefs::get().lang = lang;
        const bool english = lang == 1;
        EXPECT_EQ (T (nullptr), "") << lang;
        EXPECT_EQ (T ("Batal"), english ? "Cancel" : "Batal") << lang;
        EXPECT_EQ (T ("batal"), "batal") << lang;
        EXPECT_EQ (T ("Batal "), "Batal ") << lang;
        EXPECT_EQ (T ("\xe2\x98\x85 Favorit"), star) << lang;
        EXPECT_EQ (T ("   \xe2\x97\x8f sedang memutar audio"),
                   juce::String::fromUTF8 (english ? "   \xe2\x97\x8f playing audio" : "   \xe2\x97\x8f sedang memutar audio"))
            << lang;
    }
}
