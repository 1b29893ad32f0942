// The engine's donor and slot operations: installing a donor, switching slots,
// recording into the live donor and storing it. See the class comment for who
// calls them on which thread.

#include "SpectralEngine.h"

void SpectralEngine::setDonorData (const juce::AudioBuffer<float>& source, int numSamples)
{
    installLiveDonor (source, numSamples, DonorStore::PlayableFrom::oneFrame);
}

void SpectralEngine::installLiveDonor (const juce::AudioBuffer<float>& source, int numSamples,
                                       DonorStore::PlayableFrom rule)
{
    donors.install (source, numSamples, rule);
    analysis.setReadPosition (0);

    // A playable donor is analysed (which needs a whole frame, and does nothing
    // below one) and shown.
    if (donors.isReady())
    {
        analyseDonorFrame();
        display.updateWaveformOverview (donors);
    }
}

void SpectralEngine::loadSlotDonor (const DonorSlotData& slot)
{
    installLiveDonor (slot.buffer, slot.numSamples, DonorStore::PlayableFrom::oneSample);
}

void SpectralEngine::setActiveSlot (int slot)
{
    if (! donors.setActiveSlot (slot))
        return;

    const auto& data = donors.getSlot (slot);

    if (data.hasData)
        loadSlotDonor (data);
    else
        clearLiveDonor();
}

bool SpectralEngine::trySetActiveSlot (int slot)
{
    // Switching rewrites the live donor, which a save may be copying.
    const juce::ScopedTryLock donorGuard (donorReadLock);
    if (! donorGuard.isLocked())
        return false;

    setActiveSlot (slot);
    return true;
}

void SpectralEngine::startRecording()
{
    clearLiveDonor();
    donors.startRecording();
}

bool SpectralEngine::tryStartRecording()
{
    // Starting empties the live donor, which a save may be copying.
    const juce::ScopedTryLock donorGuard (donorReadLock);
    if (! donorGuard.isLocked())
        return false;

    startRecording();
    return true;
}

void SpectralEngine::appendRecording (const juce::AudioBuffer<float>& block, int numSamples)
{
    if (donors.appendRecording (block, numSamples))
        stopRecording();
}

void SpectralEngine::stopRecording()
{
    if (! donors.finishRecording())
        return;

    analysis.setReadPosition (0);
    phrase.startAt (0.0f);
    switches.switchPathsOff();

    const int length = donors.getLength();
    if (length == 0)
        return;

    // The analysed frame starts 4096 samples before the end of the recording.
    analysis.setReadPosition (length > 4096 ? length - 4096 : 0);
    analyseDonorFrame();
    display.updateSpectrumDisplay (frames.getInputMagnitudes(), analysis.getMagnitudes());
    display.updateWaveformOverview (donors);
    switches.requestAutoEngage();

    donors.storeLiveDonorInActiveSlot (true);
}

void SpectralEngine::clearLiveDonor()
{
    donors.clear();
    analysis.setReadPosition (0);
}

void SpectralEngine::copyLiveDonorToSlot (int slot)
{
    donors.copyLiveDonorToSlot (slot);
}

void SpectralEngine::installDonorInActiveSlot (const juce::AudioBuffer<float>& source, int numSamples)
{
    setDonorData (source, numSamples);
    donors.storeLiveDonorInActiveSlot (donors.getLength() >= fftSize);
}

void SpectralEngine::restoreSlot (int slot, const juce::AudioBuffer<float>& source)
{
    setActiveSlot (slot);
    installLiveDonor (source, source.getNumSamples(), DonorStore::PlayableFrom::oneSample);
    donors.storeLiveDonorInActiveSlot (donors.getLength() > 0);
}
