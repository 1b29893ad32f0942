#include "TunerReadout.h"

#include "PanelColours.h"
#include "PanelFormulas.h"

TunerReadout::TunerReadout (const juce::Component& mode, const juce::Slider& morph)
    : PanelPart ("tuner"), modeButton (mode), morphSlider (morph)
{
}

TunerReadout::State TunerReadout::stateFor (bool midiMode, bool valid, int note, float cents)
{
    if (! (midiMode && valid))
        return {};
    return { PanelFormulas::tunerText (note, cents), PanelFormulas::tunerColourId (cents) };
}

int TunerReadout::captionY() const
{
    // Lower as the fonts grow, so the caption stays under the reading.
    return modeButton.getY() + juce::jmax (12, juce::roundToInt (12.0f * fontScale));
}

juce::Rectangle<int> TunerReadout::areaToPaint() const
{
    const int right = modeButton.getX() - 6;
    return { 10, modeButton.getY(), juce::jmax (0, right - 10), juce::jmax (22, captionY() + 10 - modeButton.getY()) };
}

void TunerReadout::paintPart (juce::Graphics& g)
{
    if (shown.reading.isEmpty())
        return;

    const auto& text = shown.reading;
    const auto font = scaledFont (10.0f, true);
    const int right = rightEdge (font.getStringWidthFloat (text));
    g.setFont (font);
    drawText (g, text, { 10, modeButton.getY(), right - 10, 22 }, juce::Justification::centredRight,
              colour (shown.colourId));
    g.setFont (scaledFont (7.5f, false));
    drawText (g, "INPUT", { 10, captionY(), right - 10, 10 }, juce::Justification::centredRight,
              colour (PanelColours::inputCaptionColourId));
}

int TunerReadout::rightEdge (float readingWidth) const
{
    // Right-aligned a little before the mode button; where the morph readout below the
    // slider leaves too little room there, it moves to the readout's left instead.
    const auto mode = modeButton.getBounds();
    const int beforeMode = mode.getX() - 6;
    const auto m = morphSlider.getBounds();
    const auto readoutFont = scaledFont (11.0f, true);
    const float readoutHalfWidth = 0.5f * readoutFont.getStringWidthFloat ("0.00");
    const float readoutTop = (float) m.getBottom() + 4.0f + 8.0f - 0.5f * readoutFont.getHeight();
    const bool besideReadout = readoutTop < (float) (mode.getY() + 22);
    const int readoutRight = juce::roundToInt ((float) m.getCentreX() + readoutHalfWidth) + 6;

    if (! besideReadout || (float) (beforeMode - readoutRight) >= readingWidth)
        return beforeMode;

    return juce::roundToInt ((float) m.getCentreX() - readoutHalfWidth) - 6;
}
