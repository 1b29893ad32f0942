/*
 * Tests the plugin editor against its processor: control rectangles at three reference sizes, how
 * stored, dragged and forced sizes are checked and clamped, the two-way parameter bindings, what
 * the timer updates, the preset-dirty mark and which areas each change asks to repaint.
 * EditorFixture gives each test a prepared processor and opens editors from it, and panelOf
 * reaches the editor's private state. Tests call timerCallback directly, so each call is exactly
 * one tick. RepaintLog, installed as the editor's cached image, records invalidated areas, and
 * pumpUntil runs the message loop for work that arrives later, such as the dirty mark.
 */
#include <gtest/gtest.h>

#include "TestHelpers.h"
#include "editor/EditorLayout.h"
#include "editor/EditorSizeLimits.h"
#include "editor/PluginEditor.h"
#include "EditorTestAccess.h"
#include "EditorSnapshots.h"

#include <memory>

using testing_support::rawParameter;
using testing_support::setParameter;

namespace
{
    struct EditorFixture : public ::testing::Test
    {
        std::unique_ptr<PluginEditor> open()
        {
            // createEditor hands back a raw pointer that the caller owns; the cast checks that it
            // really is a PluginEditor.
            auto* editor = dynamic_cast<PluginEditor*> (processor->createEditor());
            EXPECT_NE (editor, nullptr);
            // Editors are test-body locals, so they are destroyed before the fixture's processor.
            return std::unique_ptr<PluginEditor> (editor);
        }

        std::unique_ptr<PluginProcessor> processor = testing_support::makePreparedProcessor();
    };

    /** Notes the areas the editor asks to repaint, its children's included (in its coordinates). */
    struct RepaintLog : public juce::CachedComponentImage
    {
        void paint (juce::Graphics&) override {}
        // Both calls record the request and return false; tests read everything for
        // whole-component repaints and areas for partial ones.
        bool invalidateAll() override { everything = true; return false; }
        bool invalidate (const juce::Rectangle<int>& area) override { areas.add (area); return false; }
        void releaseResources() override {}

        bool everything = false;
        juce::RectangleList<int> areas;
    };

    /** Shows the editor and notes its repaints from here on; the editor owns the log. */
    RepaintLog* watchRepaints (PluginEditor& editor)
    {
        // Shown first, since a hidden component does not pass repaint requests on.
        editor.setVisible (true);
        auto* repaints = new RepaintLog();
        // The editor takes ownership of the log; tests end by setting the cached image back to
        // nullptr, which deletes it.
        editor.setCachedComponentImage (repaints);
        repaints->everything = false;   // installing it repaints once
        return repaints;
    }

    /** Runs the message loop until the condition holds or a few seconds pass. */
    template <typename Condition>
    bool pumpUntil (Condition condition)
    {
        // 40 rounds of at most 50 ms each give about two seconds; the condition is checked once
        // more after the loop so the result matches the final state.
        for (int i = 0; i < 40 && ! condition(); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        return condition();
    }
}

//==============================================================================
// Layout

struct LayoutCase
{
    int width, height;
    // Pairs of control key and expected bounds; the key "donorArea" is the editor's display
    // rectangle rather than a component.
    std::vector<std::pair<const char*, juce::Rectangle<int>>> expected;
};

class EditorLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P (EditorLayoutTest, EveryControlSitsWhereTheFormulasPutIt)
{
    const auto& c = GetParam();
    // A separate processor here, because the stored size must be set before the editor is created.
    PluginProcessor processor;
    processor.editorWidth = c.width;
    processor.editorHeight = c.height;
    auto editor = std::unique_ptr<PluginEditor> (dynamic_cast<PluginEditor*> (processor.createEditor()));
    auto panel = panelOf (*editor);

    // Maps each key used in the cases to its component; controls.at throws on an unknown key, so a
    // mistyped case fails instead of passing silently.
    const std::map<juce::String, juce::Component*> controls {
        { "prev", &panel.prevPresetButton }, { "next", &panel.nextPresetButton },
        { "save", &panel.savePresetButton }, { "morph", &panel.morphSlider },
        { "drywet", &panel.dryWetSlider }, { "grain", &panel.grainKnob },
        { "scatter", &panel.scatterKnob }, { "formant", &panel.formantKnob },
        { "pitch", &panel.pitchKnob }, { "imp", &panel.importButton },
        { "A", &panel.slotButtonA }, { "B", &panel.slotButtonB }, { "C", &panel.slotButtonC },
        { "exp", &panel.exportButton }, { "rec", &panel.recButton },
        { "reverse", &panel.reverseButton }, { "phrase", &panel.phraseButton },
        { "freeze", &panel.freezeButton }, { "mode", &panel.modeButton },
        { "recLength", &panel.recLengthSlider }, { "attack", &panel.attackKnob },
        { "decay", &panel.decayKnob }, { "sustain", &panel.sustainKnob },
        { "release", &panel.releaseKnob }, { "latch", &panel.latchButton },
        { "env", &panel.envButton }, { "root", &panel.rootNoteSlider },
        { "i", &panel.inspectorButton } };

