#pragma once
// The web remote inside the console: switch the server on and off, make a new PIN, and show the
// address and a QR code that logs a phone in once without the PIN. The code's one-time key is
// renewed every 110 s, before the server lets it expire.
#include "integration/WebRemote.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace qrcodegen
{
class QrCode;
}

namespace vx
{

class QrView : public juce::Component
{
public:
    QrView();
    ~QrView() override;
    void paint (juce::Graphics&) override;

    std::unique_ptr<qrcodegen::QrCode> code;
};

class RemotePanel : public juce::Component, private juce::Timer
{
public:
    static constexpr int kRenewTicks = 110;

    explicit RemotePanel (WebRemote& remote);
    ~RemotePanel() override;

    void refresh();
    void updateInfo();
    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    // The address the QR code holds, or empty while the server is off.
    juce::String loginAddress;

    WebRemote& remote;
    juce::Label title, info;
    juce::TextButton onOff, newPin { "PIN BARU" };
    QrView qr;
    int ticks = 0;
    bool startFailed = false;

private:
    void switched();
    void makeNewPin();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RemotePanel)
};

} // namespace vx
