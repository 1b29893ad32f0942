#pragma once

#include <cstddef>
#include <vector>

/** The dry signal delayed by the latency the processor reports, so that a host
    compensating that latency hears dry and processed paths line up.

    One line per channel, all sharing one write position, so a block of fewer
    channels keeps the others in step. Sized in prepare (message thread), used
    by the audio thread only; it never allocates there.
*/
class DryDelay
{
public:
    /** Sizes numChannels lines of delaySamples (at least 1) and zeroes them. */
    void prepare (int numChannels, int delaySamples);

    /** Zeroes every line. */
    void reset() noexcept;

    /** Replaces the first numChannels channels (at most the prepared count) with
        their input delaySamples earlier, numSamples at a time. */
    void process (float* const* channels, int numChannels, int numSamples) noexcept;

    /** Returns the channel's sample from delaySamples ago and keeps sample in its
        place. Every channel of a sample frame uses the same slot: call advance()
        once after the frame. */
    float exchange (int channel, float sample) noexcept
    {
        auto& slot = lines[(size_t) channel][(size_t) writePos];
        const float delayed = slot;
        slot = sample;
        return delayed;
    }

    /** Moves to the next sample frame. */
    void advance() noexcept     { writePos = writePos + 1 == length ? 0 : writePos + 1; }

    int getNumChannels() const noexcept { return (int) lines.size(); }

private:
    std::vector<std::vector<float>> lines;
    int length = 1;
    int writePos = 0;
};
