// The panel's painting, one function for each element, in drawing order: frame,
// header, preset strip, captions, the donor display's window and the slot
// lights, then the lower panel. The donor display's contents are painted by
// their own component, after all of this. Drawn from the editor's own copies and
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
        return EditorFonts::make (baseHeight * fontScale, bold);
    }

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

    // The corner screws span 4 to 18.5 px from the side edges; texts start beyond them.
    constexpr int screwClearance = 22;
}

void PluginEditor::drawText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> box,
                             juce::Justification justification, juce::Colour colour)
{
    drawPanelText (g, textLog, this, text, box, justification, colour);
}

juce::Colour PluginEditor::colour (int colourId) const
{
    return editorLookAndFeel->findColour (colourId);
}

void PluginEditor::logTextsTo (PanelTextLog* log)
{
    textLog = log;
    editorLookAndFeel->textLog = log;
    donorDisplay.textLog = log;
}

void PluginEditor::paint (juce::Graphics& g)
{
    // A window the panel cannot take gets it scaled down and centred; the margins
    // around it carry on the panel's background.
    if (! placement.isIdentity())
    {
        g.setGradientFill (juce::ColourGradient (colour (frameTopColourId), 0.0f, 0.0f,
                                                 colour (frameBottomColourId), 0.0f, (float) getHeight(), false));
        g.fillAll();
        g.addTransform (placement);
    }

    const float fontScale = PanelFormulas::fontScale (layout.width);
    paintFrame (g);
    paintHeader (g, fontScale);
    paintPresetStrip (g, fontScale);
    paintSliderCaptions (g, fontScale);
    paintKnobCaptions (g, fontScale);
    paintDonorWindow (g);
    paintSlotLights (g);
    paintFootswitchLabels (g, fontScale);
    paintRecLengthMarks (g, fontScale);
    paintModeRow (g, fontScale);
    paintFooter (g, fontScale);
}

//==============================================================================
void PluginEditor::paintFrame (juce::Graphics& g)
{
    const int w = layout.width;
    const int h = layout.height;

    g.setGradientFill (juce::ColourGradient (colour (frameTopColourId), 0.0f, 0.0f,
                                             colour (frameBottomColourId), 0.0f, (float) h, false));
    g.fillAll();

    for (int y = layout.panelTop; y < h; y += 3)
    {
        g.setColour (colour (y % 9 == 0 ? scanLineStrongColourId : scanLineColourId));
        g.fillRect (0, y, w, 1);
    }

    drawScrew (g, *editorLookAndFeel, 11.0f, (float) h - 11.0f, 7.0f);
    drawScrew (g, *editorLookAndFeel, (float) w - 11.0f, (float) h - 11.0f, 7.0f);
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
    g.drawLine (0.0f, (float) (layout.headerHeight - 1), fw, (float) (layout.headerHeight - 1), 1.0f);
    g.setColour (colour (headerHighlightColourId));
    g.drawLine (0.0f, 1.0f, fw, 1.0f, 1.0f);

    g.setColour (colour (powerLampGlowColourId));
    g.fillEllipse (32.0f, 4.0f, 20.0f, 20.0f);
    g.setGradientFill (juce::ColourGradient (colour (powerLampCentreColourId), 39.9f, 11.9f,
                                             colour (powerLampEdgeColourId), 44.1f, 16.1f, true));
    g.fillEllipse (35.0f, 7.0f, 14.0f, 14.0f);

    if (logoDrawable != nullptr)
        logoDrawable->draw (g, 1.0f, PanelFormulas::logoTransform (logoDrawable->getDrawableBounds(), w, layout.height));
    else
        paintWordmark (g, fontScale);

    g.setFont (scaledFont (7.5f, fontScale, false));
    drawText (g, "ORLIM  |  AUDIO", PanelFormulas::makerLineBox (w, layout.headerHeight),
              juce::Justification::centredRight, colour (makerLineColourId));
}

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

