/*
 * Checks RealFFT three ways, all on frames of size floats: against juce::dsp::FFT's real-only
 * transforms, and with its separate-array forward/inverse pair against its in-place pair on
 * aligned and misaligned storage. A third test builds instances on four threads at once and
 * compares their bins with those of one built earlier. The file-scope order, size and testFrames()
 * feed every test. The fixed seeds make each run draw the same samples.
 */
#include "processor/AlignedFloats.h"
#include "processor/RealFFT.h"

#include <juce_dsp/juce_dsp.h>
#include <gtest/gtest.h>

#include <thread>

namespace
{
    // An order of 11 gives frames of 2048 samples; the bins of such a frame take size + 2 floats,
    // the real and imaginary parts of bins 0 to size / 2.
    constexpr int order = 11, size = 1 << order;

    // Largest absolute value among the first count floats, or 0 for an empty run; the tests scale
    // their tolerances by it, so that a loud spectrum is held to an error relative to its size.
    float peakOf (const float* data, int count)
    {
        float peak = 0.0f;
        for (int i = 0; i < count; ++i)
            peak = std::max (peak, std::abs (data[i]));
        return peak;
    }

    /** Noise, a tone between bins, and both, so every bin and phase gets exercised. */
    std::vector<std::vector<float>> testFrames()
    {
        // A fixed seed, so that every run checks the same noise.
        juce::Random random (7);
        std::vector<float> noise (size), tone (size), both (size);
        for (int i = 0; i < size; ++i)
        {
            // Uniform noise in [-1, 1).
            noise[(size_t) i] = random.nextFloat() * 2.0f - 1.0f;
            // Neither 0.3 nor 1.91 radians per sample is a whole number of cycles per frame, so
            // both tones spread over many bins instead of landing on one.
            tone[(size_t) i] = 0.8f * std::sin ((float) i * 0.3f) + 0.1f * std::cos ((float) i * 1.91f);
            // Halved so that the sum stays within the range of its parts.
            both[(size_t) i] = 0.5f * (noise[(size_t) i] + tone[(size_t) i]);
        }
        return { noise, tone, both };
    }
}

// JUCE's built-in transform is the independent reference.
TEST (RealFFT, MatchesTheFrameworkTransformBothWays)
{
    RealFFT fft (order);
    juce::dsp::FFT reference (order);
    ASSERT_EQ (fft.getSize(), size);

    juce::Random random (7);
    // Both arrays hold 2 * size floats, because an in-place real-only forward transform of this
    // kind writes its bins past the frame's own size floats.
    std::vector<float> ours (2 * size), theirs (2 * size);
    for (int i = 0; i < size; ++i)
        ours[(size_t) i] = theirs[(size_t) i] = random.nextFloat() * 2.0f - 1.0f + std::sin ((float) i * 0.3f);
    // The frame is copied before the transform overwrites ours, so the inverse has something to be
    // compared with.
    const std::vector<float> frame (ours.begin(), ours.begin() + size);

    fft.performRealOnlyForwardTransform (ours.data());
    reference.performRealOnlyForwardTransform (theirs.data());

    // The reference's peak sets one tolerance for every float: 1e-5 of the largest bin value.
    const float peak = peakOf (theirs.data(), 2 * size);
    for (int i = 0; i < 2 * size; ++i)
        ASSERT_NEAR (ours[(size_t) i], theirs[(size_t) i], 1.0e-5f * peak) << "index " << i;

    // The inverse reads only bins 0 .. size / 2 and scales by 1 / size.
    std::fill (ours.begin() + size + 2, ours.end(), 1.0e6f);
    // Had the inverse read any float past size + 2, the 1e6 filler would show up as a large error
    // in the samples below.
    fft.performRealOnlyInverseTransform (ours.data());
    for (int i = 0; i < size; ++i)
        ASSERT_NEAR (ours[(size_t) i], frame[(size_t) i], 1.0e-5f) << "sample " << i;
}

