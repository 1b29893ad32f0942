/*
 * Tests VoiceBank and VoiceEnvelope against worked numbers and against juce::ADSR. Per sample,
 * nextVoiceGains gives each voice its envelope level times velocity, voiceSample sums gain times
 * donor sample at every head for one channel, and advanceVoices moves each sounding head by its
 * pitch ratio, negated in reverse. renderVoices does all three for a whole run, and the last test
 * holds it to that per-sample loop bit for bit, including positions and activity. Envelope levels
 * must equal the framework's exactly.
 */
#include "processor/engine/DonorStore.h"
#include "processor/engine/PlaybackMath.h"
#include "processor/engine/VoiceBank.h"

#include "IndexDonor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
    using testing_support::makeIndexDonor;

    // Stages of 0.1 s at full sustain, so a voice using it stays in its attack through every test
    // here (the longest runs about 1544 samples).
    const juce::ADSR::Parameters slowEnvelope { 0.1f, 0.1f, 1.0f, 0.1f };
    // 1 ms per stage is about 44 samples at 44100 Hz, so attack and decay are over within 88
    // samples.
    const juce::ADSR::Parameters shortEnvelope { 0.001f, 0.001f, 1.0f, 0.001f };
}

TEST (Voices, PitchAndReverseSetTheReadSpeed)
{
    // expectedStep is 2^(semitones/12) per sample, negated when reversed; e.g. +12 reversed gives
    // -2, so ten samples from 500 land at 480, well inside the 4096-sample donor, so no wrap
    // enters the result.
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
            // Gains are taken before each advance, in the same order the audio path uses, since
            // advanceVoices is handed them.
            bank.nextVoiceGains (gains);
            bank.advanceVoices (gains, 4096, c.reverse);
        }

        EXPECT_NEAR (bank.getVoice (0).position, 500.0f + 10.0f * c.expectedStep, 1.0e-3f);
    }
}

TEST (Voices, GainIsTheEnvelopeTimesTheVelocityAndTheSumReadsEveryVoice)
{
    // The expected sum below treats the donor sample at position 1024 as 1024.
    const auto donor = makeIndexDonor (4096);
    VoiceBank bank;
    bank.prepare (44100.0);
    // 1.5 is passed to show the velocity clamp; the ratio for +4 semitones is 2^(4/12), about
    // 1.26.
    bank.startVoice (64, PlaybackMath::ratioForSemitones (4.0f), 1024.0f, 1.5f, slowEnvelope);

    const auto& voice = bank.getVoice (0);
    EXPECT_TRUE (voice.active);
    EXPECT_EQ (voice.midiNote, 64);
    EXPECT_FLOAT_EQ (voice.pitchRatio, std::pow (2.0f, 4.0f / 12.0f));
    EXPECT_EQ (voice.position, 1024.0f);
    EXPECT_EQ (voice.velocity, 1.0f);   // limited to 0..1

    bank.startVoice (67, 1.0f, 1024.0f, 0.5f, slowEnvelope);
    float gains[VoiceBank::numVoices];
    // Both voices share an envelope and start together, so their gains differ only by velocity
    // (1.0 against 0.5) and the largest is voice 0's.
    const float largest = bank.nextVoiceGains (gains);
    EXPECT_GT (gains[0], 0.0f);
    EXPECT_NEAR (gains[1], gains[0] * 0.5f, 1.0e-6f);
    EXPECT_EQ (largest, gains[0]);
    // Both heads sit at 1024, so the sum for channel 0 is (g0 + g1) * 1024.
    EXPECT_NEAR (bank.voiceSample (*donor, 0, gains), (gains[0] + gains[1]) * 1024.0f, 1.0e-3f);
}

