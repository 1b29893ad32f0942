/*
 * Loads and saves presets for the processor's parameter state and engine, keeping the selection in
 * a PresetList. Factory presets come from the built-in table. User presets are read from disk and
 * decoded through StateFormat, which also encodes saves. Saving runs through an asynchronous
 * dialog owned here, whose callback writes the file, rescans the folder and selects the saved
 * entry.
 */
#include "PresetManager.h"
#include "FactoryPresets.h"
#include "PresetFiles.h"
#include "SpectralEngine.h"
#include "StateFormat.h"

PresetManager::PresetManager (juce::AudioProcessorValueTreeState& state, SpectralEngine& spectralEngine)
    : parameterState (state), engine (spectralEngine)
{
    refreshUserPresets();
}

void PresetManager::refreshUserPresets()
{
    list.userPresets = PresetFiles::listUserPresets();
}

//==============================================================================
void PresetManager::loadPresetAtIndex (int index)
{
    // An out-of-range request loads the nearest end, and the index moves even when a user file
    // then fails to read.
    list.currentIndex = list.clamped (index);

    if (list.currentIndex < list.numFactory())
    {
        const auto& preset = FactoryPresets::list()[(size_t) list.currentIndex];
        list.currentName = preset.name;
        FactoryPresets::apply (parameterState, preset);
        engine.markParametersRestored();
        return;
    }

    // Past the factory entries, the flat index minus the factory count is the position in the user
    // file array.
    const auto& file = list.userPresets.getReference (list.currentIndex - list.numFactory());
    const auto data = PresetFiles::read (file);
    // An unreadable, oversized or empty file leaves the name and parameters as they were.
    if (! data.has_value())
        return;

    list.currentName = file.getFileNameWithoutExtension();
    StateFormat::readPresetImage (data->getData(), data->getSize(), parameterState, engine);
}

void PresetManager::stepPreset (int direction)
{
    // This check keeps the modulo in stepped from running on an empty list.
    if (list.size() > 0)
        loadPresetAtIndex (list.stepped (direction));
}

//==============================================================================
void PresetManager::promptSavePreset (juce::Component*)
{
    const auto folder = PresetFiles::getUserPresetsDir();
    folder.createDirectory();

    chooser = std::make_unique<juce::FileChooser> ("Save Preset",
                                                   folder.getChildFile (list.currentName + PresetFiles::fileExtension),
                                                   juce::String ("*") + PresetFiles::fileExtension,
                                                   true, false, nullptr);

    // The chooser belongs to this object and destroying it drops the callback
    // unrun, so the callback never runs once this object is gone.
    chooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles,
                          [this] (const juce::FileChooser& dialog)
                          {
                              const auto result = dialog.getResult();
                              // A cancelled dialog yields a default File, so nothing is saved.
                              if (result != juce::File())
                                  saveUserPresetTo (result);
                          });
}

void PresetManager::closeSaveDialog()
{
    chooser.reset();
}

bool PresetManager::saveUserPresetTo (juce::File file)
{
    // The extension is forced, so "Bass.txt" is saved as "Bass.quillvane" and the listing, which
    // matches that extension, finds it.
    file = file.withFileExtension (PresetFiles::fileExtension);

    // A failed write leaves the earlier file of that name whole, and the name,
    // the list and the index as they were.
    if (! PresetFiles::write (file, StateFormat::writePresetImage (parameterState, engine)))
        return false;

    list.currentName = file.getFileNameWithoutExtension();
    // The rescan puts a new file in the list before its index is looked up; if it is not found,
    // the index stays put.
    refreshUserPresets();

    if (const int index = list.indexOfUserPreset (file); index >= 0)
        list.currentIndex = index;

    return true;
}
