/*
 * Checks what switching the theme does to the palette's global colours, against fixed ARGB values.
 * A table of pointers to the colours lets them be copied out as plain numbers and compared in one
 * go, or overwritten to see which ones a theme writes. The colours are shared by the tests, so the
 * fixture puts theme 0 back after each of them.
 */
#include "ui/Palette.h"

#include <gtest/gtest.h>

#include <array>

using namespace vx;

namespace
{
// The nineteen members in declaration order.
std::array<juce::Colour*, 19> members()
{
    // Order matters: kStart and the loops below go by position. 0 to 9 run from bg to orange, 10
    // to 17 from blue to violet, and amber is 18.
    return { &Col::bg,     &Col::panel, &Col::panel2, &Col::panel3, &Col::line,   &Col::text,   &Col::muted,
             &Col::dim,    &Col::accent, &Col::orange, &Col::blue,  &Col::green,  &Col::purple, &Col::cyan,
             &Col::pink,   &Col::red,   &Col::yellow, &Col::violet, &Col::amber };
}

std::array<juce::uint32, 19> snapshot()
{
    std::array<juce::uint32, 19> values {};
    auto m = members();
    for (size_t i = 0; i < m.size(); ++i)
        values[i] = m[i]->getARGB();
    return values;
}

constexpr std::array<juce::uint32, 19> kStart { 0xff0b0d11, 0xff12151b, 0xff171b22, 0xff1d222b, 0xff262c36,
                                                0xffd7dce4, 0xff7d8696, 0xff545c6a, 0xffffb020, 0xfff08a1c,
                                                0xff3b97ff, 0xff2cc46a, 0xff9a6bff, 0xff2ec5ff, 0xffff4fa3,
                                                0xffff3b30, 0xffffd52e, 0xffa881ff, 0xffff9f43 };

struct PaletteFixture : ::testing::Test
{
    // Runs after a failed test too, so a theme left behind can't upset a later check of the
    // starting colours.
    void TearDown() override { Col::applyTheme (0); }
    // Stands in for a custom theme: every member that a theme writes is changed.
    static void scramble()
    {
        auto m = members();
        // Skips 10 to 17, blue to violet: no theme writes them, so nothing would bring them back.
        for (size_t i = 0; i < m.size(); ++i)
            if (i < 10 || i == 18)
                *m[i] = juce::Colour (0xff010203);
    }
};
} // namespace

TEST_F (PaletteFixture, StartsAsThemeZeroAndEachThemeSetsItsRow)
{
    EXPECT_EQ (snapshot(), kStart);
    Col::applyTheme (0);
    EXPECT_EQ (snapshot(), kStart);

    struct Row
    {
        juce::uint32 accent, amber, orange, bg, panel, panel2, panel3, line;
    };
    const Row rows[6] = {
        { 0xffffb020, 0xffff9f43, 0xfff08a1c, 0xff0b0d11, 0xff12151b, 0xff171b22, 0xff1d222b, 0xff262c36 },
        { 0xff3bb7ff, 0xff52c7ff, 0xff2b8cf0, 0xff0a0e14, 0xff10161f, 0xff151c27, 0xff1b2431, 0xff243042 },
        { 0xff2fd685, 0xff58e0a0, 0xff1fb36c, 0xff0a100d, 0xff111813, 0xff161f19, 0xff1c2720, 0xff26332a },
        { 0xffb08cff, 0xffc4a6ff, 0xff9a6bff, 0xff0d0b14, 0xff14111d, 0xff1a1625, 0xff211c2e, 0xff2c253b },
        { 0xffff5a52, 0xffff7b6b, 0xffe8453c, 0xff110b0b, 0xff1a1212, 0xff211717, 0xff291d1d, 0xff352626 },
        { 0xffd8dde6, 0xffc2c8d2, 0xffa9b1be, 0xff0c0c0d, 0xff141516, 0xff1a1b1d, 0xff212224, 0xff2c2d30 },
    };
    for (int t = 0; t < 6; ++t)
    {
        // Without this, a colour that the theme fails to write could pass on the value left by the
        // theme before; text, for one, is the same in all six.
        scramble();
        Col::applyTheme (t);
        const auto& r = rows[t];
        EXPECT_EQ (Col::accent.getARGB(), r.accent) << t;
        EXPECT_EQ (Col::amber.getARGB(), r.amber) << t;
        EXPECT_EQ (Col::orange.getARGB(), r.orange) << t;
        EXPECT_EQ (Col::bg.getARGB(), r.bg) << t;
        EXPECT_EQ (Col::panel.getARGB(), r.panel) << t;
        EXPECT_EQ (Col::panel2.getARGB(), r.panel2) << t;
        EXPECT_EQ (Col::panel3.getARGB(), r.panel3) << t;
        EXPECT_EQ (Col::line.getARGB(), r.line) << t;
        // The text shades are reset, the signal colours left alone.
        EXPECT_EQ (Col::text.getARGB(), 0xffd7dce4u) << t;
        EXPECT_EQ (Col::muted.getARGB(), 0xff7d8696u) << t;
        EXPECT_EQ (Col::dim.getARGB(), 0xff545c6au) << t;
        for (size_t i = 10; i < 18; ++i)
            EXPECT_EQ (snapshot()[i], kStart[i]) << t << " member " << i;
    }
}

TEST_F (PaletteFixture, IndicesAboveFiveChangeNothingAndNegativeOnesGiveThemeZero)
{
    Col::applyTheme (3);
    // A mark that applying a theme would wipe out: if index 6 were clamped to a valid one, text
    // would go back to 0xffd7dce4 and the comparison would fail.
    Col::text = juce::Colour (0xff445566);
    const auto before = snapshot();
    Col::applyTheme (6);
    EXPECT_EQ (snapshot(), before);
    Col::applyTheme (100);
    EXPECT_EQ (snapshot(), before);

    Col::applyTheme (-1);
    EXPECT_EQ (snapshot(), kStart);
}
