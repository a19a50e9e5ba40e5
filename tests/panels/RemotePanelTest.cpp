// The web-remote panel on the real server over loopback: switching on and off (also with the port
// taken), a new PIN that logs every phone out, the QR code's address and its key's renewal.
#include "console/ChannelStripFixture.h"
#include "integration/RemotePanel.h"
#include "panels/ToolWindow.h"
#include "session/Prefs.h"
#include "support/MessagePump.h"
#include "webremote/HttpClient.h"

#include <qrcodegen.hpp>

using namespace vx;

namespace
{
// Gives each test a stopped server, a known PIN and a port that was free a moment ago. Panels hold
// the server by reference and are local to the tests, so they are gone before it is.
struct RemotePanelTest : ::testing::Test
{
    vxtest::TempHome home;
    VelmoLook look;
    WebRemote remote;
    Prefs saved;
    int port = 0;

    RemotePanelTest()
    {
        saved.loadFromVar (Prefs::get().toVar());
        juce::LookAndFeel::setDefaultLookAndFeel (&look);
        auto& prefs = Prefs::get();
        prefs.remotePin = "482913";
        // A free port of this machine's loopback.
        juce::StreamingSocket probe;
        // Port 0 lets the system pick a free port, which getBoundPort then reads back. The probe
        // has to be closed before the server can listen there.
        probe.createListener (0, "127.0.0.1");
        prefs.remotePort = probe.getBoundPort();
        port = prefs.remotePort;
        probe.close();
    }
    ~RemotePanelTest() override
    {
        // The server stops first, while the preferences of the test are still in place.
        remote.stop();
        Prefs::get().loadFromVar (saved.toVar());
        Prefs::get().lang = saved.lang;
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }
    // A reply without a token gives an empty string, so a refused login shows up as an empty
    // token.
    static juce::String tokenOf (const vxtest::Reply& r)
    {
        return juce::JSON::parse (juce::String (r.body))["token"].toString();
    }
    // The one-time key inside the panel's QR address.
    static std::string keyOf (const RemotePanel& p)
    {
        // JUCE returns the whole string when the mark is absent, so this is a key only while the
        // address carries one.
        return p.loginAddress.fromLastOccurrenceOf ("?k=", false, false).toStdString();
    }
};
} // namespace

TEST_F (RemotePanelTest, ATakenPortSnapsTheButtonBackAndSaysSo)
{
    // Language 1 selects the English texts compared here; the PIN test below reads the Indonesian
    // ones.
    Prefs::get().lang = 1;
    juce::StreamingSocket holder;
    // An empty address listens on every interface, so the server finds the port taken whichever
    // one it binds.
    ASSERT_TRUE (holder.createListener (port, {}));
    RemotePanel p (remote);
    EXPECT_FALSE (p.onOff.getToggleState());
    EXPECT_EQ (p.onOff.getButtonText(), "WEB REMOTE OFF");

    // A real click flips the button before it calls onClick. Flipping it silently and calling the
    // handler by hand does the same and runs the handler exactly once.
    p.onOff.setToggleState (true, juce::dontSendNotification);
    p.onOff.onClick();
    EXPECT_FALSE (p.onOff.getToggleState());
    EXPECT_FALSE (remote.isRunning());
    EXPECT_FALSE (Prefs::get().remoteOn);
    EXPECT_TRUE (p.info.getText().startsWith ("Port " + juce::String (port) + " is in use by another app.\n\nWeb Remote is OFF."));

    // Freed, the port takes the server; the note goes with the next stop.
    holder.close();
    p.onOff.setToggleState (true, juce::dontSendNotification);
    p.onOff.onClick();
    EXPECT_TRUE (remote.isRunning());
    EXPECT_TRUE (Prefs::get().remoteOn);
    EXPECT_EQ (p.onOff.getButtonText(), "WEB REMOTE ON");
    EXPECT_TRUE (p.info.getText().startsWith ("Open on your phone (same WiFi network):\n\nhttp://"));
    EXPECT_TRUE (p.info.getText().contains ("PIN: 482913"));
    EXPECT_TRUE (p.qr.isVisible());
    p.onOff.setToggleState (false, juce::dontSendNotification);
    p.onOff.onClick();
    EXPECT_FALSE (Prefs::get().remoteOn);
    // The text now begins with the OFF line itself: the note about the taken port is no longer in
    // front of it.
    EXPECT_TRUE (p.info.getText().startsWith ("Web Remote is OFF."));
    EXPECT_FALSE (p.qr.isVisible());
}

