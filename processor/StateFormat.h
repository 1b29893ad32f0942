#pragma once

#include "StateCodec.h"
#include "engine/SpectralConstants.h"

#include <functional>
#include <vector>

class DonorStore;
class SpectralEngine;

/** Our two file layouts, written and read whole, on the field codes of StateCodec.

    The state blob: the parameter text, the editor's width and height, the active
    slot, then one donor record per slot (the active one from the live donor).
    A user preset image: the parameter text, then one donor record of the live donor.

    Message thread only. Everything from outside is read before the engine lock is
    taken, so the audio thread passes as few blocks dry as it can; saving holds only
    the donor read lock, so blocks run on meanwhile (see SpectralEngine).
*/
class StateFormat
{
public:
    /** The editor's size, stored in the blob beside the engine's state. */
    struct EditorSize
    {
        int& width;
        int& height;
    };

    /** What the processor keeps beside the engine and resets when a blob is
        restored; each runs with the engine lock held. */
    struct RestoreSteps
    {
        /** After the stored parameters are applied. */
        std::function<void()> parametersApplied;
        /** After the slots are restored and one of them selected. */
        std::function<void()> slotsRestored;
    };

    /** Writes the whole state blob into dest (replacing its contents). */
    static void writeBlob (juce::MemoryBlock& dest, juce::AudioProcessorValueTreeState& parameters,
                           SpectralEngine& engine, int editorWidth, int editorHeight);

    /** Applies a state blob as far as it can be read: the parameters ("recTrigger"
        back to 0), the editor size, and the slots with the active one. A text length
        reaching past the end takes what is there as the text and nothing after it. */
    static void readBlob (const void* data, size_t numBytes, juce::AudioProcessorValueTreeState& parameters,
                          SpectralEngine& engine, EditorSize editorSize, const RestoreSteps& steps);

    /** Largest size a user preset image can have: the longest text that is parsed
        and a stereo record of the longest donor. */
    static constexpr juce::int64 maxPresetImageBytes = 4 + (juce::int64) StateCodec::maxTextBytes
                                                       + 8 + 2 * 4 * (juce::int64) SpectralConstants::maxDonorSamples;

    /** The user preset image of the current parameters and the live donor. */
    static juce::MemoryBlock writePresetImage (juce::AudioProcessorValueTreeState& parameters, SpectralEngine& engine);

    /** Applies a user preset image: parameters, "recTrigger" back to 0, and its
        audio (when it holds valid audio) as the live donor. An image whose text
        length is not above 0 or leaves no byte after the text changes nothing. */
    static void readPresetImage (const void* data, size_t numBytes, juce::AudioProcessorValueTreeState& parameters,
                                 SpectralEngine& engine);

private:
    /** A donor read back for one slot. */
    struct SlotRecord
    {
        int slot;
        juce::AudioBuffer<float> audio;
    };

    /** Bytes the blob will take for this text and the audio as it stands now. */
    static size_t estimateBlobBytes (const juce::String& text, const DonorStore& donors);

    /** Writes the active slot and one donor record per slot; a slot without data is
        stored empty, and the active one from the live donor. Caller holds
        the donor read lock. */
    static void writeSlots (juce::OutputStream& out, const DonorStore& donors);

    /** Applies stored parameter text, then sets "recTrigger" back to 0 so that
        loading never starts a recording. Caller holds the engine lock, so no block
        sees a stored "recTrigger" of 1 in between. */
    static void applyParameters (juce::AudioProcessorValueTreeState& parameters, SpectralEngine& engine,
                                 const juce::MemoryBlock& utf8);

    /** Reads up to one record per slot, skipping empty ones; stops at the end or at
        the first record that cannot be read. */
    static std::vector<SlotRecord> readSlotRecords (StateCodec::Reader& reader);

    /** Stores each record's donor into its slot, then selects savedSlot (clamped).
        Caller holds the engine lock. */
    static void restoreSlots (SpectralEngine& engine, const std::vector<SlotRecord>& records, int savedSlot);

    StateFormat() = delete;
};
