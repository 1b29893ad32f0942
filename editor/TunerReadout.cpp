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

juce::Rectangle<int> TunerReadout::areaToPaint() const
{
    const int right = modeButton.getX() - 6;
    return { 10, modeButton.getY(), juce::jmax (0, right - 10), 22 };
}

void TunerReadout::paintPart (juce::Graphics& g)
{
    if (shown.reading.isEmpty())
        return;

    // "INPUT" stands on the reading's line, left of it: under it there is no room for
    // a readable caption between the reading and the donor display.
    const auto readingFont = scaledFont (10.0f, true);
    const auto captionFont = scaledFont (7.5f, false);
    const float readingWidth = readingFont.getStringWidthFloat (shown.reading);
    const float captionGap = 6.0f;
    const int right = rightEdge (readingWidth + captionGap + captionFont.getStringWidthFloat ("INPUT"));
    const int readingLeft = right - (int) std::ceil (readingWidth);
    g.setFont (readingFont);
    drawText (g, shown.reading, { readingLeft, modeButton.getY(), right - readingLeft, 22 },
              juce::Justification::centredRight, colour (shown.colourId));
    g.setFont (captionFont);
    drawText (g, "INPUT", { 10, modeButton.getY(), readingLeft - (int) captionGap - 10, 22 },
              juce::Justification::centredRight, colour (PanelColours::inputCaptionColourId));
}

int TunerReadout::rightEdge (float width) const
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

    if (! besideReadout || (float) (beforeMode - readoutRight) >= width)
        return beforeMode;

    return juce::roundToInt ((float) m.getCentreX() - readoutHalfWidth) - 6;
}
