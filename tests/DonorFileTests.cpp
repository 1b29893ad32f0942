/*
 * Tests importing audio files into the processor's donor and exporting donor snapshots to 32-bit
 * float WAV. Fixture files are written with JUCE's own format writers from a fixed two-channel
 * sine pattern into a temporary home folder, then loaded through importDonorFrom. Each import is
 * checked against the live donor buffer, the active slot, the ready state, the engage switch and
 * the "engage" parameter; the parameter changes only after the message loop has run. Failed
 * imports must report once through FailureNotice and leave a previously installed marked donor in
 * place. Export tests take a snapshot, write it with the static exportDonorTo and read the file
 * back.
 */
#include "TemporaryHome.h"
#include "TestHelpers.h"
#include "processor/FailureNotice.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

#include <limits>

using namespace testing_support;

namespace
{
    constexpr int maxSamples = SpectralEngine::maxDonorSamples;

    // Channel 1 is phase-shifted by one radian and has half the level, so swapped or duplicated
    // channels fail the sample checks; the peak of 0.5 fits any bit depth.
    float fixtureSample (int channel, int index)
    {
        return 0.5f * std::sin (0.01f * (float) index + (float) channel) * (channel == 0 ? 1.0f : 0.5f);
    }

    /** Writes a test file with JUCE's own writer. */
    void writeAudioFile (juce::AudioFormat& format, const juce::File& file, int numChannels, int numSamples,
                         double sampleRate = 44100.0, int bits = 16, int quality = 0)
    {
        juce::AudioBuffer<float> audio (numChannels, numSamples);
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < numSamples; ++i)
                audio.setSample (c, i, fixtureSample (c, i));

        // The old file is deleted first because juce::FileOutputStream appends to an existing
        // file, and several cases reuse the same name.
        file.deleteFile();
        auto stream = std::make_unique<juce::FileOutputStream> (file);
        ASSERT_TRUE (stream->openedOk());
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (stream.get(), sampleRate, (unsigned int) numChannels, bits, {}, quality));
        ASSERT_NE (writer, nullptr);
        // On success the writer owns the stream, so the unique_ptr gives it up only after the null
        // check has passed.
        stream.release();
        // The writer completes the file when it is destroyed at the end of this function, before
        // any test opens it.
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, numSamples));
    }

    void runMessageLoop()
    {
        // The loop runs for about 30 ms so that queued messages, such as the change to the engage
        // parameter, are delivered before the parameter is read.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    }

    class DonorFileTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // Each test gets a freshly prepared processor and its own fixtures folder inside the
            // temporary home.
            processor = makePreparedProcessor();
            folder = home.file ("fixtures");
            folder.createDirectory();
        }

        void expectPreviousDonor()
        {
            EXPECT_TRUE (holdsMarkedDonor (processor->engine));
            EXPECT_FALSE (probe (processor->engine).switches().isEngaged());
            // The loop runs first so that a queued engage message, if one existed, would already
            // have set the parameter.
            runMessageLoop();
            EXPECT_EQ (rawParameter (*processor, "engage"), 0.0f);
        }

        TemporaryHome home;
        std::unique_ptr<PluginProcessor> processor;
        juce::File folder;
    };
}

//==============================================================================
// Import

