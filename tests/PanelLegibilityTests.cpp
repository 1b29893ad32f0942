// Every text the panel paints, at every size the editor allows and in the states
// that change its texts: the whole string fits its box, box and glyphs lie inside
// the panel, and no glyphs touch a screw, the resize corner, a control or other
// glyphs. The texts come from the painting itself, noted as it draws them.

#include <gtest/gtest.h>

#include "TestHelpers.h"
#include "EditorSnapshots.h"
#include "editor/EditorLayout.h"
#include "editor/EditorSizeLimits.h"
#include "editor/PanelFormulas.h"
#include "editor/PluginEditor.h"
#include "EditorTestAccess.h"

#include <functional>
#include <map>

using testing_support::setParameter;

namespace
{
    /** Where a text's glyphs land, measured from their outlines, placed as drawText places them. */
    juce::Rectangle<float> inkOf (const PanelText& t)
    {
        struct Measured { juce::Rectangle<float> line, ink; };
        // A static cache keyed by text, font height and bold flag, so that the thousands of paints
        // across sizes and states measure each string only once for the whole run.
        static std::map<juce::String, Measured> cache;

        const auto key = t.text + "|" + juce::String (t.font.getHeight()) + "|" + juce::String (t.font.isBold() ? 1 : 0);
        auto found = cache.find (key);
        if (found == cache.end())
        {
            juce::GlyphArrangement glyphs;
            glyphs.addLineOfText (t.font, t.text, 0.0f, 0.0f);
            juce::Path outline;
            glyphs.createPath (outline);
            // The line box comes from the glyph arrangement, spacing included. The ink comes from
            // the outline path, which is tighter and is what a user actually sees.
            found = cache.emplace (key, Measured { glyphs.getBoundingBox (0, -1, true), outline.getBounds() }).first;
        }

        const auto& [line, ink] = found->second;
        const auto box = t.box.toFloat();
        // By default x is centred in the box, while left or right justification pins the line to
        // that edge. For example, a box at x 10 that is 100 wide holding a 40-wide line gives x =
        // 10 + 30 = 40. The vertical position is centred whatever the flags say.
        float x = box.getX() + 0.5f * (box.getWidth() - line.getWidth());
        if (t.justification.testFlags (juce::Justification::left))
            x = box.getX();
        else if (t.justification.testFlags (juce::Justification::right))
            x = box.getRight() - line.getWidth();
        const float y = box.getY() + 0.5f * (box.getHeight() - line.getHeight());
        // The ink is moved by the same offset that carries the line box from its measured origin
        // to its placed position, so the ink keeps its place within the line.
        return ink.translated (x - line.getX(), y - line.getY());
    }

    bool fitsItsBox (const PanelText& t)
    {
        // The fit uses the string's full advance width rather than its ink, so spacing around the
        // glyphs counts against the box.
        return t.font.getStringWidthFloat (t.text) <= (float) t.box.getWidth();
    }

    // The centre is clamped into the rectangle to find the rectangle's nearest point, and it
    // touches only when that point is strictly closer than the radius. A centre inside the
    // rectangle gives distance 0, so it always touches for any positive radius.
    bool circleTouches (juce::Point<float> centre, float radius, juce::Rectangle<float> r)
    {
        const auto nearest = juce::Point<float> (juce::jlimit (r.getX(), r.getRight(), centre.x),
                                                 juce::jlimit (r.getY(), r.getBottom(), centre.y));
        return nearest.getDistanceFrom (centre) < radius;
    }

    juce::String describe (const PanelText& t)
    {
        return "\"" + t.text + "\" box " + t.box.toString();
    }

    //==============================================================================
    struct PanelState
    {
        const char* name;
        std::function<void (PluginProcessor&)> apply;
        // Left empty for most states. When set, it runs after the editor exists, for changes that
        // must reach the editor itself.
        std::function<void (PluginEditor&)> applyToEditor = {};
    };

    // Fills both spectra and the waveform with constant non-zero levels and marks them ready, so
    // the displays paint with content rather than empty.
    void fillDisplays (PluginProcessor& p)
    {
        SpectralEngine::SpectrumData spectrum;
        std::fill (std::begin (spectrum.donor), std::end (spectrum.donor), 0.5f);
        std::fill (std::begin (spectrum.input), std::end (spectrum.input), 0.1f);
        spectrum.ready = true;
        p.engine.getDisplay().setSpectrum (spectrum);

        SpectralEngine::WaveformData waveform;
        std::fill (std::begin (waveform.peaks), std::end (waveform.peaks), 0.7f);
        waveform.ready = true;
        p.engine.getDisplay().setWaveform (waveform);
    }

