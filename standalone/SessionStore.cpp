#include "SessionStore.h"

#include "processor/FailureNotice.h"

#include <sys/statvfs.h>
#include <unistd.h>

namespace
{
    juce::String describeWriteProblem (const juce::File& file)
    {
        const auto folder = file.getParentDirectory();

        if (file.isDirectory())
            return "a folder is in its place";

        if (! folder.isDirectory())
            return "its folder could not be made";

        if (access (folder.getFullPathName().toRawUTF8(), W_OK) != 0)
            return "its folder is read-only";

        struct statvfs space {};

        if (statvfs (folder.getFullPathName().toRawUTF8(), &space) == 0
             && (juce::int64) space.f_bavail * (juce::int64) space.f_bsize < file.getSize() + 65536)
            return "the disk is full";

        return "the file could not be written";
    }
}

namespace SessionStore
{
    bool store (juce::StandalonePluginHolder& holder, const juce::Component* window, juce::PropertiesFile& settings)
    {
        holder.savePluginState();
        holder.saveAudioDeviceState();

        if (window != nullptr)
        {
            settings.setValue ("windowX", window->getX());
            settings.setValue ("windowY", window->getY());
        }

        return settings.saveIfNeeded();
    }

    void reportFailure (const juce::PropertiesFile& settings)
    {
        const auto& file = settings.getFile();
        FailureNotice::report ("Settings not saved",
                               "Could not write " + file.getFullPathName() + ": " + describeWriteProblem (file)
                                   + ". The session's changes are not stored; the file there is unchanged.");
    }
}
