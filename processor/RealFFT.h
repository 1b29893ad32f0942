#pragma once

/** A real-only FFT computed by FFTW, with two calling conventions.

    The fast pair, forward() and inverse(), works out of place between a frame
    of size reals and size / 2 + 1 interleaved complex bins, on arrays aligned
    for SIMD (see isAligned(); AlignedFloats always is), with no copy around
    FFTW's own work. The older pair keeps juce::dsp::FFT's real-only layout.

    JUCE's own FFTW binding plans its transforms in place, and FFTW then allocates
    a scratch buffer inside every in-place execution, which the audio thread must
    never do. These plans are out of place, so a transform allocates nothing.

    Plans are measured, not estimated: the first construction of a size times
    FFTW's candidates on the instance's own buffers, and later constructions
    find the winners in FFTW's in-process wisdom and plan at once. FFTW's
    planner is not thread-safe: every construction, destruction and release of
    planner state here takes one lock, so instances may be made and destroyed on
    any thread (a first construction takes a while: make it off the audio thread).
*/
class RealFFT
{
public:
    explicit RealFFT (int order);
    ~RealFFT();

    int getSize() const noexcept { return size; }

    /** The number of complex bins the fast pair uses: size / 2 + 1 (twice as many floats). */
    int getNumBins() const noexcept { return size / 2 + 1; }

    /** True when FFTW's measured plans accept the array: its SIMD alignment
        matches that of the arrays the plans were made on. */
    static bool isAligned (const float* array) noexcept;

    /** Transforms size reals into size / 2 + 1 interleaved (re, im) bins.
        The frame is left untouched; both arrays must be aligned and distinct. */
    void forward (const float* frame, float* bins) const noexcept;

    /** Transforms size / 2 + 1 interleaved bins into size reals scaled by 1 / size.
        The bins are overwritten; both arrays must be aligned and distinct. */
    void inverse (float* bins, float* frame) const noexcept;

    /** As inverse(), without the scale: the frame comes out size times too loud,
        for a caller that folds getInverseScale() into a gain it applies anyway. */
    void inverseUnscaled (float* bins, float* frame) const noexcept;

    /** The factor inverseUnscaled() leaves out: 1 / size. */
    float getInverseScale() const noexcept { return 1.0f / (float) size; }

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
    float* frame;             // size reals, FFTW-aligned, for callers' unaligned frames
    void* forwardPlan;
    void* inversePlan;

    RealFFT (const RealFFT&) = delete;
    RealFFT& operator= (const RealFFT&) = delete;
};
