// The integration tab: the driver's state and its buttons, installing and removing through the
// admin runner, the application list from the capture program, building "Velmo Vorid Input"
// onto free channels, "Lepas" and the program output switch, each reported as it happened.
#include "panels/IntegrationFixture.h"

#include "engine/Device.h"
#include "ui/Palette.h"

using namespace vx;

namespace
{
// Process entries for captureWorld(). Where no application entry gives a name, the row takes the
// last part of the bundle id: "com.b.Beta" is listed as "Beta".
const juce::String kAlphaBeta = R"({"pid": 501, "bundle": "com.a.Alpha", "running": true},
                                   {"pid": 502, "bundle": "com.b.Beta", "running": true},
                                   {"pid": 503, "bundle": "com.c.Gamma", "running": true})";
// Shares its pid and bundle id with the first process, so the two must merge into one row.
const juce::String kAlphaApp = R"({"bundle": "com.a.Alpha", "pid": 501, "name": "Alpha"})";

// Each test opens a simulated world, builds the panel on it and presses its buttons. Results come
// back through the message loop, so the helpers pump messages until rows or status lines appear.
// Statuses pile up over a whole test, which makes their running total the way to tell one step's
// result from the last.
struct IntegrationPanelTest : vxtest::IntegrationFixture
{
    // As a member of the derived fixture it is destroyed before the base destructor drops the
    // capture client that the context points to. Tests also reset it early, to close the tab while
    // work is pending.
    std::unique_ptr<IntegrationPanel> panel;

    // The order matters: the world defines the simulated devices, the device is opened from it,
    // and the panel is built last on that state. An empty input name skips opening, for tests that
    // choose the device themselves.
    IntegrationPanel& open (const juce::String& worldJson, const juce::String& input = "Card")
    {
        useWorldText (worldJson);
        if (input.isNotEmpty())
        {
            // An empty string means the device opened. EXPECT is used because ASSERT cannot return
            // from a function that has a result.
            EXPECT_EQ (useDevice (devices, SimulatedDeviceType::kTypeName, input, "Card", 128), "");
        }
        panel = std::make_unique<IntegrationPanel> (context);
        panel->setSize (876, 640);
        return *panel;
    }
    // Waits for the application rows of the panel's first "list" reply.
    void waitForList()
    {
        // The single "nothing found" label counts as a child too, so this also ends for an empty
        // list. A timeout leaves only this helper, not the calling test.
        ASSERT_TRUE (vxtest::pumpUntil ([&] { return panel->appList.getNumChildComponents() > 0; }, 6000));
    }
    // Toggles and labels both yield their text, in child order, so one comparison covers the
    // application rows as well as the lone message label.
    juce::StringArray rowTexts()
    {
        juce::StringArray out;
        for (auto* c : panel->appList.getChildren())
        {
            if (auto* b = dynamic_cast<juce::Button*> (c))
                out.add (b->getButtonText());
            else if (auto* l = dynamic_cast<juce::Label*> (c))
                out.add (l->getText());
        }
        return out;
    }
    // `count` is the total since the test began, not the number of new messages. The latest status
    // is returned, or a blank one if none came, so a timeout fails the caller's comparison without
    // reading an empty list.
    vxtest::Status waitForStatus (size_t count)
    {
        EXPECT_TRUE (vxtest::pumpUntil ([&] { return statuses.size() >= count; }, 8000));
        return statuses.empty() ? vxtest::Status() : statuses.back();
    }
    // Sets the state without running click handlers; the build takes the ticked rows when its
    // button is pressed.
    void tickAll()
    {
        for (auto* t : panel->appToggles)
            t->setToggleState (true, juce::dontSendNotification);
    }
};
} // namespace

