/*
 * Holds the panel's colour table and draws its linear sliders and rotary knobs. The constructor
 * writes every panel colour ID once, and the painting code reads them back by ID. Knob drawing and
 * valueFitsInCap both size the knob through KnobGeometry::forArea, so the knob's shape and the
 * check on whether its value text fits are worked out from the same numbers. knobValueText decides
 * what a knob's value reads as, whether it is drawn inside the cap or, when it does not fit, by
 * the panel. Texts go through drawPanelText with textLog, so the knob values can be logged
 * alongside the panel's own texts.
 */
#include "QuillvaneLookAndFeel.h"

#include "DiscDrawing.h"
#include "EditorFonts.h"

using namespace PanelColours;

namespace
{
    // The arc's angles follow JUCE's convention: radians clockwise from twelve o'clock. The
    // rounded caps reach half the thickness past both ends.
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
        { accentColourId, 0xff44ff44 },
        { midiAccentColourId, 0xff44ffff },
        { dropShadowColourId, 0xa6000000 },
        { glintEndColourId, 0x00ffffff },
        { frameTopColourId, 0xff131313 },
        { frameBottomColourId, 0xff080808 },
        { scanLineColourId, 0x02ffffff },
        { scanLineStrongColourId, 0x06ffffff },
        { screwHeadTopColourId, 0xff4a4a4a },
        { screwHeadBottomColourId, 0xff191919 },
        { screwRecessTopColourId, 0xff2e2e2e },
        { screwRecessBottomColourId, 0xff0e0e0e },
        { screwSlotColourId, 0xff484848 },
        { screwGlintColourId, 0x2bffffff },
        { headerTopColourId, 0xff1e1e1e },
        { headerBottomColourId, 0xff111111 },
        { headerRuleColourId, 0x7344ff44 },
        { headerHighlightColourId, 0x0affffff },
        { powerLampGlowColourId, 0x2e44ff44 },
        { powerLampCentreColourId, 0xff88ff88 },
        { powerLampEdgeColourId, 0xff22cc22 },
        { wordmarkGlowColourId, 0x1244ff44 },
        { wordmarkColourId, 0xffffffff },
        { taglineColourId, 0xd944ff44 },
        { makerLineColourId, 0xff333333 },
        { presetStripColourId, 0x2644ff44 },
        { presetStripRuleColourId, 0x3344ff44 },
        { sliderSideCaptionColourId, 0xff666666 },
        { sliderCaptionColourId, 0xffcccccc },
        { knobCaptionColourId, 0xffaaaaaa },
        { donorWindowShadowColourId, 0x99000000 },
        { donorGlassTopColourId, 0xff050a05 },
        { donorGlassBottomColourId, 0xff030703 },
        { donorInnerRimColourId, 0x2e44ff44 },
        { donorRimColourId, 0xff1a441a },
        { donorTitleColourId, 0xff2a7a2a },
        { donorGridColourId, 0xff1a2a1a },
        { donorScalePlateColourId, 0xd9040904 },
        { donorScaleTextColourId, 0xff74a074 },
        { donorHintColourId, 0xff3d823d },
        { donorShapeFillColourId, 0xff163d16 },
        { donorSpectrumOutlineColourId, 0xbf44ff44 },
        { inputSpectrumColourId, 0x66ffffff },
        { recordingFillTextColourId, 0xffff4040 },
        { donorDividerColourId, 0xff1a3d1a },
        { waveformEmptyColourId, 0xff0a1a0a },
        { waveformOutlineColourId, 0x9944ff44 },
        { playheadColourId, 0xbfffffff },
        { fillBarTrackColourId, 0xff0a2a0a },
        { fillBarFullColourId, 0xffff0000 },
        { slotLightEmptyColourId, 0xff222222 },
        { slotLightHeldColourId, 0xcc00aa00 },
        { footswitchRuleColourId, 0xff2a4a2a },
        { footswitchRuleShadeColourId, 0xff1a2a1a },
        { footswitchCaptionColourId, 0xffffffff },
        { footswitchSubLabelColourId, 0xff888888 },
        { unlitMarkColourId, 0xff666666 },
        { latchCaptionColourId, 0xff8a8a8a },
        { rootCaptionColourId, 0xa644ffff },
        { tunerNearColourId, 0xffffaa00 },
        { tunerOffColourId, 0xffff4444 },
        { inputCaptionColourId, 0xff8a8a8a },
        { knobValueColourId, 0xcc44ff44 },
        { envShapeOffColourId, 0xff8a8a8a },
        { creditsColourId, 0xff2a2a2a },
        { sliderTrackLeftColourId, 0xff0d200d },
        { sliderTrackRightColourId, 0xff071407 },
        { sliderFillStartColourId, 0xff1a8a1a },
        { sliderThumbLightColourId, 0xff5fff5f },
        { sliderThumbGlintColourId, 0x2effffff },
        { knobArcColourId, 0xff1c1c1c },
        { knobBodyLightColourId, 0xff2a2a2a },
        { knobBodyDarkColourId, 0xff0d0d0d },
        { knobCapTopColourId, 0xff1d1d1d },
        { knobCapBottomColourId, 0xff090909 },
        { knobRimColourId, 0xff444444 },
        { knobGlintColourId, 0x33ffffff },
        { footswitchGlowColourId, 0x2144ff44 },
        { footswitchShadowColourId, 0xb2000000 },
        { footswitchRingLightColourId, 0xff555555 },
        { footswitchRingDarkColourId, 0xff181818 },
        { footswitchRingShadeColourId, 0x80000000 },
        { footswitchCapOnTopColourId, 0xff142814 },
        { footswitchCapOnBottomColourId, 0xff080f08 },
        { footswitchCapOffTopColourId, 0xff252525 },
        { footswitchCapOffBottomColourId, 0xff0a0a0a },
        { footswitchGlintColourId, 0x47ffffff },
        { footswitchRimOnColourId, 0xff385038 },
        { footswitchRimOffColourId, 0xff3a3a3a },
        { lampHaloColourId, 0x7344ff44 },
        { lampColourId, 0xff88ff88 },
        { lampGlintColourId, 0x8cffffff },
        { lampOffColourId, 0xff0b250b },
        { buttonFaceColourId, 0xff0a1a0a },
        { buttonFaceOnColourId, 0xff1a5a1a },
        { midiButtonFaceOnColourId, 0xff0a2a2a },
        { buttonTextDimColourId, 0xff8a8a8a },
        { fileButtonFaceColourId, 0xff0a0a1a },
        { fileButtonFaceOnColourId, 0xff1a1a5a },
        { fileButtonTextColourId, 0xff4466ff },
        { fileButtonTextOnColourId, 0xff88aaff },
        { sliderBackgroundColourId, 0xff080808 },
        { recLengthTrackColourId, 0xff0a2a0a },
        { inspectorButtonFaceColourId, 0xff111111 },
        { inspectorButtonTextColourId, 0xff777777 },
        { slotTextEmptyColourId, 0xff808080 },
        { slotFaceEmptyColourId, 0xff0a0a0a },
        { slotFaceActiveColourId, 0xff0d2a0d },
        { slotTextHeldColourId, 0xff00cc00 },
        { slotFaceHeldColourId, 0xff081408 },
    };

    // Each entry becomes a colour by its ARGB word, with alpha in the top byte; an ID listed twice
    // would keep its later value.
    for (const auto& c : panelColours)
        setColour (c.id, juce::Colour (c.argb));
}

