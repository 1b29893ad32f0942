/*
 * Paints the texts and lights around the footswitch and slot rows from the last State shown,
 * placing every box from the controls' current bounds and the shared EditorLayout. areaToPaint
 * unions every box paintPart may fill, so a repaint after show covers whatever changed. The
 * footswitch table holds each switch's texts and box widths; the MIDI-mode entry for index 2 keeps
 * the effect entry's widths, so no box moves when the mode flips.
 */
#include "FootswitchRow.h"

#include "PanelColours.h"
#include "PanelFormulas.h"
#include "processor/ParameterTable.h"

using namespace PanelColours;

namespace
{
    // One mark a choice, each placed from the record footswitch's centre.
    constexpr std::array<int, ParameterTable::recLengthChoices.size()> markOffsets { -64, -38, -12, 40 };
}

FootswitchRow::FootswitchRow (Controls c) : PanelPart ("footswitch row"), controls (c) {}

const FootswitchRow::Footswitch& FootswitchRow::footswitch (size_t index, bool midiMode)
{
    static const Footswitch effect[] = {
        { "REC", "CAPTURE DONOR", 50, 0.1f, 0.2f },
        { "REV", "REVERSE LOOP", 50, 0.1f, 0.2f },
        { "PHRASE", "PHRASE LOOP", 50, 0.1f, 0.2f },
        { "FREEZE", "SPECTRAL FREEZE", 55, 0.11f, 0.22f },
    };
    static const Footswitch latchNotes { "PHRASE", "LATCH NOTES", 50, 0.1f, 0.2f };
    // index must be 0 to 3; in MIDI mode only the third switch changes, taking the latch entry.
    return midiMode && index == 2 ? latchNotes : effect[index];
}

int FootswitchRow::ruleY() const
{
    return layout.ruleY;
}

juce::Rectangle<int> FootswitchRow::captionBox (size_t i) const
{
    const auto b = controls.footswitches[i]->getBounds();
    // Centred on the switch, 4 px below it and 18 px tall; a half-width of 50 gives a box 100 px
    // wide.
    const int half = footswitch (i, false).captionHalfWidth;
    return { b.getCentreX() - half, b.getBottom() + 4, 2 * half, 18 };
}

juce::Rectangle<int> FootswitchRow::subLabelBox (size_t i) const
{
    const auto b = controls.footswitches[i]->getBounds();
    const auto& f = footswitch (i, false);
    // Widths scale with the panel width, each product rounded on its own: at 540 px the FREEZE box
    // starts 59 px left of centre and is 119 wide.
    return { b.getX() + b.getWidth() / 2 - EditorLayout::scaled (f.subLabelHalfWidth, layout.width),
             b.getBottom() + layout.subLabelOffset, EditorLayout::scaled (f.subLabelWidth, layout.width),
             layout.subLabelHeight };
}

juce::Rectangle<int> FootswitchRow::markBox (size_t i) const
{
    const auto rec = controls.footswitches[0]->getBounds();
    const int c1 = rec.getX() + rec.getWidth() / 2;
    // Marks sit 4 px below the record-length slider; with c1 = 100 they start at 36, 62, 88 and
    // 140, so the first three 24 px boxes stand 2 px apart.
    return { c1 + markOffsets[i], controls.recLengthSlider.getBottom() + 4, 24, 16 };
}

juce::Rectangle<int> FootswitchRow::areaToPaint() const
{
    // The two 1 px rule rows span the panel less 16 px on each side.
    juce::Rectangle<int> area (16, ruleY(), layout.width - 32, 2);
    for (auto* slot : controls.slotButtons)
        area = area.getUnion (PanelFormulas::slotLightBounds (slot->getBounds()).getSmallestIntegerContainer());
    for (size_t i = 0; i < controls.footswitches.size(); ++i)
        area = area.getUnion (captionBox (i)).getUnion (subLabelBox (i));
    for (size_t i = 0; i < markOffsets.size(); ++i)
        area = area.getUnion (markBox (i));
    return area;
}

void FootswitchRow::paintPart (juce::Graphics& g)
{
    for (size_t i = 0; i < controls.slotButtons.size(); ++i)
    {
        // The active slot takes the accent even when it also holds a donor; an activeSlot outside
        // 0 to 2 lights none.
        auto light = slotLightEmptyColourId;
        if ((int) i == shown.activeSlot)
            light = accentColourId;
        else if (shown.slotHeld[i])
            light = slotLightHeldColourId;
        g.setColour (colour (light));
        g.fillEllipse (PanelFormulas::slotLightBounds (controls.slotButtons[i]->getBounds()));
    }

    const int y = ruleY();
    g.setColour (colour (footswitchRuleColourId));
    g.fillRect (16, y, layout.width - 32, 1);
    g.setColour (colour (footswitchRuleShadeColourId));
    g.fillRect (16, y + 1, layout.width - 32, 1);

    // REC's caption is never lit.
    const bool lit[] = { false, shown.reverse, shown.phrase, shown.engage };
    for (size_t i = 0; i < controls.footswitches.size(); ++i)
    {
        const auto& f = footswitch (i, shown.midiMode);
        g.setFont (scaledFont (13.0f, true));
        drawText (g, f.caption, captionBox (i), juce::Justification::centred,
                  colour (lit[i] ? accentColourId : footswitchCaptionColourId));

        if (layout.showSubLabels)
        {
            g.setFont (scaledFont (11.0f, false));
            drawText (g, f.subLabel, subLabelBox (i), juce::Justification::centred, colour (footswitchSubLabelColourId));
        }
    }

    g.setFont (scaledFont (10.0f, true));
    const juce::String unit (ParameterTable::definition (ParameterTable::recLength).unit);
    for (size_t i = 0; i < markOffsets.size(); ++i)
    {
        const int seconds = ParameterTable::recLengthChoices[i];
        // Each mark reads the choice's seconds followed by the record-length parameter's unit
        // text.
        drawText (g, juce::String (seconds) + unit, markBox (i), juce::Justification::centred,
                  colour (PanelFormulas::isRecLengthMarkLit (shown.recLength, seconds) ? accentColourId
                                                                                      : unlitMarkColourId));
    }
}
