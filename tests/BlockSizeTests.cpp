#include "ProcessorScenario.h"
#include "SameBits.h"

#include <gtest/gtest.h>

using namespace testing_support;

// The block path works in runs up to the next hop and mixes them a vector at a
// time; a block of one sample mixes one sample at a time. Every path (spectral,
// phrase, grains, voices, the mixes, the limiter) must give the same bits
// whatever the blocks. The grains take the phrase head's place once a block, so
// they are left out here; GrainCloudTests ties their own blocks.
TEST (BlockSizes, TheProcessorGivesTheSameBitsWhateverTheBlocks)
{
    const auto sampleBySample = ProcessorScenario::render ({ 1 }, 0.0f);

    const std::vector<int> blockSizes[] = { { 511 }, { 512 }, { 513 }, { 7, 1000, 64, 2049, 1, 300 } };
    for (const auto& sizes : blockSizes)
    {
        SCOPED_TRACE ("blocks of " + std::to_string (sizes.front()) + (sizes.size() > 1 ? " and others" : ""));
        const auto blocked = ProcessorScenario::render (sizes, 0.0f);

        for (int c = 0; c < 2; ++c)
            EXPECT_EQ (firstDifferentBits (blocked.getReadPointer (c), sampleBySample.getReadPointer (c),
                                           ProcessorScenario::totalSamples), -1) << "channel " << c;
    }
}
