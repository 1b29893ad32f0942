#pragma once

#include "PanelPart.h"

#include <array>

/** The marks around the footswitch row and the slot row: a light over each slot
    button (active, holding a donor, or empty), the rule above the footswitches,
    their captions (lit while their parameter is on) and sub-labels, and the
    record-length marks under the record-length slider. */
class FootswitchRow : public PanelPart
{
public:
    struct Controls
    {
        std::array<const juce::Component*, 4> footswitches;   // REC, REV, PHRASE, FREEZE
        std::array<const juce::Component*, 3> slotButtons;    // A, B, C
        const juce::Component& recLengthSlider;
    };

    explicit FootswitchRow (Controls controls);

    struct State
    {
        bool reverse = false, phrase = false, engage = false, midiMode = false;
        float recLength = 0.0f;
        int activeSlot = 0;
        std::array<bool, 3> slotHeld {};
        bool operator== (const State& o) const
        {
            return reverse == o.reverse && phrase == o.phrase && engage == o.engage && midiMode == o.midiMode
                && recLength == o.recLength && activeSlot == o.activeSlot && slotHeld == o.slotHeld;
        }
    };

    /** Shows this state; repaints only when it changes. */
    void show (const State& next)   { PanelPart::show (shown, next); }

    /** The rule lines' top row. */
    int ruleY() const;

protected:
    void paintPart (juce::Graphics& g) override;
    juce::Rectangle<int> areaToPaint() const override;

private:
    struct Footswitch
    {
        const char* caption;
        const char* subLabel;
        int captionHalfWidth;
        float subLabelHalfWidth, subLabelWidth;   // of the panel's width
    };
    static const Footswitch& footswitch (size_t index, bool midiMode);

    juce::Rectangle<int> captionBox (size_t index) const;
    juce::Rectangle<int> subLabelBox (size_t index) const;
    juce::Rectangle<int> markBox (size_t index) const;

    Controls controls;
    State shown;
};
