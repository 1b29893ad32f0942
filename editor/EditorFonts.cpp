/*
 * Makes the panel's fonts and raises readable text to the minimum height.
 */
#include "EditorFonts.h"

juce::Font EditorFonts::make (float height, bool bold)
{
    return juce::Font (height, bold ? juce::Font::bold : juce::Font::plain);
}

juce::Font EditorFonts::readable (float height, bool bold)
{
    return make (juce::jmax (smallestReadableHeight, height), bold);
}
