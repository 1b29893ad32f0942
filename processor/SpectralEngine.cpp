#include "SpectralEngine.h"
#include "ParameterTable.h"
#include "SampleGuard.h"
#include "WideVectors.h"
#include "engine/PlaybackMath.h"

#include <algorithm>
#include <cmath>

namespace
{
    /** Below this a path's gain counts as silent. */
    constexpr float silenceThreshold = 0.001f;

    /** The smoother's next count values, as getNextValue gives them: stepped
        while it moves, then its target. True when it stood still throughout. */
    template <typename Smoother>
    bool takeNextValues (Smoother& smoother, float* values, int count) noexcept
    {
        int k = 0;
        for (; k < count && smoother.isSmoothing(); ++k)
            values[k] = smoother.getNextValue();

        std::fill (values + k, values + count, smoother.getTargetValue());
        return k == 0;
    }

    /** One sample's weights of the effect mix. */
    struct EffectWeights
    {
        float engage, phrase;                 // the paths' gains
        float spectralShare, phraseShare;     // their balance
        float dryWet, wetGain, makeup;
    };

    /** With both paths sounding, "Morph" balances phrase against spectral. The gain
        correction for a partial mix grows with the formant amount. */
    EffectWeights weighEffectMix (float engage, float phrase, float dryWet, float morph, float formant) noexcept
    {
        const bool engageOn = engage > silenceThreshold, phraseOn = phrase > silenceThreshold;
        const float g = juce::jmax (engage, phrase) * dryWet;
        const float norm = 1.0f / std::sqrt ((1.0f - g) * (1.0f - g) + g * g);

        return { engage, phrase,
                 engageOn ? (phraseOn ? morph : 1.0f) : 0.0f,
                 phraseOn ? (engageOn ? 1.0f - morph : 1.0f) : 0.0f,
                 dryWet, g, 1.0f + (norm - 1.0f) * formant };
    }

    /** One channel of the effect mix: the dry input, the spectral path and the
        phrase (raw and formant-treated), by the weights weightsAt (k) gives each sample.
        The output is none of the inputs (the raw and treated phrase may be one
        array), which the compiler must know to mix several samples at a time. */
    template <typename WeightsAt>
    QUILLVANE_WIDE_VECTORS
    void mixEffectChannel (const float* __restrict spectral, const float* __restrict raw,
                           const float* __restrict treated, const float* __restrict dry,
                           float* __restrict out, float rawShare, float shapedShare, int count,
                           WeightsAt weightsAt) noexcept
    {
        for (int k = 0; k < count; ++k)
        {
            const EffectWeights& w = weightsAt (k);
            const float phraseMix = raw[k] * rawShare + treated[k] * shapedShare;
            const float wet = spectral[k] * w.engage * w.spectralShare + phraseMix * w.phrase * w.phraseShare;
            out[k] = (dry[k] * (1.0f - w.wetGain) + wet * w.dryWet) * w.makeup;
        }
    }
}

SpectralEngine::SpectralEngine()
{
    // The dry delay is sized once; preparing only clears it.
    dryDelay.prepare (2, fftSize);

    // Until the first preparation the smoothers stand at the parameters' defaults.
    for (auto [smoother, value, parameter] : { std::tuple (&morphSmoother, &morphNow, ParameterTable::morph),
                                                std::tuple (&grainSmoother, &grainNow, ParameterTable::grain),
                                                std::tuple (&formantSmoother, &formantNow, ParameterTable::formant),
                                                std::tuple (&scatterSmoother, &scatterNow, ParameterTable::scatter),
                                                std::tuple (&pitchSmoother, &pitchNow, ParameterTable::pitch) })
    {
        smoother->setCurrentAndTargetValue (ParameterTable::defaultValue (parameter));
        *value = ParameterTable::defaultValue (parameter);
    }

    drywetSmoother.setCurrentAndTargetValue (ParameterTable::defaultValue (ParameterTable::drywet));
}

