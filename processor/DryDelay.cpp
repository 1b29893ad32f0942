#include "DryDelay.h"

#include <algorithm>

void DryDelay::prepare (int numChannels, int delaySamples)
{
    length = std::max (1, delaySamples);
    lines.assign ((size_t) std::max (0, numChannels), std::vector<float> ((size_t) length, 0.0f));
    writePos = 0;
}

void DryDelay::reset() noexcept
{
    for (auto& line : lines)
        std::fill (line.begin(), line.end(), 0.0f);

    writePos = 0;
}

void DryDelay::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    const int delayed = std::min (numChannels, getNumChannels());
    int done = 0;

    // Swapping a run of the block with the same run of each line returns the
    // old samples and stores the new ones in one pass.
    while (done < numSamples)
    {
        const int run = std::min (numSamples - done, length - writePos);

        for (int c = 0; c < delayed; ++c)
        {
            auto* line = lines[(size_t) c].data() + writePos;
            std::swap_ranges (channels[c] + done, channels[c] + done + run, line);
        }

        done += run;
        writePos = (writePos + run) % length;
    }
}