TEST_F (IntegrationPanelTest, TheDriverStatusShowsWhatIsInstalledAndWhatIsCarried)
{
    struct Case
    {
        const char* what;
        const char* carriedVersion; // null: the Music bundle is missing
        const char* installedVersion; // null: not installed
        juce::String status;
        juce::Colour colour;
        const char* installText;
        bool installEnabled, installedButtons;
    };
    const Case cases[] = {
        { "not installed", "2", nullptr,
          "Belum terpasang - tidak perlu Kavern bila driver ini dipasang (butuh password admin sekali).", Col::muted,
          "Install Velmo Virtual Driver", true, false },
        { "a bundle missing", nullptr, nullptr, "File driver tidak ada di aplikasi.", Col::muted, "Install Velmo Virtual Driver", false, false },
        { "an update carried", "2", "1", juce::String::fromUTF8 ("\xe2\x9c\x93 Terpasang v1  (update tersedia v2)"),
          juce::Colour (0xff4ce38c), "Install ulang / Update", true, true },
        { "the carried version installed", "2", "2", juce::String::fromUTF8 ("\xe2\x9c\x93 Terpasang v2"), juce::Colour (0xff4ce38c),
          "Install ulang / Update", true, true },
    };
    useWorld ("[]");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case starts from empty folders, otherwise the version installed by one case would
        // show up in the next.
        carried.deleteRecursively();
        pluginFolder.deleteRecursively();
        carried.createDirectory();
        if (c.carriedVersion != nullptr)
            carry (c.carriedVersion);
        else
            vxtest::fakeBundle (carried, VirtualDriver::kOut, "2");
        // Only the kOut bundle is ever installed here, so it alone decides the installed state and
        // the version shown.
        if (c.installedVersion != nullptr)
            vxtest::fakeBundle (pluginFolder, VirtualDriver::kOut, c.installedVersion);
        // The panel reads both folders while it is built, so each case needs a new one. Carried 2
        // over installed 1 adds the update note; 2 over 2 leaves it out but keeps reinstalling
        // possible.
        IntegrationPanel p (context);
        EXPECT_EQ (p.driverStatus.getText(), c.status);
        EXPECT_EQ (p.driverStatus.findColour (juce::Label::textColourId), c.colour);
        EXPECT_EQ (p.installButton.getButtonText(), c.installText);
        EXPECT_EQ (p.installButton.isEnabled(), c.installEnabled);
        // Uninstalling and switching the program output both need an installed driver, so one flag
        // covers both buttons.
        EXPECT_EQ (p.uninstallButton.isEnabled(), c.installedButtons);
        EXPECT_EQ (p.programOutButton.isEnabled(), c.installedButtons);
    }
}

