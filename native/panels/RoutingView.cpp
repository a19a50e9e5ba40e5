// The patch bay on screen: rack rows, jacks and sagging cables, and the mouse that carries,
// moves and unplugs them.
#include "panels/RoutingView.h"

#include "ui/Look.h"
#include "ui/Palette.h"
#include "ui/Text.h"

namespace vx
{

namespace
{
using Kind = RoutingView::JackKind;

// Larger than the drawn jack, whose outer disc has a radius of 9, so that a near miss still
// counts.
constexpr float kHitRadius = 11.0f;
// The pitch leaves a gap of 8 between units, and the top keeps them clear of the toggles, which
// end at 28.
constexpr int kUnitPitch = 82, kUnitTop = 36, kUnitHeight = 74;

juce::Colour darker (juce::Colour c)
{
    return juce::Colour::fromRGBA ((juce::uint8) (c.getRed() / 1.3f), (juce::uint8) (c.getGreen() / 1.3f),
                                   (juce::uint8) (c.getBlue() / 1.3f), c.getAlpha());
}

juce::Colour brighter (juce::Colour c)
{
    // Moves each part towards white by shrinking its distance to 255: 140 becomes about 155, and
    // 255 stays.
    const auto up = [] (juce::uint8 v) { return (juce::uint8) (255.0f - (255.0f - (float) v) / 1.15f); };
    return juce::Colour::fromRGBA (up (c.getRed()), up (c.getGreen()), up (c.getBlue()), c.getAlpha());
}
} // namespace

RoutingView::RoutingView (MixerEngine& e, juce::AudioDeviceManager& d) : engine (e), devices (d)
{
    transparentCables.setButtonText (T ("Kabel transparan"));
    showInactiveSends.setButtonText (T ("Tampilkan send nonaktif"));
    for (auto* t : { &transparentCables, &showInactiveSends })
    {
        // Both toggles are read in paint() and change no parameter, so a repaint is enough.
        t->onClick = [this] { repaint(); };
        addAndMakeVisible (*t);
    }
}

RoutingView::~RoutingView() = default;

void RoutingView::resized()
{
    transparentCables.setBounds (getWidth() - 190, 6, 180, 22);
    showInactiveSends.setBounds (getWidth() - 400, 6, 205, 22);
    layout();
}

void RoutingView::layout()
{
    // Below a width of 600 the units stop shrinking; 28 is the margin of 14 on both sides.
    const float width = (float) (juce::jmax (getWidth(), 600) - 28);
    for (int i = 0; i < units.size(); ++i)
        units.getReference (i).bounds = { 14.0f, (float) (kUnitTop + kUnitPitch * i), width, (float) kUnitHeight };

    for (int u = 0; u < units.size(); ++u)
    {
        const auto b = units.getReference (u).bounds;
        // The first 200 pixels of a unit are kept for its name and kind.
        const float y = b.getY() + 34.0f, x0 = b.getX() + 200.0f, xr = b.getRight() - 10.0f;
        int nIn = 0, nOut = 0;
        for (const auto& j : jacks)
            if (j.unit == u)
                ++(j.output ? nOut : nIn);

        // Inputs share a zone of 150 pixels and outputs begin 190 after x0, at most 70 apart. In a
        // view 1100 wide the outputs have 672 pixels, so 12 of them sit 56 apart.
        const float sIn = juce::jmin (150.0f / (float) juce::jmax (nIn, 1), 70.0f);
        const float sOut = juce::jmin ((xr - (x0 + 190.0f)) / (float) juce::jmax (nOut, 1), 70.0f);
        const float sOne = juce::jmin ((xr - x0) / (float) juce::jmax (nIn + nOut, 1), 70.0f);
        int kIn = 0, kOut = 0, k = 0;
        for (auto& j : jacks)
        {
            if (j.unit != u)
                continue;
            // Each jack is centred in its slot, hence the half. A unit with jacks of one direction
            // only, such as the hardware rows, spreads them over the whole width.
            if (nIn > 0 && nOut > 0)
                j.pos = { j.output ? x0 + 190.0f + ((float) kOut++ + 0.5f) * sOut : x0 + ((float) kIn++ + 0.5f) * sIn, y };
            else
                j.pos = { x0 + ((float) k + 0.5f) * sOne, y };
            ++k;
        }
    }
    // A new height brings resized() and with it this method again; the second pass asks for the
    // same size, which ends it. Ten units make 876.
    setSize (getWidth(), 56 + kUnitPitch * units.size());
}

juce::Colour RoutingView::cableColour (int jack) const
{
    static const juce::uint32 pal[] = { 0xffe5483b, 0xfff2b230, 0xff3fb950, 0xff3b97ff,
                                        0xffb05be8, 0xff2ec5ff, 0xffff7ab6, 0xffd9d9d9 };
    const auto& j = jacks.getReference (jack);
    const auto& u = units.getReference (j.unit);
    if (u.channel < 0 && u.bus < 0)
        return juce::Colour (pal[j.index % 8]); // by the jack's own number: PADS and PROGRAM share entry 0
    return brighter (u.colour);
}

void RoutingView::paintCable (juce::Graphics& g, juce::Point<float> from, juce::Point<float> to, juce::Colour colour,
                              bool inactive, int n)
{
    // Longer cables hang lower, within limits, and the drawing number adds 0 to 24 so that
    // neighbours do not cover each other. A distance of 400 gives 140, and number 7 adds 12.
    const float sag = juce::jlimit (30.0f, 260.0f, from.getDistanceFrom (to) * 0.35f) + (float) (n % 5) * 6.0f;
    juce::Path path;
    path.startNewSubPath (from);
    // The control points lie straight below the ends, so the cable leaves both jacks downwards.
    path.cubicTo (from.x, from.y + sag, to.x, to.y + sag, to.x, to.y);

    // Shadow and highlight are scaled by the cable's own alpha, or they would stay strong on a
    // transparent cable.
    const float alpha = colour.getFloatAlpha();
    const juce::PathStrokeType thick (7.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    g.setColour (juce::Colours::black.withAlpha (0.35f * alpha));
    g.strokePath (path, thick, juce::AffineTransform::translation (2.0f, 3.0f));

    const auto body = inactive ? colour.withMultipliedSaturation (0.3f).withMultipliedAlpha (0.6f) : colour;
    g.setColour (body);
    g.strokePath (path, juce::PathStrokeType (5.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    g.setColour (juce::Colours::white.withAlpha (0.25f * alpha));
    g.strokePath (path, juce::PathStrokeType (1.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded),
                  juce::AffineTransform::translation (-1.0f, -1.5f));

    g.setColour (darker (colour));
    for (auto end : { from, to })
        g.fillEllipse (juce::Rectangle<float> (10.0f, 10.0f).withCentre (end));
}

void RoutingView::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff101113));
    g.setColour (juce::Colour (0xff1c1e22));
    for (int x = 0; x < getWidth(); x += 40)
        g.fillRect (x, 0, 1, getHeight());

    g.setColour (Col::muted);
    g.setFont (mono (11.0f, true));
    // The width stops short of the two toggles at the right.
    g.drawText (T ("ROUTING  -  tarik kabel dari jack OUT ke jack IN. Tarik ujung kabel untuk melepas. Klik kanan jack = lepas."),
                12, 6, getWidth() - 420, 22, juce::Justification::centredLeft, true);

    for (const auto& u : units)
    {
        const auto b = u.bounds;
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff3a3d43), 0.0f, b.getY(), juce::Colour (0xff24262a),
                                                 0.0f, b.getBottom(), false));
        g.fillRoundedRectangle (b, 4.0f);
        g.setColour (juce::Colour (0xff4a4e55));
        g.drawRoundedRectangle (b, 4.0f, 1.0f);
        g.setColour (u.colour);
        g.fillRect (b.withWidth (5.0f));

        g.setColour (juce::Colour (0xff8d9099));
        for (auto p : { juce::Point<float> (b.getX() + 12, b.getY() + 7), { b.getRight() - 18, b.getY() + 7 },
                        { b.getX() + 12, b.getBottom() - 13 }, { b.getRight() - 18, b.getBottom() - 13 } })
            g.fillEllipse (p.x, p.y, 6.0f, 6.0f);

        g.setColour (Col::text);
        g.setFont (mono (11.0f, true));
        g.drawFittedText (u.name, juce::Rectangle<float> (b.getX() + 26, b.getY() + 8, 168, 20).toNearestInt(),
                          juce::Justification::centredLeft, 1, 1.0f);
        g.setColour (Col::muted);
        g.setFont (mono (8.5f, true));
        // Channel units also have bus -1, so the channel is tested first. The master counts as I/O
        // here.
        const char* kind = u.channel >= 0 ? "CHANNEL" : u.bus < 0 ? "I/O" : u.bus < 2 ? "GROUP BUS" : "FX RETURN";
        g.drawText (kind, juce::Rectangle<float> (b.getX() + 26, b.getY() + 28, 160, 14), juce::Justification::centredLeft);
    }

    // Jacks are drawn after the units and before the cables, so that cables run over both.
    for (const auto& j : jacks)
    {
        const auto p = j.pos;
        g.setColour (juce::Colour (0xff15161a));
        g.fillEllipse (juce::Rectangle<float> (18.0f, 18.0f).withCentre (p));
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xffc9ccd2), p.x - 6, p.y - 6, juce::Colour (0xff5a5e66),
                                                 p.x + 6, p.y + 6, false));
        g.drawEllipse (juce::Rectangle<float> (16.0f, 16.0f).withCentre (p), 2.4f);
        g.setColour (juce::Colours::black);
        g.fillEllipse (juce::Rectangle<float> (7.0f, 7.0f).withCentre (p));
        g.setColour (juce::Colour (j.output ? 0xffffb020 : 0xff4fc3ff));
        g.setFont (mono (8.0f, true));
        g.drawText (j.label, juce::Rectangle<float> (p.x - 34, p.y + 11, 68, 12), juce::Justification::centred);
    }

    const float base = transparentCables.getToggleState() ? 0.35f : 0.95f;
    // Counts the cables really drawn, so hidden ones leave no step in the sag.
    int drawn = 0;
    for (const auto& c : cables())
    {
        if (c.inactive && ! showInactiveSends.getToggleState())
            continue;
        paintCable (g, jacks[c.from].pos, jacks[c.to].pos, c.colour.withAlpha (c.fixed ? base * 0.5f : base), c.inactive,
                    drawn++);
    }
    // The carried cable comes after the others to lie on top, and ignores the transparency toggle.
    if (dragFrom >= 0)
        paintCable (g, jacks[dragFrom].pos, dragPos, cableColour (dragFrom).withAlpha ((juce::uint8) 230), false, drawn);

    if (message.isNotEmpty())
    {
        g.setColour (Col::red);
        g.setFont (mono (12.0f, true));
        g.drawText (message, 0, 28, getWidth(), juce::jmax (juce::jmin (getHeight(), 60) - 28, 0),
                    juce::Justification::centred);
    }
    if (hover >= 0)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 204));
        g.drawEllipse (juce::Rectangle<float> (22.0f, 22.0f).withCentre (jacks[hover].pos), 1.5f);
    }
}

