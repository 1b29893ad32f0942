#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

/** Every layout quantity of the panel, derived from its width and height.

    Proportional sizes are single-precision products rounded to the nearest
    integer with halves to even (juce::roundToInt); halvings and fifths are
    integer divisions. The painting recomputes the same quantities, so both
    share this one definition.
*/
struct EditorLayout
{
    /** The quantities for a panel of the given size in pixels. */
    static EditorLayout forSize (int width, int height);

    /** k times x as a single-precision product, rounded halves-to-even. */
    static int scaled (float k, int x);

    int width = 0, height = 0;
    int headerHeight = 0, stripHeight = 0, panelTop = 0, presetRowY = 0;
    int mainSliderY = 0, mainSliderWidth = 0, mainSliderHeight = 0;
    int knobWidth = 0, knobMargin = 0, knobRowHeight = 0, knobHeight = 0;
    int upperKnobY = 0, lowerKnobY = 0, donorGap = 0;
    juce::Rectangle<int> donorArea;
    int slotButtonWidth = 0, slotButtonGap = 0, slotRowX = 0, slotRowY = 0;
    int footswitchSize = 0, footswitchY = 0;
    int adsrKnobSize = 0, adsrKnobGap = 0, adsrRowWidth = 0, adsrRowX = 0, adsrRowY = 0;
    int modeRowY = 0;

    // Every control's bounds, from the quantities above.
    juce::Rectangle<int> prevPreset, nextPreset, savePreset, inspector;
    juce::Rectangle<int> morphSlider, dryWetSlider;
    juce::Rectangle<int> grainKnob, scatterKnob, formantKnob, pitchKnob;
    std::array<juce::Rectangle<int>, 3> slotButtons;   // A, B, C
    juce::Rectangle<int> importButton, exportButton;
    std::array<juce::Rectangle<int>, 4> footswitches;  // REC, REV, PHRASE, FREEZE
    juce::Rectangle<int> modeButton, recLengthSlider;
    std::array<juce::Rectangle<int>, 4> envelopeKnobs; // attack, decay, sustain, release
    juce::Rectangle<int> modeSwitch;                   // the ADSR button in effect mode, LATCH in MIDI mode
    juce::Rectangle<int> rootNoteSlider;

    // Where the proportions alone would let texts collide, these keep them apart.
    int modeButtonY = 0, modeButtonHeight = 0;   // below the main sliders, above the donor display
    int recLengthY = 0;                          // the record-length slider's top
    int footerTop = 0;                           // the footer row's top; nothing else reaches into it
    int envelopeLetterHeight = 0;                // the envelope letters' box height
    bool showSubLabels = false;                  // the footswitch sub-labels fit under the captions
    int subLabelOffset = 24, subLabelHeight = 18; // their box, below the footswitches' foot
    int ruleY = 0;                               // the top of the two rule rows above the footswitches

    static constexpr int slotButtonHeight = 16;

private:
    static void keepTheSlotRowClear (EditorLayout&);
    static void fitLowerPanel (EditorLayout&);
    static void placeControls (EditorLayout&);
};