// The status totals follow from one rule: an install reports twice, when it starts and when it
// ends, and an uninstall only at its end. So the totals run 2, 4, 5, 6 and, for the last install,
// 7 then 8.
TEST_F (IntegrationPanelTest, InstallAndUninstallReportWhatTheRunnerDidAndALateCompletionGoesToTheContext)
{
    open (vxtest::captureWorld ("", ""));
    // These are the built bundles, not fakes, so the version shown after installing is their own
    // 0.1.0.
    for (const auto& name : VirtualDriver::bundleNames())
        ASSERT_TRUE (vxtest::buildBundles().getChildFile (name).copyDirectoryTo (carried.getChildFile (name)));
    // The panel was built while the carried folder was still empty, which leaves the install
    // button disabled until the folders are read again.
    panel->refreshDriver();

    panel->installButton.triggerClick();
    auto s = waitForStatus (2);
    EXPECT_EQ (statuses[0].text, "Memasang driver virtual - masukkan password admin...");
    EXPECT_EQ (statuses[0].colour, Col::accent);
    EXPECT_EQ (s.text, "Driver terpasang. Pilih \"Velmo Vorid Out\" sebagai Output (Program Out).");
    EXPECT_EQ (s.colour, Col::green);
    EXPECT_EQ (panel->driverStatus.getText(), juce::String::fromUTF8 ("\xe2\x9c\x93 Terpasang v0.1.0"));
    EXPECT_TRUE (panel->uninstallButton.isEnabled());
    EXPECT_EQ (runner->recordedPrompts()[0], VirtualDriver::kInstallPrompt);

    // A cancelled password dialog.
    runner->cancel = true;
    panel->installButton.triggerClick();
    s = waitForStatus (4);
    // The runner's output ends in a line break, which must not reach the status line.
    EXPECT_EQ (s.text, "Install gagal: Request dismissed");
    EXPECT_EQ (s.colour, Col::red);
    // The cancelled reinstall left the driver in place, so there is still something to uninstall.
    panel->uninstallButton.triggerClick();
    s = waitForStatus (5);
    EXPECT_EQ (s.text, "Uninstall gagal: Request dismissed");
    runner->cancel = false;

    panel->uninstallButton.triggerClick();
    s = waitForStatus (6);
    EXPECT_EQ (s.text, "Driver virtual dihapus.");
    EXPECT_EQ (s.colour, Col::green);
    EXPECT_FALSE (pluginFolder.getChildFile (VirtualDriver::kOut).exists());
    EXPECT_FALSE (pluginFolder.getChildFile (VirtualDriver::kMusic).exists());
    EXPECT_FALSE (panel->uninstallButton.isEnabled());

    // The window closes while the password dialog is open: the answer still reaches the status line.
    runner->gate.reset();
    panel->installButton.triggerClick();
    // The runner is held at its closed gate, so only the opening message can arrive: the seventh.
    ASSERT_TRUE (vxtest::pumpUntil ([&] { return statuses.size() == 7; }));
    // From here the pending job must finish without touching the panel and report through the
    // context alone.
    panel.reset();
    runner->gate.signal();
    s = waitForStatus (8);
    EXPECT_EQ (s.text, "Driver terpasang. Pilih \"Velmo Vorid Out\" sebagai Output (Program Out).");
}

TEST_F (IntegrationPanelTest, TheListGivesRowsForApplicationsAndPlayingProcessesOrOneLabel)
{
    // Beta and Gamma play without being applications; Alpha is one and plays too.
    open (vxtest::captureWorld (kAlphaBeta, kAlphaApp));
    waitForList();
    const auto playing = juce::String::fromUTF8 ("   \xe2\x97\x8f sedang memutar audio");
    // Alpha appears once although it is both an application and a process, and the playing mark
    // comes from the process entry.
    EXPECT_EQ (rowTexts(), juce::StringArray (juce::String ("Alpha") + playing, juce::String ("Beta") + playing, juce::String ("Gamma") + playing));
    ASSERT_EQ (panel->appToggles.size(), 3u);
    // The row keeps the bundle id and the plain name as properties, because its visible text also
    // carries the playing mark.
    EXPECT_EQ (panel->appToggles[1]->getProperties()["key"].toString(), "com.b.Beta");
    EXPECT_EQ (panel->appToggles[1]->getProperties()["name"].toString(), "Beta");
    EXPECT_FALSE (panel->appToggles[0]->getToggleState());
    // Rows are 24 high and 26 apart, so they start at 0, 26 and 52.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (panel->appList.getChildComponent (i)->getBounds(), juce::Rectangle<int> (0, 26 * i, panel->appViewport.getWidth() - 12, 24));

    // Nothing listed: one label that names the system version.
    panel.reset();
    // The context holds a plain pointer to the client, so the panel goes first and the pointer is
    // set again before the next panel opens.
    capture = std::make_unique<AppCapture>();
    context.capture = capture.get();
    open (vxtest::captureWorld ("", ""));
    waitForList();
    EXPECT_EQ (rowTexts(), juce::StringArray ({ "Belum ada aplikasi terdeteksi. Buka aplikasinya (browser, musik, rapat...) dan putar suara, "
                                                "lalu klik Refresh.  (sistem 15.0)" }));
    EXPECT_TRUE (panel->appToggles.empty());

    // The client's own failure, in the accent colour.
    platform::setSystemVersion ("13.6");
    panel->refreshButton.triggerClick();
    // Waits for the text and not for a child, since the label of the previous reply is still
    // there. On a list that is briefly empty, [0] of a StringArray gives an empty string, which
    // does not match.
    ASSERT_TRUE (vxtest::pumpUntil ([&] { return rowTexts()[0].startsWith ("Butuh"); }));
    auto* label = dynamic_cast<juce::Label*> (panel->appList.getChildComponent (0));
    ASSERT_NE (label, nullptr);
    EXPECT_EQ (label->getText(), "Butuh versi sistem 14.2 atau lebih baru (13.6)");
    EXPECT_EQ (label->findColour (juce::Label::textColourId), Col::accent);
}

