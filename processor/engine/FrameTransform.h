#pragma once

#include "SpectralConstants.h"
#include "processor/AlignedFloats.h"
#include "processor/RealFFT.h"

#include <array>
#include <vector>

/** Windowed analysis and overlap-add resynthesis of 2048-sample frames.

    One transform, one Hann window and one scratch frame serve every frame of a
    hop in turn (input, donor and phrase frames), so they are shared rather than
    kept per caller. Nothing allocates after construction.
*/
class FrameTransform
{
public:
    FrameTransform();

    /** The symmetric 2048-point Hann window of every frame (and of the grains). */
    const float* getWindow() const noexcept     { return window.data(); }

    /** Windows the 2048-sample ring, oldest sample first, and gives the magnitudes of
        bins 0..1024. The frame's spectrum stays (getBins, resynthesiseWithOwnPhases)
        until the next analysis. */
    void analyseRing (const float* ring, int oldest, float* magnitudes) noexcept;

    /** The same for the 2048 samples of source from start on; a frame that runs past
        length continues from the source's start. length must be 2048 or more. */
    void analyseLoop (const float* source, int length, int start, float* magnitudes) noexcept;

    /** The interleaved (re, im) bins 0..1024 of the frame analysed last. */
    const float* getBins() const noexcept       { return bins.get(); }

    /** Smooths 1025 magnitudes into an envelope (each bin the mean of those within 50). */
    void computeEnvelope (const float* magnitudes, float* envelope) noexcept;

    /** Inverse-transforms a frame given as magnitudes and their phases' cosines and
        sines and adds it into a 2048-sample overlap-add accumulator (four overlapping
        Hann windows sum to 2, so half of it). The accumulator is a ring whose oldest
        hop starts at accumStart (0 for a cleared one): its finished 512 samples go to
        fifo and are cleared, and accumStart moves one hop on. */
    void resynthesise (const float* magnitudes, const float* cosines, const float* sines,
                       float* accum, int& accumStart, float* fifo) noexcept;

    /** The same for the frame analysed last, with its own phases and new magnitudes;
        ownMagnitudes are the ones its analysis gave. Polar form is never needed. */
    void resynthesiseWithOwnPhases (const float* ownMagnitudes, const float* magnitudes,
                                    float* accum, int& accumStart, float* fifo) noexcept;

    /** The same for the frame analysed last, each bin scaled by gains[k] * scale. */
    void resynthesiseScaled (const float* gains, float scale, float* accum, int& accumStart, float* fifo) noexcept;

private:
    void transformFrame (float* magnitudes) noexcept;
    /** Inverse-transforms the bins and overlap-adds the frame. */
    void overlapAdd (float* accum, int& accumStart, float* fifo) noexcept;

    RealFFT fft { SpectralConstants::fftOrder };
    std::array<float, SpectralConstants::fftSize> window {};
    AlignedFloats frame { SpectralConstants::fftSize };             // one windowed frame of samples
    AlignedFloats bins { 2 * (size_t) SpectralConstants::numBins }; // its interleaved (re, im) bins
    std::vector<float> prefixSum;       // numBins + 1

    FrameTransform (const FrameTransform&) = delete;
    FrameTransform& operator= (const FrameTransform&) = delete;
};
