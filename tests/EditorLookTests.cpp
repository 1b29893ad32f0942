#include <gtest/gtest.h>

#include "editor/FootswitchButton.h"
#include "editor/QuillvaneLookAndFeel.h"
#include "processor/ParameterTable.h"

namespace
{
    juce::Image paintFootswitch (bool on, bool down, bool highlighted = false)
    {
        QuillvaneLookAndFeel look;   // holds the panel's colours
        FootswitchButton button ("REC");
        button.setLookAndFeel (&look);
        button.setBounds (0, 0, 60, 60);
        button.setToggleState (on, juce::dontSendNotification);
        juce::Image image (juce::Image::ARGB, 60, 60, true);
        juce::Graphics g (image);
        button.paintButton (g, highlighted, down);
        button.setLookAndFeel (nullptr);
        return image;
    }

    bool isClose (juce::Colour actual, juce::uint32 expected, int tolerance = 6)
    {
        const juce::Colour e (expected);
        return std::abs (actual.getRed() - e.getRed()) <= tolerance
            && std::abs (actual.getGreen() - e.getGreen()) <= tolerance
            && std::abs (actual.getBlue() - e.getBlue()) <= tolerance
            && std::abs (actual.getAlpha() - e.getAlpha()) <= tolerance;
    }

    bool isGreen (juce::Colour c)
    {
        return c.getGreen() > 150 && c.getRed() < 120 && c.getBlue() < 120;
    }

    /** A 0..1 knob of 80 by 80 pixels, painted offscreen at a proportion of its range. */
    juce::Image paintKnob (QuillvaneLookAndFeel& look, double value, double maximum = 1.0)
    {
        juce::Slider knob (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
        knob.setLookAndFeel (&look);
        knob.setRange (maximum > 1.0 ? -maximum : 0.0, maximum, 0.0);
        knob.setValue (value, juce::dontSendNotification);
        knob.setBounds (0, 0, 80, 80);
        auto image = knob.createComponentSnapshot (knob.getLocalBounds(), true, 1.0f);
        knob.setLookAndFeel (nullptr);
        return image;
    }
}

//==============================================================================
TEST (FootswitchButton, LampGlowAndHighlightFollowToggleAndDownStates)
{
    // 60 x 60: centre (30, 30), radius 26; the lamp is centred at (30, 18.9).
    const auto offUp = paintFootswitch (false, false);
    const auto onUp = paintFootswitch (true, false);
    const auto onDown = paintFootswitch (true, true);

    EXPECT_TRUE (isClose (offUp.getPixelAt (30, 19), 0xff0b250b));
    EXPECT_TRUE (isClose (onUp.getPixelAt (30, 19), 0xff88ff88, 12));

    // Glow ring outside the body only while on.
    EXPECT_EQ (offUp.getPixelAt (30, 1).getAlpha(), 0);
    EXPECT_GT (onUp.getPixelAt (30, 1).getAlpha(), 0);
    EXPECT_TRUE (isGreen (onUp.getPixelAt (30, 1).withAlpha (1.0f)));

    // The specular highlight goes while the switch is held down.
    EXPECT_GT (onUp.getPixelAt (22, 12).getBrightness(), onDown.getPixelAt (22, 12).getBrightness());
    // Pressing shades the cap lower but keeps the disc in place.
    EXPECT_EQ (onUp.getPixelAt (30, 55).getAlpha(), onDown.getPixelAt (30, 55).getAlpha());
}

TEST (FootswitchButton, HoverChangesNothing)
{
    for (bool on : { false, true })
    {
        const auto plain = paintFootswitch (on, false, false);
        const auto hovered = paintFootswitch (on, false, true);
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 60; ++x)
                ASSERT_EQ (plain.getPixelAt (x, y), hovered.getPixelAt (x, y)) << x << ", " << y;
    }
}

TEST (FootswitchButton, ClickTogglesState)
{
    FootswitchButton button ("FREEZE");
    EXPECT_TRUE (button.getClickingTogglesState());
    EXPECT_EQ (button.getName(), "FREEZE");
}

//==============================================================================
TEST (QuillvaneLookAndFeel, ValueArcAppearsJustAbovePosZeroPointZeroZeroFour)
{
    QuillvaneLookAndFeel look;
    // The arc starts at 1.2 pi clockwise from 12 o'clock: near (20, 67) in an 80 px knob;
    // 12 o'clock on the arc is (40, 6).
    struct Case { double pos; bool startGreen, topGreen; };
    const Case cases[] = {
        { 0.0, false, false }, { 0.003, false, false }, { 0.005, true, false },
        { 0.6, true, true }, { 1.0, true, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.pos);
        const auto image = paintKnob (look, c.pos);
        EXPECT_EQ (isGreen (image.getPixelAt (20, 67)), c.startGreen);
        EXPECT_EQ (isGreen (image.getPixelAt (40, 6)), c.topGreen);
        if (! c.topGreen)
            EXPECT_TRUE (isClose (image.getPixelAt (40, 6), 0xff1c1c1c, 4));
    }
}