    for (const auto& [name, rect] : c.expected)
    {
        // Failures report the key of the control that was off.
        SCOPED_TRACE (name);
        if (juce::String (name) == "donorArea")
            EXPECT_EQ (panel.donorArea, rect);
        else
            EXPECT_EQ (controls.at (name)->getBounds(), rect);
    }
    // Opening at an allowed size must leave the stored size unchanged.
    EXPECT_EQ (processor.editorWidth, c.width);
    EXPECT_EQ (processor.editorHeight, c.height);
}

// The three sizes are the smallest, default and largest panels, the same ones the size tests below
// treat as allowed. Latch and env share a rectangle because the visibility test shows exactly one
// of them at a time: env in effect mode, latch in MIDI mode.
INSTANTIATE_TEST_SUITE_P (ReferenceSizes, EditorLayoutTest, ::testing::Values (
    LayoutCase { 540, 600, {
        { "prev", { 20, 73, 28, 26 } }, { "next", { 440, 73, 28, 26 } }, { "save", { 472, 73, 58, 26 } },
        { "morph", { 20, 126, 220, 32 } }, { "drywet", { 300, 126, 220, 32 } },
        { "grain", { 26, 184, 89, 74 } }, { "scatter", { 26, 289, 89, 74 } },
        { "formant", { 425, 184, 89, 74 } }, { "pitch", { 425, 289, 89, 74 } },
        { "donorArea", { 126, 184, 288, 195 } },
        // The slot row keeps its lights clear of the donor display's rim; the footswitches
        // keep below it, shrinking from the top.
        { "imp", { 164, 387, 36, 16 } }, { "A", { 208, 387, 36, 16 } }, { "B", { 252, 387, 36, 16 } },
        { "C", { 296, 387, 36, 16 } }, { "exp", { 340, 387, 36, 16 } },
        { "rec", { 78, 406, 61, 61 } }, { "reverse", { 186, 406, 61, 61 } },
        { "phrase", { 294, 406, 61, 61 } }, { "freeze", { 402, 406, 61, 61 } },
        { "mode", { 210, 158, 120, 22 } }, { "recLength", { 56, 513, 104, 16 } },
        // The envelope row rises so its letters clear the footer.
        { "attack", { 172, 526, 40, 40 } }, { "decay", { 224, 526, 40, 40 } },
        { "sustain", { 276, 526, 40, 40 } }, { "release", { 328, 526, 40, 40 } },
        { "latch", { 58, 550, 56, 22 } }, { "env", { 58, 550, 56, 22 } },
        { "root", { 376, 550, 124, 22 } }, { "i", { 522, 2, 16, 16 } } } },
    LayoutCase { 420, 480, {
        { "prev", { 20, 59, 28, 26 } }, { "next", { 320, 59, 28, 26 } }, { "save", { 352, 59, 58, 26 } },
        { "morph", { 20, 101, 171, 26 } }, { "drywet", { 229, 101, 171, 26 } },
        { "grain", { 20, 147, 69, 59 } }, { "scatter", { 20, 231, 69, 59 } },
        { "formant", { 331, 147, 69, 59 } }, { "pitch", { 331, 231, 69, 59 } },
        { "donorArea", { 97, 147, 226, 156 } },
        { "imp", { 128, 311, 28, 16 } }, { "A", { 162, 311, 28, 16 } }, { "B", { 196, 311, 28, 16 } },
        { "C", { 230, 311, 28, 16 } }, { "exp", { 264, 311, 28, 16 } },
        { "rec", { 63, 330, 42, 42 } }, { "reverse", { 147, 330, 42, 42 } },
        { "phrase", { 231, 330, 42, 42 } }, { "freeze", { 315, 330, 42, 42 } },
        // Short: the mode button stays below the sliders, the lower stack rises and the
        // envelope row moves right of the record-length marks.
        { "mode", { 150, 127, 120, 18 } }, { "recLength", { 32, 394, 104, 16 } },
        { "attack", { 148, 416, 32, 32 } }, { "decay", { 189, 416, 32, 32 } },
        { "sustain", { 230, 416, 32, 32 } }, { "release", { 271, 416, 32, 32 } },
        { "latch", { 46, 430, 56, 22 } }, { "env", { 46, 430, 56, 22 } },
        { "root", { 311, 430, 69, 22 } }, { "i", { 402, 2, 16, 16 } } } },
    LayoutCase { 900, 1000, {
        { "prev", { 20, 118, 28, 26 } }, { "next", { 800, 118, 28, 26 } }, { "save", { 832, 118, 58, 26 } },
        { "morph", { 20, 210, 366, 53 } }, { "drywet", { 514, 210, 366, 53 } },
        { "grain", { 43, 306, 148, 123 } }, { "scatter", { 43, 481, 148, 123 } },
        { "formant", { 709, 306, 148, 123 } }, { "pitch", { 709, 481, 148, 123 } },
        { "donorArea", { 209, 306, 482, 325 } },
        { "imp", { 272, 639, 60, 16 } }, { "A", { 346, 639, 60, 16 } }, { "B", { 420, 639, 60, 16 } },
        { "C", { 494, 639, 60, 16 } }, { "exp", { 568, 639, 60, 16 } },
        { "rec", { 122, 661, 117, 117 } }, { "reverse", { 302, 661, 117, 117 } },
        { "phrase", { 482, 661, 117, 117 } }, { "freeze", { 662, 661, 117, 117 } },
        { "mode", { 390, 280, 120, 22 } }, { "recLength", { 128, 824, 104, 16 } },
        { "attack", { 284, 852, 68, 68 } }, { "decay", { 372, 852, 68, 68 } },
        { "sustain", { 460, 852, 68, 68 } }, { "release", { 548, 852, 68, 68 } },
        { "latch", { 114, 875, 56, 22 } }, { "env", { 114, 875, 56, 22 } },
        { "root", { 624, 875, 236, 22 } }, { "i", { 882, 2, 16, 16 } } } }));

TEST (EditorLayout, ProductsAreSinglePrecisionAndHalvesGoToEven)
{
    // Each product lands exactly on .5, so the results tell round-half-even from round-half-up:
    // 40.5 and 34.5 fall to the even neighbour, while 73.5 rises to 74.
    EXPECT_EQ (EditorLayout::forSize (540, 600).adsrKnobSize, 40);      // 40.5
    EXPECT_EQ (EditorLayout::forSize (540, 575).stripHeight, 34);       // 34.5
    EXPECT_EQ (EditorLayout::forSize (540, 490).knobRowHeight, 74);     // 73.5
    // The footswitches' proportional size sets their foot (they shrink from the top to clear the slot row).
    const auto footswitchFoot = [] (int w, int h)
    {
        const auto l = EditorLayout::forSize (w, h);
        // Measures from the gap below the lower knob row down to the footswitch's bottom edge.
        // This is the size the proportional rule produced, before the switch was trimmed at the
        // top.
        return l.footswitchY + l.footswitchSize - (l.lowerKnobY + l.knobRowHeight + EditorLayout::scaled (0.03f, h));
    };
    EXPECT_EQ (footswitchFoot (540, 600), 70);    // width bound 70.2
    EXPECT_EQ (footswitchFoot (900, 600), 71);    // height bound 70.8
    // The envelope letters under the smallest panel's release knob end above the footer row.
    const auto smallest = EditorLayout::forSize (420, 480);
    // Equality rather than less-or-equal pins the smallest panel to leave no spare pixels between
    // the envelope letters and the footer.
    EXPECT_EQ (smallest.adsrRowY + smallest.adsrKnobSize + 2 + smallest.envelopeLetterHeight, smallest.footerTop);
}

//==============================================================================
// Stored size

TEST_F (EditorFixture, OpensAtTheStoredSizeAndWritesEveryResizeBack)
{
    {
        // Scoped, so this editor is gone before the next open. That shows the size survives in the
        // processor, not in the editor object.
        auto editor = open();
        EXPECT_EQ (editor->getWidth(), 540);
        EXPECT_EQ (editor->getHeight(), 600);
        // A plain setSize writes through to the processor at once; no closing is needed.
        editor->setSize (700, 800);
        EXPECT_EQ (processor->editorWidth, 700);
        EXPECT_EQ (processor->editorHeight, 800);
    }
    auto reopened = open();
    EXPECT_EQ (reopened->getBounds(), juce::Rectangle<int> (0, 0, 700, 800));
}

TEST_F (EditorFixture, BrokenStoredSizesFallBackToTheDefaultOthersOpenAtTheNearestAllowedSize)
{
    struct Case { int w, h, expectedW, expectedH; };
    // Zero, negative and far too large sides count as broken and fall back to 540×600. Sizes that
    // only break the limits are clamped, for example 300×300 rises to 420×480 and 1200×1100 drops
    // to 900×1000. 16384×16384 is still clamped while a height of 16385 falls back, so the cutoff
    // for broken sides lies between the two.
    const Case cases[] = {
        { 0, 600, 540, 600 }, { 540, 0, 540, 600 }, { -3, -3, 540, 600 },
        { 2000000000, 600, 540, 600 }, { 540, 16385, 540, 600 },
        { 420, 480, 420, 480 }, { 900, 1000, 900, 1000 }, { 420, 1000, 420, 1000 },
        { 300, 300, 420, 480 }, { 1200, 1100, 900, 1000 }, { 16384, 16384, 900, 1000 },
        // Wider than high, as earlier versions allowed: the nearest size no wider than high.
        { 900, 480, 690, 690 }, { 540, 480, 510, 510 }, { 700, 699, 699, 699 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h));
        processor->editorWidth = c.w;
        processor->editorHeight = c.h;
        auto editor = open();
        EXPECT_EQ (editor->getWidth(), c.expectedW);
        EXPECT_EQ (editor->getHeight(), c.expectedH);
        // The corrected size is written back as well, so a broken stored value does not come back
        // on the next open.
        EXPECT_EQ (processor->editorWidth, c.expectedW);
        EXPECT_EQ (processor->editorHeight, c.expectedH);
    }
}

