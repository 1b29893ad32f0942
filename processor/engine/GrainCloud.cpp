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
    /** Adds the grains' windowed reads to each channel's sums, two grains a pass,
        each sample's in the grains' order. */
    template <int numChannels>
    inline void sumGrains (float (*sums)[SpectralConstants::hopSize], int offset, const GrainCloud::GrainRead* reads,
                           int sounding, int count) noexcept
    {
        int g = 0;
        for (; g + 1 < sounding; g += 2)
        {
            const float* aWeight = reads[g].weight;
            const float* bWeight = reads[g + 1].weight;

            for (int m = 0; m < count; ++m)
                for (int c = 0; c < numChannels; ++c)
                {
                    float& sum = sums[c][offset + m];
                    sum = (sum + reads[g].source[c][m] * aWeight[m]) + reads[g + 1].source[c][m] * bWeight[m];
                }
        }

        if (g < sounding)
        {
            const float* aWeight = reads[g].weight;

            for (int m = 0; m < count; ++m)
                for (int c = 0; c < numChannels; ++c)
                    sums[c][offset + m] += reads[g].source[c][m] * aWeight[m];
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

    // Each sample sums the grains in their order, as one voice at a time would.
    float sums[2][SpectralConstants::hopSize];   // per-sample sums of one stretch
    for (int done = 0; done < count;)
    {
        const int chunk = juce::jmin (count - done, SpectralConstants::hopSize);

        for (int c = 0; c < numChannels; ++c)
            std::fill (sums[c], sums[c] + chunk, 0.0f);

        for (int k = 0; k < chunk;)
        {
            // A stretch in which no sounding grain ends or wraps round the donor,
            // so that each reads straight on.
            int run = chunk - k;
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

            if (numChannels == 2)
                sumGrains<2> (sums, k, reads.data(), sounding, run);
            else if (numChannels == 1)
                sumGrains<1> (sums, k, reads.data(), sounding, run);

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

        for (int c = 0; c < numChannels; ++c)
        {
            float* dest = out[c] + start + done;
            const float* sum = sums[c];
            for (int k = 0; k < chunk; ++k)
                dest[k] += sum[k] * level;
        }

        done += chunk;
    }
}
