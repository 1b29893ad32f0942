#include "SpectralEngine.h"
#include "ParameterTable.h"
#include "SampleGuard.h"

SpectralEngine::SpectralEngine()
{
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

    sampleRate = newSampleRate;
    switches.prepare (sampleRate);

    voiceBank.prepare (sampleRate);
    voiceBank.stopAllVoices();
    phrase.reset();
    mix.prepare (alignToLatency);

    // A donor restored before this preparation becomes live again.
    const auto& slot = donors.getSlot (donors.getActiveSlot());
    if (slot.hasData)
        loadSlotDonor (slot);
}

void SpectralEngine::reset()
{
    // Only the audio thread touches these, even while the engine is held.
    frames.clearInput();
    mix.clearDryDelay();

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

void SpectralEngine::resetPlayback()
{
    voiceBank.stopAllVoices();
    grainCloud.reset();
    frames.clearOutputs();
    frames.clearPhrase();
    mix.clearHeldSample();
    limiter.reset();
    switches.resetPlayback();
    phrase.reset();
    phrase.startAt ((float) analysis.getReadPosition());
}

//==============================================================================
// Spectral frames

void SpectralEngine::processHop (int numChannels)
{
    const int analysed = juce::jlimit (0, 2, numChannels);
    const bool donorReady = donors.isReady();
    const bool engaged = switches.isEngaged();
    const bool synthesisePhases = donorReady && engaged;
    if (synthesisePhases && analysed > 0)
        analysis.updateSynthPhasors();

    const FrameMorph::FrameSettings settings { donorReady ? analysis.getMagnitudes() : nullptr,
                                               donorReady ? analysis.getEnvelope() : nullptr,
                                               synthesisePhases ? analysis.getSynthCosines() : nullptr,
                                               synthesisePhases ? analysis.getSynthSines() : nullptr,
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

    if (switches.isPhraseEngaged() && donorReady)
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

    if (switches.isEffectActive (voiceBank.anySounding()) && donors.isReady() && ! donors.isRecording())
        processActiveBlock (buffer, mixChannels);
    else
        processBypassBlock (buffer, mixChannels);
}

void SpectralEngine::passBlockDry (juce::AudioBuffer<float>& buffer)
{
    pushInputBlock (buffer);
    mix.delayDry (buffer);
}

void SpectralEngine::pushInputBlock (const juce::AudioBuffer<float>& buffer)
{
    // The rings and the hop counter run on; no hop is performed.
    bool hopDue = false;
    for (int start = 0; start < buffer.getNumSamples();)
        start += frames.pushInputRun (buffer, start, buffer.getNumSamples() - start, hopDue);
}

void SpectralEngine::processBypassBlock (juce::AudioBuffer<float>& buffer, int mixChannels)
{
    const int numSamples = buffer.getNumSamples();

    switches.skipPathGains (numSamples);
    drywetSmoother.skip (numSamples);

    pushInputBlock (buffer);
    mix.delayDry (buffer);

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
    const OutputMix::Sources sources { frames, phrase, voiceBank, donors, switches, drywetSmoother,
                                       morphNow, formantNow, pitchNow, reverse };

    // The block goes in runs that end where a hop falls due. A hop uses the input
    // up to and including its own sample, and that sample is the first to hear
    // it: the run before it mixes first, then the hop, then its sample.
    for (int start = 0; start < numSamples;)
    {
        bool hopDue = false;
        const int run = frames.pushInputRun (buffer, start, numSamples - start, hopDue);
        const int beforeHop = hopDue ? run - 1 : run;

        mix.mixRun (buffer, mixChannels, start, beforeHop, sources);

        if (hopDue)
        {
            processHop (numChannels);
            mix.mixRun (buffer, mixChannels, start + beforeHop, 1, sources);
        }

        start += run;
    }

    if (grainNow > 0.0f)
        processGrains (buffer, mixChannels);

    if (switches.isIdle (voiceBank.anySounding()))
        clearIdleOutput();

    applyLimiter (buffer);
}

void SpectralEngine::processGrains (juce::AudioBuffer<float>& buffer, int mixChannels)
{
    const int base = switches.isPhraseEngaged() ? (int) phrase.getPosition() : analysis.getReadPosition();
    grainCloud.processGrains (buffer, mixChannels, buffer.getNumSamples(), donors,
                              { grainNow, scatterNow, base, transform.getWindow() });
}

void SpectralEngine::clearIdleOutput()
{
    // Stale spectral and phrase output and grains go; the input and phrase rings stay.
    frames.clearOutputs();
    mix.clearHeldSample();
    grainCloud.stopAll();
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
