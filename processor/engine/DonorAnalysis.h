#pragma once

#include "SpectralConstants.h"

#include <vector>

class DonorStore;
class FrameTransform;

/** The donor frame the input is morphed towards, and the freeze's phases.

    Each analysis takes 2048 samples of the live donor from the read position
    (wrapping at its end): their magnitudes and envelope for the morph and the
    formant, and each bin's phase advance per hop for the freeze's resynthesis.
    While the freeze is off the read position walks one hop per hop; the freeze
    holds it and turns the synthesis phases by the last measured advances.

    Until the freeze needs them, every hop analyses a new frame and nothing reads
    its phases, so an analysis keeps the spectra of its frame and the one before,
    and the phases, advances and synthesis phases are worked out from them when
    first asked for, as the analyses would have left them.
*/
class DonorAnalysis
{
public:
    DonorAnalysis();

    /** Analyses 2048 donor samples from the read position; nothing while the donor
        is shorter than that. The synthesis phases start from this frame's own.
        Returns whether it analysed. */
    bool analyse (FrameTransform& transform, const DonorStore& donor) noexcept;

    /** Moves the read position one hop on, wrapping at length (above 0). */
    void advanceReadPosition (int length) noexcept;

    /** Turns every synthesis phase by its bin's advance, kept within one turn. */
    void advanceSynthPhases() noexcept;

    /** Takes the cosines and sines of the synthesis phases as they stand, for this
        hop's frames under the freeze (both channels share them). */
    void updateSynthPhasors() noexcept;

    /** The synthesis phases start again from the last analysed frame's phases. */
    void restartSynthPhases() noexcept;

    /** Every spectrum to 0. */
    void clearSpectra() noexcept;

    void setReadPosition (int position) noexcept    { donorReadPos = position; }
    int getReadPosition() const noexcept            { return donorReadPos; }

    const float* getMagnitudes() const noexcept     { return donorMag.data(); }
    const float* getEnvelope() const noexcept       { return donorEnvelope.data(); }
    const float* getSynthPhases() const noexcept    { takePendingPhases(); return synthPhase.data(); }
    const float* getPhaseAdvances() const noexcept  { takePendingPhases(); return donorPhaseAdvance.data(); }
    /** The synthesis phases' cosines and sines as of the last updateSynthPhasors(). */
    const float* getSynthCosines() const noexcept   { return synthCosine.data(); }
    const float* getSynthSines() const noexcept     { return synthSine.data(); }

private:
    /** Works out the phases of the analyses made since they were last asked for. */
    void takePendingPhases() const noexcept;

    std::vector<float> donorMag;            // 1025
    std::vector<float> donorEnvelope;       // 1025

    // The phase state, brought up to date by takePendingPhases().
    mutable std::vector<float> donorPrevPhase;      // 1025, the last analysed frame's phases
    mutable std::vector<float> donorPhaseAdvance;   // 1025, radians per hop
    mutable std::vector<float> synthPhase;          // 1025, radians, kept within one turn
    std::vector<float> synthCosine;                 // 1025
    std::vector<float> synthSine;                   // 1025

    // The spectra (interleaved, 2050 values) of the analyses whose phases are not
    // worked out yet: the latest, and the one before when that is pending too.
    std::vector<float> latestBins, previousBins;
    mutable bool latestPending = false, previousPending = false;
    int donorReadPos = 0;
};
