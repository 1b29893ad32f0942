#include "IndexDonor.h"
#include "processor/engine/GrainCloud.h"
#include "processor/engine/SpectralKernels.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>

namespace
{
    /** The index donor, or one of constant 1 on channel 0 and silence on channel 1. */
    std::unique_ptr<DonorStore> makeDonor (int length, bool indexed)
    {
        if (indexed)
            return testing_support::makeIndexDonor (length);

        auto store = std::make_unique<DonorStore>();
        juce::AudioBuffer<float> donor (2, length);
        donor.clear();
        juce::FloatVectorOperations::fill (donor.getWritePointer (0), 1.0f, length);
        store->install (donor, length);
        return store;
    }

    struct GrainRig
    {
        explicit GrainRig (bool indexed) : donor (makeDonor (10000, indexed))
        {
            SpectralKernels::makeHannWindow (window.data());
        }

        void run (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples, float amount, int base = 0)
        {
            cloud.processGrains (buffer, numChannels, numSamples, *donor, { amount, 0.0f, base, window.data() });
        }

        std::unique_ptr<DonorStore> donor;
        std::array<float, SpectralConstants::fftSize> window {};
        GrainCloud cloud;
    };
}

TEST (Grains, SpawnEvery256SamplesAtFullGrain)
{
    GrainRig rig (false);
    juce::AudioBuffer<float> buffer (2, 4096);
    buffer.clear();

    // The first grain is due at the 256th sample processed, across block edges.
    rig.run (buffer, 2, 100, 1.0f);
    rig.run (buffer, 2, 155, 1.0f);
    EXPECT_EQ (rig.cloud.countActive(), 0);
    rig.run (buffer, 2, 1, 1.0f);
    EXPECT_EQ (rig.cloud.countActive(), 1);

    for (int grain = 2; grain <= 8; ++grain)
    {
        rig.run (buffer, 2, 255, 1.0f);
        EXPECT_EQ (rig.cloud.countActive(), grain - 1);
        rig.run (buffer, 2, 1, 1.0f);
        EXPECT_EQ (rig.cloud.countActive(), grain);
    }

    // From here one grain ends as the next starts: eight overlap.
    for (int block = 0; block < 20; ++block)
    {
        rig.run (buffer, 2, 256, 1.0f);
        EXPECT_EQ (rig.cloud.countActive(), 8);
    }
}

TEST (Grains, SlowestGrainRateSpawnsEvery4096Samples)
{
    GrainRig rig (false);
    juce::AudioBuffer<float> buffer (1, 4096);
    rig.run (buffer, 1, 4095, 0.0f);   // interval 3840 + 255
    EXPECT_EQ (rig.cloud.countActive(), 0);
    rig.run (buffer, 1, 1, 0.0f);
    EXPECT_EQ (rig.cloud.countActive(), 1);
}

TEST (Grains, ReadForwardsUnderAHannWeightFromTheirBase)
{
    GrainRig rig (true);
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    rig.run (buffer, 2, 512, 1.0f, 3000);

    // Grain 0 starts at sample 255 from the base position.
    for (int k : { 0, 1, 100, 256 })
    {
        const float weight = 0.5f * (1.0f - std::cos (juce::MathConstants<float>::twoPi * (float) k / 2047.0f));
        const float expected = (3000.0f + (float) k) * weight * 0.2f;
        EXPECT_NEAR (buffer.getSample (0, 255 + k), expected, 1.0e-3f) << k;
        EXPECT_NEAR (buffer.getSample (1, 255 + k), -expected, 1.0e-3f) << k;
    }
    EXPECT_EQ (buffer.getSample (0, 254), 0.0f);

    rig.cloud.stopAll();
    EXPECT_EQ (rig.cloud.countActive(), 0);
}

// Blocks of any size must give the same samples, bit for bit: a block of one
// sample sums the grains one sample at a time, a longer one in vectors.
TEST (Grains, BlocksOfAnySizeGiveTheSameSamples)
{
    constexpr int total = 6000;
    const auto dry = [] (int channel, int i) { return 0.01f * (float) ((i * 7 + channel) % 13); };

    for (int channels : { 1, 2 })
    {
        SCOPED_TRACE (channels);
        juce::AudioBuffer<float> sampled (2, total), blocked (2, total);
        for (auto* out : { &sampled, &blocked })
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < total; ++i)
                    out->setSample (c, i, dry (c, i));

        // Grains from near the end of the index donor read across its wrap.
        const auto render = [channels] (juce::AudioBuffer<float>& out, std::initializer_list<int> sizes)
        {
            GrainRig rig (true);
            juce::AudioBuffer<float> block (2, total);
            for (int done = 0; done < total;)
                for (int size : sizes)
                {
                    size = std::min (size, total - done);
                    for (int c = 0; c < 2; ++c)
                        block.copyFrom (c, 0, out, c, done, size);
                    rig.run (block, channels, size, 1.0f, 9000);
                    for (int c = 0; c < 2; ++c)
                        out.copyFrom (c, done, block, c, 0, size);
                    done += size;
                }
        };

        render (sampled, { 1 });
        render (blocked, { 512, 300, 33, 1024, 7 });

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < total; ++i)
                ASSERT_EQ (blocked.getSample (c, i), sampled.getSample (c, i)) << "channel " << c << ", sample " << i;
    }
}