TEST_F (IntegrationPanelTest, BuildingPutsTheTapsOnFreeChannelsAndLepasGoesBackToTheSoundcard)
{
    open (vxtest::captureWorld (kAlphaBeta, kAlphaApp));
    waitForList();
    // Six channels take device inputs; the pads and the player count as free.
    for (int i = 0; i < 6; ++i)
        engine.channel (i).params.setClamped (ch::inputCh, (float) i);
    // Negative inputs are not device inputs, so channels 6 and 7 are the only two that can be
    // taken. With three applications ticked, Gamma gets a tap but no channel.
    engine.channel (6).params.setClamped (ch::inputCh, -2.0f);
    engine.channel (7).params.setClamped (ch::inputCh, -3.0f);
    tickAll();

    panel->buildButton.triggerClick();
    auto s = waitForStatus (2);
    EXPECT_EQ (statuses[0].text, "Membuat Velmo Vorid Input... (izinkan tangkapan audio bila diminta)");
    EXPECT_EQ (s.text, "Velmo Vorid Input aktif: soundcard + 3 aplikasi (2 channel di-assign).");
    EXPECT_EQ (s.colour, Col::green);
    EXPECT_EQ (devices.getAudioDeviceSetup().inputDeviceName, "Velmo Vorid Input");
    EXPECT_EQ (devices.getAudioDeviceSetup().outputDeviceName, "Card");
    // The whole build is reported as one change, not one per channel.
    EXPECT_EQ (channelChanges, 1);
    // The soundcard's 2 inputs come first, then 2 per application.
    const std::tuple<int, int, const char*> taken[] = { { 6, 2, "ALPHA" }, { 7, 4, "BETA" } };
    // The soundcard fills inputs 0 and 1, so Alpha's pair starts at 2 and Beta's at 4; Gamma's
    // would start at 6. Each taken channel becomes a stereo guest named in capitals.
    for (const auto& [index, offset, name] : taken)
    {
        auto& c = engine.channel (index);
        EXPECT_EQ (c.params.whole (ch::inputCh), offset) << index;
        EXPECT_EQ (c.params.whole (ch::inputStereo), 1) << index;
        EXPECT_EQ (c.name, name);
        EXPECT_EQ (c.type, "guest");
    }
    // The open input is now the combined device, so the soundcard's name has to be remembered for
    // rebuilding and for "Lepas".
    EXPECT_EQ (panel->baseInput, "Card");

    // Built again from the aggregate itself: the remembered soundcard is sent.
    panel->buildButton.triggerClick();
    // Channels 6 and 7 now hold inputs 2 and 4 and no longer count as free, so the same three
    // applications assign 0 channels.
    s = waitForStatus (4);
    EXPECT_EQ (s.text, "Velmo Vorid Input aktif: soundcard + 3 aplikasi (0 channel di-assign).");
    const auto state = juce::JSON::parse (juce::File (world->world.getFullPathName() + ".state").loadFileAsString());
    // Had the current input been sent as the base, the combined device would have been built on
    // itself; the first subdevice must be the soundcard.
    EXPECT_EQ (state["aggregates"][0]["subdevices"][0]["uid"].toString(), "card-1");

    panel->releaseButton.triggerClick();
    s = waitForStatus (5);
    EXPECT_EQ (s.text, "Velmo Vorid Input dilepas.");
    EXPECT_EQ (s.colour, Col::green);
    EXPECT_EQ (devices.getAudioDeviceSetup().inputDeviceName, "Card");
    // The second build and the release add the other two, so a build that assigns no channel is
    // reported as well.
    EXPECT_EQ (channelChanges, 3);
}

