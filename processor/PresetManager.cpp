#include "PresetManager.h"
#include "AtomicFileWriter.h"
#include "FailureNotice.h"
#include "OutsideText.h"
#include "ParameterTable.h"
#include "SpectralEngine.h"
#include "StateCodec.h"
#include "StateFormat.h"

#include <cstring>

#include <dirent.h>
#include <sys/stat.h>

namespace
{
    /** Only a regular file of plausible size is read: a FIFO or device would block
        or never end, and a huge file cannot be a preset. */
    bool isReadablePresetFile (const juce::File& file)
    {
        struct stat info {};
        if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
            return false;

        return S_ISREG (info.st_mode) && (juce::int64) info.st_size <= PresetManager::maxPresetFileBytes;
    }

    /** Every entry of folder that is not a folder (symbolic links followed) and whose
        name ends with the preset extension, letter case counting.

        The framework's own listing turns each name into a String unchecked, and a
        name that is not well-formed UTF-8 overruns its buffer, so the folder is
        read here and such names are skipped before they become Strings. */
    juce::Array<juce::File> presetFilesIn (const juce::File& folder)
    {
        juce::Array<juce::File> files;

        std::unique_ptr<DIR, int (*) (DIR*)> directory (::opendir (folder.getFullPathName().toRawUTF8()), ::closedir);
        if (directory == nullptr)
            return files;

        while (const auto* entry = ::readdir (directory.get()))
        {
            const auto name = OutsideText::toString (entry->d_name, std::strlen (entry->d_name));
            if (! name.has_value() || ! name->endsWith (PresetManager::fileExtension))
                continue;

            const auto file = folder.getChildFile (*name);
            if (! file.isDirectory())
                files.add (file);
        }

        return files;
    }

    /** "Init": every parameter a factory row lists, at its default. */
    PresetManager::FactoryPreset defaultsRow()
    {
        using namespace ParameterTable;
        const auto isOnByDefault = [] (Index index) { return defaultValue (index) > 0.5f; };

        return { "Init",
                 defaultValue (morph), defaultValue (grain), defaultValue (formant), defaultValue (scatter),
                 defaultValue (drywet), defaultValue (pitch),
                 isOnByDefault (phraseEngage), isOnByDefault (midiMode), isOnByDefault (reverse),
                 defaultValue (adsrAttack), defaultValue (adsrDecay), defaultValue (adsrSustain),
                 defaultValue (adsrRelease) };
    }
}

PresetManager::PresetManager (juce::AudioProcessorValueTreeState& state, SpectralEngine& spectralEngine)
    : parameterState (state), engine (spectralEngine)
{
    refreshUserPresets();
}

const std::vector<PresetManager::FactoryPreset>& PresetManager::factoryList()
{
    static const std::vector<FactoryPreset> list {
        //  name              morph grain formant scatter drywet pitch  phrase midi   rev    attack  decay sustain release
        defaultsRow(),
        { "Deep Freeze",      1.0f, 0.0f, 0.8f,   0.0f,   1.0f,  0.0f,   false, false, false, 0.01f,  0.2f,  1.0f,   0.5f },
        { "Shimmer Freeze",   1.0f, 0.0f, 0.7f,   0.1f,   1.0f,  0.0f,   false, false, false, 0.01f,  0.2f,  1.0f,   0.5f },
        { "Glitch Freeze",    1.0f, 0.4f, 0.2f,   1.0f,   1.0f,  0.0f,   false, false, false, 0.01f,  0.2f,  1.0f,   0.5f },
        { "Phrase Loop",      0.3f, 0.0f, 0.3f,   0.1f,   0.9f,  0.0f,   true,  false, false, 0.01f,  0.2f,  1.0f,   0.5f },
        { "Phrase+Formant",   0.3f, 0.0f, 0.8f,   0.1f,   0.9f,  0.0f,   true,  false, false, 0.01f,  0.2f,  1.0f,   0.5f },
        { "Phrase Scatter",   0.3f, 0.2f, 0.4f,   0.8f,   0.85f, 0.0f,   true,  false, false, 0.01f,  0.2f,  1.0f,   0.5f },
        { "Grain Cloud",      0.5f, 0.9f, 0.3f,   0.8f,   0.9f,  0.0f,   false, false, false, 0.01f,  0.2f,  1.0f,   0.5f },
        { "Octave Shimmer",   0.7f, 0.0f, 0.6f,   0.1f,   0.9f,  12.0f,  false, false, false, 0.01f,  0.2f,  1.0f,   0.5f },
        { "Pitch Down",       0.7f, 0.0f, 0.6f,   0.1f,   0.9f,  -12.0f, false, false, false, 0.01f,  0.2f,  1.0f,   0.5f },
        { "MIDI Pad",         0.5f, 0.0f, 0.6f,   0.1f,   1.0f,  0.0f,   false, true,  false, 0.5f,   0.3f,  0.8f,   1.5f },
        { "MIDI Pluck",       0.4f, 0.2f, 0.4f,   0.2f,   1.0f,  0.0f,   false, true,  false, 0.005f, 0.15f, 0.0f,   0.3f },
    };

    return list;
}

int PresetManager::numFactory() const
{
    return (int) factoryList().size();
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

    auto files = presetFilesIn (folder);

    // Ascending by full path, character code by character code.
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
    {
        return a.getFullPathName().compare (b.getFullPathName()) < 0;
    });

    userPresets.addArray (files);
}

