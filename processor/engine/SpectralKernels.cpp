#include "SpectralKernels.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <limits>

namespace
{
    using namespace SpectralConstants;
    constexpr float twoPi = juce::MathConstants<float>::twoPi;
}

void SpectralKernels::makeHannWindow (float* window) noexcept
{
    // The cosine argument is single precision, the rest double.
    for (int i = 0; i < fftSize; ++i)
    {
        const float argument = (2.0f * (float) i) * juce::MathConstants<float>::pi / (float) (fftSize - 1);
        window[i] = (float) (0.5 - 0.5 * (double) std::cos (argument));
    }
}

void SpectralKernels::advanceSynthPhases (float* phases, const float* advances) noexcept
{
    // Unwrapped, the sums would grow until single precision lost their fraction and
    // frozen partials drifted out of tune. 2 pi is split in two so that taking
    // whole turns off is exact.
    constexpr float twoPiHigh = 6.28125f;                      // 8 significant bits
    constexpr float twoPiLow = 1.9353071795864769253e-3f;      // 2 pi - twoPiHigh

    for (int k = 0; k < numBins; ++k)
    {
        const float sum = phases[k] + advances[k];
        const float turns = roundHalfAway (sum * (1.0f / twoPi));
        phases[k] = (sum - turns * twoPiHigh) - turns * twoPiLow;
    }
}

void SpectralKernels::loadWindowedRing (const float* ring, int oldest, const float* window, float* frame) noexcept
{
    std::copy (ring + oldest, ring + fftSize, frame);
    std::copy (ring, ring + oldest, frame + (fftSize - oldest));
    juce::FloatVectorOperations::multiply (frame, window, fftSize);
    juce::FloatVectorOperations::clear (frame + fftSize, fftSize);
}

float SpectralKernels::fastAtan2 (float y, float x) noexcept
{
    const float ax = std::abs (x), ay = std::abs (y);
    const float big = std::max (ax, ay), small = std::min (ax, ay);
    // 0..1; two infinities give 1 rather than not-a-number.
    const float t = std::min (1.0f, small / std::max (big, std::numeric_limits<float>::min()));
    const float s = t * t;

    // atan (t) = t + t s P (s) on 0..1
    float p = 1.488691894e-03f;
    p = p * s - 9.144629352e-03f;
    p = p * s + 2.630500123e-02f;
    p = p * s - 4.896051437e-02f;
    p = p * s + 7.031914592e-02f;
    p = p * s - 8.931826800e-02f;
    p = p * s + 1.108826175e-01f;
    p = p * s - 1.428400427e-01f;
    p = p * s + 1.999994963e-01f;
    p = p * s - 3.333333433e-01f;
    float angle = t + t * s * p;

    angle = ay > ax ? juce::MathConstants<float>::halfPi - angle : angle;
    angle = x < 0.0f ? juce::MathConstants<float>::pi - angle : angle;
    return y < 0.0f ? -angle : angle;
}

void SpectralKernels::fastSinCos (float x, float& sine, float& cosine) noexcept
{
    // Quarter turns off, with pi/2 split in three so the reduction is exact.
    const float quarters = roundHalfAway (x * (2.0f / juce::MathConstants<float>::pi));
    const float r = ((x - quarters * 1.5703125f) - quarters * 4.8375129699707031e-4f)
                    - quarters * 7.5497899548918824e-8f;
    const float z = r * r;

    const float s = r + r * z * ((-1.958789071e-04f * z + 8.332747966e-03f) * z - 1.666666418e-01f);
    const float c = 1.0f + z * (((2.446378858e-05f * z - 1.388758887e-03f) * z + 4.166664928e-02f) * z - 0.5f);

    const int quadrant = (int) quarters & 3;
    const float sinQuadrant = (quadrant & 1) != 0 ? c : s;
    const float cosQuadrant = (quadrant & 1) != 0 ? s : c;
    sine = (quadrant & 2) != 0 ? -sinQuadrant : sinQuadrant;
    cosine = ((quadrant + 1) & 2) != 0 ? -cosQuadrant : cosQuadrant;
}

void SpectralKernels::toPolar (const float* bins, float* magnitudes, float* phases) noexcept
{
    for (int k = 0; k < numBins; ++k)
    {
        const float re = bins[2 * k];
        const float im = bins[2 * k + 1];
        magnitudes[k] = std::sqrt (re * re + im * im);
        phases[k] = fastAtan2 (im, re);
    }
}

void SpectralKernels::fromPolar (const float* magnitudes, const float* phases, float* bins) noexcept
{
    for (int k = 0; k < numBins; ++k)
    {
        float sine, cosine;
        fastSinCos (phases[k], sine, cosine);
        bins[2 * k] = magnitudes[k] * cosine;
        bins[2 * k + 1] = magnitudes[k] * sine;
    }
}

float SpectralKernels::sumOfSquares (const float* values) noexcept
{
    // Eight interleaved partial sums, so the additions need not wait for each other.
    constexpr int lanes = 8;
    float partial[lanes] {};

    for (int k = 0; k + lanes <= numBins; k += lanes)
        for (int lane = 0; lane < lanes; ++lane)
            partial[lane] += values[k + lane] * values[k + lane];

    float sum = 0.0f;
    for (int k = numBins - numBins % lanes; k < numBins; ++k)
        sum += values[k] * values[k];
    for (float p : partial)
        sum += p;
    return sum;
}

namespace
{
    /** One bin's formant gain: the envelope ratio clamped to 0.1..10, less 1, scaled by
        the amount and kept from going negative. */
    inline float formantGain (float donorEnvelope, float ownEnvelope, float amount) noexcept
    {
        const float ratio = donorEnvelope / std::max (ownEnvelope, 1.0e-6f);
        const float excess = ratio < 0.1f ? -0.9f : std::min (ratio, 10.0f) - 1.0f;
        return std::max (0.0f, 1.0f + amount * excess);
    }
}

void SpectralKernels::shapeTowardsDonor (float* magnitudes, const float* donorEnvelope, const float* ownEnvelope,
                                         float amount, float energyIn) noexcept
{
    // Shaping moves energy between bins but must not change the frame's level.
    for (int k = 0; k < numBins; ++k)
        magnitudes[k] *= formantGain (donorEnvelope[k], ownEnvelope[k], amount);

    const float energyOut = sumOfSquares (magnitudes);
    if (energyOut > 1.0e-12f)
        juce::FloatVectorOperations::multiply (magnitudes, std::sqrt (energyIn / energyOut), numBins);
}

void SpectralKernels::computeEnvelope (const float* magnitudes, float* envelope, float* sums) noexcept
{
    constexpr int halfWidth = 50;

    sums[0] = 0.0f;
    for (int k = 0; k < numBins; ++k)
        sums[k + 1] = sums[k] + magnitudes[k];

    // The mean of the bins within 50 of k, dividing by the number actually present
    // near the ends.
    const auto meanAround = [sums] (int k)
    {
        const int lo = std::max (k - halfWidth, 0);
        const int hi = std::min (k + halfWidth, numBins - 1);
        return (sums[hi + 1] - sums[lo]) / (float) (hi - lo + 1);
    };

    for (int k = 0; k < halfWidth; ++k)
        envelope[k] = meanAround (k);

    // Away from the ends every window is full; this loop vectorises.
    constexpr float fullWidth = 2 * halfWidth + 1;
    for (int k = halfWidth; k < numBins - halfWidth; ++k)
        envelope[k] = (sums[k + halfWidth + 1] - sums[k - halfWidth]) / fullWidth;

    for (int k = numBins - halfWidth; k < numBins; ++k)
        envelope[k] = meanAround (k);
}
