/*
 * Draws the console panel that starts and stops the WebRemote server and shows how a phone can
 * join it. A click goes through switched() or makeNewPin(), which change the server and the saved
 * preferences and then call refresh(). refresh() takes a new one-time key while the server runs,
 * rebuilds the login address and QR code from it, and ends in updateInfo(), which rewrites the
 * text alone. A one-second timer keeps the device count current and renews the key after
 * kRenewTicks ticks.
 */
#include "integration/RemotePanel.h"

#include "session/Prefs.h"
#include "session/SecureRandom.h"
#include "ui/Look.h"
#include "ui/Palette.h"

#include <qrcodegen.hpp>

namespace vx
{

// Defined here because the header only forward-declares QrCode, and the unique_ptr needs the
// complete type to delete it.
QrView::QrView() = default;
QrView::~QrView() = default;

void QrView::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::white);
    if (code == nullptr)
        return;
    // A quiet zone of two modules on every side.
    const int n = code->getSize();
    // The shorter side is shared by n modules plus two quiet ones at either end: 33 modules in a
    // 230 pixel square give 230 / 37, about 6.2 pixels each.
    const float cell = (float) juce::jmin (getWidth(), getHeight()) / (float) (n + 4);
    g.setColour (juce::Colours::black);
    // Dark modules are drawn 0.3 pixel larger than their cell, so neighbours overlap and no pale
    // hairline shows where an edge falls between two pixels.
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            if (code->getModule (x, y))
                g.fillRect ((float) (x + 2) * cell, (float) (y + 2) * cell, cell + 0.3f, cell + 0.3f);
}

RemotePanel::RemotePanel (WebRemote& r) : remote (r)
{
    title.setText ("WEB REMOTE", juce::dontSendNotification);
    title.setFont (mono (12.0f, true));
    title.setColour (juce::Label::textColourId, Col::accent);
    title.setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (title);

    info.setFont (mono (11.0f));
    info.setColour (juce::Label::textColourId, Col::text);
    info.setJustificationType (juce::Justification::topLeft);
    addAndMakeVisible (info);

    onOff.setClickingTogglesState (true);
    onOff.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff1c9b52));
    // The server may already be running when the panel is made, so the button takes its state from
    // the server.
    onOff.setToggleState (remote.isRunning(), juce::dontSendNotification);
    onOff.onClick = [this] { switched(); };
    addAndMakeVisible (onOff);
    newPin.onClick = [this] { makeNewPin(); };
    addAndMakeVisible (newPin);
    addChildComponent (qr);

    setSize (520, 340);
    refresh();
    startTimer (1000);
}

RemotePanel::~RemotePanel() = default;

// The button has flipped before onClick runs, so its state here is the wanted one. A failed start
// flips it back without a notification, and startFailed makes updateInfo() show the port message.
void RemotePanel::switched()
{
    auto& prefs = Prefs::get();
    if (onOff.getToggleState())
    {
        startFailed = ! remote.start (prefs.remotePort, prefs.remotePin);
        if (startFailed)
            onOff.setToggleState (false, juce::dontSendNotification);
    }
    else
    {
        remote.stop();
    }
    // Stores what the server really does, so a failed start is saved as off.
    prefs.remoteOn = remote.isRunning();
    prefs.save();
    refresh();
}

void RemotePanel::makeNewPin()
{
    // From the system's cryptographic source: a PIN is a password.
    const auto pin = newRemotePin();
    auto& prefs = Prefs::get();
    prefs.remotePin = pin;
    prefs.save();
    remote.replacePin (pin); // every phone logs in again
    refresh();
}

void RemotePanel::refresh()
{
    // Counting restarts with the new key, so a refresh that comes from a click also gets the full
    // 110 ticks.
    ticks = 0;
    const bool running = remote.isRunning();
    const juce::String text = running ? "WEB REMOTE ON" : "WEB REMOTE OFF";
    if (onOff.getButtonText() != text)
        onOff.setButtonText (text);
    qr.setVisible (running);

    loginAddress.clear();
    if (running)
    {
        const auto key = remote.newQrKey(); // the previous key stops working at once
        if (key.isNotEmpty())
            loginAddress = "http://" + WebRemote::localAddress() + ":" + juce::String (remote.port) + "/?k=" + key;
        try
        {
            // An empty key leaves the address empty; the code is then null and QrView paints a
            // plain white square.
            qr.code = loginAddress.isEmpty()
                          ? nullptr
                          : std::make_unique<qrcodegen::QrCode> (
                              qrcodegen::QrCode::encodeText (loginAddress.toRawUTF8(), qrcodegen::QrCode::Ecc::MEDIUM));
        }
        catch (const std::exception&)
        {
            qr.code = nullptr; // too long to encode: the address and PIN still work
        }
        qr.repaint();
    }
    updateInfo();
}

void RemotePanel::updateInfo()
{
    const bool en = currentLanguage() == 1;
    const auto& prefs = Prefs::get();
    juce::String text;
    if (remote.isRunning())
    {
        size_t connected = 0;
        {
            // The lock covers reading the size alone; the text is built from the copy after it is
            // released.
            const juce::ScopedLock sl (remote.lock);
            connected = remote.tokens.size();
        }
        text << (en ? "Open on your phone (same WiFi network):\n\n" : "Buka di HP (jaringan WiFi yang sama):\n\n")
             << "http://" << WebRemote::localAddress() << ":" << remote.port << "\n\nPIN: " << prefs.remotePin << "\n\n"
             << (en ? "Or scan the QR code (valid 2 minutes, once).\n\n"
                    : "Atau scan QR code (berlaku 2 menit, sekali pakai).\n\n")
             << (en ? "Connected devices: " : "Perangkat terhubung: ") << (int) connected
             << (en ? "\n\nControls: fader + mute + solo of every channel, master, scenes, ON AIR, REC, PANIC, KEY, Retro, sample pads."
                    : "\n\nKontrol: fader + mute + solo semua channel, master, scene, ON AIR, REC, PANIC, KEY, Retro, sample pads.");
    }
    else
    {
        if (startFailed)
            text << "Port " << prefs.remotePort << (en ? " is in use by another app.\n\n" : " sedang dipakai aplikasi lain.\n\n");
        text << (en ? "Web Remote is OFF. Switch on to control the mixer from a phone / tablet browser."
                    : "Web Remote MATI. Nyalakan untuk mengontrol mixer dari HP / tablet lewat browser.");
    }
    info.setText (text, juce::dontSendNotification);
}

// Ticks 1 to 109 update the text; the 110th renews the key, about 10 seconds before the two
// minutes named in the text run out.
void RemotePanel::timerCallback()
{
    if (++ticks < kRenewTicks)
        updateInfo();
    else
        refresh();
}

void RemotePanel::paint (juce::Graphics& g)
{
    g.fillAll (Col::panel);
}

void RemotePanel::resized()
{
    auto area = getLocalBounds().reduced (14, 12);
    title.setBounds (area.removeFromTop (22));
    auto row = area.removeFromTop (30).reduced (0, 2);
    onOff.setBounds (row.removeFromLeft (juce::jmin (150, row.getWidth())));
    row.removeFromLeft (8);
    newPin.setBounds (row.removeFromLeft (juce::jmin (120, row.getWidth())));
    area.removeFromTop (8);
    // At 520 by 340 there are 256 pixels of height left here for the fixed 230 pixel square, and
    // the text keeps 492 - 230 - 12 = 250 pixels of width.
    qr.setBounds (area.removeFromRight (230).withHeight (230));
    area.removeFromRight (12);
    info.setBounds (area);
}

} // namespace vx
