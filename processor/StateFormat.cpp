#include "StateFormat.h"
#include "ParameterTable.h"
#include "SpectralEngine.h"

void StateFormat::applyParameters (juce::AudioProcessorValueTreeState& state, SpectralEngine& engine,
                                   const juce::MemoryBlock& utf8)
{
    if (StateCodec::applyParameterText (state, utf8))
        engine.markParametersRestored();

    if (auto* recTrigger = state.getParameter (ParameterTable::id (ParameterTable::recTrigger)))
        recTrigger->setValueNotifyingHost (0.0f);
}

void StateFormat::writeSlots (juce::OutputStream& out, const DonorStore& donors)
{
    const int active = donors.getActiveSlot();
    out.writeInt (active);

    for (int i = 0; i < SpectralEngine::numSlots; ++i)
    {
        const auto& slot = donors.getSlot (i);

        if (! slot.hasData)
        {
            out.writeInt (0);
            continue;
        }

        // The active slot is stored from the live donor; each count is read once.
        const bool live = i == active;
        StateCodec::writeDonorRecord (out, live ? donors.getBuffer() : slot.buffer,
                                      live ? donors.getValidSamples() : (int) slot.numSamples);
    }
}

std::vector<StateFormat::SlotRecord> StateFormat::readSlotRecords (StateCodec::Reader& reader)
{
    std::vector<SlotRecord> records;
    records.reserve (SpectralEngine::numSlots);

    for (int i = 0; i < SpectralEngine::numSlots && reader.bytesRemain(); ++i)
    {
        auto audio = StateCodec::readDonorRecord (reader);

        // Past a record that cannot be read, nothing says where the next one starts.
        if (! audio.has_value())
            break;

        if (audio->getNumSamples() > 0)
            records.push_back ({ i, std::move (*audio) });
    }

    return records;
}

void StateFormat::restoreSlots (SpectralEngine& engine, const std::vector<SlotRecord>& records, int savedSlot)
{
    // Each donor goes in through the live donor, so the slot holds exactly what
    // the live donor kept of it. Only slots holding data are written, so every
    // record holds data again, whatever its length: a recording under one
    // analysis frame plays after a restore as it did when it was made.
    for (const auto& record : records)
        engine.restoreSlot (record.slot, record.audio);

    engine.setActiveSlot (juce::jlimit (0, SpectralEngine::numSlots - 1, savedSlot));
}