TEST_F (DonorFileTest, ImportsEveryBasicFormatMonoAndStereo)
{
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;

    struct Case { juce::AudioFormat* format; const char* name; int bits; float tolerance; };
    // The tolerances follow the bit depth: 1e-4 is above 16-bit quantisation and 1e-6 is above
    // 24-bit. A negative tolerance marks the lossy case, which is checked only by length and RMS.
    const Case cases[] = {
        { &wav,  "take.wav",  16, 1.0e-4f },
        { &wav,  "take.wav",  32, 0.0f },       // float: bit for bit
        { &aiff, "take.aiff", 24, 1.0e-6f },
        { &aiff, "take.aif",  16, 1.0e-4f },
        { &flac, "take.flac", 24, 1.0e-6f },
        { &ogg,  "take.ogg",  16, -1.0f },      // lossy: length and energy only
    };

    for (const auto& c : cases)
    {
        for (const int numChannels : { 1, 2 })
        {
            SCOPED_TRACE (juce::String (c.name) + " " + juce::String (c.bits) + " bits, " + juce::String (numChannels) + " ch");
            // A new processor for each case makes every import start from an empty donor.
            processor = makePreparedProcessor();
            const auto file = folder.getChildFile (c.name);
            // Ogg is written at quality 4, while every other format uses quality 0.
            writeAudioFile (*c.format, file, numChannels, 6000, 44100.0, c.bits, c.format == &ogg ? 4 : 0);

            ASSERT_TRUE (processor->importDonorFrom (file));

            const auto& engine = processor->engine;
            const auto& slot = engine.getDonor().getSlot (0);
            EXPECT_EQ ((int) engine.getDonor().getLength(), 6000);
            EXPECT_TRUE (engine.getDonor().isReady());
            EXPECT_EQ ((int) slot.numSamples, 6000);
            EXPECT_TRUE (slot.hasData);

            if (c.tolerance >= 0.0f)
            {
                for (int ch = 0; ch < numChannels; ++ch)
                    for (int i : { 0, 1, 2999, 5999 })
                    {
                        EXPECT_NEAR (engine.getDonor().getBuffer().getSample (ch, i), fixtureSample (ch, i), c.tolerance) << ch << "/" << i;
                        // The active slot must hold the same samples as the live buffer.
                        EXPECT_EQ (slot.buffer.getSample (ch, i), engine.getDonor().getBuffer().getSample (ch, i));
                    }
            }
            else
            {
                // This is the RMS of channel 0 over samples 1000 to 4999; a 0.5 sine gives about
                // 0.35, so 0.2 leaves room for codec loss.
                EXPECT_GT (engine.getDonor().getBuffer().getRMSLevel (0, 1000, 4000), 0.2f);
            }

            if (numChannels == 1)
            {
                // A mono file leaves channel 1 silent; it is not copied from channel 0.
                EXPECT_EQ (engine.getDonor().getBuffer().getMagnitude (1, 0, 6000), 0.0f);
                EXPECT_EQ (slot.buffer.getMagnitude (1, 0, 6000), 0.0f);
            }

            // The switch engages at once, but the parameter follows only after the message loop
            // has run.
            EXPECT_TRUE (probe (engine).switches().isEngaged());
            runMessageLoop();
            EXPECT_EQ (rawParameter (*processor, "engage"), 1.0f);
        }
    }
}

TEST_F (DonorFileTest, ImportKeepsTheFirst220500FramesUnconverted)
{
    juce::WavAudioFormat wav;
    const auto file = folder.getChildFile ("long.wav");
    // The file holds 300000 float frames at 48 kHz, more than maxSamples and at a rate other than
    // the processor's.
    writeAudioFile (wav, file, 2, 300000, 48000.0, 32);

    // Processing one block makes the requested slot 2 active, so the import is expected to fill
    // slot 2 and leave slot 0 empty.
    processor->requestedSlot = 2;
    processSamples (*processor, 512);        // slot 2 active
    ASSERT_EQ ((int) processor->engine.getDonor().getActiveSlot(), 2);

    ASSERT_TRUE (processor->importDonorFrom (file));

    const auto& engine = processor->engine;
    EXPECT_EQ ((int) engine.getDonor().getLength(), maxSamples);
    EXPECT_EQ ((int) engine.getDonor().getSlot (2).numSamples, maxSamples);
    EXPECT_TRUE (engine.getDonor().getSlot (2).hasData);
    EXPECT_FALSE (engine.getDonor().getSlot (0).hasData);
    // Exact equality of the last kept frame shows that the samples were cut off at maxSamples and
    // not resampled.
    EXPECT_EQ (engine.getDonor().getBuffer().getSample (1, maxSamples - 1), fixtureSample (1, maxSamples - 1));
}