int RoutingView::hitJack (juce::Point<float> p) const
{
    // Where two jacks are close enough for both to match, the earlier one wins.
    for (int i = 0; i < jacks.size(); ++i)
        if (jacks.getReference (i).pos.getDistanceFrom (p) < kHitRadius)
            return i;
    return -1;
}

void RoutingView::mouseMove (const juce::MouseEvent& e)
{
    const int h = hitJack (e.position);
    if (h != hover)
    {
        hover = h;
        repaint();
    }
}

void RoutingView::mouseDown (const juce::MouseEvent& e)
{
    const int j = hitJack (e.position);
    if (j < 0)
        return;

    // A right click or a Ctrl-click unplugs every cable of the jack, hidden inactive sends too.
    if (e.mods.isRightButtonDown() || e.mods.isCtrlDown())
    {
        // The loop runs over a list made before the first disconnect(), so the parameter writes do
        // not disturb it.
        for (const auto& c : cables())
            if (! c.fixed && (c.from == j || c.to == j))
                disconnect (c.from, c.to);
        return;
    }

    // Pressing an output starts a new cable and leaves the present ones alone until connect()
    // overwrites their parameter.
    if (jacks[j].output)
        dragFrom = j;
    else
        for (const auto& c : cables())
            if (! c.fixed && c.to == j)
            {
                // The plugged end comes out: the cable now hangs from the mouse.
                dragFrom = c.from;
                // The parameter is written at the press, not at the release: dropping the end on
                // empty space leaves the cable unplugged.
                disconnect (c.from, c.to);
                // One cable is carried at a time, even from an input that several cables share.
                break;
            }
    if (dragFrom >= 0)
        dragPos = e.position;
}

