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
//
// Everything here runs on the audio thread inside processBlock, under the
// engine lock (setEngage also from the donor import, which holds the lock).
// Every head and record lives in fixed arrays: nothing allocates.

namespace
{
    constexpr int crossfadeLength = 512;   // samples of a scatter-jump crossfade
    constexpr int grainLength = 2048;      // samples of one grain

    /** Brings a head position into [0, length); length must be above 0. */
    float wrapPosition (float position, int length) noexcept
    {
        const auto size = (float) length;

        if (position < 0.0f)
            position += size;
        if (position >= size)
            position -= size;

        // Only a step longer than the donor gets here.
        if (position < 0.0f || position >= size)
        {
            position = std::fmod (position, size);
            if (position < 0.0f)
                position += size;
            if (position >= size)   // a tiny negative value rounds up to size
                position = 0.0f;
        }

        return position;
    }

    /** A scatter jump's or grain offset's range: a quarter of the donor times scatter, truncated. */
    int jumpRange (int length, float scatter) noexcept
    {
        return (int) ((float) length * scatter * 0.25f);
    }

    float ratioForSemitones (float semitones) noexcept
    {
        return std::exp2 (semitones / 12.0f);
    }
}

void SpectralEngine::setEngage (bool on)
{
    if (on == engaged)
        return;

    engaged = on;
    engageSmoother.setTargetValue (on ? 1.0f : 0.0f);

    if (on)
        playPos = (float) donorReadPos;

    if (effectAdsrEnabled && ! midiModeActive)
    {
        effectEnvelope.setParameters (adsrParams);

        if (on && ! effectAdsrGate)
        {
            effectEnvelope.noteOn();
            effectAdsrGate = true;
        }
        else if (! on && effectAdsrGate && ! phraseEngaged)
        {
            effectEnvelope.noteOff();
            effectAdsrGate = false;
        }
    }
}

void SpectralEngine::setPhraseEngage (bool on)
{
    if (on == phraseEngaged)
        return;

    phraseEngaged = on;
    phraseSmoother.setTargetValue (on ? 1.0f : 0.0f);
    crossfadeRemaining = 0;

    const bool envelopeInUse = effectAdsrEnabled && ! midiModeActive;

    if (on)
    {
        playPos = (float) donorReadPos;

        if (envelopeInUse && ! effectAdsrGate)
        {
            effectEnvelope.setParameters (adsrParams);
            effectEnvelope.noteOn();
            effectAdsrGate = true;
        }
        return;
    }

    // The envelope closes only with the last path switched off.
    if (envelopeInUse && effectAdsrGate && ! engaged)
    {
        effectEnvelope.noteOff();
        effectAdsrGate = false;
    }

    // A phrase switched on again starts its formant treatment from silence.
    for (auto& channel : channels)
    {
        std::fill (channel.phraseRing.begin(), channel.phraseRing.end(), 0.0f);
        std::fill (channel.phraseAccum.begin(), channel.phraseAccum.end(), 0.0f);
        std::fill (channel.phraseOutFifo.begin(), channel.phraseOutFifo.end(), 0.0f);
        channel.phraseWritePos = 0;
        channel.phraseOutReadPos = hopSize;
    }
}

void SpectralEngine::triggerMidiNoteOn (int note, float semitones, float velocity)
{
    if (! donorReady)
        return;

    // First free voice; with all eight busy, voice 0 is cut off and restarted.
    auto* voice = &voices[0];
    for (auto& candidate : voices)
    {
        if (! candidate.active && ! candidate.adsr.isActive())
        {
            voice = &candidate;
            break;
        }
    }

    // The freeze restarts from the phases of the donor frame analysed last.
    if (! engaged)
    {
        engaged = true;
        playPos = (float) donorReadPos;
        std::copy (donorPrevPhase.begin(), donorPrevPhase.end(), synthPhase.begin());
    }

    voice->midiNote = note;
    voice->pitchRatio = ratioForSemitones (semitones);
    voice->position = (float) donorReadPos;
    voice->velocity = juce::jlimit (0.0f, 1.0f, velocity);
    voice->active = true;

    // Every note starts from silence with the envelope settings of this moment.
    voice->adsr.setSampleRate (sampleRate);
    voice->adsr.setParameters (adsrParams);
    voice->adsr.reset();
    voice->adsr.noteOn();
}

void SpectralEngine::releaseMidiNote (int note)
{
    for (auto& voice : voices)
    {
        if (voice.active && voice.midiNote == note)
        {
            voice.adsr.noteOff();
            voice.midiNote = -1;
            return;
        }
    }
}

