/*
 * Drives PluginProcessor block by block as the program does and checks the dry/wet mix, the bypass
 * and fade-out paths, MIDI voice handling and behaviour while another thread holds the engine
 * lock. Helpers build prepared processors with a sine donor, feed a tone that continues across
 * blocks, and compare buffers exactly or within a tolerance. Where the output should be dry, the
 * expected buffer goes through ReferenceLimiter, so only the mix is under test. Engine state is
 * read through probe, so many tests assert on voices, gains and accumulators as well as on the
 * audio.
 */
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

using namespace testing_support;

// The block steps and the mix as the program runs them, with the dry signal and
// the notes at once; how a host's latency compensation shifts them is tested
// in LatencyAlignmentTests.

namespace
{
    constexpr double rate = 44100.0;

    /** A quiet stereo test tone; each block continues where the last ended. */
    struct Tone
    {
        void fill (juce::AudioBuffer<float>& buffer)
        {
            for (int i = 0; i < buffer.getNumSamples(); ++i, ++sample)
                for (int c = 0; c < buffer.getNumChannels(); ++c)
                    buffer.setSample (c, i, 0.1f * std::sin (0.031f * (float) sample + 1.3f * (float) c));
        }

        juce::int64 sample = 0;
    };

    /** A prepared processor whose live donor is a two-channel tone of the given length. */
    std::unique_ptr<PluginProcessor> makeProcessorWithDonor (int length = 44100, Timing timing = Timing::program)
    {
        // The donor is set under the engine lock, as the message thread must when the audio thread
        // may run.
        auto processor = makePreparedProcessor (rate, 512, timing);
        juce::AudioBuffer<float> donor (2, length);
        for (int i = 0; i < length; ++i)
        {
            donor.setSample (0, i, 0.5f * std::sin (0.05f * (float) i));
            donor.setSample (1, i, 0.4f * std::sin (0.07f * (float) i));
        }
        const juce::ScopedLock lock (processor->engine.getEngineLock());
        processor->engine.setDonorData (donor, length);
        return processor;
    }

    juce::MidiBuffer notes (std::initializer_list<juce::MidiMessage> messages)
    {
        juce::MidiBuffer midi;
        // Each message sits one sample after the one before, so their order within a block is
        // kept: a note-on at 0 acts before its note-off at 1.
        int position = 0;
        for (const auto& message : messages)
            midi.addEvent (message, position++);
        return midi;
    }

    // The MIDI buffer is a by-value copy, so a temporary or a default can be passed and
    // processBlock may change it freely.
    void runBlock (PluginProcessor& processor, juce::AudioBuffer<float>& buffer, juce::MidiBuffer midi = {})
    {
        processor.processBlock (buffer, midi);
    }

    // Exact comparison for paths that must pass the input bit for bit; b needs at least a's
    // channels and samples.
    bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        for (int c = 0; c < a.getNumChannels(); ++c)
            for (int i = 0; i < a.getNumSamples(); ++i)
                if (a.getSample (c, i) != b.getSample (c, i))
                    return false;
        return true;
    }

    float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        float largest = 0.0f;
        for (int c = 0; c < a.getNumChannels(); ++c)
            for (int i = 0; i < a.getNumSamples(); ++i)
                largest = juce::jmax (largest, std::abs (a.getSample (c, i) - b.getSample (c, i)));
        return largest;
    }

    // Both the output and phrase accumulators of the two channels must be all zero; anything left
    // could still sound in a later block.
    bool accumulatorsEmpty (const SpectralEngine& engine)
    {
        for (int c = 0; c < 2; ++c)
        {
            const auto& channel = probe (engine).frames().getChannel (c);
            for (const auto* samples : { &channel.outputAccum, &channel.phraseAccum })
                if (std::any_of (samples->begin(), samples->end(), [] (float x) { return x != 0.0f; }))
                    return false;
        }
        return true;
    }
}

