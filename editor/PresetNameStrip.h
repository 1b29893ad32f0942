#pragma once

#include "PanelPart.h"

/** The current preset's name in the strip under the header, with " *" behind it
    while the preset is modified. A name too long for its box is shortened with an
    ellipsis; the mark is never cut. */
class PresetNameStrip : public PanelPart
{
public:
    PresetNameStrip();

    struct State
    {
        juce::String name;
        bool modified = false;
        bool operator== (const State& other) const   { return name == other.name && modified == other.modified; }
    };

    /** Shows this name and mark; repaints only when they change. */
    void show (const State& next)   { PanelPart::show (shown, next); }

    /** The box the name and mark are centred in, between "<" and ">". */
    juce::Rectangle<int> nameBox() const;

protected:
    void paintPart (juce::Graphics& g) override;
    juce::Rectangle<int> areaToPaint() const override   { return nameBox(); }

private:
    State shown;
};
