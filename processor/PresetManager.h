#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class SpectralEngine;

/** Factory presets and user preset files, reachable through one flat index.

    Factory presets come first (indices 0..11), then the user preset files in
    sorted order. Everything here runs on the message thread.
*/
class PresetManager
{
public:
    PresetManager (juce::AudioProcessorValueTreeState& parameterState, SpectralEngine& engine);

    /** The number of factory presets. */
    int numFactory() const;
    /** The user preset folder; not created here. */
    static juce::File getUserPresetsDir();
    /** Rebuilds userPresets from the folder. */
    void refreshUserPresets();
    /** Loads the preset at a flat index (clamped). */
    void loadPresetAtIndex (int index);
    /** Opens the save dialog and returns at once; the file is written when it closes. */
    void promptSavePreset (juce::Component* parent);

    juce::AudioProcessorValueTreeState& parameterState;
    SpectralEngine& engine;
    juce::Array<juce::File> userPresets;
    int currentIndex = 0;
    juce::String currentName { "Init" };
    std::unique_ptr<juce::FileChooser> chooser;

private:
    JUCE_DECLARE_NON_COPYABLE (PresetManager)
};