//==============================================================================
TEST (BlockProcessing, DryWetZeroGivesTheInputInBothModes)
{
    // Both modes run with every path on, so a zero dry/wet must hide all of them, not only the
    // effect.
    for (const bool midiMode : { false, true })
    {
        SCOPED_TRACE (midiMode ? "MIDI mode" : "effect mode");
        auto processor = makeProcessorWithDonor();
        setParameter (*processor, "drywet", 0.0f);
        setParameter (*processor, "formant", 1.0f);
        setParameter (*processor, "phraseEngage", 1.0f);
        setParameter (*processor, "engage", 1.0f);
        setParameter (*processor, "midiMode", midiMode ? 1.0f : 0.0f);
        processor->engine.markParametersRestored();   // no ramp from the prepared 0.8

        // The expected buffer is the input through the reference limiter alone, so the output must
        // equal it within 1e-6 in each of the 12 blocks.
        ReferenceLimiter reference;
        Tone tone;
        juce::AudioBuffer<float> buffer (2, 512), expected (2, 512);

        for (int block = 0; block < 12; ++block)
        {
            tone.fill (buffer);
            expected.makeCopyOf (buffer);
            // The note matters only in MIDI mode, where voice 0 must start even though nothing of
            // it is heard.
            runBlock (*processor, buffer, block == 0 ? notes ({ juce::MidiMessage::noteOn (1, 64, 1.0f) })
                                                    : juce::MidiBuffer());
            reference.process (expected);
            ASSERT_LT (largestDifference (buffer, expected), 1.0e-6f) << "block " << block;
        }

        if (midiMode)
        {
            EXPECT_TRUE (probe (processor->engine).voices().getVoice (0).adsr.isActive());
        }
    }
}

TEST (BlockProcessing, EffectEnvelopeEnabledWhileIdleLeavesTheInputDry)
{
    auto processor = makeProcessorWithDonor();
    setParameter (*processor, "engage", 1.0f);
    ReferenceLimiter reference;
    juce::AudioBuffer<float> buffer (2, 1), expected (2, 512);

    // One silent sample engages the freeze before the envelope is enabled.
    buffer.clear();
    runBlock (*processor, buffer);
    EXPECT_EQ (buffer.getSample (0, 0), 0.0f);
    reference.process (buffer);

    setParameter (*processor, "effectAdsr", 1.0f);
    Tone tone;
    // Back to 512-sample blocks once the one-sample block has engaged the freeze.
    buffer.setSize (2, 512);
    for (int block = 0; block < 8; ++block)
    {
        tone.fill (buffer);
        expected.makeCopyOf (buffer);
        runBlock (*processor, buffer);
        reference.process (expected);
        ASSERT_LT (largestDifference (buffer, expected), 1.0e-6f) << "block " << block;
    }
    // The effect envelope never started, which is why the output stayed dry in all 8 blocks.
    EXPECT_FALSE (probe (processor->engine).switches().effectEnvelope().isActive());
}

TEST (BlockProcessing, RecordingPassesTheBlockDryAndBitExact)
{
    auto processor = makeProcessorWithDonor();
    setParameter (*processor, "engage", 1.0f);
    setParameter (*processor, "grain", 1.0f);
    setParameter (*processor, "drywet", 1.0f);
    // The freeze and grains run for 4096 samples first, so the dry blocks during recording follow
    // real engine activity.
    processSamples (*processor, 4096);

    setParameter (*processor, "recTrigger", 1.0f);
    Tone tone;
    juce::AudioBuffer<float> buffer (2, 512), input (2, 512);
    for (int block = 0; block < 6; ++block)
    {
        tone.fill (buffer);
        input.makeCopyOf (buffer);
        runBlock (*processor, buffer);
        // Equal to the input exactly, not within a tolerance, in every block while recording.
        ASSERT_TRUE (sameSamples (buffer, input)) << "block " << block;
    }
    EXPECT_TRUE (processor->engine.getDonor().isRecording());
}

TEST (BlockProcessing, NoDonorBypassesWithoutGrainsOrLimiter)
{
    auto processor = makePreparedProcessor (rate, 512, Timing::program);
    setParameter (*processor, "engage", 1.0f);
    setParameter (*processor, "grain", 1.0f);
    Tone tone;
    juce::AudioBuffer<float> buffer (2, 512), input (2, 512);
    for (int block = 0; block < 4; ++block)
    {
        tone.fill (buffer);
        input.makeCopyOf (buffer);
        runBlock (*processor, buffer);
        // Without a donor the output is the input exactly, so neither grains nor the limiter
        // touched it.
        ASSERT_TRUE (sameSamples (buffer, input));
    }
}