TEST (EditorSizeLimits, DraggingKeepsThePanelNoWiderThanHighAndWithinTheLimits)
{
    EditorSizeLimits::Constrainer constrainer;
    struct Case { juce::Rectangle<int> previous, requested; bool top, left, bottom, right; juce::Rectangle<int> expected; };
    // The flags name the dragged edges. With one edge dragged the other dimension follows to keep
    // width no more than height, and with a corner the nearest allowed size is chosen, as 700×600
    // becomes 650×650. In the last two cases the opposite edge holds still: the right edge stays
    // at 640 (100+540 and -60+700), and the bottom edge at 700 (100+600 and 200+500).
    const Case cases[] = {
        { { 0, 0, 540, 600 }, { 0, 0, 560, 620 }, false, false, true, true, { 0, 0, 560, 620 } },         // allowed as asked
        { { 0, 0, 540, 600 }, { 0, 0, 5000, 5000 }, false, false, true, true, { 0, 0, 900, 1000 } },     // limits first
        { { 0, 0, 540, 600 }, { 0, 0, 700, 600 }, false, false, false, true, { 0, 0, 700, 700 } },       // width dragged: height follows
        { { 0, 0, 600, 600 }, { 0, 0, 600, 500 }, false, false, true, false, { 0, 0, 500, 500 } },       // height dragged: width follows
        { { 0, 0, 540, 600 }, { 0, 0, 700, 600 }, false, false, true, true, { 0, 0, 650, 650 } },        // corner: nearest allowed
        { { 100, 0, 540, 600 }, { -60, 0, 700, 600 }, false, true, false, false, { -60, 0, 700, 700 } }, // right edge stays
        { { 0, 100, 600, 600 }, { 0, 200, 600, 500 }, true, false, false, false, { 0, 200, 500, 500 } }, // bottom edge stays
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.requested.toString());
        auto bounds = c.requested;
        constrainer.checkBounds (bounds, c.previous, {}, c.top, c.left, c.bottom, c.right);
        EXPECT_EQ (bounds, c.expected);
        // Every result is checked against isAllowed too, so the constrainer and the size rule
        // cannot drift apart.
        EXPECT_TRUE (EditorSizeLimits::isAllowed (bounds.getWidth(), bounds.getHeight()));
    }

    // The reference sizes are allowed; a panel wider than high is not.
    EXPECT_TRUE (EditorSizeLimits::isAllowed (420, 480));
    EXPECT_TRUE (EditorSizeLimits::isAllowed (540, 600));
    EXPECT_TRUE (EditorSizeLimits::isAllowed (900, 1000));
    EXPECT_TRUE (EditorSizeLimits::isAllowed (900, 900));
    // 900×900 passes but 901×1000 fails, so width tops out at 900; 601×600 fails only for being
    // wider than high.
    EXPECT_FALSE (EditorSizeLimits::isAllowed (901, 1000));
    EXPECT_FALSE (EditorSizeLimits::isAllowed (601, 600));
}

