#pragma once

#include "SpectralConstants.h"
#include "processor/RelaxedAtomic.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>

/** The live donor, the three stored slots and the recording into the live donor.

    The engine's lock guards all of it (see SpectralEngine). Fields the editor
    reads without that lock are relaxed atomics; the count savers copy,
    validSamples(), is a sequentially consistent one: a running recording only
    writes past it and publishes each block with a store of it.
*/
class DonorStore
{
public:
    static constexpr int maxDonorSamples = SpectralConstants::maxDonorSamples;
    static constexpr int numSlots = SpectralConstants::numSlots;

    /** One stored donor. */
    struct DonorSlotData
    {
        DonorSlotData();

        juce::AudioBuffer<float> buffer;     // 2 channels of maxDonorSamples
        RelaxedAtomic<int> numSamples { 0 };
        RelaxedAtomic<bool> hasData { false };
    };

    DonorStore();

    //==============================================================================
    /** How long a donor must be to play. Audio from outside (a file, a preset) needs one
        analysis frame. A slot's donor plays at any length: a slot holds data under one
        frame only when a recording made it, and a recording plays from its first
        sample, so reloading it (a slot switch, a restore, a preparation) must not
        take that away. */
    enum class PlayableFrom { oneFrame, oneSample };

    /** Copies up to maxDonorSamples of one or two channels of source as the live donor,
        ending any recording. Returns the samples installed. */
    int install (const juce::AudioBuffer<float>& source, int numSamples,
                 PlayableFrom rule = PlayableFrom::oneFrame);

    /** Zeroes the live donor and its lengths; leaves a recording's flag alone. */
    void clear();

    /** Empties the live donor and starts recording into it. */
    void startRecording();

    /** Appends the block's first one or two channels while recording, made safe to
        keep. Returns true when the recording has just reached its limit. */
    bool appendRecording (const juce::AudioBuffer<float>& block, int numSamples);

    /** Ends a recording; the donor is playable when it holds anything. Returns false
        when none was running. */
    bool finishRecording();

    /** The recording limit, 1..maxDonorSamples. */
    void setRecordLimit (int samples) noexcept;
    int getRecordLimit() const noexcept                 { return recordLengthSamples; }

    //==============================================================================
    /** Copies the live donor over the start of the slot's buffer and sets its numSamples. */
    void copyLiveDonorToSlot (int slot);

    /** Stores the live donor in the active slot, which then holds data as told. */
    void storeLiveDonorInActiveSlot (bool holdsData);

    /** Makes slot 0..2 the active one; the caller loads its donor. Returns false,
        changing nothing, for the active or an unknown slot. */
    bool setActiveSlot (int slot) noexcept;

    //==============================================================================
    /** The live donor at a fractional position, wrapped into the donor, linearly
        interpolated (the last sample leans towards the first); 0 while empty. */
    float readInterpolated (int channel, float position) const noexcept;

    const juce::AudioBuffer<float>& getBuffer() const noexcept  { return donorBuffer; }
    const DonorSlotData& getSlot (int slot) const noexcept      { return slots[(size_t) slot]; }

    int getLength() const noexcept              { return donorLength; }
    int getValidSamples() const noexcept        { return donorValidSamples.load(); }
    int getActiveSlot() const noexcept          { return activeSlot; }
    bool isReady() const noexcept               { return donorReady; }
    bool isRecording() const noexcept           { return recording.load(); }
    int getRecordWritePosition() const noexcept { return recordWritePos; }

private:
    void clearLiveSamples() noexcept;

    juce::AudioBuffer<float> donorBuffer;           // the live donor, 2 channels of maxDonorSamples
    std::array<float*, 2> live {};                  // its channels, the only way it is written
    std::array<DonorSlotData, numSlots> slots;
    RelaxedAtomic<int> activeSlot { 0 };            // 0..2
    RelaxedAtomic<int> donorLength { 0 };           // samples played and analysed
    std::atomic<int> donorValidSamples { 0 };       // samples saved, exported and reported
    int recordWritePos = 0;
    int recordLengthSamples = maxDonorSamples;      // 1..maxDonorSamples
    std::atomic<bool> recording { false };
    bool donorReady = false;

    JUCE_DECLARE_NON_COPYABLE (DonorStore)
};