void PluginEditor::paintPresetStrip (juce::Graphics& g, float fontScale)
{
    const int w = layout.width;

    g.setColour (colour (presetStripColourId));
    g.fillRect (0, layout.headerHeight, w, layout.stripHeight);
    g.setColour (colour (presetStripRuleColourId));
    g.drawLine (0.0f, (float) layout.panelTop, (float) w, (float) layout.panelTop, 1.0f);

    g.setFont (scaledFont (12.0f, fontScale, true));
    drawText (g, presetManagerRef.currentName + (presetDirty ? " *" : ""), presetNameBox(),
              juce::Justification::centred, colour (accentColourId));
}

void PluginEditor::paintSliderCaptions (juce::Graphics& g, float fontScale)
{
    const auto m = morphSlider.getBounds();
    const auto d = dryWetSlider.getBounds();
    g.setFont (scaledFont (11.0f, fontScale, true));
    const juce::Rectangle<int> morphCaption (m.getX(), m.getY() - 20, m.getWidth(), 18);
    drawText (g, "< PHRASE", morphCaption, juce::Justification::centredLeft, colour (sliderSideCaptionColourId));
    drawText (g, "MORPH", morphCaption, juce::Justification::centred, colour (sliderCaptionColourId));
    drawText (g, "SPECTRAL >", morphCaption, juce::Justification::centredRight, colour (sliderSideCaptionColourId));
    drawText (g, "DRY / WET", { d.getX(), d.getY() - 20, d.getWidth(), 18 }, juce::Justification::centredRight,
              colour (sliderCaptionColourId));

    drawText (g, juce::String (morphSlider.getValue(), 2), { m.getX(), m.getBottom() + 4, m.getWidth(), 16 },
              juce::Justification::centred, colour (accentColourId));
    drawText (g, juce::String (dryWetSlider.getValue(), 2), { d.getX(), d.getBottom() + 4, d.getWidth(), 16 },
              juce::Justification::centred, colour (accentColourId));
}

