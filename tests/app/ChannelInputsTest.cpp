// The channel strips' input lists and application audio: the lists built from the simulated
// devices' active inputs, the capture program's list replies (the bundled velmo-vizado on a
// simulated world, or replies handed straight to the handler), picking applications into
// channels through "Velmo Vorid Input", and replies that must change nothing.
#include "app/AppAudioWorld.h"
#include "app/AppFixture.h"
#include "engine/Device.h"
#include "panels/SimulatedWorld.h"
#include "support/MessagePump.h"
#include "ui/Palette.h"

using namespace vx;

namespace
{
// Two applications that play, a plain card and three cards for the input lists; "Eight" has
// hardware inputs 3, 4, 7 and 8 active.
juce::String testWorld()
{
    return vxtest::appAudioWorld (R"(,
    {"name": "Eight", "uid": "eight", "inputs": 8, "outputs": 2, "inactiveInputs": [0, 1, 4, 5],
     "inputNames": ["A1", "A2", "A3", "A4", "A5", "A6", "A7", "A8"]},
    {"name": "Three", "uid": "three", "inputs": 3, "outputs": 2},
    {"name": "Four", "uid": "four", "inputs": 4, "outputs": 2})");
}

struct Item
{
    int id;
    juce::String text;
    bool enabled;
    bool operator== (const Item& o) const { return id == o.id && text == o.text && enabled == o.enabled; }
};

std::ostream& operator<< (std::ostream& os, const Item& i)
{
    return os << i.id << " '" << i.text << "'" << (i.enabled ? "" : " (disabled)");
}

// The items with ids (separators and headings left out), in list order.
std::vector<Item> itemsOf (juce::ComboBox& box)
{
    std::vector<Item> items;
    for (juce::PopupMenu::MenuItemIterator it (*box.getRootMenu()); it.next();)
        if (it.getItem().itemID != 0)
            items.push_back ({ it.getItem().itemID, it.getItem().text, it.getItem().isEnabled });
    return items;
}

std::vector<Item> withIds (juce::ComboBox& box, int from, int to)
{
    std::vector<Item> out;
    for (const auto& i : itemsOf (box))
        if (i.id >= from && i.id <= to)
            out.push_back (i);
    return out;
}

bool hasHeading (juce::ComboBox& box, const juce::String& text)
{
    for (juce::PopupMenu::MenuItemIterator it (*box.getRootMenu()); it.next();)
        if (it.getItem().isSectionHeader && it.getItem().text == text)
            return true;
    return false;
}

juce::var parsed (const juce::String& json) { return juce::JSON::parse (json); }

struct ChannelInputs : vxtest::AppTest
{
    std::unique_ptr<vxtest::SimulatedWorld> world;

    // The console on the simulated world; the bundled program answers the first list request.
    MainComponent& begin (const juce::String& worldJson = testWorld())
    {
        world = std::make_unique<vxtest::SimulatedWorld> (home, worldJson);
        auto& m = start();
        EXPECT_TRUE (vxtest::pumpUntil ([&] { return ! m.appListPending; }, 8000)) << "the first list is answered";
        return m;
    }
    void open (const juce::String& device)
    {
        ASSERT_EQ (useDevice (main->deviceManager, SimulatedDeviceType::kTypeName, device, "Card", 128), "");
        vxtest::pumpFor (50); // the device change reaches the lists
    }
    ChannelStrip& strip (int i) { return *main->strips[i]; }
    MixerEngine::Channel& channel (int i) { return main->engine.channel (i); }
    int appIndex (const juce::String& name)
    {
        for (size_t j = 0; j < main->apps.size(); ++j)
            if (main->apps[j].second == name)
                return (int) j;
        return -1;
    }
    // A pick answered by the program: waits for the status of its reply.
    void pickAndWait (int stripIndex, const juce::String& app)
    {
        const int k = appIndex (app);
        ASSERT_GE (k, 0) << app;
        main->pickApp (strip (stripIndex), k);
        EXPECT_EQ (status(), "Menangkap audio " + app + "... (izinkan tangkapan audio bila diminta)");
        EXPECT_EQ (statusColour(), Col::accent);
        EXPECT_TRUE (vxtest::pumpUntil ([&] { return ! main->lblStatus.getText().startsWith ("Menangkap audio "); }, 8000));
    }
    juce::String status() const { return main->lblStatus.getText(); }
    juce::Colour statusColour() const { return main->lblStatus.findColour (juce::Label::textColourId); }
};
} // namespace

