#include "PresetManager.h"
#include "SpectralEngine.h"

PresetManager::PresetManager (juce::AudioProcessorValueTreeState& state, SpectralEngine& spectralEngine)
    : parameterState (state), engine (spectralEngine)
{
    refreshUserPresets();
}

int PresetManager::numFactory() const
{
    return 12;
}

juce::File PresetManager::getUserPresetsDir()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
               .getChildFile ("Orlim Audio")
               .getChildFile ("QUILLVANE")
               .getChildFile ("Presets");
}

void PresetManager::refreshUserPresets()
{
    userPresets.clear();

    const auto folder = getUserPresetsDir();
    if (! folder.isDirectory())
        return;

    auto files = folder.findChildFiles (juce::File::findFiles, false, "*.quillvane",
                                        juce::File::FollowSymlinks::yes);

    // Ascending by full path, character code by character code.
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
    {
        return a.getFullPathName().compare (b.getFullPathName()) < 0;
    });

    userPresets.addArray (files);
}

void PresetManager::loadPresetAtIndex (int) {}
void PresetManager::promptSavePreset (juce::Component*) {}