TEST (EditorSizeLimits, APanelFitsAnyWindowLaidOutAtAnAllowedSize)
{
    // layout is the size the panel is laid out at; scale is the factor expected when that layout
    // is then fitted into a w×h window.
    struct Case { int w, h; juce::Point<int> layout; float scale; };
    // A window that is too wide gets the largest allowed size inside it. A window too small for
    // any allowed size gets the nearest one, shrunk to fit: 1000×400 lays out at 480×480 and is
    // drawn at 400/480 of that.
    const Case cases[] = {
        { 540, 600, { 540, 600 }, 1.0f },           // allowed: as it is
        { 420, 1000, { 420, 1000 }, 1.0f },
        { 900, 480, { 480, 480 }, 1.0f },           // too wide: the largest allowed size inside
        { 1200, 1100, { 900, 1000 }, 1.0f },
        { 1000, 400, { 480, 480 }, 400.0f / 480.0f },   // too low for any: scaled down
        { 300, 300, { 480, 480 }, 300.0f / 480.0f },
        { 200, 900, { 420, 1000 }, 200.0f / 420.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h));
        const auto layout = EditorSizeLimits::layoutSizeInside (c.w, c.h);
        EXPECT_EQ (layout, c.layout);
        EXPECT_TRUE (EditorSizeLimits::isAllowed (layout.x, layout.y));

        // The transform is applied to the layout rectangle at the origin, and the result is then
        // checked for scale, containment and centring.
        const auto placed = juce::Rectangle<float> ((float) layout.x, (float) layout.y)
                                .transformedBy (EditorSizeLimits::placementInside (layout, c.w, c.h));
        EXPECT_NEAR (placed.getWidth(), c.scale * (float) layout.x, 0.01f);
        EXPECT_TRUE (juce::Rectangle<float> ((float) c.w, (float) c.h).expanded (0.01f).contains (placed)) << placed.toString();
        // The 0.51 tolerance lets a centring offset be rounded by up to half a pixel.
        EXPECT_NEAR (placed.getCentreX(), 0.5f * (float) c.w, 0.51f);   // centred
        EXPECT_NEAR (placed.getCentreY(), 0.5f * (float) c.h, 0.51f);
    }
}

TEST_F (EditorFixture, AWindowForcedToASizeThePanelCannotTakeShowsAllOfIt)
{
    // The program's window lays its editor out as JUCE's standalone shell does, through the
    // editor's constrainer; a window manager (or `xdotool windowsize`) then forces a size.
    struct ProgramWindowContent : public juce::Component
    {
        void resized() override
        {
            if (editor != nullptr)
                editor->setBoundsConstrained (getLocalBounds());
        }
        PluginEditor* editor = nullptr;
    };

    auto editor = open();
    ProgramWindowContent window;
    window.addAndMakeVisible (*editor);
    window.editor = editor.get();

    for (const auto size : { juce::Point<int> (900, 480), juce::Point<int> (1000, 400), juce::Point<int> (420, 1000),
                             juce::Point<int> (300, 300), juce::Point<int> (540, 600) })
    {
        SCOPED_TRACE (size.toString());
        window.setSize (size.x, size.y);
        // ASSERT, because the containment checks below only mean something when the editor fills
        // the window; the editor accepts a size it cannot lay out at and fits its panel inside
        // instead.
        ASSERT_EQ (editor->getBounds(), window.getLocalBounds());

        const auto inside = editor->getLocalBounds().toFloat().expanded (0.01f);
        EXPECT_TRUE (inside.contains (editor->panelBounds())) << editor->panelBounds().toString();
        for (auto* child : editor->getChildren())
        {
            const auto area = editor->getLocalArea (child, child->getLocalBounds().toFloat());
            EXPECT_TRUE (inside.contains (area)) << child->getName() << " " << area.toString();
            // Each child must also sit within panelBounds, except the framework's resize corner,
            // which is placed at the editor's own corner.
            EXPECT_TRUE (editor->panelBounds().expanded (0.01f).contains (area)
                         || dynamic_cast<juce::ResizableCornerComponent*> (child) != nullptr) << child->getName();
        }

        // The snapshot is written only so people can look at it; no check reads it back.
        const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
        testing_support::writePanelSnapshot (image, "panel_forced_" + juce::String (size.x) + "x" + juce::String (size.y));
    }

    // Dragging the resize corner still keeps to the allowed sizes.
    window.setSize (540, 600);
    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    // resizeStart and resizeEnd bracket the change as a user drag would, and the wider-than-high
    // size asked for in between must still end up allowed.
    constrainer->resizeStart();
    editor->setBoundsConstrained ({ 0, 0, 900, 480 });
    constrainer->resizeEnd();
    EXPECT_TRUE (EditorSizeLimits::isAllowed (editor->getWidth(), editor->getHeight())) << editor->getBounds().toString();
    window.removeChildComponent (editor.get());
}

