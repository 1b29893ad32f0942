#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "PanelColours.h"
#include "PanelTextLog.h"

/** The panel's look for horizontal sliders and rotary knobs, and the home of
    the panel's colours: every PanelColours ID is registered here, while the
    framework's own IDs keep LookAndFeel_V4's default scheme. Draws only. */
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

    /** Where a rotary knob's parts land inside the area it is drawn in. */
    struct KnobGeometry
    {
        static KnobGeometry forArea (juce::Rectangle<int> area, float proportion, float startAngle, float endAngle);

        float cx = 0, cy = 0;
        float outerRadius = 0, arcThickness = 0, arcRadius = 0, bodyRadius = 0, capRadius = 0;
        float angle = 0;
        juce::Point<float> pointer;        // the pointer dot's centre, on the ring between cap and rim
        float pointerDiameter = 0;
        juce::Rectangle<int> valueBox;     // the value text's box across the cap
    };

    /** The value text's font. It does not scale with the panel. */
    static juce::Font valueFont();

    /** True when the widest value the knob can show fits inside its cap, clear of
        the pointer; a knob too small for it leaves its value to the panel. */
    static bool valueFitsInCap (const juce::Slider& knob);

    /** The knob's value text for its current value. */
    static juce::String valueTextOf (juce::Slider& knob);

    /** While set, the knob value texts are noted here as they are drawn. */
    PanelTextLog* textLog = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuillvaneLookAndFeel)
};
