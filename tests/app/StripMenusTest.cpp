// The strips' wiring and the owner's menus: output and direct out, VCA, latency with the sync
// delay and its value dialog, the latency overview, releasing a plug-in and adding a channel.
#include "app/AppFixture.h"
#include "console/ChannelStripFixture.h"
#include "support/MessagePump.h"
#include "support/TestPlugin.h"
#include "ui/Palette.h"

using namespace vx;
using vxtest::AppTest;

// Builds each menu as data, looks at its items by id, then hands a chosen id to the matching apply
// function, so no pop-up has to be shown. What a choice did is read back from the channel's or
// bus's params, from the status label and from the dirty flag. The later tests go past the menus:
// they answer the sync delay dialog through the message loop, compare the latency report line by
// line, and check what releasing, adding and removing leave in the engine's slots and channels.
// Strips are rebuilt when channels change, so a strip reference does not outlive a rebuild, while
// engine channels stay valid.
TEST_F (AppTest, EveryStripIsWiredToTheOwnersMenus)
{
    auto& m = start();
    m.session.channelPresets.add (juce::JSON::parse (R"({"name": "Vox A", "params": {}})"));
    m.session.channelPresets.add (juce::JSON::parse (R"({"name": "Kick", "params": {}})"));
    m.rebuildStrips();
    for (auto* list : { &m.strips, &m.busStrips })
        for (auto* s : *list)
        {
            EXPECT_TRUE ((bool) s->onOutputMenu);
            EXPECT_TRUE ((bool) s->onVcaMenu);
            EXPECT_TRUE ((bool) s->onLatencyMenu);
            EXPECT_TRUE ((bool) s->onReleasePlugin);
            // Asserted rather than expected, because the next line calls it.
            ASSERT_TRUE ((bool) s->getUserPresetNames);
            // The names come in the order the presets were added, on bus strips as well as on
            // channel strips.
            EXPECT_EQ (s->getUserPresetNames(), juce::StringArray ({ "Vox A", "Kick" }));
        }
    EXPECT_EQ (m.strips[2]->getParentComponent(), &m.stripArea);
}

TEST_F (AppTest, OutputMenuTogglesTheSumsAndSetsTheDirectOut)
{
    auto& m = start();
    auto& s = *m.strips[0];
    auto& p = s.channel().params;

    const auto menu = m.buildOutputMenu (s);
    EXPECT_NE (vxtest::findText (menu, "OUTPUT " + s.channel().name), nullptr);
    EXPECT_TRUE (vxtest::findItem (menu, 1)->isTicked);
    EXPECT_FALSE (vxtest::findItem (menu, 2)->isTicked);
    EXPECT_TRUE (vxtest::findItem (menu, 100)->isTicked) << "no direct out by default";

    // Direct out ids are the stored value plus 101: 103 stores 2, and 100 stores -1, which means
    // no direct out.
    m.applyOutputMenuResult (s, 103);
    EXPECT_EQ (p.get (ch::directOut), 2.0f);
    m.applyOutputMenuResult (s, 100);
    EXPECT_EQ (p.get (ch::directOut), -1.0f);
    // Low ids flip one sum each: the master was on by default, so 1 turns it off, and group B was
    // off, so 3 turns it on.
    m.applyOutputMenuResult (s, 1);
    EXPECT_EQ (p.get (ch::outMaster), 0.0f);
    m.applyOutputMenuResult (s, 3);
    EXPECT_EQ (p.get (ch::outGrpB), 1.0f);
    EXPECT_TRUE (m.dirty);

    // Cleared first, so that a write by one of the ids below would show.
    m.dirty = false;
    // 0 is what a JUCE menu returns when it is dismissed; 4 and 99 lie just outside the two id
    // ranges used above. None of them may change a parameter or mark the project as edited.
    for (int r : { 0, 4, 99 })
        m.applyOutputMenuResult (s, r);
    EXPECT_FALSE (m.dirty);
    EXPECT_EQ (p.get (ch::outGrpB), 1.0f);
}

