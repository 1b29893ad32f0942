#include "SpectralKernels.h"
#include "processor/WideVectors.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <limits>

namespace
{
    using namespace SpectralConstants;
    constexpr float twoPi = juce::MathConstants<float>::twoPi;

    using WideVectors::FourFloats;

    /** Turns four vectors of four, as the rows of a 4x4 block, into its columns. */
    forcedinline void transposeFour (FourFloats& a, FourFloats& b, FourFloats& c, FourFloats& d) noexcept
    {
        const FourFloats abLow = __builtin_shufflevector (a, b, 0, 4, 1, 5);
        const FourFloats cdLow = __builtin_shufflevector (c, d, 0, 4, 1, 5);
        const FourFloats abHigh = __builtin_shufflevector (a, b, 2, 6, 3, 7);
        const FourFloats cdHigh = __builtin_shufflevector (c, d, 2, 6, 3, 7);
        a = __builtin_shufflevector (abLow, cdLow, 0, 1, 4, 5);
        b = __builtin_shufflevector (abLow, cdLow, 2, 3, 6, 7);
        c = __builtin_shufflevector (abHigh, cdHigh, 0, 1, 4, 5);
        d = __builtin_shufflevector (abHigh, cdHigh, 2, 3, 6, 7);
    }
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

QUILLVANE_WIDE_VECTORS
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
        const float turns = roundToNearest (sum * (1.0f / twoPi));
        phases[k] = (sum - turns * twoPiHigh) - turns * twoPiLow;
    }
}

QUILLVANE_WIDE_VECTORS
void SpectralKernels::loadWindowedRing (const float* ring, int oldest, const float* window, float* frame) noexcept
{
    // Oldest sample first: the ring's tail, then its head, windowed on the way.
    const int tail = fftSize - oldest;
    for (int i = 0; i < tail; ++i)
        frame[i] = ring[oldest + i] * window[i];
    for (int i = tail; i < fftSize; ++i)
        frame[i] = ring[i - tail] * window[i];
}

QUILLVANE_WIDE_VECTORS
void SpectralKernels::toPhases (const float* bins, float* phases) noexcept
{
    for (int k = 0; k < numBins; ++k)
        phases[k] = fastAtan2 (bins[2 * k + 1], bins[2 * k]);
}

QUILLVANE_WIDE_VECTORS
void SpectralKernels::toMagnitudes (const float* bins, float* magnitudes) noexcept
{
    for (int k = 0; k < numBins; ++k)
    {
        const float re = bins[2 * k];
        const float im = bins[2 * k + 1];
        magnitudes[k] = std::sqrt (re * re + im * im);
    }
}

QUILLVANE_WIDE_VECTORS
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

QUILLVANE_WIDE_VECTORS
void SpectralKernels::toPhasors (const float* phases, float* cosines, float* sines) noexcept
{
    for (int k = 0; k < numBins; ++k)
        fastSinCos (phases[k], sines[k], cosines[k]);
}

QUILLVANE_WIDE_VECTORS
void SpectralKernels::fromPhasors (const float* magnitudes, const float* cosines, const float* sines, float* bins) noexcept
{
    for (int k = 0; k < numBins; ++k)
    {
        bins[2 * k] = magnitudes[k] * cosines[k];
        bins[2 * k + 1] = magnitudes[k] * sines[k];
    }
}

QUILLVANE_WIDE_VECTORS
void SpectralKernels::scaleBins (float* bins, const float* gains, float scale) noexcept
{
    for (int k = 0; k < numBins; ++k)
    {
        const float gain = gains[k] * scale;
        bins[2 * k] *= gain;
        bins[2 * k + 1] *= gain;
    }
}

QUILLVANE_WIDE_VECTORS
void SpectralKernels::overlapAddRing (float* __restrict ring, int oldest, const float* __restrict frame,
                                      float gain, float* __restrict finished) noexcept
{
    jassert (oldest % hopSize == 0);

    float* completed = ring + oldest;
    for (int i = 0; i < hopSize; ++i)
    {
        finished[i] = completed[i] + frame[i] * gain;
        completed[i] = 0.0f;
    }

    for (int quarter = 1; quarter < fftSize / hopSize; ++quarter)
    {
        float* hop = ring + ((oldest + quarter * hopSize) & (fftSize - 1));
        const float* part = frame + quarter * hopSize;
        for (int i = 0; i < hopSize; ++i)
            hop[i] += part[i] * gain;
    }
}

namespace
{
    /** The sum of the squares of 1025 values, each value(k) for k in 0..1024, which
        is asked for once for each k: a value may also store what it works out, so a
        pass that makes values sums their squares on the way. */
    template <typename Value>
    forcedinline float sumOfSquaresOf (Value value) noexcept   // inlined into each version of its callers
    {
        // Eight interleaved partial sums, so the additions need not wait for each other.
        constexpr int lanes = 8;
        float partial[lanes] {};

        for (int k = 0; k + lanes <= numBins; k += lanes)
            for (int lane = 0; lane < lanes; ++lane)
            {
                const float v = value (k + lane);
                partial[lane] += v * v;
            }

        float sum = 0.0f;
        for (int k = numBins - numBins % lanes; k < numBins; ++k)
        {
            const float v = value (k);
            sum += v * v;
        }
        for (float p : partial)
            sum += p;
        return sum;
    }
}

