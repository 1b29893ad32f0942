#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    /** An engine whose live donor holds its own sample index on channel 0 (and the
        negated index on channel 1), so a read position comes back as the value read. */
    std::unique_ptr<SpectralEngine> makeEngineWithIndexDonor (int length = 10000)
    {
        auto engine = std::make_unique<SpectralEngine>();
        juce::AudioBuffer<float> donor (2, length);
        for (int i = 0; i < length; ++i)
        {
            donor.setSample (0, i, (float) i);
            donor.setSample (1, i, -(float) i);
        }
        engine->setDonorData (donor, length);
        return engine;
    }

    std::unique_ptr<SpectralEngine> makeEngineWithConstantDonor (float value, int length = 10000)
    {
        auto engine = std::make_unique<SpectralEngine>();
        juce::AudioBuffer<float> donor (2, length);
        donor.clear();
        juce::FloatVectorOperations::fill (donor.getWritePointer (0), value, length);
        engine->setDonorData (donor, length);
        return engine;
    }

    int countActiveGrains (const SpectralEngine& engine)
    {
        return (int) std::count_if (engine.grains.begin(), engine.grains.end(),
                                    [] (const auto& grain) { return grain.active; });
    }

    /** A copy of the envelope tells its next value without moving the original. */
    float peekEnvelope (const juce::ADSR& adsr)
    {
        auto copy = adsr;
        return copy.getNextSample();
    }
}

//==============================================================================
TEST (DonorRead, InterpolatesAndWrapsFromTheLastSampleToTheFirst)
{
    auto engine = makeEngineWithIndexDonor (100);

    EXPECT_FLOAT_EQ (engine->readDonorInterpolated (0, 10.25f), 10.25f);
    EXPECT_FLOAT_EQ (engine->readDonorInterpolated (1, 10.25f), -10.25f);
    // Sample 99 leans towards sample 0.
    EXPECT_FLOAT_EQ (engine->readDonorInterpolated (0, 99.5f), 49.5f);
    EXPECT_FLOAT_EQ (engine->readDonorInterpolated (0, 0.0f), 0.0f);
}

TEST (PhraseLoop, HeadStepFollowsPitchAndReverseAndWraps)
{
    struct Case { float pitch; bool reverse; float start; float expected; };
    const Case cases[] = {
        { 0.0f, false, 100.0f, 110.0f },
        { 12.0f, false, 100.0f, 120.0f },      // two samples per output sample
        { -12.0f, false, 100.0f, 105.0f },     // half a sample
        { 12.0f, true, 100.0f, 80.0f },
        { 0.0f, true, 4.5f, 994.5f },          // backwards through the start to the end
        { 0.0f, false, 995.5f, 5.5f },         // forwards through the end to the start
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.pitch) + (c.reverse ? " reversed" : ""));
        auto engine = makeEngineWithIndexDonor (1000);
        engine->pitchNow = c.pitch;
        engine->reverse = c.reverse;
        engine->playPos = c.start;

        for (int i = 0; i < 10; ++i)
        {
            engine->advancePhrase();
            ASSERT_GE (engine->playPos, 0.0f);
            ASSERT_LT (engine->playPos, 1000.0f);
        }

        EXPECT_NEAR (engine->playPos, c.expected, 1.0e-3f);
        EXPECT_EQ (engine->crossfadeRemaining, 0);
    }
}

TEST (PhraseLoop, StepLongerThanTheDonorStillLandsInside)
{
    auto engine = makeEngineWithIndexDonor (3);
    engine->pitchNow = 12.0f;   // step 2 on a 3-sample donor, backwards
    engine->reverse = true;
    engine->playPos = 0.5f;

    for (int i = 0; i < 50; ++i)
    {
        engine->advancePhrase();
        ASSERT_GE (engine->playPos, 0.0f);
        ASSERT_LT (engine->playPos, 3.0f);
    }
}

TEST (PhraseLoop, ScatterJumpCrossfadesOverExactly512Samples)
{
    auto engine = makeEngineWithIndexDonor (10000);
    engine->scatterNow = 1.0f;
    engine->playPos = 5000.0f;

    // The rare jump of exactly zero would hide the crossfade.
    do
    {
        engine->playPos = 5000.0f;
        engine->scatterJump();
    } while (engine->playPos == 5000.0f);

    ASSERT_EQ (engine->crossfadeRemaining, 512);
    EXPECT_EQ (engine->prevPlayPos, 5000.0f);
    EXPECT_LE (std::abs (engine->playPos - 5000.0f), 2500.0f);   // at most a quarter of the donor

    for (int k = 0; k < 512; ++k)
    {
        const float oldWeight = (float) (512 - k) / 512.0f;
        const float expected = engine->playPos * (1.0f - oldWeight) + engine->prevPlayPos * oldWeight;
        ASSERT_NEAR (engine->phraseSample (0), expected, 1.0e-2f) << "sample " << k;
        if (k == 0)
            ASSERT_EQ (engine->phraseSample (0), 5000.0f);   // the old head alone
        engine->advancePhrase();
    }

    EXPECT_EQ (engine->crossfadeRemaining, 0);
    EXPECT_FLOAT_EQ (engine->phraseSample (0), engine->playPos);
}

