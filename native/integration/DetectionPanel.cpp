/*
 * Lists the soundcards that the audio device types report and the database knows, one card view
 * each, with a button that switches the engine's device to it. scan groups the matching device
 * names into cards, builds the views at once and starts a background read of device facts.
 * takeFacts receives that result on the message thread and builds the views again with live
 * channel counts and rates. Cards hold plain pointers to their database records, so those records
 * must stay valid as long as the cards do.
 */
#include "integration/DetectionPanel.h"

#include "engine/MixerEngine.h"
#include "integration/DeviceSwitch.h"
#include "panels/PanelText.h"
#include "ui/Look.h"
#include "ui/Palette.h"
#include "ui/Text.h"

#include <algorithm>
#include <map>

namespace vx
{

namespace
{
const juce::Colour kCardFill { 0xff0d1014 };
const juce::Colour kDriverColour { 0xff4ce38c };
const juce::Colour kUseColour { 0xffd98800 };
const juce::Colour kUseText { 0xff1a1000 };

// Sort key for the cards. A kind missing from the list, such as "builtin", ranks 5 and so comes
// after the five listed ones.
int kindRank (const juce::String& kind)
{
    static const char* const order[] = { "interface", "console", "livecard", "usbmic", "virtual" };
    for (int i = 0; i < (int) std::size (order); ++i)
        if (kind == order[i])
            return i;
    return 5;
}

// One decimal place: 44100 gives 44.1 and 48000 gives 48.0.
juce::String khz (int hertz)
{
    return juce::String (hertz / 1000.0, 1);
}

const std::vector<SoundcardInfo>& database (const SetupContext& ctx)
{
    // Static because the function returns a reference, which must outlive the call when the
    // context has no database.
    static const std::vector<SoundcardInfo> none;
    return ctx.soundcards != nullptr ? *ctx.soundcards : none;
}
} // namespace

juce::String soundcardKindLabel (const juce::String& kind)
{
    static const std::map<juce::String, const char*> labels { { "interface", "Audio Interface" },
                                                              { "console", "Podcast / Streaming Console" },
                                                              { "livecard", "Live Sound Card" },
                                                              { "usbmic", "USB Microphone" },
                                                              { "virtual", "Virtual Loopback Driver" },
                                                              { "builtin", "Built-in Audio" } };
    const auto found = labels.find (kind);
    // An unlisted kind is shown as its raw text.
    return found != labels.end() ? juce::String (found->second) : kind;
}

// Replaceable reader of the device facts. scan copies it into its background job, so a later
// change affects only later scans, and an empty function yields an empty map.
std::function<DeviceFactsMap()> DetectionPanel::factsReader = readDeviceFacts;

// ---- card view ----

DetectionPanel::CardView::CardView (const Card& c, const DeviceFactsMap& allFacts, SetupContext& context)
    : card (c), ctx (&context), useButton (T ("Gunakan")), driverButton ("Driver / Software")
{
    // Facts are keyed by device name, and the first input stands for the whole card, or the first
    // output when there are no inputs. scan creates a card only together with a name, so one of
    // the two lists has an entry. Without a match the facts keep their initial values.
    const auto& key = card.inputs.isEmpty() ? card.outputs[0] : card.inputs[0];
    if (const auto found = allFacts.find (key); found != allFacts.end())
        facts = found->second;

    useButton.setColour (juce::TextButton::buttonColourId, kUseColour);
    useButton.setColour (juce::TextButton::textColourOffId, kUseText);
    useButton.onClick = [this] { use(); };
    driverButton.setEnabled (card.info->url.isNotEmpty());
    driverButton.onClick = [this] { juce::URL (card.info->url).launchInDefaultBrowser(); };
    addAndMakeVisible (useButton);
    addAndMakeVisible (driverButton);
}

juce::String DetectionPanel::CardView::headerLine() const
{
    return card.info->brand.toUpperCase() + "  -  " + soundcardKindLabel (card.info->kind);
}

juce::String DetectionPanel::CardView::driverLine() const
{
    const auto& info = *card.info;
    juce::String text;
    // Any value other than "class" and "optional" takes the last branch, which names the record's
    // driver.
    if (info.mac == "class")
        text = T ("Class compliant - tidak perlu driver");
    else if (info.mac == "optional")
        text = "Class compliant - " + info.drv + " opsional";
    else
        text = info.drv + T (" terdeteksi");
    // The escaped bytes are UTF-8 and need fromUTF8, because the plain char constructor of
    // juce::String expects ASCII.
    return juce::String::fromUTF8 ("\xe2\x9c\x93 ") + text;
}

juce::String DetectionPanel::CardView::connectionLine() const
{
    const auto& info = *card.info;
    // Counts read from the device win over the database text, which is used while both counts are
    // zero.
    const auto channels = facts.inputs + facts.outputs > 0
                              ? juce::String (facts.inputs) + " in / " + juce::String (facts.outputs) + " out"
                              : info.io;
    auto line = info.conn;
    if (channels.isNotEmpty())
        line << "  -  " << channels;
    if (facts.srate > 0)
        line << T ("  -  berjalan ") << khz (facts.srate) << " kHz";
    line << "  -  maks " << juce::String (info.maxSr / 1000) << " kHz  -  " << card.typeName;
    return line;
}

juce::String DetectionPanel::CardView::endpointLine() const
{
    auto line = "Endpoint: " + card.inputs.joinIntoString (", ");
    if (! card.outputs.isEmpty())
        line << " | " << card.outputs.joinIntoString (", ");
    return line;
}

juce::String DetectionPanel::CardView::adviceLine() const
{
    auto advice = card.info->tips.joinIntoString ("  -  ");
    const int engineRate = ctx->engine != nullptr ? (int) ctx->engine->sampleRate.load() : 0;
    // A rate of 0 means none was read and gives no warning. A device at 44100 with the engine at
    // 48000 does give one, and it goes ahead of the tips because paint has room for only two lines
    // of advice.
    if (facts.srate > 0 && facts.srate != engineRate)
    {
        const auto warning = T ("Device berjalan di ") + khz (facts.srate) + " kHz, engine " + khz (engineRate)
                             + langText (" kHz - samakan di pengaturan audio sistem.", " kHz - match it in the system's audio settings.");
        advice = advice.isEmpty() ? warning : warning + "  -  " + advice;
    }
    return advice;
}

// Switches the device first and touches the mixer channels only once that has succeeded; an empty
// error text counts as success.
void DetectionPanel::CardView::use()
{
    const auto& info = *card.info;
    const int buffer = info.kind == "livecard" || info.kind == "usbmic" ? 256 : 128;
    // A virtual driver is opened for output only. StringArray returns an empty string for an index
    // out of range, so an output-only card also passes an empty input name, and an input-only card
    // an empty output name.
    const auto input = info.kind == "virtual" ? juce::String() : card.inputs[0];
    const auto output = card.outputs[0];
    const auto name = info.brand + " " + info.model;

    const auto error = ctx->deviceManager != nullptr ? switchDevice (*ctx->deviceManager, card.typeName, input, output, buffer)
                                                     : juce::String ("no device manager");
    if (error.isNotEmpty())
    {
        // The channels keep their inputs: the device they would point into is not there.
        if (ctx->onStatus)
            ctx->onStatus (name + langText (": device tidak bisa dibuka. ", ": could not be opened. ") + error, Col::red);
        return;
    }

    // Only an interface has its inputs spread over the mixer: channel 0 takes input 0 and channel
    // 1 takes input 1, both with stereo off. Other kinds leave the channel settings as they were.
    if (info.kind == "interface" && ctx->engine != nullptr)
        for (int i = 0; i < 2; ++i)
        {
            auto& params = ctx->engine->channel (i).params;
            params.setClamped (ch::inputCh, (float) i);
            params.setClamped (ch::inputStereo, 0.0f);
        }
    // Comes after the parameters are written, so a listener that reads them sees the new values.
    if (ctx->onChannelsChanged)
        ctx->onChannelsChanged();
    if (ctx->onStatus)
        ctx->onStatus (name + T (" dipakai (48 kHz / ") + juce::String (buffer) + " smp).", Col::green);
}

void DetectionPanel::CardView::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (kCardFill);
    g.fillRoundedRectangle (bounds, 7.0f);
    g.setColour (Col::green);
    g.fillRect (juce::Rectangle<float> (0.0f, 4.0f, 3.0f, juce::jmax (0.0f, bounds.getHeight() - 8.0f)));