//==============================================================================
void SpectralEngine::prepare (double newSampleRate, bool alignToLatency)
{
    const juce::ScopedLock engineGuard (engineLock);
    resetPending.store (false);   // preparing does all a reset would

    // Threshold and release before prepare, so the first limited block has no
    // gain burst and preparing twice equals preparing once.
    limiter.setThreshold (-1.0f);
    limiter.setRelease (50.0f);
    limiter.prepare ({ newSampleRate, 4096, 2 });

    for (auto* smoother : { &engageSmoother, &phraseSmoother })
    {
        smoother->reset (newSampleRate, 0.015);
        smoother->setCurrentAndTargetValue (0.0f);
    }

    const std::pair<Smoother*, ParameterTable::Index> parameterSmoothers[] = {
        { &morphSmoother, ParameterTable::morph },     { &drywetSmoother, ParameterTable::drywet },
        { &grainSmoother, ParameterTable::grain },     { &formantSmoother, ParameterTable::formant },
        { &scatterSmoother, ParameterTable::scatter }, { &pitchSmoother, ParameterTable::pitch }
    };

    for (auto& [smoother, parameter] : parameterSmoothers)
    {
        smoother->reset (newSampleRate, 0.02);
        smoother->setCurrentAndTargetValue (ParameterTable::defaultValue (parameter));
    }

    clearLiveDonor();
    donors.finishRecording();
    frames.reset();
    grainCloud.reset();
    analysis.clearSpectra();

    engaged = false;
    phraseEngaged = false;
    sampleRate = newSampleRate;

    voiceBank.prepare (sampleRate);
    voiceBank.stopAllVoices();

    effectEnvelope.setSampleRate (sampleRate);
    effectEnvelope.reset();
    effectAdsrGate = false;
    midiModeActive = false;
    phrase.reset();

    alignsToLatency = alignToLatency;
    dryDelay.reset();
    heldSpectralSample = {};

    // A donor restored before this preparation becomes live again.
    const auto& slot = donors.getSlot (donors.getActiveSlot());
    if (slot.hasData)
        loadSlotDonor (slot);
}

void SpectralEngine::reset()
{
    // Only the audio thread touches these, even while the engine is held.
    frames.clearInput();
    dryDelay.reset();

    const juce::ScopedTryLock engineGuard (engineLock);
    if (engineGuard.isLocked())
    {
        resetPending.store (false);
        resetPlayback();
    }
    else
    {
        resetPending.store (true);
    }
}

void SpectralEngine::finishPendingReset()
{
    if (resetPending.exchange (false))
        resetPlayback();
}

void SpectralEngine::resetPlayback()
{
    voiceBank.stopAllVoices();
    grainCloud.reset();
    frames.clearOutputs();
    frames.clearPhrase();
    heldSpectralSample = {};
    limiter.reset();

    // Both paths off at rest; a block whose switch is on fades its path in again.
    engaged = false;
    phraseEngaged = false;
    engageSmoother.setCurrentAndTargetValue (0.0f);
    phraseSmoother.setCurrentAndTargetValue (0.0f);
    effectEnvelope.reset();
    effectAdsrGate = false;
    midiModeActive = false;
    phrase.reset();
    phrase.startAt ((float) analysis.getReadPosition());
}

//==============================================================================
// Donor and slots

void SpectralEngine::setDonorData (const juce::AudioBuffer<float>& source, int numSamples)
{
    installLiveDonor (source, numSamples, DonorStore::PlayableFrom::oneFrame);
}

void SpectralEngine::installLiveDonor (const juce::AudioBuffer<float>& source, int numSamples,
                                       DonorStore::PlayableFrom rule)
{
    donors.install (source, numSamples, rule);
    analysis.setReadPosition (0);

    // A playable donor is analysed (which needs a whole frame, and does nothing
    // below one) and shown.
    if (donors.isReady())
    {
        analyseDonorFrame();
        display.updateWaveformOverview (donors);
    }
}

