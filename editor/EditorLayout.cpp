#include "EditorLayout.h"

#include "PanelFormulas.h"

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

    // The mode button never reaches up into the main sliders (their thumbs run under it).
    const int mainSliderBottom = l.mainSliderY + l.mainSliderHeight;
    l.modeButtonY = juce::jmax (l.upperKnobY - 26, mainSliderBottom);
    l.modeButtonHeight = juce::jmin (22, l.upperKnobY - 2 - l.modeButtonY);

    fitLowerPanel (l);
    return l;
}

void EditorLayout::fitLowerPanel (EditorLayout& l)
{
    // Under the footswitches, from the top: captions (18 px box 4 px below), sub-labels
    // (18 px, 24 px below), then on the left the record-length slider with its marks and
    // the ADSR or LATCH button with its caption, in the middle the ADSR knobs with their
    // letters; the footer row takes the bottom 16 px. On short panels the proportions
    // leave too little room, so the stack moves up just as far as it must.
    const int w = l.width;
    const int h = l.height;
    const int footswitchBottom = l.footswitchY + l.footswitchSize;
    l.footerTop = h - 16;
    l.envelopeLetterHeight = juce::roundToInt (16.0f * PanelFormulas::fontScale (w));
    l.recLengthY = footswitchBottom + 46;

    constexpr int marksBelowSlider = 36;     // slider 16, gap 4, marks 16
    constexpr int buttonAndCaption = 34;     // button 22, gap 2, caption 10
    l.modeRowY = juce::jmax (l.modeRowY, l.recLengthY + marksBelowSlider);

    // Sub-labels are drawn from 460 px wide, and only when the left stack fits under them.
    l.showSubLabels = w >= 460 && l.modeRowY + buttonAndCaption <= l.footerTop;

    // Without sub-labels the record-length slider may rise to the captions' foot.
    const int overflow = l.modeRowY + buttonAndCaption - l.footerTop;
    const int lift = juce::jlimit (0, l.showSubLabels ? 0 : 24, overflow);
    l.recLengthY -= lift;
    l.modeRowY -= lift;

    // The ADSR row keeps right of the record-length marks (they end 64 px right of the
    // REC footswitch's centre) and rises until its letters clear the footer row.
    const int recCentre = w / 5 - l.footswitchSize / 2 + l.footswitchSize / 2;
    l.adsrRowX = juce::jmax (l.adsrRowX, recCentre + 64);
    l.adsrRowY = juce::jmin (l.adsrRowY, l.footerTop - 2 - l.envelopeLetterHeight - l.adsrKnobSize);
}
