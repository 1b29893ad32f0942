/*
 * Keeps one text per kind of notice in a named value set, joins all the texts into the label, and
 * hides the bar while none is set. The button on the right calls whatever function the owner
 * passed in.
 */
#include "NoticeBar.h"

NoticeBar::NoticeBar (std::function<void()> openSettings)
{
    setOpaque (true);
    message.setColour (juce::Label::textColourId, juce::Colours::black);
    message.setMinimumHorizontalScale (0.7f);
    settingsButton.onClick = std::move (openSettings);

    addAndMakeVisible (message);
    addAndMakeVisible (settingsButton);
}

void NoticeBar::setNotice (const juce::String& kind, const juce::String& text)
{
    if (text.isEmpty())
        notices.remove (kind);
    else
        notices.set (kind, text);

    juce::StringArray lines;

    for (const auto& notice : notices)
        lines.add (notice.value.toString());

    message.setText (lines.joinIntoString ("  "), juce::dontSendNotification);
    setVisible (! notices.isEmpty());
}

void NoticeBar::paint (juce::Graphics& g)
{
    auto r = getLocalBounds();

    g.setColour (juce::Colours::darkgoldenrod);
    g.fillRect (r.removeFromTop (1));

    g.setColour (juce::Colours::lightgoldenrodyellow);
    g.fillRect (r);
}

void NoticeBar::resized()
{
    auto r = getLocalBounds().reduced (5);

    // Seventy pixels on the right go to the button, inside a five-pixel margin, and the label gets
    // the rest.
    settingsButton.setBounds (r.removeFromRight (70));
    message.setBounds (r);
}
