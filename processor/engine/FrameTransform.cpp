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

void FrameTransform::analyseRing (const float* ring, int oldest, float* magnitudes, float* phases) noexcept
{
    SpectralKernels::loadWindowedRing (ring, oldest, window.data(), frame.get());
    transformFrame (magnitudes, phases);
}

void FrameTransform::analyseLoop (const float* source, int length, int start, float* magnitudes, float* phases) noexcept
{
    float* data = frame.get();
    const int firstPart = std::min (fftSize, length - start);

    std::copy (source + start, source + start + firstPart, data);
    std::copy (source, source + (fftSize - firstPart), data + firstPart);
    juce::FloatVectorOperations::multiply (data, window.data(), fftSize);
    transformFrame (magnitudes, phases);
}

void FrameTransform::transformFrame (float* magnitudes, float* phases) noexcept
{
    fft.forward (frame.get(), bins.get());

    if (phases != nullptr)
        SpectralKernels::toPolar (bins.get(), magnitudes, phases);
    else
        SpectralKernels::toMagnitudes (bins.get(), magnitudes);
}

void FrameTransform::computeEnvelope (const float* magnitudes, float* envelope) noexcept
{
    SpectralKernels::computeEnvelope (magnitudes, envelope, prefixSum.data());
}

void FrameTransform::resynthesise (const float* magnitudes, const float* phases, float* accum, float* fifo) noexcept
{
    SpectralKernels::fromPolar (magnitudes, phases, bins.get());
    overlapAdd (accum, fifo);
}

void FrameTransform::resynthesiseWithOwnPhases (const float* ownMagnitudes, const float* magnitudes,
                                                float* accum, float* fifo) noexcept
{
    SpectralKernels::rescaleBins (bins.get(), ownMagnitudes, magnitudes);
    overlapAdd (accum, fifo);
}

void FrameTransform::overlapAdd (float* accum, float* fifo) noexcept
{
    // The transform's 1 / 2048 and the overlap's 1 / 2 are both powers of two, so
    // applying them as one gain gives the same samples as applying them in turn.
    fft.inverseUnscaled (bins.get(), frame.get());
    juce::FloatVectorOperations::addWithMultiply (accum, frame.get(), 0.5f * fft.getInverseScale(), fftSize);
    juce::FloatVectorOperations::copy (fifo, accum, hopSize);
    std::copy (accum + hopSize, accum + fftSize, accum);
    juce::FloatVectorOperations::clear (accum + (fftSize - hopSize), hopSize);
}
