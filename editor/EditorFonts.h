#pragma once

#include <juce_graphics/juce_graphics.h>

/** The one place where the panel makes its fonts: the platform's default
    sans-serif typeface at a pixel height, bold or plain. */
namespace EditorFonts
{
    /** A font of the given pixel height, bold or plain. */
    juce::Font make (float height, bool bold);
}
