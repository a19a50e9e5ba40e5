// The PROCESSING tabs of the master panel other than the inserts: what each builds and where
// its controls go. Controls carry component properties that tell the layout which is which.
#include "console/MasterPanel.h"

#include "engine/Hooks.h"
#include "ui/Look.h"
#include "ui/Palette.h"
#include "ui/Text.h"

#include <cmath>

namespace vx
{

namespace
{
// Places a control that may be absent. A null pointer is skipped, which lets layoutSpec pass
// spectrum.get() unchecked, and a negative width or height becomes 0 when the section is too small
// for the sums below.
void place (juce::Component* c, int x, int y, int w, int h)
{
    if (c != nullptr)
        c->setBounds (x, y, juce::jmax (0, w), juce::jmax (0, h));
}

// Tests that the property exists, not its value. Row properties start at 0, so a truth test on the
// value would miss bus, VCA or channel 0.
bool has (const juce::Component* c, const char* property)
{
    return c->getProperties().contains (property);
}

// A property that was not set converts to 0, the same as the first row, so callers ask has()
// first.
int intProperty (const juce::Component* c, const char* property)
{
    return (int) c->getProperties()[property];
}

// The BUS tab's level slider: its typed-value box in the house readout style, also after the
// look changes (which makes the slider a new box).
struct BusSlider : juce::Slider
{
    // While the base constructor runs, this class's lookAndFeelChanged() override is not yet
    // reached, so a box made then is unstyled. That is why buildBus() calls styleTextBox() itself.
    BusSlider() : juce::Slider (juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight)
    {
        setColour (juce::Slider::textBoxBackgroundColourId, juce::Colour (0xff07090c));
        setColour (juce::Slider::textBoxOutlineColourId, Col::line);
        setColour (juce::Slider::textBoxTextColourId, Col::text);
    }

    void styleTextBox()
    {
        // The slider offers no accessor for its value box, so the box is found as the Label among
        // its children.
        for (auto* child : getChildren())
            if (auto* box = dynamic_cast<juce::Label*> (child))
            {
                box->setFont (mono (9.0f, true));
                box->setJustificationType (juce::Justification::centred);
            }
    }