void SpectralEngine::loadSlotDonor (const DonorSlotData& slot)
{
    installLiveDonor (slot.buffer, slot.numSamples, DonorStore::PlayableFrom::oneSample);
}

void SpectralEngine::setActiveSlot (int slot)
{
    if (! donors.setActiveSlot (slot))
        return;

    const auto& data = donors.getSlot (slot);

    if (data.hasData)
        loadSlotDonor (data);
    else
        clearLiveDonor();
}

bool SpectralEngine::trySetActiveSlot (int slot)
{
    // Switching rewrites the live donor, which a save may be copying.
    const juce::ScopedTryLock donorGuard (donorReadLock);
    if (! donorGuard.isLocked())
        return false;

    setActiveSlot (slot);
    return true;
}

void SpectralEngine::startRecording()
{
    clearLiveDonor();
    donors.startRecording();
}

bool SpectralEngine::tryStartRecording()
{
    // Starting empties the live donor, which a save may be copying.
    const juce::ScopedTryLock donorGuard (donorReadLock);
    if (! donorGuard.isLocked())
        return false;

    startRecording();
    return true;
}

void SpectralEngine::appendRecording (const juce::AudioBuffer<float>& block, int numSamples)
{
    if (donors.appendRecording (block, numSamples))
        stopRecording();
}

void SpectralEngine::stopRecording()
{
    if (! donors.finishRecording())
        return;

    analysis.setReadPosition (0);
    phrase.startAt (0.0f);
    engaged = false;
    phraseEngaged = false;
    engageSmoother.setCurrentAndTargetValue (0.0f);
    phraseSmoother.setCurrentAndTargetValue (0.0f);

    const int length = donors.getLength();
    if (length == 0)
        return;

    // The analysed frame starts 4096 samples before the end of the recording.
    analysis.setReadPosition (length > 4096 ? length - 4096 : 0);
    analyseDonorFrame();
    display.updateSpectrumDisplay (frames.getInputMagnitudes(), analysis.getMagnitudes());
    display.updateWaveformOverview (donors);
    autoEngagePending.store (true);

    donors.storeLiveDonorInActiveSlot (true);
}

void SpectralEngine::clearLiveDonor()
{
    donors.clear();
    analysis.setReadPosition (0);
}

void SpectralEngine::copyLiveDonorToSlot (int slot)
{
    donors.copyLiveDonorToSlot (slot);
}

void SpectralEngine::installDonorInActiveSlot (const juce::AudioBuffer<float>& source, int numSamples)
{
    setDonorData (source, numSamples);
    donors.storeLiveDonorInActiveSlot (donors.getLength() >= fftSize);
}

void SpectralEngine::restoreSlot (int slot, const juce::AudioBuffer<float>& source)
{
    setActiveSlot (slot);
    installLiveDonor (source, source.getNumSamples(), DonorStore::PlayableFrom::oneSample);
    donors.storeLiveDonorInActiveSlot (donors.getLength() > 0);
}

//==============================================================================
// Parameters and modes

void SpectralEngine::setParameterTargets (const ParameterTargets& targets)
{
    // Straight to the new values after a restore, else 20 ms ramps.
    if (paramsRestored.exchange (false))
    {
        morphSmoother.setCurrentAndTargetValue (targets.morph);
        grainSmoother.setCurrentAndTargetValue (targets.grain);
        formantSmoother.setCurrentAndTargetValue (targets.formant);
        scatterSmoother.setCurrentAndTargetValue (targets.scatter);
        drywetSmoother.setCurrentAndTargetValue (targets.drywet);
        pitchSmoother.setCurrentAndTargetValue (targets.pitch);
    }

    morphSmoother.setTargetValue (targets.morph);
    drywetSmoother.setTargetValue (targets.drywet);
    grainSmoother.setTargetValue (targets.grain);
    formantSmoother.setTargetValue (targets.formant);
    scatterSmoother.setTargetValue (targets.scatter);
    reverse = targets.reverse;
}