QuillvaneLookAndFeel::~QuillvaneLookAndFeel() = default;

// Ignores the slider's range and style and draws from sliderPos alone: a 5 px track across the
// full width, a fill from the left edge to sliderPos, then a 12 by 26 thumb centred on sliderPos.
void QuillvaneLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                             float sliderPos, float, float,
                                             juce::Slider::SliderStyle, juce::Slider&)
{
    const float left = (float) x;
    const float cy = (float) y + 0.5f * (float) height;

    g.setGradientFill (juce::ColourGradient (findColour (sliderTrackLeftColourId), left, cy,
                                             findColour (sliderTrackRightColourId), left + (float) width, cy, false));
    g.fillRoundedRectangle (left, cy - 2.5f, (float) width, 5.0f, 2.5f);

    g.setGradientFill (juce::ColourGradient (findColour (sliderFillStartColourId), left, cy,
                                             findColour (accentColourId), sliderPos, cy, false));
    // At the minimum, sliderPos equals left, so the fill has zero width.
    g.fillRoundedRectangle (left, cy - 2.5f, sliderPos - left, 5.0f, 2.5f);

    g.setGradientFill (juce::ColourGradient (findColour (sliderThumbLightColourId), sliderPos - 4.8f, cy - 10.4f,
                                             findColour (sliderFillStartColourId), sliderPos + 4.8f, cy + 10.4f,
                                             false));
    g.fillRoundedRectangle (sliderPos - 6.0f, cy - 13.0f, 12.0f, 26.0f, 3.5f);

    g.setColour (findColour (sliderThumbGlintColourId));
    g.fillRoundedRectangle (sliderPos - 3.5f, cy - 10.0f, 7.0f, 8.32f, 2.0f);
}

