/*
 * Feeds the processor one block of non-finite, huge or denormal samples on each of four engine
 * paths and checks that nothing of it survives. The parameterised test warms a processor up on a
 * sine for eight blocks, sends the bad block, checks that block is finite, then plays one second
 * of clean sine and asks that the last block be finite, within ±4 and moving. A second test
 * records through a bad block and checks the recorded donor, that a saved state restores it sample
 * for sample, and that the automatic engage then sounds.
 */
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using namespace testing_support;

// A host or a broken instrument can hand over a block of NaN, infinities or
// absurd values. None of it may outlive its block: not in the output, not in
// the donor, not in a saved state.

namespace
{
    constexpr double rate = 44100.0;

    // The order of each enum must match its names table below, which is indexed by the enum's
    // value.
    enum class Fault { nan, plusInfinity, minusInfinity, huge, enormous, denormals };
    enum class Path { freeze, phraseLoop, midiVoices, grainsWithEffectOff };

    float faultValue (Fault fault)
    {
        switch (fault)
        {
            case Fault::nan:            return std::numeric_limits<float>::quiet_NaN();
            case Fault::plusInfinity:   return std::numeric_limits<float>::infinity();
            case Fault::minusInfinity:  return -std::numeric_limits<float>::infinity();
            case Fault::huge:           return 1.0e17f;
            case Fault::enormous:       return 1.0e30f;
            case Fault::denormals:      return 1.0e-40f;
        }
        // Reached only by a value outside the enum; keeps every path returning.
        return 0.0f;
    }

    const char* name (Fault fault)
    {
        const char* names[] = { "NaN", "+Inf", "-Inf", "1e17", "1e30", "denormals" };
        return names[(int) fault];
    }

    const char* name (Path path)
    {
        const char* names[] = { "freeze", "phrase loop", "MIDI voices", "grains with the effect off" };
        return names[(int) path];
    }

    /** A clean sine that continues across blocks. */
    struct Sine
    {
        void fill (juce::AudioBuffer<float>& buffer)
        {
            for (int i = 0; i < buffer.getNumSamples(); ++i, ++sample)
                for (int c = 0; c < buffer.getNumChannels(); ++c)
                    buffer.setSample (c, i, 0.4f * std::sin (0.0314f * (float) sample + (float) c));
        }

        juce::int64 sample = 0;
    };

    /** Every sample of the first channel is the fault, and one of the second. */
    void fillWithFault (juce::AudioBuffer<float>& buffer, Fault fault)
    {
        const float value = faultValue (fault);
        juce::FloatVectorOperations::fill (buffer.getWritePointer (0), value, buffer.getNumSamples());
        // The first channel is bad throughout and the second carries one bad sample mid-block:
        // sample 256 of 512, or 254 of 509.
        buffer.setSample (1, buffer.getNumSamples() / 2, value);
    }

    std::unique_ptr<PluginProcessor> makeProcessorOnPath (Path path, int blockSize)
    {
        auto processor = makePreparedProcessor (rate, blockSize);

        // One second of stereo sine as the donor, so each path has material to play from the
        // start.
        juce::AudioBuffer<float> donor (2, 44100);
        for (int i = 0; i < donor.getNumSamples(); ++i)
            for (int c = 0; c < 2; ++c)
                donor.setSample (c, i, 0.5f * std::sin (0.05f * (float) i + (float) c));
        {
            const juce::ScopedLock lock (processor->engine.getEngineLock());
            processor->engine.setDonorData (donor, donor.getNumSamples());
        }

        // Each path is switched on by one parameter; grainsWithEffectOff sets only grain and
        // leaves engage off.
        switch (path)
        {
            case Path::freeze:              setParameter (*processor, "engage", 1.0f); break;
            case Path::phraseLoop:          setParameter (*processor, "phraseEngage", 1.0f); break;
            case Path::midiVoices:          setParameter (*processor, "midiMode", 1.0f); break;
            case Path::grainsWithEffectOff: setParameter (*processor, "grain", 0.7f); break;
        }

        return processor;
    }

    juce::MidiBuffer heldNote (Path path)
    {
        juce::MidiBuffer midi;
        // Only MIDI voices needs a note; the test sends it in its first warm-up block only, and it
        // stays held.
        if (path == Path::midiVoices)
            midi.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100), 0);
        return midi;
    }

    /** Finite, within +-4 on every sample, and moving in each channel. */
    void expectSaneOutput (const juce::AudioBuffer<float>& buffer)
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
        {
            float lowest = buffer.getSample (c, 0), highest = lowest;

            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                const float x = buffer.getSample (c, i);
                ASSERT_TRUE (std::isfinite (x)) << "channel " << c << " sample " << i;
                ASSERT_LE (std::abs (x), 4.0f) << "channel " << c << " sample " << i;
                lowest = juce::jmin (lowest, x);
                highest = juce::jmax (highest, x);
            }

            // A spread above 1e-3 shows the effect still sounds instead of sitting at a constant
            // level such as silence or DC.
            EXPECT_GT (highest - lowest, 1.0e-3f) << "channel " << c << " is constant";
        }
    }
}

