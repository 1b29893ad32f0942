// The engine's own choices between its parts: which head the freeze, the voices
// and the grains start from, and how the engage switches drive the paths and the
// effect envelope. Each part's arithmetic has tests of its own.

#include "IndexDonor.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
    constexpr double rate = 44100.0;

    /** A prepared engine whose live donor holds its own sample index on channel 0
        (and the negated index on channel 1), so a read position comes back as the
        value read. */
    std::unique_ptr<SpectralEngine> makeEngineWithIndexDonor (int length = 10000)
    {
        auto engine = std::make_unique<SpectralEngine>();
        engine->prepare (rate, false);
        engine->setDonorData (testing_support::makeIndexAudio (length), length);
        return engine;
    }

    /** Unfrozen hops move the donor read position one hop each. */
    void advanceReadPosition (SpectralEngine& engine, int hops)
    {
        for (int i = 0; i < hops; ++i)
            engine.processHop (0);
    }

    /** Runs one silent block of the engine. */
    void runSilence (SpectralEngine& engine, int numSamples)
    {
        juce::AudioBuffer<float> buffer (2, numSamples);
        buffer.clear();
        probe (engine).processBlock (buffer);
    }

    /** Every smoother straight to these values at the next block. */
    void setTargets (SpectralEngine& engine, float grain, float scatter)
    {
        engine.markParametersRestored();
        probe (engine).setParameterTargets ({ 0.5f, 0.8f, grain, 0.5f, scatter, 0.0f, false });
    }

    std::vector<float> synthPhases (const SpectralEngine& engine)
    {
        const float* phases = probe (engine).analysis().getSynthPhases();
        return { phases, phases + SpectralEngine::numBins };
    }
}

//==============================================================================
TEST (Voices, NoteOnStartsAVoiceAndRestartsTheFreezeFromTheLastFrame)
{
    auto engine = makeEngineWithIndexDonor (4096);
    advanceReadPosition (*engine, 2);
    ASSERT_EQ (probe (*engine).analysis().getReadPosition(), 1024);

    // Frozen hops turn the synthesis phases away from the last analysed frame's.
    engine->setEngage (true);
    const auto lastFrame = synthPhases (*engine);
    engine->processHop (0);
    ASSERT_NE (synthPhases (*engine), lastFrame);
    engine->setEngage (false);

    probe (*engine).triggerMidiNoteOn (64, 4.0f, 1.5f);

    const auto& voice = probe (*engine).voices().getVoice (0);
    EXPECT_TRUE (voice.active);
    EXPECT_EQ (voice.midiNote, 64);
    EXPECT_FLOAT_EQ (voice.pitchRatio, std::pow (2.0f, 4.0f / 12.0f));
    EXPECT_EQ (voice.position, 1024.0f);
    EXPECT_EQ (voice.velocity, 1.0f);
    EXPECT_TRUE (probe (*engine).switches().isEngaged());
    EXPECT_EQ (probe (*engine).phrase().getPosition(), 1024.0f);
    EXPECT_EQ (synthPhases (*engine), lastFrame);
}

TEST (Voices, NoteOnWithoutAReadyDonorIsDropped)
{
    SpectralEngine engine;
    probe (engine).triggerMidiNoteOn (60, 0.0f, 1.0f);
    EXPECT_FALSE (probe (engine).voices().getVoice (0).active);
    EXPECT_FALSE (probe (engine).switches().isEngaged());
}

//==============================================================================
TEST (Grains, StartAroundThePhraseHeadWhileThePhraseLoopIsOnElseTheReadPosition)
{
    for (const bool phraseOn : { false, true })
    {
        SCOPED_TRACE (phraseOn ? "phrase loop on" : "freeze");
        auto engine = makeEngineWithIndexDonor (10000);
        advanceReadPosition (*engine, 3);   // the read position stands at 1536
        setTargets (*engine, 1.0f, 0.0f);

        if (phraseOn)
            probe (*engine).setPhraseEngage (true);   // the head starts at 1536 and moves a sample a sample
        else
            engine->setEngage (true);

        runSilence (*engine, 256);

        // The grain started at sample 255 of the block and has played one sample.
        const int base = phraseOn ? 1536 + 256 : 1536;
        EXPECT_EQ (probe (*engine).grains().countActive(), 1);
        EXPECT_EQ (probe (*engine).grains().getGrain (0).position, base + 1);
    }
}

//==============================================================================
TEST (PathSwitching, EngageRampsOver15msAndResetsTheHead)
{
    auto engine = makeEngineWithIndexDonor (10000);
    advanceReadPosition (*engine, 8);

    engine->setEngage (true);
    EXPECT_TRUE (probe (*engine).switches().isEngaged());
    EXPECT_EQ (probe (*engine).phrase().getPosition(), 4096.0f);

    runSilence (*engine, 660);
    EXPECT_LT (probe (*engine).switches().engageGain().getCurrentValue(), 1.0f);
    runSilence (*engine, 1);
    EXPECT_EQ (probe (*engine).switches().engageGain().getCurrentValue(), 1.0f);

    const float head = probe (*engine).phrase().getPosition();   // the head moved with the samples
    ASSERT_NE (head, 4096.0f);
    engine->setEngage (true);   // no change: the head stays
    EXPECT_EQ (probe (*engine).phrase().getPosition(), head);

    // A scatter jump's crossfade ends when the phrase loop switches.
    probe (*engine).setPhraseEngage (true);
    EXPECT_EQ (probe (*engine).phrase().getPosition(), 4096.0f);
    setTargets (*engine, 0.0f, 1.0f);
    runSilence (*engine, 512);
    ASSERT_GT (probe (*engine).phrase().getCrossfadeRemaining(), 0);
    probe (*engine).setPhraseEngage (false);
    EXPECT_EQ (probe (*engine).phrase().getCrossfadeRemaining(), 0);
}

