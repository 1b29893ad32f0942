#include "OutputMix.h"
#include "DonorStore.h"
#include "FrameMorph.h"
#include "ModeSwitches.h"
#include "PhraseLoop.h"
#include "PlaybackMath.h"
#include "VoiceBank.h"
#include "processor/WideVectors.h"

#include <algorithm>
#include <cmath>

namespace
{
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
        float drywet, wetGain, makeup;
    };

    /** With both paths sounding, "Morph" balances phrase against spectral. The gain
        correction for a partial mix grows with the formant amount. */
    EffectWeights weighEffectMix (float engage, float phrase, float drywet, float morph, float formant) noexcept
    {
        using SpectralConstants::silentGain;
        const bool engageOn = engage > silentGain, phraseOn = phrase > silentGain;
        const float g = juce::jmax (engage, phrase) * drywet;
        const float norm = 1.0f / std::sqrt ((1.0f - g) * (1.0f - g) + g * g);

        return { engage, phrase,
                 engageOn ? (phraseOn ? morph : 1.0f) : 0.0f,
                 phraseOn ? (engageOn ? 1.0f - morph : 1.0f) : 0.0f,
                 drywet, g, 1.0f + (norm - 1.0f) * formant };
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
            out[k] = (dry[k] * (1.0f - w.wetGain) + wet * w.drywet) * w.makeup;
        }
    }
}

OutputMix::OutputMix()
{
    // The dry delay is sized once; preparing only clears it.
    dryDelay.prepare (2, SpectralConstants::fftSize);
}

void OutputMix::prepare (bool alignToLatency)
{
    alignsToLatency = alignToLatency;
    dryDelay.reset();
    heldSpectralSample = {};
}

void OutputMix::delayDry (juce::AudioBuffer<float>& buffer)
{
    if (alignsToLatency)
        dryDelay.process (buffer.getArrayOfWritePointers(), juce::jmin (buffer.getNumChannels(), 2), buffer.getNumSamples());
}

void OutputMix::mixRun (juce::AudioBuffer<float>& buffer, int mixChannels, int start, int count, const Sources& sources)
{
    if (count <= 0)
        return;

    jassert (count <= hopSize);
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
            sources.frames.readOutputRun (c, spectral + 1, count);
            spectral[0] = heldSpectralSample[(size_t) c];
            heldSpectralSample[(size_t) c] = spectral[count];
        }
        else
        {
            sources.frames.readOutputRun (c, spectral, count);
        }
    }

    if (alignsToLatency)
        dryDelay.process (dry, mixChannels, count);

    scratch.drywetSteady = takeNextValues (sources.drywet, scratch.drywet.data(), count);

    if (sources.switches.isMidiModeActive())
        mixVoicesRun (out, dry, mixChannels, count, sources);
    else
        mixEffectRun (out, dry, mixChannels, count, sources);
}

QUILLVANE_WIDE_VECTORS
void OutputMix::mixVoicesRun (float* const* out, float* const* dry, int mixChannels, int count, const Sources& sources)
{
    float* voiceSums[2] = { scratch.wet[0].data(), scratch.wet[1].data() };
    float* largest = scratch.gain.data();
    const float* drywet = scratch.drywet.data();
    const float morph = sources.morph;

    sources.voices.renderVoices (sources.donors, mixChannels, voiceSums, largest, count, sources.reverse);

    // The voices' sum carries each voice's gain; the wet part is scaled by G once more.
    for (int c = 0; c < mixChannels; ++c)
    {
        const float* spectral = scratch.spectral[(size_t) c].data();
        const float* voices = voiceSums[c];
        for (int k = 0; k < count; ++k)
        {
            const float d = drywet[k], G = largest[k];
            out[c][k] = ((1.0f - morph) * voices[k] + morph * spectral[k]) * d * G + dry[c][k] * (1.0f - d * G);
        }
    }
}

void OutputMix::mixEffectRun (float* const* out, float* const* dry, int mixChannels, int count, const Sources& sources)
{
    auto& switches = sources.switches;
    auto& engageSmoother = switches.engageGain();
    auto& phraseSmoother = switches.phraseGain();
    const bool envelopeOn = switches.isEffectEnvelopeEnabled();
    const float morph = sources.morph;
    const float formant = sources.formant;
    const float rawShare = std::sqrt (1.0f - formant);
    const float shapedShare = std::sqrt (formant);
    const float* drywet = scratch.drywet.data();
    float* engageGain = scratch.engage.data();
    float* phraseGain = scratch.phrase.data();

    // While every gain stands still (the usual case) the weights are worked out
    // once for the run; while one moves, for each sample.
    const bool steady = ! engageSmoother.isSmoothing() && ! phraseSmoother.isSmoothing() && scratch.drywetSteady
                        && ! envelopeOn;

    if (! steady)
    {
        takeNextValues (engageSmoother, engageGain, count);
        takeNextValues (phraseSmoother, phraseGain, count);

        if (envelopeOn)
            for (int k = 0; k < count; ++k)
            {
                const float a = switches.effectEnvelope().getNextSample();
                engageGain[k] *= a;
                phraseGain[k] *= a;
            }
    }

    // The heads move in every effect-mode sample, heard or not.
    float* raw[2] = { scratch.phraseRaw[0].data(), scratch.phraseRaw[1].data() };
    const float step = PlaybackMath::ratioForSemitones (sources.pitch);
    sources.phrase.renderPhrase (sources.donors, mixChannels, raw, count, sources.reverse ? -step : step);

    // Without the formant the treated phrase is the raw one.
    const bool formantRuns = formant > 0.0f;
    const float* treated[2] = { raw[0], raw[1] };
    for (int c = 0; c < mixChannels && formantRuns; ++c)
    {
        if (switches.isPhraseEngaged())
            sources.frames.pushPhraseRun (c, raw[c], count);

        float* shaped = scratch.phraseTreated[(size_t) c].data();
        sources.frames.readPhraseRun (c, raw[c], shaped, count);
        treated[c] = shaped;
    }

    for (int c = 0; c < mixChannels; ++c)
    {
        const float* spectral = scratch.spectral[(size_t) c].data();

        if (steady)
        {
            const auto weights = weighEffectMix (engageSmoother.getTargetValue(), phraseSmoother.getTargetValue(),
                                                 drywet[0], morph, formant);
            mixEffectChannel (spectral, raw[c], treated[c], dry[c], out[c], rawShare, shapedShare, count,
                              [&weights] (int) -> const EffectWeights& { return weights; });
        }
        else
        {
            mixEffectChannel (spectral, raw[c], treated[c], dry[c], out[c], rawShare, shapedShare, count, [&] (int k)
                              { return weighEffectMix (engageGain[k], phraseGain[k], drywet[k], morph, formant); });
        }
    }
}
