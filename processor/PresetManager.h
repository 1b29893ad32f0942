#pragma once

#include "PresetBrowser.h"
#include "PresetList.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class SpectralEngine;

/** The presets the processor owns: loads and saves between the preset list,
    the files, the parameters and the engine, and the save dialog.

    Everything here runs on the message thread; the live donor is read and
    written only under the engine's locks (see StateFormat), with files read
    before the engine lock is taken and written after the donor read lock is
    released.
*/
class PresetManager : public PresetBrowser
{
public:
    PresetManager (juce::AudioProcessorValueTreeState& parameterState, SpectralEngine& engine);

    /** Rebuilds the list's user presets from the folder. */
    void refreshUserPresets();
    /** Loads the preset at a flat index (clamped). A user preset file that cannot
        be read changes nothing but the index. */
    void loadPresetAtIndex (int index);

    /** Writes the current parameters and the live donor as a user preset file (given
        the preset extension), then updates the name, the list and the index. A
        failure keeps any earlier file, changes nothing here, is told to the user
        and returns false. */
    bool saveUserPresetTo (juce::File file);

    /** Closes an open save dialog without saving; a desktop helper showing it is killed. */
    void closeSaveDialog();

    juce::String getCurrentPresetName() const override   { return list.currentName; }
    void stepPreset (int direction) override;
    void promptSavePreset (juce::Component* parent) override;

    PresetList list;

private:
    juce::AudioProcessorValueTreeState& parameterState;
    SpectralEngine& engine;

    /** The open save dialog, kept until the next one replaces it, closeSaveDialog or
        this object goes. Declared last, so it closes before anything its callback uses. */
    std::unique_ptr<juce::FileChooser> chooser;

    JUCE_DECLARE_NON_COPYABLE (PresetManager)
};
