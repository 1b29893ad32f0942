#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace testing_support;

// In a host, which compensates the latency the processor reports, every path
// must come out at that latency: the dry signal, the spectral path and the
// voices that notes start. The program has no host to compensate, so there the
// dry signal and the notes stay immediate.

namespace
{
    constexpr double rate = 44100.0;

    /** A test signal that tells every sample apart; continues across blocks. */
    struct Signal
    {
        float at (juce::int64 t, int channel) const
        {
            return 0.3f * std::sin (0.0123f * (float) t + (float) channel) + 0.1f * std::sin (0.217f * (float) t);
        }

        void fill (juce::AudioBuffer<float>& buffer)
        {
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample (c, i, at (next + i, c));
            next += buffer.getNumSamples();
        }

        juce::int64 next = 0;
    };

    void installDonor (PluginProcessor& processor, const juce::AudioBuffer<float>& donor)
    {
        const juce::ScopedLock lock (processor.engine.getEngineLock());
        processor.engine.setDonorData (donor, donor.getNumSamples());
    }
}

//==============================================================================
class LatencyAlignment : public testing::TestWithParam<int> {};

TEST_P (LatencyAlignment, EffectOffOutputIsTheInputDelayedByTheReportedLatency)
{
    const int blockSize = GetParam();
    auto processor = makePreparedProcessor (rate, blockSize);
    const int latency = processor->getLatencySamples();
    ASSERT_EQ (latency, 2048);

    Signal signal;
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    juce::int64 t = 0;

    while (t < 3 * latency)
    {
        signal.fill (buffer);
        processor->processBlock (buffer, midi);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
            {
                const auto source = t + i - latency;
                const float expected = source < 0 ? 0.0f : signal.at (source, c);
                ASSERT_EQ (buffer.getSample (c, i), expected) << "channel " << c << " sample " << t + i;
            }

        t += blockSize;
    }
}

TEST_P (LatencyAlignment, SpectralPathLinesUpWithTheDryDelay)
{
    // In MIDI mode with a silent donor, "Morph" at 0.5, full wet and one voice
    // at gain 1, the output is the spectral path alone at a quarter of the
    // input's level: morph weights the input's magnitudes by 0.5 and the mix
    // weights the spectral path by 0.5, and the silent voice and the dry part
    // add nothing. Any misalignment shows as a sample-to-sample difference.
    const int blockSize = GetParam();
    auto processor = makePreparedProcessor (rate, blockSize);
    const int latency = processor->getLatencySamples();

    juce::AudioBuffer<float> silentDonor (2, 8192);
    silentDonor.clear();
    installDonor (*processor, silentDonor);
    setParameter (*processor, "midiMode", 1.0f);
    setParameter (*processor, "morph", 0.5f);
    setParameter (*processor, "formant", 0.0f);
    setParameter (*processor, "drywet", 1.0f);
    setParameter (*processor, "adsrAttack", 0.001f);
    setParameter (*processor, "adsrSustain", 1.0f);
    processor->engine.markParametersRestored();

    Signal signal;
    ReferenceLimiter reference;
    juce::AudioBuffer<float> buffer (2, blockSize), expected (2, blockSize);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127), 0);

    double error = 0.0, level = 0.0;
    juce::int64 t = 0;

    while (t < 12 * latency)
    {
        signal.fill (buffer);
        processor->processBlock (buffer, midi);
        midi.clear();

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
            {
                const auto source = t + i - latency;
                expected.setSample (c, i, source < 0 ? 0.0f : 0.25f * signal.at (source, c));
            }
        reference.process (expected);

        // Measured once the voice's attack and the analysis have settled.
        if (t >= 4 * latency)
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                {
                    error += std::pow (buffer.getSample (c, i) - expected.getSample (c, i), 2.0);
                    level += std::pow (expected.getSample (c, i), 2.0);
                }

        t += blockSize;
    }

    ASSERT_GT (level, 0.0);
    EXPECT_LT (std::sqrt (error / level), 1.0e-3);
}

TEST_P (LatencyAlignment, ANoteStartsItsVoiceTheLatencyAfterItsEvent)
{
    const int blockSize = GetParam();
    auto processor = makePreparedProcessor (rate, blockSize);
    const int latency = processor->getLatencySamples();

    juce::AudioBuffer<float> donor (2, 8192);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (donor.getWritePointer (c), 0.5f, donor.getNumSamples());
    installDonor (*processor, donor);
    setParameter (*processor, "midiMode", 1.0f);

    // Silent input: the first sound is the voice's first sample.
    const juce::int64 noteAt = 3 * blockSize / 2 + 7;
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::int64 t = 0, firstSound = -1;

    while (t < noteAt + latency + 2 * blockSize && firstSound < 0)
    {
        juce::MidiBuffer midi;
        if (noteAt >= t && noteAt < t + blockSize)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), (int) (noteAt - t));

        buffer.clear();
        processor->processBlock (buffer, midi);

        for (int i = 0; i < blockSize && firstSound < 0; ++i)
            if (buffer.getSample (0, i) != 0.0f)
                firstSound = t + i;

        t += blockSize;
    }

    EXPECT_EQ (firstSound, noteAt + latency);
}

INSTANTIATE_TEST_SUITE_P (BlockSizes, LatencyAlignment, testing::Values (512, 509, 64, 4096));

//==============================================================================
TEST (LatencyAlignment, TheProgramKeepsTheDryInputAndTheNotesImmediate)
{
    auto processor = makePreparedProcessor (rate, 512, Timing::program);
    EXPECT_EQ (processor->getLatencySamples(), 2048);

    Signal signal;
    juce::AudioBuffer<float> buffer (2, 512), input (2, 512);
    signal.fill (buffer);
    input.makeCopyOf (buffer);
    juce::MidiBuffer none;
    processor->processBlock (buffer, none);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (buffer.getSample (c, i), input.getSample (c, i));

    juce::AudioBuffer<float> donor (2, 8192);
    donor.clear();
    installDonor (*processor, donor);
    setParameter (*processor, "midiMode", 1.0f);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 300);
    processor->processBlock (buffer, midi);
    EXPECT_TRUE (probe (processor->engine).voices().getVoice (0).active);   // at the start of the block it came in
}

TEST (LatencyAlignment, PreparingAgainForgetsDelayedSoundAndNotes)
{
    auto processor = makePreparedProcessor (rate, 512);
    juce::AudioBuffer<float> donor (2, 8192);
    donor.clear();
    installDonor (*processor, donor);
    setParameter (*processor, "midiMode", 1.0f);

    Signal signal;
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    signal.fill (buffer);
    processor->processBlock (buffer, midi);

    processor->prepareToPlay (rate, 512);
    juce::MidiBuffer none;

    for (int block = 0; block < 8; ++block)
    {
        buffer.clear();
        processor->processBlock (buffer, none);
        ASSERT_EQ (buffer.getMagnitude (0, 512), 0.0f) << "block " << block;
        ASSERT_FALSE (probe (processor->engine).voices().getVoice (0).active);
    }
}