//==============================================================================
struct BadInputCase
{
    Fault fault;
    Path path;
    int blockSize;
};

class BadInput : public testing::TestWithParam<BadInputCase> {};

TEST_P (BadInput, OneBadBlockLeavesTheEffectSoundingAsBeforeASecondLater)
{
    const auto [fault, path, blockSize] = GetParam();
    SCOPED_TRACE (std::string (name (fault)) + " on " + name (path) + ", blocks of " + std::to_string (blockSize));

    auto processor = makeProcessorOnPath (path, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    Sine sine;

    for (int block = 0; block < 8; ++block)
    {
        sine.fill (buffer);
        auto midi = block == 0 ? heldNote (path) : juce::MidiBuffer();
        processor->processBlock (buffer, midi);
    }

    fillWithFault (buffer, fault);
    juce::MidiBuffer none;
    processor->processBlock (buffer, none);

    // The block carrying the bad samples must itself come out finite, before any recovery time.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (c, i))) << "the bad block itself, channel " << c << " sample " << i;

    // One second at 44100 Hz: 87 blocks for either size, since 86 × 512 = 44032 and 86 × 509 =
    // 43774 both fall short of 44100.
    for (int done = 0; done < (int) rate; done += blockSize)
    {
        sine.fill (buffer);
        processor->processBlock (buffer, none);
    }

    expectSaneOutput (buffer);
}

std::vector<BadInputCase> allBadInputCases()
{
    std::vector<BadInputCase> cases;
    // 6 faults × 4 paths × 2 block sizes gives 48 cases; 509 is not a power of two, so block edges
    // fall at other places than with 512.
    for (auto fault : { Fault::nan, Fault::plusInfinity, Fault::minusInfinity, Fault::huge, Fault::enormous, Fault::denormals })
        for (auto path : { Path::freeze, Path::phraseLoop, Path::midiVoices, Path::grainsWithEffectOff })
            for (int blockSize : { 512, 509 })
                cases.push_back ({ fault, path, blockSize });
    return cases;
}

INSTANTIATE_TEST_SUITE_P (FaultsPathsAndBlocks, BadInput, testing::ValuesIn (allBadInputCases()));

//==============================================================================
TEST (BadInput, ARecordingKeepsOnlySamplesAStoredStateCanHold)
{
    for (auto fault : { Fault::nan, Fault::plusInfinity, Fault::minusInfinity, Fault::huge, Fault::enormous })
    {
        SCOPED_TRACE (name (fault));
        auto processor = makePreparedProcessor (rate, 512);
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer none;
        Sine sine;

        // Twelve blocks are recorded with the bad one at block 5; the donor must still hold 12 ×
        // 512 = 6144 samples, so the bad block is kept in cleaned form, not dropped.
        setParameter (*processor, "recTrigger", 1.0f);
        for (int block = 0; block < 12; ++block)
        {
            sine.fill (buffer);
            if (block == 5)
                fillWithFault (buffer, fault);
            processor->processBlock (buffer, none);
        }
        setParameter (*processor, "recTrigger", 0.0f);
        processor->processBlock (buffer, none);

        const auto& engine = processor->engine;
        const int length = engine.getDonor().getValidSamples();
        ASSERT_EQ (length, 12 * 512);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < length; ++i)
            {
                const float x = engine.getDonor().getBuffer().getSample (c, i);
                // Finite and within 1e4: the 1e17 and 1e30 values must not be stored as they came.
                ASSERT_TRUE (std::isfinite (x) && std::abs (x) <= 1.0e4f) << "channel " << c << " sample " << i;
            }

        // What was saved comes back unchanged.
        juce::MemoryBlock state;
        processor->getStateInformation (state);
        auto restored = makePreparedProcessor (rate, 512);
        // The restored processor must give back each sample exactly, so the saved state carries
        // the donor unchanged.
        restored->setStateInformation (state.getData(), (int) state.getSize());
        ASSERT_EQ ((int) restored->engine.getDonor().getValidSamples(), length);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < length; ++i)
                ASSERT_EQ (restored->engine.getDonor().getBuffer().getSample (c, i), engine.getDonor().getBuffer().getSample (c, i));

        // The automatic engage plays the recording; the effect sounds, not DC.
        processor->engagePoster.handleUpdateNowIfNeeded();
        for (int done = 0; done < (int) rate; done += 512)
        {
            sine.fill (buffer);
            processor->processBlock (buffer, none);
        }
        EXPECT_TRUE (probe (processor->engine).switches().isEngaged());
        expectSaneOutput (buffer);
    }
}
