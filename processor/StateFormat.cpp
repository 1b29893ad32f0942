#include "StateFormat.h"
#include "ParameterTable.h"
#include "SpectralEngine.h"

//==============================================================================
// State blob

size_t StateFormat::estimateBlobBytes (const juce::String& text, const DonorStore& donors)
{
    // Room for the audio as it stands now.
    size_t expectedBytes = 4 + text.getNumBytesAsUTF8() + 12;
    for (int slot = 0; slot < SpectralEngine::numSlots; ++slot)
        expectedBytes += 8 + 2 * sizeof (float) * (size_t) juce::jmax (0, juce::jmax ((int) donors.getSlot (slot).numSamples,
                                                                                     donors.getValidSamples()));
    return expectedBytes;
}

void StateFormat::writeBlob (juce::MemoryBlock& dest, juce::AudioProcessorValueTreeState& parameters,
                             SpectralEngine& engine, int editorWidth, int editorHeight)
{
    const auto text = StateCodec::parameterText (parameters);

    juce::MemoryOutputStream out (dest, false);
    out.preallocate (estimateBlobBytes (text, engine.getDonor()));
    StateCodec::writeText (out, text);
    out.writeInt (editorWidth);
    out.writeInt (editorHeight);

    const juce::ScopedLock donorGuard (engine.getDonorReadLock());
    writeSlots (out, engine.getDonor());
    out.flush();
}

void StateFormat::readBlob (const void* data, size_t numBytes, juce::AudioProcessorValueTreeState& parameters,
                            SpectralEngine& engine, EditorSize editorSize, const RestoreSteps& steps)
{
    if (data == nullptr || numBytes == 0)
        return;

    StateCodec::Reader reader (data, numBytes);

    int textLength = 0;
    if (reader.readInt (textLength) && textLength > 0)
    {
        // A length that reaches past the end takes what is there as the text and
        // leaves no fields after it (its bytes are never re-read as other fields).
        const bool textComplete = (size_t) textLength <= reader.remaining();
        const auto text = reader.readBytes ((size_t) textLength);

        {
            // Held across the parameters, so no block sees a stored "recTrigger" of 1,
            // and the processor's own record edge changes with it.
            const juce::ScopedLock engineGuard (engine.getEngineLock());
            applyParameters (parameters, engine, text);
            steps.parametersApplied();
        }

        if (! textComplete)
            return;
    }

    if (reader.bytesRemain())
        reader.readInt (editorSize.width);

    if (reader.bytesRemain())
        reader.readInt (editorSize.height);

    if (! reader.bytesRemain())
        return;

    int savedSlot = 0;
    reader.readInt (savedSlot);

    // Every slot record is read before the engine is held.
    const auto records = readSlotRecords (reader);

    const juce::ScopedLock engineGuard (engine.getEngineLock());
    restoreSlots (engine, records, savedSlot);
    steps.slotsRestored();
}

//==============================================================================
// User preset image

juce::MemoryBlock StateFormat::writePresetImage (juce::AudioProcessorValueTreeState& parameters, SpectralEngine& engine)
{
    const auto text = StateCodec::parameterText (parameters);

    juce::MemoryBlock image;
    juce::MemoryOutputStream out (image, false);
    out.preallocate (256);
    StateCodec::writeText (out, text);

    const juce::ScopedLock donorGuard (engine.getDonorReadLock());
    StateCodec::writeDonorRecord (out, engine.getDonor().getBuffer(), engine.getDonor().getValidSamples());

    out.flush();
    return image;
}

void StateFormat::readPresetImage (const void* data, size_t numBytes, juce::AudioProcessorValueTreeState& parameters,
                                   SpectralEngine& engine)
{
    StateCodec::Reader reader (data, numBytes);

    int textLength = 0;
    if (! reader.readInt (textLength) || textLength <= 0 || (size_t) textLength >= numBytes)
        return;

    const auto text = reader.readBytes ((size_t) textLength);

    // Everything from the file is read before the engine is held. The file holds
    // one record, of the live donor; an empty or unreadable one leaves it.
    const auto audio = StateCodec::readDonorRecord (reader);

    // Held across the parameters as well, so no block sees a stored "recTrigger"
    // of 1 before it goes back to 0.
    const juce::ScopedLock engineGuard (engine.getEngineLock());
    applyParameters (parameters, engine, text);

    if (audio.has_value() && audio->getNumSamples() > 0)
        engine.setDonorData (*audio, audio->getNumSamples());
}

//==============================================================================
// Steps

void StateFormat::applyParameters (juce::AudioProcessorValueTreeState& parameters, SpectralEngine& engine,
                                   const juce::MemoryBlock& utf8)
{
    if (StateCodec::applyParameterText (parameters, utf8))
        engine.markParametersRestored();

    if (auto* recTrigger = parameters.getParameter (ParameterTable::id (ParameterTable::recTrigger)))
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