void SpectralEngine::setMidiMode (bool enter)
{
    if (enter == midiModeActive)
        return;

    midiModeActive = enter;

    if (enter)
    {
        engageSmoother.setCurrentAndTargetValue (1.0f);
        return;
    }

    // Flags are cleared directly: the phrase formant state, the crossfade and
    // the effect envelope gate stay as they are.
    stopAllVoices();
    phraseEngaged = false;
    phraseSmoother.setCurrentAndTargetValue (0.0f);
    engaged = false;
    engageSmoother.setCurrentAndTargetValue (0.0f);
}

//==============================================================================
// Playback paths
//
// Everything here runs on the audio thread inside a block, under the engine
// lock (setEngage also from the donor import, which holds the lock). Every
// head and record lives in fixed arrays: nothing allocates.

void SpectralEngine::setEngage (bool on)
{
    if (on == engaged)
        return;

    engaged = on;
    engageSmoother.setTargetValue (on ? 1.0f : 0.0f);

    if (on)
        phrase.startAt ((float) analysis.getReadPosition());

    // The engage switch takes the envelope settings of this moment, in either direction.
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
    phrase.cancelCrossfade();

    if (effectAdsrEnabled && ! midiModeActive)
        gateEffectEnvelope (on, engaged);

    if (on)
        phrase.startAt ((float) analysis.getReadPosition());
    else
        frames.clearPhrase();
}

void SpectralEngine::stopAllVoices()
{
    voiceBank.stopAllVoices();
}

void SpectralEngine::triggerMidiNoteOn (int note, float semitones, float velocity)
{
    if (! donors.isReady())
        return;

    // The freeze restarts from the phases of the donor frame analysed last.
    if (! engaged)
    {
        engaged = true;
        phrase.startAt ((float) analysis.getReadPosition());
        analysis.restartSynthPhases();
    }

    voiceBank.startVoice (note, PlaybackMath::ratioForSemitones (semitones), (float) analysis.getReadPosition(),
                          velocity, adsrParams);
}

void SpectralEngine::releaseMidiNote (int note)
{
    voiceBank.releaseMidiNote (note);
}

void SpectralEngine::releaseAllNotes()
{
    voiceBank.releaseAllNotes();
}

void SpectralEngine::chokeMidiNote (int note)
{
    voiceBank.chokeMidiNote (note);
}

//==============================================================================
// Spectral frames

bool SpectralEngine::pushInputSample (const juce::AudioBuffer<float>& buffer, int sampleIndex)
{
    return frames.pushInputSample (buffer, sampleIndex);
}

void SpectralEngine::processHop (int numChannels)
{
    const int analysed = juce::jlimit (0, 2, numChannels);
    const bool donorReady = donors.isReady();
    const bool frozen = donorReady && engaged;
    if (frozen && analysed > 0)
        analysis.updateSynthPhasors();

    const FrameMorph::FrameSettings settings { donorReady ? analysis.getMagnitudes() : nullptr,
                                               donorReady ? analysis.getEnvelope() : nullptr,
                                               frozen ? analysis.getSynthCosines() : nullptr,
                                               frozen ? analysis.getSynthSines() : nullptr,
                                               morphNow, formantNow };

    for (int c = 0; c < analysed; ++c)
    {
        frames.processChannelFrame (c, transform, settings);

        if (c == 0)
        {
            display.updateSpectrumDisplay (frames.getInputMagnitudes(), analysis.getMagnitudes());
            display.trackPitch (frames.getInputMagnitudes(), sampleRate);
        }
    }

    // A new donor frame restarts the synthesis phases from its own, so they are
    // turned only when none is analysed.
    const int length = donors.getLength();
    bool reanalysed = false;
    if (donorReady && ! engaged && length > 0)
    {
        analysis.advanceReadPosition (length);
        reanalysed = analyseDonorFrame();
    }

    if (! reanalysed)
        analysis.advanceSynthPhases();

    if (phraseEngaged && donorReady)
    {
        phrase.scatterJump (length, scatterNow);

        if (formantNow > 0.0f)
            for (int c = 0; c < analysed; ++c)
                frames.processPhraseFrame (c, transform, analysis.getEnvelope(), formantNow);
    }

    publishPlayhead();
}

