/*
 * The single place where panel texts are drawn, so that a log can catch every one of them as it is
 * drawn.
 */
#include "PanelTextLog.h"

void drawPanelText (juce::Graphics& g, PanelTextLog* log, const void* painter, const juce::String& text,
                    juce::Rectangle<int> box, juce::Justification justification, juce::Colour colour)
{
    if (log != nullptr)
    {
        log->texts.push_back ({ text, g.getCurrentFont(), box, justification, colour, painter });
        // When rasterising is off, the text is only recorded and never drawn.
        if (! log->rasterise)
            return;
    }

    g.setColour (colour);
    // The final true makes the framework shorten an overlong text with an ellipsis.
    g.drawText (text, box, justification, true);
}