TEST (BlockProcessing, AutomaticEngageAfterARecording)
{
    // Three ways a recording ends: the trigger is released, the length limit is reached, or it
    // ends in MIDI mode, where nothing is engaged automatically.
    struct Case { const char* name; bool midiMode; bool toLimit; };
    for (const auto& c : { Case { "released", false, false }, Case { "at the limit", false, true },
                           Case { "MIDI mode", true, false } })
    {
        SCOPED_TRACE (c.name);
        auto processor = makePreparedProcessor (rate, 512, Timing::program);
        auto& engine = processor->engine;
        setParameter (*processor, "recLength", 1.0f);
        setParameter (*processor, "midiMode", c.midiMode ? 1.0f : 0.0f);
        setParameter (*processor, "recTrigger", 1.0f);

        if (c.toLimit)
        {
            // Blocks of 1000 samples until recording stops at the limit that recLength 1 sets.
            do
                processSamples (*processor, 1000, 1000);
            while (engine.getDonor().isRecording());
            // The block that reached the limit engages nothing; the next one does.
            EXPECT_FALSE (probe (engine).switches().isEngaged());
            EXPECT_TRUE (probe (engine).switches().hasAutoEngageRequest());
        }
        else
        {
            processSamples (*processor, 3000);
            setParameter (*processor, "recTrigger", 0.0f);
        }

        // The next 64-sample block takes up the pending request and engages the engine directly.
        processSamples (*processor, 64, 64);
        EXPECT_FALSE (engine.getDonor().isRecording());
        EXPECT_FALSE (probe (engine).switches().hasAutoEngageRequest());
        EXPECT_EQ (probe (engine).switches().isEngaged(), ! c.midiMode);
        EXPECT_EQ (rawParameter (*processor, "engage"), 0.0f);   // not yet: the call is posted

        // Running the message loop delivers the posted parameter change; in MIDI mode none was
        // posted, so engage stays 0.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        EXPECT_EQ (rawParameter (*processor, "engage"), c.midiMode ? 0.0f : 1.0f);
    }
}

TEST (BlockProcessing, PostedEngageNeverRunsAfterTheProcessorIsGone)
{
    auto processor = makePreparedProcessor (rate, 512, Timing::program);
    setParameter (*processor, "recTrigger", 1.0f);
    processSamples (*processor, 3000);
    setParameter (*processor, "recTrigger", 0.0f);
    processSamples (*processor, 64);
    ASSERT_TRUE (probe (processor->engine).switches().isEngaged());

    // The processor is destroyed while its engage call is still posted; the dispatch loop after it
    // must find nothing of it to run.
    processor.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);   // nothing left to run
}

TEST (BlockProcessing, BothPathsOffFadeOver15msThenClearThenBypass)
{
    auto processor = makeProcessorWithDonor();
    auto& engine = processor->engine;
    setParameter (*processor, "engage", 1.0f);
    setParameter (*processor, "phraseEngage", 1.0f);
    // Blocks of 64 so the end of the fade can be placed to the block.
    processSamples (*processor, 4096, 64);

    setParameter (*processor, "engage", 0.0f);
    setParameter (*processor, "phraseEngage", 0.0f);
    ASSERT_FALSE (accumulatorsEmpty (engine));

    // 15 ms is 661 samples: blocks 0 to 10 of 64 fade, block 10 ends with the
    // clear, and block 11 is the first bypass.
    Tone tone;
    juce::AudioBuffer<float> buffer (2, 64), input (2, 64);
    for (int block = 0; block < 14; ++block)
    {
        SCOPED_TRACE (block);
        tone.fill (buffer);
        input.makeCopyOf (buffer);
        runBlock (*processor, buffer);

        EXPECT_EQ (sameSamples (buffer, input), block >= 11);
        EXPECT_EQ (accumulatorsEmpty (engine), block >= 10);
    }

    for (const auto* channel : { &probe (engine).frames().getChannel (0), &probe (engine).frames().getChannel (1) })
    {
        // Both read positions of each channel rest at 512 once the clear has run.
        EXPECT_EQ (channel->outputReadPos, 512);
        EXPECT_EQ (channel->phraseOutReadPos, 512);
    }
    // The engage gain has reached zero, not just started down.
    EXPECT_EQ (probe (engine).switches().engageGain().getCurrentValue(), 0.0f);
}

