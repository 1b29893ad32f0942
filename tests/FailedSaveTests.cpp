#include "SmallDisk.h"
#include "TemporaryHome.h"
#include "TestHelpers.h"

#include "processor/FailureNotice.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace testing_support;

// A preset save or a donor export that cannot be written keeps the earlier file
// byte for byte, leaves nothing behind, changes nothing else and tells the user.

namespace
{
    struct Report
    {
        juce::String title, message;
    };

    /** Everything in a folder, hidden files included. */
    juce::StringArray namesIn (const juce::File& folder)
    {
        juce::StringArray names;
        for (const auto& entry : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
            names.add (entry.getFileName());
        names.sort (false);
        return names;
    }

    juce::MemoryBlock bytesOf (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        return bytes;
    }

    class FailedSaveTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            folder.createDirectory();
        }

        /** A live donor of numSamples that tells its saves apart by offset. */
        void installDonor (int numSamples, float offset)
        {
            juce::AudioBuffer<float> audio (2, numSamples);
            fillRamp (audio, offset);
            processor->engine.setDonorData (audio, numSamples);
        }

        /** Saves and exports a first donor, silently, then moves to a factory preset
            and a new, longer donor whose saves are to fail. */
        void saveGoodFilesThenChangeTheDonor()
        {
            installDonor (2000, 0.1f);
            ASSERT_TRUE (processor->presetManager.saveUserPresetTo (folder.getChildFile ("Take")));
            ASSERT_TRUE (PluginProcessor::exportDonorTo (*processor->takeDonorSnapshot(), folder.getChildFile ("take.wav")));
            ASSERT_TRUE (reports.empty()) << "a save that worked told the user something";

            goodPreset = bytesOf (presetFile());
            goodWav = bytesOf (wavFile());
            ASSERT_GT (goodPreset.getSize(), 16000u);
            ASSERT_GT (goodWav.getSize(), 16000u);

            processor->presetManager.loadPresetAtIndex (3);
            installDonor (5000, 0.2f);
            laterSnapshot = processor->takeDonorSnapshot();
        }

        /** Saves the preset and exports the WAV again over the good files; both fail. */
        void saveAgain()
        {
            EXPECT_FALSE (processor->presetManager.saveUserPresetTo (folder.getChildFile ("Take")));
            EXPECT_FALSE (PluginProcessor::exportDonorTo (*laterSnapshot, folder.getChildFile ("take.wav")));
        }

        void expectGoodFilesKeptAndTold (const juce::String& reason, const juce::StringArray& otherNames = {})
        {
            EXPECT_EQ (bytesOf (presetFile()), goodPreset);
            EXPECT_EQ (bytesOf (wavFile()), goodWav);

            auto expectedNames = otherNames;
            expectedNames.addArray ({ "Take.quillvane", "take.wav" });
            expectedNames.sort (false);
            EXPECT_EQ (namesIn (folder), expectedNames) << "a temporary file was left";

            // The preset that was current stays so; the list still holds the good file.
            auto& presets = processor->presetManager;
            EXPECT_EQ (presets.list.currentName, "Glitch Freeze");
            EXPECT_EQ (presets.list.currentIndex, 3);
            ASSERT_EQ (presets.list.userPresets.size(), 1);

            ASSERT_EQ (reports.size(), 2u);
            EXPECT_EQ (reports[0].title, "Save failed");
            EXPECT_EQ (reports[0].message, "Could not save the preset \"Take\": " + reason + ".");
            EXPECT_EQ (reports[1].title, "Export failed");
            EXPECT_EQ (reports[1].message, "Could not write " + wavFile().getFullPathName() + ": " + reason + ".");
        }

        juce::File presetFile() const { return folder.getChildFile ("Take.quillvane"); }
        juce::File wavFile() const { return folder.getChildFile ("take.wav"); }

        TemporaryHome home;
        const juce::File folder = home.presetFolder();
        std::unique_ptr<PluginProcessor> processor = makePreparedProcessor();
        std::unique_ptr<PluginProcessor::DonorSnapshot> laterSnapshot;
        juce::MemoryBlock goodPreset, goodWav;

        std::vector<Report> reports;
        FailureNotice::ScopedSink sink { [this] (const juce::String& title, const juce::String& message)
                                         { reports.push_back ({ title, message }); } };
    };

    /** A small disk of its own on the preset folder; declared after the home, so it
        is unmounted before the home goes. */
    class FailedSaveOnSmallDiskTest : public FailedSaveTest
    {
    protected:
        void SetUp() override
        {
            FailedSaveTest::SetUp();
            if (! disk.mount (folder, 256 * 1024))
                GTEST_SKIP() << "this run may not mount a tmpfs; the file size limit stands in for a full disk";
        }

        SmallDisk disk;
    };
}

TEST_F (FailedSaveOnSmallDiskTest, FullDiskKeepsTheEarlierPresetAndWav)
{
    saveGoodFilesThenChangeTheDonor();
    ASSERT_TRUE (disk.fill());

    saveAgain();
    expectGoodFilesKeptAndTold ("the disk is full", { "filler" });
}

TEST_F (FailedSaveTest, FileSizeLimitStandingInForAFullDiskKeepsTheEarlierPresetAndWav)
{
    // Each write takes what fits under the limit and then fails, as on a disk
    // that fills up in the middle of the file.
    saveGoodFilesThenChangeTheDonor();
    {
        FileSizeLimit limit (4096);
        saveAgain();
    }
    expectGoodFilesKeptAndTold ("the file is too large");
}

TEST_F (FailedSaveOnSmallDiskTest, ReadOnlyDiskKeepsTheEarlierPresetAndWav)
{
    saveGoodFilesThenChangeTheDonor();
    ASSERT_TRUE (disk.makeReadOnly());

    saveAgain();
    expectGoodFilesKeptAndTold ("the disk is read-only");
}

TEST_F (FailedSaveTest, ReadOnlyFolderKeepsTheEarlierPresetAndWav)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind root; the read-only disk case covers this run";

    saveGoodFilesThenChangeTheDonor();
    ASSERT_TRUE (folder.setReadOnly (true));

    saveAgain();
    folder.setReadOnly (false);
    expectGoodFilesKeptAndTold ("there is no permission to write there");
}

TEST_F (FailedSaveTest, AFolderInPlaceOfTheFileIsLeftAndTold)
{
    const auto presetFolder = folder.getChildFile ("Take.quillvane");
    const auto wavFolder = folder.getChildFile ("take.wav");
    presetFolder.createDirectory();
    wavFolder.createDirectory();
    installDonor (2000, 0.1f);

    EXPECT_FALSE (processor->presetManager.saveUserPresetTo (folder.getChildFile ("Take")));
    EXPECT_FALSE (PluginProcessor::exportDonorTo (*processor->takeDonorSnapshot(), wavFolder));

    EXPECT_TRUE (presetFolder.isDirectory());
    EXPECT_TRUE (wavFolder.isDirectory());
    EXPECT_EQ (namesIn (folder), juce::StringArray ({ "Take.quillvane", "take.wav" }));
    EXPECT_EQ (processor->presetManager.list.currentName, "Init");

    ASSERT_EQ (reports.size(), 2u);
    EXPECT_EQ (reports[0].message, "Could not save the preset \"Take\": a folder of that name is in the way.");
    EXPECT_EQ (reports[1].message, "Could not write " + wavFolder.getFullPathName() + ": a folder of that name is in the way.");
}