TEST (PhraseLoop, NoJumpWithoutScatterOrWithATinyDonor)
{
    struct Case { int length; float scatter; };
    for (const auto& c : { Case { 10000, 0.0f }, Case { 3, 1.0f }, Case { 7, 0.5f } })
    {
        auto engine = makeEngineWithIndexDonor (c.length);
        engine->scatterNow = c.scatter;
        engine->playPos = 1.0f;
        engine->scatterJump();
        EXPECT_EQ (engine->playPos, 1.0f);
        EXPECT_EQ (engine->crossfadeRemaining, 0);
    }
}

//==============================================================================
TEST (Voices, PitchAndReverseSetTheReadSpeed)
{
    struct Case { float semitones; bool reverse; float expectedStep; };
    for (const auto& c : { Case { 0.0f, false, 1.0f }, Case { 12.0f, false, 2.0f },
                           Case { -12.0f, false, 0.5f }, Case { 12.0f, true, -2.0f } })
    {
        SCOPED_TRACE (c.semitones);
        auto engine = makeEngineWithIndexDonor (4096);
        engine->donorReadPos = 500;
        engine->reverse = c.reverse;
        engine->triggerMidiNoteOn (60, c.semitones, 1.0f);

        float gains[8];
        for (int i = 0; i < 10; ++i)
        {
            engine->nextVoiceGains (gains);
            engine->advanceVoices (gains);
        }

        EXPECT_NEAR (engine->voices[0].position, 500.0f + 10.0f * c.expectedStep, 1.0e-3f);
    }
}

TEST (Voices, NoteOnStartsAVoiceAndEngagesTheFreeze)
{
    auto engine = makeEngineWithIndexDonor (4096);
    engine->donorReadPos = 1024;
    engine->playPos = 7.0f;
    std::fill (engine->donorPrevPhase.begin(), engine->donorPrevPhase.end(), 0.75f);

    engine->triggerMidiNoteOn (64, 4.0f, 1.5f);

    const auto& voice = engine->voices[0];
    EXPECT_TRUE (voice.active);
    EXPECT_EQ (voice.midiNote, 64);
    EXPECT_FLOAT_EQ (voice.pitchRatio, std::pow (2.0f, 4.0f / 12.0f));
    EXPECT_EQ (voice.position, 1024.0f);
    EXPECT_EQ (voice.velocity, 1.0f);
    EXPECT_TRUE (engine->engaged);
    EXPECT_EQ (engine->playPos, 1024.0f);
    EXPECT_EQ (engine->synthPhase[500], 0.75f);

    // The gain is the envelope times the velocity; the sum reads every voice.
    engine->triggerMidiNoteOn (67, 0.0f, 0.5f);
    float gains[8];
    const float largest = engine->nextVoiceGains (gains);
    EXPECT_GT (gains[0], 0.0f);
    EXPECT_NEAR (gains[1], gains[0] * 0.5f, 1.0e-6f);
    EXPECT_EQ (largest, gains[0]);
    EXPECT_NEAR (engine->voiceSample (0, gains), (gains[0] + gains[1]) * 1024.0f, 1.0e-3f);
}

TEST (Voices, NoteOnWithoutAReadyDonorIsDropped)
{
    SpectralEngine engine;
    engine.triggerMidiNoteOn (60, 0.0f, 1.0f);
    EXPECT_FALSE (engine.voices[0].active);
    EXPECT_FALSE (engine.engaged);
}

TEST (Voices, ReleasedVoiceFreesItselfWhenItsEnvelopeEnds)
{
    auto engine = makeEngineWithIndexDonor (4096);
    engine->adsrParams = { 0.001f, 0.001f, 1.0f, 0.001f };
    engine->triggerMidiNoteOn (60, 0.0f, 1.0f);

    float gains[8];
    for (int i = 0; i < 200; ++i)
        engine->nextVoiceGains (gains);

    engine->releaseMidiNote (60);
    EXPECT_EQ (engine->voices[0].midiNote, -1);
    EXPECT_TRUE (engine->voices[0].active);

    int samples = 0;
    while (engine->voices[0].active && samples < 1000)
    {
        engine->nextVoiceGains (gains);
        ++samples;
    }

    EXPECT_FALSE (engine->voices[0].active);
    EXPECT_EQ (gains[0], 0.0f);
    EXPECT_NEAR (samples, 44, 2);   // 1 ms at 44100 Hz

    // A silent voice keeps its place.
    const float position = engine->voices[0].position;
    engine->advanceVoices (gains);
    EXPECT_EQ (engine->voices[0].position, position);
}

