/*
 * Checks AtomicFileWriter from outside: its streams must keep every byte out of the target until
 * commit, and an abandoned or uncommitted writer must change nothing. Each test gets a fresh
 * temporary folder, and counting the folder's entries shows what a writer leaves behind.
 */
#include "processor/AtomicFileWriter.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
    class AtomicFileWriterTest : public ::testing::Test
    {
    protected:
        int filesInFolder() const
        {
            return folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories);
        }

        static int permissionBits (const juce::File& file)
        {
            struct stat info {};
            ::stat (file.getFullPathName().toRawUTF8(), &info);
            return (int) (info.st_mode & 07777);
        }

        juce::TemporaryFile temporaryFolder;
        // The folder is created inside the initialiser, before target is built from it; member
        // order puts temporaryFolder first, so it exists by then.
        const juce::File folder = [this] { temporaryFolder.getFile().createDirectory(); return temporaryFolder.getFile(); }();
        const juce::File target = folder.getChildFile ("target.bin");
    };
}

TEST_F (AtomicFileWriterTest, ReplacesTheContentThroughASeekingStreamAndKeepsThePermissions)
{
    ASSERT_TRUE (target.replaceWithText ("an older, longer content"));
    ::chmod (target.getFullPathName().toRawUTF8(), 0600);

    AtomicFileWriter writer (target);
    {
        // As the WAV writer does: the header is written again once the data is in.
        auto stream = writer.createStream();
        ASSERT_TRUE (stream->writeString ("head"));
        ASSERT_TRUE (stream->writeText ("data", false, false, nullptr));
        // writeString adds a terminating zero: 4 + 1 + 4 gives position 9, which is why the
        // committed content is "HEAD\0data".
        ASSERT_EQ (stream->getPosition(), 9);
        ASSERT_TRUE (stream->setPosition (0));
        ASSERT_TRUE (stream->writeText ("HEAD", false, false, nullptr));
    }

    // Nothing of the new content shows before the commit.
    EXPECT_EQ (target.loadFileAsString(), "an older, longer content");
    // Two entries: the old target and one more the writer has made beside it.
    EXPECT_EQ (filesInFolder(), 2);

    EXPECT_TRUE (writer.commit().wasOk());
    juce::MemoryBlock written;
    ASSERT_TRUE (target.loadFileAsData (written));
    EXPECT_EQ (written, juce::MemoryBlock ("HEAD\0data", 9));
    // The 0600 set on the old file must carry over to the replaced one.
    EXPECT_EQ (permissionBits (target), 0600);
    EXPECT_EQ (filesInFolder(), 1);
}

TEST_F (AtomicFileWriterTest, AnAbandonedOrUncommittedReplacementLeavesTheTargetAlone)
{
    ASSERT_TRUE (target.replaceWithText ("good"));

    {
        AtomicFileWriter writer (target);
        writer.createStream()->writeText ("half", false, false, nullptr);
        // After abandon, the later write and the commit change nothing, and commit reports the
        // reason given to abandon.
        writer.abandon ("the encoder refused");
        writer.createStream()->writeText ("more", false, false, nullptr);

        const auto result = writer.commit();
        EXPECT_EQ (result.getErrorMessage(), "the encoder refused");
    }

    {
        AtomicFileWriter writer (target);
        writer.createStream()->writeText ("never committed", false, false, nullptr);
    }

    EXPECT_EQ (target.loadFileAsString(), "good");
    EXPECT_EQ (filesInFolder(), 1);
}

TEST_F (AtomicFileWriterTest, AMissingFolderIsReportedPlainly)
{
    const auto result = AtomicFileWriter::replaceWithData (folder.getChildFile ("gone/target.bin"), "x", 1);
    EXPECT_EQ (result.getErrorMessage(), "the folder does not exist");
    // No entries at all: a replace that fails leaves nothing behind in the folder.
    EXPECT_EQ (filesInFolder(), 0);
}
