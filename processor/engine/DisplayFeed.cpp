#include "DisplayFeed.h"
#include "DonorStore.h"
#include "processor/WideVectors.h"

#include <cmath>

using namespace SpectralConstants;

void DisplayFeed::updateSpectrumDisplay (const float* inputMag, const float* donorMag) noexcept
{
    const juce::ScopedTryLock guard (spectrumLock);
    if (! guard.isLocked())
        return;

    bandPeaks (inputMag, spectrumData.input);
    bandPeaks (donorMag, spectrumData.donor);
    spectrumData.ready = true;
}

QUILLVANE_WIDE_VECTORS
void DisplayFeed::bandPeaks (const float* magnitudes, float* peaks) noexcept
{
    constexpr float scale = 1.0f / (float) fftSize;

    // Linear bands of five bins; neighbours share their boundary bin and DC is left
    // out. Band b spans bins 1023 b / 256 + 1 to 1023 (b + 1) / 256 + 1, which is
    // 4 b to 4 b + 4 for every band but the first (bins 1 to 4), so the loop reads
    // at a fixed stride and vectorises.
    static_assert (spectrumBands == 256 && numBins == 1025);

    const auto peakOf = [magnitudes] (int first, int last)
    {
        const float firstFour = juce::jmax (juce::jmax (magnitudes[first], magnitudes[first + 1]),
                                            juce::jmax (magnitudes[first + 2], magnitudes[first + 3]));
        return juce::jmax (firstFour, magnitudes[last]) * scale;
    };

    peaks[0] = peakOf (1, 4);
    for (int band = 1; band < spectrumBands; ++band)
        peaks[band] = peakOf (4 * band, 4 * band + 4);
}

void DisplayFeed::trackPitch (const float* inputMag, double sampleRate) noexcept
{
    const juce::ScopedTryLock guard (pitchLock);
    if (! guard.isLocked())
        return;

    // The bin of 2000 Hz, the highest pitch the tuner looks for.
    const int limit = sampleRate > 0.0 ? juce::jmin ((int) std::floor (4096000.0 / sampleRate), 511) : 0;
    if (limit < 2)
    {
        pitchData.valid = false;
        return;
    }

    int peakBin = 2;
    float peak = 0.0f;
    for (int k = 2; k <= limit; ++k)
    {
        if (inputMag[k] > peak)
        {
            peak = inputMag[k];
            peakBin = k;
        }
    }

    if (peak < 1.0e-5f)
    {
        pitchData.valid = false;
        return;
    }

    // Parabola through the peak and its neighbours. At the search range's edges a
    // neighbour outside it can pull the vertex far away, so the step stays within
    // half a bin, which keeps every reading on a true peak unchanged.
    const float below = inputMag[peakBin - 1];
    const float above = inputMag[peakBin + 1];
    const float curvature = below - 2.0f * peak + above;
    float refinedBin = (float) peakBin;
    if (std::abs (curvature) > 1.0e-10f)
        refinedBin += juce::jlimit (-0.5f, 0.5f, 0.5f * (below - above) / curvature);

    const float frequency = (float) sampleRate * refinedBin / (float) fftSize;
    if (frequency <= 20.0f)
        return;

    const float midi = 12.0f * std::log2 (frequency / 440.0f) + 69.0f;
    const int note = juce::jlimit (0, 127, (int) std::round (midi));
    pitchData.frequency = frequency;
    pitchData.note = note;
    pitchData.cents = (midi - (float) note) * 100.0f;
    pitchData.valid = true;
}

void DisplayFeed::updateWaveformOverview (const DonorStore& donorStore) noexcept
{
    const juce::ScopedTryLock guard (waveformLock);
    if (! guard.isLocked())
        return;

    const juce::int64 length = juce::jlimit (0, maxDonorSamples, donorStore.getLength());
    const float* donor = donorStore.getBuffer().getReadPointer (0);
    float overall = 1.0e-6f;   // keeps an all-silent donor at 0 rather than dividing by 0

    for (int column = 0; column < waveformColumns; ++column)
    {
        const auto start = (int) (length * column / waveformColumns);
        const auto end = (int) juce::jmin (length * (column + 1) / waveformColumns, length);
        float peak = 0.0f;

        for (int i = start; i < end; ++i)
            peak = juce::jmax (peak, std::abs (donor[i]));

        waveformData.peaks[column] = peak;
        overall = juce::jmax (overall, peak);
    }

    juce::FloatVectorOperations::multiply (waveformData.peaks, 1.0f / overall, waveformColumns);
    waveformData.ready = true;
}

//==============================================================================
namespace
{
    /** Copies a block under its lock when it holds a reading; false, leaving out alone, when not. */
    template <typename Block>
    bool copyWhenHeld (const juce::CriticalSection& lock, const Block& block, bool Block::* held, Block& out)
    {
        const juce::ScopedLock guard (lock);
        if (! (block.*held))
            return false;

        out = block;
        return true;
    }
}

bool DisplayFeed::readSpectrum (SpectrumData& out) const
{
    return copyWhenHeld (spectrumLock, spectrumData, &SpectrumData::ready, out);
}

bool DisplayFeed::readPitch (PitchData& out) const
{
    return copyWhenHeld (pitchLock, pitchData, &PitchData::valid, out);
}

bool DisplayFeed::readWaveform (WaveformData& out) const
{
    if (! copyWhenHeld (waveformLock, waveformData, &WaveformData::ready, out))
        return false;

    out.playhead = playheadFraction;
    return true;
}

juce::CriticalSection& DisplayFeed::getLock (Block block) noexcept
{
    switch (block)
    {
        case Block::pitch:      return pitchLock;
        case Block::waveform:   return waveformLock;
        case Block::spectrum:   break;
    }

    return spectrumLock;
}

void DisplayFeed::setSpectrum (const SpectrumData& data)
{
    const juce::ScopedLock lock (spectrumLock);
    spectrumData = data;
}

void DisplayFeed::setPitch (const PitchData& data)
{
    const juce::ScopedLock lock (pitchLock);
    pitchData = data;
}

void DisplayFeed::setWaveform (const WaveformData& data)
{
    const juce::ScopedLock lock (waveformLock);
    waveformData = data;
}