TEST (EditorSizeLimits, HostSizesBeyondIntAreRefusedOrClampedNotWrapped)
{
    // Cast to int, these would wrap to negative or small sides.
    const std::uint32_t huge[] = { 0x80000000u + 540u, 0xffffffffu, 0x100000000ull - 600u };
    for (const auto side : huge)
    {
        SCOPED_TRACE (side);
        EXPECT_FALSE (EditorSizeLimits::isAllowed (side, 600u));
        EXPECT_FALSE (EditorSizeLimits::isAllowed (540u, side));
        // An oversized width clamps as 900 would and an oversized height as 1000 would; neither is
        // read as a wrapped negative value.
        EXPECT_EQ (EditorSizeLimits::nearestAllowed (side, 600u), EditorSizeLimits::nearestAllowed (900, 600));
        EXPECT_EQ (EditorSizeLimits::nearestAllowed (540u, side), EditorSizeLimits::nearestAllowed (540, 1000));
    }
    EXPECT_TRUE (EditorSizeLimits::isAllowed (540u, 600u));
    EXPECT_EQ (EditorSizeLimits::nearestAllowed (540u, 600u), juce::Point<int> (540, 600));
}

//==============================================================================
// Bindings and controls

TEST_F (EditorFixture, EverySliderAndButtonIsBoundToItsParameterBothWays)
{
    auto editor = open();
    auto panel = panelOf (*editor);

    struct SliderCase { juce::Slider* control; const char* id; double value; };
    // The values sit on each slider's step, such as attack's 0.001 and pitch's 0.1, so snapping to
    // the step does not move them before the comparison.
    const SliderCase sliders[] = {
        { &panel.morphSlider, "morph", 0.25 }, { &panel.dryWetSlider, "drywet", 0.4 },
        { &panel.grainKnob, "grain", 0.7 }, { &panel.scatterKnob, "scatter", 0.9 },
        { &panel.formantKnob, "formant", 0.1 }, { &panel.pitchKnob, "pitch", -7.5 },
        { &panel.rootNoteSlider, "rootNote", 48.0 }, { &panel.attackKnob, "adsrAttack", 2.001 },
        { &panel.decayKnob, "adsrDecay", 1.501 }, { &panel.sustainKnob, "adsrSustain", 0.3 },
        { &panel.releaseKnob, "adsrRelease", 7.001 }, { &panel.recLengthSlider, "recLength", 2.0 },
    };

    for (const auto& c : sliders)
    {
        SCOPED_TRACE (c.id);
        auto& slider = *c.control;
        // The synchronous notification pushes the value through the attachment before the check.
        slider.setValue (c.value, juce::sendNotificationSync);
        // Compared in the parameter's own units, as pitch -7.5 and root note 48 show.
        EXPECT_NEAR (rawParameter (*processor, c.id), c.value, 1.0e-4);

        auto* parameter = processor->apvts.getParameter (c.id);
        // The range's lower end gives a second value, which is pushed the other way, from
        // parameter to slider.
        const auto otherValue = parameter->convertFrom0to1 (0.0f);
        setParameter (*processor, c.id, otherValue);
        EXPECT_NEAR (slider.getValue(), otherValue, 1.0e-4);
    }

    struct ButtonCase { juce::Button* control; const char* id; };
    const ButtonCase buttons[] = {
        { &panel.recButton, "recTrigger" },
        { &panel.freezeButton, "engage" },
        { &panel.reverseButton, "reverse" },
        { &panel.phraseButton, "phraseEngage" },
        { &panel.modeButton, "midiMode" },
        { &panel.envButton, "effectAdsr" },
        { &panel.latchButton, "latch" },
    };

    for (const auto& c : buttons)
    {
        SCOPED_TRACE (c.id);
        auto& button = *c.control;
        // Each button must toggle on click, so a click flips the state that the attachment writes
        // to the parameter.
        EXPECT_TRUE (button.getClickingTogglesState());
        button.setToggleState (true, juce::sendNotificationSync);
        EXPECT_EQ (rawParameter (*processor, c.id), 1.0f);
        setParameter (*processor, c.id, 0.0f);
        EXPECT_FALSE (button.getToggleState());
    }

    // autoEngage has no control: nothing on the panel moves it.
    EXPECT_EQ (rawParameter (*processor, "autoEngage"), 0.0f);
}

