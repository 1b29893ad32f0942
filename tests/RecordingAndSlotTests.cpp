/*
 * Drives a PluginProcessor block by block with the TestHelpers functions, then looks at what its
 * engine's donor holds: its length, its recording and readiness flags, its slots, and, through
 * probe, the analysis read position and the switches. The tests cover where a recording stops for
 * each recLength and sample rate, how the edges of recTrigger start and stop it, and what slot
 * requests do during and after a recording. They also check how setDonorData clamps what it
 * installs, what copyLiveDonorToSlot leaves in a slot, and how a block is handled while another
 * thread holds the engine lock.
 */
#include "TestHelpers.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace
{
    /** Holds REC down until the recording stops by itself; returns the samples recorded. */
    int recordUntilLimit (PluginProcessor& processor)
    {
        // REC is pressed once and held; the loop below never releases it, so the recording can
        // only end at its limit.
        setParameter (processor, "recTrigger", 1.0f);
        int processed = 0;
        // 400000 samples is more than the largest limit the tests expect, 220500, so the loop
        // stops even if recording never ends.
        while (processed < 400000)
        {
            processSamples (processor, 4096, 4096);
            processed += 4096;
            // The donor is checked after each 4096-sample call, so the loop stops within a call of
            // the recording ending. The result is the donor's length, not the count of samples
            // processed.
            if (! processor.engine.getDonor().isRecording())
                break;
        }
        return processor.engine.getDonor().getLength();
    }

    juce::AudioBuffer<float> makeSource (int channels, int samples, float value)
    {
        juce::AudioBuffer<float> source (channels, samples);
        for (int c = 0; c < channels; ++c)
            juce::FloatVectorOperations::fill (source.getWritePointer (c), value + (float) c, samples);
        return source;
    }
}

