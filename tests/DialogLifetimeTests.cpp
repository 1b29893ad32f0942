#include <gtest/gtest.h>

#include "TemporaryHome.h"
#include "TestHelpers.h"
#include "XErrorGuard.h"
#include "editor/PluginEditor.h"
#include "EditorTestAccess.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <csignal>
#include <cstdlib>
#include <sys/wait.h>

// The import, export and preset save dialogs belong to whoever opened them: a
// second launch replaces the first, closing the editor or destroying the
// processor closes them, and none is left for the framework's shutdown at the
// end of the test process (which is where a leftover one crashed).
//
// JUCE uses a desktop helper (zenity or kdialog) when one is on PATH and its own
// dialog box otherwise, deciding once per process; each fixture fixes PATH before
// the first dialog. The framework's box needs a display: those tests run under
// editor_display_test.sh, the helper tests run headless.

using namespace testing_support;

namespace
{
    enum class Dialog { importDonor, exportDonor, savePreset };

    struct DialogCase
    {
        const char* name;
        Dialog dialog;
    };

    void PrintTo (const DialogCase& dialogCase, std::ostream* os) { *os << dialogCase.name; }

    std::string caseName (const ::testing::TestParamInfo<DialogCase>& info)
    {
        return juce::String (info.param.name).removeCharacters (" ").toStdString();
    }

    const DialogCase dialogCases[] = {
        { "import", Dialog::importDonor },
        { "export", Dialog::exportDonor },
        { "save preset", Dialog::savePreset },
    };

    juce::Button& buttonFor (PluginEditor& editor, Dialog dialog)
    {
        switch (dialog)
        {
            case Dialog::importDonor: return panelOf (editor).importButton;
            case Dialog::exportDonor: return panelOf (editor).exportButton;
            case Dialog::savePreset:  break;
        }
        return panelOf (editor).savePresetButton;
    }

    void openWithoutEditor (PluginProcessor& processor, Dialog dialog)
    {
        switch (dialog)
        {
            case Dialog::importDonor: processor.importDonorFromFile(); return;
            case Dialog::exportDonor: processor.exportActiveDonorSlotToWav(); return;
            case Dialog::savePreset:  processor.presetManager.promptSavePreset (nullptr); return;
        }
    }

    template <typename Condition>
    bool pumpUntil (Condition condition)
    {
        // A generous cap: the loop ends as soon as the state is reached.
        for (int i = 0; i < 600 && ! condition(); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        return condition();
    }

    /** A processor with a donor, so that the export dialog opens too, in a home of its own. */
    class DialogFixture : public ::testing::Test
    {
    protected:
        /** Puts `which` alone on PATH, plus whatever `extraFolder` holds. */
        void restrictPath (const juce::File& extraFolder = {})
        {
            auto tools = home.file ("tools");
            tools.createDirectory();
            juce::File ("/usr/bin/which").createSymbolicLink (tools.getChildFile ("which"), true);

            juce::String path = tools.getFullPathName();
            if (extraFolder != juce::File())
                path = extraFolder.getFullPathName() + ":" + path;
            setenv ("PATH", path.toRawUTF8(), 1);
        }

        void SetUp() override
        {
            juce::AudioBuffer<float> audio (2, 4096);
            audio.clear();
            processor->engine.setDonorData (audio, 4096);
        }

        void TearDown() override
        {
            setenv ("PATH", previousPath.toRawUTF8(), 1);
        }

        std::unique_ptr<PluginEditor> openEditor()
        {
            return std::unique_ptr<PluginEditor> (dynamic_cast<PluginEditor*> (processor->createEditor()));
        }

        static juce::String currentPath()
        {
            const char* path = std::getenv ("PATH");
            return path != nullptr ? path : "";
        }

        const juce::String previousPath = currentPath();
        TemporaryHome home;
        std::unique_ptr<PluginProcessor> processor = makePreparedProcessor();
    };

    //==============================================================================
    bool displayTestsEnabled()
    {
        return std::getenv ("QUILLVANE_DISPLAY_TESTS") != nullptr;
    }

    int numDialogBoxesOnDesktop()
    {
        auto& desktop = juce::Desktop::getInstance();
        int count = 0;
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (dynamic_cast<juce::FileChooserDialogBox*> (desktop.getComponent (i)) != nullptr)
                ++count;
        return count;
    }

    /** The framework's own dialog box, with no helper on PATH. */
    class DialogWindow : public DialogFixture,
                         public ::testing::WithParamInterface<DialogCase>
    {
    protected:
        void SetUp() override
        {
            if (! displayTestsEnabled())
                GTEST_SKIP() << "needs the Xvfb wrapper";

            DialogFixture::SetUp();
            installNonFatalXErrorHandler();
            restrictPath();
            ASSERT_FALSE (juce::FileChooser::isPlatformDialogAvailable())
                << "a helper was chosen earlier in this process: run this suite on its own";
        }
    };
}

TEST_P (DialogWindow, ASecondLaunchReplacesTheFirstAndClosingTheEditorClosesIt)
{
    auto editor = openEditor();
    auto& button = buttonFor (*editor, GetParam().dialog);

    button.onClick();
    ASSERT_EQ (numDialogBoxesOnDesktop(), 1);
    button.onClick();
    EXPECT_EQ (numDialogBoxesOnDesktop(), 1);
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 1);

    editor.reset();
    EXPECT_EQ (numDialogBoxesOnDesktop(), 0);
    EXPECT_TRUE (pumpUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; }));

    processor.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
}