TEST_F (IntegrationPanelTest, ABuildWithoutASoundcardSendsNothingAndFailuresAreNotReportedAsSuccess)
{
    // The extra entry makes creating the combined device fail with -50. The empty input name
    // leaves the device to the next line, which opens an output only.
    open (vxtest::captureWorld (kAlphaBeta, kAlphaApp, R"(, "statuses": [{"call": "createAggregateDevice", "status": -50}])"), {});
    ASSERT_EQ (useDevice (devices, SimulatedDeviceType::kTypeName, {}, "Card", 128), "");
    waitForList();
    // Read after the list reply has arrived, so that a later rise could only come from the build.
    const int ids = capture->nextId.load();
    panel->buildButton.triggerClick();
    auto s = waitForStatus (1);
    EXPECT_EQ (s.text, "Pilih input device (soundcard) dulu di tab Audio Device.");
    EXPECT_EQ (s.colour, Col::accent);
    // Leaves time for a request sent late, which would raise the counter.
    vxtest::pumpFor (100);
    EXPECT_EQ (capture->nextId.load(), ids) << "nothing was sent";

    // The capture program fails to build the device.
    ASSERT_EQ (useDevice (devices, SimulatedDeviceType::kTypeName, "Card", "Card", 128), "");
    tickAll();
    panel->buildButton.triggerClick();
    s = waitForStatus (3);
    // The panel puts its own prefix before the program's message, which carries the injected
    // status.
    EXPECT_EQ (s.text, "Gagal: Gagal membuat aggregate input (-50)");
    EXPECT_EQ (s.colour, Col::red);
    EXPECT_EQ (devices.getAudioDeviceSetup().inputDeviceName, "Card");
    EXPECT_EQ (channelChanges, 0);
}

TEST_F (IntegrationPanelTest, RepliesThatClaimSuccessCountOnlyWhenTheDeviceIsOpen)
{
    // A capture program that answers every request with success but builds nothing, then
    // refuses "unaggregate".
    const auto program = home.root.getChildFile ("claims");
    // The script copies each request's id into its reply, which is how the client pairs the two.
    // The shell takes the first matching pattern, so the refusal has to stand before the
    // catch-all. The catch-all also answers the panel's list request, with no applications, and
    // always offers one tap at offset 2.
    program.replaceWithText ("#!/bin/sh\n"
                             "while IFS= read -r line; do\n"
                             "  id=$(printf '%s\\n' \"$line\" | sed -n 's/.*\"id\": *\\([0-9][0-9]*\\).*/\\1/p')\n"
                             "  case \"$line\" in\n"
                             "    *unaggregate*) printf '{\"id\":%s,\"ok\":false,\"error\":\"boom\"}\\n' \"$id\" ;;\n"
                             "    *) printf '{\"id\":%s,\"ok\":true,\"apps\":[],\"label\":\"Velmo Vorid Input\",\"base\":2,"
                             "\"taps\":[{\"name\":\"A\",\"key\":\"a\",\"offset\":2}]}\\n' \"$id\" ;;\n"
                             "  esac\n"
                             "done\n",
                             false, false, "\n");
    program.setExecutePermission (true);
    // Set before open(), because building the panel already sends the first request.
    capture->setProgram (program);
    open (vxtest::captureWorld ("", ""));
    // Channel 0 is made free so that the claimed tap would have somewhere to land.
    engine.channel (0).params.setClamped (ch::inputCh, -1.0f);

    panel->buildButton.triggerClick();
    auto s = waitForStatus (2);
    // The program said ok, so this failure comes from opening a device that does not exist; only
    // the prefix is fixed.
    EXPECT_TRUE (s.text.startsWith ("Gagal: ")) << s.text;
    EXPECT_EQ (s.colour, Col::red);
    EXPECT_EQ (engine.channel (0).params.whole (ch::inputCh), -1) << "no tap lands on a device that is not open";
    EXPECT_EQ (devices.getAudioDeviceSetup().inputDeviceName, "Card");

    // "Lepas" reopens the soundcard and shows the refusal.
    ASSERT_EQ (useDevice (devices, SimulatedDeviceType::kTypeName, "Velmo Vorid Out", "Card", 128), "");
    // The input was moved off the soundcard just before, so the return to "Card" is visible. The
    // program's refusal must not prevent it.
    panel->releaseButton.triggerClick();
    s = waitForStatus (3);
    EXPECT_EQ (s.text, "Gagal: boom");
    EXPECT_EQ (s.colour, Col::red);
    EXPECT_EQ (devices.getAudioDeviceSetup().inputDeviceName, "Card");
}