TEST_F (DonorFileTest, ShortFileIsInstalledButNotPlayable)
{
    juce::WavAudioFormat wav;
    const auto file = folder.getChildFile ("short.wav");
    // A 1000-sample donor is installed and engages, yet it is reported as not ready and its slot
    // as having no data.
    writeAudioFile (wav, file, 2, 1000);

    ASSERT_TRUE (processor->importDonorFrom (file));
    EXPECT_EQ ((int) processor->engine.getDonor().getLength(), 1000);
    EXPECT_FALSE (processor->engine.getDonor().isReady());
    EXPECT_EQ ((int) processor->engine.getDonor().getSlot (0).numSamples, 1000);
    EXPECT_FALSE (processor->engine.getDonor().getSlot (0).hasData);
    EXPECT_TRUE (probe (processor->engine).switches().isEngaged());

    runMessageLoop();
    EXPECT_EQ (rawParameter (*processor, "engage"), 1.0f);
}

TEST_F (DonorFileTest, FilesWithoutUsableAudioChangeNothing)
{
    juce::WavAudioFormat wav;

    // The failing inputs are a WAV with no samples, an MP3 that is only text, a truncated RIFF
    // header, a real WAV with a .txt name, a missing file and a folder.
    const auto empty = folder.getChildFile ("empty.wav");
    writeAudioFile (wav, empty, 2, 0);

    const auto mp3 = folder.getChildFile ("song.mp3");
    mp3.replaceWithText ("ID3\x03 not really audio");

    const auto garbage = folder.getChildFile ("garbage.wav");
    garbage.replaceWithText ("RIFF1234WAVEjunkjunkjunk");

    const auto wavInText = folder.getChildFile ("loop.txt");
    writeAudioFile (wav, folder.getChildFile ("loop-source.wav"), 2, 4000);
    folder.getChildFile ("loop-source.wav").copyFileTo (wavInText);

    for (const auto& file : { empty, mp3, garbage, wavInText, folder.getChildFile ("missing.wav"), folder })
    {
        SCOPED_TRACE (file.getFileName());
        processor = makePreparedProcessor();
        // A marked donor is installed first, so expectPreviousDonor can show that the failed
        // import left it untouched.
        installMarkedDonor (processor->engine);

        // Each failure is told once, naming the file.
        juce::StringArray reports;
        {
            // While the sink is in scope, notices are collected into reports, so the count below
            // tells whether a failure was reported more than once.
            FailureNotice::ScopedSink sink ([&] (const juce::String& title, const juce::String& message) { reports.add (title + ": " + message); });
            EXPECT_FALSE (processor->importDonorFrom (file));
        }
        ASSERT_EQ (reports.size(), 1);
        EXPECT_TRUE (reports[0].startsWith ("Import failed: Could not import " + file.getFullPathName() + ": ")) << reports[0];

        expectPreviousDonor();
    }
}

TEST_F (DonorFileTest, ImportDetailsOfChannelsNamesAndValues)
{
    juce::WavAudioFormat wav;

    // Upper-case extension is still a WAV; four channels give their first two.
    const auto file = folder.getChildFile ("loop.WAV");
    // The file is written as 32-bit float, so the first two of its four channels must come back
    // exactly.
    writeAudioFile (wav, file, 4, 3000, 44100.0, 32);
    ASSERT_TRUE (processor->importDonorFrom (file));
    EXPECT_EQ (processor->engine.getDonor().getBuffer().getSample (0, 7), fixtureSample (0, 7));
    EXPECT_EQ (processor->engine.getDonor().getBuffer().getSample (1, 7), fixtureSample (1, 7));

    // Non-finite samples of a float file become silence, absurd ones are limited.
    const auto broken = folder.getChildFile ("nan.wav");
    {
        juce::AudioBuffer<float> audio (1, 3000);
        audio.clear();
        audio.setSample (0, 0, std::numeric_limits<float>::quiet_NaN());
        audio.setSample (0, 1, std::numeric_limits<float>::infinity());
        audio.setSample (0, 2, 0.25f);
        audio.setSample (0, 3, 1.0e30f);
        auto stream = std::make_unique<juce::FileOutputStream> (broken);
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 44100.0, 1, 32, {}, 0));
        ASSERT_NE (writer, nullptr);
        stream.release();
        // The writer finishes the file when it goes out of scope at the closing brace, before the
        // import reads it.
        writer->writeFromAudioSampleBuffer (audio, 0, 3000);
    }
    ASSERT_TRUE (processor->importDonorFrom (broken));
    EXPECT_EQ (processor->engine.getDonor().getBuffer().getSample (0, 0), 0.0f);
    EXPECT_EQ (processor->engine.getDonor().getBuffer().getSample (0, 1), 0.0f);
    EXPECT_EQ (processor->engine.getDonor().getBuffer().getSample (0, 2), 0.25f);
    // 1.0e30 comes back as 1.0e4, while NaN and infinity come back as zero.
    EXPECT_EQ (processor->engine.getDonor().getBuffer().getSample (0, 3), 1.0e4f);
}

