#include "DonorStore.h"
#include "PlaybackMath.h"
#include "processor/SampleGuard.h"

namespace
{
    /** Copies count samples of one channel, writing zeros where the source is marked silent. */
    void copyChannel (float* dest, const juce::AudioBuffer<float>& source, int sourceChannel, int count)
    {
        if (count <= 0)
            return;

        if (source.hasBeenCleared())
            juce::FloatVectorOperations::clear (dest, count);
        else
            juce::FloatVectorOperations::copy (dest, source.getReadPointer (sourceChannel), count);
    }

    /** Copies the first one or two channels of source to dest[0] and dest[1] at destStart. */
    void copyChannels (float* const* dest, int destStart, const juce::AudioBuffer<float>& source, int count)
    {
        if (source.getNumChannels() <= 0 || count <= 0)
            return;

        copyChannel (dest[0] + destStart, source, 0, count);

        if (source.getNumChannels() > 1)
            copyChannel (dest[1] + destStart, source, 1, count);
    }
}

DonorStore::DonorSlotData::DonorSlotData()
    : buffer (2, maxDonorSamples)
{
    buffer.clear();
}

DonorStore::DonorStore()
    : donorBuffer (2, maxDonorSamples)
{
    // The live donor is written through these pointers only. Asking the buffer for
    // a write pointer marks it as not silent, a flag a saver's copy reads: taken
    // once here, before any other thread sees the buffer, the flag never changes.
    for (int channel = 0; channel < 2; ++channel)
        live[(size_t) channel] = donorBuffer.getWritePointer (channel);

    clearLiveSamples();
}

void DonorStore::clearLiveSamples() noexcept
{
    for (auto* channel : live)
        juce::FloatVectorOperations::clear (channel, maxDonorSamples);
}

//==============================================================================
int DonorStore::install (const juce::AudioBuffer<float>& source, int numSamples, PlayableFrom rule)
{
    // Never copy more than the source holds.
    const int count = juce::jlimit (0, juce::jmin (maxDonorSamples, source.getNumSamples()), numSamples);

    clearLiveSamples();
    copyChannels (live.data(), 0, source, count);

    recordWritePos = count;
    donorLength = count;
    donorValidSamples = count;
    recording = false;
    donorReady = count >= (rule == PlayableFrom::oneSample ? 1 : SpectralConstants::fftSize);
    return count;
}

void DonorStore::clear()
{
    clearLiveSamples();
    recordWritePos = 0;
    donorLength = 0;
    donorValidSamples = 0;
    donorReady = false;
}

void DonorStore::startRecording()
{
    clear();
    recording = true;
}

bool DonorStore::appendRecording (const juce::AudioBuffer<float>& block, int numSamples)
{
    if (! recording)
        return false;

    const int limit = juce::jmin (recordLengthSamples, maxDonorSamples);
    const int take = juce::jmin (limit - recordWritePos, numSamples);   // negative after a lowered limit

    if (block.getNumChannels() > 0 && take > 0)
    {
        copyChannels (live.data(), recordWritePos, block, take);

        // The donor is kept, saved and reloaded: it takes no sample that a file
        // or a stored state could not hold either.
        for (int channel = 0; channel < 2; ++channel)
            SampleGuard::sanitise (live[(size_t) channel] + recordWritePos, take);
    }

    const int written = recordWritePos + take;
    recordWritePos = written;
    donorLength = written;
    donorValidSamples = written;

    return written >= limit;
}

bool DonorStore::finishRecording()
{
    if (! recording)
        return false;

    recording = false;
    donorReady = donorLength > 0;
    return true;
}

void DonorStore::setRecordLimit (int samples) noexcept
{
    recordLengthSamples = juce::jlimit (1, maxDonorSamples, samples);
}

//==============================================================================
void DonorStore::copyLiveDonorToSlot (int slot)
{
    if (slot < 0 || slot >= numSlots)
        return;

    auto& data = slots[(size_t) slot];
    const int length = donorLength;

    if (length > 0)
        for (int channel = 0; channel < 2; ++channel)
            copyChannel (data.buffer.getWritePointer (channel), donorBuffer, channel, length);

    data.numSamples = length;
}

void DonorStore::storeLiveDonorInActiveSlot (bool holdsData)
{
    const int slot = activeSlot;
    copyLiveDonorToSlot (slot);
    slots[(size_t) slot].hasData = holdsData;
}

bool DonorStore::setActiveSlot (int slot) noexcept
{
    if (slot < 0 || slot >= numSlots || slot == activeSlot)
        return false;

    activeSlot = slot;
    return true;
}

//==============================================================================
float DonorStore::readInterpolated (int channel, float position) const noexcept
{
    const int length = donorLength;
    if (length <= 0 || channel < 0 || channel > 1)
        return 0.0f;

    return PlaybackMath::readLooped (donorBuffer.getReadPointer (channel), length, position);
}
