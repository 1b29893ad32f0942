#include "SpectralEngine.h"
#include "SampleGuard.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
    constexpr int fftSize = SpectralEngine::fftSize;
    constexpr int hopSize = SpectralEngine::hopSize;
    constexpr int numBins = SpectralEngine::numBins;
    constexpr float twoPi = juce::MathConstants<float>::twoPi;

    /** Rounds to the nearest integer, halves away from zero. Anything beyond 2^30 in
        size, or not a number (from absurd samples), counts as 0 so the conversion
        below stays defined. */
    inline float roundHalfAway (float x) noexcept
    {
        x = std::abs (x) < 1073741824.0f ? x : 0.0f;
        const float whole = (float) (int) x;   // truncated toward zero
        const float fraction = x - whole;      // exact
        return whole + (fraction >= 0.5f ? 1.0f : 0.0f) - (fraction <= -0.5f ? 1.0f : 0.0f);
    }

    /** Adds each bin's advance to its phase and wraps the sum back into one turn.
        Unwrapped, the sums would grow until single precision lost their fraction and
        frozen partials drifted out of tune. 2 pi is split in two so that taking
        whole turns off is exact. */
    void advanceSynthPhases (float* phases, const float* advances) noexcept
    {
        constexpr float twoPiHigh = 6.28125f;                      // 8 significant bits
        constexpr float twoPiLow = 1.9353071795864769253e-3f;      // 2 pi - twoPiHigh

        for (int k = 0; k < numBins; ++k)
        {
            const float sum = phases[k] + advances[k];
            const float turns = roundHalfAway (sum * (1.0f / twoPi));
            phases[k] = (sum - turns * twoPiHigh) - turns * twoPiLow;
        }
    }

    /** Copies a 2048-sample ring into frame oldest sample first, windows it and zeroes the upper half. */
    void loadWindowedRing (const float* ring, int oldest, const float* window, float* frame) noexcept
    {
        std::copy (ring + oldest, ring + fftSize, frame);
        std::copy (ring, ring + oldest, frame + (fftSize - oldest));
        juce::FloatVectorOperations::multiply (frame, window, fftSize);
        juce::FloatVectorOperations::clear (frame + fftSize, fftSize);
    }

    // The hop needs 1025 arctangents and 1025 sines and cosines per frame, several
    // frames per hop. The library calls cost far more than the transforms, so these
    // are branch-free polynomials the compiler can vectorise, within about 2 ulp.

    /** atan2 (y, x) within about 2 ulp; (0, 0) gives 0. */
    inline float fastAtan2 (float y, float x) noexcept
    {
        const float ax = std::abs (x), ay = std::abs (y);
        const float big = std::max (ax, ay), small = std::min (ax, ay);
        // 0..1; two infinities give 1 rather than not-a-number.
        const float t = std::min (1.0f, small / std::max (big, std::numeric_limits<float>::min()));
        const float s = t * t;

        // atan (t) = t + t s P (s) on 0..1
        float p = 1.488691894e-03f;
        p = p * s - 9.144629352e-03f;
        p = p * s + 2.630500123e-02f;
        p = p * s - 4.896051437e-02f;
        p = p * s + 7.031914592e-02f;
        p = p * s - 8.931826800e-02f;
        p = p * s + 1.108826175e-01f;
        p = p * s - 1.428400427e-01f;
        p = p * s + 1.999994963e-01f;
        p = p * s - 3.333333433e-01f;
        float angle = t + t * s * p;

        angle = ay > ax ? juce::MathConstants<float>::halfPi - angle : angle;
        angle = x < 0.0f ? juce::MathConstants<float>::pi - angle : angle;
        return y < 0.0f ? -angle : angle;
    }

    /** Sine and cosine within about 2 ulp for |x| up to about 10^4. */
    inline void fastSinCos (float x, float& sine, float& cosine) noexcept
    {
        // Quarter turns off, with pi/2 split in three so the reduction is exact.
        const float quarters = roundHalfAway (x * (2.0f / juce::MathConstants<float>::pi));
        const float r = ((x - quarters * 1.5703125f) - quarters * 4.8375129699707031e-4f)
                        - quarters * 7.5497899548918824e-8f;
        const float z = r * r;

        const float s = r + r * z * ((-1.958789071e-04f * z + 8.332747966e-03f) * z - 1.666666418e-01f);
        const float c = 1.0f + z * (((2.446378858e-05f * z - 1.388758887e-03f) * z + 4.166664928e-02f) * z - 0.5f);

        const int quadrant = (int) quarters & 3;
        const float sinQuadrant = (quadrant & 1) != 0 ? c : s;
        const float cosQuadrant = (quadrant & 1) != 0 ? s : c;
        sine = (quadrant & 2) != 0 ? -sinQuadrant : sinQuadrant;
        cosine = ((quadrant + 1) & 2) != 0 ? -cosQuadrant : cosQuadrant;
    }

    /** Magnitudes and phases of bins 0..1024 of an interleaved (re, im) spectrum. */
    void toPolar (const float* bins, float* magnitudes, float* phases) noexcept
    {
        for (int k = 0; k < numBins; ++k)
        {
            const float re = bins[2 * k];
            const float im = bins[2 * k + 1];
            magnitudes[k] = std::sqrt (re * re + im * im);
            phases[k] = fastAtan2 (im, re);
        }
    }

    /** Bins 0..1024 of an interleaved spectrum from magnitudes and phases. */
    void fromPolar (const float* magnitudes, const float* phases, float* bins) noexcept
    {
        for (int k = 0; k < numBins; ++k)
        {
            float sine, cosine;
            fastSinCos (phases[k], sine, cosine);
            bins[2 * k] = magnitudes[k] * cosine;
            bins[2 * k + 1] = magnitudes[k] * sine;
        }
    }

    /** Sum of the squares of 1025 values, in eight interleaved partial sums so the
        additions need not wait for each other. */
    float sumOfSquares (const float* values) noexcept
    {
        constexpr int lanes = 8;
        float partial[lanes] {};

        for (int k = 0; k + lanes <= numBins; k += lanes)
            for (int lane = 0; lane < lanes; ++lane)
                partial[lane] += values[k + lane] * values[k + lane];

        float sum = 0.0f;
        for (int k = numBins - numBins % lanes; k < numBins; ++k)
            sum += values[k] * values[k];
        for (float p : partial)
            sum += p;
        return sum;
    }

    /** One bin's formant gain: the envelope ratio clamped to 0.1..10, less 1, scaled by
        the amount and kept from going negative. */
    inline float formantGain (float donorEnvelope, float ownEnvelope, float amount) noexcept
    {
        const float ratio = donorEnvelope / std::max (ownEnvelope, 1.0e-6f);
        const float excess = ratio < 0.1f ? -0.9f : std::min (ratio, 10.0f) - 1.0f;
        return std::max (0.0f, 1.0f + amount * excess);
    }

    /** Pulls magnitudes towards the donor's envelope by amount, then restores the
        frame's energy before shaping: shaping moves energy between bins but must
        not change the frame's level. */
    void shapeTowardsDonor (float* magnitudes, const float* donorEnvelope, const float* ownEnvelope,
                            float amount, float energyIn) noexcept
    {
        for (int k = 0; k < numBins; ++k)
            magnitudes[k] *= formantGain (donorEnvelope[k], ownEnvelope[k], amount);

        const float energyOut = sumOfSquares (magnitudes);
        if (energyOut > 1.0e-12f)
            juce::FloatVectorOperations::multiply (magnitudes, std::sqrt (energyIn / energyOut), numBins);
    }

    /** Mirrors bins 1..1023 onto the negative frequencies, inverse-transforms, adds half the
        frame into accum (four overlapping Hann windows sum to 2), hands the finished hop
        to fifo and shifts accum down by one hop. */
    void resynthesise (const RealFFT& fft, float* data, float* accum, float* fifo) noexcept
    {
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

        // The donor is kept, saved and reloaded: it takes no sample that a file
        // or a stored state could not hold either.
        for (int channel = 0; channel < 2; ++channel)
            SampleGuard::sanitise (donorBuffer.getWritePointer (channel, recordWritePos), take);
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

void SpectralEngine::installDonorInActiveSlot (const juce::AudioBuffer<float>& source, int numSamples)
{
    setDonorData (source, numSamples);

    const int slot = activeSlot;
    copyLiveDonorToSlot (slot);
    slots[(size_t) slot].hasData = donorLength >= fftSize;
}

//==============================================================================
// Spectral frames
//
// Every 512 input samples (one hop) each analysed channel's last 2048 samples
// are windowed and transformed, morphed towards the donor frame, shaped towards
// the donor envelope, resynthesised and overlap-added into its output FIFO.

bool SpectralEngine::pushInputSample (const juce::AudioBuffer<float>& buffer, int sampleIndex)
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

void SpectralEngine::processHop (int numChannels)
{
    const int analysed = juce::jlimit (0, 2, numChannels);

    for (int c = 0; c < analysed; ++c)
        processChannelFrame (c);

    advanceSynthPhases (synthPhase.data(), donorPhaseAdvance.data());

    const int length = donorLength;
    if (donorReady && ! engaged && length > 0)
    {
        donorReadPos = (donorReadPos + hopSize) % length;
        analyseDonorFrame();
    }

    if (phraseEngaged && donorReady)
    {
        scatterJump();

        if (formantNow > 0.0f)
            for (int c = 0; c < analysed; ++c)
                processPhraseFrame (c);
    }

    publishPlayhead();
}

void SpectralEngine::processChannelFrame (int channel)
{
    jassert (channel == 0 || channel == 1);
    auto& state = channels[(size_t) channel];
    float* data = fftData.data();

    loadWindowedRing (state.inputRing.data(), state.inputWritePos, window.getRawDataPointer(), data);
    fft.performRealOnlyForwardTransform (data);
    toPolar (data, inputMag.data(), inputPhase.data());

    if (channel == 0)
    {
        updateSpectrumDisplay();
        trackPitch();
    }

    const bool shaping = donorReady && formantNow > 0.0f;

    if (shaping)
        computeEnvelope (inputMag.data(), inputEnvelope.data());

    if (donorReady)
    {
        const float keep = 1.0f - morphNow;
        for (int k = 0; k < numBins; ++k)
            workMag[(size_t) k] = inputMag[(size_t) k] * keep + donorMag[(size_t) k] * morphNow;
    }
    else
    {
        std::copy (inputMag.begin(), inputMag.end(), workMag.begin());
    }

    if (shaping)
    {
        shapeTowardsDonor (workMag.data(), donorEnvelope.data(), inputEnvelope.data(), formantNow,
                           sumOfSquares (workMag.data()));
    }

    const float* phases = donorReady && engaged ? synthPhase.data() : inputPhase.data();
    fromPolar (workMag.data(), phases, data);
    resynthesise (fft, data, state.outputAccum.data(), state.outputFifo.data());
    state.outputReadPos = 0;
}

void SpectralEngine::processPhraseFrame (int channel)
{
    jassert (channel == 0 || channel == 1);
    auto& state = channels[(size_t) channel];
    float* data = fftData.data();

    // inputMag and inputPhase serve as scratch here; workMag holds the phrase envelope.
    loadWindowedRing (state.phraseRing.data(), state.phraseWritePos, window.getRawDataPointer(), data);
    fft.performRealOnlyForwardTransform (data);
    toPolar (data, inputMag.data(), inputPhase.data());
    computeEnvelope (inputMag.data(), workMag.data());

    const float energyIn = sumOfSquares (inputMag.data());
    if (energyIn < 1.0e-8f)
    {
        // Nothing to shape: the phrase path plays its raw samples until the next frame.
        state.phraseOutReadPos = hopSize;
        return;
    }

    shapeTowardsDonor (inputMag.data(), donorEnvelope.data(), workMag.data(), formantNow, energyIn);

    fromPolar (inputMag.data(), inputPhase.data(), data);
    resynthesise (fft, data, state.phraseAccum.data(), state.phraseOutFifo.data());
    state.phraseOutReadPos = 0;
}

void SpectralEngine::analyseDonorFrame()
{
    const int length = donorLength;
    if (length < fftSize)
        return;

    float* data = fftData.data();
    const float* donor = donorBuffer.getReadPointer (0);
    const int start = ((donorReadPos % length) + length) % length;
    const int firstPart = juce::jmin (fftSize, length - start);

    // A frame that runs past the donor's end continues from its start.
    std::copy (donor + start, donor + start + firstPart, data);
    std::copy (donor, donor + (fftSize - firstPart), data + firstPart);
    juce::FloatVectorOperations::multiply (data, window.getRawDataPointer(), fftSize);
    juce::FloatVectorOperations::clear (data + fftSize, fftSize);
    fft.performRealOnlyForwardTransform (data);

    // The frozen phases start from this frame's own phases.
    toPolar (data, donorMag.data(), synthPhase.data());

    for (int k = 0; k < numBins; ++k)
    {
        const float phase = synthPhase[(size_t) k];
        const float expected = (float) k * twoPi * 0.25f;
        const float deviation = (phase - donorPrevPhase[(size_t) k]) - expected;
        const float wrapped = deviation - twoPi * roundHalfAway (deviation / twoPi);
        donorPhaseAdvance[(size_t) k] = wrapped + expected;
        donorPrevPhase[(size_t) k] = phase;
    }

    computeEnvelope (donorMag.data(), donorEnvelope.data());
}

void SpectralEngine::computeEnvelope (const float* magnitudes, float* envelope)
{
    constexpr int halfWidth = 50;
    float* sums = prefixSum.data();

    sums[0] = 0.0f;
    for (int k = 0; k < numBins; ++k)
        sums[k + 1] = sums[k] + magnitudes[k];

    // The mean of the bins within 50 of k, dividing by the number actually present
    // near the ends.
    const auto meanAround = [sums] (int k)
    {
        const int lo = juce::jmax (k - halfWidth, 0);
        const int hi = juce::jmin (k + halfWidth, numBins - 1);
        return (sums[hi + 1] - sums[lo]) / (float) (hi - lo + 1);
    };

    for (int k = 0; k < halfWidth; ++k)
        envelope[k] = meanAround (k);

    // Away from the ends every window is full; this loop vectorises.
    constexpr float fullWidth = 2 * halfWidth + 1;
    for (int k = halfWidth; k < numBins - halfWidth; ++k)
        envelope[k] = (sums[k + halfWidth + 1] - sums[k - halfWidth]) / fullWidth;

    for (int k = numBins - halfWidth; k < numBins; ++k)
        envelope[k] = meanAround (k);
}

float SpectralEngine::nextOutputSample (int channel)
{
    jassert (channel == 0 || channel == 1);
    auto& state = channels[(size_t) channel];

    if (state.outputReadPos >= hopSize)
        return 0.0f;

    return state.outputFifo[(size_t) state.outputReadPos++];
}

void SpectralEngine::pushPhraseSample (int channel, float sample)
{
    jassert (channel == 0 || channel == 1);

    if (! (formantNow > 0.0f && phraseEngaged))
        return;

    auto& state = channels[(size_t) channel];
    state.phraseRing[(size_t) state.phraseWritePos] = sample;
    state.phraseWritePos = (state.phraseWritePos + 1) & (fftSize - 1);
}

float SpectralEngine::nextPhraseSample (int channel, float rawSample)
{
    jassert (channel == 0 || channel == 1);
    auto& state = channels[(size_t) channel];

    if (! (formantNow > 0.0f) || state.phraseOutReadPos >= hopSize)
        return rawSample;

    return state.phraseOutFifo[(size_t) state.phraseOutReadPos++];
}

//==============================================================================
// Display data
//
// Writers only try each block's lock and skip the update when the editor holds
// it, so neither the audio thread nor a donor operation ever waits.

void SpectralEngine::updateSpectrumDisplay()
{
    const juce::ScopedTryLock guard (spectrumLock);
    if (! guard.isLocked())
        return;

    constexpr float scale = 1.0f / (float) fftSize;

    // Linear bands of five bins; neighbours share their boundary bin and DC is left out.
    for (int band = 0; band < spectrumBands; ++band)
    {
        const int lo = 1023 * band / spectrumBands;
        const int hi = 1023 * (band + 1) / spectrumBands;
        float inputPeak = 0.0f, donorPeak = 0.0f;

        for (int k = lo + 1; k <= hi + 1; ++k)
        {
            inputPeak = juce::jmax (inputPeak, inputMag[(size_t) k]);
            donorPeak = juce::jmax (donorPeak, donorMag[(size_t) k]);
        }

        spectrumData.input[band] = inputPeak * scale;
        spectrumData.donor[band] = donorPeak * scale;
    }

    spectrumData.ready = true;
}

void SpectralEngine::trackPitch()
{
    const juce::ScopedTryLock guard (pitchLock);
    if (! guard.isLocked())
        return;

    // The bin of 2000 Hz, the highest pitch the tuner looks for.
    const int limit = sampleRate > 0.0 ? juce::jmin ((int) std::floor (4096000.0 / sampleRate), 511) : 0;
    if (limit < 2)
    {
        pitchData.valid = false;
        return;
    }

    int peakBin = 2;
    float peak = 0.0f;
    for (int k = 2; k <= limit; ++k)
    {
        if (inputMag[(size_t) k] > peak)
        {
            peak = inputMag[(size_t) k];
            peakBin = k;
        }
    }

    if (peak < 1.0e-5f)
    {
        pitchData.valid = false;
        return;
    }

    // Parabola through the peak and its neighbours. At the search range's edges a
    // neighbour outside it can pull the vertex far away, so the step stays within
    // half a bin, which keeps every reading on a true peak unchanged.
    const float below = inputMag[(size_t) peakBin - 1];
    const float above = inputMag[(size_t) peakBin + 1];
    const float curvature = below - 2.0f * peak + above;
    float refinedBin = (float) peakBin;
    if (std::abs (curvature) > 1.0e-10f)
        refinedBin += juce::jlimit (-0.5f, 0.5f, 0.5f * (below - above) / curvature);

    const float frequency = (float) sampleRate * refinedBin / (float) fftSize;
    if (frequency <= 20.0f)
        return;

    const float midi = 12.0f * std::log2 (frequency / 440.0f) + 69.0f;
    const int note = juce::jlimit (0, 127, (int) std::round (midi));
    pitchData.frequency = frequency;
    pitchData.note = note;
    pitchData.cents = (midi - (float) note) * 100.0f;
    pitchData.valid = true;
}

void SpectralEngine::updateWaveformOverview()
{
    const juce::ScopedTryLock guard (waveformLock);
    if (! guard.isLocked())
        return;

    const juce::int64 length = juce::jlimit (0, maxDonorSamples, donorLength.load());
    const float* donor = donorBuffer.getReadPointer (0);
    float overall = 1.0e-6f;   // keeps an all-silent donor at 0 rather than dividing by 0

    for (int column = 0; column < waveformColumns; ++column)
    {
        const auto start = (int) (length * column / waveformColumns);
        const auto end = (int) juce::jmin (length * (column + 1) / waveformColumns, length);
        float peak = 0.0f;

        for (int i = start; i < end; ++i)
            peak = juce::jmax (peak, std::abs (donor[i]));

        waveformData.peaks[column] = peak;
        overall = juce::jmax (overall, peak);
    }

    juce::FloatVectorOperations::multiply (waveformData.peaks, 1.0f / overall, waveformColumns);
    waveformData.ready = true;
}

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
        gateEffectEnvelope (on, phraseEngaged);
    }
}

void SpectralEngine::gateEffectEnvelope (bool pathOn, bool otherPathOn)
{
    if (pathOn && ! effectAdsrGate)
    {
        effectEnvelope.setParameters (adsrParams);
        effectEnvelope.noteOn();
        effectAdsrGate = true;
    }
    else if (! pathOn && effectAdsrGate && ! otherPathOn)
    {
        effectEnvelope.noteOff();
        effectAdsrGate = false;
    }
}

void SpectralEngine::setPhraseEngage (bool on)
{
    if (on == phraseEngaged)
        return;

    phraseEngaged = on;
    phraseSmoother.setTargetValue (on ? 1.0f : 0.0f);
    crossfadeRemaining = 0;

    if (effectAdsrEnabled && ! midiModeActive)
        gateEffectEnvelope (on, engaged);

    if (on)
    {
        playPos = (float) donorReadPos;
        return;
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

void SpectralEngine::stopAllVoices()
{
    for (auto& voice : voices)
    {
        voice.adsr.reset();
        voice.active = false;
        voice.midiNote = -1;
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