TEST (PathSwitching, EffectEnvelopeOpensWithTheFirstPathAndClosesWithTheLast)
{
    struct Case { bool freezeFirst; bool freezeLast; };
    for (const auto& c : { Case { true, true }, Case { true, false }, Case { false, true }, Case { false, false } })
    {
        SCOPED_TRACE (juce::String (c.freezeFirst ? "freeze first" : "phrase first")
                      + (c.freezeLast ? ", freeze last" : ", phrase last"));
        auto engine = makeEngineWithIndexDonor (10000);
        probe (*engine).switches().setEffectEnvelopeEnabled (true);
        probe (*engine).switches().setEnvelopeParameters ({ 0.001f, 0.001f, 1.0f, 0.001f });

        const auto setPath = [&] (bool freeze, bool on)
        {
            if (freeze)
                engine->setEngage (on);
            else
                probe (*engine).setPhraseEngage (on);
        };

        setPath (c.freezeFirst, true);
        EXPECT_TRUE (probe (*engine).switches().effectEnvelope().isActive());
        setPath (! c.freezeFirst, true);

        runSilence (*engine, 500);
        EXPECT_NEAR (probe (*engine).peekEffectEnvelope(), 1.0f, 1.0e-6f);

        setPath (! c.freezeLast, false);
        EXPECT_NEAR (probe (*engine).peekEffectEnvelope(), 1.0f, 1.0e-6f);   // still held open

        setPath (c.freezeLast, false);
        runSilence (*engine, 100);
        EXPECT_FALSE (probe (*engine).switches().effectEnvelope().isActive());
    }
}

TEST (PathSwitching, OnlyTheFreezeSwitchTakesTheEnvelopeSettingsOfItsMomentWhenItCloses)
{
    for (bool freeze : { true, false })
    {
        SCOPED_TRACE (freeze ? "freeze" : "phrase");
        auto engine = makeEngineWithIndexDonor (10000);
        auto& switches = probe (*engine).switches();
        switches.setEffectEnvelopeEnabled (true);
        switches.setEnvelopeParameters ({ 0.001f, 0.001f, 1.0f, 0.001f });
        const auto setPath = [&] (bool on) { freeze ? engine->setEngage (on) : probe (*engine).setPhraseEngage (on); };

        setPath (true);
        runSilence (*engine, 500);

        // A release of a second now: the freeze switch takes it as it closes the
        // envelope, the phrase switch keeps the settings the envelope opened with.
        switches.setEnvelopeParameters ({ 0.001f, 0.001f, 1.0f, 1.0f });
        setPath (false);
        runSilence (*engine, 100);
        EXPECT_EQ (switches.effectEnvelope().isActive(), freeze);
    }
}

TEST (PathSwitching, EnvelopeEnabledWhilePathIsOnStaysIdle)
{
    auto engine = makeEngineWithIndexDonor (10000);
    engine->setEngage (true);
    probe (*engine).switches().setEffectEnvelopeEnabled (true);
    engine->setEngage (true);
    EXPECT_FALSE (probe (*engine).switches().effectEnvelope().isActive());

    // The envelope never gates in MIDI mode.
    engine->setEngage (false);
    probe (*engine).setMidiMode (true);
    engine->setEngage (true);
    probe (*engine).setPhraseEngage (true);
    EXPECT_FALSE (probe (*engine).switches().effectEnvelope().isActive());
}

TEST (PathSwitching, PhraseLoopOffEmptiesItsFormantState)
{
    auto engine = makeEngineWithIndexDonor (10000);
    probe (*engine).setPhraseEngage (true);

    // The phrase formant runs (formant stands at 0.5): its rings, accumulators and
    // FIFOs fill, and the output FIFOs are part read.
    juce::AudioBuffer<float> buffer (2, 2048 + 17);
    buffer.clear();
    probe (*engine).processBlock (buffer);

    const auto& frames = probe (*engine).frames();
    ASSERT_NE (frames.getChannel (0).phraseWritePos, 0);

    probe (*engine).setPhraseEngage (false);

    for (int c = 0; c < 2; ++c)
    {
        const auto& channel = frames.getChannel (c);
        for (const auto* samples : { &channel.phraseRing, &channel.phraseAccum, &channel.phraseOutFifo })
            EXPECT_TRUE (std::all_of (samples->begin(), samples->end(), [] (float x) { return x == 0.0f; }));
        EXPECT_EQ (channel.phraseWritePos, 0);
        EXPECT_EQ (channel.phraseOutReadPos, 512);
    }
}

TEST (Playhead, PublishedAsAFractionOnlyWithAReadyDonor)
{
    auto engine = makeEngineWithIndexDonor (10240);
    advanceReadPosition (*engine, 5);
    engine->setEngage (true);   // the phrase head starts at the read position, 2560
    engine->processHop (0);
    EXPECT_FLOAT_EQ (engine->getDisplay().getPlayhead(), 0.25f);

    probe (*engine).clearLiveDonor();
    engine->processHop (0);
    EXPECT_FLOAT_EQ (engine->getDisplay().getPlayhead(), 0.25f);
}
