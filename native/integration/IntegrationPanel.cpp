/*
 * Drives the virtual driver's installation and the routing of application audio into mixer
 * channels. The buttons start work whose result arrives later: driver scripts report through
 * runAdmin, and the capture helper answers requests with a reply object. Those callbacks hold the
 * shared context directly and reach the panel, where they need it, through a SafePointer, so
 * closing the panel does not lose the result. Building an aggregate remembers the soundcard in
 * baseInput, which a later build or release uses. A timer keeps the driver status current.
 */
#include "integration/IntegrationPanel.h"

#include "engine/MixerEngine.h"
#include "integration/AppCapture.h"
#include "integration/DeviceSwitch.h"
#include "integration/Platform.h"
#include "integration/ReplyFields.h"
#include "integration/VirtualDriver.h"
#include "panels/PanelText.h"
#include "ui/Look.h"
#include "ui/Palette.h"
#include "ui/Text.h"


namespace vx
{

namespace
{
constexpr int kMaxNameLength = 18;
constexpr int kMaxOffset = 63;

// Takes the context instead of the panel so that results arriving after the panel has closed can
// still be shown. The status callback is optional.
void report (const SetupContext& ctx, const juce::String& text, juce::Colour colour)
{
    if (ctx.onStatus)
        ctx.onStatus (text, colour);
}

// Keeps the user's buffer size across a switch: the running device's size first, then the size in
// the setup, and 128 when that is 0 or less.
int bufferOf (juce::AudioDeviceManager& manager)
{
    if (auto* device = manager.getCurrentAudioDevice())
        return device->getCurrentBufferSizeSamples();
    const int size = manager.getAudioDeviceSetup().bufferSize;
    return size > 0 ? size : 128;
}

// Opens the named devices of whichever type lists them; empty when they are open.
juce::String openByName (juce::AudioDeviceManager& manager, const juce::String& input, const juce::String& output)
{
    // The input decides the type when it is given, otherwise the output does. Callers here pass
    // one name and leave the other empty, which keeps that side's current device.
    const auto type = input.isNotEmpty() ? typeListing (manager, input, true) : typeListing (manager, output, false);
    return switchDevice (manager, type, input, output, bufferOf (manager));
}

// Finishes a build in a fixed order: check the reply, rescan, open the aggregate, assign its taps,
// announce the channels. An early return on failure leaves the channels as they were, so none of
// them points at inputs of a device that did not open.
void aggregateDone (SetupContext& ctx, const juce::var& reply)
{
    if (! replyFlag (reply["ok"]))
    {
        report (ctx, T ("Gagal: ") + reply["error"].toString(), Col::red);
        return;
    }
    if (ctx.deviceManager == nullptr)
        return;
    // The new device must be listed before it can be opened.
    rescanDeviceTypes (*ctx.deviceManager);
    if (const auto error = openByName (*ctx.deviceManager, IntegrationPanel::kAggregate, {}); error.isNotEmpty())
    {
        report (ctx, T ("Gagal: ") + error, Col::red);
        return;
    }

    // Applications and assigned channels are counted apart because they can differ: three tap
    // records with two free channels are reported as 3 applications and 2 assigned channels.
    int records = 0;
    if (const auto* taps = reply["taps"].getArray())
        for (const auto& t : *taps)
            records += t.getDynamicObject() != nullptr ? 1 : 0;
    const int assigned = ctx.engine != nullptr ? assignTaps (*ctx.engine, reply["taps"]) : 0;
    if (ctx.onChannelsChanged)
        ctx.onChannelsChanged();
    report (ctx, "Velmo Vorid Input aktif: soundcard + " + juce::String (records) + T (" aplikasi (") + juce::String (assigned)
                     + " channel di-assign).",
            Col::green);
}

// Tries to go back to the soundcard whether or not the helper succeeded, so the mixer is moved off
// the aggregate in either case. The success text needs both the reply and the switch to be good.
// With no remembered soundcard the device is left alone.
void releaseDone (SetupContext& ctx, const juce::String& soundcard, const juce::var& reply)
{
    juce::String error;
    if (soundcard.isNotEmpty() && ctx.deviceManager != nullptr)
        error = openByName (*ctx.deviceManager, soundcard, {});
    if (error.isNotEmpty())
        report (ctx, T ("Gagal: ") + error, Col::red);
    if (! replyFlag (reply["ok"]))
        report (ctx, T ("Gagal: ") + reply["error"].toString(), Col::red);
    else if (error.isEmpty())
        report (ctx, "Velmo Vorid Input dilepas.", Col::green);
    // Runs after failures too, because the device may have changed even when the helper reported
    // an error.
    if (ctx.onChannelsChanged)
        ctx.onChannelsChanged();
}

// Stands in for the helper's reply when the context has no capture client, so the missing helper
// takes the same failure path as a refused request.
juce::var noClient()
{
    return AppCapture::failure (langText ("Helper audio aplikasi tidak tersedia", "The app audio helper is not available"));
}
} // namespace

// Gives each valid tap the first free channel, a free one being a channel whose input number is
// negative. With inputs 0, -1, -1, 5 and tap offsets 2, 4, 6, the channels at index 1 and 2
// receive 2 and 4, the third tap finds no place, and the result is 2. Channels that already have
// an input are not touched.
int assignTaps (MixerEngine& engine, const juce::var& taps)
{
    int assigned = 0;
    const auto* list = taps.getArray();
    if (list == nullptr)
        return 0;
    // Read once, so the bound stays the same for all taps, and limited to the number of channels
    // the engine can hold.
    const int live = juce::jlimit (0, MixerEngine::kMaxChannels, engine.numChannels.load());
    for (const auto& tap : *list)
    {
        int offset = 0;
        // A malformed tap or an offset that replyWholeNumber rejects is skipped without using up a
        // channel.
        if (tap.getDynamicObject() == nullptr || ! replyWholeNumber (tap["offset"], 0, kMaxOffset, offset))
            continue;
        for (int i = 0; i < live; ++i)
        {
            auto& channel = engine.channel (i);
            if (channel.params.whole (ch::inputCh) >= 0)
                continue;
            // Setting the input also marks the channel as taken, which is why the next tap moves
            // on to a later one.
            channel.params.setClamped (ch::inputCh, (float) offset);
            // Applications arrive as two channels each, as the hint text tells the user.
            channel.params.setClamped (ch::inputStereo, 1.0f);
            const auto& name = tap["name"];
            // A name that is not text becomes "APP". Long names are cut to 18 characters: "Video
            // Conference Room" becomes "VIDEO CONFERENCE R".
            channel.name = (name.isString() ? name.toString() : juce::String ("App")).toUpperCase().substring (0, kMaxNameLength);
            channel.type = "guest";
            ++assigned;
            break;
        }
    }
    return assigned;
}

IntegrationPanel::IntegrationPanel (SetupContext& context)
    : ctx (context), installButton ("Install Velmo Virtual Driver"), uninstallButton ("Uninstall"),
      programOutButton ("Pakai sebagai Program Out"), refreshButton ("Refresh"), buildButton ("Buat Velmo Vorid Input"),
      releaseButton ("Lepas"), muteToggle (T ("Bisukan suara asli aplikasi (hanya lewat mixer)"))
{
    const auto heading = [this] (juce::Label& label, const juce::String& text) {
        label.setText (text, juce::dontSendNotification);
        label.setFont (mono (11.0f, true));
        label.setColour (juce::Label::textColourId, Col::accent);
        label.setJustificationType (juce::Justification::centredLeft);
        addAndMakeVisible (label);
    };
    heading (driverHeading, "DRIVER VIRTUAL BAWAAN  (Velmo Vorid Out / Velmo Vorid Zorad)");
    heading (appsHeading, "AUDIO APLIKASI -> CHANNEL  (chat, browser, musik, rapat...)");
    driverStatus.setFont (mono (10.0f, true));
    driverStatus.setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (driverStatus);
    hint.setFont (sans (11.0f, false));
    hint.setColour (juce::Label::textColourId, Col::muted);
    hint.setJustificationType (juce::Justification::topLeft);
    // Wrapped onto its lines, not squeezed onto one.
    hint.setMinimumHorizontalScale (1.0f);
    hint.setText (T ("Centang aplikasi lalu klik \"Buat Velmo Vorid Input\": input soundcard Anda + tiap aplikasi (2 kanal) digabung jadi satu device, ")
                      + langText ("lalu otomatis di-assign ke channel kosong. Pertama kali sistem meminta izin \"System Audio Recording\". Butuh versi sistem 14.2+.",
                                  "then assigned to empty channels automatically. The first time, the system asks for \"System Audio Recording\" permission. Needs system version 14.2+."),
                  juce::dontSendNotification);
    addAndMakeVisible (hint);

    installButton.onClick = [this] { install(); };
    uninstallButton.onClick = [this] { uninstall(); };
    programOutButton.onClick = [this] { useAsProgramOut(); };
    refreshButton.onClick = [this] { loadApps(); };
    buildButton.onClick = [this] { buildAggregate(); };
    releaseButton.onClick = [this] { release(); };
    for (auto* b : { &installButton, &uninstallButton, &programOutButton, &refreshButton, &buildButton, &releaseButton })
        addAndMakeVisible (*b);
    // Muting starts switched on; the state is read when an aggregate is built, so changing it
    // later has no effect on one that already exists.
    muteToggle.setToggleState (true, juce::dontSendNotification);
    addAndMakeVisible (muteToggle);
    // The false keeps ownership of the list with the panel; the viewport just shows it.
    appViewport.setViewedComponent (&appList, false);
    addAndMakeVisible (appViewport);

    refreshDriver();
    loadApps();
    // Picks up driver changes every three seconds. The application list is left out of this,
    // because rebuilding it replaces the toggles and with them the user's ticks.
    startTimer (3000);
}

IntegrationPanel::~IntegrationPanel()
{
    // The viewport does not own the list, so the list is taken out before the members are
    // destroyed.
    appViewport.setViewedComponent (nullptr, false);
}

void IntegrationPanel::show (const juce::String& text, juce::Colour colour)
{
    report (ctx, text, colour);
}

// Compares the driver on the system with the one the application carries and sets the status text
// and buttons from that. Installed means that a version could be read, so a bundle folder without
// a readable version counts as not installed. It runs from the constructor, the timer and the
// script callbacks, and can be repeated freely.
void IntegrationPanel::refreshDriver()
{
    const auto installedBundle = VirtualDriver::installed (VirtualDriver::kOut);
    const auto installedVersion = installedBundle.isDirectory() ? VirtualDriver::versionOf (installedBundle) : juce::String();
    const auto carriedVersion = VirtualDriver::versionOf (VirtualDriver::carried (VirtualDriver::kOut));
    const bool bundled = VirtualDriver::bundled();
    const bool installed = installedVersion.isNotEmpty();

    juce::String status;
    if (! installed)
        status = bundled ? T ("Belum terpasang - tidak perlu Kavern bila driver ini dipasang (butuh password admin sekali).")
                         : T ("File driver tidak ada di aplikasi.");
    else
    {
        status = juce::String::fromUTF8 ("\xe2\x9c\x93 Terpasang v") + installedVersion;
        // With 1.0 installed and 1.1 carried, the text reads "Terpasang v1.0  (update tersedia
        // v1.1)". An unknown carried version adds nothing.
        if (carriedVersion.isNotEmpty() && carriedVersion != installedVersion)
            status << T ("  (update tersedia v") << carriedVersion << ")";
    }
    driverStatus.setText (status, juce::dontSendNotification);
    driverStatus.setColour (juce::Label::textColourId, installed ? juce::Colour (kInstalledColour) : Col::muted);

    const auto installText = installed ? T ("Install ulang / Update") : juce::String ("Install Velmo Virtual Driver");
    if (installButton.getButtonText() != installText)
        installButton.setButtonText (installText);
    // Installing needs the carried files, while removing the driver or choosing it as output needs
    // an installed one.
    installButton.setEnabled (bundled);
    uninstallButton.setEnabled (installed);
    programOutButton.setEnabled (installed);
}

void IntegrationPanel::install()
{
    show ("Memasang driver virtual - masukkan password admin...", Col::accent);
    // The password prompt can stay open longer than this panel. The context is therefore captured
    // by pointer and must outlive the script, while the panel is looked up again through the
    // SafePointer before it is touched.
    VirtualDriver::runAdmin (VirtualDriver::installScript(), VirtualDriver::kInstallPrompt,
                             [c = &ctx, self = juce::Component::SafePointer<IntegrationPanel> (this)] (bool ok, juce::String output) {
                                 if (ok)
                                     report (*c, T ("Driver terpasang. Pilih \"Velmo Vorid Out\" sebagai Output (Program Out)."), Col::green);
                                 else
                                     report (*c, T ("Install gagal: ") + output, Col::red);
                                 // The new devices can be chosen at once.
                                 if (c->deviceManager != nullptr)
                                     rescanDeviceTypes (*c->deviceManager);
                                 if (auto* panel = self.getComponent())
                                     panel->refreshDriver();
                             });
}

void IntegrationPanel::uninstall()
{
    VirtualDriver::runAdmin (VirtualDriver::uninstallScript(), VirtualDriver::kUninstallPrompt,
                             [c = &ctx, self = juce::Component::SafePointer<IntegrationPanel> (this)] (bool ok, juce::String output) {
                                 if (ok)
                                     report (*c, T ("Driver virtual dihapus."), Col::green);
                                 else
                                     report (*c, T ("Uninstall gagal: ") + output, Col::red);
                                 // The panel may have been closed while the script ran; the status
                                 // message above does not depend on it.
                                 if (auto* panel = self.getComponent())
                                     panel->refreshDriver();
                             });
}

void IntegrationPanel::useAsProgramOut()
{
    if (ctx.deviceManager == nullptr)
        return;
    // The empty input name keeps the current input, so just the output side moves to the virtual
    // device.
    if (const auto error = openByName (*ctx.deviceManager, {}, kProgramDevice); error.isNotEmpty())
    {
        show (T ("Gagal: ") + error, Col::red);
        return;
    }
    // Done after the switch has succeeded, so a failed one leaves the rack's program output
    // setting unchanged.
    if (ctx.engine != nullptr)
        ctx.engine->masterRack.setClamped (ms::progOut, 0.0f);
    show (langText ("Output = Velmo Vorid Out. Di aplikasi streaming pilih mic \"Velmo Vorid Out\". Gunakan Monitor Out ke soundcard via Aggregate bila perlu.",
                    "Output = Velmo Vorid Out. In the streaming app choose the mic \"Velmo Vorid Out\". Send Monitor Out to the soundcard via an Aggregate if needed."),
          Col::green);
}

// Asks the helper for the running applications. The reply may come after the panel has closed and
// is then dropped, since it serves nothing but this list.
void IntegrationPanel::loadApps()
{
    if (ctx.capture == nullptr)
    {
        showApps (noClient());
        return;
    }
    juce::DynamicObject::Ptr request = new juce::DynamicObject();
    request->setProperty ("cmd", "list");
    ctx.capture->request (request, [self = juce::Component::SafePointer<IntegrationPanel> (this)] (const juce::var& reply) {
        if (auto* panel = self.getComponent())
            panel->showApps (reply);
    });
}

void IntegrationPanel::showApps (const juce::var& reply)
{
    // The list and appToggles hold plain pointers to components owned by rows, so all three are
    // emptied together, with the children detached before their owners delete them.
    appList.removeAllChildren();
    rows.clear();
    appToggles.clear();

    const auto label = [this] (const juce::String& text, juce::Colour colour) {
        auto l = std::make_unique<juce::Label> (juce::String(), text);
        l->setFont (mono (10.0f, true));
        l->setColour (juce::Label::textColourId, colour);
        rows.push_back (std::move (l));
    };
    if (replyFlag (reply["ok"]))
    {
        if (const auto* apps = reply["apps"].getArray())
            for (const auto& app : *apps)
            {
                const bool playing = replyFlag (app["playing"]);
                // Something that is playing is listed even when it is not marked as an
                // application; a silent entry without that mark is left out.
                if (app.getDynamicObject() == nullptr || ! (playing || replyFlag (app["isApp"])))
                    continue;
                const auto name = app["name"].toString();
                auto row = std::make_unique<juce::ToggleButton> (playing ? name + T ("   \xe2\x97\x8f sedang memutar audio") : name);
                // Key and name are kept as properties because the button text may carry the
                // playing suffix. buildAggregate reads them from here to fill its request.
                row->getProperties().set ("key", app["key"].toString());
                row->getProperties().set ("name", name);
                appToggles.push_back (row.get());
                rows.push_back (std::move (row));
            }
        if (rows.empty())
        {
            // The hint names the system version because capturing needs a minimum one; the
            // operating system's general name is used when no version is known.
            auto version = platform::systemVersion();
            if (version.isEmpty())
                version = juce::SystemStats::getOperatingSystemName();
            label (langText ("Belum ada aplikasi terdeteksi. Buka aplikasinya (browser, musik, rapat...) dan putar suara, lalu klik Refresh.",
                             "No apps detected yet. Open the app (browser, music, meetings...) and play sound, then click Refresh.")
                       + langText ("  (sistem ", "  (system ") + version + ")",
                   Col::muted);
        }
    }
    else
        label (reply["error"].toString(), Col::accent);

    for (auto& r : rows)
        appList.addAndMakeVisible (*r);
    // The number of rows has changed, so the row positions and the height of the scrolled list are
    // worked out again.
    resized();
}

// Collects the soundcard, the ticked applications and the mute choice into one request;
// aggregateDone handles the answer. Without ticks the application list is sent empty, which asks
// for an aggregate of the soundcard alone.
void IntegrationPanel::buildAggregate()
{
    if (ctx.deviceManager == nullptr)
        return;
    auto input = ctx.deviceManager->getAudioDeviceSetup().inputDeviceName;
    // While the aggregate is in use it is itself the current input and must not become part of the
    // new one. If the first build used "USB Mic", a second build finds the aggregate here and
    // takes "USB Mic" from baseInput. When nothing was remembered the user is asked to choose a
    // device.
    if (input == kAggregate)
        input = baseInput;
    if (input.isEmpty())
    {
        show (T ("Pilih input device (soundcard) dulu di tab Audio Device."), Col::accent);
        return;
    }
    // Stored before the request goes out, because once the aggregate is open the setup no longer
    // names the soundcard.
    baseInput = input;

    juce::Array<juce::var> apps;
    for (auto* row : appToggles)
        if (row->getToggleState())
        {
            juce::DynamicObject::Ptr app = new juce::DynamicObject();
            app->setProperty ("key", row->getProperties()["key"]);
            app->setProperty ("name", row->getProperties()["name"]);
            apps.add (juce::var (app.get()));
        }
    show (T ("Membuat Velmo Vorid Input... (izinkan tangkapan audio bila diminta)"), Col::accent);
    if (ctx.capture == nullptr)
    {
        aggregateDone (ctx, noClient());
        return;
    }
    juce::DynamicObject::Ptr request = new juce::DynamicObject();
    request->setProperty ("cmd", "aggregate");
    request->setProperty ("input", input);
    request->setProperty ("apps", apps);
    request->setProperty ("mute", muteToggle.getToggleState());
    // Captures the context alone, so the new device is opened and its taps are assigned even if
    // the panel closes in the meantime.
    ctx.capture->request (request, [c = &ctx] (const juce::var& reply) { aggregateDone (*c, reply); });
}

// Asks the helper to take the aggregate apart and then returns to the remembered soundcard. Its
// name is copied into the callback because the panel holding baseInput may be gone when the reply
// comes.
void IntegrationPanel::release()
{
    if (ctx.capture == nullptr)
    {
        releaseDone (ctx, baseInput, noClient());
        return;
    }
    juce::DynamicObject::Ptr request = new juce::DynamicObject();
    request->setProperty ("cmd", "unaggregate");
    ctx.capture->request (request, [c = &ctx, soundcard = baseInput] (const juce::var& reply) { releaseDone (*c, soundcard, reply); });
}

void IntegrationPanel::timerCallback()
{
    refreshDriver();
}

void IntegrationPanel::paint (juce::Graphics& g)
{
    g.fillAll (Col::panel);
}

void IntegrationPanel::resized()
{
    auto area = getLocalBounds().reduced (12);
    driverHeading.setBounds (area.removeFromTop (20));
    driverStatus.setBounds (area.removeFromTop (22));
    auto buttons = area.removeFromTop (28);
    installButton.setBounds (buttons.removeFromLeft (190));
    buttons.removeFromLeft (8);
    programOutButton.setBounds (buttons.removeFromLeft (220));
    buttons.removeFromLeft (8);
    uninstallButton.setBounds (buttons.removeFromLeft (100));

    area.removeFromTop (18);
    appsHeading.setBounds (area.removeFromTop (20));
    hint.setBounds (area.removeFromTop (40));
    muteToggle.setBounds (area.removeFromTop (24));

    // The bottom row is cut off before the viewport is placed, so the viewport takes whatever
    // height remains between the two.
    auto bottom = area.removeFromBottom (30);
    buildButton.setBounds (bottom.removeFromLeft (200));
    bottom.removeFromLeft (8);
    releaseButton.setBounds (bottom.removeFromLeft (140));
    bottom.removeFromLeft (8);
    refreshButton.setBounds (bottom.removeFromLeft (100));

    area.removeFromTop (6);
    area.removeFromBottom (6);
    appViewport.setBounds (area);

    // Stays at least 1 when the panel has no size yet, as during construction, where the
    // subtraction would go below zero.
    const int width = juce::jmax (1, appViewport.getWidth() - 12);
    int index = 0;
    // Rows are 24 pixels high at a step of 26, so the fourth row starts at 78 and five rows make a
    // list 130 pixels high.
    for (auto* child : appList.getChildren())
        child->setBounds (0, 26 * index++, width, 24);
    appList.setSize (width, 26 * appList.getNumChildComponents());
}

} // namespace vx
