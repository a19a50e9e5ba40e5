// The console's secondary windows: each tool window once, brought to the front when asked again,
// fresh after closing; the preferences' callbacks; the routing window's limits; the set-up dialog
// at the asked tab; everything closed with the console.
#include "app/AppFixture.h"
#include "integration/SetupWindow.h"
#include "panels/PrefsPanel.h"
#include "panels/RoutingView.h"
#include "support/MessagePump.h"
#include "ui/Mouse.h"
#include "ui/Palette.h"

using namespace vx;
using vxtest::AppTest;

TEST_F (AppTest, EachToolWindowOpensOnceAndFreshAfterClosing)
{
    auto& m = start();
    m.btnPlayer.onClick();
    ASSERT_NE (m.playerWindow, nullptr);
    auto* first = m.playerWindow.get();
    auto* content = first->getContentComponent();
    m.btnPlayer.onClick();
    EXPECT_EQ (m.playerWindow.get(), first) << "asked again: the same window";
    EXPECT_EQ (m.playerWindow->getContentComponent(), content);
    EXPECT_EQ (m.playerWindow->getName(), "Player & Retrospective Record");
    EXPECT_FALSE (m.playerWindow->isResizable());

    m.openTool (1);
    ASSERT_NE (m.diagWindow, nullptr);
    EXPECT_TRUE (m.diagWindow->isResizable());
    EXPECT_EQ (m.diagWindow->getName(), "Diagnostik audio");
    m.btnRemote.onClick();
    EXPECT_NE (m.remoteWindow, nullptr);
    m.openTool (4);
    m.openTool (-1);

    // Closed by its button, the preferences come back as a new panel with their callbacks.
    m.openTool (3);
    ASSERT_NE (m.prefsWindow, nullptr);
    auto* prefs = dynamic_cast<PrefsPanel*> (m.prefsWindow->getContentComponent());
    ASSERT_NE (prefs, nullptr);
    m.prefsWindow->closeButtonPressed();
    ASSERT_TRUE (vxtest::pumpUntil ([&] { return m.prefsWindow == nullptr; }, 2000));
    m.openTool (3);
    prefs = dynamic_cast<PrefsPanel*> (m.prefsWindow->getContentComponent());
    ASSERT_NE (prefs, nullptr);
    EXPECT_TRUE (prefs->onThemeChanged && prefs->onLanguageChanged && prefs->onNamesChanged);

    // A language change rewrites the top bar's tooltips at once and asks for a restart.
    const auto tooltip = m.btnKeyUp.getTooltip();
    prefs->langBox.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_NE (m.btnKeyUp.getTooltip(), tooltip);
    EXPECT_EQ (m.lblStatus.getText(), "Language changed. Quit and reopen the app so every text switches.");
    EXPECT_EQ (m.lblStatus.findColour (juce::Label::textColourId), Col::cyan);

    // The console closes its windows before it goes.
    main.reset();
}

TEST_F (AppTest, TheDiagnosticsLabelAndRoutingOpenTheirWindows)
{
    auto& m = start();
    const vxtest::MouseDriver onDiag (m.lblDiag);
    m.mouseDown (onDiag.event ({ 4.0f, 4.0f }));
    EXPECT_NE (m.diagWindow, nullptr);

    m.btnRouting.onClick();
    ASSERT_NE (m.routingWindow, nullptr);
    EXPECT_TRUE (m.routingWindow->isResizable());
    auto* limits = m.routingWindow->getConstrainer();
    ASSERT_NE (limits, nullptr);
    EXPECT_EQ (limits->getMinimumWidth(), 700);
    EXPECT_EQ (limits->getMinimumHeight(), 400);
    m.routingWindow->setBoundsConstrained ({ 0, 0, 300, 200 });
    EXPECT_EQ (m.routingWindow->getWidth(), 700);
    EXPECT_EQ (m.routingWindow->getHeight(), 400);

    // A cable made in the view resyncs the strips.
    auto* panel = dynamic_cast<RoutingPanel*> (m.routingWindow->getContentComponent());
    ASSERT_NE (panel, nullptr);
    auto& view = panel->view;
    view.connect (view.find (RoutingView::JackKind::ChannelMain, 0), view.find (RoutingView::JackKind::MixIn, 0));
    EXPECT_TRUE (m.engine.channel (0).params.on (ch::outMaster));
}

TEST_F (AppTest, TheSetUpDialogOpensAtTheAskedTab)
{
    auto& m = start();
    m.btnSoundcard.onClick();
    ASSERT_NE (m.setupDialog, nullptr);
    EXPECT_EQ (m.setupDialog->getName(), "SOUNDCARD & DRIVER");
    auto* setup = dynamic_cast<SetupWindow*> (m.setupDialog->getContentComponent());
    ASSERT_NE (setup, nullptr);
    EXPECT_EQ (setup->getCurrentTabIndex(), 0);
    ASSERT_NE (m.setupContext, nullptr);
    EXPECT_EQ (m.setupContext->deviceManager, &m.deviceManager);
    ASSERT_NE (m.setupContext->soundcards, nullptr);
    EXPECT_EQ (m.setupContext->soundcards->size(), 71u) << "the detection tab gets the built-in database";

    m.openSettings (3);
    setup = dynamic_cast<SetupWindow*> (m.setupDialog->getContentComponent());
    ASSERT_NE (setup, nullptr);
    EXPECT_EQ (setup->getCurrentTabIndex(), 3);
    main.reset(); // closes the dialog that refers into it
    vxtest::pumpFor (100);
}
