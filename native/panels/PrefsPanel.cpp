/*
 * Shows the stored preferences and writes each change back to the shared Prefs object. The
 * controls are filled without notifications, so opening the panel saves nothing; after that a
 * handler changes Prefs, saves, and then calls the hook through which the owner applies the
 * change. Colour edits take a longer path: the selector reports into changeListenerCallback, which
 * updates Prefs at once but leaves saving and the hook to a timer. That timer is shared by all
 * swatches, and editing tells which colour the open selector belongs to.
 */
#include "panels/PrefsPanel.h"

#include "panels/PanelText.h"
#include "session/Prefs.h"
#include "ui/Look.h"
#include "ui/Palette.h"
#include "ui/Text.h"

#include <cmath>

namespace vx
{

namespace
{
// Indexed like Prefs::custom and Prefs::customName, so the order must match theirs.
const char* const kEnglishColourNames[] = { "Accent", "Secondary", "Background", "Panel", "Text" };
// The position is the value stored in Prefs::theme, and the box id is one higher. Custom has to
// stay at index 6, because changeListenerCallback sets theme 6 and id 7 directly.
const char* const kThemes[] = { "Velmo Amber", "Ocean Blue", "Emerald", "Purple Night", "Crimson", "Graphite",
                                "Custom (warna sendiri)" };

void styleTitle (juce::Label& l, const juce::String& text)
{
    l.setText (text, juce::dontSendNotification);
    l.setFont (mono (10.0f, true));
    l.setColour (juce::Label::textColourId, Col::muted);
    l.setJustificationType (juce::Justification::centredLeft);
}

bool save()
{
    return Prefs::get().save();
}
} // namespace

PrefsPanel::PrefsPanel (juce::AudioDeviceManager& d) : devices (d)
{
    auto& prefs = Prefs::get();

    styleTitle (langTitle, langText ("BAHASA / LANGUAGE", "LANGUAGE / BAHASA"));
    styleTitle (themeTitle, langText ("TEMA", "THEME"));
    styleTitle (folderTitle, langText ("FOLDER REKAMAN", "RECORDING FOLDER"));
    styleTitle (namesTitle, langText ("NAMA INPUT / OUTPUT", "INPUT / OUTPUT NAMES"));
    for (auto* l : { &langTitle, &themeTitle, &folderTitle, &namesTitle })
        addAndMakeVisible (*l);

    langBox.addItem ("Bahasa Indonesia", 1);
    langBox.addItem ("English", 2);
    // A stored value out of range is clamped so that some entry is always selected: a lang of 5
    // becomes 1 and selects id 2, English.
    langBox.setSelectedId (juce::jlimit (0, 1, prefs.lang) + 1, juce::dontSendNotification);
    // Saves before calling the hook, so the new language is already set in Prefs when the owner
    // reacts.
    langBox.onChange = [this] {
        Prefs::get().lang = langBox.getSelectedId() - 1;
        save();
        call (onLanguageChanged);
    };
    addAndMakeVisible (langBox);

    for (int i = 0; i < (int) std::size (kThemes); ++i)
        themeBox.addItem (T (kThemes[i]), i + 1);
    themeBox.setSelectedId (juce::jlimit (0, 6, prefs.theme) + 1, juce::dontSendNotification);
    // The repaint comes after the hook, so colours the owner changes there are used when the panel
    // is drawn again.
    themeBox.onChange = [this] {
        Prefs::get().theme = themeBox.getSelectedId() - 1;
        save();
        call (onThemeChanged);
        repaint();
    };
    addAndMakeVisible (themeBox);

    for (int i = 0; i < 5; ++i)
    {
        // The caption is picked once, when the panel is built. The array owns the button, and its
        // position there is the colour index that editColour receives.
        auto* b = swatches.add (new juce::TextButton (currentLanguage() == 1 ? kEnglishColourNames[i] : Prefs::customName (i)));
        b->onClick = [this, i] { editColour (i); };
        addAndMakeVisible (b);
    }

    tooltipsToggle.setButtonText (langText ("Balon bantuan (tooltip) saat mouse diam di atas kontrol",
                                            "Help balloons (tooltips) when hovering a control"));
    tooltipsToggle.setToggleState (prefs.tooltips, juce::dontSendNotification);
    // Reports through onThemeChanged, as there is no separate hook for tooltips; its handler must
    // therefore expect calls with an unchanged theme.
    tooltipsToggle.onClick = [this] {
        Prefs::get().tooltips = tooltipsToggle.getToggleState();
        save();
        call (onThemeChanged);
    };
    addAndMakeVisible (tooltipsToggle);

    bluetoothButton.onClick = [this] { call (onBluetoothMidi); };
    // This system offers no Bluetooth MIDI pairing dialog to open.
    bluetoothButton.setEnabled (false);
    addAndMakeVisible (bluetoothButton);

    folderPath.setText (prefs.recordingsDir().getFullPathName(), juce::dontSendNotification);
    folderPath.setFont (mono (10.0f, true));
    folderPath.setColour (juce::Label::textColourId, Col::text);
    folderPath.setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (folderPath);
    folderButton.setButtonText (langText ("Pilih...", "Choose..."));
    folderButton.onClick = [this] { chooseFolder(); };
    addAndMakeVisible (folderButton);

    followToggle.setButtonText (langText ("Nama mengikuti hardware (abaikan nama custom)",
                                          "Names follow hardware (ignore custom names)"));
    followToggle.setToggleState (prefs.namesFollowHardware, juce::dontSendNotification);
    followToggle.onClick = [this] {
        Prefs::get().namesFollowHardware = followToggle.getToggleState();
        save();
        call (onNamesChanged);
    };
    addAndMakeVisible (followToggle);

    names.setMultiLine (true, true);
    names.setReturnKeyStartsNewLine (true);
    names.setFont (mono (11.0f));
    names.setTooltip (langText ("Satu baris per channel: 'IN 1 = Mic Host', 'OUT 3 = Headphone Tamu'. Kosong = nama hardware.",
                                "One line per channel: 'IN 1 = Host Mic', 'OUT 3 = Guest Phones'. Empty = hardware name."));
    // Without an open audio device both lists stay empty, and the text is built from the stored
    // names alone.
    juce::StringArray deviceIns, deviceOuts;
    if (auto* device = devices.getCurrentAudioDevice())
    {
        deviceIns = device->getInputChannelNames();
        deviceOuts = device->getOutputChannelNames();
    }
    names.setText (namesText (prefs.inNames, prefs.outNames, deviceIns, deviceOuts), false);
    // Typing alone applies nothing; the text is parsed when the editor loses focus or the button
    // below is clicked.
    names.onFocusLost = [this] { parseNames(); };
    addAndMakeVisible (names);

    applyNames.setButtonText (langText ("Terapkan nama", "Apply names"));
    applyNames.onClick = [this] { parseNames(); };
    addAndMakeVisible (applyNames);

    refreshSwatches();
    setSize (580, 560);
}

// The call-out box owns the selector and can outlive the panel, so the panel must stop listening
// here. A pending colour save is carried out at once, which also calls onThemeChanged: whatever
// that hook refers to must still exist when the panel is deleted.
PrefsPanel::~PrefsPanel()
{
    chooser.reset();
    if (openSelector != nullptr)
        openSelector->removeChangeListener (this);
    // A colour changed in the last moment before closing is not lost.
    if (isTimerRunning())
        timerCallback();
}

void PrefsPanel::refreshSwatches()
{
    const auto& custom = Prefs::get().custom;
    for (int i = 0; i < swatches.size(); ++i)
    {
        const juce::Colour c (custom[(size_t) i]);
        const float r = c.getFloatRed(), g = c.getFloatGreen(), b = c.getFloatBlue();
        // Perceived brightness, with green weighing most, decides between black and white text.
        // Pure green gives sqrt (0.691) = 0.83, above 0.55, so black; pure blue gives sqrt (0.068)
        // = 0.26, so white.
        const bool light = std::sqrt (0.241f * r * r + 0.691f * g * g + 0.068f * b * b) > 0.55f;
        auto* s = swatches[i];
        s->setColour (juce::TextButton::buttonColourId, c);
        s->setColour (juce::TextButton::textColourOffId, light ? juce::Colours::black : juce::Colours::white);
    }
}

// Opens a selector for one custom colour and remembers its index for changeListenerCallback, which
// is told only the source of a change.
void PrefsPanel::editColour (int index)
{
    editing = index;
    auto selector = std::make_unique<juce::ColourSelector> (26, 4, 4);
    selector->setName (Prefs::customName (index));
    selector->setCurrentColour (juce::Colour (Prefs::get().custom[(size_t) index]));
    selector->setSize (300, 380);
    selector->addChangeListener (this);
    // An earlier selector may still be open. Detaching it keeps its changes from being written to
    // the colour now being edited.
    if (openSelector != nullptr)
        openSelector->removeChangeListener (this);
    // The pointer has to be taken before the move below, which leaves the unique_ptr empty.
    openSelector = selector.get();
    // With no parent component the box opens on the desktop, so the target area must be in screen
    // coordinates.
    juce::CallOutBox::launchAsynchronously (std::move (selector), swatches[index]->getScreenBounds(), nullptr);
}

// Runs for every step of a drag. Prefs and the swatches follow immediately, while each call
// restarts the countdown to the save.
void PrefsPanel::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    auto* selector = dynamic_cast<juce::ColourSelector*> (source);
    if (selector == nullptr || editing < 0)
        return;
    auto& prefs = Prefs::get();
    // Alpha is forced to full, so a custom colour is always stored opaque.
    prefs.custom[(size_t) editing] = selector->getCurrentColour().withAlpha ((juce::uint8) 0xff).getARGB();
    prefs.theme = 6;
    // Shows the custom theme without triggering onChange, which would save and call the hook at
    // every step of a drag.
    themeBox.setSelectedId (7, juce::dontSendNotification);
    refreshSwatches();
    startTimer (kColourSaveMs); // saved once, after the last change of a drag
}

