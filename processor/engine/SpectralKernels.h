#pragma once

#include "SpectralConstants.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <limits>

/** The per-bin arithmetic of a hop, on arrays of the engine's fixed sizes.

    The hop needs 1025 arctangents and 1025 sines and cosines per frame, several
    frames per hop, so polar conversion uses branch-free polynomials the compiler
    can vectorise; this file's translation unit is built with the flags that let
    it (see cmake/QuillvaneSettings.cmake). Nothing here allocates.
*/
namespace SpectralKernels
{
    /** Rounds to the nearest integer (a half to the even one). Anything beyond 2^22 in
        size, or not a number (from absurd samples), counts as 0 so the result stays
        defined. Adding and taking away 1.5 * 2^23 leaves the rounding to the hardware,
        which plain SSE2 cannot otherwise do without a round trip through integers. */
    inline float roundToNearest (float x) noexcept
    {
        constexpr float shifter = 12582912.0f;     // 1.5 * 2^23
        x = std::abs (x) < 4194304.0f ? x : 0.0f;
        return (x + shifter) - shifter;
    }

    // Inline, so the loops over the bins that call them vectorise.

    /** atan2 (y, x) within about 2 ulp; (0, 0) gives 0. */
    inline float fastAtan2 (float y, float x) noexcept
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

    /** Sine and cosine within about 2 ulp for |x| up to about 10^4. */
    inline void fastSinCos (float x, float& sine, float& cosine) noexcept
    {
        // Quarter turns off, with pi/2 split in three so the reduction is exact.
        const float quarters = roundToNearest (x * (2.0f / juce::MathConstants<float>::pi));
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

    /** Writes the symmetric 2048-point Hann window (first and last values 0). */
    void makeHannWindow (float* window) noexcept;

    /** Adds each bin's advance to its phase and wraps the sum back into one turn. */
    void advanceSynthPhases (float* phases, const float* advances) noexcept;

    /** Copies a 2048-sample ring into frame oldest sample first and windows it. */
    void loadWindowedRing (const float* ring, int oldest, const float* window, float* frame) noexcept;

    /** Phases of bins 0..1024 of an interleaved (re, im) spectrum. */
    void toPhases (const float* bins, float* phases) noexcept;

    /** Magnitudes of bins 0..1024 of an interleaved (re, im) spectrum. */
    void toMagnitudes (const float* bins, float* magnitudes) noexcept;

    /** Gives each of bins 0..1024 a new magnitude and keeps its phase: scales it by
        newMagnitude / ownMagnitude, or, where it has no magnitude (and so the phase
        0 that polar form gives it), sets it to (newMagnitude, 0). */
    void rescaleBins (float* bins, const float* ownMagnitudes, const float* newMagnitudes) noexcept;

    /** The cosine and sine of each of 1025 phases. */
    void toPhasors (const float* phases, float* cosines, float* sines) noexcept;

    /** Bins 0..1024 of an interleaved spectrum from magnitudes and their phases'
        cosines and sines. */
    void fromPhasors (const float* magnitudes, const float* cosines, const float* sines, float* bins) noexcept;

    /** Scales each of bins 0..1024 of an interleaved spectrum by gains[k] * scale. */
    void scaleBins (float* bins, const float* gains, float scale) noexcept;

    /** Adds a 2048-sample frame times gain onto an overlap-add ring of 2048 whose
        oldest hop starts at oldest (a multiple of 512), frame sample i landing at
        oldest + i round the ring. That oldest hop is then complete: it goes to
        finished (512 samples) and its place is cleared for the frame after next.
        The three arrays must not overlap. */
    void overlapAddRing (float* ring, int oldest, const float* frame, float gain, float* finished) noexcept;

    /** Sum of the squares of 1025 values. */
    float sumOfSquares (const float* values) noexcept;

    /** Pulls magnitudes towards the donor's envelope by amount, then restores the
        frame's energy before shaping (energyIn). The magnitudes must not overlap
        either envelope. */
    void shapeTowardsDonor (float* magnitudes, const float* donorEnvelope, const float* ownEnvelope,
                            float amount, float energyIn) noexcept;

    /** The same shaping as gains: magnitudes[k] * gains[k] * the returned scale is
        what shapeTowardsDonor would make of magnitudes[k]. Changes no magnitude;
        gains must not overlap the other arrays. */
    float shapingGains (const float* magnitudes, const float* donorEnvelope, const float* ownEnvelope,
                        float amount, float energyIn, float* gains) noexcept;

    /** Mixes own and donor magnitudes, morph of the way to the donor, into blended,
        and returns the blend's sum of squares. blended must not overlap own or donor. */
    float blendMagnitudes (const float* own, const float* donor, float morph, float* blended) noexcept;

    /** Smooths 1025 magnitudes into an envelope: the mean of the bins within 50 of
        each bin. prefixScratch holds 1026 values. */
    void computeEnvelope (const float* magnitudes, float* envelope, float* prefixScratch) noexcept;
}
