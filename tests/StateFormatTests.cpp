#include "TemporaryHome.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace
{
    /** FNV-1a over the bytes: a fixed state must keep giving the very same file. */
    juce::uint64 fingerprint (const juce::MemoryBlock& block)
    {
        juce::uint64 hash = 14695981039346656037ull;
        for (size_t i = 0; i < block.getSize(); ++i)
        {
            hash ^= (juce::uint8) block[i];
            hash *= 1099511628211ull;
        }
        return hash;
    }

    juce::AudioBuffer<float> rampDonor (int numChannels, int numSamples, float scale)
    {
        juce::AudioBuffer<float> audio (numChannels, numSamples);
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < numSamples; ++i)
                audio.setSample (c, i, scale * (float) ((i * 7 + c * 3) % 101) / 101.0f - 0.5f * scale);
        return audio;
    }

    /** Some parameters off their defaults, slots 0 and 2 filled (mono, stereo),
        slot 1 empty, slot 2 active and the editor resized. */
    void setFixedState (PluginProcessor& processor)
    {
        for (const auto& [id, value] : { std::pair { "morph", 0.3f }, { "grain", 0.65f }, { "pitch", 0.75f }, { "midiMode", 1.0f } })
            processor.apvts.getParameter (id)->setValueNotifyingHost (value);

        auto& engine = processor.engine;
        engine.setActiveSlot (0);
        engine.installDonorInActiveSlot (rampDonor (1, 2500, 0.5f), 2500);
        engine.setActiveSlot (2);
        engine.installDonorInActiveSlot (rampDonor (2, 3001, 0.8f), 3001);

        processor.editorWidth = 700;
        processor.editorHeight = 777;
    }

    class StateFormatTest : public ::testing::Test
    {
    protected:
        TemporaryHome home;
        std::unique_ptr<PluginProcessor> processor = makePreparedProcessor();
    };
}

// Earlier saves must stay readable and hosts compare blobs: a fixed state keeps
// the bytes it was first written as.
TEST_F (StateFormatTest, AFixedStateGivesTheSameBlobAndPresetBytes)
{
    setFixedState (*processor);

    juce::MemoryBlock blob;
    processor->getStateInformation (blob);
    EXPECT_EQ (blob.getSize(), 44895u);
    EXPECT_EQ (fingerprint (blob), 2622402058523528957ull);

    const auto file = home.presetFolder().getChildFile ("Fixed.quillvane");
    ASSERT_TRUE (processor->presetManager.saveUserPresetTo (file));
    juce::MemoryBlock preset;
    ASSERT_TRUE (file.loadFileAsData (preset));
    EXPECT_EQ (preset.getSize(), 24871u);
    EXPECT_EQ (fingerprint (preset), 8544396190899966575ull);
}
