#pragma once

#include <juce_core/juce_core.h>

/** Keeps one program per settings file: an exclusive lock on a file beside the
    settings ("QUILLVANE.settings.lock"), held while the program runs and let go
    by the system however the program ends.

    A program that does not get it runs on, but must not save (see the README).
*/
class SettingsLock
{
public:
    /** Takes the lock beside settingsFile if no other program holds it. */
    explicit SettingsLock (const juce::File& settingsFile);
    ~SettingsLock();

    /** False when another program holds the settings. A lock that cannot be made
        at all (a read-only folder) counts as held: then nothing can be saved
        either, and saving says so. */
    bool isHeld() const noexcept    { return held; }

private:
    int fd = -1;
    bool held = false;

    JUCE_DECLARE_NON_COPYABLE (SettingsLock)
};