TEST (Recording, StopsAtTheLimitForEachLengthAndRate)
{
    struct Case { double rate; float recLength; int expected; };
    // Every expected count is at most 220500, however long recLength times the rate would be: at
    // 96000 Hz, 3 gives 220500, not 288000.
    const Case cases[] = {
        { 44100.0, 1.0f, 44100 }, { 44100.0, 2.0f, 88200 }, { 44100.0, 3.0f, 132300 },
        { 44100.0, 4.0f, 132300 }, { 44100.0, 5.0f, 220500 },
        { 48000.0, 5.0f, 220500 }, { 96000.0, 3.0f, 220500 }, { 96000.0, 1.0f, 96000 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, recLength " + juce::String (c.recLength));
        auto processor = makePreparedProcessor (c.rate);
        setParameter (*processor, "recLength", c.recLength);
        EXPECT_EQ (recordUntilLimit (*processor), c.expected);
        EXPECT_FALSE (processor->engine.getDonor().isRecording());
        EXPECT_TRUE (processor->engine.getDonor().isReady());
        // The finished recording is also stored in slot 0 at its full length.
        EXPECT_EQ (processor->engine.getDonor().getSlot (0).numSamples, c.expected);
    }
}

TEST (Recording, LimitIsFullCapacityUntilTheFirstBlock)
{
    PluginProcessor processor;
    // Before prepareToPlay and any block, the limit is the full capacity of 220500 samples.
    EXPECT_EQ (processor.engine.getDonor().getRecordLimit(), 220500);
}

TEST (Recording, EdgesAfterTheLimitChangeNothing)
{
    auto processor = makePreparedProcessor();
    setParameter (*processor, "recLength", 1.0f);
    ASSERT_EQ (recordUntilLimit (*processor), 44100);
    // The automatic engage request raised when the recording stopped is taken here, so that the
    // check below sees only a request raised by the release.
    probe (processor->engine).switches().takeAutoEngageRequest();

    // REC still held: nothing more is recorded.
    processSamples (*processor, 2048);
    EXPECT_FALSE (processor->engine.getDonor().isRecording());
    EXPECT_EQ (processor->engine.getDonor().getLength(), 44100);

    // Releasing it now is not a new stop.
    setParameter (*processor, "recTrigger", 0.0f);
    processSamples (*processor, 512);
    // No new engage request is raised, because the recording had already stopped.
    EXPECT_FALSE (probe (processor->engine).switches().hasAutoEngageRequest());
    EXPECT_EQ (processor->engine.getDonor().getLength(), 44100);
}

TEST (Recording, PressingAgainWhileRecordingChangesNothing)
{
    auto processor = makePreparedProcessor();
    setParameter (*processor, "recTrigger", 1.0f);
    processSamples (*processor, 1000);
    // A trigger that stays true is no new edge, so the recording goes on and reaches 2000 samples
    // after the two blocks of 1000.
    probe (processor->engine).handleRecordTrigger (true);   // no new edge
    processSamples (*processor, 1000);
    EXPECT_TRUE (processor->engine.getDonor().isRecording());
    EXPECT_EQ (processor->engine.getDonor().getLength(), 2000);
}

TEST (Recording, LoweredLimitCutsTheDonorBack)
{
    auto processor = makePreparedProcessor();
    setParameter (*processor, "recTrigger", 1.0f);
    // 50000 samples is more than one second at 44100 Hz, so lowering recLength to 1 leaves the
    // recording longer than its new limit.
    processSamples (*processor, 50000, 5000);
    ASSERT_TRUE (processor->engine.getDonor().isRecording());

    setParameter (*processor, "recLength", 1.0f);
    processSamples (*processor, 512);
    EXPECT_FALSE (processor->engine.getDonor().isRecording());
    // Both the length and the valid count drop back to the new limit of 44100.
    EXPECT_EQ (processor->engine.getDonor().getLength(), 44100);
    EXPECT_EQ (processor->engine.getDonor().getValidSamples(), 44100);
}

TEST (Recording, ShortRecordingIsPlayableStoredAndPlayableAgainWhenSelected)
{
    auto processor = makePreparedProcessor();
    auto& engine = processor->engine;
    setParameter (*processor, "recTrigger", 1.0f);
    // 1000 samples in blocks of 500, far short of any limit.
    processSamples (*processor, 1000, 500);

    // The record trigger's falling edge in the next block stops it before anything is appended.
    setParameter (*processor, "recTrigger", 0.0f);
    processSamples (*processor, 512);

    EXPECT_TRUE (engine.getDonor().isReady());
    // A recording shorter than 4096 samples is analysed from position 0.
    EXPECT_EQ (probe (engine).analysis().getReadPosition(), 0);
    EXPECT_EQ (engine.getDonor().getLength(), 1000);
    EXPECT_TRUE (engine.getDonor().getSlot (0).hasData);
    EXPECT_EQ (engine.getDonor().getSlot (0).numSamples, 1000);
    EXPECT_TRUE (probe (engine).switches().isEngaged());   // the same block took the automatic engage

    // Slot 1 is empty, so selecting it leaves a donor of length 0.
    processor->requestedSlot = 1;
    processSamples (*processor, 64);
    EXPECT_EQ (engine.getDonor().getLength(), 0);

    // Back in its slot the recording plays as it did when it was made.
    processor->requestedSlot = 0;
    processSamples (*processor, 64);
    EXPECT_EQ (engine.getDonor().getLength(), 1000);
    EXPECT_TRUE (engine.getDonor().isReady());

    // So it does after a preparation, which reloads the active slot.
    processor->prepareToPlay (44100.0, 512);
    EXPECT_EQ (engine.getDonor().getLength(), 1000);
    EXPECT_TRUE (engine.getDonor().isReady());
}

TEST (Recording, AnalysedFrameStartsFourThousandNinetySixBeforeTheEnd)
{
    // The read position is length - 4096, and never below 0: 10000 gives 5904, while 4096 and 3000
    // both give 0.
    for (auto [length, readPos] : { std::pair { 10000, 5904 }, { 4096, 0 }, { 3000, 0 } })
    {
        auto processor = makePreparedProcessor();
        setParameter (*processor, "recTrigger", 1.0f);
        processSamples (*processor, length, 1000);
        setParameter (*processor, "recTrigger", 0.0f);
        // A single sample is enough for the block that sees the falling edge and stops the
        // recording.
        processSamples (*processor, 1);
        EXPECT_EQ (probe (processor->engine).analysis().getReadPosition(), readPos) << length;
    }
}

TEST (Recording, RecordsTheInputSamplesExactly)
{
    auto processor = makePreparedProcessor();
    setParameter (*processor, "recTrigger", 1.0f);

    juce::AudioBuffer<float> block (2, 300);
    juce::MidiBuffer midi;
    // fillRamp comes from TestHelpers; the input is copied before processBlock, which may write
    // the block's output over it.
    fillRamp (block, 0.1f);
    const juce::AudioBuffer<float> input (block);
    processor->processBlock (block, midi);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 300; ++i)
            ASSERT_EQ (processor->engine.getDonor().getBuffer().getSample (c, i), input.getSample (c, i));
}