TEST_F (AppTest, VcaMenu)
{
    auto& m = start();
    auto& s = *m.strips[1];
    EXPECT_TRUE (vxtest::findItem (m.buildVcaMenu (s), 100)->isTicked);
    // VCA ids are the stored value plus 100, not 101 as for the direct out: 103 stores 3, and 100
    // stores 0 for no VCA.
    m.applyVcaMenuResult (s, 103);
    EXPECT_EQ (s.channel().params.get (ch::vca), 3.0f);
    EXPECT_TRUE (vxtest::findItem (m.buildVcaMenu (s), 103)->isTicked);
    // An id outside the menu leaves the assignment at 3 instead of clearing it.
    m.applyVcaMenuResult (s, 42);
    EXPECT_EQ (s.channel().params.get (ch::vca), 3.0f);
    m.applyVcaMenuResult (s, 100);
    EXPECT_EQ (s.channel().params.get (ch::vca), 0.0f);
}

TEST_F (AppTest, LatencyMenuTicksTheNearestStepAndWorksFromTheValueItWasBuiltWith)
{
    auto& m = start();
    auto& s = *m.strips[0];
    auto& p = s.channel().params;
    float at = 0.0f;

    // 0.03 ms off a step still counts as that step, while the 0.1 ms off further down ticks none.
    p.setClamped (ch::syncDelay, 40.03f);
    // The call also writes the delay it read into at; the caller passes that value back when it
    // applies the choice.
    auto menu = m.buildLatencyMenu (s, at);
    EXPECT_TRUE (vxtest::findItem (menu, 105)->isTicked) << "the 40 ms step";
    EXPECT_EQ (vxtest::findItem (menu, 105)->text, "40 ms");
    EXPECT_NE (vxtest::findText (menu, "Sync delay (samakan audio dengan video)   [40.0 ms]"), nullptr);
    EXPECT_FALSE (vxtest::findItem (menu, 1)->isEnabled);
    EXPECT_NE (vxtest::findItem (menu, 94), nullptr) << "an input strip offers the PDC bypass";

    p.setClamped (ch::syncDelay, 40.1f);
    menu = m.buildLatencyMenu (s, at);
    for (int id = 100; id <= 115; ++id)
        EXPECT_FALSE (vxtest::findItem (menu, id)->isTicked) << id;

    p.setClamped (ch::syncDelay, 37.5f);
    m.buildLatencyMenu (s, at);
    p.setClamped (ch::syncDelay, 0.0f); // changed after the menu opened: the menu's value counts
    // 91 adds 1 ms to the value handed in: 37.5 gives 38.5. Working from the parameter, now 0,
    // would give 1.
    m.applyLatencyMenuResult (s, 91, at);
    EXPECT_FLOAT_EQ (p.get (ch::syncDelay), 38.5f);
    // 92 takes 1 ms off, and the result is held within 0 to 500: 0 - 1 stays 0, and 500 + 1 below
    // stays 500.
    m.applyLatencyMenuResult (s, 92, 0.0f);
    EXPECT_FLOAT_EQ (p.get (ch::syncDelay), 0.0f);
    m.applyLatencyMenuResult (s, 91, 500.0f);
    EXPECT_FLOAT_EQ (p.get (ch::syncDelay), 500.0f);
    m.applyLatencyMenuResult (s, 115, 0.0f);
    EXPECT_FLOAT_EQ (p.get (ch::syncDelay), 500.0f);
    // A step id writes its own time, 20 ms for 103, whatever value is handed in.
    m.applyLatencyMenuResult (s, 103, 0.0f);
    EXPECT_FLOAT_EQ (p.get (ch::syncDelay), 20.0f);

    // 93 copies the value handed in, 12.5, to every channel, not the 20 ms the strip holds by now.
    // The buses keep their 0.
    m.applyLatencyMenuResult (s, 93, 12.5f);
    for (int i = 0; i < m.engine.numChannels.load(); ++i)
        EXPECT_FLOAT_EQ (m.engine.channel (i).params.get (ch::syncDelay), 12.5f) << i;
    for (int b = 0; b < 6; ++b)
        EXPECT_FLOAT_EQ (m.engine.bus (b).params.get (ch::syncDelay), 0.0f) << "bus " << b;
    EXPECT_EQ (m.lblStatus.getText(), "Sync delay 12.5 ms diterapkan ke semua channel");
    EXPECT_EQ (m.lblStatus.findColour (juce::Label::textColourId), Col::green);

    m.applyLatencyMenuResult (s, 94, 0.0f);
    EXPECT_TRUE (p.on (ch::pdcBypass));
    // 95 switches the compensation in the master rack, so it acts on the whole console although a
    // strip is passed.
    m.applyLatencyMenuResult (s, 95, 0.0f);
    EXPECT_FALSE (m.engine.masterRack.on (ms::pdcEnabled));

    // A bus strip names its bus and has no PDC bypass.
    auto busMenu = m.buildLatencyMenu (*m.busStrips[2], at);
    EXPECT_NE (vxtest::findText (busMenu, "LATENCY REVERB = "), nullptr);
    EXPECT_EQ (vxtest::findItem (busMenu, 94), nullptr);
}