    void showTuner (PluginProcessor& p, int note, float cents)
    {
        setParameter (p, "midiMode", 1.0f);
        p.engine.getDisplay().setPitch ({ 466.0f, note, cents, true });
    }

    void setEveryControl (PluginProcessor& p, bool toMaximum)
    {
        // Each listed parameter is pushed to its normalised end through the host path. Every id
        // must exist in apvts, because getParameter's result is used unchecked. effectAdsr is not
        // in the list, so it is set afterwards.
        for (const char* id : { "morph", "drywet", "grain", "scatter", "formant", "pitch", "rootNote", "recLength",
                                "adsrAttack", "adsrDecay", "adsrSustain", "adsrRelease" })
        {
            auto* parameter = p.apvts.getParameter (id);
            parameter->setValueNotifyingHost (toMaximum ? 1.0f : 0.0f);
        }
        setParameter (p, "effectAdsr", 1.0f);
    }

    // Other tests pick states by index: states[0] is untouched, states[3] is midi_tuner and
    // states[4] is envelope. Adding or reordering entries changes what those tests cover.
    const PanelState states[] = {
        { "untouched", [] (PluginProcessor&) {} },   // a new processor: no donor, effect mode
        { "donor_full", [] (PluginProcessor& p)
          {
              // The donor is filled to maxDonorSamples, and the channel count and block size the
              // processor last saw are set, along with engage, phrase and reverse, and filled
              // displays.
              testing_support::installSilentDonor (p.engine, SpectralEngine::maxDonorSamples);
              p.lastNumInputChannels = 2;
              p.lastBlockSize = 8192;
              setParameter (p, "engage", 1.0f);
              setParameter (p, "phraseEngage", 1.0f);
              setParameter (p, "reverse", 1.0f);
              fillDisplays (p);
          } },
        { "recording", [] (PluginProcessor& p)
          {
              setParameter (p, "recTrigger", 1.0f);
              setParameter (p, "engage", 1.0f);
              // Recording is triggered and engaged, then half of the maximum donor length is
              // recorded, leaving the recording partly done.
              testing_support::recordSilence (p.engine, SpectralEngine::maxDonorSamples / 2);
          } },
        { "midi_tuner", [] (PluginProcessor& p)
          {
              showTuner (p, 70, 30.0f);                 // A#4 +30c
              setParameter (p, "rootNote", 1.0f);       // C#-1, the widest name
          } },
        { "envelope", [] (PluginProcessor& p) { setParameter (p, "effectAdsr", 1.0f); } },
        { "controls_min", [] (PluginProcessor& p) { setEveryControl (p, false); } },
        { "controls_max", [] (PluginProcessor& p) { setEveryControl (p, true); } },
        { "midi_controls_min", [] (PluginProcessor& p) { setEveryControl (p, false); showTuner (p, 21, -49.0f); } },
        { "midi_controls_max", [] (PluginProcessor& p) { setEveryControl (p, true); showTuner (p, 70, 30.0f); } },
        { "midi_latch_notes", [] (PluginProcessor& p)
          {
              setParameter (p, "midiMode", 1.0f);
              setParameter (p, "latch", 1.0f);
              setParameter (p, "phraseEngage", 1.0f);
          } },
        { "long_name_modified", [] (PluginProcessor& p)
          {
              // The name is set directly on the preset list. The editor hook then reports a grain
              // change on the parameter tree, as a host edit would.
              p.presetManager.list.currentName = "A Very Long User Preset Name That Runs On And On Forever";   // 57 characters
          },
          [] (PluginEditor& e) { e.valueTreePropertyChanged (panelOf (e).processorRef.apvts.state, "grain"); } },
    };