TEST_F (ChannelInputs, ListsFollowTheActiveInputsAndTheirNames)
{
    begin();
    const std::vector<Item> fixed { { 1, "- no input -", true }, { 2, "Sample Pads (stereo)", true }, { 3, "PLAYER (stereo)", true } };

    // Hardware inputs 3, 4, 7 and 8 are device inputs 0 to 3.
    open ("Eight");
    auto& box = strip (0).inputCombo;
    EXPECT_EQ (withIds (box, 1, 3), fixed);
    EXPECT_EQ (withIds (box, 100, 499),
               (std::vector<Item> { { 100, "In 1 A3", true }, { 101, "In 2 A4", true }, { 102, "In 3 A7", true },
                                    { 103, "In 4 A8", true }, { 300, "In 1/2 stereo", true }, { 302, "In 3/4 stereo", true } }));

    // An odd input count: no pair for the last one.
    open ("Three");
    EXPECT_EQ (withIds (strip (1).inputCombo, 300, 499), (std::vector<Item> { { 300, "In 1/2 stereo", true } }));

    // Custom names unless names follow the hardware; an empty custom name keeps the device's.
    auto& prefs = Prefs::get();
    prefs.namesFollowHardware = false;
    prefs.inNames = { "Host", "" };
    open ("Four");
    main->updateInputs();
    EXPECT_EQ (withIds (box, 100, 101), (std::vector<Item> { { 100, "In 1 Host", true }, { 101, "In 2 Input 2", true } }));
    prefs.namesFollowHardware = true;
    main->updateInputs();
    EXPECT_EQ (withIds (box, 100, 100), (std::vector<Item> { { 100, "In 1 Input 1", true } }));
}

TEST_F (ChannelInputs, EachListShowsItsChannelsSourceOrTheInputGoneOffline)
{
    auto& m = begin();
    open ("Four");
    struct Case
    {
        float inputCh;
        bool stereo;
        int selected;
        const char* text;
    };
    const Case cases[] = { { -3, true, 3, "PLAYER (stereo)" }, { -2, true, 2, "Sample Pads (stereo)" },
                           { -1, false, 1, "- no input -" }, { 2, false, 102, "In 3 Input 3" },
                           { 2, true, 302, "In 3/4 stereo" }, { 3, true, 0, "In 4 (offline)" },
                           { 5, true, 0, "In 6 (offline)" }, { 7, false, 0, "In 8 (offline)" } };
    for (const auto& c : cases)
    {
        channel (0).params.setClamped (ch::inputCh, c.inputCh);
        channel (0).params.setClamped (ch::inputStereo, c.stereo ? 1.0f : 0.0f);
        m.updateInputs();
        EXPECT_EQ (strip (0).inputCombo.getSelectedId(), c.selected) << c.inputCh;
        EXPECT_EQ (strip (0).inputCombo.getText(), c.text) << c.inputCh;
        // Showing the source is no edit of it.
        EXPECT_EQ (channel (0).params.get (ch::inputCh), c.inputCh);
    }
}

