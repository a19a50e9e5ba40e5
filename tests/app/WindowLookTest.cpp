// The whole window as drawn at its start size, at its minimum size, tall, and with the bus
// strips shown: no text comes out under 8 px, and no disabled control is drawn as if it were live.
// The pictures are kept for people to look at.
#include "app/AppFixture.h"
#include "support/ImageInk.h"
#include "support/MessagePump.h"
#include "support/TextSizes.h"
#include "ui/Look.h"
#include "ui/Render.h"

using namespace vx;
using vxtest::AppTest;

namespace
{
// The part of a descendant that is on screen, in the window's coordinates: cut by every
// ancestor (the strip row scrolls inside its viewport).
juce::Rectangle<int> visibleArea (juce::Component& top, juce::Component& c)
{
    auto area = top.getLocalArea (&c, c.getLocalBounds());
    for (auto* p = c.getParentComponent(); p != nullptr && p != &top; p = p->getParentComponent())
        area = area.getIntersection (top.getLocalArea (p, p->getLocalBounds()));
    return area;
}

bool shownIn (juce::Component& top, juce::Component& c)
{
    for (auto* p = &c; p != &top; p = p->getParentComponent())
        if (p == nullptr || ! p->isVisible())
            return false;
    return true;
}

void collectDisabled (juce::Component& top, juce::Component& c, std::vector<juce::Component*>& out)
{
    for (auto* child : c.getChildren())
    {
        if (! shownIn (top, *child))
            continue;
        // A disabled parent's children are judged with it.
        if (! child->isEnabled())
            out.push_back (child);
        else
            collectDisabled (top, *child, out);
    }
}

struct WindowLookTest : AppTest
{
    // Draws the window, keeps the picture, and checks both rules on it.
    void check (const juce::String& name)
    {
        auto& m = *main;
        for (int i = 0; i < 3; ++i)
            m.timerCallback();
        juce::Image picture;
        const auto glyphs = vxtest::glyphsOf (m, &picture);
        EXPECT_TRUE (vxtest::savePng (picture, "window-" + name + ".png"));
        ASSERT_GT (glyphs.size(), 500u) << name << ": the window drew text";

        int small = 0;
        for (const auto& g : glyphs)
            if (g.height < 7.99f && ++small <= 5)
                ADD_FAILURE() << name << ": a glyph " << g.height << " px high at " << g.at.toString();
        EXPECT_EQ (small, 0) << name << ": glyphs under 8 px";

        std::vector<juce::Component*> disabled;
        collectDisabled (m, m, disabled);
        EXPECT_GT (disabled.size(), 10u) << name;
        juce::RectangleList<int> disabledAreas;
        for (auto* c : disabled)
            disabledAreas.add (visibleArea (m, *c));

        // The dim shade reads at under 3:1: text in it belongs to disabled controls only.
        int dimText = 0;
        for (const auto& g : glyphs)
            if (g.ink == disabledInk() && ! disabledAreas.containsPoint (g.at.roundToInt()) && ++dimText <= 5)
                ADD_FAILURE() << name << ": live text in the dim shade at " << g.at.toString();

        for (auto* c : disabled)
        {
            const auto area = visibleArea (m, *c);
            if (area.isEmpty())
                continue;
            const auto live = vxtest::firstLivePixel (picture, area, disabledInk());
            EXPECT_EQ (live, juce::Point<int> (-1, -1))
                << name << ": disabled " << typeid (*c).name() << " \"" << c->getName() << "\" at "
                << area.toString() << " looks live, " << picture.getPixelAt (live.x, live.y).toDisplayString (true);
        }
    }
};
} // namespace

TEST_F (WindowLookTest, StartSizeMinimumSizeTallAndBusStrips)
{
    ASSERT_TRUE (juce::Font::getDefaultMonospacedFontName().isNotEmpty());
    auto& m = start();
    // The insert tab shows the disabled move arrows and amount bars of empty slots.
    m.strips[0]->tab = "ins";
    m.strips[0]->buildTab();
    m.setSize (1680, 1000);
    check ("1680x1000");
    m.setSize (1200, 780);
    check ("1200x780");
    m.setSize (1920, 1300);
    check ("1920x1300");
    m.setSize (1680, 1000);
    m.btnBus.triggerClick();
    ASSERT_TRUE (vxtest::pumpUntil ([&] { return m.showBus; }));
    check ("1680x1000-bus");
}