// A juce::Timer repeats until stopped, so stopping it first makes this a single delayed save. The
// destructor calls it directly when a save is still pending.
void PrefsPanel::timerCallback()
{
    stopTimer();
    save();
    call (onThemeChanged);
    repaint();
}

void PrefsPanel::chooseFolder()
{
    chooser = std::make_unique<juce::FileChooser> (langText ("Pilih folder rekaman", "Choose the recording folder"),
                                                   Prefs::get().recordingsDir());
    // The panel may be gone when the dialog closes; the choice is then dropped without touching
    // Prefs.
    juce::Component::SafePointer<PrefsPanel> safe (this);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                          [safe] (const juce::FileChooser& fc) {
                              if (safe == nullptr)
                                  return;
                              // A cancelled dialog returns an empty File, which leaves the
                              // recording folder as it was.
                              const auto folder = fc.getResult();
                              if (folder.getFullPathName().isEmpty() || ! folder.isDirectory())
                                  return;
                              auto& prefs = Prefs::get();
                              prefs.recFolder = folder.getFullPathName();
                              save();
                              // Shows what recordingsDir() returns rather than the chosen path, so
                              // the label gives the folder actually in effect.
                              safe->folderPath.setText (prefs.recordingsDir().getFullPathName(), juce::dontSendNotification);
                          });
}