TEST_F (AppTest, SyncDelayDialogText)
{
    struct Case { const char* text; float ms; };
    // The leading number counts and the rest is dropped, so a typed unit does no harm and 1e9
    // stops at the e and gives 1. Text without a number, as well as nan and inf, gives 0, and
    // results are kept within 0 to 500.
    for (const auto& c : { Case { "750", 500.0f }, Case { "12.5", 12.5f }, Case { " 30 ms", 30.0f },
                           Case { "abc", 0.0f }, Case { "", 0.0f }, Case { "nan", 0.0f },
                           Case { "inf", 0.0f }, Case { "-20", 0.0f }, Case { "1e9", 1.0f } })
        EXPECT_FLOAT_EQ (MainComponent::syncDelayFromText (c.text), c.ms) << "\"" << c.text << "\"";
}

TEST_F (AppTest, SyncDelayDialogWritesTheChannelAndIsDeletedAfterwards)
{
    auto& m = start();
    auto& s = *m.strips[3];
    m.openSyncDelayDialog (s, 37.5f);
    ASSERT_NE (m.alertWindow, nullptr);
    EXPECT_EQ (m.alertWindow->getTextEditorContents ("ms"), "37.5");
    m.alertWindow->getTextEditor ("ms")->setText ("750");
    // Ends the dialog with result 1, the answer that applies the text.
    m.alertWindow->exitModalState (1);
    // The answer arrives through the message loop, so the parameter is read only once the window
    // has gone.
    ASSERT_TRUE (vxtest::pumpUntil ([&] { return m.alertWindow == nullptr; }));
    EXPECT_FLOAT_EQ (s.channel().params.get (ch::syncDelay), 500.0f);

    // The strip goes while the dialog is open: the answer changes nothing.
    m.openSyncDelayDialog (*m.strips[3], 0.0f);
    m.alertWindow->getTextEditor ("ms")->setText ("20");
    m.rebuildStrips();
    m.alertWindow->exitModalState (1);
    ASSERT_TRUE (vxtest::pumpUntil ([&] { return m.alertWindow == nullptr; }));
    // Read through the engine, because s refers to a strip that the rebuild replaced. 500 is left
    // from the first answer; 20 would mean that the late answer got through.
    EXPECT_FLOAT_EQ (m.engine.channel (3).params.get (ch::syncDelay), 500.0f);
}