TEST_F (DonorFileTest, MidiModeImportsWithoutEngaging)
{
    juce::WavAudioFormat wav;
    const auto file = folder.getChildFile ("pad.wav");
    writeAudioFile (wav, file, 2, 5000);

    // With midiMode on, the import installs the donor but neither engages the switch nor queues a
    // change to the engage parameter.
    setParameter (*processor, "midiMode", 1.0f);
    ASSERT_TRUE (processor->importDonorFrom (file));
    EXPECT_EQ ((int) processor->engine.getDonor().getLength(), 5000);
    EXPECT_TRUE (processor->engine.getDonor().getSlot (0).hasData);
    EXPECT_FALSE (probe (processor->engine).switches().isEngaged());

    runMessageLoop();
    EXPECT_EQ (rawParameter (*processor, "engage"), 0.0f);
}

TEST_F (DonorFileTest, ImportEndsARunningRecordingWithoutAutoEngage)
{
    juce::WavAudioFormat wav;
    const auto file = folder.getChildFile ("take.wav");
    writeAudioFile (wav, file, 2, 5000);

    setParameter (*processor, "recTrigger", 1.0f);
    // One block with the trigger held starts a recording into the donor.
    processSamples (*processor, 2048);
    ASSERT_TRUE (processor->engine.getDonor().isRecording());

    ASSERT_TRUE (processor->importDonorFrom (file));
    EXPECT_FALSE (processor->engine.getDonor().isRecording());
    // The import stops the recording and leaves no auto-engage request that a later block could
    // act on.
    EXPECT_FALSE (probe (processor->engine).switches().hasAutoEngageRequest());

    setParameter (*processor, "recTrigger", 0.0f);
    // Releasing the trigger and processing again must not replace the imported 5000 samples with
    // recorded audio.
    processSamples (*processor, 512);
    EXPECT_EQ ((int) processor->engine.getDonor().getLength(), 5000);
    EXPECT_EQ (processor->engine.getDonor().getBuffer().getSample (0, 100), processor->engine.getDonor().getSlot (0).buffer.getSample (0, 100));
}

TEST_F (DonorFileTest, PendingEngageDiesWithTheProcessor)
{
    juce::WavAudioFormat wav;
    const auto file = folder.getChildFile ("take.wav");
    writeAudioFile (wav, file, 2, 5000);

    // A successful import leaves the engage change queued on the message thread, which the
    // processor's destruction has to cancel.
    ASSERT_TRUE (processor->importDonorFrom (file));
    processor.reset();
    runMessageLoop();   // a call left pending would touch freed memory here
}

//==============================================================================
// Export

namespace
{
    std::unique_ptr<juce::AudioFormatReader> openWav (const juce::File& file)
    {
        juce::WavAudioFormat wav;
        // The reader takes ownership of the released stream, and the result is null when the file
        // is not a readable WAV.
        return std::unique_ptr<juce::AudioFormatReader> (wav.createReaderFor (file.createInputStream().release(), true));
    }

    void installDonor (PluginProcessor& processor, int numSamples)
    {
        juce::AudioBuffer<float> audio (2, numSamples);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < numSamples; ++i)
                audio.setSample (c, i, fixtureSample (c, i));
        // The fixture pattern goes straight into the engine, with no file involved.
        processor.engine.setDonorData (audio, numSamples);
    }
}

