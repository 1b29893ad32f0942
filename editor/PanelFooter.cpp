#include "PanelFooter.h"

#include "EditorFonts.h"
#include "PanelColours.h"

using namespace PanelColours;

namespace
{
    // The corner screws span 4 to 18.5 px from the left edge and 22 to 36.5 px from the
    // right one (the resize corner lies right of it): the texts keep beyond them.
    constexpr int leftClearance = 22, rightClearance = 40;
}

PanelFooter::PanelFooter() : PanelPart ("footer") {}

juce::Rectangle<int> PanelFooter::areaToPaint() const
{
    return { 0, layout.footerTop, layout.width, 14 };
}

void PanelFooter::paintPart (juce::Graphics& g)
{
    const int w = layout.width;
    const int y = layout.footerTop;
    // The credits are decoration: they may be smaller than a readout.
    g.setFont (EditorFonts::make (8.0f * fontScale, false));
    drawText (g, "Z A D E R  A V E R I  |  R U V A D A D O D  v 0 . 2 . 2 0", { 0, y, w - 120, 14 },
              juce::Justification::centred, colour (creditsColourId));

    g.setFont (scaledFont (8.0f, false));
    // Status and channel texts keep clear of the corner screws and the resize corner.
    if (shown.status.isNotEmpty())
        drawText (g, shown.status, { leftClearance, y, 80, 14 }, juce::Justification::centredLeft,
                  colour (accentColourId));

    drawText (g, "CH:" + juce::String (shown.channels) + " BS:" + juce::String (shown.blockSize),
              { w - rightClearance - 78, y, 78, 14 }, juce::Justification::centredRight,
              colour (inputCaptionColourId));
}
