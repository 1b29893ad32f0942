#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "processor/PluginProcessor.h"

#include "PanelColours.h"
#include "PanelFormulas.h"
#include "PanelTextLog.h"

/** The donor display's contents: the held donor's spectrum against the live
    input, its waveform with the playhead, and how full the record buffer is.

    It sits in the window the editor paints (shadow, glass and rim) and draws
    inside it from the copies the editor's timer makes, so it reads no display
    block of the engine itself. It draws in its parent's coordinates, the ones
    the layout and the display's geometry are given in. Its colours are
    PanelColours, from the look-and-feel the editor gives it. Takes no mouse clicks.
*/
class DonorDisplay : public juce::Component
{
public:
    DonorDisplay (const PluginProcessor& processor, const SpectralEngine::SpectrumData& spectrum,
                  const SpectralEngine::WaveformData& waveform, const float& donorFill);
    ~DonorDisplay() override;

    /** Draws the title, spectrum, fill readout, waveform and fill bar. */
    void paint (juce::Graphics& g) override;

    /** The panel's text scale, set by the editor's layout. */
    void setFontScale (float scale)   { panelFontScale = scale; }

    /** While set, every text the display draws is noted here, in its parent's coordinates. */
    PanelTextLog* textLog = nullptr;

private:
    using Geometry = PanelFormulas::DonorDisplay;

    void paintTitle (juce::Graphics& g, juce::Rectangle<int> area, float fontScale);
    void paintDecibelScale (juce::Graphics& g, const Geometry& s, float fontScale);
    void paintSpectrum (juce::Graphics& g, const Geometry& s, float fontScale);
    void paintFillPercent (juce::Graphics& g, const Geometry& s, float fontScale);
    void paintWaveform (juce::Graphics& g, const Geometry& s);
    void paintFillBar (juce::Graphics& g, const Geometry& s, juce::Rectangle<int> area);

    void drawText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> box,
                   juce::Justification justification, int colourId);

    const PluginProcessor& processor;
    const SpectralEngine::SpectrumData& spectrumData;
    const SpectralEngine::WaveformData& waveformData;
    const float& donorFill;
    float panelFontScale = 1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DonorDisplay)
};
