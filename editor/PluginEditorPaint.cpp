// The panel's painting, one function for each element, in drawing order: frame,
// header, preset strip, captions and the donor display's window: what never
// changes while the panel stands. What follows the engine and the parameters
// (the donor display's contents, the preset name, the texts around the
// footswitches, the mode row, the tuner and the footer) is painted by their own
// components, over all of this. Drawn from the editor's own copies and
// the controls' bounds; nothing is kept between passes. Runs on the message
// thread and takes no lock.

#include "PluginEditor.h"

#include "EditorFonts.h"
#include "EditorLayout.h"
#include "PanelFormulas.h"
#include "PanelTextLog.h"

using namespace PanelColours;

namespace
{
    /** A font of base height times the panel's text scale. */
    juce::Font scaledFont (float baseHeight, float fontScale, bool bold)
    {
        // The height grows with the panel's text scale, so a base of 11 at a scale of 1.2 asks
        // EditorFonts for a 13.2-high font.
        return EditorFonts::make (baseHeight * fontScale, bold);
    }

    // Paints a screw in five layers, each over the one before: a shadow offset 1 right and 1.5
    // down, the head shaded from its upper left, a recess of 0.7 of the radius, a cross slot of
    // two bars 0.92 r long and 0.22 r wide, and a small glint at the upper left.
    void drawScrew (juce::Graphics& g, const juce::LookAndFeel& look, float cx, float cy, float r)
    {
        g.setColour (look.findColour (dropShadowColourId));
        g.fillEllipse (cx - r + 1.0f, cy - r + 1.5f, 2.0f * r, 2.0f * r);

        g.setGradientFill (juce::ColourGradient (look.findColour (screwHeadTopColourId), cx - 0.4f * r, cy - 0.7f * r,
                                                 look.findColour (screwHeadBottomColourId), cx + 0.3f * r, cy + 0.6f * r,
                                                 false));
        g.fillEllipse (cx - r, cy - r, 2.0f * r, 2.0f * r);

        g.setGradientFill (juce::ColourGradient (look.findColour (screwRecessTopColourId), cx - 0.1f * r, cy - 0.6f * r,
                                                 look.findColour (screwRecessBottomColourId), cx + 0.1f * r, cy + 0.5f * r,
                                                 false));
        g.fillEllipse (cx - 0.7f * r, cy - 0.7f * r, 1.4f * r, 1.4f * r);

        g.setColour (look.findColour (screwSlotColourId));
        g.fillRect (cx - 0.11f * r, cy - 0.46f * r, 0.22f * r, 0.92f * r);
        g.fillRect (cx - 0.46f * r, cy - 0.11f * r, 0.92f * r, 0.22f * r);

        g.setColour (look.findColour (screwGlintColourId));
        g.fillEllipse (cx - 0.33f * r, cy - 0.62f * r, 0.36f * r, 0.26f * r);
    }

}

// Every panel text goes through drawPanelText with the current log and this editor as its owner,
// so what logTextsTo sets reaches each caption drawn here.
void PluginEditor::drawText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> box,
                             juce::Justification justification, juce::Colour colour)
{
    drawPanelText (g, textLog, this, text, box, justification, colour);
}

// Reads the look-and-feel's table, so the frame painted here and the child components drawn with
// the same look-and-feel share one set of colours.
juce::Colour PluginEditor::colour (int colourId) const
{
    return editorLookAndFeel->findColour (colourId);
}

// The one log pointer is handed to the look-and-feel (which draws the knob values), the donor
// display and each part from panelParts, so a single call covers all of them.
void PluginEditor::logTextsTo (PanelTextLog* log)
{
    textLog = log;
    editorLookAndFeel->textLog = log;
    donorDisplay.setTextLog (log);
    for (auto* part : panelParts())
        part->textLog = log;
}

void PluginEditor::paint (juce::Graphics& g)
{
    // A window the panel cannot take gets it scaled down and centred; the margins
    // around it carry on the panel's background.
    if (! placement.isIdentity())
    {
        // The whole editor is filled before the transform is added, so the margins outside the
        // scaled panel get the frame gradient over the editor's own height; everything after this
        // is drawn in layout coordinates.
        g.setGradientFill (juce::ColourGradient (colour (frameTopColourId), 0.0f, 0.0f,
                                                 colour (frameBottomColourId), 0.0f, (float) getHeight(), false));
        g.fillAll();
        g.addTransform (placement);
    }

    // The text scale follows the layout width, so captions grow with the panel they sit on.
    const float fontScale = PanelFormulas::fontScale (layout.width);
    // Most repaints are of a readout's area: the elements it does not reach are left out.
    paintFrame (g);
    // The header's band runs from the top to headerHeight; a repaint that does not reach it skips
    // the gradient, lamp and logo.
    if (g.clipRegionIntersects ({ 0, 0, layout.width, layout.headerHeight }))
        paintHeader (g, fontScale);
    // The tested band reaches one row below the strip's height.
    if (g.clipRegionIntersects ({ 0, layout.headerHeight, layout.width, layout.stripHeight + 1 }))
        paintPresetStrip (g);
    // The slider and knob captions are drawn on each pass whatever the clip, placed from the
    // controls' current bounds.
    paintSliderCaptions (g, fontScale);
    paintKnobCaptions (g, fontScale);
    // The window's shadow reaches 2 px beyond donorArea and its rims stroke on its edge, so the
    // test widens the area by 3 to catch repaints touching only those.
    if (g.clipRegionIntersects (donorArea.expanded (3)))
        paintDonorWindow (g);
}