TEST (Recording, SingleChannelBlockLeavesDonorChannelOneSilent)
{
    auto processor = makePreparedProcessor();
    setParameter (*processor, "recTrigger", 1.0f);
    // The fourth argument gives the blocks one channel, so only donor channel 0 receives input.
    processSamples (*processor, 3000, 512, 1);
    setParameter (*processor, "recTrigger", 0.0f);
    processSamples (*processor, 1, 512, 1);

    EXPECT_EQ (processor->engine.getDonor().getLength(), 3000);
    EXPECT_GT (processor->engine.getDonor().getBuffer().getMagnitude (0, 0, 3000), 0.0f);
    // A magnitude of exactly 0 means every sample of channel 1 stayed silent.
    EXPECT_EQ (processor->engine.getDonor().getBuffer().getMagnitude (1, 0, 3000), 0.0f);
}

TEST (Recording, MonoInputFeedsBothDonorChannels)
{
    auto processor = std::make_unique<PluginProcessor>();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::mono());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    // The layout must be accepted before prepareToPlay; otherwise the rest of the test would run
    // on the default layout.
    ASSERT_TRUE (processor->setBusesLayout (layout));
    processor->prepareToPlay (44100.0, 512);

    setParameter (*processor, "recTrigger", 1.0f);
    processSamples (*processor, 1000);

    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ (processor->engine.getDonor().getBuffer().getSample (1, i), processor->engine.getDonor().getBuffer().getSample (0, i));
}

TEST (Recording, EmptySlotSelectedDuringRecordingRestartsIt)
{
    auto processor = makePreparedProcessor();
    setParameter (*processor, "recTrigger", 1.0f);
    processSamples (*processor, 5000, 1000);
    // Slot 2 is empty, so the recording starts again there and its length counts only the 1000
    // samples after the switch.
    processor->requestedSlot = 2;
    processSamples (*processor, 1000, 1000);

    EXPECT_TRUE (processor->engine.getDonor().isRecording());
    EXPECT_EQ (processor->engine.getDonor().getActiveSlot(), 2);
    EXPECT_EQ (processor->engine.getDonor().getLength(), 1000);
}

TEST (Recording, FilledSlotSelectedDuringRecordingDropsIt)
{
    auto processor = makePreparedProcessor();
    auto& engine = processor->engine;
    // Slot 1 is filled with 4000 samples of silence first, so selecting it during the recording
    // loads those instead.
    testing_support::fillSlotWithSilence (engine, 1, 4000);

    setParameter (*processor, "recTrigger", 1.0f);
    processSamples (*processor, 5000, 1000);
    processor->requestedSlot = 1;
    processSamples (*processor, 1000, 1000);

    EXPECT_FALSE (engine.getDonor().isRecording());
    EXPECT_EQ (engine.getDonor().getLength(), 4000);
    // The dropped recording was not stored in slot 0.
    EXPECT_FALSE (engine.getDonor().getSlot (0).hasData);
}

TEST (SlotRequests, ActOnceAndIgnoreIndicesOutOfRange)
{
    auto processor = makePreparedProcessor();
    auto& engine = processor->engine;
    const auto source = makeSource (2, 3000, 0.5f);
    engine.setDonorData (source, 3000);

    // 0 is the slot already active, and 3 and -1 lie outside the slots 0 to 2, so none of them may
    // change the active slot or the donor. Each request is still recorded as applied, so it is
    // acted on only once.
    for (int request : { 0, 3, -1 })
    {
        processor->requestedSlot = request;
        processSamples (*processor, 16);
        EXPECT_EQ (probe (engine).switches().getAppliedSlot(), request);
        EXPECT_EQ (engine.getDonor().getActiveSlot(), 0);
        EXPECT_EQ (engine.getDonor().getLength(), 3000) << "request " << request;
    }

    processor->requestedSlot = 1;
    processSamples (*processor, 16);
    EXPECT_EQ (engine.getDonor().getActiveSlot(), 1);
    // Slot 1 is in range and empty, so the donor becomes empty.
    EXPECT_EQ (engine.getDonor().getLength(), 0);
}