TEST_F (ChannelInputs, ListRepliesFillTheApplicationSection)
{
    auto& m = begin();
    open ("Card");
    // The bundled program listed the world's two applications.
    ASSERT_EQ (m.apps.size(), 2u);
    EXPECT_TRUE (hasHeading (strip (0).inputCombo, "Audio aplikasi"));

    m.appListReplied (parsed (R"({"ok": true, "apps": [
        {"key": "a", "name": "Quiet Tool", "isApp": false, "playing": false},
        {"key": "b", "name": "Editor", "isApp": true, "playing": false},
        {"key": "c", "name": "Daemon Sound", "isApp": false, "playing": true}]})"));
    using Apps = std::vector<std::pair<juce::String, juce::String>>;
    EXPECT_EQ (m.apps, (Apps { { "b", "Editor" }, { "c", "Daemon Sound" } }));
    for (auto* s : m.strips)
    {
        EXPECT_EQ (withIds (s->inputCombo, 499, 600), (std::vector<Item> { { 500, "App: Editor", true }, { 501, "App: Daemon Sound", true } }));
        EXPECT_EQ (s->appNames, juce::StringArray ("Editor", "Daemon Sound"));
    }

    // The same list again refills nothing.
    strip (0).inputCombo.addItem ("marker", 900);
    m.appListReplied (parsed (R"({"ok": true, "apps": [{"key": "b", "name": "Editor", "isApp": true},
                                                      {"key": "c", "name": "Daemon Sound", "playing": true}]})"));
    EXPECT_GE (strip (0).inputCombo.indexOfItemId (900), 0);

    // An error: shown once, and as the disabled last item of every list, cut to 90 characters;
    // the applications listed before stay.
    const auto error = juce::String::repeatedString ("0123456789", 12);
    const auto failure = AppCapture::failure (error);
    m.appListReplied (failure);
    EXPECT_EQ (status(), "Audio aplikasi tidak tersedia: " + error);
    EXPECT_EQ (statusColour(), Col::accent);
    EXPECT_EQ (m.apps.size(), 2u);
    for (auto* s : m.strips)
    {
        EXPECT_EQ (withIds (s->inputCombo, 499, 600),
                   (std::vector<Item> { { 500, "App: Editor", true }, { 501, "App: Daemon Sound", true }, { 499, error.substring (0, 90), false } }));
        EXPECT_EQ (s->appNote, error);
    }
    m.setStatus ("other", Col::green);
    strip (0).inputCombo.addItem ("marker", 900);
    m.appListReplied (failure);
    EXPECT_EQ (status(), "other") << "the same error is not shown again";
    EXPECT_GE (strip (0).inputCombo.indexOfItemId (900), 0);

    // A good list clears the note.
    m.appListReplied (parsed (R"({"ok": true, "apps": []})"));
    EXPECT_TRUE (m.apps.empty());
    EXPECT_TRUE (m.appListError.isEmpty());
    EXPECT_FALSE (hasHeading (strip (0).inputCombo, "Audio aplikasi"));
    EXPECT_EQ (withIds (strip (0).inputCombo, 499, 600), std::vector<Item>());
}

TEST_F (ChannelInputs, MalformedListRepliesChangeNothing)
{
    auto& m = begin();
    open ("Card");
    const auto before = m.apps;
    ASSERT_EQ (before.size(), 2u);
    const char* replies[] = {
        "",                                                      // no JSON at all (a cut line)
        R"({"ok": true, "apps": [{"key": "x", "na)",             // truncated
        R"({"ok": true})",                                       // no list
        R"({"ok": true, "apps": {"key": "x", "isApp": true}})", // not an array
        R"({"ok": "true", "apps": [{"key": "x", "name": "X", "isApp": true}]})",
        R"({"ok": 1, "apps": [{"key": "x", "name": "X", "isApp": true}]})",
        R"([{"key": "x", "name": "X", "isApp": true}])",
    };
    for (const char* r : replies)
    {
        strip (0).inputCombo.addItem ("marker", 900);
        m.appListReplied (parsed (r));
        EXPECT_EQ (m.apps, before) << r;
        EXPECT_TRUE (m.appListError.isEmpty()) << r;
        EXPECT_GE (strip (0).inputCombo.indexOfItemId (900), 0) << r;
    }

    // Entries are taken only as objects with text keys; flags must be true, not truthy.
    m.appListReplied (parsed (R"({"ok": true, "apps": [5, "Alpha", [1],
        {"key": 3, "name": "Number Key", "isApp": true},
        {"key": "t", "name": "Text Flag", "isApp": "true", "playing": 1},
        {"name": "No Key", "isApp": true},
        {"key": "g", "name": "Good", "playing": true}]})"));
    using Apps = std::vector<std::pair<juce::String, juce::String>>;
    EXPECT_EQ (m.apps, (Apps { { "g", "Good" } }));
}

