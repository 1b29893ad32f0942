#pragma once

#include <juce_core/juce_core.h>

#include <cerrno>
#include <csignal>
#include <vector>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

namespace testing_support
{
    /** A small filesystem of its own (a tmpfs) mounted on a folder, for tests of
        full and read-only disks. Mounting needs the right to mount, which a test
        run may not have: mount() says whether it worked, and the test then skips
        or uses a stand-in. Unmounted (lazily) when the object goes. */
    class SmallDisk
    {
    public:
        SmallDisk() = default;
        SmallDisk (const SmallDisk&) = delete;
        SmallDisk& operator= (const SmallDisk&) = delete;

        ~SmallDisk()
        {
            if (mountPoint.isNotEmpty())
                ::umount2 (mountPoint.toRawUTF8(), MNT_DETACH);
        }

        /** Mounts a tmpfs of sizeBytes on folder, which must exist and be empty. */
        bool mount (const juce::File& folder, size_t sizeBytes)
        {
            options = "size=" + juce::String ((juce::int64) sizeBytes) + ",mode=0755";
            if (::mount ("tmpfs", folder.getFullPathName().toRawUTF8(), "tmpfs", 0, options.toRawUTF8()) != 0)
                return false;

            mountPoint = folder.getFullPathName();
            return true;
        }

        /** Fills the disk to its last byte with one file; true when a write then failed
            for lack of space. */
        bool fill()
        {
            const auto filler = juce::File (mountPoint).getChildFile ("filler");
            const int descriptor = ::open (filler.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            if (descriptor < 0)
                return false;

            const std::vector<char> chunk (4096, 'f');
            bool full = false;
            while (! full)
            {
                const auto written = ::write (descriptor, chunk.data(), chunk.size());
                full = written < 0 && errno == ENOSPC;
                if (written < 0 && ! full)
                    break;
            }

            ::close (descriptor);
            return full;
        }

        /** Mounts the disk again read-only, its files kept. */
        bool makeReadOnly()
        {
            return ::mount ("tmpfs", mountPoint.toRawUTF8(), "tmpfs", MS_REMOUNT | MS_RDONLY, options.toRawUTF8()) == 0;
        }

    private:
        juce::String mountPoint, options;
    };

    /** Stands in for a full disk where no filesystem can be mounted: while it lives,
        this process writes no file past limitBytes (the write takes what fits, then
        fails with EFBIG, as a disk filling up does with ENOSPC). The signal that
        would end the process is ignored meanwhile. */
    class FileSizeLimit
    {
    public:
        explicit FileSizeLimit (rlim_t limitBytes)
        {
            struct sigaction ignore {};
            ignore.sa_handler = SIG_IGN;
            ::sigaction (SIGXFSZ, &ignore, &previousAction);

            ::getrlimit (RLIMIT_FSIZE, &previousLimit);
            auto limited = previousLimit;
            limited.rlim_cur = limitBytes;
            ::setrlimit (RLIMIT_FSIZE, &limited);
        }

        ~FileSizeLimit()
        {
            ::setrlimit (RLIMIT_FSIZE, &previousLimit);
            ::sigaction (SIGXFSZ, &previousAction, nullptr);
        }

        FileSizeLimit (const FileSizeLimit&) = delete;
        FileSizeLimit& operator= (const FileSizeLimit&) = delete;

    private:
        struct rlimit previousLimit {};
        struct sigaction previousAction {};
    };
}