    std::vector<juce::Point<int>> sizesToCheck()
    {
        std::vector<int> widths, heights;
        // Widths step by 40 from the minimum. The exact values 459, 460, 540 and the maximum are
        // then added, because the step may not land on them. Heights follow the same pattern, and
        // isAllowed keeps only the permitted pairs.
        for (int w = EditorSizeLimits::minWidth; w <= EditorSizeLimits::maxWidth; w += 40)
            widths.push_back (w);
        widths.insert (widths.end(), { 459, 460, 540, EditorSizeLimits::maxWidth });
        for (int h = EditorSizeLimits::minHeight; h <= EditorSizeLimits::maxHeight; h += 40)
            heights.push_back (h);
        heights.insert (heights.end(), { 600, EditorSizeLimits::maxHeight });

        std::vector<juce::Point<int>> sizes;
        for (int w : widths)
            for (int h : heights)
                if (EditorSizeLimits::isAllowed (w, h))
                    sizes.push_back ({ w, h });
        return sizes;
    }

    //==============================================================================
    /** An editor in one state, painted at any size into a log. */
    struct LoggedPanel
    {
        // The state is applied to the processor before the editor is created, so the editor is
        // built from it. One timer tick is run by hand before logging starts.
        explicit LoggedPanel (const PanelState& state)
        {
            state.apply (*processor);
            editor.reset (dynamic_cast<PluginEditor*> (processor->createEditor()));
            if (state.applyToEditor)
                state.applyToEditor (*editor);
            editor->timerCallback();
            editor->logTextsTo (&log);
        }

        // log is declared after editor, so it is destroyed first. Detaching it here keeps the
        // editor from holding a pointer to a destroyed log while it is torn down.
        ~LoggedPanel()
        {
            if (editor != nullptr)
                editor->logTextsTo (nullptr);
        }

        /** Notes every text of the panel and its knobs; draws only when asked to. */
        void paint (juce::Graphics& g, bool rasterise)
        {
            // The log is cleared on every paint so it holds only this paint's texts. With
            // rasterise false, texts are noted but not drawn.
            log.texts.clear();
            log.rasterise = rasterise;
            editor->paint (g);
            // The editor's paint does not include its children. Panel parts and the donor display
            // are painted at their own positions, so their texts land in the same log.
            for (auto* child : editor->getChildren())
                if (dynamic_cast<PanelPart*> (child) != nullptr || child == &panelOf (*editor).donorDisplay)
                {
                    juce::Graphics::ScopedSaveState saved (g);
                    g.setOrigin (child->getPosition());
                    child->paintEntireComponent (g, false);   // the donor display's spectrum view with it
                }
            // Knobs get only their own paint, and hidden knobs are left out.
            for (auto* knob : knobs())
                if (knob->isVisible())
                {
                    juce::Graphics::ScopedSaveState saved (g);
                    g.setOrigin (knob->getPosition());
                    knob->paint (g);
                }
        }

        std::vector<juce::Slider*> knobs() const
        {
            return { &panelOf (*editor).grainKnob, &panelOf (*editor).scatterKnob, &panelOf (*editor).formantKnob, &panelOf (*editor).pitchKnob,
                     &panelOf (*editor).attackKnob, &panelOf (*editor).decayKnob, &panelOf (*editor).sustainKnob, &panelOf (*editor).releaseKnob };
        }

        std::unique_ptr<PluginProcessor> processor = testing_support::makePreparedProcessor();
        std::unique_ptr<PluginEditor> editor;
        PanelTextLog log;
    };

