#pragma once

#include "SpectralConstants.h"

#include <cmath>

/** The per-bin arithmetic of a hop, on arrays of the engine's fixed sizes.

    The hop needs 1025 arctangents and 1025 sines and cosines per frame, several
    frames per hop, so polar conversion uses branch-free polynomials the compiler
    can vectorise; this file's translation unit is built with the flags that let
    it (see cmake/QuillvaneSettings.cmake). Nothing here allocates.
*/
namespace SpectralKernels
{
    /** Rounds to the nearest integer, halves away from zero. Anything beyond 2^30 in
        size, or not a number (from absurd samples), counts as 0 so the conversion
        stays defined. */
    inline float roundHalfAway (float x) noexcept
    {
        x = std::abs (x) < 1073741824.0f ? x : 0.0f;
        const float whole = (float) (int) x;   // truncated toward zero
        const float fraction = x - whole;      // exact
        return whole + (fraction >= 0.5f ? 1.0f : 0.0f) - (fraction <= -0.5f ? 1.0f : 0.0f);
    }

    /** Writes the symmetric 2048-point Hann window (first and last values 0). */
    void makeHannWindow (float* window) noexcept;

    /** Adds each bin's advance to its phase and wraps the sum back into one turn. */
    void advanceSynthPhases (float* phases, const float* advances) noexcept;

    /** Copies a 2048-sample ring into frame oldest sample first, windows it and zeroes the upper half. */
    void loadWindowedRing (const float* ring, int oldest, const float* window, float* frame) noexcept;

    /** atan2 (y, x) within about 2 ulp; (0, 0) gives 0. */
    float fastAtan2 (float y, float x) noexcept;

    /** Sine and cosine within about 2 ulp for |x| up to about 10^4. */
    void fastSinCos (float x, float& sine, float& cosine) noexcept;

    /** Magnitudes and phases of bins 0..1024 of an interleaved (re, im) spectrum. */
    void toPolar (const float* bins, float* magnitudes, float* phases) noexcept;

    /** Bins 0..1024 of an interleaved spectrum from magnitudes and phases. */
    void fromPolar (const float* magnitudes, const float* phases, float* bins) noexcept;

    /** Sum of the squares of 1025 values. */
    float sumOfSquares (const float* values) noexcept;

    /** Pulls magnitudes towards the donor's envelope by amount, then restores the
        frame's energy before shaping (energyIn). */
    void shapeTowardsDonor (float* magnitudes, const float* donorEnvelope, const float* ownEnvelope,
                            float amount, float energyIn) noexcept;

    /** Smooths 1025 magnitudes into an envelope: the mean of the bins within 50 of
        each bin. prefixScratch holds 1026 values. */
    void computeEnvelope (const float* magnitudes, float* envelope, float* prefixScratch) noexcept;
}
