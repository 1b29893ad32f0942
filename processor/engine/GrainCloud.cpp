#include "GrainCloud.h"
#include "DonorStore.h"
#include "PlaybackMath.h"
#include "processor/WideVectors.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr int grainLength = SpectralConstants::fftSize;   // samples of one grain
}

namespace
{
    /** Adds a run of the sounding grains to each channel at the grains' level:
        each sample sums the grains' windowed reads in their order, as one voice at
        a time would, then adds the sum. The sums of a block of samples stay in
        registers while every grain adds to them. */
    template <int numChannels>
    forcedinline void addGrainRun (float* const* dest, const GrainCloud::GrainRead* reads, int sounding,
                                   int count, float level) noexcept
    {
        using WideVectors::EightFloats;
        constexpr int width = 8, vectors = 4, block = width * vectors;

        int m = 0;
        for (; m + block <= count; m += block)
        {
            EightFloats sums[(size_t) numChannels][vectors] {};

            for (int g = 0; g < sounding; ++g)
                for (int v = 0; v < vectors; ++v)
                {
                    EightFloats weight, source;
                    WideVectors::load (weight, reads[g].weight + m + v * width);
                    for (int c = 0; c < numChannels; ++c)
                    {
                        WideVectors::load (source, reads[g].source[c] + m + v * width);
                        sums[c][v] += source * weight;
                    }
                }

            for (int c = 0; c < numChannels; ++c)
                for (int v = 0; v < vectors; ++v)
                {
                    float* to = dest[c] + m + v * width;
                    EightFloats mixed;
                    WideVectors::load (mixed, to);
                    WideVectors::store (to, mixed + sums[c][v] * level);
                }
        }

        for (; m < count; ++m)
            for (int c = 0; c < numChannels; ++c)
            {
                float sum = 0.0f;
                for (int g = 0; g < sounding; ++g)
                    sum += reads[g].source[c][m] * reads[g].weight[m];
                dest[c][m] += sum * level;
            }
    }
}

void GrainCloud::reset() noexcept
{
    stopAll();
    grainSpawnCounter = 0;
}

void GrainCloud::stopAll() noexcept
{
    for (auto& grain : grains)
        grain.active = false;
}

int GrainCloud::countActive() const noexcept
{
    return (int) std::count_if (grains.begin(), grains.end(), [] (const Grain& grain) { return grain.active; });
}

void GrainCloud::processGrains (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples,
                                const DonorStore& donorStore, const BlockSettings& settings) noexcept
{
    const int length = donorStore.getLength();
    if (length <= 0)
        return;

    numChannels = juce::jlimit (0, juce::jmin (2, buffer.getNumChannels()), numChannels);
    numSamples = juce::jlimit (0, buffer.getNumSamples(), numSamples);

    const int interval = (int) ((1.0f - settings.amount) * 3840.0f) + 255;
    float* const* out = buffer.getArrayOfWritePointers();

    // The spawn counter counts every sample; a grain starts at the sample where
    // it has reached the interval, which resets it. Between starts the grains
    // play in runs.
    for (int j = 0; j < numSamples;)
    {
        const int spawnAt = j + juce::jmax (0, interval - grainSpawnCounter);
        const int end = juce::jmin (numSamples, spawnAt);

        addGrains (out, numChannels, j, end - j, donorStore, settings);
        grainSpawnCounter += end - j;
        j = end;

        if (j < numSamples)
        {
            spawnGrain (length, settings);
            grainSpawnCounter = -1;   // the starting sample itself counts as 0
        }
    }
}

void GrainCloud::spawnGrain (int length, const BlockSettings& settings) noexcept
{
    for (auto& grain : grains)
    {
        if (grain.active)
            continue;

        const int range = PlaybackMath::jumpRange (length, settings.scatter);
        const int offset = range < 1 ? 0 : (int) ((float) range * (2.0f * random.nextFloat() - 1.0f));

        grain.length = grainLength;
        grain.age = 0;
        grain.active = true;
        grain.position = ((settings.basePosition + offset) % length + length) % length;
        return;
    }
}

QUILLVANE_WIDE_VECTORS
void GrainCloud::addGrains (float* const* out, int numChannels, int start, int count,
                            const DonorStore& donorStore, const BlockSettings& settings) noexcept
{
    const int length = donorStore.getLength();
    const auto& donorBuffer = donorStore.getBuffer();
    const float* donor[2] = { donorBuffer.getReadPointer (0), donorBuffer.getReadPointer (1) };
    const float* hann = settings.window;   // the same symmetric 2048-point Hann
    const float level = settings.amount * 0.2f;

    for (int k = 0; k < count;)
    {
        // A stretch in which no sounding grain ends or wraps round the donor,
        // so that each reads straight on.
        int run = count - k;
        std::array<GrainRead, SpectralConstants::numGrains> reads;
        int sounding = 0;

        for (const auto& grain : grains)
        {
            if (! grain.active)
                continue;

            const int index = grain.position % length;
            run = juce::jmin (run, juce::jmin (length - index, grain.length - grain.age));
            reads[(size_t) sounding++] = { { donor[0] + index, donor[1] + index }, hann + grain.age };
        }

        float* dest[2] = { numChannels > 0 ? out[0] + start + k : nullptr,
                           numChannels > 1 ? out[1] + start + k : nullptr };
        if (numChannels == 2)
            addGrainRun<2> (dest, reads.data(), sounding, run, level);
        else if (numChannels == 1)
            addGrainRun<1> (dest, reads.data(), sounding, run, level);

        for (auto& grain : grains)
        {
            if (! grain.active)
                continue;

            grain.position += run;
            grain.age += run;
            grain.active = grain.age < grain.length;
        }

        k += run;
    }
}
