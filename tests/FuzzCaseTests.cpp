// Replays the fuzz seeds and every input the fuzzers ever failed on through the
// ordinary build, checking what the readers must leave behind.
#include "TemporaryHome.h"
#include "TestHelpers.h"
#include "processor/DonorFileReader.h"
#include "processor/SampleGuard.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace testing_support;

namespace
{
    // The repository root is taken as two folders above this source file's own path, so the cases
    // are found in the source tree wherever the test program runs from.
    juce::File repositoryFolder()
    {
        return juce::File (__FILE__).getParentDirectory().getParentDirectory();
    }

    // Gathers the stored failing inputs and the fuzzer seeds for one target. The false passed to
    // findChildFiles keeps subfolders out, so only files lying directly in each folder count. A
    // folder that does not exist adds nothing, which is why each test asserts the combined list is
    // not empty.
    juce::Array<juce::File> casesFor (const juce::String& target)
    {
        juce::Array<juce::File> files;
        for (const auto& folder : { repositoryFolder().getChildFile ("tests/fuzz-cases/" + target),
                                    repositoryFolder().getChildFile ("fuzz/seeds/" + target) })
            files.addArray (folder.findChildFiles (juce::File::findFiles, false));
        return files;
    }

    // Checks what any reader must leave behind: an active slot in [0, numSlots), a donor no longer
    // than maxDonorSamples, finite parameter values, finite analysis spectra and finite donor
    // samples on both channels.
    void expectSound (PluginProcessor& processor)
    {
        auto& engine = processor.engine;
        EXPECT_GE ((int) engine.getDonor().getActiveSlot(), 0);
        EXPECT_LT ((int) engine.getDonor().getActiveSlot(), SpectralEngine::numSlots);
        EXPECT_LE ((int) engine.getDonor().getLength(), SpectralEngine::maxDonorSamples);

        for (auto* parameter : processor.getParameters())
            EXPECT_TRUE (std::isfinite (parameter->getValue()));

        const auto& analysis = probe (engine).analysis();
        // ASSERT_TRUE ends this helper at the first non-finite bin, so one broken spectrum is
        // reported once rather than once per bin.
        for (const float* spectrum : { analysis.getMagnitudes(), analysis.getEnvelope(), analysis.getPhaseAdvances(),
                                       analysis.getSynthPhases() })
            for (int k = 0; k < SpectralEngine::numBins; ++k)
                ASSERT_TRUE (std::isfinite (spectrum[k]));

        for (int c = 0; c < 2; ++c)
        {
            const auto range = engine.getDonor().getBuffer().findMinMax (c, 0, engine.getDonor().getLength());
            EXPECT_TRUE (std::isfinite (range.getStart()) && std::isfinite (range.getEnd()));
        }
    }

    /** What the processor saves now restores, in a fresh processor, exactly the
        values it plays. */
    void expectSaveRestoresTheValues (PluginProcessor& processor)
    {
        juce::MemoryBlock saved;
        processor.getStateInformation (saved);

        // A fresh processor, so nothing the fuzz input set up can reach the restored values except
        // through the saved block.
        PluginProcessor fresh;
        fresh.setStateInformation (saved.getData(), (int) saved.getSize());

        for (auto* parameter : processor.getParameters())
        {
            // The parameter's ID names it in both processors and labels a failing comparison, so a
            // mismatch shows which parameter lost its value.
            const auto id = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter)->paramID;
            EXPECT_EQ (rawParameter (fresh, id.toRawUTF8()), rawParameter (processor, id.toRawUTF8())) << id;
        }
    }
}

TEST (FuzzCaseTest, StateInputsLeaveASoundState)
{
    TemporaryHome home;
    const auto files = casesFor ("state");
    ASSERT_FALSE (files.isEmpty());

    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getFileName());
        juce::MemoryBlock data;
        ASSERT_TRUE (file.loadFileAsData (data));

        // A new processor for each input, so no state left by one case carries into the next.
        PluginProcessor processor;
        processor.setStateInformation (data.getData(), (int) data.getSize());
        expectSound (processor);
        expectSaveRestoresTheValues (processor);
    }
}

TEST (FuzzCaseTest, PresetInputsLeaveASoundState)
{
    TemporaryHome home;
    const auto files = casesFor ("preset");
    ASSERT_FALSE (files.isEmpty());
    home.presetFolder().createDirectory();

    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getFileName());
        // Every case is copied to the same preset name, replacing the file from the case before.
        const auto preset = home.presetFolder().getChildFile ("case.quillvane");
        ASSERT_TRUE (file.copyFileTo (preset));

        PluginProcessor processor;
        // The test counts on the copied preset sitting at index 12 of the list. It then expects
        // the list to stay at that index whatever the file held.
        processor.presetManager.loadPresetAtIndex (12);
        EXPECT_EQ (processor.presetManager.list.currentIndex, 12);
        expectSound (processor);
        expectSaveRestoresTheValues (processor);
    }
}

TEST (FuzzCaseTest, AudioFileInputsReadBoundedAndFinite)
{
    using Kind = AudioFileHeaderCheck::Kind;
    const auto files = casesFor ("audioFile");
    ASSERT_FALSE (files.isEmpty());

    int read = 0;
    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getFileName());
        juce::MemoryBlock data;
        ASSERT_TRUE (file.loadFileAsData (data));

        // Each input is offered to all four readers, not only the one it was made for. Failed
        // reads are skipped and only successes are checked, so read counts successes over every
        // file and kind.
        for (const auto kind : { Kind::wav, Kind::aiff, Kind::flac, Kind::ogg })
        {
            const auto result = DonorFileReader::read (kind, std::make_unique<juce::MemoryInputStream> (data, false));
            if (! result.succeeded())
                continue;

            ++read;
            EXPECT_GT (result.numSamples, 0);
            EXPECT_LE (result.numSamples, SpectralEngine::maxDonorSamples);
            for (int c = 0; c < result.audio.getNumChannels(); ++c)
            {
                const auto range = result.audio.findMinMax (c, 0, result.numSamples);
                EXPECT_TRUE (range.getStart() >= -SampleGuard::maxMagnitude && range.getEnd() <= SampleGuard::maxMagnitude);
            }
        }
    }

    // Every seed is a real file of one kind.
    EXPECT_GE (read, 10);
}
