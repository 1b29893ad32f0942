#pragma once

#include "PanelPart.h"

#include <array>

/** The texts of the row under the footswitches that follows the mode: in MIDI mode
    "LATCH" under its button and the root note with "ROOT" over its slider; the
    envelope letters under the ADSR knobs (and the values of knobs too small to
    show them in their caps); in effect mode "ENV SHAPE" under the ADSR button. */
class ModeRow : public PanelPart
{
public:
    struct Controls
    {
        const juce::Component& latchButton;
        const juce::Component& envButton;
        const juce::Component& rootNoteSlider;
        std::array<juce::Slider*, 4> envelopeKnobs;   // attack, decay, sustain, release
    };

    explicit ModeRow (Controls controls);

    struct State
    {
        bool midiMode = false, envelopeOn = false;
        int rootNote = 0;
        std::array<juce::String, 4> knobValues;   // empty where the knob shows its own
        bool operator== (const State& o) const
        {
            return midiMode == o.midiMode && envelopeOn == o.envelopeOn && rootNote == o.rootNote
                && knobValues == o.knobValues;
        }
    };

    /** The state for the mode, the envelope switch and the root note, with the knobs' values as they stand. */
    State stateFor (bool midiMode, bool envelopeOn, int rootNote) const;

    /** Shows this state; repaints only when it changes. */
    void show (const State& next)   { PanelPart::show (shown, next); }

protected:
    void paintPart (juce::Graphics& g) override;
    juce::Rectangle<int> areaToPaint() const override;

private:
    juce::Rectangle<int> latchCaptionBox() const;
    juce::Rectangle<int> rootCaptionBox() const;
    juce::Rectangle<int> rootNoteBox() const;
    juce::Rectangle<int> envShapeBox() const;
    juce::Rectangle<int> letterBox (size_t knob) const;
    juce::Rectangle<int> knobValueBox (size_t knob) const;

    Controls controls;
    State shown;
};