TEST_F (EditorFixture, ControlsMoveInTheirOwnSteps)
{
    auto editor = open();
    auto panel = panelOf (*editor);
    struct Case { juce::Slider* control; ParameterTable::Index parameter; double step; };
    const Case cases[] = {
        { &panel.pitchKnob, ParameterTable::pitch, 0.1 }, { &panel.rootNoteSlider, ParameterTable::rootNote, 1.0 },
        { &panel.recLengthSlider, ParameterTable::recLength, 1.0 }, { &panel.attackKnob, ParameterTable::adsrAttack, 0.001 },
        { &panel.decayKnob, ParameterTable::adsrDecay, 0.001 }, { &panel.sustainKnob, ParameterTable::adsrSustain, 0.01 },
        { &panel.releaseKnob, ParameterTable::adsrRelease, 0.001 },
    };
    for (const auto& c : cases)
    {
        auto& slider = *c.control;
        const auto& definition = ParameterTable::definition (c.parameter);
        EXPECT_DOUBLE_EQ (slider.getMinimum(), definition.minimum);
        EXPECT_DOUBLE_EQ (slider.getMaximum(), definition.maximum);
        // Step sizes are set per control: the knobs move in milliseconds-sized 0.001 steps, while
        // the root note and record length move in whole units.
        EXPECT_DOUBLE_EQ (slider.getInterval(), c.step);
    }

    // 2.6 snaps to the 1.0 interval before it reaches the parameter, so 3 is stored.
    panel.recLengthSlider.setValue (2.6, juce::sendNotificationSync);
    EXPECT_EQ (rawParameter (*processor, "recLength"), 3.0f);
}

TEST_F (EditorFixture, LookAndFeelIsOnTheTenSlidersOnly)
{
    auto editor = open();
    auto panel = panelOf (*editor);
    // Compared by address with the editor's own look-and-feel; the root note, record length and
    // mode button must each report a different one.
    auto* ours = panel.editorLookAndFeel.get();
    for (auto* s : { &panel.morphSlider, &panel.dryWetSlider, &panel.grainKnob, &panel.scatterKnob,
                     &panel.formantKnob, &panel.pitchKnob, &panel.attackKnob, &panel.decayKnob,
                     &panel.sustainKnob, &panel.releaseKnob })
        EXPECT_EQ (&s->getLookAndFeel(), ours);

    EXPECT_NE (&panel.rootNoteSlider.getLookAndFeel(), ours);
    EXPECT_NE (&panel.recLengthSlider.getLookAndFeel(), ours);
    EXPECT_NE (&panel.modeButton.getLookAndFeel(), ours);
}

TEST_F (EditorFixture, ChildrenStackInConstructionOrder)
{
    auto editor = open();
    auto panel = panelOf (*editor);
    const juce::Component* expected[] = {
        &panel.prevPresetButton, &panel.nextPresetButton, &panel.savePresetButton,
        &panel.morphSlider, &panel.dryWetSlider, &panel.grainKnob, &panel.scatterKnob,
        &panel.formantKnob, &panel.pitchKnob, &panel.recButton, &panel.reverseButton,
        &panel.phraseButton, &panel.freezeButton, &panel.inspectorButton, &panel.modeButton,
        &panel.rootNoteSlider, &panel.latchButton, &panel.slotButtonA, &panel.slotButtonB,
        &panel.slotButtonC, &panel.exportButton, &panel.importButton, &panel.envButton,
        &panel.recLengthSlider, &panel.attackKnob, &panel.decayKnob, &panel.sustainKnob,
        &panel.releaseKnob };

    // The parts of the panel that paint themselves lie behind every control; the
    // framework's resize corner comes after our own children.
    std::vector<juce::Component*> controls;
    // Children later in the list paint on top, so every PanelPart must come before the first
    // control; the else branch fails if one appears after a control.
    for (auto* child : editor->getChildren())
        if (dynamic_cast<PanelPart*> (child) == nullptr)
            controls.push_back (child);
        else
            EXPECT_TRUE (controls.empty()) << child->getName() << " over a control";
    // At least, not exactly: children after the listed ones, such as the resize corner, are
    // allowed.
    ASSERT_GE (controls.size(), std::size (expected));
    for (size_t i = 0; i < std::size (expected); ++i)
        EXPECT_EQ (controls[i], expected[i]) << "control " << i;
}

//==============================================================================
// Timer

TEST_F (EditorFixture, VisibilityFollowsModeAndEffectEnvelope)
{
    auto editor = open();
    auto panel = panelOf (*editor);

    // Before the first tick the construction state holds.
    EXPECT_FALSE (panel.attackKnob.isVisible());
    EXPECT_FALSE (panel.latchButton.isVisible());
    EXPECT_FALSE (panel.rootNoteSlider.isVisible());
    EXPECT_TRUE (panel.envButton.isVisible());

    // In effect mode (midi 0) the envelope knobs follow effectAdsr and env shows. In MIDI mode the
    // knobs, latch and root note show and env hides, whatever effectAdsr holds.
    struct Case { float midi, adsr; bool knobs, latch, env, root; };
    const Case cases[] = {
        { 0, 0, false, false, true, false },
        { 0, 1, true, false, true, false },
        { 1, 0, true, true, false, true },
        { 1, 1, true, true, false, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("midi ") + juce::String (c.midi) + " adsr " + juce::String (c.adsr));
        setParameter (*processor, "midiMode", c.midi);
        setParameter (*processor, "effectAdsr", c.adsr);
        editor->timerCallback();
        for (auto* knob : { &panel.attackKnob, &panel.decayKnob, &panel.sustainKnob, &panel.releaseKnob })
            EXPECT_EQ (knob->isVisible(), c.knobs);
        EXPECT_EQ (panel.latchButton.isVisible(), c.latch);
        EXPECT_EQ (panel.envButton.isVisible(), c.env);
        EXPECT_EQ (panel.rootNoteSlider.isVisible(), c.root);
    }
}

