/*
 * Tests the editor's panel in two layers. First come the pure PanelFormulas: note names, tuner
 * text and colour, status text, record-length marks, font scale, and the donor display's geometry
 * and level mapping. Then come pixel checks on rendered editors. PanelFixture keeps one prepared
 * processor and reopens the editor at a chosen size. Each test sets parameters or pushes data into
 * the engine's display, then calls timerCallback directly so the editor pulls that state before it
 * is painted. A last test checks that the logo resource parses and that bad text gives no
 * drawable.
 */
#include <gtest/gtest.h>

#include "TestHelpers.h"
#include "EditorSnapshots.h"
#include "BinaryData.h"
#include "editor/EditorLayout.h"
#include "editor/PanelFormulas.h"
#include "editor/PluginEditor.h"
#include "EditorTestAccess.h"

using testing_support::setParameter;

//==============================================================================
// Formulas

TEST (PanelFormulas, MidiNoteNames)
{
    // The octave is note / 12 - 1, so 0 gives C-1, 60 gives C4 and 69 gives A4. Notes outside
    // 0..127 clamp to the ends, so -13 gives C-1 and 128 gives G9.
    const std::pair<int, const char*> cases[] = {
        { 0, "C-1" }, { 11, "B-1" }, { 12, "C0" }, { 60, "C4" }, { 61, "C#4" }, { 69, "A4" }, { 127, "G9" },
        { -1, "C-1" }, { -13, "C-1" }, { 128, "G9" },   // out of range: clamped, never a bad index
    };
    for (const auto& [note, name] : cases)
        EXPECT_EQ (PanelFormulas::midiNoteToName (note), juce::String (name)) << note;
}

TEST (PanelFormulas, TunerTextAndColour)
{
    // Colours are read back through the look and feel, so every tuner colour ID must be set there.
    const QuillvaneLookAndFeel look;   // holds the panel's colours
    const juce::uint32 green = 0xff44ff44, amber = 0xffffaa00, red = 0xffff4444;
    struct Case { float cents; const char* text; juce::uint32 colour; };
    // The bands follow the absolute cents: below 10 is green, 10 up to below 25 is amber, and 25
    // or more is red. The text truncates toward zero, so 12.7 gives +12 and -3.9 gives -3.
    // Positive values carry a "+", even 0.4 as "+0c", while -0.4 gives a bare "0c".
    const Case cases[] = {
        { 12.7f, "A4 +12c", amber }, { 0.4f, "A4 +0c", green }, { -0.4f, "A4 0c", green },
        { -3.9f, "A4 -3c", green }, { -10.0f, "A4 -10c", amber }, { 30.0f, "A4 +30c", red },
        { 10.0f, "A4 +10c", amber }, { 25.0f, "A4 +25c", red }, { 9.9f, "A4 +9c", green },
        { -25.0f, "A4 -25c", red },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.cents);
        EXPECT_EQ (PanelFormulas::tunerText (69, c.cents), juce::String (c.text));
        EXPECT_EQ (look.findColour (PanelFormulas::tunerColourId (c.cents)).getARGB(), c.colour);
    }
}

