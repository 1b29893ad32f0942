#pragma once

#include <juce_graphics/juce_graphics.h>

/** Fills a disc of this radius around (x, y) in the context's current colour or
    gradient; the knobs and the footswitches are built from such discs. */
inline void fillDisc (juce::Graphics& g, float x, float y, float radius)
{
    g.fillEllipse (x - radius, y - radius, 2.0f * radius, 2.0f * radius);
}
