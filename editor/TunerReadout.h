#pragma once

#include "PanelPart.h"

/** The MIDI mode's tuner beside the mode button: the input's note and cents,
    coloured by how far off they are, with "INPUT" before them. Shows the last
    valid reading; nothing before the first one or outside MIDI mode. */
class TunerReadout : public PanelPart
{
public:
    /** Placed from the mode button and the morph slider, whose readout it keeps clear of. */
    TunerReadout (const juce::Component& modeButton, const juce::Slider& morphSlider);

    struct State
    {
        juce::String reading;      // empty: nothing shown
        int colourId = 0;
        bool operator== (const State& o) const   { return reading == o.reading && colourId == o.colourId; }
    };

    /** The state for a reading (note, cents) in MIDI mode or not. */
    static State stateFor (bool midiMode, bool valid, int note, float cents);

    /** Shows this reading; repaints only when its text or colour changes. */
    void show (const State& next)   { PanelPart::show (shown, next); }

protected:
    void paintPart (juce::Graphics& g) override;
    juce::Rectangle<int> areaToPaint() const override;

private:
    /** Where the reading ends on the right, for a reading and caption this wide. */
    int rightEdge (float width) const;

    const juce::Component& modeButton;
    const juce::Slider& morphSlider;
    State shown;
};