TEST_F (EditorFixture, SlotColoursFollowTheAppliedRequestNotTheClick)
{
    auto editor = open();
    auto panel = panelOf (*editor);
    auto colours = [&] (int i)
    {
        // Returns the text colour and button colour as ARGB pairs, which compare exactly against
        // the three expected states.
        auto& b = *panel.slotButtons[(size_t) i];
        return std::make_pair (b.findColour (juce::TextButton::textColourOffId).getARGB(),
                               b.findColour (juce::TextButton::buttonColourId).getARGB());
    };
    const auto activeColours = std::make_pair (0xff44ff44u, 0xff0d2a0du);
    const auto filledColours = std::make_pair (0xff00cc00u, 0xff081408u);
    const auto emptyColours = std::make_pair (0xff808080u, 0xff0a0a0au);

    editor->timerCallback();
    EXPECT_EQ (colours (0), activeColours);        // active even though empty
    EXPECT_EQ (colours (1), emptyColours);

    // Slot 2, button C, gets content, so it must show the filled colours once slots refresh.
    testing_support::fillSlotWithSilence (processor->engine, 2, SpectralEngine::fftSize);
    // The click only records the request (1 for B) in requestedSlot; the colours must not move
    // until audio processing applies it.
    panel.slotButtonB.onClick();
    EXPECT_EQ (processor->requestedSlot.load(), 1);
    editor->timerCallback();
    EXPECT_EQ (colours (0), activeColours);        // no block has applied the request yet
    EXPECT_EQ (colours (1), emptyColours);

    // Processing 512 samples applies the request; the next tick moves the active colours from A to
    // B.
    testing_support::processSamples (*processor, 512);
    editor->timerCallback();
    EXPECT_EQ (colours (0), emptyColours);
    EXPECT_EQ (colours (1), activeColours);
    EXPECT_EQ (colours (2), filledColours);
}

TEST_F (EditorFixture, TimerCopiesOnlyReadyBlocksAndKeepsTheLastValidPitch)
{
    auto editor = open();
    auto panel = panelOf (*editor);
    auto& engine = processor->engine;

    editor->timerCallback();
    EXPECT_FALSE (panel.spectrumData.ready);
    EXPECT_FALSE (panel.waveformData.ready);
    EXPECT_FALSE (panel.pitchData.valid);
    EXPECT_EQ (panel.pitchData.note, -1);

    auto& display = engine.getDisplay();
    SpectralEngine::SpectrumData spectrum;
    SpectralEngine::WaveformData waveform;
    spectrum.input[3] = 0.5f;
    spectrum.ready = true;
    display.setSpectrum (spectrum);
    // A valid pitch of 440 Hz and note 69, which the later invalid pitch must not overwrite.
    display.setPitch ({ 440.0f, 69, 3.0f, true });
    waveform.peaks[10] = 0.75f;
    waveform.ready = true;
    display.setWaveform (waveform);
    // The playhead goes with the waveform: the 0.9 published below is ignored because that
    // waveform is not ready.
    display.publishPlayhead (0.25f);
    editor->timerCallback();
    EXPECT_EQ (panel.spectrumData.input[3], 0.5f);
    EXPECT_EQ (panel.pitchData.note, 69);
    EXPECT_EQ (panel.waveformData.peaks[10], 0.75f);
    EXPECT_EQ (panel.waveformData.playhead, 0.25f);

    // Not ready or not valid: the previous copies stay, playhead included.
    spectrum.input[3] = 0.1f;
    spectrum.ready = false;
    display.setSpectrum (spectrum);
    // An invalid pitch is skipped, so the copy keeps 440 Hz and note 69.
    display.setPitch ({ 0.0f, -1, 0.0f, false });
    waveform.peaks[10] = 0.2f;
    waveform.ready = false;
    display.setWaveform (waveform);
    display.publishPlayhead (0.9f);
    editor->timerCallback();
    EXPECT_EQ (panel.spectrumData.input[3], 0.5f);
    EXPECT_TRUE (panel.pitchData.valid);
    EXPECT_EQ (panel.pitchData.frequency, 440.0f);
    EXPECT_EQ (panel.waveformData.peaks[10], 0.75f);
    EXPECT_EQ (panel.waveformData.playhead, 0.25f);
}

TEST_F (EditorFixture, FillMovesOnlyBeyondAbout220Samples)
{
    auto editor = open();
    auto panel = panelOf (*editor);

    struct Step { int samples; float expectedFill; };
    // Fill is donor length over 220500 samples, and it changes only when the length differs from
    // the last one used by more than 220. 221 moves it; 441 is exactly 220 past that and does not;
    // 220500 gives 1; 0 is far below and drops it back to 0.
    const Step steps[] = {
        { 220, 0.0f },                              // 220 samples from 0: unchanged
        { 221, 221.0f / 220500.0f },                // 221: updated
        { 441, 221.0f / 220500.0f },                // 220 more: unchanged
        { 220500, 1.0f },
        { 0, 0.0f },
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.samples);
        // Sets the donor length to s.samples before each tick.
        testing_support::installSilentDonor (processor->engine, s.samples);
        editor->timerCallback();
        EXPECT_FLOAT_EQ (panel.donorFill, s.expectedFill);
    }
}

//==============================================================================
// Preset mark