//==============================================================================
void PluginEditor::paintFrame (juce::Graphics& g)
{
    const int w = layout.width;
    const int h = layout.height;

    g.setGradientFill (juce::ColourGradient (colour (frameTopColourId), 0.0f, 0.0f,
                                             colour (frameBottomColourId), 0.0f, (float) h, false));
    g.fillAll();

    // Only the rows the repaint reaches, starting on the three-row grid from the panel's top.
    const auto clip = g.getClipBounds();
    // Starts on the first grid row at or below the clip's top: with panelTop 100 and a clip top of
    // 110, 110 − (10 % 3) = 109. A clip above the panel gives a zero or negative remainder, and
    // jmax then lifts the start to panelTop.
    const int firstRow = juce::jmax (layout.panelTop, clip.getY() - (clip.getY() - layout.panelTop) % 3);
    // Stops at the panel's foot or the clip's bottom, whichever comes first, so a small repaint
    // walks only a few rows.
    for (int y = firstRow; y < juce::jmin (h, clip.getBottom()); y += 3)
    {
        // The stronger colour goes to rows whose y is a multiple of 9.
        g.setColour (colour (y % 9 == 0 ? scanLineStrongColourId : scanLineColourId));
        g.fillRect (0, y, w, 1);
    }

    // The screw centres come from the panel's current width and height, while every screw keeps
    // the same radius.
    for (auto screw : PanelFormulas::screwCentres (w, h))
        drawScrew (g, *editorLookAndFeel, screw.x, screw.y, PanelFormulas::screwRadius);
}

void PluginEditor::paintHeader (juce::Graphics& g, float fontScale)
{
    const int w = layout.width;
    const float fw = (float) w;

    // The gradient ends at the default header's foot whatever the header's height.
    g.setGradientFill (juce::ColourGradient (colour (headerTopColourId), 0.0f, 0.0f,
                                             colour (headerBottomColourId), 0.0f, 68.0f, false));
    g.fillRect (0, 0, w, layout.headerHeight);

    g.setColour (colour (headerRuleColourId));
    // The rule sits on the header's last pixel row and the highlight on row 1, so both stay inside
    // the filled band.
    g.drawLine (0.0f, (float) (layout.headerHeight - 1), fw, (float) (layout.headerHeight - 1), 1.0f);
    g.setColour (colour (headerHighlightColourId));
    g.drawLine (0.0f, 1.0f, fw, 1.0f, 1.0f);

    // The lamp is a 20 px glow at (32, 4) under a 14 px disc at (35, 7), both centred on (42, 14);
    // the radial gradient's centre sits up and left of that, at (39.9, 11.9), which puts the
    // lamp's bright spot off centre.
    g.setColour (colour (powerLampGlowColourId));
    g.fillEllipse (32.0f, 4.0f, 20.0f, 20.0f);
    g.setGradientFill (juce::ColourGradient (colour (powerLampCentreColourId), 39.9f, 11.9f,
                                             colour (powerLampEdgeColourId), 44.1f, 16.1f, true));
    g.fillEllipse (35.0f, 7.0f, 14.0f, 14.0f);

    // The drawn logo is placed by a transform from its own bounds and the panel's size; without a
    // logo the text wordmark takes its place.
    if (logoDrawable != nullptr)
        logoDrawable->draw (g, 1.0f, PanelFormulas::logoTransform (logoDrawable->getDrawableBounds(), w, layout.height));
    else
        paintWordmark (g, fontScale);

    // The maker line's box comes from the width and header height, and its text is right-justified
    // in it.
    g.setFont (scaledFont (7.5f, fontScale, false));
    drawText (g, "ORLIM  |  AUDIO", PanelFormulas::makerLineBox (w, layout.headerHeight),
              juce::Justification::centredRight, colour (makerLineColourId));
}

