#pragma once

#include "SpectralConstants.h"
#include "processor/DryDelay.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

class DonorStore;
class FrameMorph;
class ModeSwitches;
class PhraseLoop;
class VoiceBank;

/** The per-sample mix of a processed block, a run (at most a hop) at a time: the
    dry input against the spectral path and, by mode, the phrase loop or the
    voices, with the scratch it works in. It also lines the paths up under a
    host's latency compensation: the dry input delayed by a frame, the spectral
    path by one sample more. Fixed arrays: it never allocates after construction.
*/
class OutputMix
{
public:
    using Smoother = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    /** What a run mixes from, and the block values it mixes with. */
    struct Sources
    {
        FrameMorph& frames;
        PhraseLoop& phrase;
        VoiceBank& voices;
        const DonorStore& donors;
        ModeSwitches& switches;
        Smoother& drywet;                   // stepped per sample
        float morph, formant, pitch;        // block values: 0..1, 0..1, semitones
        bool reverse;
    };

    OutputMix();

    /** With alignToLatency the dry signal is delayed by one frame (2048 samples)
        and the spectral path by one sample more; both start silent. */
    void prepare (bool alignToLatency);
    /** The dry delay silent; only the audio thread touches it, even while the engine is held. */
    void clearDryDelay() noexcept                   { dryDelay.reset(); }
    /** Forgets the spectral sample held back for the next run. */
    void clearHeldSample() noexcept                 { heldSpectralSample = {}; }

    /** Delays the block's first two channels by the latency when aligning to it. */
    void delayDry (juce::AudioBuffer<float>& buffer);

    /** Mixes count samples (at most one hop) from start: the dry input, the spectral
        path and, by mode, the phrase loop or the voices. */
    void mixRun (juce::AudioBuffer<float>& buffer, int mixChannels, int start, int count, const Sources& sources);

private:
    void mixEffectRun (float* const* out, float* const* dry, int mixChannels, int count, const Sources& sources);
    void mixVoicesRun (float* const* out, float* const* dry, int mixChannels, int count, const Sources& sources);

    static constexpr int hopSize = SpectralConstants::hopSize;

    bool alignsToLatency = false;
    DryDelay dryDelay;
    std::array<float, 2> heldSpectralSample {};

    /** Per-sample values of one run of the mix; a run never exceeds a hop. */
    struct Scratch
    {
        using Run = std::array<float, hopSize>;
        std::array<Run, 2> dry, phraseRaw, phraseTreated, wet;
        std::array<std::array<float, hopSize + 1>, 2> spectral;   // a sample more, for the one held back
        Run drywet, engage, phrase, gain;
        bool drywetSteady = false;   // every drywet value of the run is the same
    };

    Scratch scratch;
};
