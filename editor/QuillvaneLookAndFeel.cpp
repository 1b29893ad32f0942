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

QuillvaneLookAndFeel::QuillvaneLookAndFeel()
{
    // Only the panel's own IDs: the framework's keep LookAndFeel_V4's scheme.
    static constexpr struct { int id; juce::uint32 argb; } panelColours[] = {
        { PanelColours::accentColourId, 0xff44ff44 },
        { PanelColours::midiAccentColourId, 0xff44ffff },
        { PanelColours::dropShadowColourId, 0xa6000000 },
        { PanelColours::glintEndColourId, 0x00ffffff },
        { PanelColours::frameTopColourId, 0xff131313 },
        { PanelColours::frameBottomColourId, 0xff080808 },
        { PanelColours::scanLineColourId, 0x02ffffff },
        { PanelColours::scanLineStrongColourId, 0x06ffffff },
        { PanelColours::screwHeadTopColourId, 0xff4a4a4a },
        { PanelColours::screwHeadBottomColourId, 0xff191919 },
        { PanelColours::screwRecessTopColourId, 0xff2e2e2e },
        { PanelColours::screwRecessBottomColourId, 0xff0e0e0e },
        { PanelColours::screwSlotColourId, 0xff484848 },
        { PanelColours::screwGlintColourId, 0x2bffffff },
        { PanelColours::headerTopColourId, 0xff1e1e1e },
        { PanelColours::headerBottomColourId, 0xff111111 },
        { PanelColours::headerRuleColourId, 0x7344ff44 },
        { PanelColours::headerHighlightColourId, 0x0affffff },
        { PanelColours::powerLampGlowColourId, 0x2e44ff44 },
        { PanelColours::powerLampCentreColourId, 0xff88ff88 },
        { PanelColours::powerLampEdgeColourId, 0xff22cc22 },
        { PanelColours::wordmarkGlowColourId, 0x1244ff44 },
        { PanelColours::wordmarkColourId, 0xffffffff },
        { PanelColours::taglineColourId, 0xd944ff44 },
        { PanelColours::makerLineColourId, 0xff333333 },
        { PanelColours::presetStripColourId, 0x2644ff44 },
        { PanelColours::presetStripRuleColourId, 0x3344ff44 },
        { PanelColours::sliderSideCaptionColourId, 0xff666666 },
        { PanelColours::sliderCaptionColourId, 0xffcccccc },
        { PanelColours::knobCaptionColourId, 0xffaaaaaa },
        { PanelColours::donorWindowShadowColourId, 0x99000000 },
        { PanelColours::donorGlassTopColourId, 0xff050a05 },
        { PanelColours::donorGlassBottomColourId, 0xff030703 },
        { PanelColours::donorInnerRimColourId, 0x2e44ff44 },
        { PanelColours::donorRimColourId, 0xff1a441a },
        { PanelColours::donorTitleColourId, 0xff2a7a2a },
        { PanelColours::donorGridColourId, 0xff1a2a1a },
        { PanelColours::donorScaleTextColourId, 0xff4a6e4a },
        { PanelColours::donorHintColourId, 0xff2a5a2a },
        { PanelColours::donorShapeFillColourId, 0xff163d16 },
        { PanelColours::donorSpectrumOutlineColourId, 0xbf44ff44 },
        { PanelColours::inputSpectrumColourId, 0x66ffffff },
        { PanelColours::recordingFillTextColourId, 0xffff4040 },
        { PanelColours::donorDividerColourId, 0xff1a3d1a },
        { PanelColours::waveformEmptyColourId, 0xff0a1a0a },
        { PanelColours::waveformOutlineColourId, 0x9944ff44 },
        { PanelColours::playheadColourId, 0xbfffffff },
        { PanelColours::fillBarTrackColourId, 0xff0a2a0a },
        { PanelColours::fillBarFullColourId, 0xffff0000 },
        { PanelColours::slotLightEmptyColourId, 0xff222222 },
        { PanelColours::slotLightHeldColourId, 0xcc00aa00 },
        { PanelColours::footswitchRuleColourId, 0xff2a4a2a },
        { PanelColours::footswitchRuleShadeColourId, 0xff1a2a1a },
        { PanelColours::footswitchCaptionColourId, 0xffffffff },
        { PanelColours::footswitchSubLabelColourId, 0xff888888 },
        { PanelColours::unlitMarkColourId, 0xff666666 },
        { PanelColours::latchCaptionColourId, 0xff444444 },
        { PanelColours::rootCaptionColourId, 0xa644ffff },
        { PanelColours::tunerNearColourId, 0xffffaa00 },
        { PanelColours::tunerOffColourId, 0xffff4444 },
        { PanelColours::inputCaptionColourId, 0xff6e6e6e },
        { PanelColours::knobValueColourId, 0xcc44ff44 },
        { PanelColours::envShapeOffColourId, 0xff555555 },
        { PanelColours::creditsColourId, 0xff2a2a2a },
        { PanelColours::sliderTrackLeftColourId, 0xff0d200d },
        { PanelColours::sliderTrackRightColourId, 0xff071407 },
        { PanelColours::sliderFillStartColourId, 0xff1a8a1a },
        { PanelColours::sliderThumbLightColourId, 0xff5fff5f },
        { PanelColours::sliderThumbGlintColourId, 0x2effffff },
        { PanelColours::knobArcColourId, 0xff1c1c1c },
        { PanelColours::knobBodyLightColourId, 0xff2a2a2a },
        { PanelColours::knobBodyDarkColourId, 0xff0d0d0d },
        { PanelColours::knobCapTopColourId, 0xff1d1d1d },
        { PanelColours::knobCapBottomColourId, 0xff090909 },
        { PanelColours::knobRimColourId, 0xff444444 },
        { PanelColours::knobGlintColourId, 0x33ffffff },
        { PanelColours::footswitchGlowColourId, 0x2144ff44 },
        { PanelColours::footswitchShadowColourId, 0xb2000000 },
        { PanelColours::footswitchRingLightColourId, 0xff555555 },
        { PanelColours::footswitchRingDarkColourId, 0xff181818 },
        { PanelColours::footswitchRingShadeColourId, 0x80000000 },
        { PanelColours::footswitchCapOnTopColourId, 0xff142814 },
        { PanelColours::footswitchCapOnBottomColourId, 0xff080f08 },
        { PanelColours::footswitchCapOffTopColourId, 0xff252525 },
        { PanelColours::footswitchCapOffBottomColourId, 0xff0a0a0a },
        { PanelColours::footswitchGlintColourId, 0x47ffffff },
        { PanelColours::footswitchRimOnColourId, 0xff385038 },
        { PanelColours::footswitchRimOffColourId, 0xff3a3a3a },
        { PanelColours::lampHaloColourId, 0x7344ff44 },
        { PanelColours::lampColourId, 0xff88ff88 },
        { PanelColours::lampGlintColourId, 0x8cffffff },
        { PanelColours::lampOffColourId, 0xff0b250b },
        { PanelColours::buttonFaceColourId, 0xff0a1a0a },
        { PanelColours::buttonFaceOnColourId, 0xff1a5a1a },
        { PanelColours::midiButtonFaceOnColourId, 0xff0a2a2a },
        { PanelColours::buttonTextDimColourId, 0xff444444 },
        { PanelColours::fileButtonFaceColourId, 0xff0a0a1a },
        { PanelColours::fileButtonFaceOnColourId, 0xff1a1a5a },
        { PanelColours::fileButtonTextColourId, 0xff4466ff },
        { PanelColours::fileButtonTextOnColourId, 0xff88aaff },
        { PanelColours::sliderBackgroundColourId, 0xff080808 },
        { PanelColours::recLengthTrackColourId, 0xff0a2a0a },
        { PanelColours::inspectorButtonFaceColourId, 0xff111111 },
        { PanelColours::inspectorButtonTextColourId, 0xff777777 },
        { PanelColours::slotTextEmptyColourId, 0xff666666 },
        { PanelColours::slotFaceEmptyColourId, 0xff0a0a0a },
        { PanelColours::slotFaceActiveColourId, 0xff0d2a0d },
        { PanelColours::slotTextHeldColourId, 0xff00cc00 },
        { PanelColours::slotFaceHeldColourId, 0xff081408 },
    };

    for (const auto& c : panelColours)
        setColour (c.id, juce::Colour (c.argb));
}