void SpectralEngine::processGrains (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples)
{
    const int length = donorLength;
    if (length <= 0)
        return;

    numChannels = juce::jlimit (0, juce::jmin (2, buffer.getNumChannels()), numChannels);
    numSamples = juce::jlimit (0, buffer.getNumSamples(), numSamples);

    const int interval = (int) ((1.0f - grainNow) * 3840.0f) + 255;
    const float level = grainNow * 0.2f;
    const float* donor[2] = { donorBuffer.getReadPointer (0), donorBuffer.getReadPointer (1) };
    const float* hann = window.getRawDataPointer();   // the same symmetric 2048-point Hann

    for (int j = 0; j < numSamples; ++j)
    {
        if (grainSpawnCounter++ >= interval)
        {
            grainSpawnCounter = 0;

            for (auto& grain : grains)
            {
                if (grain.active)
                    continue;

                const int range = jumpRange (length, scatterNow);
                const int offset = range < 1 ? 0 : (int) ((float) range * (2.0f * random.nextFloat() - 1.0f));
                const int base = phraseEngaged ? (int) playPos : donorReadPos;

                grain.length = grainLength;
                grain.age = 0;
                grain.active = true;
                grain.position = ((base + offset) % length + length) % length;
                break;
            }
        }

        float sum[2] = { 0.0f, 0.0f };

        for (auto& grain : grains)
        {
            if (! grain.active)
                continue;

            const float weight = grain.length == fftSize
                                   ? hann[grain.age]
                                   : 0.5f * (1.0f - std::cos (juce::MathConstants<float>::twoPi
                                                              * (float) grain.age / (float) (grain.length - 1)));
            const int index = grain.position % length;

            for (int c = 0; c < numChannels; ++c)
                sum[c] += donor[c][index] * weight;

            ++grain.position;
            if (++grain.age >= grain.length)
                grain.active = false;
        }

        for (int c = 0; c < numChannels; ++c)
            buffer.getWritePointer (c)[j] += sum[c] * level;
    }
}

float SpectralEngine::readDonorInterpolated (int channel, float position)
{
    const int length = donorLength;
    if (length <= 0 || channel < 0 || channel > 1)
        return 0.0f;

    int i = (int) position % length;
    if (i < 0)
        i += length;
    const int j = i + 1 < length ? i + 1 : 0;   // the last sample leans towards the first
    const float f = position - std::floor (position);

    const float* data = donorBuffer.getReadPointer (channel);
    return data[i] * (1.0f - f) + data[j] * f;
}

float SpectralEngine::phraseSample (int channel)
{
    float x = readDonorInterpolated (channel, playPos);

    if (crossfadeRemaining > 0)
    {
        const float fade = (float) crossfadeRemaining / (float) crossfadeLength;
        x = x * (1.0f - fade) + readDonorInterpolated (channel, prevPlayPos) * fade;
    }

    return x;
}

void SpectralEngine::advancePhrase()
{
    const int length = donorLength;
    if (length <= 0)
        return;

    float step = ratioForSemitones (pitchNow);
    if (reverse)
        step = -step;

    playPos = wrapPosition (playPos + step, length);

    // The old head plays on in parallel until its crossfade is over.
    if (crossfadeRemaining > 0)
    {
        prevPlayPos = wrapPosition (prevPlayPos + step, length);
        --crossfadeRemaining;
    }
}

void SpectralEngine::scatterJump()
{
    const int length = donorLength;
    if (length <= 0 || scatterNow <= 0.0f)
        return;

    const int range = jumpRange (length, scatterNow);
    if (range < 1)
        return;

    prevPlayPos = playPos;
    crossfadeRemaining = crossfadeLength;

    const float r = random.nextFloat();
    playPos = wrapPosition (playPos + (float) range * (2.0f * r - 1.0f), length);
}

void SpectralEngine::publishPlayhead()
{
    const int length = donorLength;
    if (donorReady && length > 0)
        playheadFraction = playPos / (float) length;
}

float SpectralEngine::nextVoiceGains (float* gains)
{
    float largest = 0.0f;

    for (size_t v = 0; v < voices.size(); ++v)
    {
        auto& voice = voices[v];
        gains[v] = 0.0f;

        if (! voice.active && ! voice.adsr.isActive())
            continue;

        const float level = voice.adsr.getNextSample();

        if (! voice.adsr.isActive())
        {
            voice.active = false;   // its release has just ended
            continue;
        }

        gains[v] = level * voice.velocity;
        largest = juce::jmax (largest, gains[v]);
    }

    return largest;
}

float SpectralEngine::voiceSample (int channel, const float* gains)
{
    float sum = 0.0f;

    for (size_t v = 0; v < voices.size(); ++v)
        if (gains[v] != 0.0f)
            sum += gains[v] * readDonorInterpolated (channel, voices[v].position);

    return sum;
}

void SpectralEngine::advanceVoices (const float* gains)
{
    const int length = donorLength;
    if (length <= 0)
        return;

    for (size_t v = 0; v < voices.size(); ++v)
    {
        if (gains[v] == 0.0f)
            continue;

        auto& voice = voices[v];
        const float step = reverse ? -voice.pitchRatio : voice.pitchRatio;
        voice.position = wrapPosition (voice.position + step, length);
    }
}