TEST (BlockProcessing, MorphBalancesPhraseAgainstSpectralWhenBothAreOn)
{
    // With both paths on, "Morph" at 1 must sound like the freeze alone, and
    // at 0 like the phrase loop alone.
    struct Case { float morph; const char* alonePath; };
    for (const auto& c : { Case { 1.0f, "engage" }, Case { 0.0f, "phraseEngage" } })
    {
        SCOPED_TRACE (c.alonePath);
        auto both = makeProcessorWithDonor();
        auto alone = makeProcessorWithDonor();

        // The same settings on both processors, with markParametersRestored so no ramp differs,
        // letting the outputs match within 1e-6.
        for (auto* processor : { both.get(), alone.get() })
        {
            setParameter (*processor, "morph", c.morph);
            setParameter (*processor, "formant", 0.0f);
            setParameter (*processor, "scatter", 0.0f);
            setParameter (*processor, "drywet", 0.7f);
            processor->engine.markParametersRestored();
        }
        setParameter (*both, "engage", 1.0f);
        setParameter (*both, "phraseEngage", 1.0f);
        setParameter (*alone, c.alonePath, 1.0f);

        Tone toneA, toneB;
        juce::AudioBuffer<float> a (2, 256), b (2, 256);
        float largestOutput = 0.0f;
        for (int block = 0; block < 40; ++block)
        {
            toneA.fill (a);
            toneB.fill (b);
            runBlock (*both, a);
            runBlock (*alone, b);
            ASSERT_LT (largestDifference (a, b), 1.0e-6f) << "block " << block;
            largestOutput = juce::jmax (largestOutput, a.getMagnitude (0, 256));
        }
        // Two silent outputs would match trivially, so at least one block must have sounded.
        EXPECT_GT (largestOutput, 0.0f);
    }
}

TEST (BlockProcessing, PhraseLoopIsHeardWithItsMakeupGain)
{
    // Phrase only, formant 1, dry/wet 1: the wet sample is the formant-treated
    // phrase and g is 1, so the makeup is 1. At dry/wet 0.5 g is 0.5 and the
    // dry half is raised by sqrt 2.
    auto processor = makeProcessorWithDonor();
    auto& engine = processor->engine;
    setParameter (*processor, "phraseEngage", 1.0f);
    setParameter (*processor, "formant", 1.0f);
    setParameter (*processor, "scatter", 0.0f);
    setParameter (*processor, "drywet", 0.5f);
    processor->engine.markParametersRestored();
    processSamples (*processor, 2048, 512);   // the 15 ms fade-in is over

    // A silent phrase leaves only the dry half, times the makeup.
    {
        const juce::ScopedLock lock (engine.getEngineLock());
        // A silent donor of the same length, set under the lock, leaves the phrase adding nothing
        // once its old frames have died away.
        juce::AudioBuffer<float> silence (2, engine.getDonor().getLength());
        silence.clear();
        engine.setDonorData (silence, silence.getNumSamples());
    }
    ReferenceLimiter reference;
    juce::AudioBuffer<float> buffer (2, 1), expected (2, 1);
    // Long enough for the phrase frames of the old donor to have died away.
    for (int i = 0; i < 6000; ++i)
    {
        buffer.setSample (0, 0, 0.01f);
        buffer.setSample (1, 0, 0.01f);
        expected.makeCopyOf (buffer);
        // The dry half is 0.5 and the makeup √2, so the expected level is about 0.707 of the
        // input, then limited like the output.
        expected.applyGain (0.5f * std::sqrt (2.0f));
        runBlock (*processor, buffer);
        reference.process (expected);
    }
    // The ratio of output to expected must be within 5 percent after 6000 one-sample blocks.
    EXPECT_NEAR (buffer.getSample (0, 0) / expected.getSample (0, 0), 1.0f, 0.05f);
}

TEST (BlockProcessing, MonoInputFeedsBothOutputs)
{
    auto processor = makeProcessor (Timing::program);
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::mono());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    // The mono-in, stereo-out layout must be accepted before preparing at the test rate.
    ASSERT_TRUE (processor->setBusesLayout (layout));
    processor->setRateAndBufferSizeDetails (rate, 512);
    processor->prepareToPlay (rate, 512);

    Tone tone;
    juce::AudioBuffer<float> buffer (2, 512);
    tone.fill (buffer);   // channel 1 holds stale data the host left there
    runBlock (*processor, buffer);

    // Channel 1 must be a copy of channel 0, not the tone the buffer held there before.
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ (buffer.getSample (1, i), buffer.getSample (0, i));
    EXPECT_EQ (processor->lastNumInputChannels, 1);
}

TEST (BlockProcessing, SmoothersSnapAfterARestoreAndRampOtherwise)
{
    auto processor = makeProcessorWithDonor();
    auto& engine = processor->engine;
    setParameter (*processor, "morph", 1.0f);
    setParameter (*processor, "pitch", 12.0f);
    processSamples (*processor, 64, 64);
    EXPECT_GT (probe (engine).blockValues().morph, 0.5f);
    // 882 ramp samples are 20 ms at 44100 Hz.
    EXPECT_LT (probe (engine).blockValues().morph, 0.6f);   // 64 of 882 ramp samples
    // Pitch is ramping toward 12 and must still be under 1 after 64 samples.
    EXPECT_LT (probe (engine).blockValues().pitch, 1.0f);

    setParameter (*processor, "morph", 0.0f);
    setParameter (*processor, "pitch", -12.0f);
    // With the restore mark the next block jumps straight to the targets, and that block also
    // clears the mark.
    engine.markParametersRestored();
    processSamples (*processor, 64, 64);
    EXPECT_EQ (probe (engine).blockValues().morph, 0.0f);
    EXPECT_EQ (probe (engine).blockValues().pitch, -12.0f);
    EXPECT_FALSE (probe (engine).parametersRestored());
}

