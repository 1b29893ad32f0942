#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

/** One text as the panel paints it. */
struct PanelText
{
    juce::String text;
    juce::Font font;
    juce::Rectangle<int> box;                 // in the painter's coordinates
    juce::Justification justification { juce::Justification::centred };
    juce::Colour colour;
    const void* painter = nullptr;            // the component whose coordinates the box is in: a knob,
                                              // or the editor (for the donor display's texts too)
};

/** Collects the panel's texts while it paints, for checks of what a user can
    read. Painting never needs one: without a log, drawPanelText just draws. */
struct PanelTextLog
{
    std::vector<PanelText> texts;
    bool rasterise = true;   // false: only note the texts, for fast layout checks
};

/** Draws one line of text into its box with an ellipsis when too wide, in its
    own colour and the context's current font; notes it in the log when one is given. */
void drawPanelText (juce::Graphics& g, PanelTextLog* log, const void* painter, const juce::String& text,
                    juce::Rectangle<int> box, juce::Justification justification, juce::Colour colour);
