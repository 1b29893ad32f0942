#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** Replaces a file's content so that a failed write never costs the old file.

    The new content goes into a hidden temporary file beside the target (the same
    folder, so the final rename(2) is atomic). Every write is checked, the file is
    synced to the disk (so a full disk shows before the rename, not after it), and
    only then is it renamed over the target. On any failure the target is left as
    it was, the temporary file is removed and the reason is kept for the caller.

    The framework's own tools are not used for this: File::replaceWithData renames
    a short temporary file over the target when a write fails, and
    FileOutputStream drops a short write without setting its status.

    Message thread; one object per replacement. A symbolic link at the target is
    itself replaced; an existing file's permission bits are kept.
*/
class AtomicFileWriter
{
public:
    /** Creates the temporary file beside target; a failure is kept for commit(). */
    explicit AtomicFileWriter (const juce::File& target);

    /** Removes the temporary file unless commit() renamed it. */
    ~AtomicFileWriter();

    /** A seekable stream into the temporary file, which may be handed to a writer
        that deletes it. It must be gone before commit(), and never outlive this. */
    std::unique_ptr<juce::OutputStream> createStream();

    /** Marks the replacement as failed for a reason of the caller's (a writer that
        refused its data); commit() then keeps the target. The first reason counts. */
    void abandon (const juce::String& reason);

    /** Syncs the temporary file and renames it over the target. Returns the first
        failure since construction, as a plain reason ("the disk is full"); the
        target is then unchanged and the temporary file gone. */
    juce::Result commit();

    /** Replaces target's content with the given bytes, as above. */
    static juce::Result replaceWithData (const juce::File& target, const void* data, size_t numBytes);

    /** A plain reason for a system error number, e.g. "the disk is full". */
    static juce::String describeError (int errorNumber);

private:
    class Stream;

    bool writeBytes (const void* data, size_t numBytes);
    bool seekTo (juce::int64 position);
    void fail (int errorNumber);
    void discardTemporaryFile();

    juce::File target;
    juce::String temporaryPath;
    int descriptor = -1;
    juce::int64 position = 0;       // of the next write, in bytes
    juce::Result status = juce::Result::ok();
    bool committed = false;

    JUCE_DECLARE_NON_COPYABLE (AtomicFileWriter)
};