    void lookAndFeelChanged() override
    {
        // The base call comes first because it replaces the box; styling before it would be lost
        // with the old one.
        juce::Slider::lookAndFeelChanged();
        styleTextBox();
    }
};

// One knob of a rack module. The field order differs from addKnob()'s parameters: here the
// formatter comes before the range and step before log, so the tables in buildRack() must follow
// this order.
struct KnobRow
{
    const char* text;
    int key;
    ValueFormatter formatter;
    float min, max, def, step;
    bool log;
};

juce::String oneDecimalDb (float v)
{
    return juce::String (v, 1) + " dB";
}
} // namespace

//==============================================================================
double busSnap (double db) noexcept
{
    // Written as a negated comparison so that NaN also lands on -90. The limit itself goes down
    // too: -89.5 gives -90, while -89.4 stays -89.4.
    if (! (db > -89.5))
        return -90.0;
    // Rounds to tenths, then caps: 3.14 becomes 31.4, 31, then 3.1, and 12 becomes 10. No lower
    // cap is needed because the test above has dealt with the bottom end.
    return juce::jmin (10.0, std::round (db * 10.0) / 10.0);
}

double busValueFromText (const juce::String& text, double current)
{
    auto p = text.trim().getCharPointer();
    const double v = juce::CharacterFunctions::readDoubleValue (p);
    return std::isfinite (v) ? v : current;
}

//==============================================================================
void MasterPanel::buildRack()
{
    static const char* const modules[][2] = { { "eq", "EQ" }, { "comp", "COMP" }, { "imager", "IMAGER" },
                                              { "limiter", "LIMIT" } };
    for (const auto& m : modules)
    {
        const juce::String key (m[0]);
        auto* b = addBody (std::make_unique<juce::TextButton> (m[1]));
        b->setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xffd97300));
        b->setColour (juce::TextButton::textColourOnId, juce::Colour (0xff1a0f00));
        // A click must not flip the lit state by itself. The light follows rackModule and is set
        // on the next line when the tab is rebuilt.
        b->setClickingTogglesState (false);
        b->setToggleState (rackModule == key, juce::dontSendNotification);
        b->getProperties().set ("rackTab", true);
        // Posted: the rebuild deletes this button.
        b->onClick = [this, key] {
            juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<MasterPanel> (this), key] {
                // The panel may be gone by the time the message runs, hence the SafePointer.
                // Comparing the key here also makes a click on the current module, or a second
                // queued click on the same one, do nothing.
                if (safe != nullptr && safe->rackModule != key)
                {
                    safe->rackModule = key;
                    safe->build();
                }
            });
        };
    }

    // These have no initial values, so each branch below must set title, toggleText and toggleKey.
    // The colour has a default that only the compressor replaces.
    const char* title;
    const char* toggleText;
    int toggleKey;
    juce::Colour toggleColour (0xff0e7fc2);
    std::vector<KnobRow> rows;
    if (rackModule == "eq")
    {
        title = "MASTERING EQ";
        toggleText = "IN";
        toggleKey = ms::eqEnabled;
        rows = { { "LOW", ms::eqLow, fmt::db, -12, 12, 0, 0.5f, false },
                 { "LO-MID", ms::eqLowMid, fmt::db, -12, 12, 0, 0.5f, false },
                 { "HI-MID", ms::eqHighMid, fmt::db, -12, 12, 0, 0.5f, false },
                 { "AIR", ms::eqHigh, fmt::db, -12, 12, 0, 0.5f, false } };
    }
    else if (rackModule == "comp")
    {
        title = "GLUE BUSS COMP";
        toggleText = "ACTIVE";
        toggleKey = ms::compBussEnabled;
        toggleColour = juce::Colour (0xffb08a00);
        rows = { { "THRESH", ms::compThreshold, fmt::db, -40, 0, -15, 0.5f, false },
                 { "RATIO", ms::compRatio, fmt::ratio, 1, 10, 2.5f, 0.1f, false },
                 { "ATTACK", ms::compAttack, fmt::ms, 0.1f, 100, 30, 0.1f, true },
                 { "RELEASE", ms::compRelease, fmt::ms, 20, 1200, 100, 1, true },
                 { "MAKEUP", ms::compMakeup, fmt::db, 0, 18, 0, 0.5f, false } };
    }
    else if (rackModule == "imager")
    {
        title = "M/S IMAGER";
        toggleText = "IN";
        toggleKey = ms::imagerEnabled;
        rows = { { "WIDTH", ms::stereoWidth, fmt::pct, 0, 200, 100, 1, false },
                 { "BASS MONO", ms::bassMonoFreq, fmt::hz, 20, 400, 110, 1, true },
                 { "TUBE DRIVE", ms::warmVintageAnalogDrive, fmt::pct, 0, 100, 45, 1, false } };
    }
    else
    {
        title = "LOOKAHEAD LIMITER";
        toggleText = "IN";
        toggleKey = ms::limiterEnabled;
        rows = { { "CEILING", ms::limiterCeiling, oneDecimalDb, -12, 0, -0.8f, 0.1f, false },
                 { "RELEASE", ms::limiterRelease, fmt::ms, 5, 1000, 50, 1, true } };
    }

    addLabel (title, Col::accent, 9.0f);
    addToggle (master (toggleKey), toggleText, toggleColour);
    // The table order becomes the left-to-right order of the knobs.
    for (const auto& r : rows)
        addKnob (r.text, r.key, r.min, r.max, r.def, r.formatter,
                 r.key == ms::warmVintageAnalogDrive ? Col::orange : Col::accent, r.log, r.step);
    // Only the compressor has this readout. It carries no property; layoutRack() knows it by the
    // pointer.
    if (rackModule == "comp")
        grLabel = addLabel ("GR 0.0 dB", Col::yellow, 9.0f);
}

void MasterPanel::layoutRack (int, int y1, int bx, int bw, int)
{
    // Integer division drops the remainder: with bw 302, q4 is 75 and q5 is 60, leaving a couple
    // of pixels free at the right.
    const int q4 = bw / 4, q5 = bw / 5;
    int button = 0, knob = 0;
    for (auto* c : body)
    {
        if (has (c, "rackTab"))
        {
            place (c, bx + button * q4, y1 + 52, q4 - 2, 18);
            ++button;
        }
        else if (c == grLabel)
            place (c, bx + bw - 100, y1 + 202, 100, 14);
        else if (dynamic_cast<ParamToggle*> (c) != nullptr)
            place (c, bx + bw - 54, y1 + 77, 54, 16);
        else if (dynamic_cast<Knob*> (c) != nullptr)
        {
            // Five knobs to a row, rows 60 apart. Knob 4 sits at bx + 4 * q5 on the first row; a
            // sixth knob would wrap to y1 + 160. The largest module has five.
            place (c, bx + (knob % 5) * q5, y1 + 100 + 60 * (knob / 5), q5, 56);
            ++knob;
        }
        else if (dynamic_cast<juce::Label*> (c) != nullptr)
            place (c, bx, y1 + 78, 200, 14);
    }
}

