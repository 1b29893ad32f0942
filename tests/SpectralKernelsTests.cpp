#include "SameBits.h"
#include "processor/engine/SpectralKernels.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

using namespace SpectralConstants;

TEST (SpectralKernels, PolarConversionsMatchTheLibraryWithinAFewUlp)
{
    // Angles all round the circle and radii from tiny to large, in and out of polar form.
    constexpr int count = 20000;
    for (int i = 0; i < count; ++i)
    {
        const float angle = -200.0f + 400.0f * (float) i / (float) count;
        float sine, cosine;
        SpectralKernels::fastSinCos (angle, sine, cosine);
        ASSERT_NEAR (sine, std::sin ((double) angle), 4.0e-7) << angle;
        ASSERT_NEAR (cosine, std::cos ((double) angle), 4.0e-7) << angle;

        const float radius = std::pow (10.0f, -6.0f + 12.0f * (float) i / (float) count);
        const float x = radius * std::cos (angle), y = radius * std::sin (angle);
        ASSERT_NEAR (SpectralKernels::fastAtan2 (y, x), std::atan2 ((double) y, (double) x), 4.0e-7) << x << ", " << y;
    }

    // The corners: zero and two infinities stay defined.
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ (SpectralKernels::fastAtan2 (0.0f, 0.0f), 0.0f);
    EXPECT_NEAR (SpectralKernels::fastAtan2 (inf, inf), std::atan2 (1.0, 1.0), 1.0e-6);
    EXPECT_NEAR (SpectralKernels::fastAtan2 (-1.0f, -inf), -std::atan2 (0.0, -1.0), 1.0e-6);
}

TEST (SpectralKernels, SynthesisPhasesStayWithinOneTurnAndKeepTheirAdvance)
{
    std::vector<float> phases (numBins, 0.0f), advances (numBins);
    for (int k = 0; k < numBins; ++k)
        advances[(size_t) k] = (float) k * juce::MathConstants<float>::halfPi + 0.001f * (float) k;

    // 100000 hops: unwrapped, single precision would have lost every fraction.
    constexpr int hops = 100000;
    for (int hop = 0; hop < hops; ++hop)
        SpectralKernels::advanceSynthPhases (phases.data(), advances.data());

    for (int k = 0; k < numBins; ++k)
    {
        ASSERT_LE (std::abs (phases[(size_t) k]), juce::MathConstants<float>::pi + 1.0e-3f) << k;
        // Where the phase should stand, modulo one turn, from the advance in double precision.
        const double turns = (double) hops * (double) advances[(size_t) k] / juce::MathConstants<double>::twoPi;
        const double expected = (turns - std::round (turns)) * juce::MathConstants<double>::twoPi;
        const double error = std::remainder ((double) phases[(size_t) k] - expected, juce::MathConstants<double>::twoPi);
        // Each hop rounds the sum once before taking the whole turns off: the drift
        // stays within half a unit in the last place of that sum per hop, a few
        // microradians. Unwrapped, the phase would long have lost its fraction.
        const float largestSum = std::abs (advances[(size_t) k]) + juce::MathConstants<float>::pi;
        const double ulp = (double) (std::nextafter (largestSum, 2.0f * largestSum) - largestSum);
        ASSERT_LT (std::abs (error), hops * 0.5 * ulp + 1.0e-3) << k;
    }
}

TEST (SpectralKernels, ShapingKeepsTheFrameEnergy)
{
    std::vector<float> magnitudes (numBins), donorEnvelope (numBins), ownEnvelope (numBins, 1.0f);
    for (int k = 0; k < numBins; ++k)
    {
        magnitudes[(size_t) k] = 1.0f + (float) (k % 13);
        donorEnvelope[(size_t) k] = k < 300 ? 50.0f : 0.01f;   // clamped to 10 and 0.1
    }

    const float energyIn = SpectralKernels::sumOfSquares (magnitudes.data());
    const auto before = magnitudes;
    SpectralKernels::shapeTowardsDonor (magnitudes.data(), donorEnvelope.data(), ownEnvelope.data(), 1.0f, energyIn);

    EXPECT_NEAR (SpectralKernels::sumOfSquares (magnitudes.data()), energyIn, 1.0e-4f * energyIn);
    // Every bin below the split keeps 100 times the ratio to a bin above it.
    EXPECT_NEAR ((magnitudes[13] / before[13]) / (magnitudes[500] / before[500]), 100.0f, 1.0e-2f);

    // The same shaping given as gains, for frames that scale their own bins.
    std::vector<float> gains (numBins);
    const float scale = SpectralKernels::shapingGains (before.data(), donorEnvelope.data(), ownEnvelope.data(), 1.0f,
                                                       energyIn, gains.data());
    for (int k = 0; k < numBins; ++k)
        ASSERT_NEAR (before[(size_t) k] * gains[(size_t) k] * scale, magnitudes[(size_t) k], 1.0e-6f * magnitudes[(size_t) k]) << k;
}

