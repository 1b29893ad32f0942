#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

/** The panel painting's pure formulas: text scale, texts, colour choices and the
    donor display's geometry. Kept apart from the drawing so each can be
    checked on its own. */
namespace PanelFormulas
{
    /** Text scale: width / 540, held between 0.85 and 1.4. */
    float fontScale (int width);

    /** "C-1" .. "G9" for MIDI notes 0..127; other values are clamped into that range. */
    juce::String midiNoteToName (int note);

    /** The tuner readout: note name, a "+" for cents of 0 or more, the truncated cents and "c". */
    juce::String tunerText (int note, float cents);

    /** The tuner's colour (a PanelColours ID): green within 10 cents, amber within 25, red beyond. */
    int tunerColourId (float cents);

    /** "REC " while recording, else "READY " with a donor held; then "ENG" while engaged. */
    juce::String statusText (bool recording, int validSamples, bool engaged);

    /** The text as it is, when it fits the width in this font; else as much of it as fits with "..." behind. */
    juce::String shortenedToFit (const juce::String& text, const juce::Font& font, float width);

    /** True when the record-length slider's value selects the mark for these seconds. */
    bool isRecLengthMarkLit (float sliderValue, int seconds);

    /** Places the logo at (52, 4): at most 62 % of the panel's width, as high as its
        proportions allow within the header, never enlarged. */
    juce::AffineTransform logoTransform (juce::Rectangle<float> logoBounds, int width, int height);

    /** The maker line's box, right-aligned at the top right, inside the header. */
    juce::Rectangle<int> makerLineBox (int width, int headerHeight);

    /** The lower corners' screws' centres (radius 7): the right one left of the resize corner. */
    std::array<juce::Point<float>, 2> screwCentres (int width, int height);
    constexpr float screwRadius = 7.0f;

    /** A slot's light: centred on its button, in the gap between the donor display and the button. */
    juce::Rectangle<float> slotLightBounds (juce::Rectangle<int> slotButton);

    /** Geometry of the donor display inside its box. */
    struct DonorGeometry
    {
        static DonorGeometry forArea (juce::Rectangle<int> donorArea);

        /** y for a level in dB: -60 dB on the bottom edge, 0 dB on the top edge. */
        float decibelsToY (float decibels) const;
        /** y for a linear magnitude; below 1e-6 on the bottom edge. */
        float magnitudeToY (float magnitude) const;

        /** The fill percentage's box at the spectrum area's top right, as wide as its font needs. */
        juce::Rectangle<int> fillPercentBox (float fontScale) const;

        int innerX = 0, innerY = 0, innerWidth = 0, innerHeight = 0;
        int waveformBand = 0, spectrumBand = 0, dividerRow = 0;
        juce::Rectangle<int> spectrumArea, waveformArea, fillBarArea;
    };
}