//==============================================================================
TEST (MidiMode, NineNotesStealVoiceZeroFromSilence)
{
    auto processor = makeProcessorWithDonor();
    auto& engine = processor->engine;
    setParameter (*processor, "midiMode", 1.0f);
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();

    juce::MidiBuffer eight;
    for (int note = 60; note < 68; ++note)
        eight.addEvent (juce::MidiMessage::noteOn (1, note, 1.0f), note - 60);
    // Eight note-ons, one per sample, take every voice; four more blocks bring them all to full
    // level.
    runBlock (*processor, buffer, eight);
    for (int block = 0; block < 4; ++block)
        runBlock (*processor, buffer);

    juce::AudioBuffer<float> single (2, 1);
    single.clear();
    // A ninth note on another channel must take voice 0, and its envelope must start over from
    // silence.
    runBlock (*processor, single, notes ({ juce::MidiMessage::noteOn (2, 72, 1.0f) }));

    EXPECT_EQ (probe (engine).voices().getVoice (0).midiNote, 72);
    // Note 72 is an octave over voice 0's reference, so the ratio is 2^(12/12) = 2.
    EXPECT_FLOAT_EQ (probe (engine).voices().getVoice (0).pitchRatio, std::pow (2.0f, 12.0f / 12.0f));
    EXPECT_LT (VoiceEnvelope (probe (engine).voices().getVoice (0).adsr).getNextSample(), 0.01f);   // restarted from silence
    // Voices 1 to 7 keep notes 61 to 67 at full level, untouched by the steal.
    for (int v = 1; v < 8; ++v)
    {
        EXPECT_EQ (probe (engine).voices().getVoice (v).midiNote, 60 + v);
        EXPECT_NEAR (VoiceEnvelope (probe (engine).voices().getVoice (v).adsr).getNextSample(), 1.0f, 1.0e-3f);
    }
}

TEST (MidiMode, NoteOffReleasesTheLowerVoiceOfARepeatedNote)
{
    auto processor = makeProcessorWithDonor();
    auto& engine = processor->engine;
    setParameter (*processor, "midiMode", 1.0f);
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();

    runBlock (*processor, buffer, notes ({ juce::MidiMessage::noteOn (1, 60, 1.0f),
                                           juce::MidiMessage::noteOn (1, 60, 1.0f) }));
    // Two voices hold note 60; one note-off frees voice 0 and leaves voice 1 holding it.
    runBlock (*processor, buffer, notes ({ juce::MidiMessage::noteOff (1, 60) }));
    EXPECT_EQ (probe (engine).voices().getVoice (0).midiNote, -1);
    EXPECT_EQ (probe (engine).voices().getVoice (1).midiNote, 60);

    // A note-on with velocity 0 is a note-off too.
    runBlock (*processor, buffer, notes ({ juce::MidiMessage::noteOn (1, 60, (juce::uint8) 0) }));
    EXPECT_EQ (probe (engine).voices().getVoice (1).midiNote, -1);
}

TEST (MidiMode, NoteOnAndOffInOneBlockBothActAtItsStart)
{
    auto processor = makeProcessorWithDonor();
    setParameter (*processor, "midiMode", 1.0f);
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    runBlock (*processor, buffer, notes ({ juce::MidiMessage::noteOn (1, 60, 1.0f),
                                           juce::MidiMessage::noteOff (1, 60) }));
    // Released at the level it had reached, zero, so it is free at once.
    EXPECT_EQ (probe (processor->engine).voices().getVoice (0).midiNote, -1);
    EXPECT_FALSE (probe (processor->engine).voices().getVoice (0).active);
    EXPECT_FALSE (probe (processor->engine).voices().getVoice (0).adsr.isActive());
}

