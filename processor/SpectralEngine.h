#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include "DryDelay.h"
#include "OutputLimiter.h"
#include "engine/DisplayFeed.h"
#include "engine/DonorAnalysis.h"
#include "engine/DonorStore.h"
#include "engine/FrameMorph.h"
#include "engine/FrameTransform.h"
#include "engine/GrainCloud.h"
#include "engine/PhraseLoop.h"
#include "engine/VoiceBank.h"

#include <array>
#include <atomic>

/** All signal processing of the effect: the donor and its slots, the spectral
    path, the phrase loop, the grains, the MIDI voices, the mix and the limiter.

    Each job lives in a part of its own (processor/engine/); this class owns
    them, holds the block's smoothed values and engage state, and mixes the
    paths. The processor drives it through the operations below and never
    reaches into a part.

    Threads
    -------
    The audio thread runs every block operation through PluginProcessor::processBlock.
    The message thread also installs donors (import, preset load, state restore),
    switches slots (state restore) and reads the donor to save or export it.
    Those message-thread operations must never overlap a running block, so the
    donor, the slots and the whole playback state are guarded by the engine lock:

      - the message thread holds it (ScopedLock) around bounded work only: files
        are read before it is taken and written after it is released;
      - processBlock only tries it (ScopedTryLock). When it is busy the block
        passes dry (passBlockDry), still feeding the input ring so the hop grid
        keeps its place, and leaves every flag (auto engage, restore snap, slot
        request, record edge) for the next block. The audio thread never waits.

    Saving (the state, a user preset, a donor export) only reads the donor and
    the slots, and must never pass a block dry. Savers therefore do not take
    the engine lock but the donor read lock, and copy while blocks run on:

      - what a saver copies is the live donor's first getValidSamples() samples
        (read once) and the other slots' buffers. The audio thread rewrites
        those only when it switches slots or starts a recording, and it does
        both under a try of the donor read lock (trySetActiveSlot,
        tryStartRecording): while a saver holds it, the slot request or the
        record edge simply waits for the next block;
      - a running recording only writes past the valid samples and publishes
        each block with a sequentially consistent store of them, and the slot
        it stores into at its end is the active one, which savers take from the
        live donor instead;
      - every other writer of the donor and the slots runs on the message
        thread, as the savers do.

    Reset
    -----
    A host resets between blocks, on its audio thread (CLAP), so reset() must
    not wait for the engine lock a message-thread operation may hold. It clears
    at once what only the audio thread touches even while that lock is held
    (the input rings with the hop grid, and the dry delay: passBlockDry keeps
    feeding them, and of the message thread only prepare touches them, which
    never overlaps a reset), then only tries the lock for the playback state. When the
    lock is busy, resetPending is set and the next block that gets the engine
    finishes the reset before anything else (finishPendingReset), so blocks
    passed dry meanwhile give new input only and no old voice or output sounds
    again. The rings are not cleared a second time then: they hold new input.

    The display blocks have their own locks, which every writer only tries
    (DisplayFeed). Fields the editor reads without a lock (the donor's length,
    the active slot, the slots' hasData, the playhead) are relaxed atomics. Any
    arithmetic modulo the donor length uses a local copy checked to be above 0.
*/
class SpectralEngine
{
public:
    static constexpr int maxDonorSamples = SpectralConstants::maxDonorSamples;
    static constexpr int numSlots = SpectralConstants::numSlots;
    static constexpr int fftOrder = SpectralConstants::fftOrder;
    static constexpr int fftSize = SpectralConstants::fftSize;
    static constexpr int hopSize = SpectralConstants::hopSize;
    static constexpr int numBins = SpectralConstants::numBins;
    static constexpr int numVoices = SpectralConstants::numVoices;
    static constexpr int numGrains = SpectralConstants::numGrains;
    static constexpr int spectrumBands = SpectralConstants::spectrumBands;
    static constexpr int waveformColumns = SpectralConstants::waveformColumns;

    using DonorSlotData = DonorStore::DonorSlotData;
    using ChannelState = FrameMorph::ChannelState;
    using Voice = VoiceBank::Voice;
    using Grain = GrainCloud::Grain;
    using SpectrumData = DisplayFeed::SpectrumData;
    using PitchData = DisplayFeed::PitchData;
    using WaveformData = DisplayFeed::WaveformData;

