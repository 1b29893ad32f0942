#include "EditorLayout.h"

int EditorLayout::scaled (float k, int x)
{
    return juce::roundToInt (k * (float) x);
}

EditorLayout EditorLayout::forSize (int w, int h)
{
    EditorLayout l;
    l.width = w;
    l.height = h;

    l.headerHeight = scaled (0.1133f, h);
    l.stripHeight = scaled (0.06f, h);
    l.panelTop = l.headerHeight + l.stripHeight;
    l.presetRowY = l.headerHeight + 5;

    l.mainSliderY = l.panelTop + scaled (0.0367f, h);
    l.mainSliderWidth = scaled (0.407f, w);
    l.mainSliderHeight = scaled (0.0533f, h);

    l.knobWidth = scaled (0.165f, w);
    l.knobMargin = scaled (0.048f, w);
    l.knobRowHeight = scaled (0.15f, h);
    l.knobHeight = scaled (0.82f, l.knobRowHeight);
    l.upperKnobY = l.panelTop + scaled (0.133f, h);
    l.lowerKnobY = l.upperKnobY + scaled (0.175f, h);
    l.donorGap = scaled (0.02f, w);

    const int sideColumn = l.knobWidth + l.knobMargin + l.donorGap;
    l.donorArea = { sideColumn, l.upperKnobY, w - 2 * sideColumn,
                    l.lowerKnobY + l.knobRowHeight - l.upperKnobY };

    l.slotButtonWidth = scaled (0.067f, w);
    l.slotButtonGap = scaled (0.015f, w);
    l.slotRowX = l.donorArea.getX() + l.donorArea.getWidth() / 2
               - (3 * l.slotButtonWidth + 2 * l.slotButtonGap) / 2;
    l.slotRowY = l.lowerKnobY + l.knobRowHeight + 4;

    l.footswitchSize = juce::roundToInt (juce::jmin (0.118f * (float) h, 0.13f * (float) w));
    l.footswitchY = l.lowerKnobY + l.knobRowHeight + scaled (0.03f, h);

    l.adsrKnobSize = scaled (0.075f, w);
    l.adsrKnobGap = scaled (0.022f, w);
    l.adsrRowWidth = 4 * l.adsrKnobSize + 3 * l.adsrKnobGap;
    l.adsrRowX = (w - l.adsrRowWidth) / 2;
    l.adsrRowY = l.footswitchY + l.footswitchSize + 74;
    l.modeRowY = l.footswitchY + l.footswitchSize + l.adsrKnobSize / 2 + 63;
    return l;
}
