/*
 * Paints the texts of the mode row from the last State shown: in MIDI mode the LATCH and ROOT
 * captions and the root note's name, in effect mode the ENV SHAPE caption, and in both the A D S R
 * letters and any envelope values too long for a knob's cap. stateFor reads those value texts from
 * the knobs when the state is built, so paintPart needs only the stored strings. Each box is
 * placed from its control's current bounds.
 */
#include "ModeRow.h"

#include "PanelColours.h"
#include "PanelFormulas.h"
#include "QuillvaneLookAndFeel.h"

using namespace PanelColours;

ModeRow::ModeRow (Controls c) : PanelPart ("mode row"), controls (c) {}

ModeRow::State ModeRow::stateFor (bool midiMode, bool envelopeOn, int rootNote) const
{
    State state { midiMode, envelopeOn, rootNote, {} };
    // Values are gathered only while the envelope knobs show; a knob whose value fits in its cap
    // keeps an empty string, which paintPart skips.
    if (midiMode || envelopeOn)
        for (size_t i = 0; i < controls.envelopeKnobs.size(); ++i)
            if (! QuillvaneLookAndFeel::valueFitsInCap (*controls.envelopeKnobs[i]))
                state.knobValues[i] = QuillvaneLookAndFeel::valueTextOf (*controls.envelopeKnobs[i]);
    return state;
}

juce::Rectangle<int> ModeRow::latchCaptionBox() const
{
    const auto b = controls.latchButton.getBounds();
    // A 10 px strip 2 px below the latch button, as wide as it.
    return { b.getX(), b.getBottom() + 2, b.getWidth(), 10 };
}

juce::Rectangle<int> ModeRow::rootCaptionBox() const
{
    const auto rn = controls.rootNoteSlider.getBounds();
    // 12 px tall, ending 1 px above the slider's top.
    return { rn.getX(), rn.getY() - 13, rn.getWidth(), 12 };
}

juce::Rectangle<int> ModeRow::rootNoteBox() const
{
    const auto rn = controls.rootNoteSlider.getBounds();
    // 34 by 22 px, 4 px right of the slider and level with its top.
    return { rn.getRight() + 4, rn.getY(), 34, 22 };
}

juce::Rectangle<int> ModeRow::envShapeBox() const
{
    const auto b = controls.envButton.getBounds();
    // Widened by 6 px on each side of the button.
    return { b.getX() - 6, b.getBottom() + 2, b.getWidth() + 12, 10 };
}

juce::Rectangle<int> ModeRow::letterBox (size_t i) const
{
    // The four knobs stand in one row: the letters share the attack knob's foot.
    const auto k = controls.envelopeKnobs[i]->getBounds();
    return { k.getX(), controls.envelopeKnobs[0]->getBottom() + 2, k.getWidth(), layout.envelopeLetterHeight };
}

juce::Rectangle<int> ModeRow::knobValueBox (size_t i) const
{
    const auto k = controls.envelopeKnobs[i]->getBounds();
    // Widened by half the gap on each side: knobs 40 px wide and 10 apart give 50 px boxes that
    // meet edge to edge.
    return { k.getX() - layout.adsrKnobGap / 2, k.getY() - 12, k.getWidth() + layout.adsrKnobGap, 12 };
}

juce::Rectangle<int> ModeRow::areaToPaint() const
{
    // The union covers both modes' boxes, so a mode change repaints what either mode drew.
    auto area = latchCaptionBox().getUnion (rootCaptionBox()).getUnion (rootNoteBox()).getUnion (envShapeBox());
    for (size_t i = 0; i < controls.envelopeKnobs.size(); ++i)
        area = area.getUnion (letterBox (i)).getUnion (knobValueBox (i));
    return area;
}

void ModeRow::paintPart (juce::Graphics& g)
{
    if (shown.midiMode)
    {
        g.setFont (scaledFont (8.0f, false));
        drawText (g, "LATCH", latchCaptionBox(), juce::Justification::centred, colour (latchCaptionColourId));

        g.setFont (scaledFont (8.5f, true));
        drawText (g, "ROOT", rootCaptionBox(), juce::Justification::centred, colour (rootCaptionColourId));
        g.setFont (scaledFont (10.0f, true));
        drawText (g, PanelFormulas::midiNoteToName (shown.rootNote), rootNoteBox(), juce::Justification::centredLeft,
                  colour (midiAccentColourId));
    }

    if (shown.midiMode || shown.envelopeOn)
    {
        g.setFont (scaledFont (13.0f, true));
        const char* letters[] = { "A", "D", "S", "R" };
        for (size_t i = 0; i < 4; ++i)
            drawText (g, letters[i], letterBox (i), juce::Justification::centred, colour (accentColourId));

        // Knobs too small to show their value in the cap show it just above.
        g.setFont (QuillvaneLookAndFeel::valueFont());
        for (size_t i = 0; i < 4; ++i)
            if (shown.knobValues[i].isNotEmpty())
                drawText (g, shown.knobValues[i], knobValueBox (i), juce::Justification::centred,
                          colour (knobValueColourId));
    }

    if (! shown.midiMode)
    {
        g.setFont (scaledFont (7.0f, false));
        drawText (g, "ENV SHAPE", envShapeBox(), juce::Justification::centred,
                  colour (shown.envelopeOn ? accentColourId : envShapeOffColourId));
    }
}
