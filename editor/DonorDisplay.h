#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "processor/PluginProcessor.h"

#include "PanelColours.h"
#include "PanelFormulas.h"
#include "PanelTextLog.h"
#include "SpectrumView.h"

/** The donor display's contents: the held donor's spectrum against the live
    input, its waveform with the playhead, and how full the record buffer is.

    It sits in the window the editor paints (shadow, glass and rim) and draws
    inside it from the copies the editor's timer makes, so it reads no display
    block of the engine itself; the spectrum area is its child SpectrumView. It draws in its parent's coordinates, the ones
    the layout and the display's geometry are given in. Its colours are
    PanelColours, from the look-and-feel the editor gives it. Takes no mouse clicks.
*/
class DonorDisplay : public juce::Component
{
public:
    DonorDisplay (const PluginProcessor& processor, const SpectralEngine::SpectrumData& spectrum,
                  const SpectralEngine::WaveformData& waveform, const float& donorFill);
    ~DonorDisplay() override;

    /** Draws the title, waveform and fill bar; the spectrum and fill readout are its SpectrumView's. */
    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Compares the editor's copies and the display's parameters with what is shown and
        repaints what differs: the spectrum view for new spectra, the waveform's area for
        a new waveform, the playhead's old and new columns when only the playhead moved,
        and the whole display for a new fill or a switched record or phrase loop. */
    void refresh();

    /** The panel's text scale, set by the editor's layout. */
    void setFontScale (float scale);

    /** While set, every text the display draws is noted here, in its parent's coordinates. */
    void setTextLog (PanelTextLog* log);

private:
    using Geometry = PanelFormulas::DonorGeometry;

    void paintTitle (juce::Graphics& g, juce::Rectangle<int> area, float fontScale);
    void paintDivider (juce::Graphics& g, const Geometry& s);
    void paintWaveform (juce::Graphics& g, const Geometry& s);
    void paintFillBar (juce::Graphics& g, const Geometry& s, juce::Rectangle<int> area);

    void drawText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> box,
                   juce::Justification justification, int colourId);

    const PluginProcessor& processor;
    const SpectralEngine::SpectrumData& spectrumData;
    const SpectralEngine::WaveformData& waveformData;
    const float& donorFill;
    float panelFontScale = 1.0f;
    PanelTextLog* textLog = nullptr;
    SpectrumView spectrumView;

    /** What the display shows, as of its last repaint request. */
    struct Shown
    {
        SpectralEngine::SpectrumData spectrum;
        SpectralEngine::WaveformData waveform;   // the playhead apart
        float fill = 0.0f;
        bool recordOn = false, phraseOn = false;
    };
    Shown shown;
    /** The playhead's column in the panel's coordinates, or -1 while none is drawn. */
    float playheadX() const;
    float shownPlayheadX = -1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DonorDisplay)
};
