#pragma once

#include "SpectralConstants.h"
#include "processor/RelaxedAtomic.h"

#include <juce_core/juce_core.h>

class DonorStore;

/** What the panel shows of the engine: the spectra, the input's pitch, the donor's
    waveform and the playhead.

    Each block has its own lock. The engine's writers only try it and skip the
    update when a reader holds it, so neither the audio thread nor a donor
    operation ever waits; readers (the editor, on the message thread) take it
    to copy a block that is ready. The playhead is a relaxed atomic.
*/
class DisplayFeed
{
public:
    static constexpr int spectrumBands = SpectralConstants::spectrumBands;
    static constexpr int waveformColumns = SpectralConstants::waveformColumns;

    /** Spectrum display block: band magnitudes of input and donor, scaled by 1/2048. */
    struct SpectrumData
    {
        float input[spectrumBands] {};
        float donor[spectrumBands] {};
        bool ready = false;
    };

    /** Pitch display block. */
    struct PitchData
    {
        float frequency = 0.0f;             // Hz
        int note = -1;                      // nearest MIDI note, -1 while none
        float cents = 0.0f;
        bool valid = false;
    };

    /** Waveform display block: normalised column peaks of donor channel 0. */
    struct WaveformData
    {
        float peaks[waveformColumns] {};
        float playhead = 0.0f;              // only a reader's copy carries it
        bool ready = false;
    };

    //==============================================================================
    // Writers; never wait.

    /** Peaks of five-bin bands of the input's and the donor's magnitudes (1025 each). */
    void updateSpectrumDisplay (const float* inputMagnitudes, const float* donorMagnitudes) noexcept;
    /** The strongest bin from 2 up to 2000 Hz, refined by a parabola, as note and cents. */
    void trackPitch (const float* inputMagnitudes, double sampleRate) noexcept;
    /** Column peaks of the live donor's first channel, normalised to the loudest. */
    void updateWaveformOverview (const DonorStore& donor) noexcept;
    /** Where the phrase head stands, 0..1 of the donor. */
    void publishPlayhead (float fraction) noexcept      { playheadFraction = fraction; }

    //==============================================================================
    // Readers and message-thread writers; these take the blocks' locks.

    /** Copies the spectrum block when it is ready; false, leaving out alone, when not. */
    bool readSpectrum (SpectrumData& out) const;
    /** Copies the pitch block when it is valid. */
    bool readPitch (PitchData& out) const;
    /** Copies the waveform block when it is ready, with the playhead of this moment. */
    bool readWaveform (WaveformData& out) const;
    float getPlayhead() const noexcept                  { return playheadFraction; }

    enum class Block { spectrum, pitch, waveform };

    /** The lock readers of a block take; the engine's writers only try it. */
    juce::CriticalSection& getLock (Block block) noexcept;

    void setSpectrum (const SpectrumData& data);
    void setPitch (const PitchData& data);
    void setWaveform (const WaveformData& data);

private:
    /** Writes each band's peak of magnitudes, scaled to the display, into peaks. */
    void bandPeaks (const float* magnitudes, float* peaks) noexcept;

    juce::CriticalSection spectrumLock;
    SpectrumData spectrumData;
    juce::CriticalSection pitchLock;
    PitchData pitchData;
    juce::CriticalSection waveformLock;
    WaveformData waveformData;
    RelaxedAtomic<float> playheadFraction { 0.0f };   // 0..1 of the donor
};
