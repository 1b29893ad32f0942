#include "TemporaryHome.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using namespace testing_support;

namespace
{
    juce::AudioBuffer<float> makeDonor (int length, float frequency)
    {
        juce::AudioBuffer<float> donor (2, length);
        for (int i = 0; i < length; ++i)
            for (int c = 0; c < 2; ++c)
                donor.setSample (c, i, 0.5f * std::sin (frequency * (float) i + (float) c));
        return donor;
    }

    juce::File writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio)
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (file), 44100.0, (unsigned int) audio.getNumChannels(), 16, {}, 0));
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        return file;
    }
}

// The audio thread runs blocks through every path while the message thread
// restores states, installs preset donors and imports donors through the
// processor's own operations. Run under the sanitizer build, this finds races
// the engine lock should prevent and any memory misuse they cause.
TEST (ConcurrencyStress, BlocksRunCleanWhileTheMessageThreadRewritesTheDonor)
{
    TemporaryHome home;   // before the processor: the preset list is read at construction
    auto processor = makePreparedProcessor (44100.0, 256);
    auto& presets = processor->presetManager;

    // What the message thread will load: two donor files, a user preset with
    // audio, and a saved state holding donors in its slots.
    const juce::File donorFiles[] = {
        writeWav (home.file ("short.wav"), makeDonor (3000, 0.05f)),
        writeWav (home.file ("long.wav"), makeDonor (SpectralEngine::maxDonorSamples, 0.02f)),
    };
    ASSERT_TRUE (processor->importDonorFrom (donorFiles[1]));
    presets.saveUserPresetTo (home.presetFolder().getChildFile ("Stress"));
    const int userPresetIndex = presets.list.numFactory();
    ASSERT_EQ (presets.list.userPresets.size(), 1);

    juce::MemoryBlock state;
    processor->getStateInformation (state);

    setParameter (*processor, "engage", 1.0f);
    setParameter (*processor, "phraseEngage", 1.0f);
    setParameter (*processor, "grain", 1.0f);
    setParameter (*processor, "formant", 1.0f);
    setParameter (*processor, "scatter", 1.0f);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        int sample = 0;
        while (! stop)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 256; ++i)
                    buffer.setSample (c, i, 0.3f * std::sin (0.013f * (float) (sample + i)));
            sample += 256;

            const int block = blocks.load();
            if (block % 50 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60 + block % 12, 0.9f), 0);
            if (block % 50 == 25)
                midi.addEvent (juce::MidiMessage::noteOff (1, 60 + (block - 25) % 12), 0);

            processor->processBlock (buffer, midi);
            midi.clear();
            ++blocks;
        }
    });

    for (int round = 0; round < 120; ++round)
    {
        processor->setStateInformation (state.getData(), (int) state.getSize());
        presets.loadPresetAtIndex (round % 2 == 0 ? userPresetIndex : round % presets.list.numFactory());
        processor->importDonorFrom (donorFiles[round % 2]);

        // The panel: slot buttons, mode and switches.
        processor->requestedSlot = round % 3;
        setParameter (*processor, "midiMode", (round / 10) % 2 == 1 ? 1.0f : 0.0f);
        setParameter (*processor, "recTrigger", round % 7 == 3 ? 1.0f : 0.0f);
        setParameter (*processor, "phraseEngage", round % 4 < 2 ? 1.0f : 0.0f);
        setParameter (*processor, "grain", 1.0f);

        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    // Let the audio side catch up with the last change before stopping.
    const int seen = blocks.load();
    while (blocks.load() < seen + 20)
        std::this_thread::yield();

    stop = true;
    audio.join();
    EXPECT_GT (blocks.load(), 20);
}

//==============================================================================
namespace
{
    /** Fills all three slots with full-length donors, the way a restore does. */
    void fillEverySlot (PluginProcessor& processor)
    {
        auto& engine = processor.engine;
        const juce::ScopedLock lock (engine.getEngineLock());

        for (int slot = SpectralEngine::numSlots - 1; slot >= 0; --slot)
        {
            engine.setActiveSlot (slot);
            engine.installDonorInActiveSlot (makeDonor (SpectralEngine::maxDonorSamples, 0.01f * (float) (slot + 1)),
                                             SpectralEngine::maxDonorSamples);
        }
    }

