/*
 * Builds one mixer strip for an input channel or a bus and keeps its controls in step with the
 * channel's parameters. Some controls write straight to a parameter, others go through handlers
 * here that turn a menu id into parameter values, and wider actions are passed to the owner
 * through callbacks that may be unset. In the other direction, sync copies the parameters into the
 * controls without sending notifications, so no edit is echoed back. The rack's open modules and
 * the layout callback are static and shared by the strips, so folding a module in one affects the
 * others.
 */
#include "console/ChannelStrip.h"

#include "engine/Hooks.h"
#include "ui/Look.h"
#include "ui/Palette.h"
#include "ui/Text.h"

namespace vx
{

// Static, so it outlives a rebuild of the strips. At the start just the first module is open.
std::array<bool, 4> ChannelStrip::rackOpen { true, false, false, false };
std::function<void()> ChannelStrip::onSharedLayout;

namespace
{
// The callback is optional: with no owner listening, as in an offscreen strip, nothing happens.
void callSharedLayout()
{
    if (ChannelStrip::onSharedLayout)
        ChannelStrip::onSharedLayout();
}
} // namespace

// A bus of -1 makes an input strip, 0 and 1 a group bus, and 2 or more an FX return. The fields
// must be set before the body runs, because channel() and isBusStrip() depend on them.
ChannelStrip::ChannelStrip (MixerEngine& e, int channelIndex, int bus)
    : engine (e), index (channelIndex), busKind (bus)
{
    auto& c = channel();
    // Loopback channels and FX returns start on the send tab. The choice has to be made before
    // buildTab at the end of the constructor.
    if (c.type == "loopback" || busKind >= 2)
        tab = "fx";

    nameLabel.setText (c.name, juce::dontSendNotification);
    nameLabel.setFont (mono (10.5f, true));
    nameLabel.setColour (juce::Label::textColourId, Col::text);
    nameLabel.setJustificationType (juce::Justification::centredLeft);
    // A double click opens the editor, a single click does not, and losing focus keeps the typed
    // text instead of discarding it.
    nameLabel.setEditable (false, true, false);
    nameLabel.onTextChange = [this] { nameEdited(); };
    addAndMakeVisible (nameLabel);

    menuButton.onClick = [this] {
        if (onMenu)
            onMenu (*this);
    };
    addAndMakeVisible (menuButton);

    const std::pair<juce::Button*, const char*> presetButtons[] = {
        { &prevButton, "prev" }, { &nextButton, "next" }, { &copyButton, "copy" },
        { &pasteButton, "paste" }, { &saveButton, "save" }, { &resetButton, "reset" }
    };
    for (const auto& [button, action] : presetButtons)
    {
        button->setColour (juce::TextButton::buttonColourId, Col::panel2);
        // Copied into a String of its own for the lambda to hold, because a structured binding
        // cannot be captured portably.
        const juce::String act (action);
        button->onClick = [this, act] {
            if (onPresetAction)
                onPresetAction (*this, act, 0);
        };
        addAndMakeVisible (*button);
    }
    copyButton.setTooltip (T ("Copy setting (C)"));
    pasteButton.setTooltip (T ("Paste setting (P)"));
    saveButton.setTooltip (T ("Save preset channel (S)..."));
    resetButton.setTooltip (T ("Reset ke default (R)"));

    presetCombo.setTextWhenNothingSelected ("Default");
    presetCombo.onChange = [this] {
        // Ids from 1000 are factory presets counted from 0, lower ones are user presets counted
        // from 1. So 1003 asks for factory preset 3 and 4 loads user preset 3. An id of 0 means
        // that nothing is selected.
        const int id = presetCombo.getSelectedId();
        if (id <= 0 || ! onPresetAction)
            return;
        if (id >= 1000)
            onPresetAction (*this, "factory", id - 1000);
        else
            onPresetAction (*this, "load", id - 1);
    };
    addAndMakeVisible (presetCombo);

    // Bus strips have no input to choose, so a caption naming the kind of bus takes the place of
    // the input list.
    if (! isBusStrip())
    {
        inputCombo.onChange = [this] { inputChosen(); };
        addAndMakeVisible (inputCombo);
    }
    else
    {
        kindLabel.setFont (mono (9.0f, true));
        kindLabel.setColour (juce::Label::textColourId, Col::muted);
        kindLabel.setJustificationType (juce::Justification::centred);
        kindLabel.setText (busKind <= 1 ? "GROUP BUS" : "FX RETURN", juce::dontSendNotification);
        addAndMakeVisible (kindLabel);
    }

    gainKnob = std::make_unique<Knob> (isBusStrip() ? "TRIM" : "GAIN", param (ch::gain), -20.0f, 40.0f, 0.0f,
                                       fmt::db, Col::red, false, 0.5f);
    addAndMakeVisible (*gainKnob);

    polarityToggle = std::make_unique<ParamToggle> (juce::String (juce::CharPointer_UTF8 ("\xc3\x98")),
                                                    param (ch::polarity), juce::Colour (0xffd42c22), nullptr);
    hpfToggle = std::make_unique<ParamToggle> ("HPF", param (ch::hpf), juce::Colour (0xffd97d0c), nullptr);
    addAndMakeVisible (*polarityToggle);
    addAndMakeVisible (*hpfToggle);

    vu = std::make_unique<VUMeter> (isBusStrip() ? MixerEngine::busName (busKind)
                                                 : "CH " + juce::String (index + 1),
                                    "PEAK");
    addAndMakeVisible (*vu);

    const std::pair<const char*, const char*> tabs[] = { { "RACK", "rack" }, { "INS", "ins" }, { "SEND", "fx" } };
    for (const auto& [text, key] : tabs)
    {
        auto* b = tabButtons.add (new juce::TextButton (text));
        b->getProperties().set ("key", juce::String (key));
        b->setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff1f3550));
        b->setColour (juce::TextButton::textColourOnId, juce::Colour (0xff8fd3ff));
        const juce::String k (key);
        b->onClick = [this, k] {
            tab = k;
            buildTab();
            callSharedLayout();
        };
        addAndMakeVisible (b);
    }

    pan = std::make_unique<PanKnob> (param (ch::pan));
    addAndMakeVisible (*pan);

    panModeCombo.addItem ("Balance", 1);
    panModeCombo.addItem ("Stereo Pan", 2);
    panModeCombo.addItem ("Binaural", 3);
    // Combo ids must not be 0, so they run one above the stored mode: mode 2 is id 3, Binaural.
    // The change handler subtracts the 1 again. The initial selection is set without a
    // notification, so building a strip does not count as an edit.
    panModeCombo.setSelectedId (channel().params.whole (ch::panMode) + 1, juce::dontSendNotification);
    panModeCombo.setTooltip (T ("Panner: Balance = kecilkan sisi berlawanan | Stereo Pan = geser seluruh gambar "
                                "stereo | Binaural = posisi 3D untuk headphone (beda waktu + bayangan kepala, "
                                "sumber dijadikan mono)"));
    panModeCombo.onChange = [this] {
        channel().params.setClamped (ch::panMode, (float) (panModeCombo.getSelectedId() - 1));
        notifyChanged();
    };
    addAndMakeVisible (panModeCombo);

    outputCombo.setTooltip (T ("Output channel: Stereo Out (master), No Output, Bus GRP A / GRP B, atau Multi / "
                               "Direct out hardware"));
    outputCombo.onChange = [this] { outputChosen(); };
    addAndMakeVisible (outputCombo);

    muteToggle = std::make_unique<ParamToggle> ("M", param (ch::mute), juce::Colour (0xffc42a20), nullptr);
    soloToggle = std::make_unique<ParamToggle> ("S", param (ch::solo), juce::Colour (0xffd4b000), nullptr);
    safeToggle = std::make_unique<ParamToggle> ("SAFE", param (ch::safe), juce::Colour (0xff1f6fd6), nullptr);
    // Created for buses too, although it is made visible on input strips alone, because sync uses
    // the pointer without a null check.
    recToggle = std::make_unique<ParamToggle> ("R", param (ch::recEnable), juce::Colour (0xffc42a20), nullptr);
    soloToggle->setTooltip (T ("Solo (PFL: hanya ke monitor, stream aman)"));
    safeToggle->setTooltip (T ("SAFE: channel tidak berubah saat scene dipanggil"));
    recToggle->setTooltip (T ("R: kirim ke REC mix"));
    addAndMakeVisible (*muteToggle);
    addAndMakeVisible (*soloToggle);
    addAndMakeVisible (*safeToggle);

    if (! isBusStrip())
    {
        addAndMakeVisible (*recToggle);
        vcaButton.setTooltip ("VCA group");
        vcaButton.onClick = [this] {
            if (onVcaMenu)
                onVcaMenu (*this);
        };
        addAndMakeVisible (vcaButton);
    }

    fader = std::make_unique<Fader> (param (ch::fader), false);
    addAndMakeVisible (*fader);
    levelBar.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (levelBar);

    latencyLabel.setFont (mono (kSmallestText, true));
    latencyLabel.setColour (juce::Label::textColourId, quietText());
    latencyLabel.setJustificationType (juce::Justification::centred);
    // The strip listens to the label's mouse events, so a click on it arrives in mouseDown below,
    // which tells the sources apart by eventComponent. The destructor must remove the listener
    // again.
    latencyLabel.addMouseListener (this, false);
    latencyLabel.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    addAndMakeVisible (latencyLabel);

    allButton.setColour (juce::TextButton::buttonColourId, Col::panel3);
    allButton.setTooltip ("Buka / lipat semua modul RACK (semua channel)");
    allButton.onClick = [this] { allClicked(); };
    // Added hidden; it has to be made visible separately when the rack is shown.
    addChildComponent (allButton);

    // The false means the viewport does not own the content, which is a member of the strip.
    // Ownership here would delete the member a second time.
    rackViewport.setViewedComponent (&rackContent, false);
    rackViewport.setScrollBarsShown (true, false);
    rackViewport.setScrollBarThickness (6);
    rackViewport.getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, juce::Colour (0xff5a606b));
    addAndMakeVisible (rackViewport);

    peakLabel.setFont (mono (kSmallestText, true));
    peakLabel.setColour (juce::Label::textColourId, Col::muted);
    peakLabel.setJustificationType (juce::Justification::centred);
    peakLabel.setText ("-inf", juce::dontSendNotification);
    peakLabel.addMouseListener (this, false);
    addAndMakeVisible (peakLabel);

    setOpaque (false);
    // Both calls come last, once the controls above exist.
    refreshRouteButtons();
    buildTab();
}