QUILLVANE_WIDE_VECTORS
float SpectralKernels::sumOfSquares (const float* values) noexcept
{
    return sumOfSquaresOf ([values] (int k) { return values[k]; });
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

QUILLVANE_WIDE_VECTORS
void SpectralKernels::shapeTowardsDonor (float* __restrict magnitudes, const float* __restrict donorEnvelope,
                                         const float* __restrict ownEnvelope, float amount, float energyIn) noexcept
{
    // Shaping moves energy between bins but must not change the frame's level.
    const float energyOut = sumOfSquaresOf ([=] (int k)
    {
        return magnitudes[k] *= formantGain (donorEnvelope[k], ownEnvelope[k], amount);
    });

    if (energyOut > 1.0e-12f)
    {
        const float restore = std::sqrt (energyIn / energyOut);
        for (int k = 0; k < numBins; ++k)
            magnitudes[k] *= restore;
    }
}

QUILLVANE_WIDE_VECTORS
float SpectralKernels::shapingGains (const float* __restrict magnitudes, const float* __restrict donorEnvelope,
                                     const float* __restrict ownEnvelope, float amount, float energyIn,
                                     float* __restrict gains) noexcept
{
    const float energyOut = sumOfSquaresOf ([=] (int k)
    {
        gains[k] = formantGain (donorEnvelope[k], ownEnvelope[k], amount);
        return magnitudes[k] * gains[k];
    });

    return energyOut > 1.0e-12f ? std::sqrt (energyIn / energyOut) : 1.0f;
}

QUILLVANE_WIDE_VECTORS
float SpectralKernels::blendMagnitudes (const float* __restrict own, const float* __restrict donor, float morph,
                                        float* __restrict blended) noexcept
{
    const float keep = 1.0f - morph;
    return sumOfSquaresOf ([=] (int k) { return blended[k] = own[k] * keep + donor[k] * morph; });
}

QUILLVANE_WIDE_VECTORS
void SpectralKernels::computeEnvelope (const float* magnitudes, float* envelope, float* sums) noexcept
{
    constexpr int halfWidth = 50;

    // sums[k] is the sum of the first k magnitudes. One running sum would make each
    // of its 1025 additions wait for the last, so eight stretches of 128 are summed
    // side by side and then lifted by the totals of the stretches before them.
    constexpr int stretches = 8;
    constexpr int stretch = (numBins - 1) / stretches;
    static_assert (stretch * stretches == numBins - 1 && stretch % 4 == 0);

    // The eight running sums live in two vectors of four. Four samples of each
    // stretch are loaded as rows and turned so that each vector holds one sample
    // of four stretches, added in turn, and turned back to be stored: each
    // stretch still sums in order, but with a quarter of the loads and stores.
    FourFloats lowerRunning {}, upperRunning {};
    for (int i = 0; i < stretch; i += 4)
    {
        FourFloats rows[stretches];
        for (int s = 0; s < stretches; ++s)
            WideVectors::load (rows[s], magnitudes + s * stretch + i);

        transposeFour (rows[0], rows[1], rows[2], rows[3]);
        transposeFour (rows[4], rows[5], rows[6], rows[7]);

        for (int k = 0; k < 4; ++k)
        {
            lowerRunning += rows[k];
            rows[k] = lowerRunning;
            upperRunning += rows[4 + k];
            rows[4 + k] = upperRunning;
        }

        transposeFour (rows[0], rows[1], rows[2], rows[3]);
        transposeFour (rows[4], rows[5], rows[6], rows[7]);

        for (int s = 0; s < stretches; ++s)
            WideVectors::store (sums + s * stretch + i + 1, rows[s]);
    }

    float running[stretches];
    WideVectors::store (running, lowerRunning);
    WideVectors::store (running + 4, upperRunning);

    float offset = 0.0f;
    for (int s = 1; s < stretches; ++s)
    {
        offset += running[s - 1];
        float* lifted = sums + s * stretch + 1;
        for (int i = 0; i < stretch; ++i)
            lifted[i] += offset;
    }

    sums[0] = 0.0f;
    sums[numBins] = sums[numBins - 1] + magnitudes[numBins - 1];

    // The mean of the bins within 50 of k, dividing by the number actually present
    // near the ends.
    for (int k = 0; k < halfWidth; ++k)
        envelope[k] = sums[k + halfWidth + 1] / (float) (k + halfWidth + 1);

    // Away from the ends every window is full; this loop vectorises, multiplying
    // rather than dividing.
    constexpr float fullWidthInverse = 1.0f / (2 * halfWidth + 1);
    for (int k = halfWidth; k < numBins - halfWidth; ++k)
        envelope[k] = (sums[k + halfWidth + 1] - sums[k - halfWidth]) * fullWidthInverse;

    for (int k = numBins - halfWidth; k < numBins; ++k)
        envelope[k] = (sums[numBins] - sums[k - halfWidth]) / (float) (numBins - k + halfWidth);
}
