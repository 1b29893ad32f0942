#include "PluginEditor.h"

void PluginEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff0d0d0d));
}