    /** Every fault a user would see in the texts of one paint. */
    std::vector<juce::String> legibilityFaults (LoggedPanel& panel)
    {
        auto& editor = *panel.editor;
        const auto bounds = editor.getLocalBounds().toFloat();
        const int w = editor.getWidth();
        const int h = editor.getHeight();
        std::vector<juce::String> faults;

        // owner lets a control's own texts pass over it. Panel parts are left out because they are
        // marks rather than controls. The donor display is added by its donorArea with a null
        // owner, so no text is exempted by owner.
        struct Obstacle { juce::String name; juce::Rectangle<float> area; const void* owner; };
        std::vector<Obstacle> obstacles;
        for (auto* child : editor.getChildren())
            if (child->isVisible() && child != &panelOf (editor).donorDisplay     // it stands as "donor display" below
                && dynamic_cast<PanelPart*> (child) == nullptr)          // the panel's own marks, not controls
                obstacles.push_back ({ dynamic_cast<juce::ResizableCornerComponent*> (child) != nullptr
                                           ? juce::String ("resize corner") : child->getName() + " " + child->getBounds().toString(),
                                       child->getBounds().toFloat(), child });
        obstacles.push_back ({ "donor display", panelOf (editor).donorArea.toFloat(), nullptr });

        // The screws: radius 7 with a shadow 1.5 px lower.
        const auto screws = PanelFormulas::screwCentres (w, h);

        std::vector<std::pair<const PanelText*, juce::Rectangle<float>>> inks;
        for (const auto& t : panel.log.texts)
        {
            auto ink = inkOf (t);
            auto box = t.box.toFloat();
            // Every text whose painter is not the editor is treated as a Slider's text without any
            // check, so only knobs may log texts from other painters.
            if (t.painter != &editor)
            {
                // A knob's value: inside its cap, clear of its pointer.
                auto* knob = static_cast<const juce::Slider*> (t.painter);
                auto& slider = *const_cast<juce::Slider*> (knob);
                const auto rotary = slider.getRotaryParameters();
                // The knob geometry is rebuilt from the slider's bounds, current proportion and
                // rotary angles, in knob-local coordinates, which is why the ink is tested before
                // it is moved.
                const auto k = QuillvaneLookAndFeel::KnobGeometry::forArea (
                    slider.getLocalBounds(), (float) slider.valueToProportionOfLength (slider.getValue()),
                    rotary.startAngleRadians, rotary.endAngleRadians);
                if (circleTouches (k.pointer, 0.5f * k.pointerDiameter, ink))
                    faults.push_back ("pointer covers " + describe (t) + " in " + knob->getName());
                // All four ink corners must lie within the cap radius of the knob centre.
                for (auto corner : { ink.getTopLeft(), ink.getTopRight(), ink.getBottomLeft(), ink.getBottomRight() })
                    if (corner.getDistanceFrom ({ k.cx, k.cy }) > k.capRadius)
                        faults.push_back ("value leaves the cap: " + describe (t));
                // The ink and box are moved into editor coordinates for the panel-wide checks
                // below.
                ink = ink.translated ((float) knob->getX(), (float) knob->getY());
                box = box.translated ((float) knob->getX(), (float) knob->getY());
            }

            if (! fitsItsBox (t))
                faults.push_back ("cut: " + describe (t) + " needs " + juce::String (t.font.getStringWidthFloat (t.text)));
            if (! bounds.contains (box))
                faults.push_back ("box outside the panel: " + describe (t));
            if (! bounds.contains (ink))
                faults.push_back ("glyphs outside the panel: " + describe (t) + " ink " + ink.toString());
            for (auto screw : screws)
                if (circleTouches (screw, 7.5f, ink))
                    faults.push_back ("on a screw: " + describe (t));

            // A text whose box lies wholly inside the donor area is skipped against the donor
            // display obstacle, since it is painted there.
            const bool inDonorDisplay = panelOf (editor).donorArea.toFloat().contains (box);
            for (const auto& o : obstacles)
            {
                if (o.owner == t.painter || (inDonorDisplay && o.name == "donor display"))
                    continue;
                if (o.area.intersects (ink))
                    faults.push_back ("under " + o.name + ": " + describe (t) + " ink " + ink.toString());
            }
            inks.push_back ({ &t, ink });
        }

        // Each pair of inks is compared once, with j starting after i.
        for (size_t i = 0; i < inks.size(); ++i)
            for (size_t j = i + 1; j < inks.size(); ++j)
                if (inks[i].second.intersects (inks[j].second))
                    faults.push_back ("overlap: " + describe (*inks[i].first) + " and " + describe (*inks[j].first));

        // The logo stays inside the header and off the texts.
        if (panelOf (editor).logoDrawable != nullptr)
        {
            // The logo bounds use the same transform as the painting. The logo must end at least 1
            // px above the header's bottom edge.
            const auto logo = panelOf (editor).logoDrawable->getDrawableBounds().transformedBy (
                PanelFormulas::logoTransform (panelOf (editor).logoDrawable->getDrawableBounds(), w, h));
            const int headerHeight = EditorLayout::forSize (w, h).headerHeight;
            if (logo.getBottom() > (float) headerHeight - 1.0f || ! bounds.contains (logo))
                faults.push_back ("logo " + logo.toString() + " leaves the header of " + juce::String (headerHeight));
            for (const auto& [t, ink] : inks)
                if (logo.intersects (ink))
                    faults.push_back ("logo covers " + describe (*t));
        }

        // The rule above the footswitches: no text on it.
        const auto layout = EditorLayout::forSize (w, h);
        // The rule is inset 16 px on each side and is 2 px tall. At width 420 it runs from x 16 to
        // x 404.
        const juce::Rectangle<float> rule (16.0f, (float) layout.ruleY, (float) w - 32.0f, 2.0f);
        for (const auto& [t, ink] : inks)
            if (rule.intersects (ink))
                faults.push_back ("on the rule line: " + describe (*t));

        // Slot lights are painted under the controls: none may cover them, and they keep
        // clear of the donor display's rim and shadow and of the rule.
        for (auto* slot : panelOf (editor).slotButtons)
        {
            // The donor display is skipped as an obstacle here. Instead, a light must start at
            // least 2 px below the bottom of donorArea.
            const auto light = PanelFormulas::slotLightBounds (slot->getBounds());
            for (const auto& o : obstacles)
                if (o.name != "donor display" && o.area.intersects (light))
                    faults.push_back ("slot light " + slot->getButtonText() + " under " + o.name);
            if (light.getY() < (float) panelOf (editor).donorArea.getBottom() + 2.0f || light.intersects (rule))
                faults.push_back ("slot light " + slot->getButtonText() + " on the donor display's rim or the rule");
        }

        // Controls do not overlap one another (the footswitches' glow would show under the
        // slot row), nor the rule; the resize corner leaves the screws alone.
        for (size_t i = 0; i < obstacles.size(); ++i)
        {
            const auto& a = obstacles[i];
            if (a.name == "donor display")
                continue;
            // The resize corner is exempt from the rule check, but it must stay clear of each
            // screw by screwRadius + 1.
            if (a.name != "resize corner" && a.area.intersects (rule))
                faults.push_back ("the rule crosses " + a.name);
            for (size_t j = i + 1; j < obstacles.size(); ++j)
                if (obstacles[j].name != "donor display" && a.area.intersects (obstacles[j].area))
                    faults.push_back ("controls overlap: " + a.name + " and " + obstacles[j].name);
            if (a.name == "resize corner")
                for (auto screw : screws)
                    if (circleTouches (screw, PanelFormulas::screwRadius + 1.0f, a.area))
                        faults.push_back ("the resize corner covers a screw");
        }
        return faults;
    }


