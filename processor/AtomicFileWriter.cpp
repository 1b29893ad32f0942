#include "AtomicFileWriter.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    /** Attempts at a free temporary name before giving up; a clash needs another
        writer in the same folder drawing the same 64 random bits. */
    constexpr int maxNameAttempts = 16;

    /** A hidden name that no preset or WAV listing takes for its own. */
    juce::String temporaryPathBeside (const juce::File& target, juce::Random& random)
    {
        return target.getSiblingFile (".quillvane-" + juce::String::toHexString (random.nextInt64()) + ".tmp")
                     .getFullPathName();
    }
}

//==============================================================================
/** Writes straight to the temporary file, every byte checked; the writer owns
    the descriptor and the first failure, so this may be deleted at any time. */
class AtomicFileWriter::Stream : public juce::OutputStream
{
public:
    explicit Stream (AtomicFileWriter& writerToUse) : writer (writerToUse) {}

    void flush() override {}
    bool setPosition (juce::int64 newPosition) override             { return writer.seekTo (newPosition); }
    juce::int64 getPosition() override                              { return writer.position; }
    bool write (const void* data, size_t numBytes) override         { return writer.writeBytes (data, numBytes); }

private:
    AtomicFileWriter& writer;
};

//==============================================================================
AtomicFileWriter::AtomicFileWriter (const juce::File& targetFile)
    : target (targetFile)
{
    const auto targetPath = target.getFullPathName();
    struct stat existing {};
    const bool targetExists = ::stat (targetPath.toRawUTF8(), &existing) == 0;

    // rename(2) would only refuse a folder at the very end, after all the writing.
    if (targetExists && S_ISDIR (existing.st_mode))
    {
        fail (EISDIR);
        return;
    }

    juce::Random random;
    random.setSeedRandomly();

    for (int attempt = 0; attempt < maxNameAttempts && descriptor < 0; ++attempt)
    {
        temporaryPath = temporaryPathBeside (target, random);
        descriptor = ::open (temporaryPath.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);

        if (descriptor < 0 && errno != EEXIST)
            break;
    }

    if (descriptor < 0)
    {
        const int error = errno;
        temporaryPath.clear();   // nothing of ours to remove
        fail (error);
        return;
    }

    // The new file takes the old one's permission bits, as writing in place would.
    if (targetExists && S_ISREG (existing.st_mode))
        ::fchmod (descriptor, existing.st_mode & 07777);
}

AtomicFileWriter::~AtomicFileWriter()
{
    if (! committed)
        discardTemporaryFile();
}

std::unique_ptr<juce::OutputStream> AtomicFileWriter::createStream()
{
    return std::make_unique<Stream> (*this);
}

juce::Result AtomicFileWriter::replaceWithData (const juce::File& target, const void* data, size_t numBytes)
{
    AtomicFileWriter writer (target);
    writer.writeBytes (data, numBytes);
    return writer.commit();
}

//==============================================================================
bool AtomicFileWriter::writeBytes (const void* data, size_t numBytes)
{
    if (descriptor < 0 || status.failed())
        return false;

    const auto* bytes = static_cast<const char*> (data);

    // A write may take only part of the bytes (a disk filling up takes what fits
    // first), so the rest is written until it fails with its reason.
    while (numBytes > 0)
    {
        const auto written = ::write (descriptor, bytes, numBytes);

        if (written < 0)
        {
            if (errno == EINTR)
                continue;

            fail (errno);
            return false;
        }

        bytes += written;
        numBytes -= (size_t) written;
        position += (juce::int64) written;
    }

    return true;
}

bool AtomicFileWriter::seekTo (juce::int64 newPosition)
{
    if (descriptor < 0 || status.failed())
        return false;

    if (newPosition < 0 || ::lseek (descriptor, (off_t) newPosition, SEEK_SET) < 0)
    {
        fail (newPosition < 0 ? EINVAL : errno);
        return false;
    }

    position = newPosition;
    return true;
}

juce::Result AtomicFileWriter::commit()
{
    jassert (! committed);

    if (status.wasOk())
    {
        // A full disk or a failing device shows here at the latest, while the
        // target is still untouched.
        if (::fsync (descriptor) != 0)
            fail (errno);
    }

    if (descriptor >= 0)
    {
        const int closed = ::close (descriptor);
        descriptor = -1;

        if (closed != 0 && status.wasOk())
            fail (errno);
    }

    if (status.wasOk() && ::rename (temporaryPath.toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        fail (errno);

    if (status.failed())
    {
        discardTemporaryFile();
        return status;
    }

    committed = true;
    return status;
}

void AtomicFileWriter::abandon (const juce::String& reason)
{
    if (status.wasOk())
        status = juce::Result::fail (reason);
}

//==============================================================================
void AtomicFileWriter::fail (int errorNumber)
{
    abandon (describeError (errorNumber));
}

void AtomicFileWriter::discardTemporaryFile()
{
    if (descriptor >= 0)
    {
        ::close (descriptor);
        descriptor = -1;
    }

    if (temporaryPath.isNotEmpty())
        ::unlink (temporaryPath.toRawUTF8());

    temporaryPath.clear();
}

juce::String AtomicFileWriter::describeError (int errorNumber)
{
    switch (errorNumber)
    {
        case ENOSPC:
        case EDQUOT:        return "the disk is full";
        case EROFS:         return "the disk is read-only";
        case EACCES:
        case EPERM:         return "there is no permission to write there";
        case EISDIR:        return "a folder of that name is in the way";
        case ENOENT:        return "the folder does not exist";
        case ENOTDIR:       return "part of the path is not a folder";
        case ENAMETOOLONG:  return "the name is too long";
        case EFBIG:         return "the file is too large";
        case EIO:           return "the disk reported an error";
        default:            break;
    }

    // Anything rarer in the system's own words, starting lower-case like the rest.
    auto text = juce::String (std::strerror (errorNumber));
    return text.substring (0, 1).toLowerCase() + text.substring (1);
}