//==============================================================================
void PresetManager::loadPresetAtIndex (int index)
{
    const int total = numFactory() + userPresets.size();
    currentIndex = juce::jlimit (0, total - 1, index);

    if (currentIndex < numFactory())
    {
        const auto& preset = factoryList()[(size_t) currentIndex];
        currentName = preset.name;
        applyFactory (preset);
        engine.markParametersRestored();
        return;
    }

    loadUserPreset (userPresets.getReference (currentIndex - numFactory()));
}

void PresetManager::applyFactory (const FactoryPreset& preset)
{
    juce::ValueTree tree ("Parameters");

    const auto add = [&tree] (ParameterTable::Index index, double value)
    {
        juce::ValueTree child ("PARAM");
        child.setProperty ("id", ParameterTable::id (index), nullptr);
        child.setProperty ("value", value, nullptr);
        tree.appendChild (child, nullptr);
    };

    const auto flag = [] (bool on) { return on ? 1.0 : 0.0; };

    using namespace ParameterTable;
    add (morph, preset.morph);
    add (grain, preset.grain);
    add (formant, preset.formant);
    add (scatter, preset.scatter);
    add (drywet, preset.drywet);
    add (recTrigger, 0.0);
    add (engage, 0.0);
    add (pitch, preset.pitch);
    add (reverse, flag (preset.reverse));
    add (phraseEngage, flag (preset.phraseEngage));
    add (midiMode, flag (preset.midiMode));
    add (adsrAttack, preset.attack);
    add (adsrDecay, preset.decay);
    add (adsrSustain, preset.sustain);
    add (adsrRelease, preset.release);

    StateCodec::applyParameterTree (parameterState, tree);
}

void PresetManager::loadUserPreset (const juce::File& file)
{
    if (! isReadablePresetFile (file))
        return;

    juce::MemoryBlock data;
    if (! file.loadFileAsData (data) || data.getSize() == 0)
        return;

    currentName = file.getFileNameWithoutExtension();
    applyUserPresetData (data.getData(), data.getSize());
}

void PresetManager::applyUserPresetData (const void* data, size_t numBytes)
{
    StateCodec::Reader reader (data, numBytes);

    int textLength = 0;
    if (! reader.readInt (textLength) || textLength <= 0 || (size_t) textLength >= numBytes)
        return;

    const auto text = reader.readBytes ((size_t) textLength);

    // Everything from the file is read before the engine is held. The file holds
    // one record, of the live donor; an empty or unreadable one leaves it.
    const auto audio = StateCodec::readDonorRecord (reader);

    // Held across the parameters as well, so no block sees a stored "recTrigger"
    // of 1 before it goes back to 0.
    const juce::ScopedLock engineGuard (engine.getEngineLock());
    StateFormat::applyParameters (parameterState, engine, text);

    if (audio.has_value() && audio->getNumSamples() > 0)
        engine.setDonorData (*audio, audio->getNumSamples());
}

//==============================================================================
void PresetManager::promptSavePreset (juce::Component*)
{
    const auto folder = getUserPresetsDir();
    folder.createDirectory();

    chooser = std::make_unique<juce::FileChooser> ("Save Preset",
                                                   folder.getChildFile (currentName + fileExtension),
                                                   juce::String ("*") + fileExtension,
                                                   true, false, nullptr);

    // The chooser belongs to this object and destroying it drops the callback
    // unrun, so the callback never runs once this object is gone.
    chooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles,
                          [this] (const juce::FileChooser& dialog)
                          {
                              const auto result = dialog.getResult();
                              if (result != juce::File())
                                  saveUserPresetTo (result);
                          });
}

void PresetManager::closeSaveDialog()
{
    chooser.reset();
}

juce::MemoryBlock PresetManager::createPresetImage()
{
    const auto text = StateCodec::parameterText (parameterState);

    juce::MemoryBlock image;
    juce::MemoryOutputStream out (image, false);
    out.preallocate (256);
    StateCodec::writeText (out, text);

    // Only the donor is read, so blocks run on meanwhile; see SpectralEngine.
    const juce::ScopedLock donorGuard (engine.getDonorReadLock());
    StateCodec::writeDonorRecord (out, engine.getDonor().getBuffer(), engine.getDonor().getValidSamples());

    out.flush();
    return image;
}

bool PresetManager::saveUserPresetTo (juce::File file)
{
    file = file.withFileExtension (fileExtension);

    const auto image = createPresetImage();
    file.getParentDirectory().createDirectory();   // a failure shows as the write's own

    // A failed write leaves the earlier file of that name whole, and the name,
    // the list and the index as they were.
    const auto written = AtomicFileWriter::replaceWithData (file, image.getData(), image.getSize());
    if (written.failed())
    {
        FailureNotice::report ("Save failed", "Could not save the preset \"" + file.getFileNameWithoutExtension()
                                                  + "\": " + written.getErrorMessage() + ".");
        return false;
    }

    currentName = file.getFileNameWithoutExtension();
    refreshUserPresets();

    for (int j = 0; j < userPresets.size(); ++j)
        if (userPresets.getReference (j).getFullPathName() == file.getFullPathName())
            currentIndex = numFactory() + j;

    return true;
}
