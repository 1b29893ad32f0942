// The donor display's contents, drawn from the editor's copies of the engine's
// display blocks. Runs on the message thread and takes no lock.

#include "DonorDisplay.h"

#include "EditorFonts.h"
#include "PluginEditor.h"

using namespace PanelColours;

namespace
{
    // This is the one-pixel mitered stroke for the waveform outline, built once for every paint.
    const juce::PathStrokeType thinStroke (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
}

DonorDisplay::DonorDisplay (const PluginProcessor& p, const SpectralEngine::SpectrumData& spectrum,
                            const SpectralEngine::WaveformData& waveform, const float& fill)
    : processor (p), spectrumData (spectrum), waveformData (waveform), donorFill (fill),
      spectrumView (p, spectrum, waveform, fill)
{
    setName ("donor display");
    // Clicks on the display or its child pass through to whatever lies beneath.
    setInterceptsMouseClicks (false, false);
    addAndMakeVisible (spectrumView);
}

void DonorDisplay::resized()
{
    // areaFor works on the bounds in the parent's coordinates. Shifting by the display's own
    // position turns the result into the child's local coordinates.
    spectrumView.setBounds (SpectrumView::areaFor (getBounds()).translated (-getX(), -getY()));
}

void DonorDisplay::setFontScale (float scale)
{
    panelFontScale = scale;
    spectrumView.setFontScale (scale);
}

void DonorDisplay::setTextLog (PanelTextLog* log)
{
    textLog = log;
    // The child view gets the same log, so its texts are noted as well.
    spectrumView.textLog = log;
}

DonorDisplay::~DonorDisplay() = default;

void DonorDisplay::drawText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> box,
                             juce::Justification justification, int colourId)
{
    // Drawing goes through drawPanelText with the parent as reference, so the log gets positions
    // in the parent's coordinates.
    drawPanelText (g, textLog, getParentComponent(), text, box, justification, findColour (colourId));
}

void DonorDisplay::paint (juce::Graphics& g)
{
    // Drawn in the parent's coordinates: the geometry is the layout's.
    g.setOrigin (-getPosition());

    const auto area = getBounds();   // in the panel's layout, whatever transform places it
    const auto s = Geometry::forArea (area);

    // Most repaints cover the waveform alone: the rest is left out.
    const float fontScale = panelFontScale;
    // Each region is painted only when the clip touches it. The 2 px margin catches antialiased
    // edges that spill past the rectangle.
    const auto needed = [&g] (juce::Rectangle<int> r) { return g.clipRegionIntersects (r.expanded (2)); };
    // The title band runs from the display's top down to the top of the spectrum area.
    if (needed ({ area.getX(), area.getY(), area.getWidth(), s.spectrumArea.getY() - area.getY() }))
        paintTitle (g, area, fontScale);
    // The spectrum area is the SpectrumView's, which paints over this.
    if (needed (s.waveformArea.getUnion ({ s.innerX, s.dividerRow, s.innerWidth, 1 })))
    {
        // The divider row is tested together with the waveform, so both are redrawn whenever the
        // clip reaches either.
        paintDivider (g, s);
        paintWaveform (g, s);
    }
    if (needed (s.fillBarArea))
        paintFillBar (g, s, area);
}

namespace
{
    bool sameSpectrum (const SpectralEngine::SpectrumData& a, const SpectralEngine::SpectrumData& b)
    {
        // The floats are compared exactly, so a change in any single bin counts as a new spectrum.
        return a.ready == b.ready && std::equal (std::begin (a.input), std::end (a.input), std::begin (b.input))
            && std::equal (std::begin (a.donor), std::end (a.donor), std::begin (b.donor));
    }

    bool sameWaveform (const SpectralEngine::WaveformData& a, const SpectralEngine::WaveformData& b)
    {
        return a.ready == b.ready && std::equal (std::begin (a.peaks), std::end (a.peaks), std::begin (b.peaks));
    }
}

void DonorDisplay::refresh()
{
    // The fill and the record and phrase switches change the whole display. A difference in any of
    // them repaints everything and resets every shown copy at once, so the finer checks below are
    // skipped.
    const bool recordOn = PluginEditor::isOn (processor, ParameterTable::recTrigger);
    const bool phraseOn = PluginEditor::isOn (processor, ParameterTable::phraseEngage);
    const auto s = Geometry::forArea (getBounds());
    // repaint takes local coordinates, while the geometry is in the parent's, so this converts
    // between them.
    const auto repaintInPanel = [this] (juce::Rectangle<int> area) { repaint (area.translated (-getX(), -getY())); };

    if (donorFill != shown.fill || recordOn != shown.recordOn || phraseOn != shown.phraseOn)
    {
        shown.fill = donorFill;
        shown.recordOn = recordOn;
        shown.phraseOn = phraseOn;
        shown.spectrum = spectrumData;
        shown.waveform = waveformData;
        shownPlayheadX = playheadX();
        repaint();
        spectrumView.repaint();
        return;
    }

    // New spectra repaint the spectrum view alone; a new waveform its own area, the
    // playhead with it.
    if (! sameSpectrum (spectrumData, shown.spectrum))
    {
        shown.spectrum = spectrumData;
        spectrumView.repaint();
    }

    const float x = playheadX();
    if (! sameWaveform (waveformData, shown.waveform))
    {
        if (waveformData.ready != shown.waveform.ready && ! spectrumData.ready)
            spectrumView.repaint();   // the capture prompt comes or goes with the donor

        shown.waveform = waveformData;
        shownPlayheadX = x;
        // The area is grown two rows up and down to cover the antialiased edge of the outline.
        repaintInPanel (s.waveformArea.expanded (0, 2));
        return;
    }

    // Only the playhead moved: its old and new columns, as wide as its antialiased line.
    if (x != shownPlayheadX)
    {
        // Both columns are repaint areas 4 px wide. For example, a move from 100 to 103 repaints
        // 98–102 and 101–105. A column of -1 means no playhead was drawn and is skipped.
        for (float column : { shownPlayheadX, x })
            if (column >= 0.0f)
                repaintInPanel (juce::Rectangle<float> (column - 2.0f, (float) s.waveformArea.getY(), 4.0f,
                                                        (float) s.waveformArea.getHeight()).getSmallestIntegerContainer());
        shownPlayheadX = x;
    }
}