TEST (PanelFormulas, StatusText)
{
    struct Case { bool recording; int validSamples; bool engaged; const char* text; };
    // The text is "REC " while recording, else "READY " when any samples are valid, else empty.
    // "ENG" is appended when engaged, so a held and engaged state gives "READY ENG".
    const Case cases[] = {
        { false, 0, false, "" }, { false, 0, true, "ENG" }, { false, 100, false, "READY " },
        { false, 100, true, "READY ENG" }, { true, 100, false, "REC " }, { true, 0, true, "REC ENG" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (PanelFormulas::statusText (c.recording, c.validSamples, c.engaged), juce::String (c.text));
}

TEST (PanelFormulas, RecordLengthMarksLightOneAtATime)
{
    // The marks are 1, 2, 3 and 5. Each value lights its own mark, and 4 lights none.
    const int marks[] = { 1, 2, 3, 5 };
    for (int value = 1; value <= 5; ++value)
    {
        int lit = 0;
        for (int m : marks)
            lit += PanelFormulas::isRecLengthMarkLit ((float) value, m) ? 1 : 0;
        EXPECT_EQ (lit, value == 4 ? 0 : 1) << value;
        if (value != 4)
        {
            EXPECT_TRUE (PanelFormulas::isRecLengthMarkLit ((float) value, value));
        }
    }
}

TEST (PanelFormulas, FontScaleIsClamped)
{
    // The scale is width / 540 clamped to 0.85..1.4: 648 gives 1.2, while 420 (0.78) and 900
    // (1.67) clamp.
    const std::pair<int, float> cases[] = { { 420, 0.85f }, { 459, 0.85f }, { 540, 1.0f }, { 648, 1.2f }, { 900, 1.4f } };
    for (const auto& [width, scale] : cases)
        EXPECT_FLOAT_EQ (PanelFormulas::fontScale (width), scale) << width;
}

TEST (PanelFormulas, DonorDisplayGeometryAtTheReferenceSizes)
{
    struct Case { int w, h; juce::Rectangle<int> spectrum, waveform, fillBar; int divider; };
    // In each row the divider sits two rows above the waveform's top (296 gives 294), the spectrum
    // ends where the gap before the waveform begins (208 + 84 = 292), and the fill bar is the
    // waveform inset by 2 px on each side with a height of 10.
    const Case cases[] = {
        { 540, 600, { 134, 208, 272, 84 }, { 134, 296, 272, 55 }, { 136, 365, 268, 10 }, 294 },
        { 420, 480, { 105, 171, 210, 61 }, { 105, 236, 210, 39 }, { 107, 289, 206, 10 }, 234 },
        { 900, 1000, { 217, 330, 466, 162 }, { 217, 496, 466, 107 }, { 219, 617, 462, 10 }, 494 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.w);
        const auto s = PanelFormulas::DonorGeometry::forArea (EditorLayout::forSize (c.w, c.h).donorArea);
        EXPECT_EQ (s.spectrumArea, c.spectrum);
        EXPECT_EQ (s.waveformArea, c.waveform);
        EXPECT_EQ (s.fillBarArea, c.fillBar);
        EXPECT_EQ (s.dividerRow, c.divider);
    }

    // A box too small for a spectrum leaves an empty area on its bottom edge.
    const auto tiny = PanelFormulas::DonorGeometry::forArea ({ 0, 0, 10, 10 });
    EXPECT_EQ (tiny.spectrumArea, juce::Rectangle<int> (8, 22, 0, 0));
}

TEST (PanelFormulas, LevelsMapOntoTheSpectrumArea)
{
    const auto s = PanelFormulas::DonorGeometry::forArea (EditorLayout::forSize (540, 600).donorArea);
    // Magnitudes of 1 and above pin to the top (208), and 0.001 and below, including negatives,
    // pin to the bottom (292). The span between is 60 dB over 84 px, so 0.1 (-20 dB) sits a third
    // of the way down. For decibels, -12 gives 208 + 84 × 12 / 60 = 224.8, which rounds to 225.
    EXPECT_FLOAT_EQ (s.magnitudeToY (1.0f), 208.0f);
    EXPECT_FLOAT_EQ (s.magnitudeToY (4.0f), 208.0f);
    EXPECT_NEAR (s.magnitudeToY (0.1f), 292.0f - 84.0f * 2.0f / 3.0f, 1.0e-3);
    EXPECT_FLOAT_EQ (s.magnitudeToY (0.001f), 292.0f);
    EXPECT_FLOAT_EQ (s.magnitudeToY (1.0e-7f), 292.0f);
    EXPECT_FLOAT_EQ (s.magnitudeToY (-1.0f), 292.0f);
    const int expectedRows[] = { 225, 242, 258, 275 };
    const float levels[] = { -12.0f, -24.0f, -36.0f, -48.0f };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (juce::roundToInt (s.decibelsToY (levels[i])), expectedRows[i]);
}

//==============================================================================
// Snapshots

namespace
{
    // Alpha is ignored here. A tolerance of 0 demands an exact colour.
    bool isClose (juce::Colour actual, juce::uint32 expected, int tolerance = 2)
    {
        const juce::Colour e (expected);
        return std::abs (actual.getRed() - e.getRed()) <= tolerance
            && std::abs (actual.getGreen() - e.getGreen()) <= tolerance
            && std::abs (actual.getBlue() - e.getBlue()) <= tolerance;
    }

    // The weaker green test used for the dim prompt text.
    bool dimGreen (juce::Colour c) { return c.getGreen() > 60 && c.getGreen() > c.getRed() + 30; }
    bool greenish (juce::Colour c) { return c.getGreen() > 90 && c.getGreen() > c.getRed() + 40 && c.getGreen() > c.getBlue() + 40; }
    bool reddish (juce::Colour c)  { return c.getRed() > 90 && c.getRed() > c.getGreen() + 40; }
    bool cyanish (juce::Colour c)  { return c.getBlue() > 90 && c.getGreen() > 90 && c.getBlue() > c.getRed() + 40; }
    // Near-equal channels above 50 pick out grey label text against the dark panel.
    bool greyText (juce::Colour c)
    {
        return c.getRed() > 50 && std::abs (c.getRed() - c.getGreen()) < 8 && std::abs (c.getRed() - c.getBlue()) < 8;
    }

    template <typename Predicate>
    int countPixels (const juce::Image& image, juce::Rectangle<int> box, Predicate predicate)
    {
        int n = 0;
        // The box is clipped to the image first, so a box partly off the image counts only the
        // overlap.
        box = box.getIntersection (image.getBounds());
        for (int y = box.getY(); y < box.getBottom(); ++y)
            for (int x = box.getX(); x < box.getRight(); ++x)
                n += predicate (image.getPixelAt (x, y)) ? 1 : 0;
        return n;
    }

    struct PanelFixture : public ::testing::Test
    {
        // The old editor is dropped before the size is stored, so the processor's stored width and
        // height decide the size of the next editor.
        void open (int w = 540, int h = 600)
        {
            editor.reset();
            processor->editorWidth = w;
            processor->editorHeight = h;
            editor.reset (dynamic_cast<PluginEditor*> (processor->createEditor()));
        }

        /** The panel's own painting and the donor display's, without the controls drawn over them. */
        juce::Image paintOnly()
        {
            // A transparent image that gets only the editor's own paint. Child controls are left
            // out, except the donor display, which is painted next.
            juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
            juce::Graphics g (image);
            editor->paint (g);

            // The donor display's contents come from their own component, painted over the panel.
            auto& display = panel().donorDisplay;
            g.setOrigin (display.getPosition());
            g.reduceClipRegion (display.getLocalBounds());
            display.paintEntireComponent (g, false);
            return image;
        }

        /** The open editor's controls and copies. */
        PluginEditorTestAccess panel()   { return panelOf (*editor); }

        juce::Image snapshot()
        {
            // The full rendering, children included.
            return editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
        }

        // Every test starts with a prepared processor and no editor until open is called.
        std::unique_ptr<PluginProcessor> processor = testing_support::makePreparedProcessor();
        std::unique_ptr<PluginEditor> editor;
    };

}

TEST_F (PanelFixture, FreshPanelAtTheDefaultSize)
{
    open();
    // Calling the timer by hand makes the panel pull the display state now instead of waiting for
    // a tick.
    editor->timerCallback();
    const auto image = snapshot();
    testing_support::writePanelSnapshot (image, "panel_540x600_fresh");

    EXPECT_TRUE (isClose (image.getPixelAt (270, 320), 0xff0a1a0a, 0));    // flat waveform strip
    EXPECT_TRUE (isClose (image.getPixelAt (270, 370), 0xff0a2a0a, 0));    // empty fill track
    // Row 225 is where decibelsToY (-12) lands at this size, so the grid line is there, and the
    // row below it must differ.
    EXPECT_TRUE (isClose (image.getPixelAt (300, 225), 0xff1a2a1a, 0));    // -12 dB grid row
    EXPECT_FALSE (isClose (image.getPixelAt (300, 226), 0xff1a2a1a, 4));
    // The divider row of 294 comes from the reference geometry at 540 by 600.
    EXPECT_TRUE (isClose (image.getPixelAt (300, 294), 0xff1a3d1a, 0));    // divider
    // Slot lights sit between the donor display and the slot buttons, where no
    // footswitch covers them.
    EXPECT_TRUE (isClose (image.getPixelAt (226, 384), 0xff44ff44, 20));   // A: active
    EXPECT_TRUE (isClose (image.getPixelAt (270, 384), 0xff222222, 4));    // B, C: empty
    EXPECT_TRUE (isClose (image.getPixelAt (314, 384), 0xff222222, 4));

    // Scanlines every third row from the panel's top, none in the header or strip.
    const auto brightness = [&] (int y) { return image.getPixelAt (5, y).getRed(); };
    EXPECT_GT (brightness (302), brightness (303));
    EXPECT_GT (brightness (302), brightness (301));
    EXPECT_EQ (brightness (50), brightness (51));

    // The header's green foot line at y 67.
    const auto line = image.getPixelAt (300, 67);
    EXPECT_GT (line.getGreen(), line.getRed() + 20);
    EXPECT_LT (image.getPixelAt (300, 60).getGreen(), image.getPixelAt (300, 60).getRed() + 4);

    // The prompt instead of spectra, no readout while nothing is held or recorded.
    EXPECT_GT (countPixels (image, { 140, 240, 260, 20 }, dimGreen), 20);
    EXPECT_EQ (countPixels (image, { 370, 208, 34, 14 }, greenish), 0);
    EXPECT_EQ (panel().modeButton.getButtonText(), "EFFECT MODE");
}

TEST_F (PanelFixture, ADonorLoadedBeforeAnyAudioRunsTakesThePromptAway)
{
    // A session restored with no audio device: donors, but no spectra until blocks run.
    testing_support::installMarkedDonor (processor->engine);
    // The editor opens after the donor is installed, so the prompt check reflects the state seen
    // at open, not a later update.
    open();
    editor->timerCallback();
    const auto image = snapshot();

    // Clear of the dB labels at the left, where the prompt's letters would be.
    EXPECT_EQ (countPixels (image, { 175, 240, 220, 20 }, dimGreen), 0);

    // Without a donor the prompt is there, in the same box.
    editor.reset();
    // The editor is released before the processor it was created from is replaced.
    processor = testing_support::makePreparedProcessor();
    open();
    editor->timerCallback();
    EXPECT_GT (countPixels (snapshot(), { 175, 240, 220, 20 }, dimGreen), 20);
}

TEST_F (PanelFixture, OtherSizesKeepTheirProportionsAndFixedHeader)
{
    open (420, 480);
    editor->timerCallback();
    auto small = snapshot();
    testing_support::writePanelSnapshot (small, "panel_420x480_fresh");
    // The sample points fall inside the reference rectangles for this size, listed in the geometry
    // test.
    EXPECT_TRUE (isClose (small.getPixelAt (200, 250), 0xff0a1a0a, 0));   // waveform strip (105, 236, 210, 39)
    EXPECT_TRUE (isClose (small.getPixelAt (200, 234), 0xff1a3d1a, 0));   // divider

    open (900, 1000);
    editor->timerCallback();
    auto large = snapshot();
    testing_support::writePanelSnapshot (large, "panel_900x1000_fresh");
    EXPECT_TRUE (isClose (large.getPixelAt (450, 550), 0xff0a1a0a, 0));   // waveform strip (217, 496, 466, 107)
    EXPECT_TRUE (isClose (large.getPixelAt (450, 494), 0xff1a3d1a, 0));
    // The header gradient ends at y 68: below it the header is flat.
    EXPECT_TRUE (isClose (large.getPixelAt (700, 100), 0xff111111, 0));
    EXPECT_TRUE (isClose (large.getPixelAt (700, 80), 0xff111111, 0));
}

TEST_F (PanelFixture, AfterARecordingTheDisplayShowsSpectraWaveformAndFill)
{
    open();
    // The record length is set to 5 with the trigger on, then one second of blocks at 44100 is
    // processed while recording.
    setParameter (*processor, "recLength", 5.0f);
    setParameter (*processor, "recTrigger", 1.0f);
    testing_support::processSamples (*processor, 44100);
    editor->timerCallback();

    auto recordingImage = snapshot();
    const juce::Rectangle<int> percentBox (370, 208, 34, 14);
    EXPECT_GT (countPixels (recordingImage, percentBox, reddish), 3);           // red while recording
    // The fill bar spans x 136..404 here. The level reaches past x 150 but not as far as x 250.
    EXPECT_TRUE (isClose (recordingImage.getPixelAt (150, 370), 0xff44ff44, 0)); // level in the bar
    EXPECT_TRUE (isClose (recordingImage.getPixelAt (250, 370), 0xff0a2a0a, 0)); // beyond the level

    // Dropping the trigger and running one more block ends the recording, after which the engine
    // publishes its waveform overview.
    setParameter (*processor, "recTrigger", 0.0f);
    testing_support::processSamples (*processor, 512);
    editor->timerCallback();

    // The engine's own overview of the recording reaches the panel.
    ASSERT_TRUE (panel().waveformData.ready);
    const auto recorded = paintOnly();
    // More than 100 pixels of the waveform strip must differ from the empty strip colour.
    EXPECT_GT (countPixels (recorded, { 134, 296, 272, 55 },
                            [] (juce::Colour c) { return ! isClose (c, 0xff0a1a0a, 0); }), 100);

    // Exact shapes from known blocks: full-scale donor bands and peaks.
    {
        SpectralEngine::SpectrumData spectrum;
        // All donor bands at 1.0 map to the spectrum's top (208), so the shape covers the grid row
        // at 225.
        std::fill (std::begin (spectrum.donor), std::end (spectrum.donor), 1.0f);
        spectrum.ready = true;
        processor->engine.getDisplay().setSpectrum (spectrum);
    }
    {
        SpectralEngine::WaveformData waveform;
        // Peaks of 1.0 give a full-height waveform body over the centre of the strip.
        std::fill (std::begin (waveform.peaks), std::end (waveform.peaks), 1.0f);
        waveform.ready = true;
        processor->engine.getDisplay().setWaveform (waveform);
    }
    editor->timerCallback();
    const auto heldImage = snapshot();
    testing_support::writePanelSnapshot (heldImage, "panel_540x600_donor");

    EXPECT_EQ (countPixels (heldImage, percentBox, reddish), 0);
    EXPECT_GT (countPixels (heldImage, percentBox, greenish), 3);              // green once held
    EXPECT_TRUE (isClose (heldImage.getPixelAt (300, 225), 0xff163d16, 0));    // donor shape over the grid
    EXPECT_TRUE (isClose (heldImage.getPixelAt (270, 323), 0xff163d16, 0));    // waveform body
    EXPECT_EQ (countPixels (heldImage, { 180, 240, 220, 20 },                 // shape only, no prompt (the dB labels left of it)
                            [] (juce::Colour c) { return ! isClose (c, 0xff163d16, 0); }), 0);

    // A silent donor of the maximum length fills the bar to its end. Point 390 lies within the
    // bar's x range of 136..404.
    testing_support::installSilentDonor (processor->engine, SpectralEngine::maxDonorSamples);
    editor->timerCallback();
    const auto fullImage = snapshot();
    EXPECT_TRUE (isClose (fullImage.getPixelAt (390, 370), 0xffff0000, 0));    // full: red bar to the end
}

TEST_F (PanelFixture, ModeTextsFollowMidiModeAndTheEffectEnvelope)
{
    open();
    // Fixed boxes at 540 by 600 for the mode letters, the envelope shape, the root note name and
    // the tuner.
    const juce::Rectangle<int> letters (172, 568, 196, 16);
    const juce::Rectangle<int> envShape (52, 574, 68, 10);
    const juce::Rectangle<int> rootName (504, 550, 34, 22);
    const juce::Rectangle<int> tuner (10, 158, 200, 22);

    editor->timerCallback();
    auto image = snapshot();
    EXPECT_EQ (countPixels (image, letters, greenish), 0);
    EXPECT_EQ (countPixels (image, envShape, greenish), 0);
    EXPECT_GT (countPixels (image, envShape, greyText), 0);

    setParameter (*processor, "effectAdsr", 1.0f);
    editor->timerCallback();
    image = snapshot();
    EXPECT_GT (countPixels (image, letters, greenish), 10);
    EXPECT_GT (countPixels (image, envShape, greenish), 0);

    setParameter (*processor, "effectAdsr", 0.0f);
    setParameter (*processor, "midiMode", 1.0f);
    setParameter (*processor, "rootNote", 60.0f);
    editor->timerCallback();
    image = snapshot();
    EXPECT_EQ (panel().modeButton.getButtonText(), "MIDI MODE");
    EXPECT_GT (countPixels (image, letters, greenish), 10);       // letters whatever effectAdsr is
    EXPECT_EQ (countPixels (image, envShape, greenish), 0);
    EXPECT_GT (countPixels (image, rootName, cyanish), 5);
    EXPECT_EQ (countPixels (image, tuner, reddish), 0);           // no valid reading yet

    // A valid reading is pushed directly into the display. The tuner must then show red pixels
    // where it had none.
    processor->engine.getDisplay().setPitch ({ 466.0f, 70, 30.0f, true });
    editor->timerCallback();
    image = snapshot();
    testing_support::writePanelSnapshot (image, "panel_540x600_midi");
    EXPECT_GT (countPixels (image, tuner, reddish), 5);

    setParameter (*processor, "midiMode", 0.0f);
    editor->timerCallback();
    snapshot();
    EXPECT_EQ (panel().modeButton.getButtonText(), "EFFECT MODE");
}

TEST_F (PanelFixture, SubLabelsOnlyFrom460PixelsWide)
{
    for (int width : { 459, 460 })
    {
        SCOPED_TRACE (width);
        open (width, 600);
        const auto image = snapshot();
        const auto rec = panel().recButton.getBounds();
        // The sub-label box starts 24 px below the REC button, extends 20 px past it on each side,
        // and is 18 px tall.
        const juce::Rectangle<int> subLabel (rec.getX() - 20, rec.getBottom() + 24, rec.getWidth() + 40, 18);
        // The threshold is inclusive: 459 shows no sub-label and 460 does.
        EXPECT_EQ (countPixels (image, subLabel, greyText) > 0, width >= 460);
    }
}

TEST_F (PanelFixture, PresetMarkAndLogoFallback)
{
    open();
    const juce::Rectangle<int> nameBox (52, 73, 380, 26);
    const auto clean = snapshot();
    // Calling the tree listener by hand for a property change marks the preset as changed, which
    // must add green to the name box.
    editor->valueTreePropertyChanged (processor->apvts.state, "grain");
    const auto dirty = snapshot();
    EXPECT_GT (countPixels (dirty, nameBox, greenish), countPixels (clean, nameBox, greenish));

    // The logo's green accent bar sits at the logo's left edge (x 52).
    ASSERT_NE (panel().logoDrawable, nullptr);
    EXPECT_TRUE (greenish (clean.getPixelAt (53, 40)));

    // Dropping the drawable makes the header fall back to drawing text, which the white-pixel
    // count then finds.
    panel().logoDrawable.reset();
    const auto fallback = snapshot();
    testing_support::writePanelSnapshot (fallback, "panel_540x600_logo_fallback");
    EXPECT_FALSE (greenish (fallback.getPixelAt (53, 40)));
    const auto white = [] (juce::Colour c) { return c.getRed() > 200 && c.getGreen() > 200 && c.getBlue() > 200; };
    EXPECT_GT (countPixels (fallback, { 62, 8, 308, 32 }, white), 50);
}

TEST (PanelLogo, ResourceParsesAndBrokenTextGivesNoDrawable)
{
    EXPECT_NE (PluginEditor::createLogo (BinaryData::quillvane_logo_svg, BinaryData::quillvane_logo_svgSize), nullptr);

    // Empty text, non-XML, truncated SVG and a non-SVG root must each give a null drawable.
    const char* broken[] = { "", "not xml at all", "<svg viewBox=\"0 0 400 80\"><rect", "<html><body/></html>" };
    for (const char* text : broken)
        EXPECT_EQ (PluginEditor::createLogo (text, (int) std::strlen (text)), nullptr) << text;
}

TEST_F (PanelFixture, PlayheadOnlyWithThePhraseLoopAndHeldAtTheEdge)
{
    open();
    SpectralEngine::WaveformData flat;
    flat.ready = true;   // all peaks 0: a flat shape on the centre line
    processor->engine.getDisplay().setWaveform (flat);
    // A playhead past 1.0. The test expects it to be held at the waveform's right edge, 134 + 272
    // = 406.
    processor->engine.getDisplay().publishPlayhead (1.3f);
    editor->timerCallback();
    EXPECT_FLOAT_EQ (panel().waveformData.playhead, 1.3f);

    // Waveform area (134, 296, 272, 55): a playhead of 1.3 sits on its right edge, x 406.
    const auto bright = [] (juce::Colour c) { return c.getRed() > 100 && c.getBlue() > 100; };
    const juce::Rectangle<int> rightEdge (403, 300, 6, 10);
    // Without the phrase loop engaged, no playhead is drawn at all.
    EXPECT_EQ (countPixels (paintOnly(), rightEdge, bright), 0);

    setParameter (*processor, "phraseEngage", 1.0f);
    const auto image = paintOnly();
    EXPECT_GT (countPixels (image, rightEdge, bright), 5);
    // Only the held edge is lit; the rest of the strip to its left stays clear.
    EXPECT_EQ (countPixels (image, { 134, 300, 260, 10 }, bright), 0);
}