bool SpectralEngine::analyseDonorFrame()
{
    return analysis.analyse (transform, donors);
}

float SpectralEngine::nextOutputSample (int channel)
{
    return frames.nextOutputSample (channel);
}

void SpectralEngine::pushPhraseSample (int channel, float sample)
{
    if (formantNow > 0.0f && phraseEngaged)
        frames.pushPhraseSample (channel, sample);
}

float SpectralEngine::nextPhraseSample (int channel, float rawSample)
{
    if (! (formantNow > 0.0f))
        return rawSample;

    return frames.nextPhraseSample (channel, rawSample);
}

void SpectralEngine::publishPlayhead()
{
    const int length = donors.getLength();
    if (donors.isReady() && length > 0)
        display.publishPlayhead (phrase.getPosition() / (float) length);
}

//==============================================================================
// Blocks

void SpectralEngine::advanceBlockValues (int numSamples)
{
    morphNow = morphSmoother.skip (numSamples);
    grainNow = grainSmoother.skip (numSamples);
    formantNow = formantSmoother.skip (numSamples);
    scatterNow = scatterSmoother.skip (numSamples);
    pitchNow = pitchSmoother.skip (numSamples);
}

void SpectralEngine::processBlock (juce::AudioBuffer<float>& buffer)
{
    advanceBlockValues (buffer.getNumSamples());

    const int mixChannels = juce::jmin (buffer.getNumChannels(), 2);

    if (isEffectActive() && donors.isReady() && ! donors.isRecording())
        processActiveBlock (buffer, mixChannels);
    else
        processBypassBlock (buffer, mixChannels);
}

void SpectralEngine::passBlockDry (juce::AudioBuffer<float>& buffer)
{
    pushInputBlock (buffer);
    delayDry (buffer);
}

void SpectralEngine::pushInputBlock (const juce::AudioBuffer<float>& buffer)
{
    // The rings and the hop counter run on; no hop is performed.
    bool hopDue = false;
    for (int start = 0; start < buffer.getNumSamples();)
        start += frames.pushInputRun (buffer, start, buffer.getNumSamples() - start, hopDue);
}

bool SpectralEngine::isEffectActive() const
{
    if (midiModeActive)
        return voiceBank.anySounding();

    const auto pathActive = [] (bool on, const Smoother& smoother)
    {
        return on || smoother.isSmoothing() || smoother.getCurrentValue() > silenceThreshold;
    };

    return pathActive (engaged, engageSmoother) || pathActive (phraseEngaged, phraseSmoother);
}

void SpectralEngine::processBypassBlock (juce::AudioBuffer<float>& buffer, int mixChannels)
{
    const int numSamples = buffer.getNumSamples();

    engageSmoother.skip (numSamples);
    phraseSmoother.skip (numSamples);
    drywetSmoother.skip (numSamples);

    pushInputBlock (buffer);
    delayDry (buffer);

    if (grainNow > 0.0f && donors.isReady())
    {
        processGrains (buffer, mixChannels);
        applyLimiter (buffer);
    }
}

void SpectralEngine::processActiveBlock (juce::AudioBuffer<float>& buffer, int mixChannels)
{
    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();

    // The block goes in runs that end where a hop falls due. A hop uses the input
    // up to and including its own sample, and that sample is the first to hear
    // it: the run before it mixes first, then the hop, then its sample.
    for (int start = 0; start < numSamples;)
    {
        bool hopDue = false;
        const int run = frames.pushInputRun (buffer, start, numSamples - start, hopDue);
        const int beforeHop = hopDue ? run - 1 : run;

        mixRun (buffer, mixChannels, start, beforeHop);

        if (hopDue)
        {
            processHop (numChannels);
            mixRun (buffer, mixChannels, start + beforeHop, 1);
        }

        start += run;
    }

    if (grainNow > 0.0f)
        processGrains (buffer, mixChannels);

    if (isIdle())
        clearIdleOutput();

    applyLimiter (buffer);
}