//==============================================================================
TEST (Grains, SpawnEvery256SamplesAtFullGrain)
{
    auto engine = makeEngineWithConstantDonor (1.0f);
    engine->grainNow = 1.0f;
    engine->scatterNow = 0.0f;
    juce::AudioBuffer<float> buffer (2, 4096);
    buffer.clear();

    // The first grain is due at the 256th sample processed, across block edges.
    engine->processGrains (buffer, 2, 100);
    engine->processGrains (buffer, 2, 155);
    EXPECT_EQ (countActiveGrains (*engine), 0);
    engine->processGrains (buffer, 2, 1);
    EXPECT_EQ (countActiveGrains (*engine), 1);

    for (int grain = 2; grain <= 8; ++grain)
    {
        engine->processGrains (buffer, 2, 255);
        EXPECT_EQ (countActiveGrains (*engine), grain - 1);
        engine->processGrains (buffer, 2, 1);
        EXPECT_EQ (countActiveGrains (*engine), grain);
    }

    // From here one grain ends as the next starts: eight overlap.
    for (int block = 0; block < 20; ++block)
    {
        engine->processGrains (buffer, 2, 256);
        EXPECT_EQ (countActiveGrains (*engine), 8);
    }
}

TEST (Grains, SlowestGrainRateSpawnsEvery4096Samples)
{
    auto engine = makeEngineWithConstantDonor (1.0f);
    engine->grainNow = 0.0f;   // interval 3840 + 255
    juce::AudioBuffer<float> buffer (1, 4096);
    engine->processGrains (buffer, 1, 4095);
    EXPECT_EQ (countActiveGrains (*engine), 0);
    engine->processGrains (buffer, 1, 1);
    EXPECT_EQ (countActiveGrains (*engine), 1);
}

TEST (Grains, ReadForwardsUnderAHannWeightWhateverPitchAndReverse)
{
    auto engine = makeEngineWithIndexDonor (10000);
    engine->grainNow = 1.0f;
    engine->scatterNow = 0.0f;
    engine->reverse = true;
    engine->pitchNow = 12.0f;
    engine->donorReadPos = 3000;

    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    engine->processGrains (buffer, 2, 512);

    // Grain 0 starts at sample 255 from the analysis position.
    for (int k : { 0, 1, 100, 256 })
    {
        const float weight = 0.5f * (1.0f - std::cos (juce::MathConstants<float>::twoPi * (float) k / 2047.0f));
        const float expected = (3000.0f + (float) k) * weight * 0.2f;
        EXPECT_NEAR (buffer.getSample (0, 255 + k), expected, 1.0e-3f) << k;
        EXPECT_NEAR (buffer.getSample (1, 255 + k), -expected, 1.0e-3f) << k;
    }
    EXPECT_EQ (buffer.getSample (0, 254), 0.0f);
}

TEST (Grains, StartAroundThePhraseHeadWhileThePhraseLoopIsOn)
{
    auto engine = makeEngineWithIndexDonor (10000);
    engine->grainNow = 1.0f;
    engine->scatterNow = 0.0f;
    engine->phraseEngaged = true;
    engine->playPos = 7123.9f;
    engine->donorReadPos = 10;

    juce::AudioBuffer<float> buffer (1, 256);
    engine->processGrains (buffer, 1, 256);
    EXPECT_EQ (engine->grains[0].position, 7124);   // started at 7123, moved one sample
}

//==============================================================================
TEST (PathSwitching, EngageRampsOver15msAndResetsTheHead)
{
    auto engine = makeEngineWithIndexDonor (10000);
    engine->engageSmoother.reset (44100.0, 0.015);
    engine->phraseSmoother.reset (44100.0, 0.015);
    engine->donorReadPos = 4321;
    engine->playPos = 1.0f;

    engine->setEngage (true);
    EXPECT_TRUE (engine->engaged);
    EXPECT_EQ (engine->playPos, 4321.0f);
    EXPECT_EQ (engine->engageSmoother.getTargetValue(), 1.0f);
    engine->engageSmoother.skip (660);
    EXPECT_TRUE (engine->engageSmoother.isSmoothing());
    engine->engageSmoother.skip (1);
    EXPECT_FALSE (engine->engageSmoother.isSmoothing());

    engine->playPos = 2.0f;
    engine->setEngage (true);   // no change: the head stays
    EXPECT_EQ (engine->playPos, 2.0f);

    engine->crossfadeRemaining = 100;
    engine->setPhraseEngage (true);
    EXPECT_EQ (engine->playPos, 4321.0f);
    EXPECT_EQ (engine->crossfadeRemaining, 0);
    EXPECT_EQ (engine->phraseSmoother.getTargetValue(), 1.0f);
}

