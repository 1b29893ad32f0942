#include "QuillvaneLookAndFeel.h"

#include "EditorFonts.h"

namespace
{
    void fillDisc (juce::Graphics& g, float x, float y, float radius)
    {
        g.fillEllipse (x - radius, y - radius, 2.0f * radius, 2.0f * radius);
    }

    void strokeArc (juce::Graphics& g, float cx, float cy, float radius, float from, float to, float thickness)
    {
        juce::Path arc;
        arc.addCentredArc (cx, cy, radius, radius, 0.0f, from, to, true);
        g.strokePath (arc, juce::PathStrokeType (thickness, juce::PathStrokeType::curved,
                                                 juce::PathStrokeType::rounded));
    }
}

QuillvaneLookAndFeel::QuillvaneLookAndFeel() = default;
QuillvaneLookAndFeel::~QuillvaneLookAndFeel() = default;

void QuillvaneLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                             float sliderPos, float, float,
                                             juce::Slider::SliderStyle, juce::Slider&)
{
    const float left = (float) x;
    const float cy = (float) y + 0.5f * (float) height;

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff0d200d), left, cy,
                                             juce::Colour (0xff071407), left + (float) width, cy, false));
    g.fillRoundedRectangle (left, cy - 2.5f, (float) width, 5.0f, 2.5f);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff1a8a1a), left, cy,
                                             juce::Colour (0xff44ff44), sliderPos, cy, false));
    g.fillRoundedRectangle (left, cy - 2.5f, sliderPos - left, 5.0f, 2.5f);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff5fff5f), sliderPos - 4.8f, cy - 10.4f,
                                             juce::Colour (0xff1a8a1a), sliderPos + 4.8f, cy + 10.4f, false));
    g.fillRoundedRectangle (sliderPos - 6.0f, cy - 13.0f, 12.0f, 26.0f, 3.5f);

    g.setColour (juce::Colour (0x2effffff));
    g.fillRoundedRectangle (sliderPos - 3.5f, cy - 10.0f, 7.0f, 8.32f, 2.0f);
}

void QuillvaneLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                             float pos, float startAngle, float endAngle,
                                             juce::Slider& slider)
{
    const float cx = (float) x + 0.5f * (float) width;
    const float cy = (float) y + 0.5f * (float) height;
    const float r0 = 0.5f * (float) juce::jmin (width, height) - 3.0f;
    const float t = 0.175f * r0;
    const float ra = r0 - 0.5f * t;
    const float k = r0 - t - 3.0f;
    const float c = 0.76f * k;
    const float angle = startAngle + pos * (endAngle - startAngle);

    g.setColour (juce::Colour (0xff1c1c1c));
    strokeArc (g, cx, cy, ra, startAngle, endAngle, t);

    if (pos > 0.004f)
    {
        g.setColour (juce::Colour (0xff44ff44));
        strokeArc (g, cx, cy, ra, startAngle, angle, t);
    }

    if (pos > 0.01f)
    {
        g.setColour (juce::Colour (0xff44ff44).withAlpha (0.1f * pos));
        fillDisc (g, cx, cy, r0 + 2.0f);
    }

    g.setColour (juce::Colour (0xa6000000));
    fillDisc (g, cx + 2.0f, cy + 3.0f, k);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff2a2a2a), cx - 0.35f * k, cy - 0.35f * k,
                                             juce::Colour (0xff0d0d0d), cx + 0.55f * k, cy + 0.55f * k, true));
    fillDisc (g, cx, cy, k);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff1d1d1d), cx, cy - 0.55f * c,
                                             juce::Colour (0xff090909), cx, cy + 0.55f * c, false));
    fillDisc (g, cx, cy, c);

    g.setColour (juce::Colour (0xff444444));
    g.drawEllipse (cx - k, cy - k, 2.0f * k, 2.0f * k, 1.2f);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0x33ffffff), cx - 0.2f * k, cy - 0.62f * k,
                                             juce::Colour (0x00ffffff), cx + 0.1f * k, cy - 0.1f * k, false));
    g.fillEllipse (cx - 0.55f * k, cy - 0.74f * k, 0.68f * k, 0.42f * k);

    const float dot = juce::jmax (0.22f * k, 5.0f);
    const float pointerAngle = angle - juce::MathConstants<float>::halfPi;
    const float px = cx + 0.6f * c * std::cos (pointerAngle);
    const float py = cy + 0.6f * c * std::sin (pointerAngle);
    g.setColour (juce::Colour (0xff44ff44).withAlpha (0.85f + 0.15f * pos));
    g.fillEllipse (px - 0.5f * dot, py - 0.5f * dot, dot, dot);

    g.setFont (EditorFonts::make (9.0f, true));
    g.setColour (juce::Colour (0xcc44ff44));
    g.drawText (knobValueText (slider.getMaximum(), slider.getValue(), pos),
                juce::Rectangle<int> ((int) (cx - c), (int) (cy - 7.0f), (int) (2.0f * c), 14),
                juce::Justification::centred, true);
}

juce::String QuillvaneLookAndFeel::knobValueText (double maximum, double value, float proportion)
{
    if (maximum > 1.0)
        return (value >= 0.0 ? "+" : "") + juce::String (value, 1);

    // Truncated, but a thousandth of a percent up first: values on the 0.01 grid come
    // back from the parameter a hair below it (0.3 is stored as 0.29999998), and
    // plain truncation would show the scatter default as 29%.
    return juce::String ((int) (proportion * 100.0f + 1.0e-3f)) + "%";
}
