/*
 * Styles, draws and lays out a small prompt with a message and two buttons. The constructor sets
 * up the children once, paint draws the rounded card behind them, and resized splits the space;
 * the buttons' actions are left to the owner.
 */
#include "app/Toast.h"

#include "ui/Look.h"
#include "ui/Palette.h"

namespace vx
{

MainComponent::Toast::Toast()
{
    message.setFont (sans (13.0f));
    message.setColour (juce::Label::textColourId, Col::text);
    message.setJustificationType (juce::Justification::centredLeft);
    btnUse.setColour (juce::TextButton::buttonColourId, juce::Colour (0xffd98800));
    btnUse.setColour (juce::TextButton::textColourOffId, juce::Colour (0xff1a1000));
    btnUse.setColour (juce::TextButton::textColourOnId, juce::Colour (0xff1a1000));
    for (auto* c : std::initializer_list<juce::Component*> { &message, &btnUse, &btnIgnore })
        addAndMakeVisible (*c);
}

void MainComponent::Toast::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat();
    g.setColour (juce::Colour (0xff1b1f27));
    g.fillRoundedRectangle (area, 10.0f);
    g.setColour (juce::Colour (0xff3a4250));
    // The inset of half a pixel centres the one-pixel outline inside the bounds, so its outer edge
    // is not clipped.
    g.drawRoundedRectangle (area.getX() + 0.5f, area.getY() + 0.5f, juce::jmax (0.0f, area.getWidth() - 1.0f),
                            juce::jmax (0.0f, area.getHeight() - 1.0f), 10.0f, 1.0f);
}

void MainComponent::Toast::resized()
{
    auto content = getLocalBounds().reduced (12);
    // Space is cut from the bottom and then from the right, and the message gets the rest. At 380
    // by 116 the message is 356 by 66. The minimums keep sizes from going negative when the toast
    // is tiny.
    auto row = content.removeFromBottom (juce::jmin (26, content.getHeight()));
    btnUse.setBounds (row.removeFromRight (juce::jmin (90, row.getWidth())));
    row.removeFromRight (juce::jmin (6, row.getWidth()));
    btnIgnore.setBounds (row.removeFromRight (juce::jmin (80, row.getWidth())));
    message.setBounds (content);
}

} // namespace vx
