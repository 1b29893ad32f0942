// The donor display's spectrum area, drawn from the editor's copy of the engine's
// spectrum block. Runs on the message thread and takes no lock.

#include "SpectrumView.h"

#include "EditorFonts.h"
#include "PluginEditor.h"

using namespace PanelColours;

namespace
{
    const juce::PathStrokeType thinStroke (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
}

SpectrumView::SpectrumView (const PluginProcessor& p, const SpectralEngine::SpectrumData& spectrum,
                            const SpectralEngine::WaveformData& waveform, const float& fill)
    : processor (p), spectrumData (spectrum), waveformData (waveform), donorFill (fill)
{
    setName ("spectrum");
    setInterceptsMouseClicks (false, false);
    setOpaque (true);
}

juce::Rectangle<int> SpectrumView::areaFor (juce::Rectangle<int> donorArea)
{
    // The strokes reach a pixel or so beyond the area's edges; the margin ends above the divider.
    return PanelFormulas::DonorGeometry::forArea (donorArea).spectrumArea.expanded (0, 2);
}

void SpectrumView::drawText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> box,
                             juce::Justification justification, int colourId)
{
    const auto* panel = getParentComponent() != nullptr ? getParentComponent()->getParentComponent() : nullptr;
    drawPanelText (g, textLog, panel, text, box, justification, findColour (colourId));
}

void SpectrumView::paint (juce::Graphics& g)
{
    // Drawn in the panel's coordinates: the geometry is the layout's.
    const auto* display = getParentComponent();
    if (display == nullptr)
        return;
    const auto origin = display->getPosition() + getPosition();
    g.setOrigin (-origin);

    // The glass under it, as the editor paints it over the whole display.
    const auto d = display->getBounds().toFloat();
    g.setGradientFill (juce::ColourGradient (findColour (donorGlassTopColourId), d.getX(), d.getY(),
                                             findColour (donorGlassBottomColourId), d.getX(), d.getBottom(), false));
    g.fillRect (getLocalBounds().translated (origin.x, origin.y));

    const auto s = PanelFormulas::DonorGeometry::forArea (display->getBounds());
    paintDecibelGrid (g, s);
    paintSpectrum (g, s, panelFontScale);
    paintDecibelLabels (g, s, panelFontScale);
    paintFillPercent (g, s, panelFontScale);
}

void SpectrumView::paintDecibelGrid (juce::Graphics& g, const PanelFormulas::DonorGeometry& s)
{
    const auto sa = s.spectrumArea;
    if (sa.getWidth() <= 0)
        return;

    g.setColour (findColour (donorGridColourId));
    for (int v : { -12, -24, -36, -48 })
        g.fillRect (sa.getX(), juce::roundToInt (s.decibelsToY ((float) v)), sa.getWidth(), 1);
}

void SpectrumView::paintDecibelLabels (juce::Graphics& g, const PanelFormulas::DonorGeometry& s, float fontScale)
{
    // Over the spectra, each on a dark plate: the low bands drawn at the left edge would
    // otherwise cover them.
    const auto font = EditorFonts::readable (7.0f * fontScale, false);
    const int height = (int) std::ceil (font.getHeight());
    g.setFont (font);
    for (int v : { -12, -24, -36, -48 })
    {
        const auto text = juce::String (v) + "dB";
        const juce::Rectangle<int> box { s.innerX + 2, (int) s.decibelsToY ((float) v) - height, 34, height };
        g.setColour (findColour (donorScalePlateColourId));
        g.fillRoundedRectangle (box.toFloat().withWidth (font.getStringWidthFloat (text) + 3.0f).translated (-1.5f, 0.0f),
                                2.0f);
        drawText (g, text, box, juce::Justification::centredLeft, donorScaleTextColourId);
    }
}

void SpectrumView::paintSpectrum (juce::Graphics& g, const PanelFormulas::DonorGeometry& s, float fontScale)
{
    const auto sa = s.spectrumArea;
    if (! spectrumData.ready)
    {
        // Spectra come from processing, so a donor loaded while no audio runs (a
        // restored session without a device) has none yet: the prompt would then
        // tell the user to capture what is already there.
        if (waveformData.ready)
            return;

        g.setFont (EditorFonts::readable (11.0f * fontScale, true));
        drawText (g, "TAP  REC  TO  CAPTURE  A  DONOR", sa, juce::Justification::centred,
                  donorHintColourId);
        return;
    }

    const float sx = (float) sa.getX();
    const float sw = (float) sa.getWidth();
    const float sBottom = (float) sa.getY() + (float) sa.getHeight();
    const auto bandX = [&] (int i) { return sx + ((float) i / 256.0f) * sw; };

    juce::Path donorShape;
    donorShape.startNewSubPath (sx, sBottom);
    for (int i = 0; i < SpectralEngine::spectrumBands; ++i)
        donorShape.lineTo (bandX (i), s.magnitudeToY (spectrumData.donor[i]));
    donorShape.lineTo (sx + sw, sBottom);
    donorShape.closeSubPath();
    g.setColour (findColour (donorShapeFillColourId));
    g.fillPath (donorShape);
    g.setColour (findColour (donorSpectrumOutlineColourId));
    g.strokePath (donorShape, thinStroke);

    juce::Path inputLine;
    inputLine.startNewSubPath (sx, s.magnitudeToY (spectrumData.input[0]));
    for (int i = 1; i < SpectralEngine::spectrumBands; ++i)
        inputLine.lineTo (bandX (i), s.magnitudeToY (spectrumData.input[i]));
    g.setColour (findColour (inputSpectrumColourId));
    g.strokePath (inputLine, juce::PathStrokeType (1.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

void SpectrumView::paintFillPercent (juce::Graphics& g, const PanelFormulas::DonorGeometry& s, float fontScale)
{
    const bool recordOn = PluginEditor::isOn (processor, ParameterTable::recTrigger);
    if (recordOn || donorFill > 0.001f)
    {
        g.setFont (EditorFonts::readable (11.0f * fontScale, true));
        drawText (g, juce::String ((int) (donorFill * 100.0f)) + "%", s.fillPercentBox (fontScale),
                  juce::Justification::centredRight, recordOn ? recordingFillTextColourId : accentColourId);
    }
}