TEST_F (IntegrationPanelTest, ProgramOutOpensTheVirtualOutputOrSaysWhyNot)
{
    open (vxtest::captureWorld ("", ""));
    // Starts at 3 so that the switch back to 0 on success can be seen.
    engine.masterRack.setClamped (ms::progOut, 3.0f);
    panel->useAsProgramOut();
    auto s = waitForStatus (1);
    EXPECT_EQ (s.text, "Output = Velmo Vorid Out. Di aplikasi streaming pilih mic \"Velmo Vorid Out\". Gunakan Monitor Out ke soundcard via Aggregate bila perlu.");
    EXPECT_EQ (s.colour, Col::green);
    EXPECT_EQ (devices.getAudioDeviceSetup().outputDeviceName, "Velmo Vorid Out");
    EXPECT_EQ (devices.getAudioDeviceSetup().inputDeviceName, "Card");
    EXPECT_EQ (engine.masterRack.whole (ms::progOut), 0);
    EXPECT_EQ (channelChanges, 0);

    // The driver's device is gone.
    world->world.replaceWithText (R"({"devices": [{"name": "Card", "uid": "card-1", "inputs": 2, "outputs": 2}]})");
    // The device type keeps its list until it is scanned again, so the removed output would
    // otherwise still be offered.
    devices.getCurrentDeviceTypeObject()->scanForDevices();
    ASSERT_EQ (useDevice (devices, SimulatedDeviceType::kTypeName, "Card", "Card", 128), "");
    engine.masterRack.setClamped (ms::progOut, 3.0f);
    panel->useAsProgramOut();
    s = waitForStatus (2);
    EXPECT_TRUE (s.text.startsWith ("Gagal: ")) << s.text;
    EXPECT_EQ (s.colour, Col::red);
    // The master setting changes only once the output is open; after a failure the old choice
    // stays.
    EXPECT_EQ (engine.masterRack.whole (ms::progOut), 3);
}