TEST_F (ChannelInputs, AProgramThatNeverAnswersGetsOneListAtATime)
{
    // The program reads every request but answers no list; the client gives up after its time-out.
    const auto json = testWorld().dropLastCharacters (1) + R"(, "stall": {"cmd": "list", "ms": 60000}})";
    world = std::make_unique<vxtest::SimulatedWorld> (home, json);
    auto& m = start();
    ASSERT_TRUE (m.appListPending);
    EXPECT_EQ (m.capture.nextId.load(), 1);

    // The 300-tick period and further refreshes send nothing while it is out.
    m.tick = 299;
    m.timerCallback();
    m.refreshAppList();
    EXPECT_EQ (m.capture.nextId.load(), 1);

    // The time-out answers it: the note says so, and the next period asks again.
    ASSERT_TRUE (vxtest::pumpUntil ([&] { return ! m.appListPending; }, AppCapture::kReplyTimeoutMs + 3000));
    EXPECT_EQ (m.appListError, "Helper audio aplikasi tidak menjawab");
    EXPECT_EQ (status(), "Audio aplikasi tidak tersedia: Helper audio aplikasi tidak menjawab");
    m.tick = 599;
    m.timerCallback();
    EXPECT_EQ (m.capture.nextId.load(), 2);
    EXPECT_TRUE (m.appListPending);
}

TEST_F (ChannelInputs, PickingWithoutASoundcardInputAsksForOneAndSendsNothing)
{
    auto& m = begin();
    open ("Card");
    auto setup = m.deviceManager.getAudioDeviceSetup();
    setup.inputDeviceName = {};
    ASSERT_EQ (m.deviceManager.setAudioDeviceSetup (setup, true), "");
    vxtest::pumpFor (50);
    channel (3).params.setClamped (ch::inputCh, -2.0f);
    const int sent = m.capture.nextId.load();

    // Chosen through the list, as the operator does.
    auto& box = strip (3).inputCombo;
    box.setSelectedId (500 + appIndex ("Discord"), juce::sendNotificationSync);
    vxtest::pumpFor (50);
    EXPECT_EQ (status(), "Pilih input soundcard dulu di SOUNDCARD & DRIVER.");
    EXPECT_EQ (statusColour(), Col::accent);
    EXPECT_EQ (m.capture.nextId.load(), sent);
    EXPECT_EQ (box.getSelectedId(), 2) << "the list shows the channel's real source again";
    EXPECT_EQ (m.tappedApps.size(), 1u);
}