TEST_P (DialogWindow, DestroyingTheProcessorClosesIt)
{
    openWithoutEditor (*processor, GetParam().dialog);
    ASSERT_EQ (numDialogBoxesOnDesktop(), 1);

    processor.reset();
    EXPECT_EQ (numDialogBoxesOnDesktop(), 0);
    EXPECT_TRUE (pumpUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; }));
}

INSTANTIATE_TEST_SUITE_P (Dialogs, DialogWindow, ::testing::ValuesIn (dialogCases), caseName);

//==============================================================================
namespace
{
    /** A stand-in for zenity: it records its process ID, then either answers with a
        file at once or stays open like a user who has not chosen yet. */
    class DialogHelper : public DialogFixture,
                         public ::testing::WithParamInterface<DialogCase>
    {
    protected:
        void SetUp() override
        {
            DialogFixture::SetUp();
            fakeFolder = home.file ("fake-helper");
            fakeFolder.createDirectory();
            pidFile = home.file ("helper.pids");
            installFakeHelper ({});
            restrictPath (fakeFolder);
            ASSERT_TRUE (juce::FileChooser::isPlatformDialogAvailable())
                << "no helper was found on PATH, or the framework's box was chosen earlier in this process";
        }

        void TearDown() override
        {
            // Leave nothing running when a check failed.
            for (const int pid : helperPids())
                if (kill (pid, 0) == 0)
                    kill (pid, SIGKILL);

            DialogFixture::TearDown();
        }

        /** With an empty answer the helper waits until it is killed. */
        void installFakeHelper (const juce::String& answer)
        {
            const auto script = fakeFolder.getChildFile ("zenity");
            juce::String text = "#!/bin/sh\necho $$ >> '" + pidFile.getFullPathName() + "'\n";
            if (answer.isNotEmpty())
                text << "printf '%s\\n' '" << answer << "'\nexit 0\n";
            else
                text << "PATH=/usr/bin:/bin exec sleep 600\n";
            ASSERT_TRUE (script.replaceWithText (text, false, false, "\n"));
            ASSERT_TRUE (script.setExecutePermission (true));
        }

        juce::Array<int> helperPids() const
        {
            juce::Array<int> pids;
            for (const auto& line : juce::StringArray::fromLines (pidFile.loadFileAsString()))
                if (line.trim().isNotEmpty())
                    pids.add (line.getIntValue());
            return pids;
        }

        bool waitForHelpers (int count)
        {
            return pumpUntil ([&] { return helperPids().size() >= count; });
        }

        /** Gone for good: reaped by this test (JUCE kills its helper without reaping it). */
        static bool hasEnded (int pid)
        {
            return pumpUntil ([pid]
            {
                int status = 0;
                const auto result = waitpid (pid, &status, WNOHANG);
                return result == pid || (result < 0 && kill (pid, 0) != 0);
            });
        }

        static bool isRunning (int pid)
        {
            int status = 0;
            return waitpid (pid, &status, WNOHANG) == 0;
        }

        juce::File fakeFolder, pidFile;
    };
}

TEST_P (DialogHelper, ASecondLaunchKillsTheFirstAndClosingTheEditorKillsIt)
{
    auto editor = openEditor();
    auto& button = buttonFor (*editor, GetParam().dialog);

    button.onClick();
    ASSERT_TRUE (waitForHelpers (1));
    button.onClick();
    ASSERT_TRUE (waitForHelpers (2));

    const auto pids = helperPids();
    EXPECT_TRUE (hasEnded (pids[0]));
    EXPECT_TRUE (isRunning (pids[1]));

    editor.reset();
    EXPECT_TRUE (hasEnded (pids[1]));
}

TEST_P (DialogHelper, DestroyingTheProcessorKillsIt)
{
    openWithoutEditor (*processor, GetParam().dialog);
    ASSERT_TRUE (waitForHelpers (1));

    processor.reset();
    EXPECT_TRUE (hasEnded (helperPids()[0]));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (250);   // past the helper's poll period
}

TEST_P (DialogHelper, TheChosenFileStillReachesItsOwner)
{
    const auto donorFile = home.file ("take.wav");
    {
        juce::AudioBuffer<float> audio (1, 3000);
        audio.clear();
        auto stream = std::make_unique<juce::FileOutputStream> (donorFile);
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (stream.get(), 44100.0, 1, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        stream.release();
        writer->writeFromAudioSampleBuffer (audio, 0, 3000);
    }

    const auto exported = home.file ("Desktop/out.wav");
    const auto preset = home.presetFolder().getChildFile ("Mine.quillvane");

    std::function<bool()> done;
    switch (GetParam().dialog)
    {
        case Dialog::importDonor:
            installFakeHelper (donorFile.getFullPathName());
            done = [this] { return processor->engine.getDonor().getLength() == 3000; };
            break;
        case Dialog::exportDonor:
            installFakeHelper (exported.getFullPathName());
            done = [exported] { return exported.existsAsFile(); };
            break;
        case Dialog::savePreset:
            installFakeHelper (preset.getFullPathName());
            done = [this] { return processor->presetManager.list.currentName == "Mine"; };
            break;
    }

    auto editor = openEditor();
    buttonFor (*editor, GetParam().dialog).onClick();
    EXPECT_TRUE (pumpUntil (done));
}

INSTANTIATE_TEST_SUITE_P (Dialogs, DialogHelper, ::testing::ValuesIn (dialogCases), caseName);
