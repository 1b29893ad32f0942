#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include "OutputLimiter.h"
#include "PendingNoteEvents.h"
#include "engine/BlockControls.h"
#include "engine/DisplayFeed.h"
#include "engine/DonorAnalysis.h"
#include "engine/DonorStore.h"
#include "engine/FrameMorph.h"
#include "engine/FrameTransform.h"
#include "engine/GrainCloud.h"
#include "engine/ModeSwitches.h"
#include "engine/OutputMix.h"
#include "engine/PhraseLoop.h"
#include "engine/VoiceBank.h"

#include <array>
#include <atomic>

/** All signal processing of the effect: the donor and its slots, the spectral
    path, the phrase loop, the grains, the MIDI voices, the mix and the limiter.

    Each job lives in a part of its own (processor/engine/); this class owns
    them, holds the block's smoothed values and runs each stretch of a block
    from its controls (processSegment). The processor drives it through the
    operations below and never reaches into a part; tests reach the parts and
    the steps of a segment through their own probe (the friend below).

    Threads
    -------
    The audio thread runs every block operation through PluginProcessor::processBlock.
    The message thread also installs donors (import, preset load, state restore),
    switches slots (state restore) and reads the donor to save or export it.
    Those message-thread operations must never overlap a running block, so the
    donor, the slots and the whole playback state are guarded by the engine lock:

      - the message thread holds it (ScopedLock) around bounded work only: files
        are read before it is taken and written after it is released;
      - PluginProcessor::processBlock only tries it (ScopedTryLock). When it is busy the block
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
    finishes the reset before anything else (finishPendingReset, the first
    step of processSegment), so blocks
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

    /** Guards the donor, the slots and the playback state; see the class comment. */
    juce::CriticalSection& getEngineLock() noexcept         { return engineLock; }
    /** Held by whoever copies the donor or the slots to save them; the audio
        thread only tries it. See the class comment. */
    juce::CriticalSection& getDonorReadLock() noexcept      { return donorReadLock; }

    //==============================================================================
    // Donor and slots (SpectralEngineDonors.cpp)

    /** Installs up to maxDonorSamples of one or two channels of source as the live donor. */
    void setDonorData (const juce::AudioBuffer<float>& source, int numSamples);
    /** Makes slot 0..2 active and loads its donor, playable at any length (or
        empties the live donor). */
    void setActiveSlot (int slot);
    /** Empties the live donor and starts a recording. */
    void startRecording();
    /** Appends the block's first one or two channels while recording; ends at the limit. */
    void appendRecording (const juce::AudioBuffer<float>& block, int numSamples);
    /** Ends a running recording, analyses it, refreshes displays, asks for auto engage, stores it. */
    void stopRecording();
    /** Copies the live donor over the start of the slot's buffer and sets its numSamples. */
    void copyLiveDonorToSlot (int slot);
    /** Installs source as the live donor and stores it in the active slot, which
        then holds data when the donor is playable (2048 samples or more). */
    void installDonorInActiveSlot (const juce::AudioBuffer<float>& source, int numSamples);
    /** Makes slot 0..2 active and stores a saved donor in it as the live donor: the
        slot holds data and the donor plays whatever its length, as the recording
        that made a short one did. */
    void restoreSlot (int slot, const juce::AudioBuffer<float>& source);

    //==============================================================================
    // Blocks (audio thread, engine lock held unless said otherwise)

    /** Runs one stretch of a block from its controls: the record trigger and the
        slot request, MIDI mode with the notes due by segmentStart (taken from
        notes; outside MIDI mode they are dropped), the switches, the automatic
        engage, the recording, then the processed path (the spectral path mixed
        with the phrase loop or the voices, grains, limiter) while the effect
        sounds, or the bypass. True when a finished recording engaged the freeze,
        which the processor then posts to "engage". */
    bool processSegment (juce::AudioBuffer<float>& buffer, const BlockControls& controls,
                         PendingNoteEvents& notes, juce::int64 segmentStart);

    /** Without the engine lock: the block passes dry, and the input ring and the
        dry delay, which only the audio thread touches, keep their places. */
    void passBlockDry (juce::AudioBuffer<float>& buffer);

    /** One analysis hop over the analysed channels. */
    void processHop (int numChannels);

    //==============================================================================
    // Switches the message thread sets under the engine lock

    /** Switches the freeze on or off, ramped (an import engages). */
    void setEngage (bool on);
    /** The next segment snaps every smoother to its parameter instead of ramping. */
    void markParametersRestored() noexcept                  { paramsRestored.store (true); }
    /** A restored state starts with no record edge pending. */
    void forgetRecordTrigger() noexcept                     { switches.acceptRecordTrigger (false); }
    /** The active slot counts as the one last asked for (after a restore sets it). */
    void takeActiveSlotAsApplied() noexcept                 { switches.setAppliedSlot (donors.getActiveSlot()); }

    //==============================================================================
    // What the panel and saves read

    const DonorStore& getDonor() const noexcept             { return donors; }
    DisplayFeed& getDisplay() noexcept                      { return display; }
    const DisplayFeed& getDisplay() const noexcept          { return display; }