TEST_F (ChannelInputs, PickingTwoApplicationsBuildsTheInputWithBoth)
{
    auto& m = begin();
    open ("Card");
    channel (3).name = "CH 4";
    channel (3).icon = {};
    channel (0).name = "VOX";
    channel (0).icon = {};

    pickAndWait (3, "Discord");
    EXPECT_EQ (statusColour(), Col::green) << status();
    EXPECT_EQ (status(), "Discord -> DISCORD (Velmo Vorid Input: soundcard + 1 aplikasi).");
    EXPECT_EQ (m.deviceManager.getAudioDeviceSetup().inputDeviceName, "Velmo Vorid Input");
    EXPECT_EQ (m.deviceManager.getAudioDeviceSetup().outputDeviceName, "Card");
    EXPECT_EQ (m.hardwareInput, "Card");
    EXPECT_EQ (channel (3).params.whole (ch::inputCh), 2) << "after the card's two inputs";
    EXPECT_TRUE (channel (3).params.on (ch::inputStereo));
    EXPECT_EQ (channel (3).icon, "chat");

    // The second request carries both; the channel that picked the second gets its pair.
    pickAndWait (0, "Browser");
    EXPECT_EQ (status(), "Browser -> VOX (Velmo Vorid Input: soundcard + 2 aplikasi).");
    EXPECT_EQ (m.tappedApps.size(), 2u);
    EXPECT_EQ (m.appInputNames, (std::map<int, juce::String> { { 2, "Discord" }, { 3, "Discord R" }, { 4, "Browser" }, { 5, "Browser R" } }));
    EXPECT_EQ (channel (0).params.whole (ch::inputCh), 4);
    EXPECT_EQ (channel (0).name, "VOX");
    EXPECT_EQ (channel (0).icon, "app");
    EXPECT_EQ (channel (3).params.whole (ch::inputCh), 2);

    // The input lists label the applications' inputs and pairs.
    auto* device = m.deviceManager.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->getActiveInputChannels().countNumberOfSetBits(), 6);
    EXPECT_EQ (withIds (strip (1).inputCombo, 102, 499),
               (std::vector<Item> { { 102, "In 3 [Discord]", true }, { 103, "In 4 [Discord R]", true },
                                    { 104, "In 5 [Browser]", true }, { 105, "In 6 [Browser R]", true },
                                    { 300, "In 1/2 stereo", true }, { 302, "In 3/4 [Discord]", true },
                                    { 304, "In 5/6 [Browser]", true } }));
    EXPECT_EQ (strip (3).inputCombo.getSelectedId(), 302);
    EXPECT_EQ (strip (0).inputCombo.getSelectedId(), 304);

    // Back on the card the labels are not shown.
    open ("Card");
    m.updateInputs();
    EXPECT_EQ (withIds (strip (1).inputCombo, 100, 101), (std::vector<Item> { { 100, "In 1 Input 1", true }, { 101, "In 2 Input 2", true } }));
}

TEST_F (ChannelInputs, ACaptureRenamesInputNamedChannelsAndGivesAnIcon)
{
    auto& m = begin();
    open ("Card");
    world->setAggregates (R"([{"id": 1000, "name": "Velmo Vorid Input", "uid": "agg", "inputs": 4}])");
    const auto reply = parsed (R"({"ok": true, "taps": [{"name": "X", "key": "k", "offset": 2}]})");
    struct Case
    {
        const char *name, *icon, *app, *newName, *newIcon;
    };
    const Case cases[] = {
        { "CH 4", "", "Discord", "DISCORD", "chat" },
        { "VOX", "", "Discord", "VOX", "chat" },
        { "ch 4", "", "Browser", "ch 4", "app" }, // case-sensitive
        { "MUSIC LINE R", "", "Zoom Workplace", "ZOOM WORKPLACE", "chat" },
        { "MIC INPUT 1", "mic", "my DISCORDant tunes", "MY DISCORDANT TUNE", "mic" },
        { "LINE / MIC IN 7", "", "A Very Long Application Name", "A VERY LONG APPLIC", "app" },
    };
    for (const auto& c : cases)
    {
        channel (2).name = c.name;
        channel (2).icon = c.icon;
        channel (2).params.setClamped (ch::inputCh, -1.0f);
        m.aggregateReplied (&strip (2), "k", c.app, reply);
        EXPECT_EQ (statusColour(), Col::green) << c.name << ": " << status();
        EXPECT_EQ (channel (2).name, c.newName);
        EXPECT_EQ (channel (2).icon, c.newIcon) << c.name;
        EXPECT_EQ (channel (2).params.whole (ch::inputCh), 2);
    }

    // A strip rebuilt away before the reply: the device opens, no channel changes.
    const auto name = channel (2).name;
    channel (2).params.setClamped (ch::inputCh, -1.0f);
    m.aggregateReplied (nullptr, "k", "Discord", reply);
    EXPECT_EQ (statusColour(), Col::green);
    EXPECT_EQ (channel (2).params.whole (ch::inputCh), -1);
    EXPECT_EQ (channel (2).name, name);
}

