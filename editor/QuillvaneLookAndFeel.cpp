#include "QuillvaneLookAndFeel.h"

#include "DiscDrawing.h"
#include "EditorFonts.h"

namespace
{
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

QuillvaneLookAndFeel::KnobGeometry QuillvaneLookAndFeel::KnobGeometry::forArea (juce::Rectangle<int> area, float pos,
                                                                                float startAngle, float endAngle)
{
    KnobGeometry k;
    k.cx = (float) area.getX() + 0.5f * (float) area.getWidth();
    k.cy = (float) area.getY() + 0.5f * (float) area.getHeight();
    k.outerRadius = 0.5f * (float) juce::jmin (area.getWidth(), area.getHeight()) - 3.0f;
    k.arcThickness = 0.175f * k.outerRadius;
    k.arcRadius = k.outerRadius - 0.5f * k.arcThickness;
    k.bodyRadius = k.outerRadius - k.arcThickness - 3.0f;
    k.capRadius = 0.76f * k.bodyRadius;
    k.angle = startAngle + pos * (endAngle - startAngle);

    // The dot rides on the ring between cap and rim, so it never covers the value in the cap.
    const float pointerRadius = 0.5f * (k.capRadius + k.bodyRadius);
    const float pointerAngle = k.angle - juce::MathConstants<float>::halfPi;
    k.pointer = { k.cx + pointerRadius * std::cos (pointerAngle), k.cy + pointerRadius * std::sin (pointerAngle) };
    k.pointerDiameter = juce::jmax (0.22f * k.bodyRadius, 5.0f);

    const float c = k.capRadius;
    k.valueBox = { (int) (k.cx - c), (int) (k.cy - 7.0f), (int) (2.0f * c), 14 };
    return k;
}

juce::Font QuillvaneLookAndFeel::valueFont()
{
    return EditorFonts::make (9.0f, true);
}

juce::String QuillvaneLookAndFeel::valueTextOf (juce::Slider& knob)
{
    const auto pos = (float) knob.valueToProportionOfLength (knob.getValue());
    return knobValueText (knob.getMaximum(), knob.getValue(), pos);
}

bool QuillvaneLookAndFeel::valueFitsInCap (const juce::Slider& knob)
{
    const auto rotary = knob.getRotaryParameters();
    const auto k = KnobGeometry::forArea (knob.getLocalBounds(), 0.0f, rotary.startAngleRadians, rotary.endAngleRadians);
    const auto font = valueFont();

    // The widest texts are at the ends of the range.
    float widest = 0.0f;
    for (const auto& [value, pos] : { std::pair (knob.getMinimum(), 0.0f), std::pair (knob.getMaximum(), 1.0f) })
        widest = juce::jmax (widest, font.getStringWidthFloat (knobValueText (knob.getMaximum(), value, pos)));

    // The text's corners must stay inside the cap, which the dot never enters.
    const float halfWidth = 0.5f * widest;
    const float halfHeight = 0.5f * font.getHeight();
    return widest <= (float) k.valueBox.getWidth()
        && halfWidth * halfWidth + halfHeight * halfHeight <= k.capRadius * k.capRadius;
}

void QuillvaneLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                             float pos, float startAngle, float endAngle,
                                             juce::Slider& slider)
{
    const auto geometry = KnobGeometry::forArea ({ x, y, width, height }, pos, startAngle, endAngle);
    const float cx = geometry.cx;
    const float cy = geometry.cy;
    const float r0 = geometry.outerRadius;
    const float t = geometry.arcThickness;
    const float ra = geometry.arcRadius;
    const float k = geometry.bodyRadius;
    const float c = geometry.capRadius;

    g.setColour (juce::Colour (0xff1c1c1c));
    strokeArc (g, cx, cy, ra, startAngle, endAngle, t);

    if (pos > 0.004f)
    {
        g.setColour (juce::Colour (0xff44ff44));
        strokeArc (g, cx, cy, ra, startAngle, geometry.angle, t);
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

    g.setColour (juce::Colour (0xff44ff44).withAlpha (0.85f + 0.15f * pos));
    fillDisc (g, geometry.pointer.x, geometry.pointer.y, 0.5f * geometry.pointerDiameter);

    // A knob too small for its value leaves it to the panel, which draws it beside the knob.
    if (! valueFitsInCap (slider))
        return;

    g.setFont (valueFont());
    drawPanelText (g, textLog, &slider, knobValueText (slider.getMaximum(), slider.getValue(), pos),
                   geometry.valueBox, juce::Justification::centred, juce::Colour (0xcc44ff44));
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
