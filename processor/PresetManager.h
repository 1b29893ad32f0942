#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

class SpectralEngine;

/** Factory presets and user preset files, reachable through one flat index.

    Factory presets come first (indices 0..11), then the user preset files in
    sorted order. Everything here runs on the message thread; the live donor is
    read and written only under the engine's lock, with files read before it is
    taken and written after it is released.
*/
class PresetManager
{
public:
    /** One row of the factory table; attack..release feed "adsrAttack".."adsrRelease". */
    struct FactoryPreset
    {
        const char* name;
        float morph, grain, formant, scatter, drywet, pitch;
        bool phraseEngage, midiMode, reverse;
        float attack, decay, sustain, release;
    };

    /** Extension of user preset files. */
    static constexpr const char* fileExtension = ".quillvane";

    PresetManager (juce::AudioProcessorValueTreeState& parameterState, SpectralEngine& engine);

    /** The factory table, in browsing order; the first row, "Init", holds the parameters' defaults. */
    static const std::vector<FactoryPreset>& factoryList();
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
    /** Closes an open save dialog without saving; a desktop helper showing it is killed. */
    void closeSaveDialog();

    /** Writes the current parameters and the live donor as a user preset file (given
        the preset extension), then updates the name, the list and the index. A
        failure keeps any earlier file, changes nothing here, is told to the user
        and returns false. */
    bool saveUserPresetTo (juce::File file);

    /** Applies the bytes of a user preset file: parameters, "recTrigger" back to 0,
        and its audio (when it holds valid audio) as the live donor. */
    void applyUserPresetData (const void* data, size_t numBytes);

    /** Largest size a user preset file can have; larger files are not read. */
    static constexpr juce::int64 maxPresetFileBytes = 4 + 64 * 1024 + 8 + 2 * 4 * (juce::int64) 220500;

    juce::AudioProcessorValueTreeState& parameterState;
    SpectralEngine& engine;
    juce::Array<juce::File> userPresets;
    int currentIndex = 0;
    juce::String currentName { "Init" };
    /** The open save dialog, kept until the next one replaces it, closeSaveDialog or
        this object goes. Declared last, so it closes before anything its callback uses. */
    std::unique_ptr<juce::FileChooser> chooser;

private:
    /** Replaces the parameters with a factory row; unlisted parameters keep their values. */
    void applyFactory (const FactoryPreset& preset);
    /** Loads a user preset file; nothing but the index changes when it cannot be read. */
    void loadUserPreset (const juce::File& file);
    /** The user preset file image: parameter text, then the live donor's samples. */
    juce::MemoryBlock createPresetImage();

    JUCE_DECLARE_NON_COPYABLE (PresetManager)
};
