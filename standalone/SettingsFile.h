#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** Opens the standalone settings file strictly.

    A file that exists but cannot be read, is not a settings document, or holds a
    value the framework cannot read safely (SettingsCheck) is never handed to the
    framework and never overwritten: it is moved aside under a name that says so
    ("QUILLVANE.settings.unreadable-20260102-030405"), the program starts with
    default settings, and the user is told where the old file is. When it cannot
    be moved, the program starts with defaults and saves nothing.
*/
class SettingsFile
{
public:
    /** Where the settings live: "~/.config/QUILLVANE.settings". */
    static juce::PropertiesFile::Options options();

    /** The settings as read, and whether this program may save them. */
    struct Opened
    {
        std::unique_ptr<juce::PropertiesFile> properties;
        bool saves = true;
    };

    /** Reads the file at options().getDefaultFile() strictly, telling the user of
        a file kept aside. mayWrite is false for a program that must not save
        (another one holds the settings): then nothing is moved or written. */
    static Opened open (bool mayWrite);

    /** The reason a file that exists cannot be used, or empty when it can (or is absent). */
    static juce::String findProblem (const juce::File& file);

private:
    SettingsFile() = delete;
};