TEST_F (RemotePanelTest, ANewPinLogsEveryPhoneOut)
{
    ASSERT_TRUE (remote.start (port, Prefs::get().remotePin, "127.0.0.1"));
    RemotePanel p (remote);
    // Separate loopback addresses stand in for separate phones, and each login gets a token of its
    // own.
    const auto a = tokenOf (vxtest::get (port, "/api/login?pin=482913", "127.0.0.31"));
    const auto b = tokenOf (vxtest::get (port, "/api/login?pin=482913", "127.0.0.32"));
    ASSERT_TRUE (a.isNotEmpty() && b.isNotEmpty());
    p.updateInfo();
    EXPECT_TRUE (p.info.getText().contains ("Perangkat terhubung: 2"));

    p.newPin.onClick();
    const auto pin = Prefs::get().remotePin;
    EXPECT_EQ (pin.length(), 6);
    // The range keeps the PIN at six digits without a leading zero, so its number and its text
    // agree.
    EXPECT_GE (pin.getIntValue(), 100000);
    EXPECT_LE (pin.getIntValue(), 999998);
    EXPECT_TRUE (Prefs::file().loadFileAsString().contains (pin)) << "saved";
    // Both old tokens have to be refused, not just the latest one.
    for (const auto& t : { a, b })
        EXPECT_EQ (vxtest::get (port, "/api/state?t=" + t.toStdString(), "127.0.0.33").status, 401);
    EXPECT_TRUE (p.info.getText().contains ("Perangkat terhubung: 0"));
    // The running server itself takes the new PIN, without a restart by the test.
    EXPECT_EQ (vxtest::get (port, "/api/login?pin=" + pin.toStdString(), "127.0.0.34").status, 200);
}

TEST_F (RemotePanelTest, TheQrCodeHoldsTheLoginAddressAndItsKeyIsRenewed)
{
    // Started before the panel is made, so that the panel has a login address with a key from the
    // beginning.
    ASSERT_TRUE (remote.start (port, Prefs::get().remotePin, "127.0.0.1"));
    RemotePanel p (remote);
    const auto prefix = "http://" + WebRemote::localAddress() + ":" + juce::String (port) + "/?k=";
    ASSERT_TRUE (p.loginAddress.startsWith (prefix)) << p.loginAddress;
    ASSERT_NE (p.qr.code, nullptr);
    // The encoder gives the same modules for the same text and correction level, so the panel's
    // code can be compared cell by cell. The sizes are checked first, as the loops run over the
    // expected one.
    const auto expected = qrcodegen::QrCode::encodeText (p.loginAddress.toRawUTF8(), qrcodegen::QrCode::Ecc::MEDIUM);
    ASSERT_EQ (p.qr.code->getSize(), expected.getSize());
    for (int y = 0; y < expected.getSize(); ++y)
        for (int x = 0; x < expected.getSize(); ++x)
            ASSERT_EQ (p.qr.code->getModule (x, y), expected.getModule (x, y));

    // The drawing: white quiet zone, the code's modules in black at their cells.
    p.setBounds (0, 0, 520, 340);
    EXPECT_EQ (p.qr.getBounds(), juce::Rectangle<int> (276, 72, 230, 230));
    const auto image = p.qr.createComponentSnapshot (p.qr.getLocalBounds(), true, 1.0f);
    // Two quiet cells on each side add four to the code's size. For a 29-module code a cell is 230
    // / 33 = 6.97 pixels, so 2.5 cells is pixel 17, the middle of the first module, while pixel 2
    // lies in the white border.
    const float cell = 230.0f / (float) (expected.getSize() + 4);
    EXPECT_EQ (image.getPixelAt (2, 2), juce::Colours::white);
    EXPECT_EQ (image.getPixelAt ((int) (2.5f * cell), (int) (2.5f * cell)), juce::Colours::black) << "finder corner";

    // 109 ticks keep the key; the 110th renews it, and the old one is refused.
    const auto first = keyOf (p);
    // The ticks are called by hand and no messages are pumped in between, so the panel's own timer
    // cannot add to the count.
    for (int i = 0; i < RemotePanel::kRenewTicks - 1; ++i)
        p.timerCallback();
    EXPECT_EQ (keyOf (p), first);
    p.timerCallback();
    const auto second = keyOf (p);
    EXPECT_NE (second, first);
    EXPECT_EQ (vxtest::get (port, "/api/login?k=" + first, "127.0.0.41").status, 403);
    // The order matters: this login uses the key up, so the same request after it is refused even
    // from another address.
    EXPECT_EQ (vxtest::get (port, "/api/login?k=" + second, "127.0.0.42").status, 200);
    EXPECT_EQ (vxtest::get (port, "/api/login?k=" + second, "127.0.0.43").status, 403) << "once";
}