TEST (PathSwitching, EffectEnvelopeOpensWithTheFirstPathAndClosesWithTheLast)
{
    struct Case { bool freezeFirst; bool freezeLast; };
    for (const auto& c : { Case { true, true }, Case { true, false }, Case { false, true }, Case { false, false } })
    {
        SCOPED_TRACE (juce::String (c.freezeFirst ? "freeze first" : "phrase first")
                      + (c.freezeLast ? ", freeze last" : ", phrase last"));
        auto engine = makeEngineWithIndexDonor (10000);
        engine->effectAdsrEnabled = true;
        engine->adsrParams = { 0.001f, 0.001f, 1.0f, 0.001f };

        const auto setPath = [&] (bool freeze, bool on)
        {
            if (freeze)
                engine->setEngage (on);
            else
                engine->setPhraseEngage (on);
        };

        setPath (c.freezeFirst, true);
        EXPECT_TRUE (engine->effectAdsrGate);
        EXPECT_TRUE (engine->effectEnvelope.isActive());
        setPath (! c.freezeFirst, true);

        for (int i = 0; i < 500; ++i)
            engine->effectEnvelope.getNextSample();
        EXPECT_NEAR (peekEnvelope (engine->effectEnvelope), 1.0f, 1.0e-6f);

        setPath (! c.freezeLast, false);
        EXPECT_TRUE (engine->effectAdsrGate);
        EXPECT_NEAR (peekEnvelope (engine->effectEnvelope), 1.0f, 1.0e-6f);

        setPath (c.freezeLast, false);
        EXPECT_FALSE (engine->effectAdsrGate);
        for (int i = 0; i < 100; ++i)
            engine->effectEnvelope.getNextSample();
        EXPECT_FALSE (engine->effectEnvelope.isActive());
    }
}

TEST (PathSwitching, EnvelopeEnabledWhilePathIsOnStaysIdle)
{
    auto engine = makeEngineWithIndexDonor (10000);
    engine->setEngage (true);
    engine->effectAdsrEnabled = true;
    engine->setEngage (true);
    EXPECT_FALSE (engine->effectAdsrGate);
    EXPECT_FALSE (engine->effectEnvelope.isActive());

    // The envelope never gates in MIDI mode.
    engine->setEngage (false);
    engine->midiModeActive = true;
    engine->setEngage (true);
    engine->setPhraseEngage (true);
    EXPECT_FALSE (engine->effectAdsrGate);
    EXPECT_FALSE (engine->effectEnvelope.isActive());
}

TEST (PathSwitching, PhraseLoopOffEmptiesItsFormantState)
{
    auto engine = makeEngineWithIndexDonor (10000);
    engine->setPhraseEngage (true);

    for (auto& channel : engine->channels)
    {
        std::fill (channel.phraseRing.begin(), channel.phraseRing.end(), 1.0f);
        std::fill (channel.phraseAccum.begin(), channel.phraseAccum.end(), 1.0f);
        std::fill (channel.phraseOutFifo.begin(), channel.phraseOutFifo.end(), 1.0f);
        channel.phraseWritePos = 17;
        channel.phraseOutReadPos = 3;
    }

    engine->setPhraseEngage (false);

    for (const auto& channel : engine->channels)
    {
        for (const auto* samples : { &channel.phraseRing, &channel.phraseAccum, &channel.phraseOutFifo })
            EXPECT_TRUE (std::all_of (samples->begin(), samples->end(), [] (float x) { return x == 0.0f; }));
        EXPECT_EQ (channel.phraseWritePos, 0);
        EXPECT_EQ (channel.phraseOutReadPos, 512);
    }
}

TEST (Playhead, PublishedAsAFractionOnlyWithAReadyDonor)
{
    auto engine = makeEngineWithIndexDonor (10000);
    engine->playPos = 2500.0f;
    engine->publishPlayhead();
    EXPECT_FLOAT_EQ (engine->playheadFraction, 0.25f);

    engine->clearLiveDonor();
    engine->playPos = 10.0f;
    engine->publishPlayhead();
    EXPECT_FLOAT_EQ (engine->playheadFraction, 0.25f);
}
