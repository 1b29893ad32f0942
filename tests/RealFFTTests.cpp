#include "processor/RealFFT.h"

#include <juce_dsp/juce_dsp.h>
#include <gtest/gtest.h>

// JUCE's built-in transform is the independent reference.
TEST (RealFFT, MatchesTheFrameworkTransformBothWays)
{
    constexpr int order = 11, size = 1 << order;
    RealFFT fft (order);
    juce::dsp::FFT reference (order);
    ASSERT_EQ (fft.getSize(), size);

    juce::Random random (7);
    std::vector<float> ours (2 * size), theirs (2 * size);
    for (int i = 0; i < size; ++i)
        ours[(size_t) i] = theirs[(size_t) i] = random.nextFloat() * 2.0f - 1.0f + std::sin ((float) i * 0.3f);
    const std::vector<float> frame (ours.begin(), ours.begin() + size);

    fft.performRealOnlyForwardTransform (ours.data());
    reference.performRealOnlyForwardTransform (theirs.data());

    float peak = 0.0f;
    for (float v : theirs)
        peak = std::max (peak, std::abs (v));
    for (int i = 0; i < 2 * size; ++i)
        ASSERT_NEAR (ours[(size_t) i], theirs[(size_t) i], 1.0e-5f * peak) << "index " << i;

    // The inverse reads only bins 0 .. size / 2 and scales by 1 / size.
    std::fill (ours.begin() + size + 2, ours.end(), 1.0e6f);
    fft.performRealOnlyInverseTransform (ours.data());
    for (int i = 0; i < size; ++i)
        ASSERT_NEAR (ours[(size_t) i], frame[(size_t) i], 1.0e-5f) << "sample " << i;
}