    double relativeLuminance (juce::Colour c)
    {
        const auto channel = [] (juce::uint8 v)
        {
            const double s = v / 255.0;
            // This is the WCAG relative luminance: sRGB linearisation below and above 0.03928,
            // then weights of 0.2126, 0.7152 and 0.0722. Alpha is ignored.
            return s <= 0.03928 ? s / 12.92 : std::pow ((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel (c.getRed()) + 0.7152 * channel (c.getGreen()) + 0.0722 * channel (c.getBlue());
    }

    double contrast (juce::Colour a, juce::Colour b)
    {
        const double la = relativeLuminance (a), lb = relativeLuminance (b);
        // The result runs from 1 to 21. White on black gives (1 + 0.05) / (0 + 0.05) = 21.
        return (juce::jmax (la, lb) + 0.05) / (juce::jmin (la, lb) + 0.05);
    }

    /** The mean colour of an image over an area. */
    juce::Colour meanColour (const juce::Image& image, juce::Rectangle<int> area)
    {
        double r = 0, g = 0, b = 0;
        int n = 0;
        // The area is clipped to the image first. If nothing is left, n stays 0 and is raised to
        // 1, giving black instead of a division by zero. Alpha is ignored.
        area = area.getIntersection (image.getBounds());
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x, ++n)
            {
                const auto c = image.getPixelAt (x, y);
                r += c.getRed(); g += c.getGreen(); b += c.getBlue();
            }
        n = juce::jmax (n, 1);
        return juce::Colour ((juce::uint8) (r / n), (juce::uint8) (g / n), (juce::uint8) (b / n));
    }
}

//==============================================================================
TEST (PanelLegibility, EveryTextFitsAndStaysClearAtEveryAllowedSizeAndState)
{
    const auto sizes = sizesToCheck();
    // Guards against a change to the size limits that would quietly shrink the grid.
    ASSERT_GT (sizes.size(), 100u);

    // One pixel is enough because only the log is read. Anything drawn is clipped to that pixel.
    juce::Image scratch (juce::Image::ARGB, 1, 1, true);
    for (const auto& state : states)
    {
        LoggedPanel panel (state);
        for (const auto size : sizes)
        {
            panel.editor->setSize (size.x, size.y);
            juce::Graphics g (scratch);
            panel.paint (g, false);
            ASSERT_FALSE (panel.log.texts.empty());

            const auto faults = legibilityFaults (panel);
            for (const auto& fault : faults)
                ADD_FAILURE() << state.name << " at " << size.x << " x " << size.y << ": " << fault;
            // After the first size that shows faults, the test moves on to the next state, unless
            // PANEL_ALL_FAULTS is set in the environment.
            if (faults.size() > 0 && std::getenv ("PANEL_ALL_FAULTS") == nullptr)
                break;   // one size's list is enough to read
        }
    }
}

TEST (PanelLegibility, ReferenceSizesPaintTheSameTextsTheyLog)
{
    // The drawn panel and the logged one must agree: paint for real at the reference
    // sizes and the odd ones, keep the snapshots, and check the log of that paint.
    const juce::Point<int> sizes[] = { { 420, 480 }, { 540, 600 }, { 900, 1000 }, { 460, 520 }, { 700, 720 }, { 900, 900 },
                                       { 437, 523 }, { 480, 480 }, { 540, 560 }, { 811, 977 } };
    for (const char* stateName : { "untouched", "donor_full", "midi_tuner", "controls_max", "midi_controls_min",
                                   "midi_latch_notes", "long_name_modified" })
    {
        // The result is dereferenced unchecked, so every name listed must exist in states.
        const auto& state = *std::find_if (std::begin (states), std::end (states),
                                           [&] (const PanelState& s) { return juce::String (s.name) == stateName; });
        LoggedPanel panel (state);
        for (const auto size : sizes)
        {
            SCOPED_TRACE (juce::String (stateName) + " " + size.toString());
            panel.editor->setSize (size.x, size.y);
            // The snapshot paints the editor through the same logging hooks, so clearing the log
            // and setting rasterise first makes the log describe exactly the pixels captured.
            panel.log.texts.clear();
            panel.log.rasterise = true;
            const auto image = panel.editor->createComponentSnapshot (panel.editor->getLocalBounds(), true, 1.0f);
            testing_support::writePanelSnapshot (image, "panel_" + juce::String (size.x) + "x" + juce::String (size.y) + "_" + stateName);

            const auto faults = legibilityFaults (panel);
            EXPECT_TRUE (faults.empty()) << (faults.empty() ? juce::String() : faults.front());

            // The painted glyphs sit where the log says: something is drawn in every logged text's ink.
            for (const auto& t : panel.log.texts)
            {
                // Only the editor's own texts are checked, since knob inks are in knob
                // coordinates. Translucent or dark texts are skipped because they may never pass
                // the 0.15 brightness threshold.
                if (t.painter != panel.editor.get() || t.colour.getAlpha() < 0x80 || t.colour.getBrightness() < 0.3f)
                    continue;
                const auto ink = inkOf (t).getSmallestIntegerContainer();
                int lit = 0;
                for (int y = ink.getY(); y < ink.getBottom(); ++y)
                    for (int x = ink.getX(); x < ink.getRight(); ++x)
                        lit += image.getPixelAt (x, y).getBrightness() > 0.15f ? 1 : 0;
                EXPECT_GT (lit, 0) << describe (t);
            }
        }
    }
}

TEST (PanelLegibility, InformationTextsAreTallEnoughAndStandOutAsRendered)
{
    // Measured on the pixels: the brightest pixel of each text's glyphs, painted, against
    // the mean of the same area painted without the texts. Small antialiased text never
    // reaches its nominal colour, so the colour pair alone says little.
    const auto isDecorative = [] (const juce::String& text)
    {
        return text.startsWith ("Z A D E R") || text == "ORLIM  |  AUDIO" || text == "QUILLVANE"
            || text.startsWith ("SPECTRAL  MORPHING");
    };

    const juce::Point<int> sizes[] = { { 420, 480 }, { 420, 1000 }, { 480, 480 }, { 540, 600 }, { 900, 900 }, { 900, 1000 } };
    for (const auto& state : states)
    {
        LoggedPanel panel (state);
        for (const auto size : sizes)
        {
            SCOPED_TRACE (juce::String (state.name) + " at " + size.toString());
            panel.editor->setSize (size.x, size.y);
            // The background is painted with texts logged but not drawn, which gives what lies
            // behind them. The second paint draws the texts, and its log is the one read below.
            juce::Image painted (juce::Image::ARGB, size.x, size.y, true), background (juce::Image::ARGB, size.x, size.y, true);
            {
                juce::Graphics g (background);
                panel.paint (g, false);
            }
            {
                juce::Graphics g (painted);
                panel.paint (g, true);
            }

            for (const auto& t : panel.log.texts)
            {
                if (isDecorative (t.text))
                    continue;
                // Every information text must be at least 8 px high, with a small tolerance for
                // float rounding.
                EXPECT_GE (t.font.getHeight(), 8.0f - 1.0e-3f) << describe (t);

                auto ink = inkOf (t).getSmallestIntegerContainer();
                // A knob's text is moved by the knob's position, since the knob was painted at its
                // own origin in these images.
                if (t.painter != panel.editor.get())
                    ink = ink.translated (static_cast<const juce::Component*> (t.painter)->getX(),
                                          static_cast<const juce::Component*> (t.painter)->getY());
                ink = ink.getIntersection (painted.getBounds());
                const auto behind = meanColour (background, ink);
                juce::Colour brightest = behind;
                // Starting at 1, the ratio of a colour with itself, means brightest stays as
                // behind when no pixel stands out.
                double best = 1.0;
                for (int y = ink.getY(); y < ink.getBottom(); ++y)
                    for (int x = ink.getX(); x < ink.getRight(); ++x)
                    {
                        const auto c = painted.getPixelAt (x, y);
                        const double ratio = contrast (c, behind);
                        if (ratio > best)
                        {
                            best = ratio;
                            brightest = c;
                        }
                    }
                EXPECT_GE (best, 3.0) << describe (t) << " reaches " << juce::String (best, 2) << ":1 ("
                                      << brightest.toDisplayString (false) << " on " << behind.toDisplayString (false) << ")";
            }
        }
    }

    // The inspector button's "i" on its own face.
    LoggedPanel panel (states[0]);
    const auto& i = panelOf (*panel.editor).inspectorButton;
    // The "i" is skipped in the pixel test below, so it is checked here from its colour pair
    // alone.
    const double ratio = contrast (i.findColour (juce::TextButton::textColourOffId),
                                   i.findColour (juce::TextButton::buttonColourId));
    EXPECT_GE (ratio, 3.0);
}

TEST (PanelLegibility, ButtonTextsStandOutFromTheirFaceAsRendered)
{
    // The framework draws the text buttons' texts: measured on the buttons' own pixels, off and on.
    for (const auto& state : { states[0], states[3], states[4] })
    {
        LoggedPanel panel (state);
        panel.editor->setSize (420, 480);
        for (auto* child : panel.editor->getChildren())
        {
            auto* button = dynamic_cast<juce::TextButton*> (child);
            if (button == nullptr || ! button->isVisible() || button->getButtonText() == "i")
                continue;
            for (bool on : { false, true })
            {
                SCOPED_TRACE (juce::String (state.name) + " " + button->getButtonText() + (on ? " on" : " off"));
                const bool was = button->getToggleState();
                // The toggle state is forced, snapped, then restored, so later buttons and states
                // see it unchanged. A button that does not toggle on click has its on-snapshot
                // discarded.
                button->setToggleState (on, juce::dontSendNotification);
                const auto image = button->createComponentSnapshot (button->getLocalBounds(), true, 1.0f);
                button->setToggleState (was, juce::dontSendNotification);
                if (on && ! button->getClickingTogglesState())
                    continue;

                // The face inside the rim, left of the text; the text within, clear of the rim.
                const auto face = image.getPixelAt (3, image.getHeight() / 2);
                // The face colour is taken 3 px in, at mid-height. Scanning inside a 3 px inset
                // keeps the rim out of the search for the best contrast.
                const auto inside = image.getBounds().reduced (3);
                double best = 1.0;
                for (int y = inside.getY(); y < inside.getBottom(); ++y)
                    for (int x = inside.getX(); x < inside.getRight(); ++x)
                        best = juce::jmax (best, contrast (image.getPixelAt (x, y), face));
                EXPECT_GE (best, 3.0) << juce::String (best, 2) << ":1 on " << face.toDisplayString (false);
            }
        }
    }
}