TEST (IntegrationTaps, OnlyWholeOffsetsWithinTheInputsAssignAndNamesAreCutToEighteen)
{
    MixerEngine engine;
    struct Case
    {
        const char* tap;
        int inputCh;          // what channel 0 ends with (-1: nothing assigned)
        const char* name;
    };
    // Covers the edges of a tap: 2.0 passes as a whole number and 2.5 does not, true is refused
    // although a var would convert it to 1, and a name that is not text becomes "APP". The long
    // name is cut after 18 characters, spaces included.
    const Case cases[] = {
        { R"({"name": "A Very Long Application Name", "offset": 2})", 2, "A VERY LONG APPLIC" },
        { R"({"name": "x", "offset": 2.0})", 2, "X" },
        { R"({"name": 5, "offset": 4})", 4, "APP" },
        { R"({"name": "x", "offset": 2.5})", -1, "CH" },
        { R"({"name": "x", "offset": -1})", -1, "CH" },
        { R"({"name": "x", "offset": "x"})", -1, "CH" },
        { R"({"name": "x", "offset": 64})", -1, "CH" },
        { R"({"name": "x", "offset": true})", -1, "CH" },
        { R"({"name": "x"})", -1, "CH" },
        { R"(3)", -1, "CH" },
    };
    for (const auto& c : cases)
    {
        auto& channel = engine.channel (0);
        channel.params.setClamped (ch::inputCh, -1.0f);
        channel.params.setClamped (ch::inputStereo, 0.0f);
        channel.name = "CH";
        // Every other channel takes a device input, which leaves channel 0 as the only place a tap
        // can go.
        for (int i = 1; i < MixerEngine::kMaxChannels; ++i)
            engine.channel (i).params.setClamped (ch::inputCh, 0.0f);
        // The brackets make a list of one, so the bare 3 is tested as an entry that is not an
        // object.
        const int assigned = assignTaps (engine, juce::JSON::parse (juce::String ("[") + c.tap + "]"));
        EXPECT_EQ (assigned, c.inputCh >= 0 ? 1 : 0) << c.tap;
        EXPECT_EQ (channel.params.whole (ch::inputCh), c.inputCh) << c.tap;
        EXPECT_EQ (channel.name, c.name) << c.tap;
        EXPECT_EQ (channel.type, c.inputCh >= 0 ? "guest" : "line") << c.tap;
        // The other fields are reset at the top of the loop; without this, "guest" would carry
        // over into a case that assigns nothing.
        channel.type = "line";
    }
    EXPECT_EQ (assignTaps (engine, juce::var ("not a list")), 0);
}

TEST_F (IntegrationPanelTest, InEnglishBothTabsSpeakEnglishAndNameNoProgram)
{
    // The language is set before the panel is built, so its labels are created in English.
    Prefs::get().lang = 1;
    context.capture = nullptr;
    open (vxtest::captureWorld ("", ""), {});
    ASSERT_EQ (useDevice (devices, SimulatedDeviceType::kTypeName, {}, "Card", 128), "");
    EXPECT_EQ (panel->hint.getText(), "Tick the apps, then click \"Create Velmo Vorid Input\": your soundcard inputs + every app (2 channels) are "
                                      "combined into one device, then assigned to empty channels automatically. The first time, the system asks "
                                      "for \"System Audio Recording\" permission. Needs system version 14.2+.");
    // Without a capture client there is no reply to wait for: the message is there as soon as the
    // panel is built.
    EXPECT_EQ (rowTexts(), juce::StringArray ("The app audio helper is not available"));
    // The missing soundcard is reported even though the client is missing too, so that check comes
    // first.
    panel->buildButton.triggerClick();
    EXPECT_EQ (waitForStatus (1).text, "Choose an input device (soundcard) first in the Audio Device tab.");
    EXPECT_EQ (panel->muteToggle.getButtonText(), "Mute the app's own sound (only through the mixer)");

    // Takes the virtual output out of the world, so the detection tab has to give both the driver
    // hint and the soundcard hint.
    world->world.replaceWithText (R"({"devices": [{"name": "Card", "uid": "card-1", "inputs": 2, "outputs": 2}]})");
    DetectionPanel detection (context);
    detection.setSize (876, 640);
    detection.scan();
    juce::StringArray texts;
    for (auto* l : hints (detection))
        texts.add (l->getText());
    EXPECT_EQ (texts, juce::StringArray ("No virtual driver yet (Kavern / Velmo Vorid Out). Install it in the \"Virtual Driver & App Audio\" tab "
                                         "to send audio to the streaming app.",
                                         "No recognised soundcard yet. Connect the soundcard, then click Rescan."));
    EXPECT_EQ (detection.rescanButton.getButtonText(), "Rescan");
    // Lets messages that are still queued run while both panels exist.
    vxtest::pumpFor (50);
}