    auto area = getLocalBounds().reduced (14, 8);
    // Each call cuts its strip off the top of area, so the order of the calls is the order on
    // screen. The five rows use 12 + 20 + 3 * 14 = 74 pixels, and the advice starts below them.
    const auto row = [&] (int height, const juce::String& text, juce::Colour colour, juce::Font font) {
        g.setColour (colour);
        g.setFont (font);
        g.drawText (text, area.removeFromTop (height), juce::Justification::centredLeft, true);
    };
    row (12, headerLine(), Col::dim, mono (9.0f, true));
    row (20, card.info->model, Col::text, sans (14.0f, true));
    row (14, driverLine(), kDriverColour, mono (9.5f, true));
    row (14, connectionLine(), Col::muted, mono (9.5f, false));
    row (14, endpointLine(), Col::muted, mono (9.5f, false));

    // Clear of the buttons at the bottom right.
    auto advice = area.removeFromTop (30);
    // Tied to the button sizes in resized: they reach 12 + 120 + 8 + 110 = 250 pixels in from the
    // right edge, while the advice stops at 14 + 240 = 254, leaving 4 free.
    advice.setWidth (juce::jmax (0, advice.getWidth() - 240));
    g.setColour (Col::muted);
    g.setFont (sans (11.0f, false));
    g.drawFittedText (adviceLine(), advice, juce::Justification::topLeft, 2, 1.0f);
}

