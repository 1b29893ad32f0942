#pragma once

#include "StateFormat.h"

#include <optional>

/** The user preset files on disk: their folder, listing, reading and writing.
    Message thread only. */
class PresetFiles
{
public:
    /** Extension of user preset files. */
    static constexpr const char* fileExtension = ".quillvane";

    /** Largest size a user preset file can have; larger files are not read. */
    static constexpr juce::int64 maxPresetFileBytes = StateFormat::maxPresetImageBytes;

    /** The user preset folder; not created here. */
    static juce::File getUserPresetsDir();

    /** The files in the user preset folder that are not folders and whose names end
        with the extension (letter case counting), ascending by full path. */
    static juce::Array<juce::File> listUserPresets();

    /** A file's bytes; nothing when it is not a regular file within
        maxPresetFileBytes, cannot be read or is empty. */
    static std::optional<juce::MemoryBlock> read (const juce::File& file);

    /** Replaces file with image (its folder created first). A failure keeps any
        earlier file, is told to the user and returns false. */
    static bool write (const juce::File& file, const juce::MemoryBlock& image);

private:
    PresetFiles() = delete;
};
