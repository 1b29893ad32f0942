/*
 * Shared behaviour of the painted panel regions: a part takes the editor's layout, sizes itself to
 * the area it paints, and draws in panel coordinates by shifting its origin. Its texts go through
 * drawPanelText, so a PanelTextLog can record them.
 */
#include "PanelPart.h"

#include "EditorFonts.h"
#include "PanelFormulas.h"

PanelPart::PanelPart (const juce::String& name)
{
    setName (name);
    // Clicks pass through to whatever lies beneath.
    setInterceptsMouseClicks (false, false);
}

void PanelPart::paint (juce::Graphics& g)
{
    // With the part at (80, 40), a box at panel x 100 draws at local x 20.
    g.setOrigin (-getPosition());
    paintPart (g);
}

void PanelPart::layOut (const EditorLayout& newLayout)
{
    // Stored first, because areaToPaint reads the layout.
    layout = newLayout;
    fontScale = PanelFormulas::fontScale (layout.width);
    setBounds (areaToPaint());
    // setBounds may not repaint when the area is unchanged, but the scale or layout may still have
    // changed.
    repaint();
}

void PanelPart::drawText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> box,
                          juce::Justification justification, juce::Colour textColour)
{
    // The parent is logged as the painter, since the boxes are in its coordinates.
    drawPanelText (g, textLog, getParentComponent(), text, box, justification, textColour);
}

juce::Font PanelPart::scaledFont (float baseHeight, bool bold) const
{
    return EditorFonts::readable (baseHeight * fontScale, bold);
}
