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
    const int userPresetIndex = presets.numFactory();
    ASSERT_EQ (presets.userPresets.size(), 1);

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
        presets.loadPresetAtIndex (round % 2 == 0 ? userPresetIndex : round % presets.numFactory());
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