// The fast pair and the in-place pair run the same plans; the in-place pair must
// give the same answer whether or not the caller's array suits the plans' SIMD.
TEST (RealFFT, FastPairMatchesTheInPlacePairOnAlignedAndUnalignedArrays)
{
    RealFFT fft (order);
    // bins needs size + 2 floats for bins 0 to size / 2. back and unscaled keep the two inverses
    // apart so that they can be compared with each other.
    AlignedFloats frame ((size_t) size), bins ((size_t) size + 2), back ((size_t) size), unscaled ((size_t) size);
    // The fast pair is given storage the plans' SIMD can use, so these arrays must come back
    // aligned.
    ASSERT_TRUE (RealFFT::isAligned (frame.get()) && RealFFT::isAligned (bins.get()));

    for (const auto& input : testFrames())
    {
        std::copy (input.begin(), input.end(), frame.begin());
        fft.forward (frame.get(), bins.get());
        // forward reads its frame without writing to it; only the inverse uses its input as
        // scratch.
        EXPECT_TRUE (std::equal (input.begin(), input.end(), frame.begin())) << "the forward transform keeps its frame";

        // The inverse overwrites its bins, so each inverse gets a copy.
        AlignedFloats binsCopy ((size_t) size + 2), binsCopy2 ((size_t) size + 2);
        std::copy (bins.begin(), bins.end(), binsCopy.begin());
        std::copy (bins.begin(), bins.end(), binsCopy2.begin());
        fft.inverse (binsCopy.get(), back.get());
        fft.inverseUnscaled (binsCopy2.get(), unscaled.get());

        const float binPeak = peakOf (bins.get(), size + 2), framePeak = peakOf (input.data(), size);
        for (int i = 0; i < size; ++i)
        {
            ASSERT_NEAR (back[(size_t) i], input[(size_t) i], 1.0e-5f) << "sample " << i;
            // The unscaled inverse differs from the scaled one only by getInverseScale(), so
            // multiplying it back must give the same float.
            ASSERT_FLOAT_EQ (unscaled[(size_t) i] * fft.getInverseScale(), back[(size_t) i]) << "sample " << i;
        }

        // Offset 1 moves the start one float past the allocation's alignment, which makes the
        // in-place pair take its path for arrays that do not suit the plans.
        for (const size_t offset : { (size_t) 0, (size_t) 1 })
        {
            SCOPED_TRACE (offset == 0 ? "aligned" : "unaligned");
            // 2 * size floats from the offset, room for the in-place forward's output.
            AlignedFloats storage (2 * (size_t) size + offset);
            float* data = storage.get() + offset;
            ASSERT_EQ (RealFFT::isAligned (data), offset == 0);

            std::copy (input.begin(), input.end(), data);
            fft.performRealOnlyForwardTransform (data);
            for (int i = 0; i < size + 2; ++i)
                ASSERT_NEAR (data[i], bins[(size_t) i], 1.0e-6f * binPeak) << "bin float " << i;

            fft.performRealOnlyInverseTransform (data);
            for (int i = 0; i < size; ++i)
                ASSERT_NEAR (data[i], back[(size_t) i], 1.0e-6f * framePeak) << "sample " << i;
        }
    }
}

// Instances made and used on several threads at once share the planner through its
// lock; each must still transform correctly.
TEST (RealFFT, InstancesMadeOnSeveralThreadsAtOnceAllTransform)
{
    // The noise-plus-tones frame; every thread reads frame and expected without writing to them.
    const auto input = testFrames()[2];
    RealFFT model (order);
    AlignedFloats frame ((size_t) size), expected ((size_t) size + 2);
    std::copy (input.begin(), input.end(), frame.begin());
    model.forward (frame.get(), expected.get());
    const float peak = peakOf (expected.get(), size + 2);

    // Atomic because all four threads count into it at once.
    std::atomic<int> wrongBins { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back ([&, t]
        {
            for (int round = 0; round < 5; ++round)
            {
                // Odd-numbered threads build a transform of half the size: it is planned at the
                // same time as the others but is then skipped, since its bins cannot be compared
                // with expected.
                RealFFT fft (t % 2 == 0 ? order : order - 1);   // two sizes: a second problem for the planner
                AlignedFloats bins ((size_t) size + 2);
                if (fft.getSize() != size)
                    continue;

                fft.forward (frame.get(), bins.get());
                for (int i = 0; i < size + 2; ++i)
                    if (std::abs (bins[(size_t) i] - expected[(size_t) i]) > 1.0e-6f * peak)
                        ++wrongBins;
            }
        });

    for (auto& thread : threads)
        thread.join();

    // Zero only when every bin of every round on every full-size thread matched the model.
    EXPECT_EQ (wrongBins.load(), 0);
}