//==============================================================================
void MasterPanel::buildBus()
{
    addLabel ("GROUP & FX RETURN (channel penuh)", Col::accent, 9.0f);

    auto* strip = addBody (std::make_unique<juce::TextButton> ("STRIP BUS"));
    strip->getProperties().set ("showBus", true);
    strip->setTooltip (T ("Tampilkan / sembunyikan strip GRP A, GRP B, REVERB, DELAY, HARMONY, CHORUS di deretan channel"));
    strip->onClick = [this] {
        if (onToggleBusStrips)
            onToggleBusStrips();
    };

    // A row is a name, mute, slider and meter, each tagged with the bus number under its own
    // property name, so layoutBus() can place them whatever their order in body.
    for (int b = 0; b < MixerEngine::kNumBuses; ++b)
    {
        auto& bus = engine.bus (b);
        auto* name = addLabel (MixerEngine::busName (b), juce::Colour (b < 2 ? 0xffc9a227 : 0xffa58cff), 9.0f);
        name->getProperties().set ("busRow", b);

        auto* mute = addToggle (bus.params.v[ch::mute], "M", juce::Colour (0xffc42a20));
        mute->getProperties().set ("busMute", b);

        auto* s = addBody (std::make_unique<BusSlider>());
        s->getProperties().set ("busFader", b);
        // The slider's travel follows the fader law instead of being linear in dB. The three
        // functions are position to dB, dB to position, and snapping; they ignore the range limits
        // passed in, so the limits live in the law and in busSnap().
        s->setNormalisableRange (juce::NormalisableRange<double> (
            -90.0, 10.0, [] (double, double, double p) { return faderPosToDb (p); },
            [] (double, double, double v) { return faderDbToPos (v); }, [] (double, double, double v) { return busSnap (v); }));
        s->setTextBoxStyle (juce::Slider::TextBoxRight, false, 54, 16);
        s->styleTextBox();
        s->setNumDecimalPlacesToDisplay (1);
        s->setTextValueSuffix (" dB");
        // Capturing the slider's raw pointer works because the slider owns this function, which
        // cannot outlive it.
        s->valueFromTextFunction = [s] (const juce::String& text) { return busValueFromText (text, s->getValue()); };
        // A double-click, or a single click with Alt held, returns the bus to 0 dB.
        s->setDoubleClickReturnValue (true, 0.0, juce::ModifierKeys::altModifier);
        // No notification, so opening the tab writes nothing back. The slider shows the snapped
        // value: an engine value of -3.14 reads -3.1 but stays -3.14 until the slider is moved.
        s->setValue (bus.params.get (ch::fader), juce::dontSendNotification);
        s->onValueChange = [this, s, b] {
            const double v = s->getValue();
            // A non-finite value leaves before both the engine write and the change notice.
            if (! std::isfinite (v))
                return;
            engine.bus (b).params.setClamped (ch::fader, (float) v);
            notifyChanged();
        };

        auto* meter = addMeter (true);
        meter->getProperties().set ("busMeter", b);
    }
}

// Rows are 30 apart. For bus 1 the name and mute are at y1 + 106, the slider at y1 + 104 and the
// meter at y1 + 124, directly under the 20-high slider. The one control without a property is the
// title.
void MasterPanel::layoutBus (int x1, int y1, int bx, int bw, int)
{
    for (auto* c : body)
    {
        if (has (c, "busRow"))
            place (c, bx, y1 + 76 + 30 * intProperty (c, "busRow"), 70, 16);
        else if (has (c, "busMute"))
            place (c, x1 + 80, y1 + 76 + 30 * intProperty (c, "busMute"), 22, 16);
        else if (has (c, "busFader"))
            place (c, x1 + 106, y1 + 74 + 30 * intProperty (c, "busFader"), bw - 98, 20);
        else if (has (c, "busMeter"))
            place (c, bx, y1 + 94 + 30 * intProperty (c, "busMeter"), bw, 4);
        else if (has (c, "showBus"))
            place (c, bx + bw - 84, y1 + 50, 84, 18);
        else
            place (c, bx, y1 + 52, 220, 16);
    }
}

