/*
 * Decides whether the settings file on disk may be given to the framework's properties reader, and
 * what happens when it may not. open builds the options, asks findProblem for a reason the file
 * cannot be used, and with no reason returns a PropertiesFile on that path. findProblem treats an
 * absent path as usable; otherwise it reads the whole file through readWhole's system calls and
 * then lets SettingsCheck judge the bytes. When there is a reason, open renames the file aside if
 * writing is allowed, or leaves it in place with saving turned off, and FailureNotice tells the
 * user which case happened.
 */
#include "SettingsFile.h"

#include "SettingsCheck.h"
#include "processor/FailureNotice.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    // Far above what three donors take; a larger file is not ours.
    constexpr off_t largestSettingsFile = 512 * 1024 * 1024;

    // Lower-cased so the system's message reads as the middle of a sentence inside the parentheses
    // of each problem text.
    juce::String describeError (int error)
    {
        return juce::String (std::strerror (error)).toLowerCase();
    }

    /** Reads the whole file with the system's calls, so that every error has its
        own reason; empty with the reason in problem when it fails. */
    juce::MemoryBlock readWhole (const juce::File& file, juce::String& problem)
    {
        // O_NONBLOCK keeps open from waiting on a FIFO or device at this path; the fstat checks
        // below then turn away anything that is not a regular file. O_CLOEXEC keeps the descriptor
        // out of child processes.
        const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);

        if (fd < 0)
        {
            problem = "it could not be opened (" + describeError (errno) + ")";
            return {};
        }

        juce::MemoryBlock bytes;
        struct stat info {};

        // fstat works on the open descriptor, so the type and size checked belong to the very file
        // that will be read, whatever the path names afterwards.
        if (fstat (fd, &info) != 0)
            problem = "it could not be read (" + describeError (errno) + ")";
        else if (S_ISDIR (info.st_mode))
            problem = "it is a folder";
        else if (! S_ISREG (info.st_mode))
            problem = "it is not a regular file";
        else if (info.st_size > largestSettingsFile)
            problem = "it is far too large";
        else
        {
            // Sized from fstat up front; the loop fills it and cuts it down if the file turns out
            // shorter.
            bytes.setSize ((size_t) info.st_size);
            size_t done = 0;

            while (done < bytes.getSize())
            {
                // read may return fewer bytes than asked, so each pass continues at offset done
                // with only the remaining count.
                const auto n = ::read (fd, static_cast<char*> (bytes.getData()) + done, bytes.getSize() - done);

                // An interrupted read is retried rather than reported as a failure.
                if (n < 0 && errno == EINTR)
                    continue;

                if (n < 0)
                {
                    problem = "it could not be read (" + describeError (errno) + ")";
                    break;
                }

                // End of file before the expected size: with 120 bytes expected and 100 read, the
                // block is cut to 100 and no problem is set.
                if (n == 0)
                {
                    bytes.setSize (done);   // shrank while read
                    break;
                }

                done += (size_t) n;
            }
        }

        ::close (fd);

        // Any problem discards what was read, so the caller gets either the whole file or an empty
        // block with a reason.
        if (problem.isNotEmpty())
            return {};

        return bytes;
    }

    // lstat rather than stat, so a dangling symbolic link still counts as existing and is then
    // reported by readWhole instead of being taken as an absent file.
    bool existsAtAll (const juce::File& file)
    {
        struct stat info {};
        return lstat (file.getFullPathName().toRawUTF8(), &info) == 0;
    }

    juce::File asideName (const juce::File& file)
    {
        const auto stamp = juce::Time::getCurrentTime().formatted ("%Y%m%d-%H%M%S");
        // The stamp has one-second resolution, so two set-asides within a second would share a
        // name; getNonexistentSibling picks a free one.
        return file.getSiblingFile (file.getFileName() + ".unreadable-" + stamp).getNonexistentSibling (false);
    }
}

juce::PropertiesFile::Options SettingsFile::options()
{
    juce::PropertiesFile::Options options;
    options.applicationName = JucePlugin_Name;
    options.filenameSuffix = ".settings";
    options.folderName = "~/.config";
    options.millisecondsBeforeSaving = -1;   // only SessionStore writes the file
    return options;
}

juce::String SettingsFile::findProblem (const juce::File& file)
{
    // An absent file yields no problem, so open goes on to give the framework a PropertiesFile on
    // that path.
    if (! existsAtAll (file))
        return {};

    juce::String problem;
    const auto bytes = readWhole (file, problem);

    if (problem.isNotEmpty())
        return problem;

    return SettingsCheck::findProblem (bytes);
}

SettingsFile::Opened SettingsFile::open (bool mayWrite)
{
    auto settingsOptions = options();
    // A program that may not write gets doNotSave on every path below, including the normal one.
    settingsOptions.doNotSave = ! mayWrite;
    const auto file = settingsOptions.getDefaultFile();
    const auto problem = findProblem (file);

    if (problem.isEmpty())
        return { std::make_unique<juce::PropertiesFile> (file, settingsOptions), mayWrite };

    const auto intro = "Could not read " + file.getFullPathName() + ": " + problem + ". ";

    if (! mayWrite)
    {
        FailureNotice::report ("Settings not read", intro + "QUILLVANE starts with default settings.");
        // An empty juce::File gives default settings with no file behind them, so the unreadable
        // file is neither read nor touched.
        return { std::make_unique<juce::PropertiesFile> (juce::File(), settingsOptions), false };
    }

    const auto aside = asideName (file);

    // Renamed within the same folder, so the old bytes are kept whole under the aside name and the
    // default path is free.
    if (::rename (file.getFullPathName().toRawUTF8(), aside.getFullPathName().toRawUTF8()) == 0)
    {
        FailureNotice::report ("Settings not read",
                               intro + "It was kept as " + aside.getFullPathName()
                                   + ", and QUILLVANE starts with default settings.");
        // The default path is now free, so the new PropertiesFile on it starts empty and may save.
        return { std::make_unique<juce::PropertiesFile> (file, settingsOptions), true };
    }

    // The file stays where it is, so nothing may be written over it.
    FailureNotice::report ("Settings not read",
                           intro + "It could not be moved aside (" + describeError (errno)
                               + "), so QUILLVANE starts with default settings and will not save them.");
    // mayWrite was true here, so doNotSave must be set again; saves false tells the caller the
    // same.
    settingsOptions.doNotSave = true;
    return { std::make_unique<juce::PropertiesFile> (juce::File(), settingsOptions), false };
}