TEST (QuillvaneLookAndFeel, KnobValueTextsFollowTheRange)
{
    struct Case { double maximum, value; float pos; const char* text; };
    const Case cases[] = {
        { 12.0, -12.0, 0.0f, "-12.0" }, { 12.0, 0.0, 0.5f, "+0.0" }, { 12.0, 7.0, 0.79f, "+7.0" },
        { 5.0, 0.01, 0.0f, "+0.0" }, { 10.0, 10.0, 1.0f, "+10.0" },
        { 1.0, 1.0, 1.0f, "100%" }, { 1.0, 0.5, 0.5f, "50%" }, { 1.0, 0.0, 0.0f, "0%" },
        { 1.0, 0.299, 0.299f, "29%" },
        // Grid values snapped by the parameter land just below the grid.
        { 1.0, 0.29999998, 0.29999998f, "30%" }, { 1.0, 0.57999998, 0.57999998f, "58%" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (QuillvaneLookAndFeel::knobValueText (c.maximum, c.value, c.pos), juce::String (c.text))
            << c.maximum << " " << c.value;
}

TEST (QuillvaneLookAndFeel, KnobDrawsItsValueTextInsideTheCap)
{
    QuillvaneLookAndFeel look;
    const auto image = paintKnob (look, 0.5);
    // Cap radius about 20 px: the text box spans roughly x 20..60, y 33..47.
    int greenPixels = 0;
    for (int y = 33; y < 47; ++y)
        for (int x = 20; x < 60; ++x)
            greenPixels += isGreen (image.getPixelAt (x, y)) ? 1 : 0;
    EXPECT_GT (greenPixels, 5);
}

TEST (QuillvaneLookAndFeel, ValueStaysInTheCapOnlyWhereItFitsAndThePointerRidesOutsideTheCap)
{
    // The release knob's range has the widest texts ("+10.0"); the envelope knobs are
    // 32 to 68 px across, the big knobs 59 px and up.
    const auto& release = ParameterTable::definition (ParameterTable::adsrRelease);
    const std::pair<int, bool> cases[] = { { 32, false }, { 40, false }, { 56, false }, { 68, true }, { 80, true } };
    for (const auto& [size, fits] : cases)
    {
        juce::Slider knob (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
        knob.setRange (release.minimum, release.maximum, 0.001);
        knob.setBounds (0, 0, size, size);
        EXPECT_EQ (QuillvaneLookAndFeel::valueFitsInCap (knob), fits) << size;
    }

    juce::Slider percent (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
    percent.setRange (0.0, 1.0, 0.01);
    percent.setBounds (0, 0, 69, 59);   // the big knobs at the smallest size
    EXPECT_TRUE (QuillvaneLookAndFeel::valueFitsInCap (percent));

    for (float pos : { 0.0f, 0.3f, 1.0f })
    {
        const auto k = QuillvaneLookAndFeel::KnobGeometry::forArea ({ 0, 0, 80, 80 }, pos, 1.2f * juce::MathConstants<float>::pi,
                                                                   2.8f * juce::MathConstants<float>::pi);
        const float distance = k.pointer.getDistanceFrom ({ k.cx, k.cy });
        EXPECT_GT (distance - 0.5f * k.pointerDiameter, k.capRadius) << pos;
        EXPECT_LT (distance + 0.5f * k.pointerDiameter, k.bodyRadius + 1.0f) << pos;
    }
}

TEST (QuillvaneLookAndFeel, HorizontalSliderFillsUpToTheThumb)
{
    QuillvaneLookAndFeel look;
    auto paint = [&] (double value)
    {
        juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
        slider.setLookAndFeel (&look);
        slider.setRange (0.0, 1.0, 0.0);
        slider.setValue (value, juce::dontSendNotification);
        slider.setBounds (0, 0, 220, 32);
        auto image = slider.createComponentSnapshot (slider.getLocalBounds(), true, 1.0f);
        slider.setLookAndFeel (nullptr);
        return image;
    };

    // Track centre line y = 16; the thumb covers 6 px either side of its position.
    const auto atMinimum = paint (0.0);
    const auto atMaximum = paint (1.0);
    EXPECT_FALSE (isGreen (atMinimum.getPixelAt (110, 16)));
    EXPECT_TRUE (isGreen (atMaximum.getPixelAt (110, 16)));
    EXPECT_TRUE (isGreen (atMaximum.getPixelAt (40, 16)));
    EXPECT_GT (atMinimum.getPixelAt (110, 16).getAlpha(), 200);   // the dark track itself
    EXPECT_EQ (atMinimum.getPixelAt (110, 4).getAlpha(), 0);      // nothing above the track

    // Above the track only the thumb shows: at the left end at minimum, the right end at maximum.
    auto greenColumnsAt6 = [] (const juce::Image& image, int from, int to)
    {
        int n = 0;
        for (int x = from; x < to; ++x)
            n += isGreen (image.getPixelAt (x, 6)) ? 1 : 0;
        return n;
    };
    EXPECT_GT (greenColumnsAt6 (atMinimum, 0, 30), 0);
    EXPECT_EQ (greenColumnsAt6 (atMinimum, 30, 220), 0);
    EXPECT_GT (greenColumnsAt6 (atMaximum, 190, 220), 0);
    EXPECT_EQ (greenColumnsAt6 (atMaximum, 0, 190), 0);
}
