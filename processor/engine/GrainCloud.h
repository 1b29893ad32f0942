#pragma once

#include "SpectralConstants.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

class DonorStore;

/** The granular layer: up to 16 Hann-windowed grains of 2048 donor samples, added
    over the block.

    A grain starts every 256..4096 samples (sooner the higher the amount) near a
    base position, offset at random by up to the scatter range. The grains play
    in runs between starts, summed per sample in their order. Fixed records: it
    never allocates.
*/
class GrainCloud
{
public:
    /** One grain of the granular layer. */
    struct Grain
    {
        int position = 0;                   // start in the live donor, samples
        int length = 0;                     // samples
        int age = 0;                        // samples played
        bool active = false;
    };

    /** Where a sounding grain reads over a stretch: each channel's donor samples and the window. */
    struct GrainRead
    {
        const float* source[2];
        const float* weight;
    };

    /** What the grains of one block play from. */
    struct BlockSettings
    {
        float amount = 0.0f;                // "Grain", 0..1
        float scatter = 0.0f;               // "Scatter", 0..1
        int basePosition = 0;               // where new grains start before their offset
        const float* window = nullptr;      // the symmetric 2048-point Hann window
    };

    /** Every grain silent; the next one starts after a full interval. */
    void reset() noexcept;

    /** Every grain silent at once. */
    void stopAll() noexcept;

    /** Adds the grains over numSamples of the buffer's first numChannels (at most 2). */
    void processGrains (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples,
                        const DonorStore& donor, const BlockSettings& settings) noexcept;

    int countActive() const noexcept;
    /** Makes the grain offsets repeatable from here on (they start from the system's randomness). */
    void seedRandomness (juce::int64 seed) noexcept     { random.setSeed (seed); }
    const Grain& getGrain (int index) const         { return grains[(size_t) index]; }

private:
    /** Starts the first silent grain, if any, near the base position. */
    void spawnGrain (int length, const BlockSettings& settings) noexcept;
    /** Adds the sounding grains over count samples from start. */
    void addGrains (float* const* out, int numChannels, int start, int count,
                    const DonorStore& donor, const BlockSettings& settings) noexcept;

    std::array<Grain, SpectralConstants::numGrains> grains;
    int grainSpawnCounter = 0;
    juce::Random random;
};