    /** The parameters' values for one block or stretch of one. */
    struct ParameterTargets
    {
        float morph, drywet, grain, formant, scatter, pitch;
        bool reverse;
    };

    /** The smoothed values the block runs with, taken at its start. */
    struct BlockValues
    {
        float morph, grain, formant, scatter, pitch;
    };

    SpectralEngine();

    //==============================================================================
    // Preparation and threads

    /** Everything back to its prepared state at this rate: smoothers at the
        parameters' defaults, every path off and silent, the limiter reset, and the
        live donor emptied, then loaded again from the active slot when it holds
        one. With alignToLatency the dry signal is delayed by one frame (2048
        samples) to line up with the spectral path, which is held one sample more. */
    void prepare (double sampleRate, bool alignToLatency);

    /** Ends every voice and grain, clears the dry delay, the spectral rings and
        FIFOs, the phrase heads and the limiter, and leaves both paths off, as
        preparing does; the donor, the slots, the recording and the parameters
        stay. Real-time safe; never called while a block runs. See "Reset" in the
        class comment. */
    void reset();
    /** Finishes a reset that found the engine held (processBlock's first step once it holds the engine). */
    void finishPendingReset();

    /** Guards the donor, the slots and the playback state; see the class comment. */
    juce::CriticalSection& getEngineLock() noexcept         { return engineLock; }
    /** Held by whoever copies the donor or the slots to save them; the audio
        thread only tries it. See the class comment. */
    juce::CriticalSection& getDonorReadLock() noexcept      { return donorReadLock; }

    //==============================================================================
    // Donor and slots

    /** Installs up to maxDonorSamples of one or two channels of source as the live donor. */
    void setDonorData (const juce::AudioBuffer<float>& source, int numSamples);
    /** Makes slot 0..2 active and loads its donor, playable at any length (or
        empties the live donor). */
    void setActiveSlot (int slot);
    /** The same from the audio thread: false, changing nothing, while a saver holds the donor. */
    bool trySetActiveSlot (int slot);
    /** Empties the live donor and starts a recording. */
    void startRecording();
    /** The same from the audio thread: false, changing nothing, while a saver holds the donor. */
    bool tryStartRecording();
    /** Appends the block's first one or two channels while recording; ends at the limit. */
    void appendRecording (const juce::AudioBuffer<float>& block, int numSamples);
    /** Ends a running recording, analyses it, refreshes displays, asks for auto engage, stores it. */
    void stopRecording();
    /** Zeroes the live donor and its lengths; leaves a recording's flag alone. */
    void clearLiveDonor();
    /** Copies the live donor over the start of the slot's buffer and sets its numSamples. */
    void copyLiveDonorToSlot (int slot);
    /** Installs source as the live donor and stores it in the active slot, which
        then holds data when the donor is playable (2048 samples or more). */
    void installDonorInActiveSlot (const juce::AudioBuffer<float>& source, int numSamples);
    /** Makes slot 0..2 active and stores a saved donor in it as the live donor: the
        slot holds data and the donor plays whatever its length, as the recording
        that made a short one did. */
    void restoreSlot (int slot, const juce::AudioBuffer<float>& source);
    /** Makes the scatter jumps and the grain offsets repeatable, for runs compared bit for bit. */
    void seedRandomness (juce::int64 seed) noexcept         { phrase.seedRandomness (seed); grainCloud.seedRandomness (seed + 1); }
    /** The recording limit in samples, kept within 1..maxDonorSamples. */
    void setRecordLength (int samples) noexcept             { donors.setRecordLimit (samples); }

    //==============================================================================
    // Parameters and modes (audio thread, or the message thread under the engine lock)

    /** The next block snaps every smoother to its parameter instead of ramping. */
    void markParametersRestored() noexcept                  { paramsRestored.store (true); }
    bool hasParametersRestored() const noexcept             { return paramsRestored.load(); }

    /** New smoother targets (snapped after a restore) and the reverse switch. */
    void setParameterTargets (const ParameterTargets& targets);
    /** The phrase loop's transposition in semitones, ramped. */
    void setPitchTarget (float semitones)                   { pitchSmoother.setTargetValue (semitones); }
    /** The envelope settings of new notes and of the effect envelope. */
    void setEnvelopeParameters (const juce::ADSR::Parameters& parameters) noexcept  { adsrParams = parameters; }
    /** Whether the effect envelope shapes the effect paths outside MIDI mode. */
    void setEffectEnvelopeEnabled (bool enabled) noexcept   { effectAdsrEnabled = enabled; }
    bool isEffectEnvelopeEnabled() const noexcept           { return effectAdsrEnabled; }

