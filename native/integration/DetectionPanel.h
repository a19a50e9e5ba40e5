#pragma once
// The settings window's soundcard detection tab: one card per recognised device group of every
// device type, with what the system reports about it, the database's advice, a button that
// makes it the mixer's device and one that opens its maker's download page.
#include "integration/DeviceFacts.h"
#include "integration/SetupWindow.h"
#include "integration/SoundcardDatabase.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace vx
{

class DetectionPanel : public juce::Component
{
public:
    struct Card
    {
        const SoundcardInfo* info = nullptr;
        juce::String typeName;
        juce::StringArray inputs, outputs;
    };

    class CardView : public juce::Component
    {
    public:
        CardView (const Card& card, const DeviceFactsMap& facts, SetupContext& context);

        void paint (juce::Graphics&) override;
        void resized() override;

        // The text rows as painted.
        juce::String headerLine() const;
        juce::String driverLine() const;
        juce::String connectionLine() const;
        juce::String endpointLine() const;
        juce::String adviceLine() const;

        // "Gunakan": the device becomes the mixer's input and output.
        void use();

        Card card;
        SetupContext* ctx;
        DeviceFacts facts;
        juce::TextButton useButton, driverButton;
    };

    explicit DetectionPanel (SetupContext& context);

    // Finds the recognised devices now, starts the facts job and rebuilds the views.
    void scan();
    // One view per card and the hints, over the facts held now.
    void buildCards();
    // A facts result on the message thread.
    void takeFacts (DeviceFactsMap result);

    void paint (juce::Graphics&) override;
    void resized() override;

    // What the facts job runs on its own thread (the system's facts unless a test swaps it).
    static std::function<DeviceFactsMap()> factsReader;

    static constexpr int kCardHeight = 132;
    static constexpr int kHintHeight = 40;
    static constexpr int kGap = 8;

    SetupContext& ctx;
    std::vector<Card> cards;
    DeviceFactsMap facts;
    juce::Viewport viewport;
    juce::Component content;
    juce::TextButton rescanButton;
    juce::Label title;
    std::vector<std::unique_ptr<juce::Component>> views; // the content's children

private:
    void layoutContent();

    JUCE_DECLARE_NON_COPYABLE (DetectionPanel)
};

// The label of a database kind ("Audio Interface" ...); an unknown kind shows itself.
juce::String soundcardKindLabel (const juce::String& kind);

} // namespace vx