void PrefsPanel::paint (juce::Graphics& g)
{
    g.fillAll (Col::panel);
}

void PrefsPanel::resized()
{
    auto area = getLocalBounds().withTrimmedLeft (14).withTrimmedRight (14).withTrimmedTop (12);
    const int c = area.getWidth();
    // Captures area by reference, so each call uses up 32 px and the next row lands below it.
    const auto titled = [&area] (juce::Label& title, juce::Component& box) {
        auto row = area.removeFromTop (28);
        title.setBounds (row.removeFromLeft (170));
        box.setBounds (row.getX() + 14, row.getY() + 2, 200, 24);
        area.removeFromTop (4);
    };
    titled (langTitle, langBox);
    titled (themeTitle, themeBox);

    auto swatchRow = area.removeFromTop (26);
    // The 170 is the title column and the 16 the four gaps of 4 px. At a width of 580, c is 552
    // and sw is 366 / 5 = 73; the last swatch then ends at 170 + 4 * 77 + 73 = 551, just inside.
    const int sw = (c - 170 - 16) / 5;
    for (int i = 0; i < swatches.size(); ++i)
        swatches[i]->setBounds (swatchRow.getX() + 170 + i * (sw + 4), swatchRow.getY() + 1, sw, 24);
    area.removeFromTop (6);

    tooltipsToggle.setBounds (area.removeFromTop (24));
    area.removeFromTop (4);
    auto bt = area.removeFromTop (28);
    bluetoothButton.setBounds (bt.getX(), bt.getY() + 2, 180, 24);
    area.removeFromTop (8);

    auto folder = area.removeFromTop (28);
    folderTitle.setBounds (folder.removeFromLeft (170));
    folderButton.setBounds (folder.removeFromRight (90).withTrimmedTop (2).withHeight (24));
    folderPath.setBounds (folder.withTrimmedLeft (14));
    area.removeFromTop (10);

    namesTitle.setBounds (area.removeFromTop (20));
    followToggle.setBounds (area.removeFromTop (24));
    // The button is fixed to the bottom edge and the editor fills the space above it. At a height
    // of 560 it starts at 522, and the editor runs from 254 to 518. In a panel too low for that,
    // jmax keeps the editor's height from going negative.
    const int applyTop = getHeight() - 14 - 24;
    applyNames.setBounds (area.getX(), applyTop, 150, 24);
    names.setBounds (area.getX(), area.getY(), c, juce::jmax (0, applyTop - 4 - area.getY()));
}

} // namespace vx
