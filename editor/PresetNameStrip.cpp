/*
 * Paints the preset's name and its modified mark into a box under the header, shortening the name
 * so the mark keeps its room.
 */
#include "PresetNameStrip.h"

#include "PanelColours.h"
#include "PanelFormulas.h"

PresetNameStrip::PresetNameStrip() : PanelPart ("preset name") {}

juce::Rectangle<int> PresetNameStrip::nameBox() const
{
    // The box starts 52 px in and 5 px below the header, and is 160 px narrower than the panel: at
    // a width of 540 it is 380 wide.
    return { 52, layout.headerHeight + 5, layout.width - 160, 26 };
}

void PresetNameStrip::paintPart (juce::Graphics& g)
{
    const auto box = nameBox();
    const auto font = scaledFont (12.0f, true);
    const juce::String mark (shown.modified ? " *" : "");

    // The name yields to the mark: it is shortened so that both fit.
    const float room = (float) box.getWidth() - font.getStringWidthFloat (mark);
    g.setFont (font);
    drawText (g, PanelFormulas::shortenedToFit (shown.name, font, room) + mark, box, juce::Justification::centred,
              colour (PanelColours::accentColourId));
}
