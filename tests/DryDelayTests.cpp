/*
 * Checks that DryDelay's block path, process, leaves each line exactly as the per-frame path does,
 * where each frame is an exchange per channel followed by one advance. Two delays are prepared
 * alike and fed the same input. The block results are the buffers after process rewrites them in
 * place. The frame results are the values exchange returns. Blocks may hold one channel or two. On
 * a one-channel block the frame loop skips channel 1 but still advances, so channel 1 must stay in
 * step without being fed.
 */
#include "SameBits.h"
#include "processor/DryDelay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using testing_support::firstDifferentBits;

// The block path swaps runs of the block with runs of each line; it must give,
// bit for bit, what exchanging one sample frame at a time gives, across the
// lines' wrap, and keep a line the block leaves out in step with the others.
TEST (DryDelay, RunsGiveTheBitsOfOneFrameAtATime)
{
    // One case is a delay length for prepare, plus block sizes and channel counts that are used in
    // turn, cycling by block index.
    struct Case
    {
        int delay;
        std::vector<int> blockSizes;
        std::vector<int> blockChannels;   // in turn
    };

    // For example, { 2048, { 513 }, { 2, 1 } } alternates stereo and mono blocks of 513 samples. A
    // delay of 1 with blocks of 513 wraps the line many times inside one block.
    const Case cases[] = {
        { 2048, { 1 }, { 2 } },
        { 2048, { 511 }, { 1 } },
        { 2048, { 512 }, { 2 } },
        { 2048, { 513 }, { 2, 1 } },
        { 700, { 7, 2049, 300, 1 }, { 2 } },
        { 1, { 513, 1, 64 }, { 1, 2 } },
    };

    constexpr int total = 6000;
    // Every sample gets a distinct value, and channel 1 is negated at half scale, so a sample
    // taken from the wrong line or frame shows up. For example, frame 9 gives 10 on channel 0 and
    // -5 on channel 1. These values are exact in float up to the 6000 used here.
    const auto input = [] (int channel, int i) { return (float) (i + 1) * (channel == 0 ? 1.0f : -0.5f); };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("delay " + std::to_string (c.delay) + ", blocks of " + std::to_string (c.blockSizes.front())
                      + ", " + std::to_string (c.blockChannels.front()) + " channel(s) first");
        DryDelay runs, frames;
        runs.prepare (2, c.delay);
        frames.prepare (2, c.delay);

        std::vector<float> byRuns[2], byFrames[2];
        for (int done = 0, block = 0; done < total; ++block)
        {
            // The last block is cut to what is left. With blocks of 513, eleven blocks reach 5643,
            // so the twelfth gets min (513, 357) = 357.
            const int size = std::min (c.blockSizes[(size_t) block % c.blockSizes.size()], total - done);
            const int channels = c.blockChannels[(size_t) block % c.blockChannels.size()];

            std::vector<float> lines[2];
            // Pointers past the block's channel count stay null.
            float* pointers[2] {};
            for (int ch = 0; ch < channels; ++ch)
            {
                for (int i = 0; i < size; ++i)
                    lines[ch].push_back (input (ch, done + i));
                pointers[ch] = lines[ch].data();
            }

            runs.process (pointers, channels, size);

            // The reference path exchanges only the channels present, but it calls advance once
            // per frame either way.
            for (int i = 0; i < size; ++i)
            {
                for (int ch = 0; ch < channels; ++ch)
                    byFrames[ch].push_back (frames.exchange (ch, input (ch, done + i)));
                frames.advance();
            }

            // Results are appended only for the channels in the block, as the frame loop does, so
            // both sides grow to the same sizes.
            for (int ch = 0; ch < channels; ++ch)
                byRuns[ch].insert (byRuns[ch].end(), lines[ch].begin(), lines[ch].end());
            done += size;
        }

        for (int ch = 0; ch < 2; ++ch)
        {
            ASSERT_EQ (byRuns[ch].size(), byFrames[ch].size());
            // A result of -1 means no index differs, comparing bits rather than float values.
            EXPECT_EQ (firstDifferentBits (byRuns[ch].data(), byFrames[ch].data(), (int) byRuns[ch].size()), -1)
                << "channel " << ch;
        }
    }
}
