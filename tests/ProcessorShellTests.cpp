/*
 * Checks the processor's fixed answers to a host, which are its bus layouts, names, program,
 * editor size, latency and tail. Further tests check what prepareToPlay resets in the engine: the
 * limiter, the smoothers and an interrupted recording. The probe helper reaches engine internals
 * so the limiter and smoothers can be driven directly, without full blocks.
 */
#include "TestHelpers.h"

#include <gtest/gtest.h>

using namespace testing_support;
using Set = juce::AudioChannelSet;

TEST (ProcessorShell, BusLayouts)
{
    PluginProcessor processor;
    struct Case { Set in, out; bool accepted; };
    // The input may be mono, stereo or disabled, and the output must be mono or stereo. A stereo
    // input is rejected when feeding a mono output.
    const Case cases[] = {
        { Set::mono(), Set::mono(), true },
        { Set::mono(), Set::stereo(), true },
        { Set::stereo(), Set::stereo(), true },
        { Set::disabled(), Set::mono(), true },
        { Set::disabled(), Set::stereo(), true },
        { Set::stereo(), Set::mono(), false },
        { Set::stereo(), Set::createLCR(), false },
        { Set::disabled(), Set::quadraphonic(), false },
        { Set::mono(), Set::disabled(), false },
        { Set::disabled(), Set::disabled(), false },
    };

    for (const auto& c : cases)
    {
        // Each layout has exactly one input bus and one output bus.
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (processor.isBusesLayoutSupported (layout), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

TEST (ProcessorShell, FixedAnswersToTheHost)
{
    PluginProcessor processor;
    EXPECT_EQ (processor.getName(), "QUILLVANE");
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    // The processor exposes a single program, with an empty name.
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_TRUE (processor.getProgramName (0).isEmpty());
    EXPECT_EQ (processor.getMainBusNumInputChannels(), 2);
    EXPECT_EQ (processor.getMainBusNumOutputChannels(), 2);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.editorWidth, 540);
    EXPECT_EQ (processor.editorHeight, 600);
}

TEST (ProcessorShell, LatencyIsDeclaredWhenPrepared)
{
    PluginProcessor processor;
    // Latency is only set by prepareToPlay; before that it is 0.
    EXPECT_EQ (processor.getLatencySamples(), 0);
    processor.prepareToPlay (44100.0, 512);
    EXPECT_EQ (processor.getLatencySamples(), 2048);
}

TEST (ProcessorShell, TailFollowsTheLiveDonor)
{
    auto processor = makePreparedProcessor();
    // With no donor there is no tail. As soon as a recording starts, even after a single sample,
    // the tail becomes 30 seconds.
    EXPECT_EQ (processor->getTailLengthSeconds(), 0.0);

    setParameter (*processor, "recTrigger", 1.0f);
    processSamples (*processor, 1);
    EXPECT_EQ (processor->getTailLengthSeconds(), 30.0);
}

TEST (ProcessorShell, PreparingTwiceEqualsPreparingOnce)
{
    auto once = makePreparedProcessor();
    auto twice = makePreparedProcessor();
    // The second preparation uses the same rate and block size as the first.
    twice->prepareToPlay (44100.0, 512);

    // The limiter must come out of both in the same state: same output for the same loud block.
    juce::AudioBuffer<float> a (2, 512), b (2, 512);
    for (auto* buffer : { &a, &b })
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                buffer->setSample (c, i, 2.0f * std::sin ((float) i * 0.05f));

    probe (once->engine).applyLimiter (a);
    probe (twice->engine).applyLimiter (b);

    // Exact equality on every sample, so any limiter state left over from the first preparation
    // would show.
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ (a.getSample (0, i), b.getSample (0, i)) << i;

    EXPECT_EQ (probe (once->engine).frames().getHopCounter(), probe (twice->engine).frames().getHopCounter());
    EXPECT_EQ (once->engine.getDonor().getLength(), twice->engine.getDonor().getLength());
    EXPECT_EQ (once->getLatencySamples(), twice->getLatencySamples());
}

TEST (ProcessorShell, FirstLimitedBlockHasNoGainBurst)
{
    auto processor = makePreparedProcessor();
    juce::AudioBuffer<float> buffer (2, 512);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            buffer.setSample (c, i, 0.999f);

    probe (processor->engine).applyLimiter (buffer);

    // Threshold -1 dB: nothing may rise far above it, even on the first block.
    EXPECT_LE (buffer.getMagnitude (0, 512), 1.0f);
}

TEST (ProcessorShell, PreparingResetsSmoothersToConstructionValues)
{
    auto processor = makePreparedProcessor();
    auto& engine = processor->engine;
    // The second field, 0.2, is the dry/wet target; the other values are only there to fill the
    // struct.
    const EngineProbe::ParameterTargets dryWetAt02 { 0.5f, 0.2f, 0.0f, 0.5f, 0.3f, 0.0f, false };
    // Marked restored before the targets are set, matching what a preset or state load does.
    engine.markParametersRestored();
    probe (engine).setParameterTargets (dryWetAt02);
    ASSERT_FLOAT_EQ (probe (engine).dryWetLevel(), 0.2f);
    processor->prepareToPlay (44100.0, 512);

    // Preparing resets the dry/wet smoother to its construction value of 0.8, replacing the 0.2
    // reached before.
    EXPECT_FLOAT_EQ (probe (engine).dryWetLevel(), 0.8f);
    probe (engine).setParameterTargets (dryWetAt02);
    juce::AudioBuffer<float> block (2, 882);   // 20 ms at 44100 Hz; no donor, so a bypass block
    block.clear();
    probe (engine).processBlock (block);
    // After 882 samples the smoother has reached its 0.2 target. The engage gain stays 0 because
    // engage is off.
    EXPECT_FLOAT_EQ (probe (engine).dryWetLevel(), 0.2f);
    EXPECT_FLOAT_EQ (probe (engine).switches().engageGain().getCurrentValue(), 0.0f);
}

TEST (ProcessorShell, PreparingDuringRecordingRestoresTheActiveSlot)
{
    auto processor = makePreparedProcessor();
    auto& engine = processor->engine;

    // Slot 0 holds a 3000-sample donor.
    setParameter (*processor, "recTrigger", 1.0f);
    processSamples (*processor, 3000);
    setParameter (*processor, "recTrigger", 0.0f);
    // One more block after the footswitch goes off is needed before the recording is stored into
    // slot 0.
    processSamples (*processor, 1);
    ASSERT_TRUE (engine.getDonor().getSlot (0).hasData);

    // A second recording is interrupted by a new preparation.
    setParameter (*processor, "recTrigger", 1.0f);
    processSamples (*processor, 700);
    ASSERT_TRUE (engine.getDonor().isRecording());
    // The new preparation uses a different rate and block size while the second recording is still
    // running.
    processor->prepareToPlay (48000.0, 256);

    EXPECT_FALSE (engine.getDonor().isRecording());
    // The interrupted recording is dropped, and the donor goes back to slot 0's 3000 samples at
    // the new rate.
    EXPECT_EQ (engine.getDonor().getLength(), 3000);
    EXPECT_EQ (engine.getDonor().getSlot (0).numSamples, 3000);
    EXPECT_TRUE (engine.getDonor().isReady());
    EXPECT_EQ (probe (engine).sampleRate(), 48000.0);
}