QuillvaneLookAndFeel::~QuillvaneLookAndFeel() = default;

void QuillvaneLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                             float sliderPos, float, float,
                                             juce::Slider::SliderStyle, juce::Slider&)
{
    const float left = (float) x;
    const float cy = (float) y + 0.5f * (float) height;

    g.setGradientFill (juce::ColourGradient (findColour (PanelColours::sliderTrackLeftColourId), left, cy,
                                             findColour (PanelColours::sliderTrackRightColourId), left + (float) width, cy, false));
    g.fillRoundedRectangle (left, cy - 2.5f, (float) width, 5.0f, 2.5f);

    g.setGradientFill (juce::ColourGradient (findColour (PanelColours::sliderFillStartColourId), left, cy,
                                             findColour (PanelColours::accentColourId), sliderPos, cy, false));
    g.fillRoundedRectangle (left, cy - 2.5f, sliderPos - left, 5.0f, 2.5f);

    g.setGradientFill (juce::ColourGradient (findColour (PanelColours::sliderThumbLightColourId), sliderPos - 4.8f, cy - 10.4f,
                                             findColour (PanelColours::sliderFillStartColourId), sliderPos + 4.8f, cy + 10.4f, false));
    g.fillRoundedRectangle (sliderPos - 6.0f, cy - 13.0f, 12.0f, 26.0f, 3.5f);

    g.setColour (findColour (PanelColours::sliderThumbGlintColourId));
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

    g.setColour (findColour (PanelColours::knobArcColourId));
    strokeArc (g, cx, cy, ra, startAngle, endAngle, t);

    if (pos > 0.004f)
    {
        g.setColour (findColour (PanelColours::accentColourId));
        strokeArc (g, cx, cy, ra, startAngle, geometry.angle, t);
    }

    if (pos > 0.01f)
    {
        g.setColour (findColour (PanelColours::accentColourId).withAlpha (0.1f * pos));
        fillDisc (g, cx, cy, r0 + 2.0f);
    }

    g.setColour (findColour (PanelColours::dropShadowColourId));
    fillDisc (g, cx + 2.0f, cy + 3.0f, k);

    g.setGradientFill (juce::ColourGradient (findColour (PanelColours::knobBodyLightColourId), cx - 0.35f * k, cy - 0.35f * k,
                                             findColour (PanelColours::knobBodyDarkColourId), cx + 0.55f * k, cy + 0.55f * k, true));
    fillDisc (g, cx, cy, k);

    g.setGradientFill (juce::ColourGradient (findColour (PanelColours::knobCapTopColourId), cx, cy - 0.55f * c,
                                             findColour (PanelColours::knobCapBottomColourId), cx, cy + 0.55f * c, false));
    fillDisc (g, cx, cy, c);

    g.setColour (findColour (PanelColours::knobRimColourId));
    g.drawEllipse (cx - k, cy - k, 2.0f * k, 2.0f * k, 1.2f);

    g.setGradientFill (juce::ColourGradient (findColour (PanelColours::knobGlintColourId), cx - 0.2f * k, cy - 0.62f * k,
                                             findColour (PanelColours::glintEndColourId), cx + 0.1f * k, cy - 0.1f * k, false));
    g.fillEllipse (cx - 0.55f * k, cy - 0.74f * k, 0.68f * k, 0.42f * k);

    g.setColour (findColour (PanelColours::accentColourId).withAlpha (0.85f + 0.15f * pos));
    fillDisc (g, geometry.pointer.x, geometry.pointer.y, 0.5f * geometry.pointerDiameter);

    // A knob too small for its value leaves it to the panel, which draws it beside the knob.
    if (! valueFitsInCap (slider))
        return;

    g.setFont (valueFont());
    drawPanelText (g, textLog, &slider, knobValueText (slider.getMaximum(), slider.getValue(), pos),
                   geometry.valueBox, juce::Justification::centred, findColour (PanelColours::knobValueColourId));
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
