#pragma once

#include <vector>

/** A real-only FFT with the calling conventions of juce::dsp::FFT's real-only
    transforms, computed by FFTW.

    JUCE's own FFTW binding plans its transforms in place, and FFTW then allocates
    a scratch buffer inside every in-place execution, which the audio thread must
    never do. These plans are out of place into a buffer made at construction, so
    a transform allocates nothing. FFTW's planner is not thread-safe: every
    construction, destruction and release of planner state here takes one lock,
    so instances may be made and destroyed on any thread.
*/
class RealFFT
{
public:
    explicit RealFFT (int order);
    ~RealFFT();

    int getSize() const noexcept { return size; }

    /** In place on 2 * size floats: the real frame in [0, size) becomes the
        interleaved (re, im) bins 0 .. size - 1, negative frequencies included. */
    void performRealOnlyForwardTransform (float* inputOutputData) const noexcept;

    /** In place on 2 * size floats: the interleaved bins 0 .. size / 2 become
        size real samples, scaled by 1 / size. */
    void performRealOnlyInverseTransform (float* inputOutputData) const noexcept;

    /** Frees the planner's accumulated state when no transform exists any more
        (FFTW forbids it while any plan lives); returns false and frees nothing
        otherwise. A module that is about to be unloaded calls this last. */
    static bool releasePlannerState() noexcept;

private:
    const int size;
    float* spectrum;          // size / 2 + 1 complex values, FFTW-aligned
    void* forwardPlan;
    void* inversePlan;

    RealFFT (const RealFFT&) = delete;
    RealFFT& operator= (const RealFFT&) = delete;
};