TEST (SpectralKernels, OverlapAddRingHandsOutTheOldestHopAndClearsItsPlace)
{
    // Against the plain form, from each of the ring's four starts: the frame is
    // added round the ring from the oldest hop, which then goes out and is cleared.
    juce::Random random (7);
    std::vector<float> frame (fftSize);
    for (auto& sample : frame)
        sample = random.nextFloat() - 0.5f;

    for (int oldest = 0; oldest < fftSize; oldest += hopSize)
    {
        std::vector<float> ring (fftSize), expected (fftSize), finished (hopSize, -1.0f);
        for (int i = 0; i < fftSize; ++i)
            ring[(size_t) i] = expected[(size_t) i] = random.nextFloat();

        const float gain = 0.25f / fftSize;
        for (int i = 0; i < fftSize; ++i)
            expected[(size_t) ((oldest + i) % fftSize)] += frame[(size_t) i] * gain;
        const std::vector<float> expectedOut (expected.begin() + oldest, expected.begin() + oldest + hopSize);
        std::fill (expected.begin() + oldest, expected.begin() + oldest + hopSize, 0.0f);

        SpectralKernels::overlapAddRing (ring.data(), oldest, frame.data(), gain, finished.data());

        EXPECT_EQ (finished, expectedOut) << oldest;
        EXPECT_EQ (ring, expected) << oldest;
    }
}

// The per-bin loops run a vector of bins at a time; each must give, bit for bit,
// what its plain form gives one bin at a time.
TEST (SpectralKernels, BinLoopsGiveTheBitsOfTheirPlainForms)
{
    juce::Random random (3);
    const auto values = [&random] (int count, float scale, bool withZeros)
    {
        std::vector<float> v ((size_t) count);
        for (int i = 0; i < count; ++i)
            v[(size_t) i] = withZeros && i % 9 == 0 ? 0.0f : scale * (2.0f * random.nextFloat() - 1.0f);
        return v;
    };

    const auto bins = values (2 * numBins, 300.0f, true);
    const auto gains = values (numBins, 2.0f, true);
    const auto phases = values (numBins, 20.0f, false);
    auto magnitudes = values (numBins, 50.0f, true);
    for (auto& m : magnitudes)
        m = std::abs (m);

    struct Case
    {
        const char* name;
        std::function<void (std::vector<float>&)> loop, plain;
    };

    const auto re = [&bins] (int k) { return bins[(size_t) (2 * k)]; };
    const auto im = [&bins] (int k) { return bins[(size_t) (2 * k + 1)]; };
    const auto at = [] (const std::vector<float>& v, int k) { return v[(size_t) k]; };

    const Case cases[] = {
        { "magnitudes",
          [&] (auto& out) { SpectralKernels::toMagnitudes (bins.data(), out.data()); },
          [&] (auto& out)
          {
              for (int k = 0; k < numBins; ++k)
                  out[(size_t) k] = std::sqrt (re (k) * re (k) + im (k) * im (k));
          } },
        { "phases",
          [&] (auto& out) { SpectralKernels::toPhases (bins.data(), out.data()); },
          [&] (auto& out)
          {
              for (int k = 0; k < numBins; ++k)
                  out[(size_t) k] = SpectralKernels::fastAtan2 (im (k), re (k));
          } },
        { "phasors",
          [&] (auto& out) { SpectralKernels::toPhasors (phases.data(), out.data(), out.data() + numBins); },
          [&] (auto& out)
          {
              for (int k = 0; k < numBins; ++k)
                  SpectralKernels::fastSinCos (at (phases, k), out[(size_t) (numBins + k)], out[(size_t) k]);
          } },
        { "bins from phasors",
          [&] (auto& out) { SpectralKernels::fromPhasors (magnitudes.data(), gains.data(), phases.data(), out.data()); },
          [&] (auto& out)
          {
              for (int k = 0; k < numBins; ++k)
              {
                  out[(size_t) (2 * k)] = at (magnitudes, k) * at (gains, k);
                  out[(size_t) (2 * k + 1)] = at (magnitudes, k) * at (phases, k);
              }
          } },
        { "scaled bins",
          [&] (auto& out) { out = bins; SpectralKernels::scaleBins (out.data(), gains.data(), 0.37f); },
          [&] (auto& out)
          {
              for (int k = 0; k < numBins; ++k)
              {
                  const float gain = at (gains, k) * 0.37f;
                  out[(size_t) (2 * k)] = re (k) * gain;
                  out[(size_t) (2 * k + 1)] = im (k) * gain;
              }
          } },
        { "rescaled bins, some without a phase",
          [&] (auto& out) { out = bins; SpectralKernels::rescaleBins (out.data(), magnitudes.data(), gains.data()); },
          [&] (auto& out)
          {
              for (int k = 0; k < numBins; ++k)
              {
                  const float own = at (magnitudes, k), wanted = at (gains, k);
                  out[(size_t) (2 * k)] = own > 0.0f ? re (k) * (wanted / own) : wanted;
                  out[(size_t) (2 * k + 1)] = own > 0.0f ? im (k) * (wanted / own) : 0.0f;
              }
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::vector<float> byLoop ((size_t) (2 * numBins), -1.0f), byBin ((size_t) (2 * numBins), -1.0f);
        c.loop (byLoop);
        c.plain (byBin);
        EXPECT_EQ (testing_support::firstDifferentBits (byLoop.data(), byBin.data(), 2 * numBins), -1);
    }

    // The ring is read from every kind of start: either end, either side of a hop.
    std::vector<float> window (fftSize), frame (fftSize), expected (fftSize);
    SpectralKernels::makeHannWindow (window.data());
    const auto ring = values (fftSize, 1.0f, false);
    for (const int oldest : { 0, 1, 511, 512, 513, 2047 })
    {
        SCOPED_TRACE ("ring from " + juce::String (oldest));
        SpectralKernels::loadWindowedRing (ring.data(), oldest, window.data(), frame.data());
        for (int i = 0; i < fftSize; ++i)
            expected[(size_t) i] = ring[(size_t) ((oldest + i) % fftSize)] * window[(size_t) i];
        EXPECT_EQ (testing_support::firstDifferentBits (frame.data(), expected.data(), fftSize), -1);
    }
}
