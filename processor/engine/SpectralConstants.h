#pragma once

/** The engine's fixed sizes and thresholds, shared by its parts. */
namespace SpectralConstants
{
    constexpr int maxDonorSamples = 220500;    // 5 s at 44.1 kHz
    constexpr int numSlots = 3;
    constexpr int fftOrder = 11;
    constexpr int fftSize = 1 << fftOrder;     // 2048
    constexpr int hopSize = fftSize / 4;       // 512: four overlapping frames
    constexpr int numBins = fftSize / 2 + 1;   // 1025
    constexpr int numVoices = 8;
    constexpr int numGrains = 16;
    constexpr int spectrumBands = 256;
    constexpr int waveformColumns = 512;
    constexpr float silentGain = 0.001f;       // a path's gain below this counts as silent
}
