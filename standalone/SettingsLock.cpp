/*
 * Holds a non-blocking exclusive flock on the settings name plus ".lock" for the object's life;
 * closing the descriptor lets it go. Only EWOULDBLOCK leaves held false; an unopenable lock file
 * or any other flock error counts as held.
 */
#include "SettingsLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

SettingsLock::SettingsLock (const juce::File& settingsFile)
{
    settingsFile.getParentDirectory().createDirectory();
    const auto lockFile = settingsFile.getSiblingFile (settingsFile.getFileName() + ".lock");

    fd = ::open (lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);

    if (fd < 0)
    {
        held = true;
        return;
    }

    int result;
    do { result = flock (fd, LOCK_EX | LOCK_NB); } while (result != 0 && errno == EINTR);
    held = result == 0 || errno != EWOULDBLOCK;
}

SettingsLock::~SettingsLock()
{
    if (fd >= 0)
        ::close (fd);
}