    /** Enters MIDI mode, or leaves it stopping every voice and both paths at once. */
    void setMidiMode (bool enter);
    bool isMidiModeActive() const noexcept                  { return midiModeActive; }

    /** Takes the automatic engage a finished recording asked for, once. */
    bool takeAutoEngageRequest() noexcept                   { return autoEngagePending.exchange (false); }
    bool hasAutoEngageRequest() const noexcept              { return autoEngagePending.load(); }

    //==============================================================================
    // Playback paths

    void setEngage (bool on);
    void setPhraseEngage (bool on);
    /** Every voice silent and free at once. */
    void stopAllVoices();
    void triggerMidiNoteOn (int note, float semitones, float velocity);
    void releaseMidiNote (int note);
    /** Releases every voice holding a note, latched ones too. */
    void releaseAllNotes();
    /** Silences every voice holding the note at once. */
    void chokeMidiNote (int note);

    //==============================================================================
    // Blocks (audio thread, engine lock held unless said otherwise)

    /** Takes the block's smoothed values, then runs the processed path (the
        spectral path mixed with the phrase loop or the voices, grains, limiter)
        while the effect sounds, or passes the block dry. */
    void processBlock (juce::AudioBuffer<float>& buffer);

    /** The output limiter over the block's first two channels, in place (the last
        step of a processed block); samples that are not finite become 0 first. */
    void applyLimiter (juce::AudioBuffer<float>& buffer);

    /** Moves the five smoothers of the block values on by numSamples and takes their
        values for the block (processBlock's first step). */
    void advanceBlockValues (int numSamples);

    /** Without the engine lock: the block passes dry, and the input ring and the
        dry delay, which only the audio thread touches, keep their places. */
    void passBlockDry (juce::AudioBuffer<float>& buffer);

    //==============================================================================
    // Spectral frames

    /** Writes this sample of each analysed channel into its ring; true on every 512th call. */
    bool pushInputSample (const juce::AudioBuffer<float>& buffer, int sampleIndex);
    /** One analysis hop over the analysed channels. */
    void processHop (int numChannels);
    /** Analyses 2048 donor samples from the read position; nothing (and false) while the donor is shorter. */
    bool analyseDonorFrame();
    /** The channel's next spectral-path sample, 0 once its FIFO is empty. */
    float nextOutputSample (int channel);
    /** Feeds the phrase ring while the phrase formant runs. */
    void pushPhraseSample (int channel, float sample);
    /** The next formant-treated phrase sample, or rawSample when none is there. */
    float nextPhraseSample (int channel, float rawSample);

    //==============================================================================
    // What the panel, saves and checks read

    const DonorStore& getDonor() const noexcept             { return donors; }
    const DonorAnalysis& getDonorAnalysis() const noexcept  { return analysis; }
    const FrameMorph& getFrames() const noexcept            { return frames; }
    const VoiceBank& getVoices() const noexcept             { return voiceBank; }
    const GrainCloud& getGrains() const noexcept            { return grainCloud; }
    const PhraseLoop& getPhraseLoop() const noexcept        { return phrase; }
    DisplayFeed& getDisplay() noexcept                      { return display; }
    const DisplayFeed& getDisplay() const noexcept          { return display; }
    const float* getWindow() const noexcept                 { return transform.getWindow(); }

    bool isEngaged() const noexcept                         { return engaged; }
    bool isPhraseEngaged() const noexcept                   { return phraseEngaged; }
    float getEngageLevel() const noexcept                   { return engageSmoother.getCurrentValue(); }
    float getPhraseLevel() const noexcept                   { return phraseSmoother.getCurrentValue(); }
    float getDryWetLevel() const noexcept                   { return drywetSmoother.getCurrentValue(); }
    bool isEffectEnvelopeActive() const noexcept            { return effectEnvelope.isActive(); }
    /** The effect envelope's next level, read from a copy so it does not move. */
    float peekEffectEnvelope() const noexcept               { return juce::ADSR (effectEnvelope).getNextSample(); }
    BlockValues getBlockValues() const noexcept             { return { morphNow, grainNow, formantNow, scatterNow, pitchNow }; }
    double getSampleRate() const noexcept                   { return sampleRate; }

private:
    using Smoother = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    /** The part of a reset that needs the engine lock: voices, grains, outputs, heads, limiter, paths. */
    void resetPlayback();

