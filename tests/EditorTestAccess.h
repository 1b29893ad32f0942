/*
 * Gives tests reach into a PluginEditor's private members by binding one reference to each member
 * listed here, so a test reads and drives the editor's live controls, display copies and flags
 * rather than copies of them. Because every member is a reference, a PluginEditorTestAccess is
 * only usable while its editor exists, and panelOf is the short way to build one for a given
 * editor.
 */
#pragma once

#include "editor/PluginEditor.h"

/** The editor's controls and display copies, which it keeps private, for the tests. */
struct PluginEditorTestAccess
{
    /* Binds each reference to the same-named member of e, so a write through this struct changes
       the editor itself; tests rely on that when they set presetDirty by hand. */
    explicit PluginEditorTestAccess (PluginEditor& e)
        : processorRef (e.processorRef),
          editorLookAndFeel (e.editorLookAndFeel),
          morphSlider (e.morphSlider),
          dryWetSlider (e.dryWetSlider),
          grainKnob (e.grainKnob),
          scatterKnob (e.scatterKnob),
          formantKnob (e.formantKnob),
          pitchKnob (e.pitchKnob),
          recButton (e.recButton),
          reverseButton (e.reverseButton),
          phraseButton (e.phraseButton),
          freezeButton (e.freezeButton),
          donorFill (e.donorFill),
          donorArea (e.donorArea),
          spectrumData (e.spectrumData),
          pitchData (e.pitchData),
          waveformData (e.waveformData),
          donorDisplay (e.donorDisplay),
          modeButton (e.modeButton),
          rootNoteSlider (e.rootNoteSlider),
          attackKnob (e.attackKnob),
          decayKnob (e.decayKnob),
          sustainKnob (e.sustainKnob),
          releaseKnob (e.releaseKnob),
          recLengthSlider (e.recLengthSlider),
          envButton (e.envButton),
          latchButton (e.latchButton),
          slotButtonA (e.slotButtonA),
          slotButtonB (e.slotButtonB),
          slotButtonC (e.slotButtonC),
          slotButtons (e.slotButtons),
          exportButton (e.exportButton),
          importButton (e.importButton),
          prevPresetButton (e.prevPresetButton),
          nextPresetButton (e.nextPresetButton),
          savePresetButton (e.savePresetButton),
          logoDrawable (e.logoDrawable),
          presetDirty (e.presetDirty),
          inspector (e.inspector),
          inspectorButton (e.inspectorButton)
    {
    }

    PluginProcessor& processorRef;
    /* Refers to the owning pointer itself, so tests can compare its raw pointer with the
       look-and-feel a control reports. */
    std::unique_ptr<QuillvaneLookAndFeel>& editorLookAndFeel;
    juce::Slider& morphSlider;
    juce::Slider& dryWetSlider;
    juce::Slider& grainKnob;
    juce::Slider& scatterKnob;
    juce::Slider& formantKnob;
    juce::Slider& pitchKnob;
    FootswitchButton& recButton;
    FootswitchButton& reverseButton;
    FootswitchButton& phraseButton;
    FootswitchButton& freezeButton;
    float& donorFill;
    juce::Rectangle<int>& donorArea;
    SpectralEngine::SpectrumData& spectrumData;
    SpectralEngine::PitchData& pitchData;
    SpectralEngine::WaveformData& waveformData;
    DonorDisplay& donorDisplay;
    juce::TextButton& modeButton;
    juce::Slider& rootNoteSlider;
    juce::Slider& attackKnob;
    juce::Slider& decayKnob;
    juce::Slider& sustainKnob;
    juce::Slider& releaseKnob;
    juce::Slider& recLengthSlider;
    juce::TextButton& envButton;
    juce::TextButton& latchButton;
    juce::TextButton& slotButtonA;
    juce::TextButton& slotButtonB;
    juce::TextButton& slotButtonC;
    /* The slot buttons by index, so a test can find a slot's button from its number. */
    std::array<juce::TextButton*, SpectralEngine::numSlots>& slotButtons;
    juce::TextButton& exportButton;
    juce::TextButton& importButton;
    juce::TextButton& prevPresetButton;
    juce::TextButton& nextPresetButton;
    juce::TextButton& savePresetButton;
    std::unique_ptr<juce::Drawable>& logoDrawable;
    bool& presetDirty;
    std::unique_ptr<ComponentInspector>& inspector;
    juce::TextButton& inspectorButton;
};

/** The controls and copies of an editor. */
inline PluginEditorTestAccess panelOf (PluginEditor& editor)
{
    /* Returned by value; the copy still refers to the same editor members. */
    return PluginEditorTestAccess (editor);
}
