/*
 * Pure helpers for painting the panel: they turn widths, notes, cents, engine flags and slider
 * values into text scales, strings, colour IDs and rectangles, and DonorGeometry splits the donor
 * box into a spectrum band, a divider, a waveform band and a fill bar. They read no state but
 * their arguments, apart from logoTransform, which asks EditorLayout for the header height at the
 * given size.
 */
#include "PanelFormulas.h"

#include "EditorLayout.h"
#include "PanelColours.h"

namespace PanelFormulas
{

float fontScale (int width)
{
    // At width 540 the scale is 1. At 400 it is about 0.74, held up to 0.85; at 900 it is about
    // 1.67, held down to 1.4.
    const float scale = (float) width / 540.0f;
    return scale < 0.85f ? 0.85f : juce::jmin (1.4f, scale);
}

juce::String midiNoteToName (int note)
{
    static const char* const names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    const int n = juce::jlimit (0, 127, note);   // keeps the table index in range
    // Octaves start at -1. For 60 this gives "C" and 60 / 12 - 1 = 4, so "C4"; for 127 it gives
    // "G9".
    return juce::String (names[n % 12]) + juce::String (n / 12 - 1);
}

juce::String tunerText (int note, float cents)
{
    // The cast truncates toward zero, so note 69 at 12.7 cents reads "A4 +12c" and at -3.9 cents
    // reads "A4 -3c".
    return midiNoteToName (note) + " " + (cents >= 0.0f ? "+" : "") + juce::String ((int) cents) + "c";
}

int tunerColourId (float cents)
{
    const float distance = std::abs (cents);
    // The bounds are exclusive: 9.9 cents gives the accent, 10 gives the near colour, and 25 gives
    // the off colour.
    if (distance < 10.0f)
        return PanelColours::accentColourId;
    if (distance < 25.0f)
        return PanelColours::tunerNearColourId;
    return PanelColours::tunerOffColourId;
}

juce::String statusText (bool recording, int validSamples, bool engaged)
{
    // Not recording, no samples and not engaged gives an empty string, which the footer draws as
    // nothing.
    juce::String text;
    if (recording)
        text = "REC ";
    else if (validSamples > 0)
        text = "READY ";

    if (engaged)
        text += "ENG";
    return text;
}

juce::String shortenedToFit (const juce::String& text, const juce::Font& font, float width)
{
    if (font.getStringWidthFloat (text) <= width)
        return text;

    // Drops one character at a time from the end and measures each candidate, so the cost grows
    // with the text's length. Trailing spaces are trimmed before the dots, so "AB CD" never
    // becomes "AB ...".
    for (int length = text.length() - 1; length > 0; --length)
    {
        const auto shortened = text.substring (0, length).trimEnd() + "...";
        if (font.getStringWidthFloat (shortened) <= width)
            return shortened;
    }
    // Reached when even the first character plus "..." is too wide. The dots alone are returned
    // whether or not they fit.
    return "...";
}

bool isRecLengthMarkLit (float sliderValue, int seconds)
{
    // The 0.1 tolerance lights a mark only when the slider sits on that whole second; 2.95 lights
    // nothing.
    return std::abs ((float) seconds - sliderValue) < 0.1f;
}

juce::AffineTransform logoTransform (juce::Rectangle<float> b, int width, int height)
{
    if (b.getWidth() <= 0.0f || b.getHeight() <= 0.0f)
        return {};

    // The header's height bounds it too: on short panels the logo would reach into the strip.
    const int maxWidth = EditorLayout::scaled (0.62f, width);
    const int headerHeight = EditorLayout::forSize (width, height).headerHeight;
    // The cap of 80 / 400 of maxWidth is maxWidth / 5. A short header lowers it further, to 6 px
    // less than its height.
    const int maxHeight = juce::jmin (juce::roundToInt (80.0f * (float) maxWidth / 400.0f), headerHeight - 6);
    const float k = juce::jmin ((float) maxWidth / b.getWidth(), (float) maxHeight / b.getHeight(), 1.0f);
    // k scales the logo; the translation moves its top-left corner (b.getX(), b.getY()) to (52,
    // 4). For an 800 x 200 logo with maxWidth 335 and maxHeight 67, k = min(0.42, 0.335, 1) =
    // 0.335.
    return juce::AffineTransform (k, 0.0f, 52.0f - k * b.getX(), 0.0f, k, 4.0f - k * b.getY());
}

juce::Rectangle<int> makerLineBox (int width, int headerHeight)
{
    // Above the header's foot line on short panels.
    return { width - 112, juce::jmin (52, headerHeight - 14), 104, 12 };
}

std::array<juce::Point<float>, 2> screwCentres (int width, int height)
{
    // The framework's resize corner takes the bottom right 18 px square.
    return { juce::Point<float> (11.0f, (float) height - 11.0f), juce::Point<float> ((float) width - 29.0f, (float) height - 11.0f) };
}

juce::Rectangle<float> slotLightBounds (juce::Rectangle<int> b)
{
    // Below the button the footswitches would cover it.
    return { (float) (b.getX() + b.getWidth() / 2) - 2.5f, (float) b.getY() - 5.0f, 5.0f, 5.0f };
}

juce::Rectangle<int> DonorGeometry::fillPercentBox (float fontScale) const
{
    // At a font scale of 1.4 the box is 48 px wide. Its right edge lies 2 px inside the inner
    // area.
    const int width = juce::roundToInt (34.0f * fontScale);
    return { innerX + innerWidth - 2 - width, spectrumArea.getY(), width, 14 };
}

DonorGeometry DonorGeometry::forArea (juce::Rectangle<int> d)
{
    DonorGeometry s;
    s.innerX = d.getX() + 8;
    s.innerY = d.getY() + 24;
    // Boxes narrower than 16 px give an inner width of 0, not a negative one.
    s.innerWidth = juce::jmax (d.getWidth(), 16) - 16;
    s.innerHeight = juce::jmax (20, d.getHeight() - 32);
    // Two fifths of the inner height, less the 20 px not given to the bands, goes to the waveform
    // and the rest to the spectrum. A 300 x 150 box gives innerHeight 118, waveformBand 39 and
    // spectrumBand 59.
    s.waveformBand = (2 * (s.innerHeight - 20)) / 5;
    s.spectrumBand = s.innerHeight - 20 - s.waveformBand;

    // Built from its edges: a bottom above the top leaves an empty area on the bottom edge.
    const int top = s.innerY;
    const int bottom = s.innerY + s.spectrumBand - 2;
    s.spectrumArea = { s.innerX, juce::jmin (top, bottom), s.innerWidth, juce::jmax (0, bottom - top) };

    s.dividerRow = s.innerY + s.spectrumBand;
    // Starts 2 px below the divider row. The jmax keeps the height at 0 or more when the band is
    // under 2 px.
    s.waveformArea = { s.innerX, s.innerY + s.spectrumBand + 2, s.innerWidth, juce::jmax (0, s.waveformBand - 2) };
    s.fillBarArea = { d.getX() + 10, d.getBottom() - 14, juce::jmax (d.getWidth(), 20) - 20, 10 };
    return s;
}

float DonorGeometry::decibelsToY (float decibels) const
{
    const float bottom = (float) spectrumArea.getY() + (float) spectrumArea.getHeight();
    // Levels are clamped to 0 dB and -60 dB, so nothing leaves the area; -30 dB lands halfway up.
    return bottom - juce::jlimit (0.0f, 1.0f, (decibels + 60.0f) / 60.0f) * (float) spectrumArea.getHeight();
}

float DonorGeometry::magnitudeToY (float magnitude) const
{
    // The check also keeps log10 away from 0. Anything this small would clamp to the bottom edge
    // anyway.
    if (magnitude < 1.0e-6f)
        return (float) spectrumArea.getY() + (float) spectrumArea.getHeight();

    return decibelsToY (20.0f * std::log10 (magnitude));
}

}