//==============================================================================
void MasterPanel::buildVca()
{
    addLabel (T ("VCA GROUPS  (pilih VCA di tombol strip)"), Col::cyan, 9.0f);
    const int live = engine.numChannels.load();
    // Groups count from 0 in the properties but from 1 in the parameter keys and in the channels'
    // vca value, hence the v + 1 throughout.
    for (int v = 0; v < 4; ++v)
    {
        addLabel ("VCA " + juce::String (v + 1), Col::cyan, 10.0f)->getProperties().set ("vca", v);
        addToggle (master (ms::vcaMute (v + 1)), "M", juce::Colour (0xffc42a20))->getProperties().set ("vca", v);

        auto* f = addBody (std::make_unique<Fader> (master (ms::vcaFader (v + 1)), false));
        f->getProperties().set ("vca", v);
        // addBody() fills only the owning list. The fader is also entered here, without ownership,
        // for sync(), so the entry is stale once body deletes the fader.
        faders.add (f);

        // The member list is text made at build time, so a later change of assignment needs
        // another build to show. If channels 0 and 2 have vca 1, VCA 1 reads "CH1 CH3"; a channel
        // with 0 appears under none, and an empty group reads "-".
        juce::StringArray members;
        for (int i = 0; i < live; ++i)
            if (engine.channel (i).params.whole (ch::vca) == v + 1)
                members.add ("CH" + juce::String (i + 1));
        auto* list = addLabel (members.isEmpty() ? juce::String ("-") : members.joinIntoString (" "), quietText(), 8.0f);
        list->getProperties().set ("vcaMembers", v);
    }
}

void MasterPanel::layoutVca (int, int y1, int bx, int bw, int inner)
{
    const int q = bw / 4;
    // The floor keeps the member line from riding up when the section is very low. With inner 300
    // the fader runs from y1 + 92 to y1 + 310 and the members start at y1 + 312; at the floor the
    // fader height is negative and place() makes it 0.
    const int tall = juce::jmax (inner, 26);
    for (auto* c : body)
    {
        if (has (c, "vcaMembers"))
            place (c, bx + intProperty (c, "vcaMembers") * q, y1 + tall + 12, q, 14);
        else if (has (c, "vca"))
        {
            const int x = bx + intProperty (c, "vca") * q;
            // Name, mute and fader share the "vca" property, which gives the column; their type
            // decides the place within it.
            if (dynamic_cast<ParamToggle*> (c) != nullptr)
                place (c, x + q - 24, y1 + 72, 22, 16);
            else if (dynamic_cast<Fader*> (c) != nullptr)
                place (c, x, y1 + 92, q - 2, tall - 82);
            else
                place (c, x, y1 + 72, q - 24, 16);
        }
        else
            place (c, bx, y1 + 52, bw, 16);
    }
}

//==============================================================================
void MasterPanel::buildRec()
{
    addLabel ("RECORD BUS", Col::red, 9.0f);
    addToggle (master (ms::multitrack), "MULTITRACK", juce::Colour (0xffc42a20))->getProperties().set ("multi", true);

    auto* box = addBody (std::make_unique<juce::ComboBox>());
    box->addItem (T ("Sumber: Master (sama dengan stream)"), 1);
    box->addItem (T ("Sumber: REC mix (channel dengan R)"), 2);
    // ComboBox reserves id 0 for no selection, so parameter values 0 and 1 are stored as item ids
    // 1 and 2.
    box->setSelectedId (engine.masterRack.whole (ms::recSource) + 1, juce::dontSendNotification);
    box->onChange = [this, box] {
        // With nothing selected the id is 0, which gives -1, and the limit turns that into source
        // 0.
        engine.masterRack.setClamped (ms::recSource, (float) juce::jlimit (0, 1, box->getSelectedId() - 1));
        notifyChanged();
    };

    // The two meters carry no property. layoutRec() puts the first at y1 + 102 and the second at
    // y1 + 111, so their order of creation decides which is on top.
    addMeter (true);
    addMeter (true);

    // A non-null writer counts as recording. It is read once, so the caption and colours chosen
    // from it hold for this build of the tab.
    const bool recording = engine.recorderWriter.load() != nullptr;
    auto* rec = addBody (std::make_unique<juce::TextButton> (recording ? "STOP" : "REKAM WAV"));
    rec->setColour (juce::TextButton::buttonColourId, recording ? Col::red : juce::Colour (0xff1c0d0c));
    rec->setColour (juce::TextButton::textColourOffId, recording ? juce::Colours::white : juce::Colour (0xffff6b5f));
    rec->onClick = [this] {
        if (onRecord)
            onRecord();
        build();
    };

    recStatusLabel = addLabel ({}, Col::muted, 8.5f);
    auto* note = addLabel (T ("WAV 24-bit -> Zorad/Velmo Vorid Recordings. MULTITRACK: tiap channel juga direkam ke file "
                              "sendiri (pre-fader)."),
                           quietText(), 8.0f);
    // Wrapped over the lines its box holds rather than squeezed into fewer.
    note->setMinimumHorizontalScale (1.0f);
}

