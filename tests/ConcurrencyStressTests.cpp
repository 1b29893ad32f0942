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
}

// The audio thread runs blocks through every path while the message thread
// restores states, installs preset donors and imports donors through the
// processor's own operations. Run under the sanitizer build, this finds races
// the engine lock should prevent and any memory misuse they cause.
TEST (ConcurrencyStress, BlocksRunCleanWhileTheMessageThreadRewritesTheDonor)
{
    auto processor = makePreparedProcessor (44100.0, 256);
    setParameter (*processor, "engage", 1.0f);
    setParameter (*processor, "phraseEngage", 1.0f);
    setParameter (*processor, "grain", 1.0f);
    setParameter (*processor, "formant", 1.0f);
    setParameter (*processor, "scatter", 1.0f);

    const auto shortDonor = makeDonor (3000, 0.05f);
    const auto longDonor = makeDonor (SpectralEngine::maxDonorSamples, 0.02f);
    const juce::AudioBuffer<float>* const donors[] = { &shortDonor, &longDonor };
    juce::MemoryBlock state;
    processor->getStateInformation (state);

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

    for (int round = 0; round < 150; ++round)
    {
        // State restore.
        processor->setStateInformation (state.getData(), (int) state.getSize());

        // A user preset with audio: the live donor only.
        {
            const juce::ScopedLock lock (processor->engine.engineLock);
            processor->engine.setDonorData (*donors[round % 2], donors[round % 2]->getNumSamples());
            processor->engine.paramsRestored = true;
        }

        // A donor import: live donor, active slot, engage.
        {
            const juce::ScopedLock lock (processor->engine.engineLock);
            auto& engine = processor->engine;
            engine.setDonorData (*donors[(round + 1) % 2], donors[(round + 1) % 2]->getNumSamples());
            engine.copyLiveDonorToSlot (engine.activeSlot);
            engine.slots[(size_t) engine.activeSlot.load()].hasData = engine.donorLength >= SpectralEngine::fftSize;
            if (! engine.midiModeActive)
            {
                engine.setEngage (true);
                processor->engagePoster.triggerAsyncUpdate();
            }
        }

        // The panel: slot buttons, mode and record switches.
        processor->requestedSlot = round % 3;
        setParameter (*processor, "midiMode", (round / 10) % 2 == 1 ? 1.0f : 0.0f);
        setParameter (*processor, "recTrigger", round % 7 == 3 ? 1.0f : 0.0f);
        setParameter (*processor, "reverse", round % 5 == 0 ? 1.0f : 0.0f);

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