TEST (MidiMode, LatchIgnoresNoteOffs)
{
    auto processor = makeProcessorWithDonor();
    setParameter (*processor, "midiMode", 1.0f);
    setParameter (*processor, "latch", 1.0f);
    // A very short release, so an obeyed note-off would free the voice well within the ten blocks
    // that follow.
    setParameter (*processor, "adsrRelease", 0.001f);
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();

    runBlock (*processor, buffer, notes ({ juce::MidiMessage::noteOn (1, 60, 1.0f) }));
    runBlock (*processor, buffer, notes ({ juce::MidiMessage::noteOff (1, 60) }));
    for (int block = 0; block < 10; ++block)
        runBlock (*processor, buffer);

    // Latch keeps voice 0 on note 60 and active despite the note-off.
    EXPECT_EQ (probe (processor->engine).voices().getVoice (0).midiNote, 60);
    EXPECT_TRUE (probe (processor->engine).voices().getVoice (0).active);
}

TEST (MidiMode, LeavingStopsAllVoicesAndBothPaths)
{
    auto processor = makeProcessorWithDonor();
    auto& engine = processor->engine;
    setParameter (*processor, "midiMode", 1.0f);
    setParameter (*processor, "phraseEngage", 1.0f);
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    runBlock (*processor, buffer, notes ({ juce::MidiMessage::noteOn (1, 60, 1.0f),
                                           juce::MidiMessage::noteOn (1, 64, 1.0f) }));
    EXPECT_EQ (probe (engine).switches().engageGain().getCurrentValue(), 1.0f);   // set on entry

    setParameter (*processor, "midiMode", 0.0f);
    setParameter (*processor, "phraseEngage", 0.0f);
    runBlock (*processor, buffer);

    // Each voice is ended at once on leaving MIDI mode, with its note cleared and its envelope
    // stopped, not merely released.
    for (int v = 0; v < SpectralEngine::numVoices; ++v)
    {
        const auto& voice = probe (engine).voices().getVoice (v);
        EXPECT_FALSE (voice.active);
        EXPECT_FALSE (voice.adsr.isActive());
        EXPECT_EQ (voice.midiNote, -1);
    }
    EXPECT_FALSE (probe (engine).switches().isEngaged());
    EXPECT_FALSE (probe (engine).switches().isPhraseEngaged());
    EXPECT_EQ (probe (engine).switches().engageGain().getCurrentValue(), 0.0f);
    EXPECT_EQ (probe (engine).switches().phraseGain().getCurrentValue(), 0.0f);
}

TEST (MidiMode, IdleClearWaitsForTheLastVoiceAndAnEngagedFreeze)
{
    for (const bool engageOn : { false, true })
    {
        SCOPED_TRACE (engageOn ? "freeze engaged" : "freeze off");
        auto processor = makeProcessorWithDonor();
        auto& engine = processor->engine;
        setParameter (*processor, "midiMode", 1.0f);
        setParameter (*processor, "engage", engageOn ? 1.0f : 0.0f);
        // A release of 0.01 gives the 441 samples below.
        setParameter (*processor, "adsrRelease", 0.01f);
        juce::AudioBuffer<float> buffer (2, 32);
        buffer.clear();

        runBlock (*processor, buffer, notes ({ juce::MidiMessage::noteOn (1, 60, 1.0f) }));
        for (int block = 0; block < 20; ++block)
            runBlock (*processor, buffer);
        runBlock (*processor, buffer, notes ({ juce::MidiMessage::noteOff (1, 60) }));

        // The release takes 441 samples; the block in which it ends is the
        // last processed one and, with the freeze off, ends with the clear.
        int blocks = 0;
        while (probe (engine).voices().getVoice (0).adsr.isActive() && blocks < 100)
        {
            EXPECT_FALSE (accumulatorsEmpty (engine));
            runBlock (*processor, buffer);
            ++blocks;
        }
        // 441 / 32 is 13.8, so the release ends in the 14th block of 32, give or take one.
        EXPECT_NEAR (blocks, 14, 1);
        // With the freeze engaged the accumulators stay filled, since the freeze still sounds
        // after the last voice ends.
        EXPECT_EQ (accumulatorsEmpty (engine), ! engageOn);
    }
}

//==============================================================================
TEST (EngineLock, BusyBlockIsDryAndKeepsTheRestoreSnapForLater)
{
    auto processor = makeProcessorWithDonor();
    setParameter (*processor, "engage", 1.0f);
    setParameter (*processor, "grain", 1.0f);
    processSamples (*processor, 2048);
    processor->engine.markParametersRestored();

    Tone tone;
    juce::AudioBuffer<float> buffer (2, 512), input (2, 512);
    tone.fill (buffer);
    input.makeCopyOf (buffer);
    {
        // The lock held on the test thread makes the audio thread's block find the engine busy; it
        // must pass the input dry and not wait for the lock.
        const juce::ScopedLock heldByMessageThread (processor->engine.getEngineLock());
        std::thread audio ([&] { runBlock (*processor, buffer); });
        audio.join();
    }

    EXPECT_TRUE (sameSamples (buffer, input));
    // The restore mark survives the busy block and is spent by the next block that gets the
    // engine.
    EXPECT_TRUE (probe (processor->engine).parametersRestored());
    processSamples (*processor, 64);
    EXPECT_FALSE (probe (processor->engine).parametersRestored());
}