void MasterPanel::layoutRec (int x1, int y1, int bx, int bw, int)
{
    int bar = 0;
    for (auto* c : body)
    {
        if (has (c, "multi"))
            place (c, bx + bw - 96, y1 + 52, 96, 18);
        else if (dynamic_cast<juce::ComboBox*> (c) != nullptr)
            place (c, bx, y1 + 72, bw, 22);
        else if (dynamic_cast<BarMeter*> (c) != nullptr)
        {
            place (c, bx, y1 + 102 + 9 * bar, bw, 6);
            ++bar;
        }
        else if (dynamic_cast<juce::TextButton*> (c) != nullptr)
            place (c, bx, y1 + 126, 110, 26);
        else if (c == recStatusLabel)
            place (c, x1 + 126, y1 + 126, bw - 118, 26);
        else if (auto* l = dynamic_cast<juce::Label*> (c))
        {
            // Text size tells the two remaining labels apart: the note is 8.0 and the title 9.0.
            // Changing either across 8.5 in buildRec() would swap its place here.
            if (l->getFont().getHeight() < 8.5f)
                place (c, bx, y1 + 160, bw, 28);
            else
                place (c, bx, y1 + 52, 200, 16);
        }
    }
}

//==============================================================================
void MasterPanel::buildSpec()
{
    addLabel ("SPECTRUM ANALYZER", Col::cyan, 9.0f);

    auto* box = addBody (std::make_unique<juce::ComboBox>());
    box->addItem ("Master", 1);
    const int live = engine.numChannels.load();
    for (int i = 0; i < live; ++i)
        box->addItem ("CH " + juce::String (i + 1) + "  " + engine.channel (i).name, i + 2);
    // Ids are the selection plus 2, because -1 stands for the master and id 0 is reserved: master
    // is 1, and channel index 2, shown as CH 3, is 4.
    box->setSelectedId (spectrumSel + 2, juce::dontSendNotification);
    box->onChange = [this, box] {
        spectrumSel = box->getSelectedId() - 2;
        engine.spectrumSource.store (spectrumSel);
    };

    // Stored on building as well, so the engine matches the panel's remembered selection even if
    // the box is not touched.
    engine.spectrumSource.store (spectrumSel);
    // Owned by its own pointer and not by body, so the loop in layoutSpec() does not meet it and
    // it is placed separately.
    spectrum = std::make_unique<SpectrumView> (engine);
    addAndMakeVisible (*spectrum);
}

void MasterPanel::layoutSpec (int, int y1, int bx, int bw, int inner)
{
    for (auto* c : body)
    {
        if (dynamic_cast<juce::ComboBox*> (c) != nullptr)
            place (c, bx + bw - 150, y1 + 52, 150, 20);
        else
            place (c, bx, y1 + 52, 160, 18);
    }
    // The view ends at y1 + 26 + inner: with inner 300 it is 248 high, from y1 + 78 to y1 + 326.
    // An inner height of 52 or less gives 0.
    place (spectrum.get(), bx, y1 + 78, bw, juce::jmax (inner, 52) - 52);
}