void DetectionPanel::CardView::resized()
{
    auto row = getLocalBounds().reduced (12).removeFromBottom (26);
    driverButton.setBounds (row.removeFromRight (120));
    row.removeFromRight (8);
    useButton.setBounds (row.removeFromRight (110));
}

// ---- panel ----

DetectionPanel::DetectionPanel (SetupContext& context) : ctx (context), rescanButton (T ("Scan ulang"))
{
    title.setText ("DETEKSI SOUNDCARD & DRIVER OTOMATIS", juce::dontSendNotification);
    title.setFont (mono (11.0f, true));
    title.setColour (juce::Label::textColourId, Col::accent);
    title.setJustificationType (juce::Justification::centredLeft);
    rescanButton.onClick = [this] { scan(); };
    // The false keeps the viewport from deleting content, which is a member of this panel.
    viewport.setViewedComponent (&content, false);
    addAndMakeVisible (title);
    addAndMakeVisible (rescanButton);
    addAndMakeVisible (viewport);
}

void DetectionPanel::scan()
{
    cards.clear();
    std::map<juce::String, Card> found;
    if (ctx.deviceManager != nullptr)
    {
        // The first call creates the types, each of which scans once.
        for (auto* type : ctx.deviceManager->getAvailableDeviceTypes())
        {
            // getDeviceNames reports the list of the latest scan, so without this call a device
            // plugged in since would not appear.
            type->scanForDevices();
            for (const bool inputs : { true, false })
                for (const auto& name : type->getDeviceNames (inputs))
                {
                    const auto* record = matchSoundcard (database (ctx), name);
                    if (record == nullptr)
                        continue;
                    // The key joins record and device type, so the inputs and outputs of one
                    // soundcard share a card, while the same soundcard under two device types gets
                    // two. use needs this, as it switches to a single type name.
                    auto& card = found[record->id + "|" + type->getTypeName()];
                    if (card.info == nullptr)
                    {
                        card.info = record;
                        card.typeName = type->getTypeName();
                    }
                    (inputs ? card.inputs : card.outputs).addIfNotAlreadyThere (name);
                }
        }
    }
    for (auto& [key, card] : found)
        cards.push_back (std::move (card));
    // Stable, so cards of equal rank keep the key order they had in the map.
    std::stable_sort (cards.begin(), cards.end(),
                      [] (const Card& a, const Card& b) { return kindRank (a.info->kind) < kindRank (b.info->kind); });

    // The job keeps nothing of the panel but a weak reference, read on the message thread.
    juce::Thread::launch ([panel = juce::Component::SafePointer<DetectionPanel> (this), reader = factsReader] {
        // Runs on the launched thread, so a slow read does not hold up the interface.
        auto result = reader != nullptr ? reader() : DeviceFactsMap();
        juce::MessageManager::callAsync ([panel, result = std::move (result)]() mutable {
            if (auto* p = panel.getComponent())
                p->takeFacts (std::move (result));
        });
    });

    // The new facts arrive in a later message, so these views still show the facts of the previous
    // read, or none on the first scan.
    buildCards();
}