private:
    friend struct EngineProbe;        // the tests' view of the parts and the segment's steps
    friend struct ConstEngineProbe;
    using Smoother = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    //==============================================================================
    // Steps of a segment (SpectralEngineControls.cpp)

    /** Finishes a reset that found the engine held (first thing once the engine is held). */
    void finishPendingReset();
    /** Turns edges of the record trigger into the start and end of a recording. */
    void handleRecordTrigger (bool on);
    /** Applies a slot asked for by the editor or a state restore, once. */
    void applySlotRequest (int request);
    /** The parameters' new smoother targets (snapped after a restore) and the reverse switch. */
    void setParameterTargets (const BlockControls& controls);
    /** Enters MIDI mode, or leaves it stopping every voice and both paths at once. */
    void setMidiMode (bool enter);
    /** Envelope settings, engage switches and the notes due by now. */
    void handleMidiModeBlock (const BlockControls& controls, PendingNoteEvents& notes, juce::int64 now);
    /** Effect envelope settings, engage switches and the pitch target. */
    void handleEffectModeBlock (const BlockControls& controls);
    /** One note event acting on the voices; note-offs are ignored while latched. */
    void playNoteEvent (const PendingNoteEvents::Event& event, int rootNote, bool latch);

    void setPhraseEngage (bool on);
    void triggerMidiNoteOn (int note, float semitones, float velocity);

    //==============================================================================
    // Steps of a block (SpectralEngine.cpp)

    /** The part of a reset that needs the engine lock: voices, grains, outputs, heads, limiter, paths. */
    void resetPlayback();
    /** Takes the block's smoothed values, then runs the processed path or the bypass. */
    void processBlock (juce::AudioBuffer<float>& buffer);
    /** Moves the five smoothers of the block values on by numSamples and takes their values. */
    void advanceBlockValues (int numSamples);
    void processBypassBlock (juce::AudioBuffer<float>& buffer, int mixChannels);
    void processActiveBlock (juce::AudioBuffer<float>& buffer, int mixChannels);
    /** Feeds the whole block to the input rings without performing a hop. */
    void pushInputBlock (const juce::AudioBuffer<float>& buffer);
    /** Drops the output FIFOs, accumulators and grains; keeps the rings. */
    void clearIdleOutput();
    void processGrains (juce::AudioBuffer<float>& buffer, int mixChannels);
    /** The output limiter over the block's first two channels, in place; samples
        that are not finite become 0 first. */
    void applyLimiter (juce::AudioBuffer<float>& buffer);
    void publishPlayhead();
    /** Analyses 2048 donor samples from the read position; nothing (and false) while the donor is shorter. */
    bool analyseDonorFrame();
    BlockValues getBlockValues() const noexcept             { return { morphNow, grainNow, formantNow, scatterNow, pitchNow }; }

    //==============================================================================
    // Donor steps (SpectralEngineDonors.cpp)

    /** The same as setActiveSlot from the audio thread: false, changing nothing, while a saver holds the donor. */
    bool trySetActiveSlot (int slot);
    /** The same as startRecording from the audio thread: false, changing nothing, while a saver holds the donor. */
    bool tryStartRecording();
    /** Zeroes the live donor and its lengths; leaves a recording's flag alone. */
    void clearLiveDonor();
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
    ModeSwitches switches;
    OutputMix mix;
    OutputLimiter limiter;

    Smoother morphSmoother, drywetSmoother, grainSmoother, formantSmoother, scatterSmoother, pitchSmoother;
    float morphNow = 0.0f, grainNow = 0.0f, formantNow = 0.0f, scatterNow = 0.0f, pitchNow = 0.0f;

    double sampleRate = 44100.0;
    bool reverse = false;
    std::atomic<bool> paramsRestored { false };
    std::atomic<bool> resetPending { false };   // a reset found the engine held; see "Reset"

    JUCE_DECLARE_NON_COPYABLE (SpectralEngine)
};
