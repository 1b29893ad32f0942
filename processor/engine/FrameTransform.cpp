#include "FrameTransform.h"
#include "SpectralKernels.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>

using namespace SpectralConstants;

FrameTransform::FrameTransform()
    : prefixSum ((size_t) numBins + 1, 0.0f)
{
    SpectralKernels::makeHannWindow (window.data());
}

void FrameTransform::analyseRing (const float* ring, int oldest, float* magnitudes) noexcept
{
    SpectralKernels::loadWindowedRing (ring, oldest, window.data(), frame.get());
    transformFrame (magnitudes);
}

void FrameTransform::analyseLoop (const float* source, int length, int start, float* magnitudes) noexcept
{
    float* data = frame.get();
    const int firstPart = std::min (fftSize, length - start);

    std::copy (source + start, source + start + firstPart, data);
    std::copy (source, source + (fftSize - firstPart), data + firstPart);
    juce::FloatVectorOperations::multiply (data, window.data(), fftSize);
    transformFrame (magnitudes);
}

void FrameTransform::transformFrame (float* magnitudes) noexcept
{
    fft.forward (frame.get(), bins.get());
    SpectralKernels::toMagnitudes (bins.get(), magnitudes);
}

void FrameTransform::computeEnvelope (const float* magnitudes, float* envelope) noexcept
{
    SpectralKernels::computeEnvelope (magnitudes, envelope, prefixSum.data());
}

void FrameTransform::resynthesise (const float* magnitudes, const float* cosines, const float* sines,
                                   float* accum, int& accumStart, float* fifo) noexcept
{
    SpectralKernels::fromPhasors (magnitudes, cosines, sines, bins.get());
    overlapAdd (accum, accumStart, fifo);
}

void FrameTransform::resynthesiseWithOwnPhases (const float* ownMagnitudes, const float* magnitudes,
                                                float* accum, int& accumStart, float* fifo) noexcept
{
    SpectralKernels::rescaleBins (bins.get(), ownMagnitudes, magnitudes);
    overlapAdd (accum, accumStart, fifo);
}

void FrameTransform::resynthesiseScaled (const float* gains, float scale, float* accum, int& accumStart, float* fifo) noexcept
{
    SpectralKernels::scaleBins (bins.get(), gains, scale);
    overlapAdd (accum, accumStart, fifo);
}

void FrameTransform::overlapAdd (float* accum, int& accumStart, float* fifo) noexcept
{
    // The accumulator is a ring whose oldest hop starts at accumStart: a hop hands
    // that quarter out, clears it for the frame after next and moves the start on,
    // rather than shifting three quarters down. The transform's 1 / 2048 and the
    // overlap's 1 / 2 are both powers of two, so applying them as one gain gives
    // the same samples as applying them in turn.
    fft.inverseUnscaled (bins.get(), frame.get());
    SpectralKernels::overlapAddRing (accum, accumStart, frame.get(), 0.5f * fft.getInverseScale(), fifo);
    accumStart = (accumStart + hopSize) & (fftSize - 1);
}