void SpectralEngine::mixRun (juce::AudioBuffer<float>& buffer, int mixChannels, int start, int count)
{
    if (count <= 0)
        return;

    jassert (count <= hopSize);
    auto& scratch = mixScratch;
    float* out[2] {};
    float* dry[2] {};

    // Aligned to the host's latency, the dry input is delayed by it, and the
    // spectral path, one sample short of it, by one sample more: its run is read
    // a place up, led by the sample held back from the last run, and its own
    // last sample is held back for the next.
    for (int c = 0; c < mixChannels; ++c)
    {
        out[c] = buffer.getWritePointer (c, start);
        dry[c] = scratch.dry[(size_t) c].data();
        std::copy (out[c], out[c] + count, dry[c]);

        float* spectral = scratch.spectral[(size_t) c].data();
        if (alignsToLatency)
        {
            frames.readOutputRun (c, spectral + 1, count);
            spectral[0] = heldSpectralSample[(size_t) c];
            heldSpectralSample[(size_t) c] = spectral[count];
        }
        else
        {
            frames.readOutputRun (c, spectral, count);
        }
    }

    if (alignsToLatency)
        dryDelay.process (dry, mixChannels, count);

    scratch.dryWetSteady = takeNextValues (drywetSmoother, scratch.dryWet.data(), count);

    if (midiModeActive)
        mixVoicesRun (out, dry, mixChannels, count);
    else
        mixEffectRun (out, dry, mixChannels, count);
}

QUILLVANE_WIDE_VECTORS
void SpectralEngine::mixVoicesRun (float* const* out, float* const* dry, int mixChannels, int count)
{
    auto& scratch = mixScratch;
    float* voiceSums[2] = { scratch.wet[0].data(), scratch.wet[1].data() };
    float* largest = scratch.gain.data();
    const float* dryWet = scratch.dryWet.data();
    const float morph = morphNow;

    voiceBank.renderVoices (donors, mixChannels, voiceSums, largest, count, reverse);

    // The voices' sum carries each voice's gain; the wet part is scaled by G once more.
    for (int c = 0; c < mixChannels; ++c)
    {
        const float* spectral = scratch.spectral[(size_t) c].data();
        const float* voices = voiceSums[c];
        for (int k = 0; k < count; ++k)
        {
            const float d = dryWet[k], G = largest[k];
            out[c][k] = ((1.0f - morph) * voices[k] + morph * spectral[k]) * d * G + dry[c][k] * (1.0f - d * G);
        }
    }
}

