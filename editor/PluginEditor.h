#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "processor/PluginProcessor.h"

#include "ComponentInspector.h"
#include "DonorDisplay.h"
#include "EditorLayout.h"
#include "EditorSizeLimits.h"
#include "FootswitchButton.h"
#include "FootswitchRow.h"
#include "ModeRow.h"
#include "PanelFooter.h"
#include "PanelTextLog.h"
#include "PresetNameStrip.h"
#include "QuillvaneLookAndFeel.h"
#include "TunerReadout.h"

#include <array>
#include <memory>

/** The pedal-style panel.

    Threads: everything here runs on the message thread. The 66 ms timer copies
    the engine's three display blocks, each under its own lock and only while
    the engine marks it ready (the pitch block: valid); the engine's writers
    only try those locks, so the audio thread never waits for the panel. The
    donor length, active slot, slot flags and playhead are relaxed atomics read
    without a lock. The only value written for the audio thread is the slot
    request, one atomic store.

    What follows the engine and the parameters is drawn by child components
    behind the controls, each from a state the timer hands it: the donor
    display's contents (DonorDisplay, from these copies), the preset name, the
    marks of the footswitch and slot rows, the tuner, the mode row's texts and
    the footer. Each repaints only when its state changes, so a tick that brings
    nothing new paints nothing. What never changes while the panel stands (frame,
    header, captions, the donor display's window) is painted here.

    Members are declared in construction order: every binding after the control
    it binds, and the look-and-feel before the sliders, footswitches and donor
    display that draw with it or take their colours from it.
*/
class PluginEditor : public juce::AudioProcessorEditor,
                     public juce::Timer,
                     public juce::ValueTree::Listener
{
public:
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

    explicit PluginEditor (PluginProcessor& processor);
    ~PluginEditor() override;

    /** Draws the panel under its controls; the donor display's contents are its own component's. */
    void paint (juce::Graphics& g) override;
    /** Stores the size into the processor, then places every control. */
    void resized() override;
    /** Copies the engine's display data, repaints, and keeps visibility and slot colours current. */
    void timerCallback() override;
    /** Any change in the parameter tree marks the preset as modified. */
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    /** Parses SVG text into a drawable; null when it is not XML or yields no drawable. */
    static std::unique_ptr<juce::Drawable> createLogo (const char* svgData, int numBytes);

    /** The size to open at: the allowed size nearest the stored one, or 540 by 600 when
        the stored one is 0 or less or beyond any screen. */
    static juce::Point<int> checkedStoredSize (int storedWidth, int storedHeight);

    /** Where the panel lies in the editor: its layout size scaled and centred into the editor's bounds. */
    juce::Rectangle<float> panelBounds() const;

    /** While set, every text that paint draws (the knobs' values too) is noted in the log. */
    void logTextsTo (PanelTextLog* log);

    /** True when a parameter's raw value is above 0.5. */
    static bool isOn (const PluginProcessor& processor, ParameterTable::Index parameter);

    /** The box of the preset name and its modified mark. */
    juce::Rectangle<int> presetNameBox() const;

private:
    friend struct PluginEditorTestAccess;   // the tests reach the controls and copies through it

    //==============================================================================
    PluginProcessor& processorRef;
    std::unique_ptr<QuillvaneLookAndFeel> editorLookAndFeel { std::make_unique<QuillvaneLookAndFeel>() };

    juce::Slider morphSlider { juce::Slider::LinearHorizontal, juce::Slider::NoTextBox };
    juce::Slider dryWetSlider { juce::Slider::LinearHorizontal, juce::Slider::NoTextBox };
    juce::Slider grainKnob { juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox };
    juce::Slider scatterKnob { juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox };
    juce::Slider formantKnob { juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox };
    juce::Slider pitchKnob { juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox };

    FootswitchButton recButton { "REC" };
    FootswitchButton reverseButton { "REVERSE" };
    FootswitchButton phraseButton { "PHRASE" };
    FootswitchButton freezeButton { "FREEZE" };

    SliderAttachment morphAttachment { processorRef.apvts, ParameterTable::id (ParameterTable::morph), morphSlider };
    SliderAttachment dryWetAttachment { processorRef.apvts, ParameterTable::id (ParameterTable::drywet), dryWetSlider };
    SliderAttachment grainAttachment { processorRef.apvts, ParameterTable::id (ParameterTable::grain), grainKnob };
    SliderAttachment scatterAttachment { processorRef.apvts, ParameterTable::id (ParameterTable::scatter), scatterKnob };
    SliderAttachment formantAttachment { processorRef.apvts, ParameterTable::id (ParameterTable::formant), formantKnob };
    SliderAttachment pitchAttachment { processorRef.apvts, ParameterTable::id (ParameterTable::pitch), pitchKnob };
    ButtonAttachment recAttachment { processorRef.apvts, ParameterTable::id (ParameterTable::recTrigger), recButton };
    ButtonAttachment engageAttachment { processorRef.apvts, ParameterTable::id (ParameterTable::engage), freezeButton };
    ButtonAttachment reverseAttachment { processorRef.apvts, ParameterTable::id (ParameterTable::reverse), reverseButton };
    ButtonAttachment phraseAttachment { processorRef.apvts, ParameterTable::id (ParameterTable::phraseEngage), phraseButton };

    float donorFill = 0.0f;                     // donor length / maximum, 0..1
    juce::Rectangle<int> donorArea;             // set by resized
    SpectralEngine::SpectrumData spectrumData;  // last ready copy
    SpectralEngine::PitchData pitchData;        // last valid copy
    SpectralEngine::WaveformData waveformData;  // last ready copy, playhead from the engine
    DonorDisplay donorDisplay { processorRef, spectrumData, waveformData, donorFill };

    juce::TextButton modeButton { "EFFECT" };
    juce::Slider rootNoteSlider { juce::Slider::LinearHorizontal, juce::Slider::NoTextBox };
    ButtonAttachment modeAttachment { processorRef.apvts, ParameterTable::id (ParameterTable::midiMode), modeButton };
    SliderAttachment rootNoteAttachment { processorRef.apvts, ParameterTable::id (ParameterTable::rootNote), rootNoteSlider };

    juce::Slider attackKnob { juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox };
    juce::Slider decayKnob { juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox };
    juce::Slider sustainKnob { juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox };
    juce::Slider releaseKnob { juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox };
    SliderAttachment attackAttachment { processorRef.apvts, ParameterTable::id (ParameterTable::adsrAttack), attackKnob };
    SliderAttachment decayAttachment { processorRef.apvts, ParameterTable::id (ParameterTable::adsrDecay), decayKnob };
    SliderAttachment sustainAttachment { processorRef.apvts, ParameterTable::id (ParameterTable::adsrSustain), sustainKnob };
    SliderAttachment releaseAttachment { processorRef.apvts, ParameterTable::id (ParameterTable::adsrRelease), releaseKnob };

    juce::Slider recLengthSlider { juce::Slider::LinearHorizontal, juce::Slider::NoTextBox };
    SliderAttachment recLengthAttachment { processorRef.apvts, ParameterTable::id (ParameterTable::recLength), recLengthSlider };

    juce::TextButton envButton { "ADSR" };
    ButtonAttachment envAttachment { processorRef.apvts, ParameterTable::id (ParameterTable::effectAdsr), envButton };

    juce::TextButton latchButton { "LATCH" };
    ButtonAttachment latchAttachment { processorRef.apvts, ParameterTable::id (ParameterTable::latch), latchButton };

    juce::TextButton slotButtonA { "A" };
    juce::TextButton slotButtonB { "B" };
    juce::TextButton slotButtonC { "C" };
    std::array<juce::TextButton*, SpectralEngine::numSlots> slotButtons { &slotButtonA, &slotButtonB, &slotButtonC };

    juce::TextButton exportButton { "EXP" };
    juce::TextButton importButton { "IMP" };

    PresetBrowser& presets { processorRef.presetManager };
    juce::TextButton prevPresetButton { "<" };
    juce::TextButton nextPresetButton { ">" };
    juce::TextButton savePresetButton { "SAVE" };

    std::unique_ptr<juce::Drawable> logoDrawable;
    bool presetDirty = false;                   // changed since the preset was loaded or saved
    std::unique_ptr<ComponentInspector> inspector;
    juce::TextButton inspectorButton { "i" };
    EditorSizeLimits::CornerDragConstrainer sizeConstrainer;

    PresetNameStrip presetName;
    FootswitchRow footswitchRow { { { &recButton, &reverseButton, &phraseButton, &freezeButton },
                                    { &slotButtonA, &slotButtonB, &slotButtonC },
                                    recLengthSlider } };
    TunerReadout tuner { modeButton, morphSlider };
    ModeRow modeRow { { latchButton, envButton, rootNoteSlider, { &attackKnob, &decayKnob, &sustainKnob, &releaseKnob } } };
    PanelFooter footer;

    // The elements of paint, in drawing order (PluginEditorPaint.cpp).
    /** Background, scan lines and the corner screws. */
    void paintFrame (juce::Graphics& g);
    /** Header band, power lamp, logo (or the wordmark) and the maker line. */
    void paintHeader (juce::Graphics& g, float fontScale);
    void paintWordmark (juce::Graphics& g, float fontScale);
    /** The band under the header the preset name lies on. */
    void paintPresetStrip (juce::Graphics& g);
    /** Captions and value readouts of the morph and dry/wet sliders. */
    void paintSliderCaptions (juce::Graphics& g, float fontScale);
    void paintKnobCaptions (juce::Graphics& g, float fontScale);
    /** Shadow, glass and rim around the donor display's contents. */
    void paintDonorWindow (juce::Graphics& g);
    void drawText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> box,
                   juce::Justification justification, juce::Colour colour);
    /** One of the panel's colours (a PanelColours ID), as the look-and-feel holds it. */
    juce::Colour colour (int colourId) const;
    /** The parts of the panel that paint themselves from the timer's states, behind the controls. */
    std::array<PanelPart*, 5> panelParts()   { return { &presetName, &footswitchRow, &tuner, &modeRow, &footer }; }
    /** Hands every part its state as it stands; each repaints only what changed. */
    void showReadouts();
    /** "MIDI MODE" or "EFFECT MODE", set only when it changes. */
    void updateModeButtonText();
    /** Repaints an area given in the panel's layout coordinates. */
    void repaintPanel (juce::Rectangle<int> area);
    /** Sets the modified mark and repaints the preset name when it changes. */
    void setPresetDirty (bool dirty);

    PanelTextLog* textLog = nullptr;
    EditorLayout layout;              // for the size the panel is laid out at
    juce::AffineTransform placement;  // from the panel's layout into the editor's bounds

    void openInspector();
    void stepPreset (int direction);
    void updateVisibility();
    void updateSlotColours();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginEditor)
};