TEST_F (RemotePanelTest, RealRunClicksAndTheAddressInABrowser)
{
    auto* p = new RemotePanel (remote);
    ToolWindow window ("Web Remote", p, [] {}, false);
    vxtest::pumpMessages();
    vxtest::PeerMouse mouse (window);
    mouse.click (mouse.centreOf (p->onOff));
    ASSERT_TRUE (remote.isRunning());
    p->repaint();
    vxtest::pumpMessages();
    vxtest::savePng (p->createComponentSnapshot (p->getLocalBounds(), true, 1.0f), "remote-panel.png");

    // The QR address in headless Chromium: the first opening logs in and shows the console, a
    // second opening of the same address finds the key used and asks for the PIN.
    juce::File chromium ("/usr/bin/chromium");
    if (! chromium.existsAsFile())
        GTEST_SKIP() << "Chromium is not installed";
    // Only the host changes, to reach the server over loopback; the port and the one-time key stay
    // as they are in the QR code.
    const auto local = p->loginAddress.replace ("http://" + WebRemote::localAddress() + ":", "http://127.0.0.1:");
    const auto open = [&] {
        juce::ChildProcess browser;
        // The virtual time budget lets the page's scripts run before the DOM is printed. The
        // profile lies in the temporary home and is shared by both openings.
        const juce::StringArray args { chromium.getFullPathName(), "--headless=new", "--no-sandbox", "--disable-gpu",
                                       "--user-data-dir=" + home.root.getChildFile ("chromium").getFullPathName(),
                                       "--virtual-time-budget=4000", "--dump-dom", local };
        if (! browser.start (args, juce::ChildProcess::wantStdOut))
            return juce::String();
        // Reading blocks until the browser closes its output, so the wait after it only covers the
        // exit. A browser that did not start gives an empty string, which fails the first check
        // below.
        const auto dom = browser.readAllProcessOutput();
        browser.waitForProcessToFinish (30000);
        return dom;
    };
    const auto first = open();
    ASSERT_TRUE (first.contains ("id=\"app\"")) << first.substring (0, 400);
    // The login box is in the page either way; its "hide" class is what tells a logged-in page
    // from one that asks for the PIN.
    EXPECT_TRUE (first.contains ("<div id=\"login\" class=\"hide\">")) << "logged in with the key";
    const auto second = open();
    EXPECT_FALSE (second.contains ("<div id=\"login\" class=\"hide\">")) << "the used key shows the login";
}