TEST_F (AppTest, LatencyOverviewRows)
{
    auto& m = start();
    // The first line of the report counts the block twice and adds both device latencies: 2 x 128
    // + 16 + 16 = 288 samples, which is 6.0 ms at 48 kHz.
    m.engine.sampleRate = 48000.0;
    m.engine.blockSize = 128;
    m.engine.inputLatency = 16;
    m.engine.outputLatency = 16;
    m.engine.channel (0).name = "MIC";
    m.engine.channel (1).name = "BACKING VOCALS";
    m.engine.channel (1).params.setClamped (ch::pdcBypass, 1.0f);
    // 480 samples at 48 kHz are 10.0 ms, so this channel's total is 6.0 + 10.0 = 16.0.
    m.engine.channel (2).syncDelaySamples = 480;

    const auto lines = juce::StringArray::fromLines (m.latencyReport());
    EXPECT_EQ (lines[0], "Device I/O + buffer (128 smp @ 48.0 kHz):    6.0 ms");
    EXPECT_EQ (lines[1], "PDC master: ON, kompensasi maks    0.0 ms");
    EXPECT_EQ (lines[2], "");
    EXPECT_EQ (lines[3], "CHANNEL          PLUGIN    PDC   SYNC   TOTAL (ms)");
    EXPECT_EQ (lines[4], "1 MIC               0.0    0.0    0.0     6.0");
    // Names are cut to 12 characters so that a long one cannot push the figures out of their
    // columns. The bypass mark comes after the total for the same reason.
    EXPECT_EQ (lines[5], "2 BACKING VOCA      0.0    0.0    0.0     6.0  [PDC bypass]");
    EXPECT_EQ (lines[6], "3 " + m.engine.channel (2).name.substring (0, 12).paddedRight (' ', 15) + "   0.0    0.0   10.0    16.0");
    // Rows 4 to 11 are the eight channels of a fresh console; the six buses follow in rows 12 to
    // 17.
    EXPECT_EQ (lines[12], "GRP A               0.0    0.0    0.0     6.0");
    EXPECT_EQ (lines[17], "CHORUS              0.0    0.0    0.0     6.0");

    // Every figure ends in the column where its title ends: the sync delay of channel 3 reads
    // under SYNC, not under PDC.
    const auto& header = lines[3];
    for (const char* title : { "PLUGIN", "PDC", "SYNC", "TOTAL" })
    {
        // The column just past the title's last letter: a right-aligned figure has its last digit
        // right before it.
        const int end = header.indexOf (title) + (int) strlen (title);
        for (int row = 4; row <= 17; ++row)
        {
            EXPECT_TRUE (juce::CharacterFunctions::isDigit (lines[row][end - 1])) << title << " row " << row << ": " << lines[row];
            // The character after the figure is a space, or the terminating 0 where the row ends
            // with its total.
            const auto next = lines[row][end];
            EXPECT_TRUE (next == 0 || next == ' ') << title << " row " << row << ": " << lines[row];
        }
    }
    EXPECT_TRUE (lines[6].substring (0, header.indexOf ("SYNC") + 4).endsWith ("10.0"));
}

TEST_F (AppTest, ReleasingAPluginEmptiesTheSlotAndClosesItsEditor)
{
    auto& m = start();
    auto& slot = m.engine.channel (0).inserts[2];
    auto plugin = std::make_unique<vxtest::TestPlugin> (2, 2);
    // Kept because the move below empties the unique_ptr, and the window map is keyed by the
    // plug-in's address.
    auto* raw = plugin.get();
    slot.plugin = std::move (plugin);
    slot.pluginName = "Test";
    slot.type = 7;
    m.pluginWindows[raw] = std::make_unique<MainComponent::PluginWindow> ("editor", new juce::GenericAudioProcessorEditor (*raw));

    m.releasePlugin (*m.strips[0], 2);
    EXPECT_EQ (slot.plugin, nullptr);
    EXPECT_EQ (slot.pluginName, "");
    EXPECT_EQ (slot.type.load(), 0);
    EXPECT_TRUE (m.pluginWindows.empty());

    // A slot without a plug-in keeps a built-in type.
    slot.type = 9;
    slot.pluginName = "stale";
    m.releasePlugin (*m.strips[0], 2);
    // Only the leftover name is cleared here; resetting the type too would remove a built-in
    // effect.
    EXPECT_EQ (slot.type.load(), 9);
    EXPECT_EQ (slot.pluginName, "");
}

TEST_F (AppTest, AddChannelMakesTheNextOneLiveSilentAndShowsIt)
{
    auto& m = start();
    // Narrow enough that nine strips do not fit, so there is something to scroll to.
    m.setSize (1200, 780);
    m.addChannel();
    EXPECT_EQ (m.engine.numChannels.load(), 9);
    auto& c = m.engine.channel (8);
    EXPECT_EQ (c.name, "CH 9");
    EXPECT_EQ (c.type, "line");
    EXPECT_EQ (c.params.get (ch::fader), -90.0f);
    EXPECT_EQ (m.strips.size(), 9);
    EXPECT_EQ (m.busStrips.size(), 6);
    EXPECT_EQ (m.lblStatus.getText(), "CH 9 ditambahkan - pilih input di strip.");
    EXPECT_EQ (m.lblStatus.findColour (juce::Label::textColourId), Col::green);
    EXPECT_GT (m.viewport.getViewPositionX(), 0);
    // The view stands at its far right end, where the new strip is.
    EXPECT_EQ (m.viewport.getViewPositionX(), m.stripArea.getWidth() - m.viewport.getMaximumVisibleWidth());
    EXPECT_TRUE (m.dirty);

    // Filled through the engine directly, which skips the console's rebuild for each channel; only
    // the refused call after it goes through the console.
    while (m.engine.numChannels.load() < 32)
        m.engine.addChannel();
    m.addChannel();
    EXPECT_EQ (m.engine.numChannels.load(), 32);
    EXPECT_EQ (m.lblStatus.getText(), "Maksimum 32 channel.");
    EXPECT_EQ (m.lblStatus.findColour (juce::Label::textColourId), Col::accent);
}