TEST (BlockProcessing, DenormalsAreFlushedForTheCallOnly)
{
    auto processor = makeProcessorWithDonor();
    setParameter (*processor, "engage", 1.0f);
    setParameter (*processor, "drywet", 0.0f);
    processor->engine.markParametersRestored();

    juce::AudioBuffer<float> buffer (2, 512);
    // 1e-40 is below the smallest normal float; flushed to zero, the zero dry/wet output is
    // exactly silent.
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 1.0e-40f, 512);
    runBlock (*processor, buffer);

    // The dry path multiplies the input, which the flushed call reads as zero.
    EXPECT_EQ (buffer.getMagnitude (0, 512), 0.0f);

    // The caller's own arithmetic keeps its denormals afterwards.
    volatile float tiny = 1.0e-40f;
    EXPECT_NE (tiny * 1.0f, 0.0f);
}

TEST (BlockProcessing, NonFiniteInputDoesNotSilenceLaterBlocks)
{
    for (const float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        auto processor = makeProcessorWithDonor();
        setParameter (*processor, "engage", 1.0f);
        setParameter (*processor, "phraseEngage", 1.0f);
        setParameter (*processor, "grain", 1.0f);
        Tone tone;
        juce::AudioBuffer<float> buffer (2, 512);

        for (int block = 0; block < 40; ++block)
        {
            tone.fill (buffer);
            // One bad sample at block 5 of 40; the last block must be finite and still carry
            // sound.
            if (block == 5)
                buffer.setSample (0, 100, bad);
            runBlock (*processor, buffer);
        }

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (c, i))) << "channel " << c << " sample " << i;
        EXPECT_GT (buffer.getMagnitude (0, 512), 0.0f);
    }
}

TEST (BlockProcessing, ChannelsBeyondTheSecondPassThroughUntouched)
{
    // The limiter keeps state for two channels only; a wider buffer must not overrun it.
    auto processor = makeProcessorWithDonor();
    setParameter (*processor, "engage", 1.0f);
    setParameter (*processor, "grain", 1.0f);
    Tone tone;
    // A third channel that the processing must leave exactly as it came in.
    juce::AudioBuffer<float> buffer (3, 512), input (3, 512);

    for (int block = 0; block < 8; ++block)
    {
        tone.fill (buffer);
        input.makeCopyOf (buffer);
        runBlock (*processor, buffer);

        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (buffer.getSample (2, i), input.getSample (2, i));
    }
    EXPECT_GT (largestDifference (buffer, input), 0.0f);   // the first two are processed
}

//==============================================================================
// Messages that end voices, and the reset

namespace
{
    /** Voices still holding a note or still sounding. */
    int soundingVoices (const SpectralEngine& engine)
    {
        int count = 0;
        for (int v = 0; v < SpectralEngine::numVoices; ++v)
            count += probe (engine).voices().getVoice (v).adsr.isActive() ? 1 : 0;
        return count;
    }

    int voicesHolding (const SpectralEngine& engine, int note)
    {
        int count = 0;
        for (int v = 0; v < SpectralEngine::numVoices; ++v)
            count += probe (engine).voices().getVoice (v).midiNote == note ? 1 : 0;
        return count;
    }

    juce::MidiMessage choke (int key)
    {
        // chokeMessage gives raw bytes for a key; wrapped into a MidiMessage so it can sit in a
        // buffer among notes.
        const auto bytes = NoteMessages::chokeMessage (key);
        return { bytes.data(), (int) bytes.size() };
    }
}

