#pragma once

#include "StateCodec.h"

#include <vector>

class DonorStore;
class SpectralEngine;

/** What the state blob and user presets store beyond the bytes StateCodec reads
    and writes: the blob's slot records, and how a stored state reaches the
    parameters and the engine.

    Message thread only. Each function names the engine lock its caller must hold
    (see SpectralEngine); everything from outside is read before the engine lock is
    taken, so the audio thread passes as few blocks dry as it can.
*/
class StateFormat
{
public:
    /** A donor read back for one slot. */
    struct SlotRecord
    {
        int slot;
        juce::AudioBuffer<float> audio;
    };

    /** Applies stored parameter text, then sets "recTrigger" back to 0 so that
        loading never starts a recording. Caller holds the engine lock, so no block
        sees a stored "recTrigger" of 1 in between. */
    static void applyParameters (juce::AudioProcessorValueTreeState& state, SpectralEngine& engine,
                                 const juce::MemoryBlock& utf8);

    /** Writes the active slot and one donor record per slot; a slot without data is
        stored empty, and the active one from the live donor. Caller holds
        the donor read lock. */
    static void writeSlots (juce::OutputStream& out, const DonorStore& donors);

    /** Reads up to one record per slot, skipping empty ones; stops at the end or at
        the first record that cannot be read. */
    static std::vector<SlotRecord> readSlotRecords (StateCodec::Reader& reader);

    /** Stores each record's donor into its slot, then selects savedSlot (clamped).
        Caller holds the engine lock. */
    static void restoreSlots (SpectralEngine& engine, const std::vector<SlotRecord>& records, int savedSlot);

private:
    StateFormat() = delete;
};
