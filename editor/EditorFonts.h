#pragma once

#include <juce_graphics/juce_graphics.h>

/** The one place where the panel makes its fonts: the platform's default
    sans-serif typeface at a pixel height, bold or plain. */
namespace EditorFonts
{
    /** A font of the given pixel height, bold or plain. */
    juce::Font make (float height, bool bold);

    /** The smallest height a text that carries information is drawn at, in pixels. */
    constexpr float smallestReadableHeight = 8.0f;

    /** A font for a text that carries information: the given height, but never under smallestReadableHeight. */
    juce::Font readable (float height, bool bold);
}
