#include "DonorStore.h"
#include "processor/SampleGuard.h"

namespace
{
    /** Copies count samples of one channel, writing zeros where the source is marked silent. */
    void copyChannel (juce::AudioBuffer<float>& dest, int destChannel, int destStart,
                      const juce::AudioBuffer<float>& source, int sourceChannel, int count)
    {
        if (count <= 0)
            return;

        if (source.hasBeenCleared())
            juce::FloatVectorOperations::clear (dest.getWritePointer (destChannel, destStart), count);
        else
            juce::FloatVectorOperations::copy (dest.getWritePointer (destChannel, destStart),
                                               source.getReadPointer (sourceChannel), count);
    }

    /** Copies the first one or two channels of source to dest at destStart. */
    void copyChannels (juce::AudioBuffer<float>& dest, int destStart, const juce::AudioBuffer<float>& source, int count)
    {
        if (source.getNumChannels() <= 0 || count <= 0)
            return;

        copyChannel (dest, 0, destStart, source, 0, count);

        if (source.getNumChannels() > 1)
            copyChannel (dest, 1, destStart, source, 1, count);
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
    donorBuffer.clear();
}

//==============================================================================
int DonorStore::install (const juce::AudioBuffer<float>& source, int numSamples)
{
    // Never copy more than the source holds.
    const int count = juce::jlimit (0, juce::jmin (maxDonorSamples, source.getNumSamples()), numSamples);

    donorBuffer.clear();
    copyChannels (donorBuffer, 0, source, count);

    recordWritePos = count;
    donorLength = count;
    donorValidSamples = count;
    recording = false;
    donorReady = count >= SpectralConstants::fftSize;
    return count;
}

void DonorStore::clear()
{
    donorBuffer.clear();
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
        copyChannels (donorBuffer, recordWritePos, block, take);

        // The donor is kept, saved and reloaded: it takes no sample that a file
        // or a stored state could not hold either.
        for (int channel = 0; channel < 2; ++channel)
            SampleGuard::sanitise (donorBuffer.getWritePointer (channel, recordWritePos), take);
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
            copyChannel (data.buffer, channel, 0, donorBuffer, channel, length);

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

    int i = (int) position % length;
    if (i < 0)
        i += length;
    const int j = i + 1 < length ? i + 1 : 0;
    const float f = position - std::floor (position);

    const float* data = donorBuffer.getReadPointer (channel);
    return data[i] * (1.0f - f) + data[j] * f;
}