TEST_F (ChannelInputs, FailedOrMalformedAggregateRepliesChangeNothing)
{
    auto& m = begin();
    open ("Card");
    channel (3).name = "CH 4";
    channel (3).params.setClamped (ch::inputCh, 1.0f);
    m.appInputNames = { { 7, "Old" } };
    const auto unchanged = [&] (const juce::String& what) {
        EXPECT_EQ (statusColour(), Col::red) << what;
        EXPECT_TRUE (status().startsWith ("Gagal menangkap Discord: ")) << what << ": " << status();
        EXPECT_EQ (m.deviceManager.getAudioDeviceSetup().inputDeviceName, "Card") << what;
        EXPECT_EQ (channel (3).params.whole (ch::inputCh), 1) << what;
        EXPECT_EQ (channel (3).name, "CH 4") << what;
    };

    // Not a plain success, or no taps: nothing else is read.
    const char* replies[] = { "", R"({"ok": true, "taps": [{"name": "Discord", "key": "k", "of)", R"({"ok": true})",
                              R"({"ok": "true", "taps": [{"name": "Discord", "key": "k", "offset": 2}]})",
                              R"({"ok": true, "taps": {"name": "Discord", "key": "k", "offset": 2}})" };
    for (const char* r : replies)
    {
        m.aggregateReplied (&strip (3), "k", "Discord", parsed (r));
        unchanged (r);
        EXPECT_EQ (m.appInputNames, (std::map<int, juce::String> { { 7, "Old" } })) << r;
    }
    m.aggregateReplied (&strip (3), "k", "Discord", AppCapture::failure ("Izin ditolak"));
    unchanged ("failure");
    EXPECT_EQ (status(), "Gagal menangkap Discord: Izin ditolak");

    // The program built the device, but it does not open: the error in red, the card stays.
    m.aggregateReplied (&strip (3), "k", "Discord", parsed (R"({"ok": true, "taps": [{"name": "Discord", "key": "k", "offset": 2}]})"));
    unchanged ("not openable");

    // Offsets that are no whole number within the device's inputs name no pair; the picked
    // application without a pair is a failure too.
    world->setAggregates (R"([{"id": 1000, "name": "Velmo Vorid Input", "uid": "agg", "inputs": 4}])");
    m.aggregateReplied (&strip (3), "k", "Discord", parsed (R"({"ok": true, "taps": [
        {"name": "Discord", "key": "k", "offset": 2.5}, {"name": "Discord", "key": "k", "offset": -2},
        {"name": "Discord", "key": "k", "offset": 63}, {"name": "Discord", "key": "k", "offset": "2"},
        {"name": "Discord", "key": "k", "offset": 1e12}, {"name": "Discord", "key": "k", "offset": null},
        {"name": 5, "key": "k", "offset": 2}, "Discord", {"name": "Other", "key": "o", "offset": 62}]})"));
    EXPECT_EQ (statusColour(), Col::red);
    EXPECT_EQ (status(), "Gagal menangkap Discord: aplikasi tidak ada di Velmo Vorid Input");
    EXPECT_EQ (channel (3).params.whole (ch::inputCh), 1);
    EXPECT_EQ (channel (3).name, "CH 4");
    EXPECT_EQ (m.appInputNames, (std::map<int, juce::String> { { 62, "Other" }, { 63, "Other R" } }));
}
