#include "FrameTransform.h"
#include "SpectralKernels.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>

using namespace SpectralConstants;

FrameTransform::FrameTransform()
    : frame ((size_t) (2 * fftSize), 0.0f),
      prefixSum ((size_t) numBins + 1, 0.0f)
{
    SpectralKernels::makeHannWindow (window.data());
}

void FrameTransform::analyseRing (const float* ring, int oldest, float* magnitudes, float* phases) noexcept
{
    SpectralKernels::loadWindowedRing (ring, oldest, window.data(), frame.data());
    transformFrame (magnitudes, phases);
}

void FrameTransform::analyseLoop (const float* source, int length, int start, float* magnitudes, float* phases) noexcept
{
    float* data = frame.data();
    const int firstPart = std::min (fftSize, length - start);

    std::copy (source + start, source + start + firstPart, data);
    std::copy (source, source + (fftSize - firstPart), data + firstPart);
    juce::FloatVectorOperations::multiply (data, window.data(), fftSize);
    juce::FloatVectorOperations::clear (data + fftSize, fftSize);
    transformFrame (magnitudes, phases);
}

void FrameTransform::transformFrame (float* magnitudes, float* phases) noexcept
{
    fft.performRealOnlyForwardTransform (frame.data());
    SpectralKernels::toPolar (frame.data(), magnitudes, phases);
}

void FrameTransform::computeEnvelope (const float* magnitudes, float* envelope) noexcept
{
    SpectralKernels::computeEnvelope (magnitudes, envelope, prefixSum.data());
}

void FrameTransform::resynthesise (const float* magnitudes, const float* phases, float* accum, float* fifo) noexcept
{
    float* data = frame.data();
    SpectralKernels::fromPolar (magnitudes, phases, data);

    // The negative frequencies mirror bins 1..1023.
    for (int k = 1; k < numBins - 1; ++k)
    {
        data[2 * (fftSize - k)] = data[2 * k];
        data[2 * (fftSize - k) + 1] = -data[2 * k + 1];
    }

    fft.performRealOnlyInverseTransform (data);
    juce::FloatVectorOperations::addWithMultiply (accum, data, 0.5f, fftSize);
    juce::FloatVectorOperations::copy (fifo, accum, hopSize);
    std::copy (accum + hopSize, accum + fftSize, accum);
    juce::FloatVectorOperations::clear (accum + (fftSize - hopSize), hopSize);
}
