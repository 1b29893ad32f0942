#pragma once

#include "processor/engine/DonorStore.h"

#include <memory>

namespace testing_support
{
    /** Audio that holds its own sample index on channel 0 and the negated index on
        channel 1, so a read position comes back as the value read. */
    inline juce::AudioBuffer<float> makeIndexAudio (int length)
    {
        juce::AudioBuffer<float> audio (2, length);
        for (int i = 0; i < length; ++i)
        {
            audio.setSample (0, i, (float) i);
            audio.setSample (1, i, -(float) i);
        }
        return audio;
    }

    /** A donor store whose live donor is makeIndexAudio (length). */
    inline std::unique_ptr<DonorStore> makeIndexDonor (int length)
    {
        auto store = std::make_unique<DonorStore>();
        store->install (makeIndexAudio (length), length);
        return store;
    }
}
