#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "processor/PluginProcessor.h"

#include "PanelFormulas.h"
#include "PanelTextLog.h"

/** The donor display's spectrum area: the dB grid, the donor's spectrum as a filled
    shape and the live input's as a line (or the prompt while there are none and no
    donor is loaded), the
    dB labels over them and the fill percentage in the corner.

    It moves with every new block of spectra, so it paints its own background (the
    donor display's glass) and is opaque: a repaint of it paints nothing under it.
    It draws in the panel's coordinates from the editor's copies. Message thread only.
*/
class SpectrumView : public juce::Component
{
public:
    SpectrumView (const PluginProcessor& processor, const SpectralEngine::SpectrumData& spectrum,
                  const SpectralEngine::WaveformData& waveform, const float& donorFill);

    /** The view's bounds for a donor display's box: the spectrum area with a margin for the strokes. */
    static juce::Rectangle<int> areaFor (juce::Rectangle<int> donorArea);

    void paint (juce::Graphics& g) override;

    /** The panel's text scale, set by the editor's layout. */
    void setFontScale (float scale)   { panelFontScale = scale; }

    /** While set, every text the view draws is noted here, in the panel's coordinates. */
    PanelTextLog* textLog = nullptr;

private:
    void paintDecibelGrid (juce::Graphics& g, const PanelFormulas::DonorGeometry& s);
    void paintSpectrum (juce::Graphics& g, const PanelFormulas::DonorGeometry& s, float fontScale);
    void paintDecibelLabels (juce::Graphics& g, const PanelFormulas::DonorGeometry& s, float fontScale);
    void paintFillPercent (juce::Graphics& g, const PanelFormulas::DonorGeometry& s, float fontScale);

    void drawText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> box,
                   juce::Justification justification, int colourId);

    const PluginProcessor& processor;
    const SpectralEngine::SpectrumData& spectrumData;
    const SpectralEngine::WaveformData& waveformData;   // only whether a donor is shown
    const float& donorFill;
    float panelFontScale = 1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrumView)
};