void SpectralEngine::mixEffectRun (float* const* out, float* const* dry, int mixChannels, int count)
{
    auto& scratch = mixScratch;
    const float morph = morphNow;
    const float formant = formantNow;
    const float rawShare = std::sqrt (1.0f - formant);
    const float shapedShare = std::sqrt (formant);
    const float* dryWet = scratch.dryWet.data();
    float* engageGain = scratch.engage.data();
    float* phraseGain = scratch.phrase.data();

    // While every gain stands still (the usual case) the weights are worked out
    // once for the run; while one moves, for each sample.
    const bool steady = ! engageSmoother.isSmoothing() && ! phraseSmoother.isSmoothing() && scratch.dryWetSteady
                        && ! effectAdsrEnabled;

    if (! steady)
    {
        takeNextValues (engageSmoother, engageGain, count);
        takeNextValues (phraseSmoother, phraseGain, count);

        if (effectAdsrEnabled)
            for (int k = 0; k < count; ++k)
            {
                const float a = effectEnvelope.getNextSample();
                engageGain[k] *= a;
                phraseGain[k] *= a;
            }
    }

    // The heads move in every effect-mode sample, heard or not.
    float* raw[2] = { scratch.phraseRaw[0].data(), scratch.phraseRaw[1].data() };
    const float step = PlaybackMath::ratioForSemitones (pitchNow);
    phrase.renderPhrase (donors, mixChannels, raw, count, reverse ? -step : step);

    // Without the formant the treated phrase is the raw one.
    const bool formantRuns = formantNow > 0.0f;
    const float* treated[2] = { raw[0], raw[1] };
    for (int c = 0; c < mixChannels && formantRuns; ++c)
    {
        if (phraseEngaged)
            frames.pushPhraseRun (c, raw[c], count);

        float* shaped = scratch.phraseTreated[(size_t) c].data();
        frames.readPhraseRun (c, raw[c], shaped, count);
        treated[c] = shaped;
    }

    for (int c = 0; c < mixChannels; ++c)
    {
        const float* spectral = scratch.spectral[(size_t) c].data();

        if (steady)
        {
            const auto weights = weighEffectMix (engageSmoother.getTargetValue(), phraseSmoother.getTargetValue(),
                                                 dryWet[0], morph, formant);
            mixEffectChannel (spectral, raw[c], treated[c], dry[c], out[c], rawShare, shapedShare, count,
                              [&weights] (int) -> const EffectWeights& { return weights; });
        }
        else
        {
            mixEffectChannel (spectral, raw[c], treated[c], dry[c], out[c], rawShare, shapedShare, count, [&] (int k)
                              { return weighEffectMix (engageGain[k], phraseGain[k], dryWet[k], morph, formant); });
        }
    }
}

void SpectralEngine::processGrains (juce::AudioBuffer<float>& buffer, int mixChannels)
{
    const int base = phraseEngaged ? (int) phrase.getPosition() : analysis.getReadPosition();
    grainCloud.processGrains (buffer, mixChannels, buffer.getNumSamples(), donors,
                              { grainNow, scatterNow, base, transform.getWindow() });
}

bool SpectralEngine::isIdle() const
{
    // MIDI mode: idle once no voice envelope is active and the freeze is not
    // engaged. The engage smoother is not waited for: it stands still in
    // processed MIDI blocks (entering MIDI mode sets it to 1), so waiting for
    // it would keep stale spectral output and grains until MIDI mode is left.
    if (midiModeActive)
        return ! engaged && ! voiceBank.anySounding();

    const auto atRest = [] (bool on, const Smoother& smoother)
    {
        return ! on && ! smoother.isSmoothing() && smoother.getCurrentValue() < silenceThreshold;
    };

    return atRest (engaged, engageSmoother) && atRest (phraseEngaged, phraseSmoother);
}

void SpectralEngine::clearIdleOutput()
{
    // Stale spectral and phrase output and grains go; the input and phrase rings stay.
    frames.clearOutputs();
    heldSpectralSample = {};
    grainCloud.stopAll();
}

void SpectralEngine::delayDry (juce::AudioBuffer<float>& buffer)
{
    if (alignsToLatency)
        dryDelay.process (buffer.getArrayOfWritePointers(), juce::jmin (buffer.getNumChannels(), 2), buffer.getNumSamples());
}

void SpectralEngine::applyLimiter (juce::AudioBuffer<float>& buffer)
{
    // The limiter keeps state for the two channels it was prepared with; a
    // wider buffer passes its extra channels unlimited rather than overrun it.
    juce::dsp::AudioBlock<float> block (buffer);
    auto limited = block.getSubsetChannelBlock (0, juce::jmin ((size_t) 2, block.getNumChannels()));

    // The limiter's envelope keeps a NaN for good (and its clip turns it into
    // full-scale DC), so nothing that is not finite may reach it.
    for (size_t channel = 0; channel < limited.getNumChannels(); ++channel)
        SampleGuard::sanitise (limited.getChannelPointer (channel), (int) limited.getNumSamples());

    limiter.process (juce::dsp::ProcessContextReplacing<float> (limited));
}