float DonorDisplay::playheadX() const
{
    // -1 means there is no playhead: the waveform is not ready, or the phrase loop is off.
    if (! waveformData.ready || ! PluginEditor::isOn (processor, ParameterTable::phraseEngage))
        return -1.0f;
    const auto wa = Geometry::forArea (getBounds()).waveformArea;
    // The position is clamped to 0..1. With a waveform area at x 50 and 400 px wide, a playhead of
    // 0.25 gives column 150.
    return (float) wa.getX() + juce::jlimit (0.0f, 1.0f, waveformData.playhead) * (float) wa.getWidth();
}

void DonorDisplay::paintTitle (juce::Graphics& g, juce::Rectangle<int> d, float fontScale)
{
    // readable keeps this at 8 px or more. For example, a scale of 0.8 would give 7.2 px and is
    // raised to 8.
    g.setFont (EditorFonts::readable (9.0f * fontScale, true));
    drawText (g, "DONOR", { d.getX(), d.getY() + 6, d.getWidth(), 14 }, juce::Justification::centred,
              donorTitleColourId);
}

void DonorDisplay::paintDivider (juce::Graphics& g, const Geometry& s)
{
    if (s.innerWidth > 0)
    {
        g.setColour (findColour (donorDividerColourId));
        g.fillRect (s.innerX, s.dividerRow, s.innerWidth, 1);
    }
}

void DonorDisplay::paintWaveform (juce::Graphics& g, const Geometry& s)
{
    const auto wa = s.waveformArea;
    if (! waveformData.ready)
    {
        // Without a waveform the area is a flat fill, with no outline and no playhead.
        g.setColour (findColour (waveformEmptyColourId));
        g.fillRect (wa);
        return;
    }

    const float wx = (float) wa.getX();
    const float ww = (float) wa.getWidth();
    const float wTop = (float) wa.getY();
    const float wh = (float) wa.getHeight();
    const float wCentre = wTop + 0.5f * wh;
    // Peaks reach at most 44% of the height either side of the centre line, so the shape stays
    // inside its area.
    const float wAmp = 0.44f * wh;
    const auto columnX = [&] (int i) { return wx + ((float) i / 512.0f) * ww; };

    juce::Path wave;
    // One closed path runs along the centre, over the upper peaks left to right, down to the
    // centre at the right edge, and back along the mirrored lower peaks. The result is a shape
    // symmetric about the centre.
    wave.startNewSubPath (wx, wCentre);
    for (int i = 0; i < SpectralEngine::waveformColumns; ++i)
        wave.lineTo (columnX (i), wCentre - waveformData.peaks[i] * wAmp);
    wave.lineTo (wx + ww, wCentre);
    for (int i = SpectralEngine::waveformColumns - 1; i >= 0; --i)
        wave.lineTo (columnX (i), wCentre + waveformData.peaks[i] * wAmp);
    wave.closeSubPath();
    g.setColour (findColour (donorShapeFillColourId));
    g.fillPath (wave);
    g.setColour (findColour (waveformOutlineColourId));
    g.strokePath (wave, thinStroke);

    if (PluginEditor::isOn (processor, ParameterTable::phraseEngage))
    {
        const float x = wx + juce::jlimit (0.0f, 1.0f, waveformData.playhead) * ww;
        g.setColour (findColour (playheadColourId));
        g.drawLine (x, wTop, x, wTop + wh, 1.5f);
    }
}

void DonorDisplay::paintFillBar (juce::Graphics& g, const Geometry& s, juce::Rectangle<int> d)
{
    const auto bar = s.fillBarArea.toFloat();
    g.setColour (findColour (fillBarTrackColourId));
    g.fillRoundedRectangle (bar, 3.0f);
    // A fill of 0.001 or less draws only the track.
    if (donorFill > 0.001f)
    {
        // The level is measured against the display's width less 20, not the bar's width. For
        // example, a display 300 px wide at fill 0.5 gives 140 px. Widths under 20 count as 20,
        // which gives zero.
        const int level = juce::jmax (0, (int) (donorFill * (float) (juce::jmax (d.getWidth(), 20) - 20)));
        // The bar changes colour once the fill reaches 1.
        g.setColour (findColour (donorFill < 1.0f ? accentColourId : fillBarFullColourId));
        g.fillRoundedRectangle (bar.getX(), bar.getY(), (float) level, 10.0f, 3.0f);
    }
}
