#include "EditorFonts.h"

juce::Font EditorFonts::make (float height, bool bold)
{
    return juce::Font (height, bold ? juce::Font::bold : juce::Font::plain);
}
