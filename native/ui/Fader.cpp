/*
 * Converts between fader travel and decibels through one table of breakpoints, and runs a level
 * fader and a pan knob whose values live in atomics owned elsewhere. A drag goes through the law
 * and the snapping into the slider, whose change callback stores the atomic, rewrites the readout
 * and then raises the changed hook. Typed text is parsed and set on the slider with a synchronous
 * notification, so it takes that same path. The fader's sync runs the other way, from atomic to
 * slider and text, without notifying, so refreshing the display never writes the parameter back.
 */
#include "ui/Fader.h"

#include "engine/Hooks.h"
#include "ui/Controls.h"
#include "ui/Look.h"
#include "ui/Palette.h"
#include "ui/Text.h"

#include <cmath>
#include <iterator>

namespace vx
{

namespace
{
// One breakpoint of the law. Both fields fall strictly from row to row, which keeps the two
// divisions below away from zero; a new row must be inserted so that this still holds.
struct LawRow
{
    double db, pos;
};

// From the top of the travel to the bottom.
constexpr LawRow kLaw[] = { { 10.0, 1.00 }, { 5.0, 0.90 },   { 0.0, 0.78 },   { -5.0, 0.66 },  { -10.0, 0.54 },
                            { -20.0, 0.38 }, { -30.0, 0.25 }, { -40.0, 0.15 }, { -60.0, 0.05 }, { -90.0, 0.00 } };
// Taken from the array itself, so the loops follow when rows are added. They stop one short of it
// because each step reads a row and the next one.
constexpr int kLawRows = (int) (sizeof (kLaw) / sizeof (kLaw[0]));

constexpr juce::uint32 kReadoutBackground = 0xff07090c;

// The look of the two editable readouts: double-click edits, losing focus commits.
void setUpReadout (juce::Label& label, juce::Font font, juce::Colour text, const char* tooltip)
{
    label.setFont (font);
    label.setJustificationType (juce::Justification::centred);
    label.setColour (juce::Label::backgroundColourId, juce::Colour (kReadoutBackground));
    label.setColour (juce::Label::outlineColourId, Col::line);
    label.setColour (juce::Label::textColourId, text);
    label.setEditable (false, true, false);
    label.setTooltip (T (tooltip));
}
} // namespace

// Finds the segment that holds p and interpolates linearly in it. For p = 0.84 the rows are 5 dB
// at 0.90 and 0 dB at 0.78, giving 0 + 5 * 0.06 / 0.12 = 2.5 dB.
double faderPosToDb (double p)
{
    if (p >= 1.0)
        return 10.0;
    // The lowest 0.4 % of the travel is a dead zone at the bottom value; the last segment alone
    // would give -87.6 dB at 0.004. NaN lands here too.
    if (p <= 0.004 || std::isnan (p))
        return -90.0;
    // A position exactly on a breakpoint belongs to two segments. Both give the same dB, so taking
    // the first match is enough.
    for (int i = 0; i + 1 < kLawRows; ++i)
    {
        const auto& hi = kLaw[i];
        const auto& lo = kLaw[i + 1];
        if (lo.pos <= p && p <= hi.pos)
            return lo.db + (hi.db - lo.db) * (p - lo.pos) / (hi.pos - lo.pos);
    }
    return -90.0;
}

// The same search over the dB column. For -15 dB the rows are -10 at 0.54 and -20 at 0.38, giving
// 0.38 + 0.16 * 5 / 10 = 0.46. There is no dead zone in this direction: -89 dB still maps to a
// position slightly above 0.
double faderDbToPos (double d)
{
    if (d >= 10.0)
        return 1.0;
    if (d <= -90.0 || std::isnan (d))
        return 0.0;
    for (int i = 0; i + 1 < kLawRows; ++i)
    {
        const auto& hi = kLaw[i];
        const auto& lo = kLaw[i + 1];
        if (lo.db <= d && d <= hi.db)
            return lo.pos + (hi.pos - lo.pos) * (d - lo.db) / (hi.db - lo.db);
    }
    return 0.0;
}

double leadingNumber (const juce::String& text)
{
    // The reader advances the pointer it is given, so it needs a local one. Text after the number,
    // such as a unit, is simply not reached.
    auto p = text.getCharPointer();
    const double v = juce::CharacterFunctions::readDoubleValue (p);
    // NaN must be removed here because it fails both comparisons of a clamp and would pass through
    // the callers' limits unchanged.
    return std::isnan (v) ? 0.0 : v;
}

//==============================================================================
double Fader::snap (double v)
{
    // Tested before rounding, so -89.5 becomes -90 while -89.4 stays as it is.
    if (v <= -89.5)
        return -90.0;
    // A detent around unity: 0.3 becomes 0, while 0.36 passes on and rounds to 0.4.
    if (std::abs (v) < 0.35)
        return 0.0;
    return std::round (v * 10.0) / 10.0;
}

double Fader::parseDb (const juce::String& text)
{
    // Lower case makes the "inf" test independent of case, and the decimal comma is accepted:
    // "-3,5" reads as -3.5.
    const auto s = text.trim().toLowerCase().replace (",", ".");
    // Must come before the number is read: an unsigned "inf" would read as plus infinity and clamp
    // to +10 instead of the bottom.
    if (s.contains ("inf"))
        return -90.0;
    return juce::jlimit (-90.0, 10.0, leadingNumber (s));
}

Fader::Fader (std::atomic<float>& parameter, bool master) : param (&parameter)
{
    // The toolkit passes the range ends to each function, but the law has its own, so they are
    // ignored. The -90 and 10 given here must match the first and last row of the table.
    slider.setNormalisableRange (juce::NormalisableRange<double> (
        -90.0, 10.0, [] (double, double, double p) { return faderPosToDb (p); },
        [] (double, double, double v) { return faderDbToPos (v); }, [] (double, double, double v) { return snap (v); }));
    slider.setSliderStyle (juce::Slider::LinearVertical);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setDoubleClickReturnValue (true, 0.0, juce::ModifierKeys::altModifier);
    slider.getProperties().set ("master", master);
    // Set before the change callback exists and without notification, so building the control
    // neither stores the parameter nor raises the hook.
    slider.setValue (param->load(), juce::dontSendNotification);
    // The store comes before the hook so that whoever reacts to the hook reads the new value.
    slider.onValueChange = [this] {
        const auto v = (float) slider.getValue();
        param->store (v);
        valueLabel.setText (fmt::faderDb (v), juce::dontSendNotification);
        notifyChanged();
    };
    slider.onDragStart = [this] { midiLearn().offer (param, -90.0f, 10.0f, MidiLearn::FaderDb, 0, "FADER"); };

    setUpReadout (valueLabel, mono (10.0f, true), master ? juce::Colour (0xffff6a5f) : Col::text,
                  "Double-click untuk ketik nilai dB");
    valueLabel.setText (fmt::faderDb (param->load()), juce::dontSendNotification);
    valueLabel.onTextChange = [this] { commitTypedText(); };

    addAndMakeVisible (slider);
    addAndMakeVisible (valueLabel);
}

Fader::~Fader() = default;

// A typed "-3,27" is parsed as -3.27, snapped to -3.3 by the slider, and shown as the snapped
// value. Text without a number sets 0 dB rather than keeping the old level.
void Fader::commitTypedText()
{
    // Synchronous, so the store and the hook have run before the text is rewritten. If the value
    // does not change, the slider sends nothing, and the rewrite below is what replaces the typed
    // text.
    slider.setValue (parseDb (valueLabel.getText()), juce::sendNotificationSync);
    // Always the value actually set, also when the typed one was snapped or unchanged.
    valueLabel.setText (fmt::faderDb ((float) slider.getValue()), juce::dontSendNotification);
}

void Fader::sync()
{
    // Keeps an outside change from pulling the fader away from under the pointer. The first sync
    // after release picks up the current value.
    if (slider.isMouseButtonDown())
        return;
    const float v = param->load();
    slider.setValue (v, juce::dontSendNotification);
    // Leaves a text the user is still typing untouched, though the slider itself has already
    // moved.
    if (! valueLabel.isBeingEdited())
        valueLabel.setText (fmt::faderDb (v), juce::dontSendNotification);
}

void Fader::paint (juce::Graphics& g)
{
    struct Mark
    {
        double db;
        const char* text;
    };
    static constexpr Mark marks[] = { { 10, "+10" },  { 5, "+5" },    { 0, "0" },     { -5, "-5" },   { -10, "-10" },
                                      { -20, "-20" }, { -30, "-30" }, { -40, "-40" }, { -60, "-60" }, { -90, "-inf" } };
    const auto font = mono (kSmallestText, true);
    g.setFont (font);
    const double h = (double) juce::jmax (getHeight(), 22);
    // Places a mark on the slider's travel, which runs from 14 px below the top of the slider to
    // 14 px above its bottom, the slider being 22 px shorter than the component. The final 5
    // centres the 10 px text box on the position. With h = 250 the marks run from y = 9 for +10 to
    // y = 209 for the bottom one.
    auto top = [h] (double db) { return (int) ((h - 36.0) - faderDbToPos (db) * (h - 50.0)) - 5; };

    // On a short fader the marks crowd together: a mark less than a line of text away from the
    // last one drawn, or from the bottom one, is left out. Both ends are always drawn.
    constexpr int numMarks = (int) std::size (marks);
    const float line = font.getHeight();
    const int bottom = top (marks[numMarks - 1].db);
    int previous = 0;
    for (int i = 0; i < numMarks; ++i)
    {
        const auto& m = marks[i];
        const int y = top (m.db);
        const bool end = i == 0 || i == numMarks - 1;
        // With h = 100 and a 10 px line, +10 sits at 9 and +5 at 14, so +5 is dropped; 0 sits at
        // about 20 and is drawn. Comparing with the last drawn mark, not the last tried one, lets
        // the scale fill up again after a gap.
        if (! end && ((float) (y - previous) < line || (float) (bottom - y) < line))
            continue;
        g.setColour (m.db == 0.0 ? Col::accent : quietText());
        g.drawText (m.text, 0, y, 21, 10, juce::Justification::centredRight, true);
        previous = y;
    }
}

void Fader::resized()
{
    const int w = getWidth(), h = getHeight();
    const int lw = juce::jmin (w, 66);
    const int r = juce::jmin (h, 18);
    // The readout is 18 px high at the bottom edge. On a component shorter than that, r shrinks to
    // the height and the box is centred over it: h = 10 gives y = -4.
    valueLabel.setBounds ((w - lw) / 2, h - r - (18 - r) / 2, lw, 18);
    const int x = juce::jmin (w, 24);
    // Starts right of the 21 px wide scale and leaves 22 px below for the readout. A width of 80
    // gives min (56, 54) - 12 = 42; the outer limits keep a tiny component from producing a
    // negative size.
    slider.setBounds (x, 0, juce::jmax (0, juce::jmin (w - x, 54) - 12), juce::jmax (0, h - 22));
}

//==============================================================================
float PanKnob::parse (const juce::String& text)
{
    // Upper case and no spaces, so "l 30" and "30 L" reach the tests below as "L30" and "30L".
    auto s = text.trim().toUpperCase().removeCharacters (" ");
    if (s.isEmpty() || s == "C" || s == "CENTER" || s == "TENGAH")
        return 0.0f;
    double sign = 1.0;
    // The side letter may lead or trail. It is removed before the number is read, as a leading
    // letter would hide the number; text without a letter keeps its own sign, so "-20" is left.
    if (s.startsWith ("L") || s.endsWith ("L"))
    {
        s = s.removeCharacters ("L");
        sign = -1.0;
    }
    else if (s.startsWith ("R") || s.endsWith ("R"))
    {
        s = s.removeCharacters ("R");
    }
    // The side is applied before the clamp, so "L150" becomes -150 and then -100.
    return (float) juce::jlimit (-100.0, 100.0, leadingNumber (s) * sign);
}

PanKnob::PanKnob (std::atomic<float>& parameter) : param (&parameter)
{
    setUpParamKnob (slider, parameter, "PAN", -100.0f, 100.0f, 0.0f, Col::accent, false, 1.0f);
    slider.setLookAndFeel (&look);
    slider.setTooltip (T ("Pan: putar knob, double-click = tengah"));
    slider.onValueChange = [this] {
        const auto v = (float) slider.getValue();
        param->store (v);
        valueLabel.setText (fmt::pan (v), juce::dontSendNotification);
        notifyChanged();
    };

    setUpReadout (valueLabel, mono (9.5f, true), Col::accent, "Double-click untuk ketik: L30, R45, C, atau -30 / 30");
    valueLabel.setText (fmt::pan ((float) slider.getValue()), juce::dontSendNotification);
    valueLabel.onTextChange = [this] { commitTypedText(); };

    addAndMakeVisible (slider);
    addAndMakeVisible (valueLabel);
    // Clicks on the bare area of this component fall through to whatever lies behind it, while the
    // knob and the readout still receive theirs.
    setInterceptsMouseClicks (false, true);
}

PanKnob::~PanKnob()
{
    // The look is declared after the slider and is therefore destroyed first. The slider has to
    // let go of it before that happens.
    slider.setLookAndFeel (nullptr);
}

void PanKnob::commitTypedText()
{
    // Runs the change callback first; the next line then replaces the typed text with the value
    // the knob took, also when nothing changed.
    slider.setValue (parse (valueLabel.getText()), juce::sendNotificationSync);
    valueLabel.setText (fmt::pan ((float) slider.getValue()), juce::dontSendNotification);
}

void PanKnob::resized()
{
    const int w = getWidth(), h = getHeight();
    const int s = juce::jmin (w, h);
    // The gap shrinks to nothing when the component is no wider than its knob. At 60 x 30 the knob
    // takes 30, the gap 4 and the readout the remaining 26; at 30 x 30 the readout gets no width.
    const int g = juce::jmin (w - s, 4);
    slider.setBounds (0, 0, s, h);
    valueLabel.setBounds (s + g, 0, w - s - g, juce::jmin (h, 16));
}

} // namespace vx
