#include "SpectralEngine.h"

#include <algorithm>
#include <cmath>

namespace
{
    /** Copies count samples of one channel, writing zeros where the source is marked silent. */
    void copyChannel (juce::AudioBuffer<float>& dest, int destChannel, int destStart,
                      const juce::AudioBuffer<float>& source, int sourceChannel, int count)
    {
        if (count <= 0)
            return;

        if (source.hasBeenCleared())
            juce::FloatVectorOperations::clear (dest.getWritePointer (destChannel, destStart), count);
        else
            juce::FloatVectorOperations::copy (dest.getWritePointer (destChannel, destStart),
                                               source.getReadPointer (sourceChannel), count);
    }
}

//==============================================================================
SpectralEngine::DonorSlotData::DonorSlotData()
    : buffer (2, maxDonorSamples)
{
    buffer.clear();
}

void SpectralEngine::ChannelState::init()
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

//==============================================================================
SpectralEngine::SpectralEngine()
    : fftData ((size_t) (2 * fftSize), 0.0f),
      inputMag ((size_t) numBins, 0.0f),
      inputPhase ((size_t) numBins, 0.0f),
      inputEnvelope ((size_t) numBins, 0.0f),
      donorMag ((size_t) numBins, 0.0f),
      donorEnvelope ((size_t) numBins, 0.0f),
      workMag ((size_t) numBins, 0.0f),
      prefixSum ((size_t) numBins + 1, 0.0f),
      donorPrevPhase ((size_t) numBins, 0.0f),
      donorPhaseAdvance ((size_t) numBins, 0.0f),
      synthPhase ((size_t) numBins, 0.0f),
      donorBuffer (2, maxDonorSamples)
{
    // Symmetric Hann window (first and last values 0); the cosine argument is
    // single precision, the rest double.
    window.resize (fftSize);
    for (int i = 0; i < fftSize; ++i)
    {
        const float argument = (2.0f * (float) i) * juce::MathConstants<float>::pi / 2047.0f;
        window.set (i, (float) (0.5 - 0.5 * (double) std::cos (argument)));
    }

    for (auto& channel : channels)
        channel.init();

    donorBuffer.clear();
}

//==============================================================================
// Donor and slots

void SpectralEngine::setDonorData (const juce::AudioBuffer<float>& source, int numSamples)
{
    // Never copy more than the source holds.
    const int count = juce::jlimit (0, juce::jmin (maxDonorSamples, source.getNumSamples()), numSamples);

    donorBuffer.clear();

    if (source.getNumChannels() > 0 && count > 0)
    {
        copyChannel (donorBuffer, 0, 0, source, 0, count);

        if (source.getNumChannels() > 1)
            copyChannel (donorBuffer, 1, 0, source, 1, count);
    }

    recordWritePos = count;
    donorLength = count;
    donorValidSamples = count;
    donorReadPos = 0;
    recording = false;
    donorReady = count >= fftSize;

    if (count >= fftSize)
    {
        analyseDonorFrame();
        updateWaveformOverview();
    }
}

void SpectralEngine::setActiveSlot (int slot)
{
    if (slot < 0 || slot >= numSlots || slot == activeSlot)
        return;

    activeSlot = slot;
    auto& data = slots[(size_t) slot];

    if (data.hasData)
        setDonorData (data.buffer, data.numSamples);
    else
        clearLiveDonor();
}

void SpectralEngine::startRecording()
{
    clearLiveDonor();
    recording = true;
}

void SpectralEngine::appendRecording (const juce::AudioBuffer<float>& block, int numSamples)
{
    if (! recording)
        return;

    const int limit = juce::jmin (recordLengthSamples, maxDonorSamples);
    const int take = juce::jmin (limit - recordWritePos, numSamples);   // negative after a lowered limit

    if (block.getNumChannels() > 0 && take > 0)
    {
        copyChannel (donorBuffer, 0, recordWritePos, block, 0, take);

        if (block.getNumChannels() > 1)
            copyChannel (donorBuffer, 1, recordWritePos, block, 1, take);
    }

    const int written = recordWritePos + take;
    recordWritePos = written;
    donorLength = written;
    donorValidSamples = written;

    if (written >= limit)
        stopRecording();
}

void SpectralEngine::stopRecording()
{
    if (! recording)
        return;

    recording = false;
    donorReady = donorLength > 0;
    donorReadPos = 0;
    playPos = 0.0f;
    engaged = false;
    phraseEngaged = false;
    engageSmoother.setCurrentAndTargetValue (0.0f);
    phraseSmoother.setCurrentAndTargetValue (0.0f);

    const int length = donorLength;
    if (length == 0)
        return;

    // The analysed frame starts 4096 samples before the end of the recording.
    donorReadPos = length > 4096 ? length - 4096 : 0;
    analyseDonorFrame();
    updateSpectrumDisplay();
    updateWaveformOverview();
    autoEngagePending.store (true);

    const int slot = activeSlot;
    copyLiveDonorToSlot (slot);
    slots[(size_t) slot].hasData = true;
}

void SpectralEngine::clearLiveDonor()
{
    donorBuffer.clear();
    recordWritePos = 0;
    donorLength = 0;
    donorValidSamples = 0;
    donorReadPos = 0;
    donorReady = false;
}

void SpectralEngine::copyLiveDonorToSlot (int slot)
{
    if (slot < 0 || slot >= numSlots)
        return;

    auto& data = slots[(size_t) slot];
    const int length = donorLength;

    if (length > 0)
        for (int channel = 0; channel < 2; ++channel)
            copyChannel (data.buffer, channel, 0, donorBuffer, channel, length);

    data.numSamples = length;
}

//==============================================================================
// Spectral frames

bool SpectralEngine::pushInputSample (const juce::AudioBuffer<float>&, int) { return false; }
void SpectralEngine::processHop (int) {}
void SpectralEngine::processChannelFrame (int) {}
void SpectralEngine::processPhraseFrame (int) {}
void SpectralEngine::analyseDonorFrame() {}
void SpectralEngine::computeEnvelope (const float*, float*) {}
float SpectralEngine::nextOutputSample (int) { return 0.0f; }
void SpectralEngine::pushPhraseSample (int, float) {}
float SpectralEngine::nextPhraseSample (int, float rawSample) { return rawSample; }

//==============================================================================
// Display data

void SpectralEngine::updateSpectrumDisplay() {}
void SpectralEngine::trackPitch() {}
void SpectralEngine::updateWaveformOverview() {}

//==============================================================================
// Playback paths

void SpectralEngine::setEngage (bool) {}
void SpectralEngine::setPhraseEngage (bool) {}
void SpectralEngine::triggerMidiNoteOn (int, float, float) {}
void SpectralEngine::releaseMidiNote (int) {}
void SpectralEngine::processGrains (juce::AudioBuffer<float>&, int, int) {}
float SpectralEngine::readDonorInterpolated (int, float) { return 0.0f; }
float SpectralEngine::phraseSample (int) { return 0.0f; }
void SpectralEngine::advancePhrase() {}
void SpectralEngine::scatterJump() {}
void SpectralEngine::publishPlayhead() {}
float SpectralEngine::nextVoiceGains (float*) { return 0.0f; }
float SpectralEngine::voiceSample (int, const float*) { return 0.0f; }
void SpectralEngine::advanceVoices (const float*) {}