TEST (DonorData, InstallsClampedCountsAndReadiness)
{
    struct Case { int channels, sourceSamples, requested, installed; bool ready; };
    // The installed count is the request clamped to between 0, the source's length and 220500. The
    // donor is ready only from 2048 samples on: 2047 is not ready and 2048 is.
    const Case cases[] = {
        { 2, 300000, 300000, 220500, true },
        { 2, 2047, 2047, 2047, false },
        { 2, 2048, 2048, 2048, true },
        { 1, 4000, 4000, 4000, true },
        { 2, 1000, -5, 0, false },
        { 2, 1000, 5000, 1000, false },   // never more than the source holds
        { 0, 0, 3000, 0, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.channels) + " channels, " + juce::String (c.requested) + " requested");
        const auto source = makeSource (c.channels, c.sourceSamples, 0.25f);

        // A walked read position starts again from 0.
        SpectralEngine walked;
        walked.setDonorData (makeSource (2, 10000, 0.1f), 10000);
        // One hop moves the read position from 0 to 512; the check that follows shows the next
        // setDonorData sets it back to 0.
        walked.processHop (0);
        ASSERT_EQ (probe (walked).analysis().getReadPosition(), 512);
        walked.setDonorData (source, c.requested);
        EXPECT_EQ (probe (walked).analysis().getReadPosition(), 0);

        SpectralEngine engine;
        // Recording is started first, to show that setDonorData ends it.
        engine.startRecording();
        engine.setDonorData (source, c.requested);

        EXPECT_EQ (engine.getDonor().getLength(), c.installed);
        EXPECT_EQ (engine.getDonor().getValidSamples(), c.installed);
        EXPECT_EQ (engine.getDonor().getRecordWritePosition(), c.installed);
        EXPECT_EQ (probe (engine).analysis().getReadPosition(), 0);
        EXPECT_EQ (engine.getDonor().isReady(), c.ready);
        EXPECT_FALSE (engine.getDonor().isRecording());
        // setDonorData does not store into slot 0, unlike a finished recording.
        EXPECT_FALSE (engine.getDonor().getSlot (0).hasData);

        if (c.installed > 0)
        {
            EXPECT_EQ (engine.getDonor().getBuffer().getSample (0, c.installed - 1), 0.25f);
            // makeSource adds the channel index, so channel 1 holds 1.25; a one-channel source
            // leaves channel 1 at 0.
            EXPECT_EQ (engine.getDonor().getBuffer().getSample (1, c.installed - 1), c.channels > 1 ? 1.25f : 0.0f);
        }
        // For a full donor this checks that its last index, 220499, holds the source's value. For
        // any other case it checks that the sample just past the installed count is still 0.
        EXPECT_EQ (engine.getDonor().getBuffer().getSample (0, juce::jmin (c.installed, 220499)), c.installed == 220500 ? 0.25f : 0.0f);
    }
}

TEST (DonorData, CopyToSlotKeepsLaterSamplesOfTheSlot)
{
    SpectralEngine engine;
    engine.setDonorData (makeSource (2, 5000, 0.5f), 5000);
    engine.copyLiveDonorToSlot (2);
    engine.setDonorData (makeSource (2, 3000, -0.5f), 3000);
    engine.copyLiveDonorToSlot (2);

    EXPECT_EQ (engine.getDonor().getSlot (2).numSamples, 3000);
    EXPECT_EQ (engine.getDonor().getSlot (2).buffer.getSample (0, 2999), -0.5f);
    // The second copy writes only its 3000 samples, so index 3000 still holds 0.5 from the first
    // copy of 5000.
    EXPECT_EQ (engine.getDonor().getSlot (2).buffer.getSample (0, 3000), 0.5f);
}

TEST (EngineLock, BusyLockPassesTheBlockDryAndKeepsFlagsForLater)
{
    auto processor = makePreparedProcessor();
    setParameter (*processor, "recTrigger", 1.0f);

    {
        // While this thread holds the engine lock, the block runs on another thread, as audio
        // would; joining inside the scope keeps the lock held for the whole block.
        const juce::ScopedLock heldByMessageThread (processor->engine.getEngineLock());
        std::thread audio ([&] { processSamples (*processor, 512); });
        audio.join();
    }

    // The block could not take the lock, so it passed its input through dry and did not act on the
    // trigger, yet it still recorded its block size.
    EXPECT_FALSE (processor->engine.getDonor().isRecording());
    EXPECT_FALSE (probe (processor->engine).switches().getRecordTrigger());
    EXPECT_EQ (processor->lastBlockSize, 512);

    processSamples (*processor, 512);
    // The held trigger is acted on in the next block, which records all 512 of its samples.
    EXPECT_TRUE (processor->engine.getDonor().isRecording());
    EXPECT_EQ (processor->engine.getDonor().getLength(), 512);
}
