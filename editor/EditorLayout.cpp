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

    keepTheSlotRowClear (l);
    fitLowerPanel (l);
    placeControls (l);
    return l;
}

void EditorLayout::keepTheSlotRowClear (EditorLayout& l)
{
    // The slot lights stand between the donor display and the slot buttons: the row keeps
    // far enough below the display's rim and shadow for them. The footswitches keep below
    // the row (their glow would show under it), with the rule in the gap; where that leaves
    // less room than their size, they shrink from the top so nothing under them moves.
    l.slotRowY = l.donorArea.getBottom() + 8;
    const int slotRowBottom = l.slotRowY + slotButtonHeight;
    const int footswitchBottom = l.footswitchY + l.footswitchSize;
    l.footswitchY = juce::jmax (l.footswitchY, slotRowBottom + 3);
    l.footswitchSize = footswitchBottom - l.footswitchY;
    l.ruleY = juce::jmax (l.footswitchY - scaled (0.022f, l.height), slotRowBottom);
}

void EditorLayout::fitLowerPanel (EditorLayout& l)
{
    // Under the footswitches, from the top: captions (18 px box 4 px below), sub-labels
    // (18 px, 24 px below), then on the left the record-length slider with its marks and
    // the ADSR or LATCH button with its caption, in the middle the ADSR knobs with their
    // letters; the footer row takes the bottom 16 px. On short panels the proportions
    // leave too little room: the stack closes up first (sub-labels 13 px high, 22 px
    // below), and only where even that does not fit are the sub-labels left out and the
    // stack moves up into their place.
    const int w = l.width;
    const int h = l.height;
    const int footswitchBottom = l.footswitchY + l.footswitchSize;
    l.footerTop = h - 16;
    l.envelopeLetterHeight = juce::roundToInt (16.0f * PanelFormulas::fontScale (w));

    constexpr int marksBelowSlider = 36;     // slider 16, gap 4, marks 16
    constexpr int buttonAndCaption = 34;     // button 22, gap 2, caption 10
    const int proportionalModeRowY = l.modeRowY;
    const auto stackFrom = [&] (int recLengthOffset, bool closedUp)
    {
        l.recLengthY = footswitchBottom + recLengthOffset;
        l.modeRowY = l.recLengthY + marksBelowSlider;
        if (! closedUp)
            l.modeRowY = juce::jmax (proportionalModeRowY, l.modeRowY);
        return l.modeRowY + buttonAndCaption <= l.footerTop;
    };

    l.showSubLabels = false;
    if (w >= 460)   // sub-labels are drawn from 460 px wide
    {
        l.showSubLabels = stackFrom (46, false);
        if (! l.showSubLabels)
        {
            l.subLabelOffset = 22;
            l.subLabelHeight = 13;
            l.showSubLabels = stackFrom (35, true);
        }
    }

    if (! l.showSubLabels)
    {
        // Without sub-labels the record-length slider may rise to the captions' foot.
        stackFrom (46, false);
        const int overflow = l.modeRowY + buttonAndCaption - l.footerTop;
        const int lift = juce::jlimit (0, 24, overflow);
        l.recLengthY -= lift;
        l.modeRowY -= lift;
    }

    // The ADSR row keeps right of the record-length marks (they end 64 px right of the
    // REC footswitch's centre) and rises until its letters clear the footer row.
    const int recCentre = w / 5 - l.footswitchSize / 2 + l.footswitchSize / 2;
    l.adsrRowX = juce::jmax (l.adsrRowX, recCentre + 64);
    l.adsrRowY = juce::jmin (l.adsrRowY, l.footerTop - 2 - l.envelopeLetterHeight - l.adsrKnobSize);
}

void EditorLayout::placeControls (EditorLayout& l)
{
    const int w = l.width;
    l.prevPreset = { 20, l.presetRowY, 28, 26 };
    l.nextPreset = { w - 100, l.presetRowY, 28, 26 };
    l.savePreset = { w - 68, l.presetRowY, 58, 26 };
    l.inspector = { w - 18, 2, 16, 16 };

    l.morphSlider = { 20, l.mainSliderY, l.mainSliderWidth, l.mainSliderHeight };
    l.dryWetSlider = { w - l.mainSliderWidth - 20, l.mainSliderY, l.mainSliderWidth, l.mainSliderHeight };

    const int leftX = l.knobMargin;
    const int rightX = w - l.knobWidth - l.knobMargin;
    l.grainKnob = { leftX, l.upperKnobY, l.knobWidth, l.knobHeight };
    l.scatterKnob = { leftX, l.lowerKnobY, l.knobWidth, l.knobHeight };
    l.formantKnob = { rightX, l.upperKnobY, l.knobWidth, l.knobHeight };
    l.pitchKnob = { rightX, l.lowerKnobY, l.knobWidth, l.knobHeight };

    const int step = l.slotButtonWidth + l.slotButtonGap;
    for (int i = 0; i < 3; ++i)
        l.slotButtons[(size_t) i] = { l.slotRowX + i * step, l.slotRowY, l.slotButtonWidth, slotButtonHeight };
    l.importButton = { l.slotRowX - step, l.slotRowY, l.slotButtonWidth, slotButtonHeight };
    l.exportButton = { l.slotRowX + 3 * step, l.slotRowY, l.slotButtonWidth, slotButtonHeight };

    // Centred on the fifths of the width.
    const int side = l.footswitchSize;
    for (int i = 0; i < 4; ++i)
        l.footswitches[(size_t) i] = { (i + 1) * w / 5 - side / 2, l.footswitchY, side, side };

    constexpr int modeButtonWidth = 120, recLengthWidth = 104, modeSwitchWidth = 56, rowControlHeight = 22;
    l.modeButton = { l.donorArea.getX() + l.donorArea.getWidth() / 2 - modeButtonWidth / 2, l.modeButtonY,
                     modeButtonWidth, l.modeButtonHeight };
    l.recLengthSlider = { w / 5 - recLengthWidth / 2, l.recLengthY, recLengthWidth, 16 };

    const int adsrStep = l.adsrKnobSize + l.adsrKnobGap;
    for (int i = 0; i < 4; ++i)
        l.envelopeKnobs[(size_t) i] = { l.adsrRowX + i * adsrStep, l.adsrRowY, l.adsrKnobSize, l.adsrKnobSize };

    l.modeSwitch = { (l.adsrRowX - modeSwitchWidth) / 2, l.modeRowY, modeSwitchWidth, rowControlHeight };
    // Ends 40 px before the right edge: the root-note name's box fits beside it.
    l.rootNoteSlider = { l.adsrRowX + l.adsrRowWidth + 8, l.modeRowY, w - l.adsrRowX - l.adsrRowWidth - 48,
                         rowControlHeight };
}