void PluginEditor::paintKnobCaptions (juce::Graphics& g, float fontScale)
{
    g.setFont (scaledFont (11.0f, fontScale, true));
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

void PluginEditor::paintSlotLights (juce::Graphics& g)
{
    const auto& donors = processorRef.engine.getDonor();
    const int active = donors.getActiveSlot();
    for (int i = 0; i < SpectralEngine::numSlots; ++i)
    {
        auto light = slotLightEmptyColourId;
        if (i == active)
            light = accentColourId;
        else if (donors.getSlot (i).hasData.load())
            light = slotLightHeldColourId;
        g.setColour (colour (light));
        g.fillEllipse (PanelFormulas::slotLightBounds (slotButtons[(size_t) i]->getBounds()));
    }
}

//==============================================================================
void PluginEditor::paintFootswitchLabels (juce::Graphics& g, float fontScale)
{
    const int w = layout.width;
    const int h = layout.height;
    const bool midi = isOn (processorRef, ParameterTable::midiMode);

    const int ruleY = recButton.getY() - EditorLayout::scaled (0.022f, h);
    g.setColour (colour (footswitchRuleColourId));
    g.fillRect (16, ruleY, w - 32, 1);
    g.setColour (colour (footswitchRuleShadeColourId));
    g.fillRect (16, ruleY + 1, w - 32, 1);

    struct Footswitch
    {
        const juce::Component& button;
        const char* caption;
        bool lit;
        const char* subLabel;
        int captionHalfWidth;
        float subLabelHalfWidth, subLabelWidth;   // of the panel's width
    };
    const Footswitch footswitches[] = {
        { recButton, "REC", false, "CAPTURE DONOR", 50, 0.1f, 0.2f },
        { reverseButton, "REV", isOn (processorRef, ParameterTable::reverse), "REVERSE LOOP", 50, 0.1f, 0.2f },
        { phraseButton, "PHRASE", isOn (processorRef, ParameterTable::phraseEngage), midi ? "LATCH NOTES" : "PHRASE LOOP", 50, 0.1f, 0.2f },
        { freezeButton, "FREEZE", isOn (processorRef, ParameterTable::engage), "SPECTRAL FREEZE", 55, 0.11f, 0.22f },
    };
    for (const auto& f : footswitches)
    {
        const auto b = f.button.getBounds();
        const int cx = b.getX() + b.getWidth() / 2;
        g.setFont (scaledFont (13.0f, fontScale, true));
        drawText (g, f.caption, { cx - f.captionHalfWidth, b.getBottom() + 4, 2 * f.captionHalfWidth, 18 },
                  juce::Justification::centred, colour (f.lit ? accentColourId : footswitchCaptionColourId));

        if (layout.showSubLabels)
        {
            g.setFont (scaledFont (11.0f, fontScale, false));
            drawText (g, f.subLabel,
                      { cx - EditorLayout::scaled (f.subLabelHalfWidth, w), b.getBottom() + 24,
                        EditorLayout::scaled (f.subLabelWidth, w), 18 },
                      juce::Justification::centred, colour (footswitchSubLabelColourId));
        }
    }
}

void PluginEditor::paintRecLengthMarks (juce::Graphics& g, float fontScale)
{
    const float recLength = (float) recLengthSlider.getValue();
    const int c1 = recButton.getX() + recButton.getWidth() / 2;
    g.setFont (scaledFont (10.0f, fontScale, true));
    const juce::String unit (ParameterTable::definition (ParameterTable::recLength).unit);

    // One mark a choice, each placed from the record footswitch's centre.
    constexpr std::array<int, ParameterTable::recLengthChoices.size()> markOffsets { -64, -38, -12, 40 };
    for (size_t i = 0; i < markOffsets.size(); ++i)
    {
        const int seconds = ParameterTable::recLengthChoices[i];
        drawText (g, juce::String (seconds) + unit, { c1 + markOffsets[i], recLengthSlider.getBottom() + 4, 24, 16 },
                  juce::Justification::centred,
                  colour (PanelFormulas::isRecLengthMarkLit (recLength, seconds) ? accentColourId
                                                                                    : unlitMarkColourId));
    }
}

void PluginEditor::paintModeRow (juce::Graphics& g, float fontScale)
{
    const bool midi = isOn (processorRef, ParameterTable::midiMode);
    if (midi)
    {
        g.setFont (scaledFont (8.0f, fontScale, false));
        drawText (g, "LATCH", { latchButton.getX(), latchButton.getBottom() + 2, latchButton.getWidth(), 10 },
                  juce::Justification::centred, colour (latchCaptionColourId));
    }

    // Compared first, so an unchanged mode repaints nothing extra.
    const juce::String modeText (midi ? "MIDI MODE" : "EFFECT MODE");
    if (modeButton.getButtonText() != modeText)
        modeButton.setButtonText (modeText);

    if (midi)
    {
        paintRootNote (g, fontScale);
        if (pitchData.valid)
            paintTuner (g, fontScale);
        paintEnvelopeLetters (g, fontScale);
    }
    else
    {
        const bool envelopeOn = isOn (processorRef, ParameterTable::effectAdsr);
        if (envelopeOn)
            paintEnvelopeLetters (g, fontScale);

        g.setFont (scaledFont (7.0f, fontScale, false));
        drawText (g, "ENV SHAPE", { envButton.getX() - 6, envButton.getBottom() + 2, envButton.getWidth() + 12, 10 },
                  juce::Justification::centred, colour (envelopeOn ? accentColourId : envShapeOffColourId));
    }
}

void PluginEditor::paintRootNote (juce::Graphics& g, float fontScale)
{
    const auto rn = rootNoteSlider.getBounds();
    g.setFont (scaledFont (8.5f, fontScale, true));
    drawText (g, "ROOT", { rn.getX(), rn.getY() - 13, rn.getWidth(), 12 }, juce::Justification::centred,
              colour (rootCaptionColourId));

    const auto rootNote = (int) processorRef.apvts.getRawParameterValue (ParameterTable::id (ParameterTable::rootNote))->load();
    g.setFont (scaledFont (10.0f, fontScale, true));
    drawText (g, PanelFormulas::midiNoteToName (rootNote), { rn.getRight() + 4, rn.getY(), 34, 22 },
              juce::Justification::centredLeft, colour (midiAccentColourId));
}

void PluginEditor::paintTuner (juce::Graphics& g, float fontScale)
{
    const auto tuner = PanelFormulas::tunerText (pitchData.note, pitchData.cents);
    const auto tunerFont = scaledFont (10.0f, fontScale, true);
    const int right = tunerRightEdge (tunerFont.getStringWidthFloat (tuner), fontScale);
    const auto mode = modeButton.getBounds();
    g.setFont (tunerFont);
    drawText (g, tuner, { 10, mode.getY(), right - 10, 22 }, juce::Justification::centredRight,
              colour (PanelFormulas::tunerColourId (pitchData.cents)));
    g.setFont (scaledFont (7.5f, fontScale, false));
    // Lower as the fonts grow, so the caption stays under the reading.
    const int captionY = mode.getY() + juce::jmax (12, juce::roundToInt (12.0f * fontScale));
    drawText (g, "INPUT", { 10, captionY, right - 10, 10 }, juce::Justification::centredRight,
              colour (inputCaptionColourId));
}

void PluginEditor::paintEnvelopeLetters (juce::Graphics& g, float fontScale)
{
    g.setFont (scaledFont (13.0f, fontScale, true));
    const int y = attackKnob.getBottom() + 2;
    const std::pair<juce::Slider*, const char*> letters[] = {
        { &attackKnob, "A" }, { &decayKnob, "D" }, { &sustainKnob, "S" }, { &releaseKnob, "R" } };
    for (const auto& [knob, letter] : letters)
        drawText (g, letter, { knob->getX(), y, knob->getWidth(), layout.envelopeLetterHeight },
                  juce::Justification::centred, colour (accentColourId));

    // Knobs too small to show their value in the cap show it just above.
    g.setFont (QuillvaneLookAndFeel::valueFont());
    for (const auto& [knob, letter] : letters)
        if (! QuillvaneLookAndFeel::valueFitsInCap (*knob))
            drawText (g, QuillvaneLookAndFeel::valueTextOf (*knob),
                      { knob->getX() - layout.adsrKnobGap / 2, knob->getY() - 12, knob->getWidth() + layout.adsrKnobGap, 12 },
                      juce::Justification::centred, colour (knobValueColourId));
}

void PluginEditor::paintFooter (juce::Graphics& g, float fontScale)
{
    const int w = layout.width;
    const int h = layout.height;
    g.setFont (scaledFont (8.0f, fontScale, false));
    drawText (g, "Z A D E R  A V E R I  |  R U V A D A D O D  v 0 . 2 . 2 0", { 0, h - 16, w - 120, 14 },
              juce::Justification::centred, colour (creditsColourId));

    // Status and channel texts keep clear of the corner screws and the resize corner.
    const auto status = PanelFormulas::statusText (processorRef.engine.getDonor().isRecording(),
                                                   processorRef.engine.getDonor().getValidSamples(),
                                                   isOn (processorRef, ParameterTable::engage));
    if (status.isNotEmpty())
        drawText (g, status, { screwClearance, h - 16, 80, 14 }, juce::Justification::centredLeft,
                  colour (accentColourId));

    drawText (g, "CH:" + juce::String (processorRef.lastNumInputChannels.load())
                   + " BS:" + juce::String (processorRef.lastBlockSize.load()),
              { w - screwClearance - 78, h - 16, 78, 14 }, juce::Justification::centredRight,
              colour (inputCaptionColourId));
}

int PluginEditor::tunerRightEdge (float tunerWidth, float fontScale) const
{
    // Right-aligned a little before the mode button; where the morph readout below the
    // slider leaves too little room there, it moves to the readout's left instead.
    const auto mode = modeButton.getBounds();
    const int beforeMode = mode.getX() - 6;
    const auto m = morphSlider.getBounds();
    const auto readoutFont = scaledFont (11.0f, fontScale, true);
    const float readoutHalfWidth = 0.5f * readoutFont.getStringWidthFloat ("0.00");
    const float readoutTop = (float) m.getBottom() + 4.0f + 8.0f - 0.5f * readoutFont.getHeight();
    const bool besideReadout = readoutTop < (float) (mode.getY() + 22);
    const int readoutRight = juce::roundToInt ((float) m.getCentreX() + readoutHalfWidth) + 6;

    if (! besideReadout || (float) (beforeMode - readoutRight) >= tunerWidth)
        return beforeMode;

    return juce::roundToInt ((float) m.getCentreX() - readoutHalfWidth) - 6;
}
