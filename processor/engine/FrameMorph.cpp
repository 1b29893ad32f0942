#include "FrameMorph.h"
#include "FrameTransform.h"
#include "SpectralKernels.h"

#include <algorithm>

using namespace SpectralConstants;

void FrameMorph::ChannelState::init()
{
    inputRing.assign ((size_t) fftSize, 0.0f);
    outputAccum.assign ((size_t) fftSize, 0.0f);
    phraseRing.assign ((size_t) fftSize, 0.0f);
    phraseAccum.assign ((size_t) fftSize, 0.0f);
    outputFifo.assign ((size_t) hopSize, 0.0f);
    phraseOutFifo.assign ((size_t) hopSize, 0.0f);
    inputWritePos = 0;
    phraseWritePos = 0;
    outputReadPos = 0;
    phraseOutReadPos = hopSize;
}

FrameMorph::FrameMorph()
    : inputMag ((size_t) numBins, 0.0f),
      inputPhase ((size_t) numBins, 0.0f),
      inputEnvelope ((size_t) numBins, 0.0f),
      workMag ((size_t) numBins, 0.0f)
{
    reset();
}

void FrameMorph::reset()
{
    for (auto& channel : channels)
        channel.init();

    hopCounter = 0;
}

bool FrameMorph::pushInputSample (const juce::AudioBuffer<float>& buffer, int sampleIndex) noexcept
{
    const int analysed = juce::jmin (buffer.getNumChannels(), 2);

    for (int c = 0; c < analysed; ++c)
    {
        auto& state = channels[(size_t) c];
        state.inputRing[(size_t) state.inputWritePos] = *buffer.getReadPointer (c, sampleIndex);
        state.inputWritePos = (state.inputWritePos + 1) & (fftSize - 1);
    }

    const bool hopDue = hopCounter == hopSize - 1;
    hopCounter = hopDue ? 0 : hopCounter + 1;
    return hopDue;
}

void FrameMorph::processChannelFrame (int channel, FrameTransform& transform, const FrameSettings& settings) noexcept
{
    jassert (channel == 0 || channel == 1);
    auto& state = channels[(size_t) channel];
    const float* donorMag = settings.donorMagnitudes;

    transform.analyseRing (state.inputRing.data(), state.inputWritePos, inputMag.data(), inputPhase.data());

    const bool shaping = donorMag != nullptr && settings.formant > 0.0f;

    if (shaping)
        transform.computeEnvelope (inputMag.data(), inputEnvelope.data());

    if (donorMag != nullptr)
    {
        const float morph = settings.morph;
        const float keep = 1.0f - morph;

        for (int k = 0; k < numBins; ++k)
            workMag[(size_t) k] = inputMag[(size_t) k] * keep + donorMag[k] * morph;
    }
    else
    {
        std::copy (inputMag.begin(), inputMag.end(), workMag.begin());
    }

    if (shaping)
    {
        SpectralKernels::shapeTowardsDonor (workMag.data(), settings.donorEnvelope, inputEnvelope.data(), settings.formant,
                                            SpectralKernels::sumOfSquares (workMag.data()));
    }

    const float* phases = donorMag != nullptr && settings.frozenPhases != nullptr ? settings.frozenPhases : inputPhase.data();
    transform.resynthesise (workMag.data(), phases, state.outputAccum.data(), state.outputFifo.data());
    state.outputReadPos = 0;
}

void FrameMorph::processPhraseFrame (int channel, FrameTransform& transform, const float* donorEnvelope, float formant) noexcept
{
    jassert (channel == 0 || channel == 1);
    auto& state = channels[(size_t) channel];

    // inputMag and inputPhase serve as scratch here; workMag holds the phrase envelope.
    transform.analyseRing (state.phraseRing.data(), state.phraseWritePos, inputMag.data(), inputPhase.data());
    transform.computeEnvelope (inputMag.data(), workMag.data());

    const float energyIn = SpectralKernels::sumOfSquares (inputMag.data());
    if (energyIn < 1.0e-8f)
    {
        // Nothing to shape: the phrase path plays its raw samples until the next frame.
        state.phraseOutReadPos = hopSize;
        return;
    }

    SpectralKernels::shapeTowardsDonor (inputMag.data(), donorEnvelope, workMag.data(), formant, energyIn);
    transform.resynthesise (inputMag.data(), inputPhase.data(), state.phraseAccum.data(), state.phraseOutFifo.data());
    state.phraseOutReadPos = 0;
}

float FrameMorph::nextOutputSample (int channel) noexcept
{
    jassert (channel == 0 || channel == 1);
    auto& state = channels[(size_t) channel];

    if (state.outputReadPos >= hopSize)
        return 0.0f;

    return state.outputFifo[(size_t) state.outputReadPos++];
}

void FrameMorph::pushPhraseSample (int channel, float sample) noexcept
{
    jassert (channel == 0 || channel == 1);
    auto& state = channels[(size_t) channel];
    state.phraseRing[(size_t) state.phraseWritePos] = sample;
    state.phraseWritePos = (state.phraseWritePos + 1) & (fftSize - 1);
}

float FrameMorph::nextPhraseSample (int channel, float rawSample) noexcept
{
    jassert (channel == 0 || channel == 1);
    auto& state = channels[(size_t) channel];

    if (state.phraseOutReadPos >= hopSize)
        return rawSample;

    return state.phraseOutFifo[(size_t) state.phraseOutReadPos++];
}

void FrameMorph::clearPhrase() noexcept
{
    for (auto& channel : channels)
    {
        std::fill (channel.phraseRing.begin(), channel.phraseRing.end(), 0.0f);
        std::fill (channel.phraseAccum.begin(), channel.phraseAccum.end(), 0.0f);
        std::fill (channel.phraseOutFifo.begin(), channel.phraseOutFifo.end(), 0.0f);
        channel.phraseWritePos = 0;
        channel.phraseOutReadPos = hopSize;
    }
}

void FrameMorph::clearOutputs() noexcept
{
    for (auto& channel : channels)
    {
        std::fill (channel.outputAccum.begin(), channel.outputAccum.end(), 0.0f);
        std::fill (channel.outputFifo.begin(), channel.outputFifo.end(), 0.0f);
        std::fill (channel.phraseAccum.begin(), channel.phraseAccum.end(), 0.0f);
        std::fill (channel.phraseOutFifo.begin(), channel.phraseOutFifo.end(), 0.0f);
        channel.outputReadPos = hopSize;
        channel.phraseOutReadPos = hopSize;
    }
}