// The name is drawn twice: first larger and 2 px up and left in the faint glow colour, then the
// face over it, which gives it a halo.
void PluginEditor::paintWordmark (juce::Graphics& g, float fontScale)
{
    g.setFont (scaledFont (30.0f, fontScale, true));
    drawText (g, "QUILLVANE", { 60, 6, 310, 36 }, juce::Justification::centredLeft, colour (wordmarkGlowColourId));
    g.setFont (scaledFont (26.0f, fontScale, true));
    drawText (g, "QUILLVANE", { 62, 8, 308, 32 }, juce::Justification::centredLeft, colour (wordmarkColourId));
    g.setFont (scaledFont (9.0f, fontScale, true));
    drawText (g, "SPECTRAL  MORPHING  WORKSTATION", { 62, 41, 350, 13 }, juce::Justification::centredLeft,
              colour (taglineColourId));
}

// The band fills from headerHeight for stripHeight, and its rule is drawn along panelTop.
void PluginEditor::paintPresetStrip (juce::Graphics& g)
{
    const int w = layout.width;

    g.setColour (colour (presetStripColourId));
    g.fillRect (0, layout.headerHeight, w, layout.stripHeight);
    g.setColour (colour (presetStripRuleColourId));
    g.drawLine (0.0f, (float) layout.panelTop, (float) w, (float) layout.panelTop, 1.0f);
}

void PluginEditor::paintSliderCaptions (juce::Graphics& g, float fontScale)
{
    const auto m = morphSlider.getBounds();
    const auto d = dryWetSlider.getBounds();
    // Captions sit in an 18 px band 20 px above each slider; the three morph texts share one box,
    // told apart only by left, centre and right justification.
    g.setFont (scaledFont (11.0f, fontScale, true));
    const juce::Rectangle<int> morphCaption (m.getX(), m.getY() - 20, m.getWidth(), 18);
    drawText (g, "< PHRASE", morphCaption, juce::Justification::centredLeft, colour (sliderSideCaptionColourId));
    drawText (g, "MORPH", morphCaption, juce::Justification::centred, colour (sliderCaptionColourId));
    drawText (g, "SPECTRAL >", morphCaption, juce::Justification::centredRight, colour (sliderSideCaptionColourId));
    drawText (g, "DRY / WET", { d.getX(), d.getY() - 20, d.getWidth(), 18 }, juce::Justification::centredRight,
              colour (sliderCaptionColourId));

    // The values are read from the sliders at paint time and drawn with two decimal places, 4 px
    // under each slider.
    drawText (g, juce::String (morphSlider.getValue(), 2), { m.getX(), m.getBottom() + 4, m.getWidth(), 16 },
              juce::Justification::centred, colour (accentColourId));
    drawText (g, juce::String (dryWetSlider.getValue(), 2), { d.getX(), d.getBottom() + 4, d.getWidth(), 16 },
              juce::Justification::centred, colour (accentColourId));
}

void PluginEditor::paintKnobCaptions (juce::Graphics& g, float fontScale)
{
    g.setFont (scaledFont (11.0f, fontScale, true));
    // The caption height scales with the text, so a scale of 1.25 gives roundToInt (20.0) = 20 px,
    // placed 3 px under each knob.
    const int captionHeight = juce::roundToInt (16.0f * fontScale);
    const std::pair<const juce::Slider*, const char*> knobs[] = {
        { &grainKnob, "GRAIN" }, { &scatterKnob, "SCATTER" }, { &formantKnob, "FORMANT" }, { &pitchKnob, "PITCH" } };
    for (const auto& [knob, caption] : knobs)
    {
        const auto k = knob->getBounds();
        drawText (g, caption, { k.getX(), k.getBottom() + 3, k.getWidth(), captionHeight }, juce::Justification::centred,
                  colour (knobCaptionColourId));
    }
}

//==============================================================================
void PluginEditor::paintDonorWindow (juce::Graphics& g)
{
    // The window the donor display's contents are drawn in, by their own component.
    const auto df = donorArea.toFloat();
    // Drawn back to front: a shadow 2 px wider with a radius of 9, the glass gradient from top to
    // bottom, an inner rim half a pixel in, and an outer rim of 1.5 px on the edge itself.
    g.setColour (colour (donorWindowShadowColourId));
    g.fillRoundedRectangle (df.expanded (2.0f), 9.0f);
    g.setGradientFill (juce::ColourGradient (colour (donorGlassTopColourId), df.getX(), df.getY(),
                                             colour (donorGlassBottomColourId), df.getX(), df.getBottom(), false));
    g.fillRoundedRectangle (df, 8.0f);
    g.setColour (colour (donorInnerRimColourId));
    g.drawRoundedRectangle (df.reduced (0.5f), 8.0f, 1.0f);
    g.setColour (colour (donorRimColourId));
    g.drawRoundedRectangle (df, 8.0f, 1.5f);
}

//==============================================================================