TEST_F (EditorFixture, ParameterChangesMarkThePresetAndStepButtonsClearIt)
{
    auto editor = open();
    auto panel = panelOf (*editor);
    EXPECT_FALSE (panel.presetDirty);

    // Both step directions: each must change the current preset and clear the mark at once, inside
    // the click.
    for (auto* step : { &panel.nextPresetButton, &panel.prevPresetButton })
    {
        panel.grainKnob.setValue (panel.grainKnob.getValue() + 0.1, juce::sendNotificationSync);
        // The mark is set after the tree change arrives, so the message loop must run before it
        // shows.
        EXPECT_TRUE (pumpUntil ([&] { return panel.presetDirty; }));
        const int before = processor->presetManager.list.currentIndex;
        step->onClick();
        EXPECT_NE (processor->presetManager.list.currentIndex, before);
        EXPECT_FALSE (panel.presetDirty);

        // The loaded values are in the tree already: nothing marks it afterwards.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (250);
        EXPECT_FALSE (panel.presetDirty);
    }

    // A change by the system itself, not a control, marks it as well.
    setParameter (*processor, "engage", 1.0f);
    EXPECT_TRUE (pumpUntil ([&] { return panel.presetDirty; }));
}

TEST_F (EditorFixture, AParameterChangeRepaintsThePresetNameAtOnce)
{
    auto editor = open();
    auto panel = panelOf (*editor);
    auto* repaints = watchRepaints (*editor);

    panel.grainKnob.setValue (panel.grainKnob.getValue() + 0.1, juce::sendNotificationSync);
    EXPECT_TRUE (pumpUntil ([&] { return panel.presetDirty; }));
    // Only the preset name's box is asked to repaint, not the whole editor.
    EXPECT_FALSE (repaints->everything);
    EXPECT_TRUE (repaints->areas.containsRectangle (editor->presetNameBox())) << repaints->areas.getBounds().toString();

    // Already marked: further changes ask for nothing more.
    repaints->areas.clear();
    panel.presetDirty = true;
    // The tree notification is called directly; with the mark already set, it must ask for no
    // repaint.
    editor->valueTreePropertyChanged (processor->apvts.state, "grain");
    EXPECT_TRUE (repaints->areas.isEmpty());
    // Deletes the log while the editor still exists.
    editor->setCachedComponentImage (nullptr);
}

TEST_F (EditorFixture, ATickRepaintsOnlyWhatChanged)
{
    auto editor = open();
    auto panel = panelOf (*editor);
    auto* repaints = watchRepaints (*editor);

    auto& display = processor->engine.getDisplay();
    SpectralEngine::WaveformData waveform;
    std::fill (std::begin (waveform.peaks), std::end (waveform.peaks), 0.5f);
    waveform.ready = true;
    display.setWaveform (waveform);
    // The waveform and phrase state are set and absorbed by this first tick, so later ticks start
    // from nothing new.
    setParameter (*processor, "phraseEngage", 1.0f);
    editor->timerCallback();

    const auto tick = [&]
    {
        repaints->everything = false;
        repaints->areas.clear();
        editor->timerCallback();
    };
    const auto inside = [&] (juce::Rectangle<int> area)
    {
        // True only when something was asked to repaint and all of it lies within area.
        return ! repaints->everything && ! repaints->areas.isEmpty() && area.contains (repaints->areas.getBounds());
    };

    // Nothing new: nothing is painted.
    tick();
    EXPECT_FALSE (repaints->everything);
    EXPECT_TRUE (repaints->areas.isEmpty()) << repaints->areas.getBounds().toString();

    // New spectra: the donor display alone.
    SpectralEngine::SpectrumData spectrum;
    std::fill (std::begin (spectrum.input), std::end (spectrum.input), 0.25f);
    spectrum.ready = true;
    display.setSpectrum (spectrum);
    tick();
    EXPECT_TRUE (inside (panel.donorArea)) << repaints->areas.getBounds().toString();
    tick();
    // A second tick with no new spectra must ask for nothing.
    EXPECT_TRUE (repaints->areas.isEmpty()) << "the same spectra again";

    // The playhead moves: two narrow strips of the waveform.
    display.publishPlayhead (0.5f);
    tick();
    EXPECT_TRUE (inside (panel.donorArea));
    // The requested strips together may span at most half the display plus 8 pixels.
    EXPECT_LE (repaints->areas.getBounds().getWidth(), panel.donorArea.getWidth() / 2 + 8);

    // A new block size: the footer alone.
    processor->lastBlockSize = 256;
    tick();
    EXPECT_TRUE (inside ({ 0, editor->getHeight() - 20, editor->getWidth(), 20 })) << repaints->areas.getBounds().toString();

    // A footswitch's parameter: its own face and the row's captions, not the panel above.
    setParameter (*processor, "reverse", 1.0f);
    tick();
    EXPECT_FALSE (repaints->everything);
    // Everything requested lies no higher than 10 pixels above the donor display's bottom, leaving
    // the panel above alone.
    EXPECT_GE (repaints->areas.getBounds().getY(), panel.donorArea.getBottom() - 10) << repaints->areas.getBounds().toString();

    editor->setCachedComponentImage (nullptr);
}

TEST_F (EditorFixture, TearDownLeavesTheProcessorFreeOfTheEditor)
{
    auto editor = open();
    editor->timerCallback();
    // The editor is destroyed while the processor lives on; a listener, attachment or timer left
    // behind would be reached by the parameter changes below.
    editor.reset();

    // No listener, attachment or timer of the editor survives it.
    setParameter (*processor, "morph", 0.9f);
    setParameter (*processor, "midiMode", 1.0f);
    // 150 ms of message loop gives asynchronous callbacks and timers time to fire.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (150);
    // morph keeps the value it was given, so nothing writes it back after the editor is gone.
    EXPECT_FLOAT_EQ (rawParameter (*processor, "morph"), 0.9f);
}