//==============================================================================
void MasterPanel::buildDuck()
{
    addLabel (T ("AUTO-DUCKING  (musik turun saat bicara)"), Col::cyan, 9.0f);
    addToggle (master (ms::duckEnabled), "ON", juce::Colour (0xff0e7fc2));
    addKnob ("THRESH", ms::duckThreshold, -70, 0, -40, fmt::db, Col::cyan, false, 0.5f);
    addKnob ("AMOUNT", ms::duckAmount, 0, 40, 12, fmt::db, Col::cyan, false, 0.5f);
    addKnob ("ATTACK", ms::duckAttack, 1, 500, 40, fmt::ms, Col::cyan, true, 1);
    addKnob ("RELEASE", ms::duckRelease, 20, 5000, 600, fmt::ms, Col::cyan, true, 1);
    duckGrLabel = addLabel ("DUCK GR 0.0 dB", Col::yellow, 9.0f);

    auto* autoButton = addBody (std::make_unique<juce::TextButton> (T ("AUTO: mic/tamu = KEY, musik = TARGET")));
    autoButton->getProperties().set ("auto", true);
    autoButton->onClick = [this] {
        // Counted again at the click, so channels added since the tab was built are included.
        const int live = engine.numChannels.load();
        for (int i = 0; i < live; ++i)
        {
            auto& c = engine.channel (i);
            // Both flags are written for each live channel, replacing manual choices: a mic or
            // guest becomes key only, a loopback target only, and any other type gets neither.
            c.params.setClamped (ch::duckKey, c.type == "mic" || c.type == "guest" ? 1.0f : 0.0f);
            c.params.setClamped (ch::duckTarget, c.type == "loopback" ? 1.0f : 0.0f);
        }
        notifyChanged();
        build();
    };

    // The channel rows scroll inside the section: with more than six channels they would
    // otherwise run over the fader section below.
    auto* list = addBody (std::make_unique<juce::Viewport>());
    list->getProperties().set ("duckRows", true);
    list->setScrollBarsShown (true, false);
    list->setScrollBarThickness (8);
    auto* rows = new juce::Component();
    // Passing true hands the row holder to the viewport, which deletes it. It is not in body.
    list->setViewedComponent (rows, true);

    const int live = engine.numChannels.load();
    for (int i = 0; i < live; ++i)
    {
        auto& c = engine.channel (i);
        auto* label = addLabel ("CH" + juce::String (i + 1) + " " + c.name.substring (0, 10), Col::muted, 8.0f);
        label->getProperties().set ("duckRow", i);
        auto* key = addToggle (c.params.v[ch::duckKey], "KEY", juce::Colour (0xff1c9b52));
        key->getProperties().set ("duckKey", i);
        auto* target = addToggle (c.params.v[ch::duckTarget], "TARGET", juce::Colour (0xffc76a0a));
        target->getProperties().set ("duckTarget", i);
        // The helpers made these children of the panel; adding them to the row holder moves them
        // there so they scroll. Body still owns them, since a JUCE component does not delete its
        // children.
        for (juce::Component* part : { (juce::Component*) label, (juce::Component*) key, (juce::Component*) target })
            rows->addAndMakeVisible (part);
    }
}

void MasterPanel::layoutDuck (int x1, int y1, int bx, int bw, int inner)
{
    const int q = bw / 4;
    int knob = 0;
    // Row i sits 18 i below the top of the list, which starts 200 below the frame's top; the
    // columns keep their places in the frame.
    const int listTop = y1 + 200;
    int rowCount = 0;
    // Counted in a pass of its own because the viewport comes before its rows in body, and its
    // content height needs the total.
    for (auto* c : body)
        rowCount += has (c, "duckRow") ? 1 : 0;
    for (auto* c : body)
    {
        if (has (c, "duckRow"))
            place (c, 0, 18 * intProperty (c, "duckRow"), 150, 16);
        else if (has (c, "duckKey"))
            place (c, x1 + 164 - bx, 18 * intProperty (c, "duckKey"), 60, 16);
        else if (has (c, "duckTarget"))
            place (c, x1 + 228 - bx, 18 * intProperty (c, "duckTarget"), 70, 16);
        else if (auto* list = dynamic_cast<juce::Viewport*> (c))
        {
            // The bottom edge is y1 + 26 + inner, as in the spectrum tab. With inner 300 the list
            // is 126 high; below 174 the sum is negative and place() makes it 0.
            place (c, bx, listTop, bw, juce::jmax (inner, 26) + 26 - 200);
            if (auto* rows = list->getViewedComponent())
                rows->setSize (juce::jmax (0, bw - list->getScrollBarThickness()), juce::jmax (0, 18 * rowCount - 2));
        }
        else if (has (c, "auto"))
            place (c, bx, y1 + 176, bw, 20);
        else if (c == duckGrLabel)
            place (c, bx + bw - 120, y1 + 154, 120, 16);
        else if (dynamic_cast<ParamToggle*> (c) != nullptr)
            place (c, bx + bw - 40, y1 + 52, 40, 16);
        else if (dynamic_cast<Knob*> (c) != nullptr)
        {
            place (c, bx + knob * q, y1 + 74, q, 56);
            ++knob;
        }
        else
            place (c, bx, y1 + 52, 240, 16);
    }
}

} // namespace vx