// Takes things apart in order: the listeners, then the tab's controls, then the link between
// viewport and content. Members are destroyed only after this body, so the objects used here are
// still valid.
ChannelStrip::~ChannelStrip()
{
    latencyLabel.removeMouseListener (this);
    peakLabel.removeMouseListener (this);
    // The tab's controls live in the tab body: delete them while it still exists.
    tabComps.clear (true);
    rackViewport.setViewedComponent (nullptr, false);
}

ChannelStrip::RackContent::~RackContent() = default;

void ChannelStrip::nameEdited()
{
    // Names are kept in capitals. The label is set again to show the stored form, without a
    // notification, so this handler is not called a second time.
    auto& c = channel();
    c.name = nameLabel.getText().toUpperCase();
    nameLabel.setText (c.name, juce::dontSendNotification);
    notifyChanged();
    repaint();
}

// The combo id carries the kind of input as well as its number. From 100 it is a mono input and
// from 300 a stereo one, so 104 stores input 4 as mono and 304 stores input 4 as stereo. The
// special entries 1, 2 and 3 store -1, -2 and -3. An id from 500 is an application.
void ChannelStrip::inputChosen()
{
    const int id = inputCombo.getSelectedId();
    if (id >= 500)
    {
        // The owner gets the position in the application list and deals with the rest; the strip
        // itself changes no parameter here.
        if (onAppInput)
            onAppInput (*this, id - 500);
        return;
    }
    auto& p = channel().params;
    if (id == 1)
        p.setClamped (ch::inputCh, -1.0f);
    else if (id == 2 || id == 3)
    {
        // The last two special entries also turn stereo on, while id 1 leaves the stereo setting
        // as it was.
        p.setClamped (ch::inputCh, (float) -id);
        p.setClamped (ch::inputStereo, 1.0f);
    }
    else if (id >= 100 && id < 300)
    {
        p.setClamped (ch::inputCh, (float) (id - 100));
        p.setClamped (ch::inputStereo, 0.0f);
    }
    else if (id >= 300 && id < 500)
    {
        p.setClamped (ch::inputCh, (float) (id - 300));
        p.setClamped (ch::inputStereo, 1.0f);
    }
    notifyChanged();
}

