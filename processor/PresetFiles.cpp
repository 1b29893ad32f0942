#include "PresetFiles.h"
#include "AtomicFileWriter.h"
#include "FailureNotice.h"
#include "OutsideText.h"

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

        return S_ISREG (info.st_mode) && (juce::int64) info.st_size <= PresetFiles::maxPresetFileBytes;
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
            if (! name.has_value() || ! name->endsWith (PresetFiles::fileExtension))
                continue;

            const auto file = folder.getChildFile (*name);
            if (! file.isDirectory())
                files.add (file);
        }

        return files;
    }
}

juce::File PresetFiles::getUserPresetsDir()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
               .getChildFile ("Orlim Audio")
               .getChildFile ("QUILLVANE")
               .getChildFile ("Presets");
}

juce::Array<juce::File> PresetFiles::listUserPresets()
{
    const auto folder = getUserPresetsDir();
    if (! folder.isDirectory())
        return {};

    auto files = presetFilesIn (folder);

    // Ascending by full path, character code by character code.
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
    {
        return a.getFullPathName().compare (b.getFullPathName()) < 0;
    });

    return files;
}

std::optional<juce::MemoryBlock> PresetFiles::read (const juce::File& file)
{
    if (! isReadablePresetFile (file))
        return std::nullopt;

    juce::MemoryBlock data;
    if (! file.loadFileAsData (data) || data.getSize() == 0)
        return std::nullopt;

    return data;
}

bool PresetFiles::write (const juce::File& file, const juce::MemoryBlock& image)
{
    file.getParentDirectory().createDirectory();   // a failure shows as the write's own

    const auto written = AtomicFileWriter::replaceWithData (file, image.getData(), image.getSize());
    if (written.failed())
    {
        FailureNotice::report ("Save failed", "Could not save the preset \"" + file.getFileNameWithoutExtension()
                                                  + "\": " + written.getErrorMessage() + ".");
        return false;
    }

    return true;
}
