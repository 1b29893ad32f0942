#include "SameBits.h"
#include "processor/engine/FrameTransform.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <vector>

using namespace SpectralConstants;
using testing_support::firstDifferentBits;

// A donor frame read round the end of the donor must be the frame a ring holding
// the same 2048 samples gives, bit for bit: the loop's copy and window against
// the ring's.
TEST (FrameTransform, ALoopedFrameGivesTheBitsOfTheSameSamplesInARing)
{
    struct Case { int length; int start; };
    const Case cases[] = { { 2048, 0 }, { 2048, 1 }, { 3000, 0 }, { 3000, 952 }, { 3000, 953 }, { 3000, 2999 } };

    juce::Random random (9);
    std::vector<float> source (3000);
    for (auto& sample : source)
        sample = 2.0f * random.nextFloat() - 1.0f;

    FrameTransform looped, ringed;
    std::vector<float> ring (fftSize), fromLoop (numBins), fromRing (numBins);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.length) + " samples from " + juce::String (c.start));
        for (int i = 0; i < fftSize; ++i)
            ring[(size_t) ((i + 700) % fftSize)] = source[(size_t) ((c.start + i) % c.length)];   // oldest at 700

        looped.analyseLoop (source.data(), c.length, c.start, fromLoop.data());
        ringed.analyseRing (ring.data(), 700, fromRing.data());
        EXPECT_EQ (firstDifferentBits (fromLoop.data(), fromRing.data(), numBins), -1);
    }
}
