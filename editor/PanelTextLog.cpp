#include "PanelTextLog.h"

juce::Rectangle<float> PanelText::inkBounds() const
{
    const auto b = box.toFloat();
    const float width = font.getStringWidthFloat (text);
    const float height = font.getHeight();

    float x = b.getX() + 0.5f * (b.getWidth() - width);
    if (justification.testFlags (juce::Justification::left))
        x = b.getX();
    else if (justification.testFlags (juce::Justification::right))
        x = b.getRight() - width;

    return { x, b.getCentreY() - 0.5f * height, width, height };
}

bool PanelText::fitsItsBox() const
{
    return font.getStringWidthFloat (text) <= (float) box.getWidth();
}

void drawPanelText (juce::Graphics& g, PanelTextLog* log, const void* painter, const juce::String& text,
                    juce::Rectangle<int> box, juce::Justification justification, juce::Colour colour)
{
    if (log != nullptr)
    {
        log->texts.push_back ({ text, g.getCurrentFont(), box, justification, colour, painter });
        if (! log->rasterise)
            return;
    }

    g.setColour (colour);
    g.drawText (text, box, justification, true);
}
