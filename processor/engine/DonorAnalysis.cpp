/*
 * Keeps the live donor's spectral frame and the phase state that the freeze's resynthesis turns.
 * analyse() reads a wrapped frame of channel 0 into magnitudes and envelope but only stores the
 * raw bins of the latest two frames. takePendingPhases() turns those bins into phases and per-hop
 * advances the first time a phase getter or synthesis step needs them. The read position and the
 * pending flags are the state these calls share.
 */
#include "DonorAnalysis.h"
#include "DonorStore.h"
#include "FrameTransform.h"
#include "SpectralKernels.h"

#include <juce_core/juce_core.h>

#include <algorithm>

using namespace SpectralConstants;

DonorAnalysis::DonorAnalysis()
    : donorMag ((size_t) numBins, 0.0f),
      donorEnvelope ((size_t) numBins, 0.0f),
      donorPrevPhase ((size_t) numBins, 0.0f),
      donorPhaseAdvance ((size_t) numBins, 0.0f),
      synthPhase ((size_t) numBins, 0.0f),
      synthCosine ((size_t) numBins, 1.0f),
      synthSine ((size_t) numBins, 0.0f),
      latestBins (2 * (size_t) numBins, 0.0f),
      previousBins (2 * (size_t) numBins, 0.0f)
{
}

bool DonorAnalysis::analyse (FrameTransform& transform, const DonorStore& donor) noexcept
{
    const int length = donor.getLength();
    if (length < fftSize)
        return false;

    // Brings a negative or overlong position back into range, e.g. -5 with length 3000 gives 2995.
    const int start = ((donorReadPos % length) + length) % length;
    transform.analyseLoop (donor.getBuffer().getReadPointer (0), length, start, donorMag.data());

    // Only the last two frames' phases can matter: an older pending frame's spectrum goes.
    if (latestPending)
    {
        // The still-unworked latest frame becomes the previous one, and its old buffer takes the
        // new bins.
        std::swap (latestBins, previousBins);
        previousPending = true;
    }

    std::copy (transform.getBins(), transform.getBins() + 2 * numBins, latestBins.begin());
    latestPending = true;

    transform.computeEnvelope (donorMag.data(), donorEnvelope.data());
    return true;
}

void DonorAnalysis::takePendingPhases() const noexcept
{
    if (! latestPending)
        return;

    // With no pending previous frame, donorPrevPhase already holds the earlier frame's phases.
    if (previousPending)
        SpectralKernels::toPhases (previousBins.data(), donorPrevPhase.data());

    SpectralKernels::toPhases (latestBins.data(), synthPhase.data());

    constexpr float twoPi = juce::MathConstants<float>::twoPi;

    for (int k = 0; k < numBins; ++k)
    {
        const float phase = synthPhase[(size_t) k];
        const float expected = (float) k * twoPi * 0.25f;   // a hop is a quarter frame
        // Measured turn minus the bin's expected k·π/2 per hop, e.g. bin 3 expects 3π/2.
        const float deviation = (phase - donorPrevPhase[(size_t) k]) - expected;
        // Wraps the deviation to within half a turn, so the advance stays near the expected turn.
        const float wrapped = deviation - twoPi * SpectralKernels::roundToNearest (deviation / twoPi);
        donorPhaseAdvance[(size_t) k] = wrapped + expected;
        donorPrevPhase[(size_t) k] = phase;
    }

    latestPending = previousPending = false;
}

void DonorAnalysis::advanceReadPosition (int length) noexcept
{
    // length must be above 0, since the modulo divides by it.
    donorReadPos = (donorReadPos + hopSize) % length;
}

void DonorAnalysis::advanceSynthPhases() noexcept
{
    takePendingPhases();
    SpectralKernels::advanceSynthPhases (synthPhase.data(), donorPhaseAdvance.data());
}

void DonorAnalysis::updateSynthPhasors() noexcept
{
    takePendingPhases();
    SpectralKernels::toPhasors (synthPhase.data(), synthCosine.data(), synthSine.data());
}

void DonorAnalysis::restartSynthPhases() noexcept
{
    takePendingPhases();
    std::copy (donorPrevPhase.begin(), donorPrevPhase.end(), synthPhase.begin());
}

void DonorAnalysis::clearSpectra() noexcept
{
    // Cosines and sines keep their values until the next updateSynthPhasors().
    for (auto* spectrum : { &donorMag, &donorEnvelope, &donorPrevPhase, &donorPhaseAdvance, &synthPhase })
        std::fill (spectrum->begin(), spectrum->end(), 0.0f);

    latestPending = previousPending = false;
}