TEST (MidiMode, EndingMessagesEndLatchedVoicesInTheirPlaceAmongTheNotes)
{
    struct Case
    {
        const char* name;
        juce::MidiMessage ending;
        bool releases;          // a release tail, rather than silence at once
        int survivors;          // voices the message leaves alone
    };

    // Each row gives the message, whether the voices it ends keep a release tail, and how many of
    // the two latched voices it spares; the choke targets key 64 only, so the voice on 60
    // survives.
    const Case cases[] = {
        { "CC 123, all notes off", juce::MidiMessage::allNotesOff (5), true, 0 },
        { "CC 120, all sound off", juce::MidiMessage::allSoundOff (9), false, 0 },
        { "choke of one key", choke (64), false, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto processor = makeProcessorWithDonor();
        setParameter (*processor, "midiMode", 1.0f);
        setParameter (*processor, "latch", 1.0f);
        juce::AudioBuffer<float> buffer (2, 64);
        buffer.clear();

        // Two latched voices, then the message, then a note after it in the same block.
        runBlock (*processor, buffer, notes ({ juce::MidiMessage::noteOn (1, 60, 1.0f), juce::MidiMessage::noteOn (2, 64, 1.0f),
                                               juce::MidiMessage::noteOff (1, 60), juce::MidiMessage::noteOff (2, 64) }));
        // The message comes first in the block and note 67 after it, so the new note must not be
        // caught by it.
        runBlock (*processor, buffer, notes ({ c.ending, juce::MidiMessage::noteOn (1, 67, 1.0f) }));

        EXPECT_EQ (voicesHolding (processor->engine, 67), 1) << "the note after the message sounds";
        EXPECT_EQ (voicesHolding (processor->engine, 60), c.survivors);
        EXPECT_EQ (voicesHolding (processor->engine, 64), 0);
        // Sounding voices are note 67, any survivor, and the two releasing ones when the message
        // releases: all notes off gives 1 + 0 + 2 = 3, the choke 1 + 1 + 0 = 2.
        EXPECT_EQ (soundingVoices (processor->engine), 1 + c.survivors + (c.releases ? 2 : 0));
    }
}

TEST (MidiMode, ResetEndsEveryVoiceAndForgetsQueuedNotes)
{
    // In a host the notes wait out the latency; a reset forgets those waiting.
    auto processor = makeProcessorWithDonor (44100, Timing::host);
    setParameter (*processor, "midiMode", 1.0f);
    setParameter (*processor, "latch", 1.0f);
    // Grains are on so the reset has active grains to end.
    setParameter (*processor, "grain", 1.0f);
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();

    runBlock (*processor, buffer, notes ({ juce::MidiMessage::noteOn (1, 60, 1.0f), juce::MidiMessage::noteOff (1, 60) }));
    processSamples (*processor, 2048);
    ASSERT_EQ (soundingVoices (processor->engine), 1);
    runBlock (*processor, buffer, notes ({ juce::MidiMessage::noteOn (1, 62, 1.0f) }));   // still queued

    ASSERT_GT (probe (processor->engine).grains().countActive(), 0);

    processor->reset();
    EXPECT_EQ (soundingVoices (processor->engine), 0);
    EXPECT_EQ (probe (processor->engine).grains().countActive(), 0);
    // Another 4096 samples with no voice sounding show that the queued note 62 was dropped, not
    // merely delayed.
    processSamples (*processor, 4096);
    EXPECT_EQ (soundingVoices (processor->engine), 0);
}

TEST (EngineLock, ResetWhileTheEngineIsHeldIsFinishedByTheFirstBlockThatGetsIt)
{
    // A host resets on its audio thread while the message thread holds the
    // engine (an import, a restore): the reset must neither wait nor be lost,
    // and the blocks passed dry meanwhile carry no input from before it.
    auto processor = makeProcessorWithDonor (44100, Timing::host);
    setParameter (*processor, "midiMode", 1.0f);
    setParameter (*processor, "latch", 1.0f);
    Tone tone;
    juce::AudioBuffer<float> buffer (2, 512);
    tone.fill (buffer);
    runBlock (*processor, buffer, notes ({ juce::MidiMessage::noteOn (1, 60, 1.0f) }));
    for (int block = 0; block < 4; ++block)
    {
        tone.fill (buffer);
        runBlock (*processor, buffer);
    }
    ASSERT_EQ (soundingVoices (processor->engine), 1);

    {
        const juce::ScopedLock heldByMessageThread (processor->engine.getEngineLock());
        // The reset runs on the audio thread while the test thread holds the engine lock, followed
        // by one block that must pass dry.
        std::thread audio ([&]
        {
            processor->reset();
            tone.fill (buffer);
            runBlock (*processor, buffer);
        });
        audio.join();
    }

    EXPECT_EQ (buffer.getMagnitude (0, 512), 0.0f) << "the dry delay was emptied at once";
    // The voices could not be ended without the engine, so the one latched voice still sounds.
    EXPECT_EQ (soundingVoices (processor->engine), 1) << "the voices wait for the engine";

    // The first block to get the engine finishes the held-over reset, ending the latched voice.
    std::thread audio ([&] { runBlock (*processor, buffer); });
    audio.join();
    EXPECT_EQ (soundingVoices (processor->engine), 0);
}