// Worked for a 60 by 60 area: centre (30, 30), outer radius 27, arc 4.725 thick on radius 24.64,
// body 19.275, cap 14.65. The value box is then 29 wide from x 15, 14 high around the centre.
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
    // Subtracting a quarter turn turns JUCE's angle from twelve o'clock into the angle cos and sin
    // measure from three o'clock.
    const float pointerAngle = k.angle - juce::MathConstants<float>::halfPi;
    k.pointer = { k.cx + pointerRadius * std::cos (pointerAngle), k.cy + pointerRadius * std::sin (pointerAngle) };
    // The pointer never shrinks below 5 px: the 60 px knob's 0.22 × 19.275 ≈ 4.2 is raised to 5.
    k.pointerDiameter = juce::jmax (0.22f * k.bodyRadius, 5.0f);

    const float c = k.capRadius;
    k.valueBox = { (int) (k.cx - c), (int) (k.cy - 7.0f), (int) (2.0f * c), 14 };
    return k;
}

// A fixed 9 px bold face, not scaled with the panel, so the fit test and the drawing measure the
// same font.
juce::Font QuillvaneLookAndFeel::valueFont()
{
    return EditorFonts::make (9.0f, true);
}

juce::String QuillvaneLookAndFeel::valueTextOf (juce::Slider& knob)
{
    // The proportion comes from the slider's own mapping, so a skewed range reads by travel, not
    // by raw value.
    const auto pos = (float) knob.valueToProportionOfLength (knob.getValue());
    return knobValueText (knob.getMaximum(), knob.getValue(), pos);
}

bool QuillvaneLookAndFeel::valueFitsInCap (const juce::Slider& knob)
{
    const auto rotary = knob.getRotaryParameters();
    // Only sizes matter here, so the geometry is built at position 0; drawRotarySlider's own
    // geometry has the same radii for the same bounds.
    const auto k = KnobGeometry::forArea (knob.getLocalBounds(), 0.0f, rotary.startAngleRadians, rotary.endAngleRadians);
    const auto font = valueFont();

    // The widest texts are at the ends of the range.
    float widest = 0.0f;
    for (const auto& [value, pos] : { std::pair (knob.getMinimum(), 0.0f), std::pair (knob.getMaximum(), 1.0f) })
        widest = juce::jmax (widest, font.getStringWidthFloat (knobValueText (knob.getMaximum(), value, pos)));

    // The text's corners must stay inside the cap, which the dot never enters.
    const float halfWidth = 0.5f * widest;
    const float halfHeight = 0.5f * font.getHeight();
    // Both tests must pass: the text must be no wider than the cap's diameter, and its corners
    // must fall within the cap's circle. For a text 20 wide and 9 high in a 14.65 cap, 100 + 20.25
    // ≤ 214.6, so it fits.
    return widest <= (float) k.valueBox.getWidth()
        && halfWidth * halfWidth + halfHeight * halfHeight <= k.capRadius * k.capRadius;
}

void QuillvaneLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                             float pos, float startAngle, float endAngle,
                                             juce::Slider& slider)
{
    // Layers from the back: track arc, value arc, halo, raised body, cap, rim, glint, pointer and
    // last the value, each painted over the ones before it.
    const auto geometry = KnobGeometry::forArea ({ x, y, width, height }, pos, startAngle, endAngle);
    const float cx = geometry.cx;
    const float cy = geometry.cy;
    const float r0 = geometry.outerRadius;
    const float t = geometry.arcThickness;
    const float ra = geometry.arcRadius;
    const float k = geometry.bodyRadius;
    const float c = geometry.capRadius;

    g.setColour (findColour (knobArcColourId));
    strokeArc (g, cx, cy, ra, startAngle, endAngle, t);

    // Below 0.004 of travel no value arc is drawn, so a knob at its minimum shows only the dark
    // track.
    if (pos > 0.004f)
    {
        g.setColour (findColour (accentColourId));
        strokeArc (g, cx, cy, ra, startAngle, geometry.angle, t);
    }

    if (pos > 0.01f)
    {
        // The halo brightens with travel: at pos 0.5 its alpha is 0.05, and at full travel 0.1.
        g.setColour (findColour (accentColourId).withAlpha (0.1f * pos));
        fillDisc (g, cx, cy, r0 + 2.0f);
    }

    fillRaisedDisc (g, cx, cy, k, findColour (dropShadowColourId), { 2.0f, 3.0f },
                    { findColour (knobBodyLightColourId), cx - 0.35f * k, cy - 0.35f * k,
                      findColour (knobBodyDarkColourId), cx + 0.55f * k, cy + 0.55f * k, true });

    g.setGradientFill (juce::ColourGradient (findColour (knobCapTopColourId), cx, cy - 0.55f * c,
                                             findColour (knobCapBottomColourId), cx, cy + 0.55f * c, false));
    fillDisc (g, cx, cy, c);

    g.setColour (findColour (knobRimColourId));
    g.drawEllipse (cx - k, cy - k, 2.0f * k, 2.0f * k, 1.2f);

    g.setGradientFill (juce::ColourGradient (findColour (knobGlintColourId), cx - 0.2f * k, cy - 0.62f * k,
                                             findColour (glintEndColourId), cx + 0.1f * k, cy - 0.1f * k, false));
    g.fillEllipse (cx - 0.55f * k, cy - 0.74f * k, 0.68f * k, 0.42f * k);

    // The pointer's alpha runs from 0.85 at the minimum to 1 at the maximum.
    g.setColour (findColour (accentColourId).withAlpha (0.85f + 0.15f * pos));
    fillDisc (g, geometry.pointer.x, geometry.pointer.y, 0.5f * geometry.pointerDiameter);

    // A knob too small for its value leaves it to the panel, which draws it beside the knob.
    if (! valueFitsInCap (slider))
        return;

    g.setFont (valueFont());
    drawPanelText (g, textLog, &slider, knobValueText (slider.getMaximum(), slider.getValue(), pos),
                   geometry.valueBox, juce::Justification::centred, findColour (knobValueColourId));
}

juce::String QuillvaneLookAndFeel::knobValueText (double maximum, double value, float proportion)
{
    // A range whose top is above 1 reads as a signed number with one decimal: 2.5 gives "+2.5", 0
    // gives "+0.0" and −3 gives "-3.0". Any other range reads as a percentage of travel.
    if (maximum > 1.0)
        return (value >= 0.0 ? "+" : "") + juce::String (value, 1);

    // Truncated, but a thousandth of a percent up first: values on the 0.01 grid come
    // back from the parameter a hair below it (0.3 is stored as 0.29999998), and
    // plain truncation would show the scatter default as 29%.
    return juce::String ((int) (proportion * 100.0f + 1.0e-3f)) + "%";
}