    /** Opens the effect envelope with the first path switched on, closes it with the last switched off. */
    void gateEffectEnvelope (bool pathOn, bool otherPathOn);
    /** In MIDI mode a voice sounds; in effect mode a path is on or still fading. */
    bool isEffectActive() const;
    /** Nothing sounds any more, so stale output may be dropped. */
    bool isIdle() const;
    /** Drops the output FIFOs, accumulators and grains; keeps the rings. */
    void clearIdleOutput();
    void processBypassBlock (juce::AudioBuffer<float>& buffer, int mixChannels);
    void processActiveBlock (juce::AudioBuffer<float>& buffer, int mixChannels);
    /** Feeds the whole block to the input rings without performing a hop. */
    void pushInputBlock (const juce::AudioBuffer<float>& buffer);
    /** Mixes count samples (at most one hop) from start: the dry input, the spectral
        path and, by mode, the phrase loop or the voices. */
    void mixRun (juce::AudioBuffer<float>& buffer, int mixChannels, int start, int count);
    void mixEffectRun (float* const* out, float* const* dry, int mixChannels, int count);
    void mixVoicesRun (float* const* out, float* const* dry, int mixChannels, int count);
    void processGrains (juce::AudioBuffer<float>& buffer, int mixChannels);
    /** Delays the mixed channels by the latency when aligning to it. */
    void delayDry (juce::AudioBuffer<float>& buffer);
    void publishPlayhead();
    /** Installs a donor by the given length rule, analyses it and shows its waveform. */
    void installLiveDonor (const juce::AudioBuffer<float>& source, int numSamples, DonorStore::PlayableFrom rule);
    /** Loads a slot's stored donor into the live donor; it plays at any length. */
    void loadSlotDonor (const DonorSlotData& slot);

    //==============================================================================
    juce::CriticalSection engineLock;
    juce::CriticalSection donorReadLock;

    FrameTransform transform;
    DonorStore donors;
    DonorAnalysis analysis;
    FrameMorph frames;
    DisplayFeed display;
    PhraseLoop phrase;
    GrainCloud grainCloud;
    VoiceBank voiceBank;
    OutputLimiter limiter;

    // Dry and spectral alignment under the host's latency compensation.
    bool alignsToLatency = false;
    DryDelay dryDelay;
    std::array<float, 2> heldSpectralSample {};

    /** Per-sample values of one run of the mix; a run never exceeds a hop. */
    struct MixScratch
    {
        using Run = std::array<float, hopSize>;
        std::array<Run, 2> dry, phraseRaw, phraseTreated, wet;
        std::array<std::array<float, hopSize + 1>, 2> spectral;   // a sample more, for the one held back
        Run dryWet, engage, phrase, gain;
        bool dryWetSteady = false;   // every dryWet value of the run is the same
    };

    MixScratch mixScratch;

    Smoother engageSmoother { 0.0f };
    Smoother phraseSmoother { 0.0f };
    Smoother morphSmoother, drywetSmoother, grainSmoother, formantSmoother, scatterSmoother, pitchSmoother;
    float morphNow = 0.0f, grainNow = 0.0f, formantNow = 0.0f, scatterNow = 0.0f, pitchNow = 0.0f;

    juce::ADSR effectEnvelope;
    juce::ADSR::Parameters adsrParams { 0.1f, 0.1f, 1.0f, 0.1f };
    bool effectAdsrEnabled = false;
    bool effectAdsrGate = false;
    double sampleRate = 44100.0;
    bool midiModeActive = false;
    bool engaged = false;
    bool phraseEngaged = false;
    bool reverse = false;
    std::atomic<bool> autoEngagePending { false };
    std::atomic<bool> paramsRestored { false };
    std::atomic<bool> resetPending { false };   // a reset found the engine held; see "Reset"

    JUCE_DECLARE_NON_COPYABLE (SpectralEngine)
};
