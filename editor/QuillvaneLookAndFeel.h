#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The panel's look for horizontal sliders and rotary knobs; everything else,
    colours included, is LookAndFeel_V4's default. Draws only. */
class QuillvaneLookAndFeel : public juce::LookAndFeel_V4
{
public:
    QuillvaneLookAndFeel();
    ~QuillvaneLookAndFeel() override;

    /** A green track, fill and thumb, always drawn horizontally. */
    void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                           float sliderPos, float minSliderPos, float maxSliderPos,
                           juce::Slider::SliderStyle style, juce::Slider& slider) override;

    /** Arc, knob body, pointer and a value text inside the cap. */
    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle,
                           float rotaryEndAngle, juce::Slider& slider) override;

    /** The knob's value text: a signed value with one decimal for ranges above 1, else a percentage. */
    static juce::String knobValueText (double maximum, double value, float proportion);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuillvaneLookAndFeel)
};
