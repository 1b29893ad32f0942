#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A round stomp switch with a status lamp; a click toggles it. Draws only, in the
    PanelColours its look-and-feel holds (QuillvaneLookAndFeel). */
class FootswitchButton : public juce::Button
{
public:
    explicit FootswitchButton (const juce::String& name);
    ~FootswitchButton() override;

    /** Draws glow, body, cap, highlight, rim and lamp from the toggle and down states. */
    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FootswitchButton)
};
