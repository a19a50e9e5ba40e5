#pragma once
// The new-soundcard prompt in the window's lower right corner: the message above "Abaikan" and
// "Gunakan". Its owner fills the message and the actions.
#include "app/MainComponent.h"

namespace vx
{

class MainComponent::Toast : public juce::Component
{
public:
    static constexpr int kWidth = 380, kHeight = 116;

    Toast();
    void paint (juce::Graphics&) override;
    void resized() override;

    juce::Label message;
    juce::TextButton btnUse { "Gunakan" }, btnIgnore { "Abaikan" }; // the same in both languages
};

} // namespace vx
