#pragma once

#include <juce_graphics/juce_graphics.h>

/** Fills a disc of this radius around (x, y) in the context's current colour or
    gradient; the knobs and the footswitches are built from such discs. */
inline void fillDisc (juce::Graphics& g, float x, float y, float radius)
{
    g.fillEllipse (x - radius, y - radius, 2.0f * radius, 2.0f * radius);
}

/** A raised disc, as knob bodies and footswitch rings are: its drop shadow shifted
    by shadowOffset, then the disc itself in the body gradient. */
inline void fillRaisedDisc (juce::Graphics& g, float x, float y, float radius, juce::Colour shadow,
                            juce::Point<float> shadowOffset, const juce::ColourGradient& body)
{
    g.setColour (shadow);
    fillDisc (g, x + shadowOffset.x, y + shadowOffset.y, radius);
    g.setGradientFill (body);
    fillDisc (g, x, y, radius);
}