TEST (Voices, ReleasedVoiceFreesItselfWhenItsEnvelopeEnds)
{
    VoiceBank bank;
    bank.prepare (44100.0);
    bank.startVoice (60, 1.0f, 0.0f, 1.0f, shortEnvelope);

    float gains[VoiceBank::numVoices];
    // 200 samples run past the 88 of attack and decay, so the release starts from sustain.
    for (int i = 0; i < 200; ++i)
        bank.nextVoiceGains (gains);

    // Releasing clears the note number at once but leaves the voice active while its release runs.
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
    // 0.001 s * 44100 Hz = 44.1 samples; the tolerance allows for where the last step falls.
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

    // With no voice free, the new note takes voice 0 and the others keep their notes, e.g. voice 1
    // still holds 61.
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

TEST (Voices, EnvelopeStepsAsTheFrameworkEnvelopeDoesSampleForSample)
{
    using Params = juce::ADSR::Parameters;
    // An event applied to both envelopes before the sample at index at; steps sharing an index run
    // in listed order.
    struct Step { int at; enum { noteOn, noteOff, reset, newParams, newRate } what; };
    struct Case { Params first, second; double rate; std::vector<Step> steps; };

    const std::vector<Case> cases {
        { { 0.01f, 0.02f, 0.5f, 0.03f }, {}, 44100.0, { { 0, Step::noteOn }, { 2000, Step::noteOff } } },
        { { 0.0f, 0.0f, 0.7f, 0.0f }, {}, 48000.0, { { 0, Step::noteOn }, { 100, Step::noteOff } } },
        { { 0.0f, 0.01f, 0.0f, 0.01f }, {}, 44100.0, { { 0, Step::noteOn }, { 900, Step::noteOff } } },
        { { 0.02f, 0.0f, 0.6f, 0.02f }, {}, 96000.0, { { 0, Step::noteOn }, { 700, Step::noteOff } } },
        { { 0.05f, 0.05f, 1.0f, 0.01f }, {}, 44100.0, { { 0, Step::noteOn }, { 300, Step::noteOff } } },   // off mid-attack
        { { 0.01f, 0.01f, 0.3f, 0.02f }, {}, 44100.0,
          { { 0, Step::noteOn }, { 500, Step::noteOff }, { 600, Step::reset }, { 610, Step::noteOn } } },
        { { 0.01f, 0.03f, 0.4f, 0.05f }, { 0.0f, 0.0f, 0.9f, 0.0f }, 44100.0,   // settings changed mid-note
          { { 0, Step::noteOn }, { 200, Step::newParams }, { 900, Step::noteOff } } },
        { { 0.01f, 0.03f, 0.4f, 0.05f }, { 0.02f, 0.01f, 0.2f, 0.0f }, 44100.0,
          { { 0, Step::noteOn }, { 600, Step::newParams }, { 800, Step::noteOff }, { 1200, Step::newRate },
            { 1200, Step::newParams }, { 1201, Step::noteOn }, { 2500, Step::noteOff } } },
        { { 0.01f, 0.01f, 0.5f, 0.04f }, { 0.01f, 0.01f, 0.5f, -1.0f }, 22050.0,   // release cut while it runs
          { { 0, Step::noteOn }, { 400, Step::noteOff }, { 450, Step::newParams } } },
    };

    // Each case is run sample by sample and in runs of varied lengths, both
    // against the framework's envelope.
    for (size_t i = 0; i < cases.size(); ++i)
    {
        // Runs of 1 to 1000 samples check that fillRun gives the same levels whether a stage
        // boundary falls inside a run or between runs.
        for (const int run : { 1, 7, 128, 1000 })
        {
            SCOPED_TRACE (testing::Message() << "case " << i << ", runs of " << run);
            const auto& c = cases[i];
            juce::ADSR reference;
            VoiceEnvelope envelope;
            reference.setSampleRate (c.rate);
            envelope.setSampleRate (c.rate);
            reference.setParameters (c.first);
            envelope.setParameters (c.first);

            std::vector<float> levels (3000);
            size_t next = 0;
            for (int sample = 0; sample < (int) levels.size();)
            {
                for (; next < c.steps.size() && c.steps[next].at == sample; ++next)
                {
                    switch (c.steps[next].what)
                    {
                        case Step::noteOn:    reference.noteOn(); envelope.noteOn(); break;
                        case Step::noteOff:   reference.noteOff(); envelope.noteOff(); break;
                        case Step::reset:     reference.reset(); envelope.reset(); break;
                        case Step::newParams: reference.setParameters (c.second); envelope.setParameters (c.second); break;
                        case Step::newRate:   reference.setSampleRate (c.rate * 2.0); envelope.setSampleRate (c.rate * 2.0); break;
                    }
                }

                // A run never crosses the next step: with runs of 128 and a step at 100, the first
                // run is 100 samples long.
                const int untilStep = next < c.steps.size() ? c.steps[next].at : (int) levels.size();
                const int count = juce::jmin (run, untilStep - sample);
                envelope.fillRun (levels.data() + sample, count);
                for (int k = sample; k < sample + count; ++k)
                    ASSERT_EQ (levels[(size_t) k], reference.getNextSample()) << "sample " << k;
                // Checked after every run, so an envelope that goes idle before the other is
                // caught where it happens.
                ASSERT_EQ (envelope.isActive(), reference.isActive());
                sample += count;
            }
        }
    }
}

TEST (Voices, ARenderedRunEqualsTheVoicesSampleBySample)
{
    // A short donor, so heads wrap within a run; one note starts outside it, one
    // is released and ends part-way, one plays backwards through the start.
    struct Case { int numChannels; bool reverse; };
    for (const auto& c : { Case { 2, false }, Case { 2, true }, Case { 1, false } })
    {
        SCOPED_TRACE (testing::Message() << c.numChannels << " channels, reverse " << c.reverse);
        // 701 samples is short against starts at 650 and 900 and against 300-sample blocks, so
        // heads wrap inside single runs.
        const auto donor = makeIndexDonor (701);
        VoiceBank rendered, stepped;
        for (auto* bank : { &rendered, &stepped })
        {
            bank->prepare (44100.0);
            bank->startVoice (60, 1.5f, 10.0f, 0.8f, shortEnvelope);
            bank->startVoice (62, 0.7f, 900.0f, 1.0f, slowEnvelope);
            // Zero attack and decay with a 2 ms release: released at block 4, it ends about 88
            // samples later, early in block 6.
            bank->startVoice (64, 2.3f, 650.0f, 0.5f, { 0.0f, 0.0f, 0.6f, 0.002f });
            bank->startVoice (65, 1.0f, 3.5f, 0.0f, slowEnvelope);   // silent: it never moves
        }

        std::vector<float> sums[2], largest;
        std::vector<float> expected[2], expectedLargest;
        for (int block = 0; block < 12; ++block)
        {
            if (block == 4)
            {
                rendered.releaseMidiNote (64);
                stepped.releaseMidiNote (64);
            }

            // Runs alternate between 300 and 37 + block samples (38, 39, 41, ...), so run ends
            // land at varied donor positions.
            const int count = block % 3 == 0 ? 300 : 37 + block;
            for (int ch = 0; ch < 2; ++ch)
            {
                // Rendered outputs start at -1, so a sample renderVoices did not write shows up as
                // a mismatch.
                sums[ch].assign ((size_t) count, -1.0f);
                expected[ch].assign ((size_t) count, 0.0f);
            }
            largest.assign ((size_t) count, -1.0f);
            expectedLargest.assign ((size_t) count, 0.0f);

            float* out[2] = { sums[0].data(), sums[1].data() };
            rendered.renderVoices (*donor, c.numChannels, out, largest.data(), count, c.reverse);

            // The reference: gains, each channel's sum, then the advance, once per sample.
            float gains[VoiceBank::numVoices];
            for (size_t k = 0; k < (size_t) count; ++k)
            {
                expectedLargest[k] = stepped.nextVoiceGains (gains);
                for (int ch = 0; ch < c.numChannels; ++ch)
                    expected[ch][k] = stepped.voiceSample (*donor, ch, gains);
                stepped.advanceVoices (gains, donor->getLength(), c.reverse);
            }

            for (int ch = 0; ch < c.numChannels; ++ch)
                EXPECT_EQ (sums[ch], expected[ch]) << "block " << block;
            EXPECT_EQ (largest, expectedLargest) << "block " << block;
            for (int v = 0; v < VoiceBank::numVoices; ++v)
            {
                EXPECT_EQ (rendered.getVoice (v).position, stepped.getVoice (v).position);
                EXPECT_EQ (rendered.getVoice (v).active, stepped.getVoice (v).active);
            }
        }

        EXPECT_FALSE (rendered.getVoice (2).active);   // its release ended
    }
}
