#include "SameBits.h"
#include "processor/SampleGuard.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using testing_support::firstDifferentBits;

namespace
{
    /** The guard's plain form, one value at a time. */
    float guardOne (float value)
    {
        if (! std::isfinite (value))
            return 0.0f;
        return std::clamp (value, -SampleGuard::maxMagnitude, SampleGuard::maxMagnitude);
    }
}

// The guard works a vector at a time with a scalar tail; every run length and
// alignment must give what the plain form gives, and nothing past the run changes.
TEST (SampleGuard, RunsOfAnyLengthGiveThePlainFormsBits)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float awkward[] = { std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
                              inf, -inf, std::numeric_limits<float>::max(), -1.0e4f, 1.0e4f,
                              std::nextafter (1.0e4f, 2.0e4f), -std::nextafter (1.0e4f, 2.0e4f), -0.0f, 0.0f,
                              1.0e-42f, -1.0e-42f };

    for (const int count : { 1, 7, 511, 512, 513 })
        for (const int offset : { 0, 1, 3 })
        {
            SCOPED_TRACE (juce::String (count) + " samples from " + juce::String (offset));
            juce::Random random (count * 4 + offset);
            std::vector<float> samples ((size_t) (offset + count + 4));
            for (size_t i = 0; i < samples.size(); ++i)
                samples[i] = i % 5 == 0 ? awkward[random.nextInt ((int) std::size (awkward))]
                                        : 3.0e4f * (2.0f * random.nextFloat() - 1.0f);
            samples[(size_t) (offset + count - 1)] = std::numeric_limits<float>::quiet_NaN();   // in the tail

            auto expected = samples;
            for (int i = offset; i < offset + count; ++i)
                expected[(size_t) i] = guardOne (samples[(size_t) i]);

            SampleGuard::sanitise (samples.data() + offset, count);
            EXPECT_EQ (firstDifferentBits (samples.data(), expected.data(), (int) samples.size()), -1);
        }
}
