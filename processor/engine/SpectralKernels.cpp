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

void SpectralKernels::toMagnitudes (const float* bins, float* magnitudes) noexcept
{
    for (int k = 0; k < numBins; ++k)
    {
        const float re = bins[2 * k];
        const float im = bins[2 * k + 1];
        magnitudes[k] = std::sqrt (re * re + im * im);
    }
}

void SpectralKernels::rescaleBins (float* bins, const float* ownMagnitudes, const float* newMagnitudes) noexcept
{
    for (int k = 0; k < numBins; ++k)
    {
        const float own = ownMagnitudes[k];
        const bool hasPhase = own > 0.0f;
        const float gain = newMagnitudes[k] / (hasPhase ? own : 1.0f);
        bins[2 * k] = hasPhase ? bins[2 * k] * gain : newMagnitudes[k];
        bins[2 * k + 1] = hasPhase ? bins[2 * k + 1] * gain : 0.0f;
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