void ChannelStrip::outputChosen()
{
    const int id = outputCombo.getSelectedId();
    // This entry is a way into the full menu and not a route. The route display is refreshed
    // before the owner is called, and no parameter is changed here.
    if (id == 9)
    {
        refreshRouteButtons();
        if (onOutputMenu)
            onOutputMenu (*this);
        return;
    }
    if (id < 1 || isBusStrip())
    {
        refreshRouteButtons();
        return;
    }
    // Unlike the ticks in the output menu, a choice here is exclusive: one of the three buses is
    // on and the others are switched off. Id 2 turns off all three and the direct out too. The
    // other choices leave the direct out as it is.
    auto& p = channel().params;
    p.setClamped (ch::outMaster, id == 1 ? 1.0f : 0.0f);
    p.setClamped (ch::outGrpA, id == 3 ? 1.0f : 0.0f);
    p.setClamped (ch::outGrpB, id == 4 ? 1.0f : 0.0f);
    if (id == 2)
        p.setClamped (ch::directOut, -1.0f);
    refreshRouteButtons();
    notifyChanged();
}

void ChannelStrip::allClicked()
{
    // One closed module is enough to make the click open them all; only when all four are open
    // does it close them. From the initial state, with one open, the first click opens the other
    // three.
    bool allOpen = true;
    for (bool open : rackOpen)
        allOpen = allOpen && open;
    rackOpen.fill (! allOpen);
    callSharedLayout();
}