void RoutingView::mouseDrag (const juce::MouseEvent& e)
{
    if (dragFrom < 0)
        return;
    dragPos = e.position;
    // JUCE sends no mouseMove while a button is held, so the highlight is kept up to date here.
    hover = hitJack (e.position);
    repaint();
}

void RoutingView::mouseUp (const juce::MouseEvent& e)
{
    if (dragFrom < 0)
        return;
    const int j = hitJack (e.position);
    // A drop on empty space or on an output ends quietly; the refusal is shown just for an input
    // that does not fit.
    if (j >= 0 && ! jacks[j].output && ! connect (dragFrom, j))
        refuse();
    dragFrom = -1;
    repaint();
}

void RoutingView::refuse()
{
    message = T ("Kabel tidak cocok untuk jack itu.");
    // The view may be closed before the delay is over, so the callback checks that it still
    // exists.
    juce::Component::SafePointer<RoutingView> safe (this);
    juce::Timer::callAfterDelay (kRefusalMs, [safe] {
        if (safe == nullptr)
            return;
        safe->message.clear();
        safe->repaint();
    });
}

// Repainting is enough for cables, as paint() derives them again; new channels or sends need
// rebuild().
void RoutingView::timerCallback()
{
    // Changes made elsewhere (strips, MIDI, the remote) show as cables; a carried cable is
    // repainted by the drag itself.
    if (dragFrom < 0)
        repaint();
}

RoutingPanel::RoutingPanel (MixerEngine& engine, juce::AudioDeviceManager& devices) : view (engine, devices)
{
    view.rebuild();
    // About six repaints a second.
    view.startTimer (166);
    // The view is a member of this panel, so the viewport is told not to delete it.
    viewport.setViewedComponent (&view, false);
    viewport.setScrollBarsShown (true, false);
    addAndMakeVisible (viewport);
    // Set last, because it calls resized(), which uses the viewport and the view.
    setSize (1100, 760);
}

void RoutingPanel::resized()
{
    viewport.setBounds (getLocalBounds());
    // The scroll bar's width is left free so that nothing scrolls sideways. The height is passed
    // through unchanged, as layout() sets it from the number of units.
    view.setBounds (view.getX(), view.getY(), getWidth() - viewport.getScrollBarThickness(), view.getHeight());
    view.rebuild();
}

} // namespace vx