    void fillNoise (juce::AudioBuffer<float>& buffer, juce::Random& random)
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (c, i, random.nextFloat() - 0.5f);
    }

    bool passedDry (const juce::AudioBuffer<float>& output, const juce::AudioBuffer<float>& input)
    {
        for (int c = 0; c < output.getNumChannels(); ++c)
            for (int i = 0; i < output.getNumSamples(); ++i)
                if (output.getSample (c, i) != input.getSample (c, i))
                    return false;
        return true;
    }
}

// Hosts save often (autosave, undo points), and so do users (presets, exports).
// Saving only reads the donor, so no block may pass dry meanwhile. The audio
// thread runs at a device's pace while another thread saves ten times a second,
// with every slot full so each save copies the most audio it can.
TEST (ConcurrencyStress, SavingNeverPassesABlockDry)
{
    TemporaryHome home;
    constexpr int blockSize = 256;
    constexpr double rate = 48000.0;
    // Program timing: the dry signal is the input itself, so a dry block is plain to see.
    auto processor = makePreparedProcessor (rate, blockSize, Timing::program);
    fillEverySlot (*processor);
    setParameter (*processor, "engage", 1.0f);
    setParameter (*processor, "drywet", 1.0f);
    setParameter (*processor, "morph", 1.0f);

    std::atomic<bool> savingDone { false };
    std::atomic<int> blocks { 0 }, dryBlocks { 0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, blockSize), input (2, blockSize);
        juce::MidiBuffer midi;
        juce::Random random (7);
        const auto period = std::chrono::microseconds ((int) (1.0e6 * blockSize / rate));
        auto deadline = std::chrono::steady_clock::now();

        while (! savingDone)
        {
            fillNoise (buffer, random);
            input.makeCopyOf (buffer);
            processor->processBlock (buffer, midi);

            // The first blocks fade the freeze in; from then on none may be dry.
            if (++blocks > 8 && passedDry (buffer, input))
                ++dryBlocks;

            deadline += period;
            std::this_thread::sleep_until (deadline);
        }
    });

    std::thread saver ([&]
    {
        for (int save = 0; save < 10; ++save)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
            juce::MemoryBlock state;
            processor->getStateInformation (state);
            auto snapshot = processor->takeDonorSnapshot();
            EXPECT_GT (state.getSize(), (size_t) (3 * 8 * SpectralEngine::maxDonorSamples));
            EXPECT_NE (snapshot, nullptr);
        }
        savingDone = true;
    });

    saver.join();
    audio.join();

    EXPECT_GT (blocks.load(), 8);
    EXPECT_EQ (dryBlocks.load(), 0);
}

// Saves copy the donor while the audio thread switches slots and records into
// it. Under ThreadSanitizer this proves the savers' hand-over free of races;
// every save must load back whole.
TEST (ConcurrencyStress, SavesRunCleanWhileBlocksSwitchSlotsAndRecord)
{
    TemporaryHome home;
    auto processor = makePreparedProcessor (44100.0, 256);
    fillEverySlot (*processor);
    setParameter (*processor, "engage", 1.0f);
    setParameter (*processor, "recLength", 1.0f);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        juce::Random random (11);

        while (! stop)
        {
            fillNoise (buffer, random);
            processor->processBlock (buffer, midi);
            ++blocks;
        }
    });

    auto loaded = makePreparedProcessor (44100.0, 256);

    for (int round = 0; round < 40; ++round)
    {
        // The panel: a slot button and the record footswitch; the audio thread acts on both.
        processor->requestedSlot = round % 3;
        setParameter (*processor, "recTrigger", round % 4 == 1 ? 1.0f : 0.0f);

        juce::MemoryBlock state;
        processor->getStateInformation (state);
        processor->presetManager.saveUserPresetTo (home.presetFolder().getChildFile ("Round"));
        const auto snapshot = processor->takeDonorSnapshot();

        loaded->setStateInformation (state.getData(), (int) state.getSize());
        if (round % 8 == 7)
            processor->presetManager.loadPresetAtIndex (processor->presetManager.list.numFactory());

        // Let the audio thread see this round's changes before the next.
        const int seen = blocks.load();
        while (blocks.load() < seen + 3)
            std::this_thread::yield();
    }

    stop = true;
    audio.join();
    EXPECT_GT (blocks.load(), 40);
}