TEST_F (AppTest, AChannelAddedAfterARemovalStartsEmpty)
{
    auto& m = start();
    auto& old = m.engine.channel (2);
    // The address is kept to recognise the object later, when it sits at another index.
    auto* oldObject = &old;
    // One slot gets a built-in effect and the next a hosted plug-in, so both kinds of content have
    // to be cleared.
    m.engine.setInsertType (old.inserts[0], 20, true);
    old.inserts[1].plugin = std::make_unique<vxtest::TestPlugin> (2, 2);
    old.inserts[1].pluginName = "Test";
    old.inserts[1].type = 7;
    // Slots 0 and 5 trade places, so an order that was not reset would show in the loop at the
    // end.
    old.insertOrder[0] = 5;
    old.insertOrder[5] = 0;
    old.icon = "mic";
    old.preset = "Vocal";

    m.engine.removeChannel (2);
    m.addChannel();
    // Without this the checks below could pass on a different object that was empty from the
    // start.
    ASSERT_EQ (&m.engine.channel (7), oldObject) << "the removed object waits at the end and is reused";
    auto& c = m.engine.channel (7);
    EXPECT_EQ (c.name, "CH 8");
    for (auto& slot : c.inserts)
    {
        EXPECT_EQ (slot.type.load(), 0);
        EXPECT_EQ (slot.plugin, nullptr);
        EXPECT_EQ (slot.effect, nullptr);
        EXPECT_EQ (slot.pluginName, "");
    }
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ (c.insertOrder[i].load(), i);
    EXPECT_EQ (c.icon, "");
    EXPECT_EQ (c.preset, "");
}

TEST_F (AppTest, EveryStripKeepsItsTabWhenTheStripsAreBuiltAgain)
{
    auto& m = start();
    vxtest::OnScreen shown (m);
    vxtest::PeerMouse mouse (m);
    mouse.click (mouse.centreOf (m.btnBus));
    ASSERT_TRUE (m.showBus);
    mouse.click (mouse.centreOf (*m.strips[1]->tabButtons[1]));
    // The click goes to a position in the window, so the bus strip has to be scrolled into view
    // first.
    m.viewport.setViewPosition (m.busStrips[0]->getBoundsInParent().getX(), 0);
    mouse.click (mouse.centreOf (*m.busStrips[0]->tabButtons[2]));
    ASSERT_EQ (m.strips[1]->tab, "ins");
    ASSERT_EQ (m.busStrips[0]->tab, "fx") << "GRP A opens on its rack tab; the click chose SEND";
    // Copied before the rebuild replaces the strip, and compared later without assuming which tab
    // it is.
    const juce::String loopTab = m.strips[2]->tab;

    // Adding a channel builds every strip anew.
    m.viewport.setViewPosition (0, 0);
    mouse.click (mouse.centreOf (m.btnAdd));
    // Asserted because strips[8] is read below.
    ASSERT_EQ (m.strips.size(), 9);
    EXPECT_EQ (m.strips[1]->tab, "ins");
    EXPECT_TRUE (m.strips[1]->tabButtons[1]->getToggleState());
    EXPECT_FALSE (m.strips[1]->insertRows.isEmpty()) << "the insert tab is built, not only named";
    EXPECT_EQ (m.busStrips[0]->tab, "fx");
    EXPECT_EQ (m.strips[0]->tab, "rack");
    EXPECT_EQ (m.strips[2]->tab, loopTab) << "a strip left alone keeps its own first tab";
    EXPECT_EQ (m.strips[8]->tab, "rack") << "the new channel opens on its first tab";
}
