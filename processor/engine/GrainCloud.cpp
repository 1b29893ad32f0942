#include "GrainCloud.h"
#include "DonorStore.h"
#include "PlaybackMath.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr int grainLength = SpectralConstants::fftSize;   // samples of one grain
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
    const float level = settings.amount * 0.2f;
    const auto& donorBuffer = donorStore.getBuffer();
    const float* donor[2] = { donorBuffer.getReadPointer (0), donorBuffer.getReadPointer (1) };
    const float* hann = settings.window;

    for (int j = 0; j < numSamples; ++j)
    {
        if (grainSpawnCounter++ >= interval)
        {
            grainSpawnCounter = 0;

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
                break;
            }
        }

        float sum[2] = { 0.0f, 0.0f };

        for (auto& grain : grains)
        {
            if (! grain.active)
                continue;

            const float weight = grain.length == grainLength
                                   ? hann[grain.age]
                                   : 0.5f * (1.0f - std::cos (juce::MathConstants<float>::twoPi
                                                              * (float) grain.age / (float) (grain.length - 1)));
            const int index = grain.position % length;

            for (int c = 0; c < numChannels; ++c)
                sum[c] += donor[c][index] * weight;

            ++grain.position;
            if (++grain.age >= grain.length)
                grain.active = false;
        }

        for (int c = 0; c < numChannels; ++c)
            buffer.getWritePointer (c)[j] += sum[c] * level;
    }
}