void DetectionPanel::takeFacts (DeviceFactsMap result)
{
    facts = std::move (result);
    buildCards();
}

void DetectionPanel::buildCards()
{
    // This only detaches the children; views owns them and deletes them on the next line. All
    // earlier card views end here, so a call from inside CardView::use would leave that method
    // running on a deleted object.
    content.removeAllChildren();
    views.clear();

    bool virtualFound = false;
    for (const auto& card : cards)
    {
        views.push_back (std::make_unique<CardView> (card, facts, ctx));
        virtualFound = virtualFound || card.info->kind == "virtual";
    }
    const auto hint = [this] (const juce::String& text, juce::Font font, juce::Colour colour) {
        auto label = std::make_unique<juce::Label> (juce::String(), text);
        label->setFont (font);
        label->setColour (juce::Label::textColourId, colour);
        label->setJustificationType (juce::Justification::centredLeft);
        views.push_back (std::move (label));
    };
    // Independent of the next hint: with no cards at all, both are shown.
    if (! virtualFound)
        hint (langText ("Belum ada driver virtual (Kavern / Velmo Vorid Out). Pasang lewat tab \"Virtual Driver & App Audio\" untuk mengirim audio ke aplikasi streaming.",
                        "No virtual driver yet (Kavern / Velmo Vorid Out). Install it in the \"Virtual Driver & App Audio\" tab to send audio to the streaming app."),
              sans (12.0f, false), Col::accent);
    if (cards.empty())
        hint (T ("Belum ada soundcard yang dikenali. Sambungkan soundcard lalu klik Scan ulang."), mono (10.0f, true), Col::muted);

    for (auto& v : views)
        content.addAndMakeVisible (*v);
    layoutContent();
}

void DetectionPanel::layoutContent()
{
    const int width = juce::jmax (1, viewport.getWidth() - 12);
    int y = 0;
    for (auto& v : views)
    {
        // views holds cards and hint labels side by side, and the cast tells which height applies.
        const int height = dynamic_cast<CardView*> (v.get()) != nullptr ? kCardHeight : kHintHeight;
        v->setBounds (0, y, width, height);
        y += height + kGap;
    }
    // y includes the gap after the last view, so two cards give a height of 2 * (kCardHeight +
    // kGap).
    content.setSize (width, y);
}

void DetectionPanel::paint (juce::Graphics& g)
{
    g.fillAll (Col::panel);
}

void DetectionPanel::resized()
{
    auto area = getLocalBounds().reduced (12);
    auto top = area.removeFromTop (26);
    rescanButton.setBounds (top.removeFromRight (110));
    title.setBounds (top);
    area.removeFromTop (6);
    viewport.setBounds (area);
    // Must follow the viewport's new bounds, because the content width is taken from them.
    layoutContent();
}

} // namespace vx