// Receives the strip's own clicks and those of the two labels it listens to. A click on the peak
// label clears the held peak, so the display starts again from the bottom.
void ChannelStrip::mouseDown (const juce::MouseEvent& e)
{
    if (e.eventComponent == &latencyLabel)
    {
        if (onLatencyMenu)
            onLatencyMenu (*this);
        return;
    }
    if (e.eventComponent == &peakLabel)
    {
        peakHoldDb = -120.0f;
        peakLabel.setText ("-inf", juce::dontSendNotification);
        return;
    }
    if (e.eventComponent != this)
        return;
    const int cx = getWidth() / 2;
    const auto at = e.getPosition();
    // A square at the top centre opens the icon menu. The left and top edges count as inside and
    // the right and bottom edges do not.
    if (at.x >= cx - kIconSpot / 2 && at.x < cx + kIconSpot / 2 && at.y >= 2 && at.y < 2 + kIconSpot)
        showIconMenu();
}

// Call this after parameters have changed from elsewhere, for example through the routing window.
// Controls the user is holding or typing in are left alone, so an update does not pull them out of
// the user's hand.
void ChannelStrip::sync()
{
    const auto& p = channel().params;
    // Setting the text would close an open editor and lose what is being typed.
    if (! nameLabel.isBeingEdited())
        nameLabel.setText (channel().name, juce::dontSendNotification);
    gainKnob->sync();
    const std::pair<ParamToggle*, int> toggles[] = { { polarityToggle.get(), ch::polarity }, { hpfToggle.get(), ch::hpf },
                                                     { muteToggle.get(), ch::mute },         { soloToggle.get(), ch::solo },
                                                     { safeToggle.get(), ch::safe },         { recToggle.get(), ch::recEnable } };
    // The toggles are set silently; a notification here would report an edit nobody made.
    for (const auto& [toggle, row] : toggles)
        toggle->setToggleState (p.on (row), juce::dontSendNotification);
    fader->sync();

    const float panValue = p.get (ch::pan);
    // The knob and its text field are guarded separately: typing a value blocks the text and
    // dragging blocks the slider, while the other one still follows.
    if (! pan->slider.isMouseButtonDown())
        pan->slider.setValue (panValue, juce::dontSendNotification);
    if (! pan->valueLabel.isBeingEdited())
        pan->valueLabel.setText (fmt::pan (panValue), juce::dontSendNotification);
    panModeCombo.setSelectedId (p.whole (ch::panMode) + 1, juce::dontSendNotification);

    refreshRouteButtons();
    refreshPresets();

    for (auto* k : tabKnobs)
        k->sync();
    for (auto* k : consoleKnobs)
    {
        // A knob under the mouse keeps its position but is still repainted.
        if (! k->slider.isMouseButtonDown())
            k->slider.setValue (k->param->load(), juce::dontSendNotification);
        k->repaint();
    }
    // Switches are stored as floats, and from 0.5 up they count as on.
    for (auto* t : tabToggles)
        t->setToggleState (t->param->load() >= 0.5f, juce::dontSendNotification);
    repaint();
}

} // namespace vx