TEST_F (DonorFileTest, ExportWritesThe32BitFloatSnapshot)
{
    // A rate of 0 leaves the processor unprepared, and the exported file then carries 44100 Hz.
    for (const double rate : { 0.0, 48000.0 })
    {
        SCOPED_TRACE (rate);
        auto target = std::make_unique<PluginProcessor>();
        if (rate > 0.0)
        {
            target->setRateAndBufferSizeDetails (rate, 512);
            target->prepareToPlay (rate, 512);
        }

        installDonor (*target, 3000);
        auto snapshot = target->takeDonorSnapshot();
        ASSERT_NE (snapshot, nullptr);

        // Later changes to the live donor do not reach the file.
        probe (target->engine).clearLiveDonor();

        const auto file = folder.getChildFile ("donor.wav");
        ASSERT_TRUE (PluginProcessor::exportDonorTo (*snapshot, file));

        auto reader = openWav (file);
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->numChannels, 2u);
        EXPECT_EQ (reader->bitsPerSample, 32u);
        EXPECT_TRUE (reader->usesFloatingPointData);
        EXPECT_EQ (reader->sampleRate, rate > 0.0 ? rate : 44100.0);
        ASSERT_EQ (reader->lengthInSamples, 3000);

        juce::AudioBuffer<float> back (2, 3000);
        reader->read (&back, 0, 3000, 0, true, true);
        for (int c = 0; c < 2; ++c)
            for (int i : { 0, 1, 1500, 2999 })
                EXPECT_EQ (back.getSample (c, i), fixtureSample (c, i)) << c << "/" << i;
    }
}

TEST_F (DonorFileTest, ExportNamesAndReplacesFiles)
{
    installDonor (*processor, 2000);
    const auto snapshot = processor->takeDonorSnapshot();
    ASSERT_NE (snapshot, nullptr);

    // Any extension other than .wav is replaced with .wav, an existing .wav keeps its case, and
    // each subfolder must end up with exactly one file.
    const std::pair<const char*, const char*> names[] = {
        { "take", "take.wav" }, { "take.aiff", "take.wav" }, { "TAKE.WAV", "TAKE.WAV" }, { "a.b", "a.wav" },
    };

    for (const auto& [chosen, written] : names)
    {
        SCOPED_TRACE (chosen);
        const auto sub = folder.getChildFile (juce::String ("names-") + chosen);
        sub.createDirectory();
        ASSERT_TRUE (PluginProcessor::exportDonorTo (*snapshot, sub.getChildFile (chosen)));
        EXPECT_TRUE (sub.getChildFile (written).existsAsFile());
        EXPECT_EQ (sub.getNumberOfChildFiles (juce::File::findFiles), 1);
    }

    // Over a longer existing file: exactly the bytes of a fresh export.
    const auto fresh = folder.getChildFile ("fresh.wav");
    const auto existing = folder.getChildFile ("existing.wav");
    // The existing file is longer than the export, so matching bytes show that the export replaces
    // it rather than overwriting its start.
    existing.replaceWithText (juce::String::repeatedString ("x", 200000));
    ASSERT_TRUE (PluginProcessor::exportDonorTo (*snapshot, fresh));
    ASSERT_TRUE (PluginProcessor::exportDonorTo (*snapshot, existing));

    juce::MemoryBlock freshBytes, existingBytes;
    fresh.loadFileAsData (freshBytes);
    existing.loadFileAsData (existingBytes);
    EXPECT_EQ (existingBytes, freshBytes);

    // A folder of that name cannot be written.
    folder.getChildFile ("dir.wav").createDirectory();
    EXPECT_FALSE (PluginProcessor::exportDonorTo (*snapshot, folder.getChildFile ("dir.wav")));
}

TEST_F (DonorFileTest, NoSnapshotWithoutValidSamples)
{
    // A freshly prepared processor with no donor installed yields no snapshot.
    EXPECT_EQ (processor->takeDonorSnapshot(), nullptr);
}
