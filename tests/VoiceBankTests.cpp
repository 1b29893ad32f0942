#include "processor/engine/DonorStore.h"
#include "processor/engine/PlaybackMath.h"
#include "processor/engine/VoiceBank.h"

#include "IndexDonor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
    using testing_support::makeIndexDonor;

    const juce::ADSR::Parameters slowEnvelope { 0.1f, 0.1f, 1.0f, 0.1f };
    const juce::ADSR::Parameters shortEnvelope { 0.001f, 0.001f, 1.0f, 0.001f };
}

TEST (Voices, PitchAndReverseSetTheReadSpeed)
{
    struct Case { float semitones; bool reverse; float expectedStep; };
    for (const auto& c : { Case { 0.0f, false, 1.0f }, Case { 12.0f, false, 2.0f },
                           Case { -12.0f, false, 0.5f }, Case { 12.0f, true, -2.0f } })
    {
        SCOPED_TRACE (c.semitones);
        VoiceBank bank;
        bank.prepare (44100.0);
        bank.startVoice (60, PlaybackMath::ratioForSemitones (c.semitones), 500.0f, 1.0f, slowEnvelope);

        float gains[VoiceBank::numVoices];
        for (int i = 0; i < 10; ++i)
        {
            bank.nextVoiceGains (gains);
            bank.advanceVoices (gains, 4096, c.reverse);
        }

        EXPECT_NEAR (bank.getVoice (0).position, 500.0f + 10.0f * c.expectedStep, 1.0e-3f);
    }
}

TEST (Voices, GainIsTheEnvelopeTimesTheVelocityAndTheSumReadsEveryVoice)
{
    const auto donor = makeIndexDonor (4096);
    VoiceBank bank;
    bank.prepare (44100.0);
    bank.startVoice (64, PlaybackMath::ratioForSemitones (4.0f), 1024.0f, 1.5f, slowEnvelope);

    const auto& voice = bank.getVoice (0);
    EXPECT_TRUE (voice.active);
    EXPECT_EQ (voice.midiNote, 64);
    EXPECT_FLOAT_EQ (voice.pitchRatio, std::pow (2.0f, 4.0f / 12.0f));
    EXPECT_EQ (voice.position, 1024.0f);
    EXPECT_EQ (voice.velocity, 1.0f);   // limited to 0..1

    bank.startVoice (67, 1.0f, 1024.0f, 0.5f, slowEnvelope);
    float gains[VoiceBank::numVoices];
    const float largest = bank.nextVoiceGains (gains);
    EXPECT_GT (gains[0], 0.0f);
    EXPECT_NEAR (gains[1], gains[0] * 0.5f, 1.0e-6f);
    EXPECT_EQ (largest, gains[0]);
    EXPECT_NEAR (bank.voiceSample (*donor, 0, gains), (gains[0] + gains[1]) * 1024.0f, 1.0e-3f);
}

TEST (Voices, ReleasedVoiceFreesItselfWhenItsEnvelopeEnds)
{
    VoiceBank bank;
    bank.prepare (44100.0);
    bank.startVoice (60, 1.0f, 0.0f, 1.0f, shortEnvelope);

    float gains[VoiceBank::numVoices];
    for (int i = 0; i < 200; ++i)
        bank.nextVoiceGains (gains);

    bank.releaseMidiNote (60);
    EXPECT_EQ (bank.getVoice (0).midiNote, -1);
    EXPECT_TRUE (bank.getVoice (0).active);

    int samples = 0;
    while (bank.getVoice (0).active && samples < 1000)
    {
        bank.nextVoiceGains (gains);
        ++samples;
    }

    EXPECT_FALSE (bank.getVoice (0).active);
    EXPECT_EQ (gains[0], 0.0f);
    EXPECT_NEAR (samples, 44, 2);   // 1 ms at 44100 Hz

    // A silent voice keeps its place.
    const float position = bank.getVoice (0).position;
    bank.advanceVoices (gains, 4096, false);
    EXPECT_EQ (bank.getVoice (0).position, position);
}

TEST (Voices, TheNinthNoteCutsOffVoiceZeroAndStopAllFreesEveryVoice)
{
    VoiceBank bank;
    bank.prepare (44100.0);
    for (int note = 60; note < 60 + VoiceBank::numVoices; ++note)
        bank.startVoice (note, 1.0f, 0.0f, 1.0f, slowEnvelope);

    bank.startVoice (72, 2.0f, 0.0f, 1.0f, slowEnvelope);
    EXPECT_EQ (bank.getVoice (0).midiNote, 72);
    EXPECT_EQ (bank.getVoice (1).midiNote, 61);
    EXPECT_TRUE (bank.anySounding());

    bank.stopAllVoices();
    EXPECT_FALSE (bank.anySounding());
    for (int v = 0; v < VoiceBank::numVoices; ++v)
    {
        EXPECT_FALSE (bank.getVoice (v).active);
        EXPECT_EQ (bank.getVoice (v).midiNote, -1);
    }
}
